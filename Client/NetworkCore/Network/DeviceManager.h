#pragma once

#include "Network/Device.h"
#include "Network/SignalThresholds.h"
#include "System/CriticalSection.h"
#include "System/Delegate.h"
#include "System/Event.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace Tovik {
namespace Network {

// The registry of the process's devices: creates one device per registered kind, re-raises the
// devices' events, passes settings and notifications on, and chooses the current main, Wi-Fi and
// fixed devices.
class DeviceManager : public DeviceEvents
{
public:
    using ThresholdsDelegate = System::Delegate<SignalThresholds(DEVICE_MODEL)>;

    System::Event<void(DEVICE_KIND)> CurrentMainDeviceChanged;
    System::Event<void(DEVICE_KIND)> CurrentWifiDeviceChanged;
    System::Event<void(DEVICE_KIND)> CurrentFixedDeviceChanged;

    explicit DeviceManager(const ThresholdsDelegate& getSignalThresholdsDelegate);
    ~DeviceManager();

    void RegisterDevice(DEVICE_KIND kind);
    void Start();
    void Stop();

    Device* GetDevice(DEVICE_KIND kind) const;
    Device* GetCurrentMainDevice();
    Device* GetCurrentWifiDevice();
    Device* GetCurrentFixedDevice();

    SignalThresholds GetSignalThresholds(DEVICE_MODEL model);

    void SetDeviceEmulatorPipeName(const QString& value) { deviceEmulatorPipeName_ = value; }
    void SetProductVersion(const QString& value) { productVersion_ = value; }
    void SetExpectedIntelEpDriverVersion(const QString& value) { expectedIntelEpDriverVersion_ = value; }
    void SetExpectedIntelKpDriverVersion(const QString& value) { expectedIntelKpDriverVersion_ = value; }
    void SetExpectedBeceemDriverVersion(const QString& value) { expectedBeceemDriverVersion_ = value; }
    void SetExpectedBeceemFirmwareVersion(const QString& value) { expectedBeceemFirmwareVersion_ = value; }
    void SetExpectedSamsungDriverVersion(const QString& value) { expectedSamsungDriverVersion_ = value; }

    // What the back-ends' factories are given when their kind is registered.
    const QString& GetDeviceEmulatorPipeName() const { return deviceEmulatorPipeName_; }
    const QString& GetProductVersion() const { return productVersion_; }
    const QString& GetExpectedIntelEpDriverVersion() const { return expectedIntelEpDriverVersion_; }
    const QString& GetExpectedIntelKpDriverVersion() const { return expectedIntelKpDriverVersion_; }
    const QString& GetExpectedBeceemDriverVersion() const { return expectedBeceemDriverVersion_; }
    const QString& GetExpectedBeceemFirmwareVersion() const { return expectedBeceemFirmwareVersion_; }
    const QString& GetExpectedSamsungDriverVersion() const { return expectedSamsungDriverVersion_; }

    static void SetContentDir(const QString& folder);

    void SetPollingLogEnabled(bool enabled);
    void SetSupplicantLogEnabled(bool enabled);
    void SetConnectionModePreferenceSettings(bool first, bool second);
    void SetIgnoredWimaxNetworkIds(const QSet<qint32>& ids);
    void SetPreferredWimaxNetworkIds(const QSet<qint32>& ids);
    void UpdateLedModeSettings(bool enabled);
    void ProcessGlobalDeviceInserted(const QString& devicePath);
    void ProcessGlobalDeviceRemoved(const QString& devicePath);
    void ProcessGlobalIpAddressChanged();
    void ProcessSleep();
    void ProcessWakeup(quint32 powerEvent);
    void ProcessPossibleWakeup();

    QStringList GetSupportedDevicePaths();

    void AddExclusivePair(Device* device1, Device* device2);
    void RemoveAllExclusivity(Device* device);
    QSet<Device*> GetExclusiveDevices(Device* device);
    QSet<Device*> FindExclusiveDevices(const Device* device, const QString& exclusivityId);

private:
    DeviceManager(const DeviceManager&) = delete;
    DeviceManager& operator=(const DeviceManager&) = delete;

    bool IsStopping();
    void SetStopping(bool value);
    bool ChooseCurrentDevice();
    void RefreshAllDevices(bool force);
    void Subscribe(Device* device, bool subscribe);
    Device* DeviceOfKindLocked(DEVICE_KIND kind) const;
    // The registered devices other than the null device, in registration order.
    std::vector<Device*> RegisteredDevices() const;
    void ChooseAndRefresh();
    // Calls the member on every registered device that is initialised (settings) or started
    // (notifications).
    template <typename... P, typename... V> void ToInitializedDevices(void (Device::*member)(P...), const V&... values);
    template <typename... P, typename... V> void ToStartedDevices(void (Device::*member)(P...), const V&... values);

    // Raises the manager's own copy of a device event, unless the manager is stopping.
    template <auto Event, typename... A> void Relay(DEVICE_KIND kind, A... args)
    {
        auto& event = this->*Event;
        if (IsStopping() || event.IsEmpty())
            return;
        event.Raise(kind, args...);
    }

    template <auto Event, typename... A> void BindRelay(System::Event<void(DEVICE_KIND, A...)>& event, bool subscribe);

    // A device's change of state may change the current devices, before it is relayed.
    void Device_DeviceStateChanged(DEVICE_KIND kind, DEVICE_STATE state);

    System::CriticalSection lock_;
    QString deviceEmulatorPipeName_;
    QString productVersion_;
    QString expectedIntelEpDriverVersion_;
    QString expectedIntelKpDriverVersion_;
    QString expectedBeceemDriverVersion_;
    QString expectedBeceemFirmwareVersion_;
    QString expectedSamsungDriverVersion_;
    std::vector<DEVICE_KIND> deviceKinds_;
    std::map<DEVICE_KIND, Device*> devices_;
    std::set<std::pair<Device*, Device*>> exclusivePairs_;
    DEVICE_KIND currentMainDeviceKind_;
    DEVICE_KIND currentWifiDeviceKind_;
    DEVICE_KIND currentFixedDeviceKind_;
    ThresholdsDelegate getSignalThresholdsDelegate_;
    bool isStopping_;
    bool isStopped_;
};

}
}
