#pragma once

#include <QString>

namespace Tovik {
namespace System {

// Keeps a string alive as NUL-terminated UTF-16 text for calls that take a C string.
class WrappedLPCTSTR
{
public:
    WrappedLPCTSTR();
    WrappedLPCTSTR(const QString& text);
    ~WrappedLPCTSTR();

    operator const unsigned short*() const { return text_.utf16(); }
    // A malloc'd copy with its NUL; the caller frees it with free.
    unsigned short* AllocAndCopy() const;

private:
    QString text_;
};

}
}
