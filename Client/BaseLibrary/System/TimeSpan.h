#pragma once

namespace Tovik {
namespace Communication {
class ProtocolMessage;
}
namespace System {

// A signed count of seconds; parts of a negative span are negative (divisions truncate toward zero).
class TimeSpan
{
public:
    constexpr TimeSpan()
        : value_(0)
    {
    }
    constexpr TimeSpan(long long seconds)
        : value_(seconds)
    {
    }
    TimeSpan(long long hours, int minutes, int seconds);

    long long GetTotalSeconds() const { return value_; }
    long long GetTotalMinutes() const { return value_ / 60; }
    long long GetTotalHours() const { return value_ / 3600; }
    int GetSeconds() const { return int(value_ % 60); }
    int GetMinutes() const { return int(value_ / 60 - (value_ / 3600) * 60); }

    TimeSpan operator-() const;
    TimeSpan operator+(const TimeSpan& other) const;
    TimeSpan operator-(const TimeSpan& other) const;
    TimeSpan& operator+=(const TimeSpan& other);
    TimeSpan& operator-=(const TimeSpan& other);

    bool operator==(const TimeSpan& other) const { return value_ == other.value_; }
    bool operator!=(const TimeSpan& other) const { return value_ != other.value_; }
    bool operator<(const TimeSpan& other) const { return value_ < other.value_; }
    bool operator>(const TimeSpan& other) const { return value_ > other.value_; }
    bool operator<=(const TimeSpan& other) const { return value_ <= other.value_; }
    bool operator>=(const TimeSpan& other) const { return value_ >= other.value_; }

    friend Communication::ProtocolMessage& operator<<(Communication::ProtocolMessage& message, const TimeSpan& value);
    friend Communication::ProtocolMessage& operator>>(Communication::ProtocolMessage& message, TimeSpan& value);

private:
    static Communication::ProtocolMessage& Serialize(Communication::ProtocolMessage& message, const TimeSpan& value);
    static Communication::ProtocolMessage& Deserialize(Communication::ProtocolMessage& message, TimeSpan& value);

    long long value_;
};

Communication::ProtocolMessage& operator<<(Communication::ProtocolMessage& message, const TimeSpan& value);
Communication::ProtocolMessage& operator>>(Communication::ProtocolMessage& message, TimeSpan& value);

namespace Detail {

// Sums wrap instead of overflowing: values may come from outside.
inline long long WrappingAdd(long long a, long long b)
{
    return static_cast<long long>(static_cast<unsigned long long>(a) + static_cast<unsigned long long>(b));
}

inline long long WrappingSub(long long a, long long b)
{
    return static_cast<long long>(static_cast<unsigned long long>(a) - static_cast<unsigned long long>(b));
}

}

}
}
