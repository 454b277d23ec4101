/*
 * Hosts the script plug-in manager as a service component: the constant at the end registers its
 * factory during static initialisation, and GetManager later finds the component by its role.
 */
#include "CoreJsPluginComponent.h"

#include "Scripting/CoreJsPluginManager.h"
#include "ServiceFacade.h"

namespace Tovik {

CoreJsPluginComponent::CoreJsPluginComponent()
    : manager_(std::make_shared<Scripting::CoreJsPluginManager>())
{
}

CoreJsPluginComponent::~CoreJsPluginComponent() = default;

std::shared_ptr<Scripting::CoreJsPluginManager> CoreJsPluginComponent::GetManager()
{
    const std::shared_ptr<ServiceComponent> component = ServiceFacade::GetComponent(ROLE_CoreJsPluginManager);
    // The cast gives null for a missing component as well as for one of another type.
    const auto* plugins = dynamic_cast<CoreJsPluginComponent*>(component.get());
    return plugins ? plugins->manager_ : nullptr;
}

void CoreJsPluginComponent::Register()
{
    RegisterFactory(ROLE_CoreJsPluginManager, [] { return new CoreJsPluginComponent(); });
}

namespace {
const bool registered = (CoreJsPluginComponent::Register(), true);
}

}
