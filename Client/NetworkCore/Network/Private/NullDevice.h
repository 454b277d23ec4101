#pragma once

#include "Network/Private/DeviceOverrides.h"

namespace Tovik {
namespace Network {
namespace Private {

// The device of kind Null: always initialised, never present. Slots without a device show it.
class NullDevice : public Device
{
public:
    // The process-wide instance, made with the first manager passed in; later managers are ignored.
    static NullDevice* CreateInstance(DeviceManager* manager);
    static NullDevice* GetInstance();

    ~NullDevice() override;

    DEVICE_KIND GetKind() const override;
    TOVIK_DEVICE_LIFECYCLE_OVERRIDES

protected:
    DEVICE_STATE Invoker_RetrieveDeviceState() override;

private:
    explicit NullDevice(DeviceManager* manager);
};

}
}
}
