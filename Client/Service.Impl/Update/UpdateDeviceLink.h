#pragma once

#include <QString>

namespace Tovik {
namespace Update {

// What the update manager reads of and asks from the current main device.
class UpdateDeviceLink
{
public:
    struct FirmwareState
    {
        bool isNull = true;
        bool available = false;
        bool external = false;
        int deviceModel = 0;
        QString oldVersion;
        QString newVersion;
    };

    virtual ~UpdateDeviceLink();

    virtual FirmwareState GetFirmwareState() = 0;
    virtual void StartFirmwareUpdate() = 0;
    virtual QString GetExternalFirmwareUpdateExecutable() = 0;
    virtual QString GetExternalFirmwareUpdateArguments() = 0;
};

}
}
