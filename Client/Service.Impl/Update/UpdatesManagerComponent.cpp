#include "Update/UpdatesManagerComponent.h"

#include "Update/DeviceUpdateLink.h"
#include "Update/Private/UpdateLayout.h"
#include "Update/SecondsTillNowConstraint.h"
#include "Update/UpdatesManager.h"
#include "Update/VozidUpdateClientLink.h"

#include "MainService.h"
#include "Network/DeviceKind.h"
#include "Network/DeviceManager.h"
#include "ServiceFacade.h"
#include "ServiceSettings.h"
#include "System/Environment.h"

namespace Tovik {
namespace Update {

namespace {
const int kLastDeviceModel = 16;
}

namespace {

Network::Device* CurrentMainDevice()
{
    const std::shared_ptr<Network::DeviceManager> devices = ServiceFacade::GetDeviceManager();
    return devices ? devices->GetCurrentMainDevice() : nullptr;
}

}

UpdatesManagerComponent::UpdatesManagerComponent()
    : manager_(std::make_shared<UpdatesManager>(
        std::make_shared<VozidUpdateClientLink>(), std::make_shared<DeviceUpdateLink>(&CurrentMainDevice)))
{
}

UpdatesManagerComponent::~UpdatesManagerComponent() = default;

void UpdatesManagerComponent::Start()
{
    Private::UpdateLayout::SetInstallLocation(ServiceSettings::GetInstallLocation());
    UpdatesManager::SetConstantConstraints(System::Environment::GetOperatingSystemVersion(),
        System::Version(QString::fromLatin1(MainService::BuildVersion)),
        System::Environment::Is64BitOperatingSystem ? 64 : 32, QStringLiteral("WIN"));
    UpdatesManager::InstallPendingServiceStartupItems();
    for (int model = 0; model <= kLastDeviceModel; ++model) {
        const QString id = Network::DeviceModelHelper::GetDeviceModelId(static_cast<Network::DEVICE_MODEL>(model));
        manager_->AddConstraintSet(QStringLiteral("DEVICE_LAST_PLUG_") + id);
        const System::DateTime plugged = ServiceSettings::GetDeviceLastPlugTime(id);
        if (plugged != System::DateTime::MinValue)
            manager_->SetCurrentDeviceModelData(QStringLiteral("DEVICE_LAST_PLUG_") + id,
                QStringLiteral("SecondsSinceLastPlugged_") + id,
                QSharedPointer<Constraint>(new SecondsTillNowConstraint(plugged)));
    }
    manager_->Start();
    SubscribeToDevices(true);
}

void UpdatesManagerComponent::Stop()
{
    SubscribeToDevices(false);
    manager_->Stop();
}

void UpdatesManagerComponent::SubscribeToDevices(bool subscribe)
{
    const std::shared_ptr<Network::DeviceManager> devices = ServiceFacade::GetDeviceManager();
    if (!devices)
        return;
    UpdatesManager* m = manager_.get();
    const System::Delegate<void(Network::DEVICE_KIND)> changed(m, &UpdatesManager::DeviceManager_CurrentDeviceChanged);
    const System::Delegate<void(Network::DEVICE_KIND)> detected(
        m, &UpdatesManager::DeviceManager_FirmwareUpdateDetected);
    const System::Delegate<void(Network::DEVICE_KIND, int)> downloading(
        m, &UpdatesManager::DeviceManager_FirmwareUpdateDownloading);
    const System::Delegate<void(Network::DEVICE_KIND, int)> installing(
        m, &UpdatesManager::DeviceManager_FirmwareUpdateInstalling);
    const System::Delegate<void(Network::DEVICE_KIND, Network::FIRMWARE_UPDATE_RESULT)> completed(
        m, &UpdatesManager::DeviceManager_FirmwareUpdateCompleted);
    if (subscribe) {
        devices->CurrentMainDeviceChanged += changed;
        devices->FirmwareUpdateDetected += detected;
        devices->FirmwareUpdateDownloading += downloading;
        devices->FirmwareUpdateInstalling += installing;
        devices->FirmwareUpdateCompleted += completed;
    } else {
        devices->CurrentMainDeviceChanged -= changed;
        devices->FirmwareUpdateDetected -= detected;
        devices->FirmwareUpdateDownloading -= downloading;
        devices->FirmwareUpdateInstalling -= installing;
        devices->FirmwareUpdateCompleted -= completed;
    }
}

std::shared_ptr<UpdatesManager> UpdatesManagerComponent::GetManager()
{
    const std::shared_ptr<ServiceComponent> component = ServiceFacade::GetComponent(ROLE_UpdatesManager);
    auto* own = dynamic_cast<UpdatesManagerComponent*>(component.get());
    return own ? own->manager_ : nullptr;
}

void UpdatesManagerComponent::Register()
{
    RegisterFactory(ROLE_UpdatesManager, [] { return new UpdatesManagerComponent(); });
}

namespace {
const bool registered = (UpdatesManagerComponent::Register(), true);
}

}
}
