#pragma once

#include "System/TimeSpan.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <Qt>

struct tm;

namespace Tovik {
namespace System {

// A point in time: whole seconds since 1970-01-01 00:00:00 UTC. Calendar operations take a flag
// choosing local time or UTC. Values the run time cannot convert (before 1970, after the year
// 3000) make conversions fail, and a failed conversion gives MinValue.
class DateTime
{
public:
    // 1970-01-04 00:00:01 UTC: the value for no time at all.
    static const DateTime MinValue;

    constexpr DateTime(long long value = kMinValueSeconds)
        : value_(value)
    {
    }
    DateTime(bool local, int year, int month, int day, int hour, int minute, int second);
    DateTime(const QDateTime& value);

    operator QDateTime() const;
    long long GetValue() const { return value_; }

    static DateTime Now();
    static bool IsLeapYear(int year);
    static bool TryParseIsoDate(const QString& text, bool local, DateTime& result);

    int GetYear(bool local) const;
    int GetMonth(bool local) const;
    int GetDayOfMonth(bool local) const;
    int GetDayOfYear(bool local) const;
    Qt::DayOfWeek GetDayOfWeek(bool local) const;
    DateTime GetDate(bool local) const;
    TimeSpan GetTime(bool local) const;
    int GetDaysDiff(bool local, const DateTime& other) const;

    DateTime AddDays(bool local, int count) const;
    DateTime AddWeeks(bool local, int count) const;
    DateTime AddMonths(bool local, int count) const;
    DateTime AddYears(bool local, int count) const;
    DateTime SubDays(bool local, int count) const;
    DateTime SubWeeks(bool local, int count) const;
    DateTime SubMonths(bool local, int count) const;
    DateTime SubYears(bool local, int count) const;
    DateTime SetTime(bool local, const TimeSpan& timeOfDay) const;

    DateTime operator+(const TimeSpan& span) const;
    DateTime operator-(const TimeSpan& span) const;
    DateTime& operator+=(const TimeSpan& span);
    DateTime& operator-=(const TimeSpan& span);
    TimeSpan operator-(const DateTime& other) const;

    bool operator==(const DateTime& other) const { return value_ == other.value_; }
    bool operator!=(const DateTime& other) const { return value_ != other.value_; }
    bool operator<(const DateTime& other) const { return value_ < other.value_; }
    bool operator>(const DateTime& other) const { return value_ > other.value_; }
    bool operator<=(const DateTime& other) const { return value_ <= other.value_; }
    bool operator>=(const DateTime& other) const { return value_ >= other.value_; }

    // strftime of the fields; empty for a null pattern or an output of 64 bytes or more.
    QString Format(bool local, const char* pattern) const;
    QString FormatIsoDate(bool local) const;
    QString FormatIso(bool local) const;

    friend Communication::ProtocolMessage& operator<<(Communication::ProtocolMessage& message, const DateTime& value);
    friend Communication::ProtocolMessage& operator>>(Communication::ProtocolMessage& message, DateTime& value);

private:
    static constexpr long long kMinValueSeconds = 259201;

    static Communication::ProtocolMessage& Serialize(Communication::ProtocolMessage& message, const DateTime& value);
    // Throws SerializationException, leaving the target unchanged, for a value below MinValue.
    static Communication::ProtocolMessage& Deserialize(Communication::ProtocolMessage& message, DateTime& value);

    void ToFields(bool local, struct tm& fields) const;
    static DateTime FromFields(bool local, struct tm& fields);
    DateTime AddToField(bool local, int ::tm::*field, int amount) const;

    long long value_;
};

Communication::ProtocolMessage& operator<<(Communication::ProtocolMessage& message, const DateTime& value);
Communication::ProtocolMessage& operator>>(Communication::ProtocolMessage& message, DateTime& value);

}
}

Q_DECLARE_METATYPE(Tovik::System::DateTime)
