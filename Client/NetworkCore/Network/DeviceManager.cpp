#include "Network/DeviceManager.h"

#include "Network/Private/DeviceFactories.h"
#include "Network/Private/NullDevice.h"
#include "System/Assert.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/Type.h"

#include <type_traits>

namespace Tovik {
namespace Network {

using System::Lock;

namespace {

template <typename... A>
void Bind(System::Event<void(DEVICE_KIND, A...)>& event, const System::Delegate<void(DEVICE_KIND, A...)>& delegate,
    bool subscribe)
{
    if (subscribe)
        event += delegate;
    else
        event -= delegate;
}

bool IsUsable(Device* device)
{
    const DEVICE_STATE state = device->GetDeviceState();
    return device->IsStarted() && state != DEVICE_STATE_Absent && state != DEVICE_STATE_PermissionDenied;
}

}

DeviceManager::DeviceManager(const ThresholdsDelegate& getSignalThresholdsDelegate)
    : currentMainDeviceKind_(DEVICE_KIND_Null)
    , currentWifiDeviceKind_(DEVICE_KIND_Null)
    , currentFixedDeviceKind_(DEVICE_KIND_Null)
    , getSignalThresholdsDelegate_(getSignalThresholdsDelegate)
    , isStopping_(false)
    , isStopped_(false)
{
    RegisterDevice(DEVICE_KIND_Null);
}

DeviceManager::~DeviceManager()
{
    // Without a Stop the devices (the null device above all, which outlives every manager) would
    // keep calling this object's handlers.
    if (isStopped_)
        return;
    for (const auto& entry : devices_)
        Subscribe(entry.second, false);
}

void DeviceManager::RegisterDevice(DEVICE_KIND kind)
{
    if (devices_.count(kind) != 0)
        return;
    Device* device = nullptr;
    switch (kind) {
    case DEVICE_KIND_Null:
        device = Private::NullDevice::CreateInstance(this);
        break;
    case DEVICE_KIND_Airport:
        return;
    case DEVICE_KIND_Emulated:
    case DEVICE_KIND_EmulatedWifi:
    case DEVICE_KIND_Intel:
    case DEVICE_KIND_Beceem:
    case DEVICE_KIND_Samsung:
    case DEVICE_KIND_HttpBased:
    case DEVICE_KIND_ComPort:
    case DEVICE_KIND_Wlan:
    case DEVICE_KIND_Muroc:
    case DEVICE_KIND_Mbn:
    case DEVICE_KIND_Ethernet:
    case DEVICE_KIND_Sierra:
    case DEVICE_KIND_Dravo: {
        const Private::DeviceFactories::Factory factory = Private::DeviceFactories::Find(kind);
        if (!factory) {
            TOVIK_LOG_WARN("DeviceManager: no back-end for " << DeviceKindHelper::ToString(kind));
            return;
        }
        device = factory(this);
        break;
    }
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(kind);
        return;
    }
    if (!device)
        return;
    devices_[kind] = device;
    if (kind != DEVICE_KIND_Null)
        deviceKinds_.push_back(kind);
    Subscribe(device, true);
    device->Initialize();
}

template <auto Event, typename... A>
void DeviceManager::BindRelay(System::Event<void(DEVICE_KIND, A...)>& event, bool subscribe)
{
    Bind(event, {this, &DeviceManager::Relay<Event, A...>}, subscribe);
}

void DeviceManager::Subscribe(Device* device, bool subscribe)
{
    DeviceEvents::ForEach([this, device, subscribe](auto member) {
        constexpr auto event = decltype(member)::value;
        if constexpr (std::is_same_v<decltype(member), Member<&DeviceEvents::DeviceStateChanged>>)
            Bind(device->*event, {this, &DeviceManager::Device_DeviceStateChanged}, subscribe);
        else
            BindRelay<event>(device->*event, subscribe);
    });
}

std::vector<Device*> DeviceManager::RegisteredDevices() const
{
    std::vector<Device*> result;
    result.reserve(deviceKinds_.size());
    for (DEVICE_KIND kind : deviceKinds_) {
        const auto it = devices_.find(kind);
        if (it != devices_.end())
            result.push_back(it->second);
    }
    return result;
}

void DeviceManager::Start()
{
    {
        Lock lock(lock_);
        currentMainDeviceKind_ = DEVICE_KIND_Null;
        currentWifiDeviceKind_ = DEVICE_KIND_Null;
        currentFixedDeviceKind_ = DEVICE_KIND_Null;
    }
    for (Device* device : RegisteredDevices()) {
        if (device->IsInitialized())
            device->Start();
    }
    RefreshAllDevices(true);
}

void DeviceManager::Stop()
{
    SetStopping(true);
    const std::vector<Device*> devices = RegisteredDevices();
    // The null device lives on for the whole process: it only loses this manager's handlers.
    const auto null = devices_.find(DEVICE_KIND_Null);
    if (null != devices_.end())
        Subscribe(null->second, false);
    for (Device* device : devices) {
        device->Deinitialize();
        Subscribe(device, false);
    }
    for (Device* device : devices)
        delete device;
    isStopped_ = true;
}

Device* DeviceManager::GetDevice(DEVICE_KIND kind) const
{
    const auto it = devices_.find(kind);
    return it == devices_.end() ? nullptr : it->second;
}

Device* DeviceManager::DeviceOfKindLocked(DEVICE_KIND kind) const { return GetDevice(kind); }

Device* DeviceManager::GetCurrentMainDevice()
{
    Lock lock(lock_);
    return DeviceOfKindLocked(currentMainDeviceKind_);
}

Device* DeviceManager::GetCurrentWifiDevice()
{
    Lock lock(lock_);
    return DeviceOfKindLocked(currentWifiDeviceKind_);
}

Device* DeviceManager::GetCurrentFixedDevice()
{
    Lock lock(lock_);
    return DeviceOfKindLocked(currentFixedDeviceKind_);
}

SignalThresholds DeviceManager::GetSignalThresholds(DEVICE_MODEL model)
{
    if (TOVIK_ALARM_IF(!getSignalThresholdsDelegate_)) {
        SignalThresholds fallback;
        fallback.signalStrength = -124;
        fallback.signalQuality = -11;
        return fallback;
    }
    return getSignalThresholdsDelegate_(model);
}

void DeviceManager::SetContentDir(const QString& folder) { Device::SetContentDir(folder); }

bool DeviceManager::IsStopping()
{
    Lock lock(lock_);
    return isStopping_;
}

void DeviceManager::SetStopping(bool value)
{
    TOVIK_LOG_INFO("DeviceManager::SetStopping(value = " << value << ")");
    Lock lock(lock_);
    isStopping_ = value;
}

// --- settings and notifications ---

template <typename... P, typename... V>
void DeviceManager::ToInitializedDevices(void (Device::*member)(P...), const V&... values)
{
    for (Device* device : RegisteredDevices())
        if (device->IsInitialized())
            (device->*member)(values...);
}

template <typename... P, typename... V>
void DeviceManager::ToStartedDevices(void (Device::*member)(P...), const V&... values)
{
    for (Device* device : RegisteredDevices())
        if (device->IsStarted())
            (device->*member)(values...);
}

void DeviceManager::SetPollingLogEnabled(bool enabled) { ToInitializedDevices(&Device::SetPollingLogEnabled, enabled); }

void DeviceManager::SetSupplicantLogEnabled(bool enabled)
{
    ToInitializedDevices(&Device::SetSupplicantLogEnabled, enabled);
}

void DeviceManager::SetConnectionModePreferenceSettings(bool first, bool second)
{
    ToInitializedDevices(&Device::SetConnectionModePreferenceSettings, first, second);
}

void DeviceManager::SetIgnoredWimaxNetworkIds(const QSet<qint32>& ids)
{
    ToInitializedDevices(&Device::SetIgnoredWimaxNetworkIds, ids);
}

void DeviceManager::SetPreferredWimaxNetworkIds(const QSet<qint32>& ids)
{
    ToInitializedDevices(&Device::SetPreferredWimaxNetworkIds, ids);
}

void DeviceManager::UpdateLedModeSettings(bool enabled)
{
    for (Device* device : RegisteredDevices())
        if (device->IsStarted() && device->IsLedSupported())
            device->SetLedMode(enabled);
}

void DeviceManager::ProcessGlobalDeviceInserted(const QString& devicePath)
{
    if (IsStopping())
        return;
    ToStartedDevices(&Device::ProcessGlobalDeviceInserted, devicePath);
}

void DeviceManager::ProcessGlobalDeviceRemoved(const QString& devicePath)
{
    if (IsStopping())
        return;
    ToStartedDevices(&Device::ProcessGlobalDeviceRemoved, devicePath);
}

void DeviceManager::ProcessGlobalIpAddressChanged()
{
    if (IsStopping())
        return;
    ToStartedDevices(&Device::ProcessGlobalIpAddressChanged);
}

void DeviceManager::ChooseAndRefresh()
{
    if (ChooseCurrentDevice())
        RefreshAllDevices(false);
}

void DeviceManager::ProcessSleep()
{
    if (IsStopping())
        return;
    TOVIK_LOG_INFO("DeviceManager::ProcessSleep()");
    ToStartedDevices(&Device::ProcessSleep);
    ChooseAndRefresh();
}

void DeviceManager::ProcessWakeup(quint32 powerEvent)
{
    TOVIK_LOG_INFO("DeviceManager::ProcessWakeup()");
    if (IsStopping())
        return;
    ToStartedDevices(&Device::ProcessWakeup, powerEvent);
    ChooseAndRefresh();
}

void DeviceManager::ProcessPossibleWakeup()
{
    if (IsStopping())
        return;
    TOVIK_LOG_INFO("DeviceManager::ProcessPossibleWakeup()");
    for (Device* device : RegisteredDevices()) {
        if (!device->IsStarted())
            continue;
        device->ClearIsAboutToSleepFlag();
        device->Refresh(true);
    }
    ChooseAndRefresh();
}

QStringList DeviceManager::GetSupportedDevicePaths()
{
    QStringList paths;
    for (Device* device : RegisteredDevices())
        if (device->IsInitialized())
            paths += device->GetSupportedDevicePaths();
    return paths;
}

// --- current-device choice ---

bool DeviceManager::ChooseCurrentDevice()
{
    if (IsStopping())
        return false;
    DEVICE_KIND oldMain, oldWifi, oldFixed, newMain, newWifi, newFixed;
    {
        Lock lock(lock_);
        oldMain = currentMainDeviceKind_;
        oldWifi = currentWifiDeviceKind_;
        oldFixed = currentFixedDeviceKind_;
        const auto stays = [this](DEVICE_KIND kind) {
            Device* device = DeviceOfKindLocked(kind);
            return device && device->IsStarted() && device->GetDeviceState() != DEVICE_STATE_Absent;
        };
        bool mainFree = !stays(oldMain);
        bool wifiFree = !stays(oldWifi);
        bool fixedFree = !stays(oldFixed);
        if (!mainFree && !wifiFree && !fixedFree)
            return false;

        const auto place = [&](DEVICE_KIND kind) {
            if (DeviceKindHelper::IsMainDeviceKind(kind)) {
                if (mainFree) {
                    currentMainDeviceKind_ = kind;
                    mainFree = false;
                }
            } else if (DeviceKindHelper::IsWifiDeviceKind(kind)) {
                if (wifiFree) {
                    currentWifiDeviceKind_ = kind;
                    wifiFree = false;
                }
            } else if (DeviceKindHelper::IsFixedDeviceKind(kind)) {
                if (fixedFree) {
                    currentFixedDeviceKind_ = kind;
                    fixedFree = false;
                }
            }
        };
        for (DEVICE_KIND kind : deviceKinds_) {
            if (IsUsable(devices_.at(kind)))
                place(kind);
        }
        if (mainFree || wifiFree || fixedFree) {
            for (DEVICE_KIND kind : deviceKinds_) {
                if (devices_.at(kind)->GetDeviceState() == DEVICE_STATE_PermissionDenied)
                    place(kind);
            }
        }
        if (mainFree)
            currentMainDeviceKind_ = DEVICE_KIND_Null;
        if (wifiFree)
            currentWifiDeviceKind_ = DEVICE_KIND_Null;
        if (fixedFree)
            currentFixedDeviceKind_ = DEVICE_KIND_Null;
        newMain = currentMainDeviceKind_;
        newWifi = currentWifiDeviceKind_;
        newFixed = currentFixedDeviceKind_;
    }
    if (newMain != oldMain && !CurrentMainDeviceChanged.IsEmpty())
        CurrentMainDeviceChanged.Raise(newMain);
    if (newWifi != oldWifi && !CurrentWifiDeviceChanged.IsEmpty())
        CurrentWifiDeviceChanged.Raise(newWifi);
    if (newFixed != oldFixed && !CurrentFixedDeviceChanged.IsEmpty())
        CurrentFixedDeviceChanged.Raise(newFixed);
    return newMain != oldMain || newWifi != oldWifi || newFixed != oldFixed;
}

void DeviceManager::RefreshAllDevices(bool force)
{
    bool flag = force;
    for (;;) {
        if (IsStopping())
            return;
        for (Device* device : RegisteredDevices())
            if (device->IsStarted())
                device->Refresh(flag);
        if (!ChooseCurrentDevice())
            return;
        flag = false;
    }
}

// --- exclusive devices ---

void DeviceManager::AddExclusivePair(Device* device1, Device* device2)
{
    if (TOVIK_ALARM_IF(device1 == device2))
        return;
    TOVIK_LOG_INFO("DeviceManager"
        << ": adding a pair of exclusive devices: " << System::Type::GetShortName(*device1) << ", "
        << System::Type::GetShortName(*device2));
    Lock lock(lock_);
    exclusivePairs_.insert(std::make_pair(device1, device2));
}

void DeviceManager::RemoveAllExclusivity(Device* device)
{
    TOVIK_LOG_INFO("DeviceManager"
        << ": removing exclusive devices for " << System::Type::GetShortName(*device));
    Lock lock(lock_);
    for (auto it = exclusivePairs_.begin(); it != exclusivePairs_.end();) {
        if (it->first == device || it->second == device)
            it = exclusivePairs_.erase(it);
        else
            ++it;
    }
}

QSet<Device*> DeviceManager::GetExclusiveDevices(Device* device)
{
    QSet<Device*> result;
    Lock lock(lock_);
    for (const auto& pair : exclusivePairs_) {
        if (pair.first == device)
            result.insert(pair.second);
        if (pair.second == device)
            result.insert(pair.first);
    }
    return result;
}

QSet<Device*> DeviceManager::FindExclusiveDevices(const Device* device, const QString& exclusivityId)
{
    QSet<Device*> result;
    for (Device* other : RegisteredDevices()) {
        if (other == device || !other->IsStarted())
            continue;
        const QString otherId = other->GetExclusivityId();
        if (other->CheckExclusivity(otherId, exclusivityId) || device->CheckExclusivity(exclusivityId, otherId))
            result.insert(other);
    }
    return result;
}

// --- device events ---

void DeviceManager::Device_DeviceStateChanged(DEVICE_KIND kind, DEVICE_STATE state)
{
    if (IsStopping())
        return;
    const bool changed = ChooseCurrentDevice();
    Relay<&DeviceEvents::DeviceStateChanged>(kind, state);
    if (changed)
        RefreshAllDevices(false);
}
}
}
