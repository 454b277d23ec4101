/*
 * Keeps interfaces in a map and registers itself at construction under both its base and its own
 * type name.
 */
#include "Plugin/InterfaceContainer.h"

namespace Tovik {
namespace Plugin {

InterfaceContainer::InterfaceContainer()
{
    // Cast to the base first, because a void pointer must be cast back to the type it came from.
    AddInterface(GetInterfaceName<InterfaceProvider>(), static_cast<InterfaceProvider*>(this));
    AddInterface(GetInterfaceName<InterfaceContainer>(), this);
}

void* InterfaceContainer::TryGetInterface(const QString& name) const { return interfaces_.value(name, nullptr); }

void InterfaceContainer::AddInterface(const QString& name, void* object) { interfaces_.insert(name, object); }

void InterfaceContainer::RemoveInterface(const QString& name) { interfaces_.remove(name); }

}
}
