#pragma once

#include "Update/UpdateDeviceLink.h"

#include <functional>

namespace Tovik {
namespace Network {
class Device;
}
namespace Update {

// The device the accessor gives at each call: the service's current main device.
class DeviceUpdateLink : public UpdateDeviceLink
{
public:
    using Accessor = std::function<Network::Device*()>;

    explicit DeviceUpdateLink(Accessor currentDevice);

    FirmwareState GetFirmwareState() override;
    void StartFirmwareUpdate() override;
    QString GetExternalFirmwareUpdateExecutable() override;
    QString GetExternalFirmwareUpdateArguments() override;

private:
    Accessor currentDevice_;
};

}
}
