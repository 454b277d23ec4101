#include "Update/DeviceUpdateLink.h"

#include "Network/Device.h"

namespace Tovik {
namespace Update {

DeviceUpdateLink::DeviceUpdateLink(Accessor currentDevice)
    : currentDevice_(std::move(currentDevice))
{
}

UpdateDeviceLink::FirmwareState DeviceUpdateLink::GetFirmwareState()
{
    FirmwareState state;
    Network::Device* device = currentDevice_ ? currentDevice_() : nullptr;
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

void DeviceUpdateLink::StartFirmwareUpdate()
{
    if (Network::Device* device = currentDevice_ ? currentDevice_() : nullptr)
        device->StartFirmwareUpdate();
}

QString DeviceUpdateLink::GetExternalFirmwareUpdateExecutable()
{
    Network::Device* device = currentDevice_ ? currentDevice_() : nullptr;
    return device ? device->GetExternalFirmwareUpdateExecutable() : QString();
}

QString DeviceUpdateLink::GetExternalFirmwareUpdateArguments()
{
    Network::Device* device = currentDevice_ ? currentDevice_() : nullptr;
    return device ? device->GetExternalFirmwareUpdateArguments() : QString();
}

}
}
