#include "System/WrappedLPCTSTR.h"

#include <cstdlib>
#include <cstring>

namespace Tovik {
namespace System {

WrappedLPCTSTR::WrappedLPCTSTR() = default;

WrappedLPCTSTR::WrappedLPCTSTR(const QString& text)
    : text_(text)
{
}

WrappedLPCTSTR::~WrappedLPCTSTR() = default;

unsigned short* WrappedLPCTSTR::AllocAndCopy() const
{
    const size_t bytes = (size_t(text_.size()) + 1) * sizeof(unsigned short);
    auto* copy = static_cast<unsigned short*>(std::malloc(bytes));
    if (copy)
        std::memcpy(copy, text_.utf16(), bytes);
    return copy;
}

}
}
