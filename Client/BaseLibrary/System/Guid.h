#pragma once

#include <QString>
#include <QtGlobal>

// The 16-byte identifier layout: a 32-bit, two 16-bit and eight 8-bit fields.
struct _GUID
{
    quint32 Data1;
    quint16 Data2;
    quint16 Data3;
    quint8 Data4[8];
};

namespace Tovik {
namespace System {

// A unique identifier; all zero is the empty value. Its text is 36 lower-case hexadecimal digits
// in groups 8-4-4-4-12, without braces.
class Guid
{
public:
    Guid();
    Guid(const _GUID& value);
    // Text that is not a GUID in the form above (either case, no braces) gives the zero value.
    explicit Guid(const QString& text);
    Guid& operator=(const Guid& other);
    ~Guid();

    static Guid Generate();

    QString ToString() const;

    bool operator==(const Guid& other) const;
    bool operator!=(const Guid& other) const { return !(*this == other); }

    operator _GUID() const { return value_; }

private:
    _GUID value_;
};

}
}
