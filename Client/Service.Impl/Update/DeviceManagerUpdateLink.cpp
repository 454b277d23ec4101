#include "Update/DeviceManagerUpdateLink.h"

#include "Network/Device.h"
#include "Network/DeviceManager.h"
#include "ServiceFacade.h"

namespace Tovik {
namespace Update {

namespace {

Network::Device* CurrentMainDevice()
{
    const std::shared_ptr<Network::DeviceManager> devices = ServiceFacade::GetDeviceManager();
    return devices ? devices->GetCurrentMainDevice() : nullptr;
}

}

UpdateDeviceLink::FirmwareState DeviceManagerUpdateLink::GetFirmwareState()
{
    FirmwareState state;
    Network::Device* device = CurrentMainDevice();
    if (device == nullptr)
        return state;
    state.isNull = device->IsNull();
    state.available = device->IsFirmwareUpdateAvailable();
    state.external = device->IsExternalFirmwareUpdateSupported();
    state.deviceModel = static_cast<int>(device->GetDeviceInfo().GetDeviceModel());
    state.oldVersion = device->GetFirmwareUpdateOldVersion();
    state.newVersion = device->GetFirmwareUpdateNewVersion();
    return state;
}

void DeviceManagerUpdateLink::StartFirmwareUpdate()
{
    if (Network::Device* device = CurrentMainDevice())
        device->StartFirmwareUpdate();
}

QString DeviceManagerUpdateLink::GetExternalFirmwareUpdateExecutable()
{
    Network::Device* device = CurrentMainDevice();
    return device ? device->GetExternalFirmwareUpdateExecutable() : QString();
}

QString DeviceManagerUpdateLink::GetExternalFirmwareUpdateArguments()
{
    Network::Device* device = CurrentMainDevice();
    return device ? device->GetExternalFirmwareUpdateArguments() : QString();
}

}
}
