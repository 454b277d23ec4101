#pragma once

#include "Network/Private/Gobi/GobiApiDevice.h"

#include <mutex>

namespace Tovik {
namespace Network {
namespace Private {

// Binds the library's callbacks, plain functions without a context, to the one device of type T
// (T::GetInstance). A callback that finds no device is dropped; T's destructor withdraws the
// device under RoutineLock, so no callback runs into a device being destroyed.
template <typename T> class GobiApiDeviceImpl : public GobiApiDevice
{
public:
    bool SubscribeCallbacks() override
    {
        const Api& api = GetApi();
        return Traced("SetDeviceRemovalCallback()", api.SetDeviceRemovalCallback, &DeviceRemovalCallback) == 0
            && Traced("SetSessionStateCallback()", api.SetSessionStateCallback, &SessionStateCallback) == 0
            && Traced("SetDataBearerCallback()", api.SetDataBearerCallback, &DataBearerCallback) == 0
            && Traced("SetByteTotalsCallback()", api.SetByteTotalsCallback, &ByteTotalsCallback, uint8_t(1)) == 0
            && Traced("SetPowerCallback()", api.SetPowerCallback, &PowerCallback) == 0;
    }

    void UnsubscribeCallbacks() override
    {
        const Api& api = GetApi();
        Traced("SetDeviceRemovalCallback(NULL)", api.SetDeviceRemovalCallback, GobiDeviceRemovalCallback(nullptr));
        Traced("SetSessionStateCallback(NULL)", api.SetSessionStateCallback, GobiSessionStateCallback(nullptr));
        Traced("SetDataBearerCallback(NULL)", api.SetDataBearerCallback, GobiDataBearerCallback(nullptr));
        Traced("SetByteTotalsCallback(NULL)", api.SetByteTotalsCallback, GobiByteTotalsCallback(nullptr), uint8_t(0));
        Traced("SetPowerCallback(NULL)", api.SetPowerCallback, GobiPowerCallback(nullptr));
    }

protected:
    explicit GobiApiDeviceImpl(DeviceManager* manager)
        : GobiApiDevice(manager)
    {
    }

    static std::recursive_mutex& RoutineLock()
    {
        static std::recursive_mutex lock;
        return lock;
    }

private:
    template <typename F> static void WithDevice(F call)
    {
        std::lock_guard<std::recursive_mutex> guard(RoutineLock());
        if (T* device = T::GetInstance())
            call(device);
    }

    static void DeviceRemovalCallback()
    {
        WithDevice([](T* device) { device->DeviceRemovalRoutine(); });
    }
    static void SessionStateCallback(uint32_t state, uint32_t reason)
    {
        WithDevice([=](T* device) { device->SessionStateRoutine(state, reason); });
    }
    static void DataBearerCallback(uint32_t technology)
    {
        WithDevice([=](T* device) { device->DataBearerRoutine(technology); });
    }
    static void ByteTotalsCallback(uint64_t sent, uint64_t received)
    {
        WithDevice([=](T* device) { device->ByteTotalsRoutine(sent, received); });
    }
    static void PowerCallback(uint32_t mode)
    {
        WithDevice([=](T* device) { device->PowerRoutine(mode); });
    }
};

}
}
}
