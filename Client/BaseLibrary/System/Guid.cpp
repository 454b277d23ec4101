#include "System/Guid.h"

#include <QUuid>

#include <cstdio>
#include <cstring>

namespace Tovik {
namespace System {

namespace {

const int kTextLength = 36;

bool IsDashPosition(int i) { return i == 8 || i == 13 || i == 18 || i == 23; }

bool ParseText(const QString& text, _GUID& value)
{
    if (text.size() != kTextLength)
        return false;
    quint8 bytes[16];
    int nibbles = 0;
    for (int i = 0; i < kTextLength; ++i) {
        const char c = text[i].unicode() < 128 ? char(text[i].unicode()) : '\0';
        if (IsDashPosition(i)) {
            if (c != '-')
                return false;
            continue;
        }
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        if (nibbles % 2 == 0)
            bytes[nibbles / 2] = quint8(digit << 4);
        else
            bytes[nibbles / 2] |= quint8(digit);
        ++nibbles;
    }
    value.Data1 = quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3];
    value.Data2 = quint16(bytes[4] << 8 | bytes[5]);
    value.Data3 = quint16(bytes[6] << 8 | bytes[7]);
    std::memcpy(value.Data4, bytes + 8, 8);
    return true;
}

}

Guid::Guid()
    : value_()
{
}

Guid::Guid(const _GUID& value)
    : value_(value)
{
}

Guid::Guid(const QString& text)
    : value_()
{
    if (!ParseText(text, value_))
        value_ = _GUID();
}

Guid& Guid::operator=(const Guid& other)
{
    value_ = other.value_;
    return *this;
}

Guid::~Guid() = default;

Guid Guid::Generate()
{
    const QUuid uuid = QUuid::createUuid();
    _GUID value;
    value.Data1 = uuid.data1;
    value.Data2 = uuid.data2;
    value.Data3 = uuid.data3;
    std::memcpy(value.Data4, uuid.data4, 8);
    return Guid(value);
}

QString Guid::ToString() const
{
    char text[kTextLength + 1];
    std::snprintf(text, sizeof(text), "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", unsigned(value_.Data1),
        unsigned(value_.Data2), unsigned(value_.Data3), value_.Data4[0], value_.Data4[1], value_.Data4[2],
        value_.Data4[3], value_.Data4[4], value_.Data4[5], value_.Data4[6], value_.Data4[7]);
    return QString::fromLatin1(text);
}

bool Guid::operator==(const Guid& other) const
{
    return value_.Data1 == other.value_.Data1 && value_.Data2 == other.value_.Data2
        && value_.Data3 == other.value_.Data3 && std::memcmp(value_.Data4, other.value_.Data4, 8) == 0;
}

}
}
