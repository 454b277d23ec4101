#pragma once

#include "Plugin/InterfaceProvider.h"

#include <QMap>
#include <QString>

namespace Tovik {
namespace Plugin {

// The standard provider: a name-to-pointer map. It does not own the registered objects.
class InterfaceContainer : public InterfaceProvider
{
public:
    InterfaceContainer();
    InterfaceContainer(const InterfaceContainer& other) = default;
    InterfaceContainer& operator=(const InterfaceContainer& other) = default;
    ~InterfaceContainer() override = default;

    void* TryGetInterface(const QString& name) const override;

    // Registers the object under the full type name of T, its interface.
    template <typename T> void AddInterface(T* object)
    {
        AddInterface(GetInterfaceName<T>(), static_cast<void*>(object));
    }

protected:
    virtual void AddInterface(const QString& name, void* object);
    virtual void RemoveInterface(const QString& name);

private:
    QMap<QString, void*> interfaces_;
};

}
}
