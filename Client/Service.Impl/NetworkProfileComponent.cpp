#include "NetworkProfileComponent.h"

#include "InterruptedWrites.h"
#include "MainService.h"
#include "Network/NetworkProfileManager.h"
#include "ServiceFacade.h"
#include "System/Delegate.h"
#include "System/IO/Path.h"

namespace Tovik {

using System::IO::Path;

NetworkProfileComponent::NetworkProfileComponent()
    : manager_(std::make_shared<Network::NetworkProfileManager>())
{
}

NetworkProfileComponent::~NetworkProfileComponent() = default;

QString NetworkProfileComponent::StorePath(const QString& installFolder)
{
    return Path::Combine(installFolder, QStringLiteral("NetworkProfiles.bin"));
}

void NetworkProfileComponent::Load(const QString& contentFolder, const QString& installFolder)
{
    for (const QString& file : Network::NetworkProfileManager::StoreFiles(StorePath(installFolder)))
        RemoveInterruptedWrites(file);
    manager_->Load(
        Path::Combine(contentFolder, QStringLiteral("NetworkConfig/profiles.xml")), StorePath(installFolder));
}

void NetworkProfileComponent::Subscribe()
{
    MainService* service = MainService::GetInstance();
    manager_->ProfileListUpdated +=
        System::Delegate<void()>(service, &MainService::NetworkProfileManager_ProfileListUpdated);
    manager_->ActiveProfileUpdated +=
        System::Delegate<void()>(service, &MainService::NetworkProfileManager_ActiveProfileUpdated);
}

void NetworkProfileComponent::Unsubscribe()
{
    MainService* service = MainService::GetInstance();
    manager_->ProfileListUpdated -=
        System::Delegate<void()>(service, &MainService::NetworkProfileManager_ProfileListUpdated);
    manager_->ActiveProfileUpdated -=
        System::Delegate<void()>(service, &MainService::NetworkProfileManager_ActiveProfileUpdated);
}

void NetworkProfileComponent::Save(const QString& installFolder) { manager_->Save(StorePath(installFolder)); }

std::shared_ptr<Network::NetworkProfileManager> NetworkProfileComponent::GetManager()
{
    const std::shared_ptr<ServiceComponent> component = ServiceFacade::GetComponent(ROLE_NetworkProfileManager);
    const auto* profiles = dynamic_cast<NetworkProfileComponent*>(component.get());
    return profiles ? profiles->manager_ : nullptr;
}

void NetworkProfileComponent::Register()
{
    RegisterFactory(ROLE_NetworkProfileManager, [] { return new NetworkProfileComponent(); });
}

namespace {
const bool registered = (NetworkProfileComponent::Register(), true);
}

}
