#include "Network/Private/Emulated/EmulatorLinkedDevice.h"

#include "Network/DeviceManager.h"
#include "Network/Private/Emulated/EmulatedDevice.h"
#include "Network/Private/Facilities/DeviceEmulatorProxy.h"
#include "System/Environment.h"
#include "System/Lock.h"

namespace Tovik {
namespace Network {
namespace Private {

EmulatorLinkedDevice::EmulatorLinkedDevice(DeviceManager* manager)
    : Device(manager)
    , initialized_(false)
{
}

void EmulatorLinkedDevice::Initialize()
{
    System::Lock lock(GetDeviceLock());
    initialized_ = true;
}

bool EmulatorLinkedDevice::ReadInitialized() const
{
    System::Lock lock(GetDeviceLock());
    return initialized_;
}

void EmulatorLinkedDevice::LeaveInitialized()
{
    if (!IsInitialized())
        return;
    LeaveEmulatorLink();
    Device::Deinitialize();
}

void EmulatorLinkedDevice::PostRefresh()
{
    if (!IsInitialized())
        return;
    if (const auto worker = GetWorker())
        worker->InvokeAsync(System::Delegate<void()>(this, &EmulatorLinkedDevice::Invoker_Refresh));
}

bool EmulatorLinkedDevice::MarkGone(bool& available)
{
    System::Lock lock(GetDeviceLock());
    if (!available)
        return false;
    available = false;
    SetDeviceState(DEVICE_STATE_Absent);
    SetDeviceInfo(DeviceInfo());
    return true;
}

void EmulatorLinkedDevice::AnnounceGone()
{
    OnDeviceStateChanged(DEVICE_STATE_Absent);
    if (manager_)
        manager_->RemoveAllExclusivity(this);
}

void EmulatorLinkedDevice::LeaveEmulatorLink()
{
    Facilities::DeviceEmulatorProxy::TryDisconnect();
    EmulatedDevice::WaitForEmulatorLinkCallbacks();
}

QString EmulatorLinkedDevice::StateText(DEVICE_STATE state)
{
    return DeviceStateHelper::DEVICE_STATE_ToString(state).remove(QStringLiteral("DEVICE_STATE_"));
}

bool EmulatorLinkedDevice::IsActive(DEVICE_STATE state)
{
    return DeviceStateHelper::IsDeviceInitialized(state) && !DeviceStateHelper::IsDeviceOff(state)
        && !DeviceStateHelper::IsDeviceSimState(state);
}

bool EmulatorLinkedDevice::IsAnyActive(const QSet<Device*>& devices)
{
    for (Device* device : devices) {
        if (IsActive(device->GetDeviceState()))
            return true;
    }
    return false;
}

void EmulatorLinkedDevice::AddTraffic(
    NetworkStatistics& statistics, quint32& lastTick, int downloadSpeed, int uploadSpeed)
{
    const quint32 now = System::Environment::GetTickCount();
    const quint32 elapsed = now - lastTick;
    statistics.IncreaseTraffic(
        qint64(double(elapsed) * downloadSpeed / 1000 * 0.125), qint64(double(elapsed) * uploadSpeed / 1000 * 0.125));
    lastTick = now;
}

void EmulatorLinkedDevice::StoreIpAddress(QString& stored, const QString& address)
{
    bool changed;
    {
        System::Lock lock(GetDeviceLock());
        changed = address != stored && GetDeviceState() == DEVICE_STATE_Connected;
        stored = address;
    }
    if (changed)
        OnIpAddressChanged(address);
}

}
}
}
