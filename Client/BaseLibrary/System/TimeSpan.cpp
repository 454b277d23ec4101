#include "System/TimeSpan.h"

#include "Communication/ProtocolMessage.h"

namespace Tovik {
namespace System {

TimeSpan::TimeSpan(long long hours, int minutes, int seconds)
    : value_((hours * 60 + minutes) * 60 + seconds)
{
}

TimeSpan TimeSpan::operator-() const { return TimeSpan(Detail::WrappingSub(0, value_)); }

TimeSpan TimeSpan::operator+(const TimeSpan& other) const
{
    return TimeSpan(Detail::WrappingAdd(value_, other.value_));
}

TimeSpan TimeSpan::operator-(const TimeSpan& other) const
{
    return TimeSpan(Detail::WrappingSub(value_, other.value_));
}

TimeSpan& TimeSpan::operator+=(const TimeSpan& other)
{
    value_ = Detail::WrappingAdd(value_, other.value_);
    return *this;
}

TimeSpan& TimeSpan::operator-=(const TimeSpan& other)
{
    value_ = Detail::WrappingSub(value_, other.value_);
    return *this;
}

Communication::ProtocolMessage& TimeSpan::Serialize(Communication::ProtocolMessage& message, const TimeSpan& value)
{
    return message << qint64(value.value_);
}

Communication::ProtocolMessage& TimeSpan::Deserialize(Communication::ProtocolMessage& message, TimeSpan& value)
{
    qint64 seconds = 0;
    message >> seconds;
    value.value_ = seconds;
    return message;
}

Communication::ProtocolMessage& operator<<(Communication::ProtocolMessage& message, const TimeSpan& value)
{
    return TimeSpan::Serialize(message, value);
}

Communication::ProtocolMessage& operator>>(Communication::ProtocolMessage& message, TimeSpan& value)
{
    return TimeSpan::Deserialize(message, value);
}

}
}
