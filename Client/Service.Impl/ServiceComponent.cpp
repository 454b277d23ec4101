#include "ServiceComponent.h"

#include <mutex>

namespace Tovik {

namespace {

std::mutex& FactoryLock()
{
    static std::mutex lock;
    return lock;
}

ServiceComponent::Factory& FactoryOf(ServiceComponent::ROLE role)
{
    static ServiceComponent::Factory factories[ServiceComponent::ROLE_Count];
    return factories[role];
}

}

ServiceComponent::~ServiceComponent() = default;

void ServiceComponent::RegisterFactory(ROLE role, const Factory& factory)
{
    if (role < 0 || role >= ROLE_Count)
        return;
    std::lock_guard<std::mutex> guard(FactoryLock());
    FactoryOf(role) = factory;
}

ServiceComponent::Factory ServiceComponent::FindFactory(ROLE role)
{
    if (role < 0 || role >= ROLE_Count)
        return Factory();
    std::lock_guard<std::mutex> guard(FactoryLock());
    return FactoryOf(role);
}

const char* ServiceComponent::RoleName(ROLE role)
{
    switch (role) {
    case ROLE_NetworkProfileManager:
        return "NetworkProfileManager";
    case ROLE_UpdatesManager:
        return "UpdatesManager";
    case ROLE_BalanceManager:
        return "BalanceManager";
    case ROLE_CoreJsPluginManager:
        return "CoreJsPluginManager";
    case ROLE_VozidPipe:
        return "VozidPipe";
    case ROLE_TroubleshooterPipe:
        return "TroubleshooterPipe";
    case ROLE_Count:
        break;
    }
    return "";
}

}
