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
class DeviceManager
{
public:
    using MessagePointer = Device::MessagePointer;
    using MessageList = Device::MessageList;
    using NetworkMap = Device::NetworkMap;
    using ThresholdsDelegate = System::Delegate<SignalThresholds(DEVICE_MODEL)>;

    System::Event<void(DEVICE_KIND)> CurrentMainDeviceChanged;
    System::Event<void(DEVICE_KIND)> CurrentWifiDeviceChanged;
    System::Event<void(DEVICE_KIND)> CurrentFixedDeviceChanged;

    System::Event<void(DEVICE_KIND, DEVICE_STATE)> DeviceStateChanged;
    System::Event<void(DEVICE_KIND, QString, QString, int, int, double, int, int)> ScanningSucceeded;
    System::Event<void(DEVICE_KIND)> ScanningFailed;
    System::Event<void(DEVICE_KIND, QString)> ConnectionFailed;
    System::Event<void(DEVICE_KIND, QString)> IpAddressChanged;
    System::Event<void(DEVICE_KIND)> FirmwareUpdateDetected;
    System::Event<void(DEVICE_KIND, int)> FirmwareUpdateDownloading;
    System::Event<void(DEVICE_KIND, int)> FirmwareUpdateInstalling;
    System::Event<void(DEVICE_KIND, FIRMWARE_UPDATE_RESULT)> FirmwareUpdateCompleted;
    System::Event<void(DEVICE_KIND, bool, int)> BatteryStatusChanged;
    System::Event<void(DEVICE_KIND, MessagePointer)> MessageReceived;
    System::Event<void(DEVICE_KIND, MessagePointer)> MessageSendingStarted;
    System::Event<void(DEVICE_KIND, QString, int)> MessageSendingSucceeded;
    System::Event<void(DEVICE_KIND, QString, int)> MessageSendingFailed;
    System::Event<void(DEVICE_KIND, bool)> EnterPasswordCompleted;
    System::Event<void(DEVICE_KIND, bool)> ResetPasswordCompleted;
    System::Event<void(DEVICE_KIND, bool)> ChangePasswordCompleted;
    System::Event<void(DEVICE_KIND, bool)> EnablePasswordCompleted;
    System::Event<void(DEVICE_KIND, bool)> DisablePasswordCompleted;
    System::Event<void(DEVICE_KIND, bool)> EnterCardUnlockCodeCompleted;
    System::Event<void(DEVICE_KIND, bool)> ConnectionModePreferenceChangeCompleted;
    System::Event<void(DEVICE_KIND)> DeviceInfoChanged;
    System::Event<void(DEVICE_KIND, bool)> NetworkSelectionCompleted;
    System::Event<void(DEVICE_KIND, bool, NetworkMap)> NetworkListRetrievalCompleted;
    System::Event<void(DEVICE_KIND, MessageList)> DeviceMessageCacheInitialized;
    System::Event<void(DEVICE_KIND, MessagePointer)> MessageDeletedFromCache;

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

    template <typename... A> void Forward(System::Event<void(DEVICE_KIND, A...)>& event, DEVICE_KIND kind, A... args)
    {
        if (IsStopping() || event.IsEmpty())
            return;
        event.Raise(kind, args...);
    }

    void Device_DeviceStateChanged(DEVICE_KIND kind, DEVICE_STATE state);
    void Device_ScanningSucceeded(DEVICE_KIND kind, QString networkName, QString baseStationId, int signalQuality,
        int signalStrength, double referenceSignalQuality, int referenceSignalStrength, int signalQualityPercent);
    void Device_ScanningFailed(DEVICE_KIND kind);
    void Device_ConnectionFailed(DEVICE_KIND kind, QString phase);
    void Device_IpAddressChanged(DEVICE_KIND kind, QString ipAddress);
    void Device_FirmwareUpdateDetected(DEVICE_KIND kind);
    void Device_FirmwareUpdateDownloading(DEVICE_KIND kind, int percents);
    void Device_FirmwareUpdateInstalling(DEVICE_KIND kind, int percents);
    void Device_FirmwareUpdateCompleted(DEVICE_KIND kind, FIRMWARE_UPDATE_RESULT result);
    void Device_BatteryStatusChanged(DEVICE_KIND kind, bool isDischarging, int batteryLevel);
    void Device_MessageReceived(DEVICE_KIND kind, MessagePointer message);
    void Device_MessageSendingStarted(DEVICE_KIND kind, MessagePointer message);
    void Device_MessageSendingSucceeded(DEVICE_KIND kind, QString messageId, int messageNumber);
    void Device_MessageSendingFailed(DEVICE_KIND kind, QString messageId, int errorCode);
    void Device_EnterPasswordCompleted(DEVICE_KIND kind, bool success);
    void Device_ResetPasswordCompleted(DEVICE_KIND kind, bool success);
    void Device_ChangePasswordCompleted(DEVICE_KIND kind, bool success);
    void Device_EnablePasswordCompleted(DEVICE_KIND kind, bool success);
    void Device_DisablePasswordCompleted(DEVICE_KIND kind, bool success);
    void Device_EnterCardUnlockCodeCompleted(DEVICE_KIND kind, bool success);
    void Device_ConnectionModePreferenceChangeCompleted(DEVICE_KIND kind, bool success);
    void Device_DeviceInfoChanged(DEVICE_KIND kind);
    void Device_NetworkSelectionCompleted(DEVICE_KIND kind, bool success);
    void Device_NetworkListRetrievalCompleted(DEVICE_KIND kind, bool success, NetworkMap networks);
    void Device_DeviceMessageCacheInitialized(DEVICE_KIND kind, MessageList messages);
    void Device_MessageDeletedFromCache(DEVICE_KIND kind, MessagePointer message);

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
