#include "Network/Private/Emulated/EmulatedWifiDevice.h"

#include "Network/DeviceManager.h"
#include "Network/Private/DeviceFactories.h"
#include "Network/Private/DeviceInstance.h"
#include "Network/Private/Emulated/EmulatedDevice.h"
#include "Network/Private/Facilities/DeviceEmulatorProxy.h"
#include "Network/Private/SystemNames.h"
#include "System/Environment.h"

namespace Tovik {
namespace Network {
namespace Private {

using Facilities::DeviceEmulatorProxy;

namespace {

const int kSignalQualityUnknown = 127;
const double kTransmitPowerUnknown = 44.0;

const bool registered = DeviceFactories::Register(DEVICE_KIND_EmulatedWifi,
    [](DeviceManager* manager) -> Device* { return EmulatedWifiDevice::CreateInstance(manager); });

}

EmulatedWifiDevice::EmulatedWifiDevice(DeviceManager* manager)
    : EmulatorLinkedDevice(manager)
    , turningTimer_(0)
    , lastTrafficTick_(0)
    , wasSoftwareOff_(false)
    ,
#define EMULATED_WIFI_INIT(Name, Type, Initial) Name##_(Initial),
    EMULATED_WIFI_PLAIN_VALUES(EMULATED_WIFI_INIT) EMULATED_WIFI_HANDLED_VALUES(EMULATED_WIFI_INIT)
#undef EMULATED_WIFI_INIT
        SupportsExclusiveDevices_(false)
{
    (void)registered;
}

EmulatedWifiDevice::~EmulatedWifiDevice()
{
    EmulatedDevice::WaitForEmulatorLinkCallbacks();
    DeviceInstance<EmulatedWifiDevice>::Forget(this);
}

EmulatedWifiDevice* EmulatedWifiDevice::CreateInstance(DeviceManager* manager)
{
    return DeviceInstance<EmulatedWifiDevice>::Create([&] { return new EmulatedWifiDevice(manager); });
}

EmulatedWifiDevice* EmulatedWifiDevice::GetInstance() { return DeviceInstance<EmulatedWifiDevice>::Get(); }

void EmulatedWifiDevice::Deinitialize() { LeaveInitialized(); }

bool EmulatedWifiDevice::IsInitialized() const { return ReadInitialized(); }

void EmulatedWifiDevice::Start()
{
    if (!IsInitialized())
        return;
    Device::Start();
    const auto worker = GetWorker();
    Lock lock(GetDeviceLock());
    turningTimer_ = worker->CreateTimer();
    SetStarted(true);
}

void EmulatedWifiDevice::Refresh(bool) { PostRefresh(); }

void EmulatedWifiDevice::Invoker_Refresh()
{
    Lock lock(GetDeviceLock());
    const auto proxy = DeviceEmulatorProxy::GetInstance();
    if (WifiDeviceAvailable_ || !proxy)
        return;
    SendWifiState();
    proxy->InvokeAsync_RefreshConfiguration(false);
}

void EmulatedWifiDevice::StopTurningTimer()
{
    if (const auto worker = GetWorker())
        worker->StopTimer(turningTimer_);
}

DEVICE_STATE EmulatedWifiDevice::RunningState()
{
    if (!WifiNetworkAvailable_)
        return DEVICE_STATE_Scanning;
    if (!WifiConnected_)
        return DEVICE_STATE_Ready;
    lastTrafficTick_ = System::Environment::GetTickCount();
    return DEVICE_STATE_Connected;
}

bool EmulatedWifiDevice::StoreValue(bool& stored, bool value)
{
    if (stored == value)
        return false;
    stored = value;
    StopTurningTimer();
    return true;
}

void EmulatedWifiDevice::ChangeState(DEVICE_STATE state)
{
    SetDeviceState(state);
    OnDeviceStateChanged(state);
}

void EmulatedWifiDevice::WifiDeviceAvailable_ValueChanged(bool value)
{
    const QSet<Device*> exclusive =
        manager_ ? manager_->FindExclusiveDevices(this, GetExclusivityId()) : QSet<Device*>();
    DEVICE_STATE state;
    {
        Lock lock(GetDeviceLock());
        if (!StoreValue(WifiDeviceAvailable_, value))
            return;
        if (value) {
            if (WifiHardwareOff_) {
                wasSoftwareOff_ = true;
                state = DEVICE_STATE_HardwareOff;
            } else {
                state = IsAnyActive(exclusive) ? DEVICE_STATE_SoftwareOff : RunningState();
            }
            DeviceInfo info;
            info.SetSupportedNetworkTechnologies(NETWORK_TECHNOLOGY_Wifi);
            info.SetEmulated(true);
            info.SetMacAddress(WifiMacAddress_);
            SetDeviceInfo(info);
        } else {
            SetDeviceInfo(DeviceInfo());
            state = DEVICE_STATE_Absent;
        }
        SetDeviceState(state);
    }
    if (manager_) {
        if (value) {
            for (Device* other : exclusive)
                manager_->AddExclusivePair(this, other);
        } else {
            manager_->RemoveAllExclusivity(this);
        }
    }
    OnDeviceStateChanged(state);
}

void EmulatedWifiDevice::WifiHardwareOff_ValueChanged(bool value)
{
    DEVICE_STATE state;
    {
        Lock lock(GetDeviceLock());
        if (!StoreValue(WifiHardwareOff_, value))
            return;
        if (!WifiDeviceAvailable_)
            return;
        if (value) {
            wasSoftwareOff_ = GetDeviceState() == DEVICE_STATE_SoftwareOff;
            state = DEVICE_STATE_HardwareOff;
        } else {
            state = wasSoftwareOff_ ? DEVICE_STATE_SoftwareOff : RunningState();
        }
        SetDeviceState(state);
    }
    OnDeviceStateChanged(state);
}

void EmulatedWifiDevice::ConnectionValueChanged(bool& stored, bool value)
{
    DEVICE_STATE state;
    {
        Lock lock(GetDeviceLock());
        if (!StoreValue(stored, value))
            return;
        const DEVICE_STATE current = GetDeviceState();
        if (!WifiDeviceAvailable_ || WifiHardwareOff_ || !DeviceStateHelper::IsDeviceInitialized(current)
            || DeviceStateHelper::IsDeviceOff(current))
            return;
        state = RunningState();
        SetDeviceState(state);
    }
    OnDeviceStateChanged(state);
}

void EmulatedWifiDevice::WifiNetworkAvailable_ValueChanged(bool value)
{
    ConnectionValueChanged(WifiNetworkAvailable_, value);
}

void EmulatedWifiDevice::WifiConnected_ValueChanged(bool value) { ConnectionValueChanged(WifiConnected_, value); }

void EmulatedWifiDevice::WifiIpAddress_ValueChanged(QString value) { StoreIpAddress(WifiIpAddress_, value); }

#define EMULATED_WIFI_STORE(Name, Type, Initial)                                                                       \
    void EmulatedWifiDevice::Name##_ValueChanged(Type value)                                                           \
    {                                                                                                                  \
        Lock lock(GetDeviceLock());                                                                                    \
        Name##_ = value;                                                                                               \
    }
EMULATED_WIFI_PLAIN_VALUES(EMULATED_WIFI_STORE)
EMULATED_WIFI_STORE(SupportsExclusiveDevices, bool, false)
#undef EMULATED_WIFI_STORE

void EmulatedWifiDevice::StartTurning(void (EmulatedWifiDevice::*step)(), const int& durationSeconds)
{
    int seconds;
    {
        Lock lock(GetDeviceLock());
        seconds = durationSeconds;
    }
    StopTurningTimer();
    if (seconds <= 0) {
        (this->*step)();
        return;
    }
    if (const auto worker = GetWorker())
        worker->StartTimer(turningTimer_, Delegate<void()>(this, step), seconds * 1000, false);
}

bool EmulatedWifiDevice::TurnOff()
{
    StartTurning(&EmulatedWifiDevice::OnTurningOffFinished, WifiTurningOffDuration_);
    return true;
}

bool EmulatedWifiDevice::TurnOn()
{
    StartTurning(&EmulatedWifiDevice::OnTurningOnFinished, WifiTurningOnDuration_);
    return true;
}

void EmulatedWifiDevice::OnTurningOffFinished()
{
    StopTurningTimer();
    ChangeState(DEVICE_STATE_SoftwareOff);
}

void EmulatedWifiDevice::OnTurningOnFinished()
{
    StopTurningTimer();
    DEVICE_STATE state;
    {
        Lock lock(GetDeviceLock());
        state = RunningState();
        SetDeviceState(state);
    }
    OnDeviceStateChanged(state);
}

bool EmulatedWifiDevice::TryClose()
{
    StopTurningTimer();
    if (!MarkGone(WifiDeviceAvailable_))
        return false;
    AnnounceGone();
    return true;
}

void EmulatedWifiDevice::StartScanning() { }

void EmulatedWifiDevice::StartConnecting(const QString&) { }

bool EmulatedWifiDevice::StartDisconnecting() { return false; }

System::DateTime EmulatedWifiDevice::GetConnectedTime() { return System::DateTime::Now(); }

void EmulatedWifiDevice::UpdateNetworkStatisticsSignal(NetworkStatistics& statistics)
{
    Lock lock(GetDeviceLock());
    if (!DeviceStateHelper::IsDeviceInitialized(GetDeviceState()))
        return;
    const int strength = WifiSignalStrength_;
    statistics.UpdateSignal(WifiBssid_, 0, kSignalQualityUnknown, strength, 2 * strength + 200, kTransmitPowerUnknown);
}

void EmulatedWifiDevice::UpdateNetworkStatisticsTraffic(NetworkStatistics& statistics)
{
    Lock lock(GetDeviceLock());
    if (!DeviceStateHelper::IsDeviceInitialized(GetDeviceState()))
        return;
    AddTraffic(statistics, lastTrafficTick_, WifiDownloadSpeed_, WifiUploadSpeed_);
}

void EmulatedWifiDevice::UpdateNetworkStatisticsNetworkName(NetworkStatistics& statistics)
{
    Lock lock(GetDeviceLock());
    statistics.UpdateNetworkInfo(WifiNetworkName_, 0);
}

bool EmulatedWifiDevice::IsReadyToConnectSupported() const { return true; }

bool EmulatedWifiDevice::IsManualScanSupported() const { return false; }

bool EmulatedWifiDevice::IsTurnOffSupported() const
{
    Lock lock(GetDeviceLock());
    return SupportsWifiTurningOff_;
}

QString EmulatedWifiDevice::RetrieveDefaultGateway() { return QString(); }

QString EmulatedWifiDevice::RetrieveIpAddress()
{
    Lock lock(GetDeviceLock());
    return GetDeviceState() == DEVICE_STATE_Connected ? WifiIpAddress_ : QString();
}

QStringList EmulatedWifiDevice::GetAvailableNetworks() const
{
    Lock lock(GetDeviceLock());
    return AvailableWifiNetworks_.split(QLatin1Char(','));
}

QString EmulatedWifiDevice::GetDeviceName() const { return QString(); }

bool EmulatedWifiDevice::CheckExclusivity(const QString&, const QString&) const
{
    Lock lock(GetDeviceLock());
    return SupportsExclusiveDevices_;
}

void EmulatedWifiDevice::SetDeviceState(DEVICE_STATE state)
{
    Lock lock(GetDeviceLock());
    Device::SetDeviceState(state);
    SendWifiState();
}

DEVICE_STATE EmulatedWifiDevice::Invoker_RetrieveDeviceState() { return GetDeviceState(); }

void EmulatedWifiDevice::SendWifiState()
{
    Lock lock(GetDeviceLock());
    if (const auto proxy = DeviceEmulatorProxy::GetInstance())
        proxy->InvokeAsync_SetWifiState(StateText(GetDeviceState()));
}

}
}
}
