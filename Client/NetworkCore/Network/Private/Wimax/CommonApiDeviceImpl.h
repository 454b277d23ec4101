#pragma once

#include "Network/Private/Wimax/CommonApiDevice.h"

namespace Tovik {
namespace Network {
namespace Private {

// Fills the subscription slots: the library calls plain functions, which reach the one instance
// of the vendor class T (a singleton with a static GetInstance).
template <typename T> class CommonApiDeviceImpl : public CommonApiDevice
{
protected:
    explicit CommonApiDeviceImpl(DeviceManager* manager)
        : CommonApiDevice(manager)
    {
    }

    bool SubscribeInsertRemoveNotification(const CommonApiDeviceId& id) override
    {
        return SubscribeInsertRemove(id, &CommonApiDeviceImpl::InsertRemoveForwarder);
    }
    void UnsubscribeInsertRemoveNotification(const CommonApiDeviceId& id) override { UnsubscribeInsertRemove(id); }
    bool SubscribeDeviceNotifications(const CommonApiDeviceId& id) override
    {
        return SubscribeCommonDeviceNotifications(id, &CommonApiDeviceImpl::ConnectForwarder,
            &CommonApiDeviceImpl::StatusForwarder, &CommonApiDeviceImpl::PowerForwarder);
    }
    void UnsubscribeDeviceNotifications(const CommonApiDeviceId& id) override
    {
        UnsubscribeCommonDeviceNotifications(id);
    }

private:
    static void InsertRemoveForwarder(CommonApiDeviceId* id, bool cardPresence)
    {
        if (T* device = T::GetInstance())
            device->DeviceInsertRemoveRoutine(id, cardPresence);
    }
    static void ConnectForwarder(CommonApiDeviceId* id, int response)
    {
        if (T* device = T::GetInstance())
            device->ConnectToNetworkRoutine(id, response);
    }
    static void StatusForwarder(CommonApiDeviceId* id, int status, int reason, int progress)
    {
        if (T* device = T::GetInstance())
            device->DeviceStatusChangeRoutine(id, status, reason, progress);
    }
    static void PowerForwarder(CommonApiDeviceId* id, int powerState)
    {
        if (T* device = T::GetInstance())
            device->ControlPowerManagementRoutine(id, powerState);
    }
};

}
}
}
