#include "System/Type.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace Tovik {
namespace System {

const char* Type::ConvertFullNameToShort(const char* name)
{
    if (!name)
        return name;
    const char* result = name;
    int depth = 0;
    for (const char* p = name; *p; ++p) {
        if (*p == '<')
            ++depth;
        else if (*p == '>')
            --depth;
        else if (*p == ':' && depth == 0)
            result = p + 1;
    }
    return result;
}

QString Type::GetFullName(const std::type_info& info)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(info.name(), nullptr, nullptr, &status), std::free);
    return QString::fromLatin1(status == 0 && demangled ? demangled.get() : info.name());
}

QString Type::GetShortName(const std::type_info& info)
{
    const QByteArray full = GetFullName(info).toLatin1();
    return QString::fromLatin1(ConvertFullNameToShort(full.constData()));
}

}
}
