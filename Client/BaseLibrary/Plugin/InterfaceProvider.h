#pragma once

#include "System/Assert.h"
#include "System/Logger.h"
#include "System/Type.h"

#include <QScopedPointer>
#include <QString>

#include <typeinfo>

namespace Tovik {
namespace Plugin {

// The process-wide locator through which modules reach objects the hosting program owns, keyed by
// the full (demangled) type name of the interface.
class InterfaceProvider
{
public:
    InterfaceProvider() = default;
    InterfaceProvider(const InterfaceProvider&) = default;
    InterfaceProvider& operator=(const InterfaceProvider&) = default;
    virtual ~InterfaceProvider() = default;

    virtual void* TryGetInterface(const QString& name) const = 0;

    static InterfaceProvider* GetInstance();
    // Takes ownership; deletes the provider installed before, if it is another one.
    static void SetInstance(InterfaceProvider* provider);

    template <typename T> static QString GetInterfaceName() { return System::Type::GetFullName(typeid(T)); }

    template <typename T> static T* GetInterface()
    {
        InterfaceProvider* provider = GetInstance();
        if (provider == nullptr)
            return nullptr;
        const QString name = GetInterfaceName<T>();
        T* result = static_cast<T*>(provider->TryGetInterface(name));
        if (TOVIK_ALARM_IF(result == NULL))
            TOVIK_LOG_ERROR(
                System::Type::GetShortName<InterfaceProvider>() << ": Cannot find interface with name " << name);
        return result;
    }

    static QScopedPointer<InterfaceProvider> instance_;
};

}
}
