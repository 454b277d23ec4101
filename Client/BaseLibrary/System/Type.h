#pragma once

#include <QString>
#include <typeinfo>

namespace Tovik {
namespace System {

// Short (unqualified) class names, as log lines and thread names show them.
class Type
{
public:
    // Points after the last ':' outside angle brackets, or at the text itself when there is none.
    static const char* ConvertFullNameToShort(const char* name);
    // The demangled, qualified name of a run-time type.
    static QString GetFullName(const std::type_info& info);
    static QString GetShortName(const std::type_info& info);

    template <typename T> static QString GetShortName() { return GetShortName(typeid(T)); }
    // The dynamic type of a polymorphic object, the static type otherwise.
    template <typename T> static QString GetShortName(const T& object) { return GetShortName(typeid(object)); }
    // The name other parts of the system call the object form by.
    template <typename T> static QString GetShortTypeName(const T& object) { return GetShortName(typeid(object)); }
};

}
}
