#pragma once

#include "System/Assert.h"

#include <QString>

namespace Tovik {
namespace Network {

// Text of a value from a table of member names indexed by value; an out-of-range value is reported
// as an unexpected switch value and gives the empty text.
template <size_t N>
QString EnumText(const char* const (&names)[N], const char* prefix, int value, const char* file, int line)
{
    if (value < 0 || static_cast<size_t>(value) >= N) {
        System::Assert::ReportUnexpectedSwitchValue(
            System::Assert::FormatFileName(QString::fromLatin1(file)), line, System::Assert::SwitchValueText(value));
        return QString();
    }
    return QString::fromLatin1(prefix) + QString::fromLatin1(names[value]);
}

template <size_t N> bool EnumFlag(const bool (&flags)[N], int value)
{
    return value >= 0 && static_cast<size_t>(value) < N && flags[value];
}

}
}
