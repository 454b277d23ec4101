#pragma once

#include "Update/UpdateDeviceLink.h"

namespace Tovik {
namespace Update {

// The current main device of the service's device manager.
class DeviceManagerUpdateLink : public UpdateDeviceLink
{
public:
    FirmwareState GetFirmwareState() override;
    void StartFirmwareUpdate() override;
    QString GetExternalFirmwareUpdateExecutable() override;
    QString GetExternalFirmwareUpdateArguments() override;
};

}
}
