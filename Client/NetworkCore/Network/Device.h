#pragma once

#include "Network/DeviceConnectionMode.h"
#include "Network/DeviceEvents.h"
#include "Network/DeviceInfo.h"
#include "Network/DeviceKind.h"
#include "Network/DeviceState.h"
#include "Network/FirmwareUpdateResult.h"
#include "Network/Message.h"
#include "Network/Messages/UssdStatus.h"
#include "Network/NetworkProfile.h"
#include "Network/NetworkStatistics.h"
#include "System/CriticalSection.h"
#include "System/DateTime.h"
#include "System/Event.h"
#include "System/SingleThreadSynchronizeInvoke.h"
#include "System/TimeSpan.h"
#include "System/Version.h"

#include <QList>
#include <QMap>
#include <QRegExp>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

namespace Tovik {
namespace Network {

class DeviceManager;

namespace Messages {
class CancelUssdMessage;
class OutgoingSmsMessage;
class OutgoingUssdMessage;
}

// The abstract device: one object per device kind. Events carry the device's kind first and are
// raised on the device's worker once it is started, synchronously on the raising thread before.
class Device : public DeviceEvents
{
public:
    static const int WIFI_SIGNAL_QUALITY_UNKNOWN = -1;
    static const int WIFI_SCANNING_INTERVAL_SECONDS = 15;

    static const QString CONNECTING_PHASE_Init;
    static const QString CONNECTING_PHASE_Ranging;
    static const QString CONNECTING_PHASE_SBC;
    static const QString CONNECTING_PHASE_Auth;
    static const QString CONNECTING_PHASE_Registration;
    static const QString CONNECTING_PHASE_DSx;
    static const QString CONNECTING_PHASE_Unknown;
    static const QString CONNECTING_PHASE_ObtainingIp;

    // The error code of MessageSendingFailed for a message the device dropped without sending.
    static const int MESSAGE_SENDING_ERROR_NotSent = -1;
    // ... for an SMS refused because it has no recipient address.
    static const int MESSAGE_SENDING_ERROR_NoAddress = -2;
    // ... for an SMS whose address no SMS can carry (letters, more than 20 digits): never a part of it.
    static const int MESSAGE_SENDING_ERROR_BadAddress = -3;

    virtual ~Device();

    virtual DEVICE_KIND GetKind() const = 0;
    virtual void Initialize();
    virtual void Deinitialize();
    virtual bool IsInitialized() const = 0;
    virtual void Start();
    virtual void Refresh(bool force) = 0;
    virtual bool TryClose() = 0;
    virtual void StartScanning() = 0;
    virtual void StartConnecting(const QString& network) = 0;
    virtual bool StartDisconnecting() = 0;
    virtual bool TurnOn() = 0;
    virtual bool TurnOff() = 0;
    virtual System::DateTime GetConnectedTime() = 0;
    virtual void UpdateNetworkStatisticsSignal(NetworkStatistics& statistics);
    virtual void UpdateNetworkStatisticsTraffic(NetworkStatistics& statistics);
    virtual void UpdateNetworkStatisticsConnectionMode(NetworkStatistics& statistics);
    virtual void UpdateNetworkStatisticsPasswordProtectionMode(NetworkStatistics& statistics);
    virtual void UpdateNetworkStatisticsPasswordsTriesRemained(NetworkStatistics& statistics);
    virtual void UpdateNetworkStatisticsNetworkName(NetworkStatistics& statistics);
    virtual bool IsGoodSignalForRelaxation(int signalQuality, int signalStrength) const;
    virtual bool IsReadyToConnectSupported() const;
    virtual bool IsManualScanSupported() const;
    virtual bool IsTurnOffSupported() const;
    virtual bool IsLedSupported() const;
    virtual bool IsExternalFirmwareUpdateSupported() const;
    virtual bool Is3gppFeaturesSupported() const;
    virtual bool IsMultipleAdaptersSupported() const;
    virtual void SetLedMode(bool enabled);
    virtual void SetSupplicantLogEnabled(bool enabled);
    virtual void SetPollingLogEnabled(bool enabled);
    virtual void EnableDeviceModel(DEVICE_MODEL model);
    virtual bool IsFirmwareUpdateAvailable() const;
    virtual void StartFirmwareUpdate();
    virtual QString GetExternalFirmwareUpdateExecutable() const;
    virtual QString GetExternalFirmwareUpdateArguments() const;
    virtual QString RetrieveDefaultGateway() = 0;
    virtual QString RetrieveIpAddress() = 0;
    virtual System::TimeSpan RetrieveWaitAutoconnectDelay();
    virtual QStringList GetAvailableNetworks() const;
    virtual QString GetExternalConnectionProfileName(const QString& first, const QString& second);
    virtual QString GetExternalConnectionAdapterId() const;
    virtual QString GetDeviceName() const;
    virtual void ProcessGlobalDeviceInserted(const QString& devicePath);
    virtual void ProcessGlobalDeviceRemoved(const QString& devicePath);
    virtual void ProcessGlobalIpAddressChanged();
    virtual bool IsThresholdLimitationSupported() const;
    virtual void SendMessageW(const MessagePointer& message);
    virtual void DeleteMessageFromCache(const MessagePointer& message);
    virtual void SetConnectionModePreference(DEVICE_CONNECTION_MODE_PREFERENCE preference);
    virtual void EnterPassword(const QString& pin);
    virtual void ResetPassword(const QString& puk, const QString& newPin);
    virtual void ChangePassword(const QString& oldPin, const QString& newPin);
    virtual void EnablePassword(const QString& pin);
    virtual void DisablePassword(const QString& pin);
    virtual void EnterCardUnlockCode(const QString& code);
    virtual QStringList GetSupportedDevicePaths();
    virtual QString GetExclusivityId() const;
    virtual bool CheckExclusivity(const QString& ownId, const QString& otherId) const;
    virtual void SetConnectionModePreferenceSettings(bool first, bool second);
    virtual void ProcessWakeup(quint32 powerEvent);
    virtual void ProcessSleep();
    virtual void SetPreferredAdapterId(const QString& adapterId);
    virtual bool StartNetworkListRetrieval();
    virtual bool StartNetworkSelection(quint32 networkId);
    virtual void SetAutoNetworkSelection();

    DeviceInfo GetDeviceInfo() const;
    DEVICE_STATE GetDeviceState() const;
    quint32 GetCurrentConnectionId() const;
    bool IsStarted() const;
    bool IsNull() const;
    void SetNetworkProfile(const NetworkProfile& profile);
    void RefreshDeviceState();
    void ClearIsAboutToSleepFlag();
    void SetIgnoredWimaxNetworkIds(const QSet<qint32>& ids);
    void SetPreferredWimaxNetworkIds(const QSet<qint32>& ids);
    QString GetFirmwareUpdateNewVersion() const;
    QString GetFirmwareUpdateOldVersion() const;

    static void SetContentDir(const QString& folder);

protected:
    explicit Device(DeviceManager* manager);

    virtual void SetDeviceInfo(const DeviceInfo& info);
    NetworkProfile GetNetworkProfile() const;
    virtual void SetDeviceState(DEVICE_STATE state);
    virtual void UpdateDeviceState(DEVICE_STATE state);
    // UpdateDeviceState only while the state is still `expected`: a decision taken on a state read
    // earlier must not undo a change another thread made meanwhile. False when it was dropped.
    bool UpdateDeviceStateFrom(DEVICE_STATE expected, DEVICE_STATE state);
    virtual DEVICE_STATE Invoker_RetrieveDeviceState() = 0;
    virtual void UpdateNetworkProfile();
    virtual QString GetFirmwareUpdateContentPath() const;
    virtual QRegExp GetFirmwareVersionPattern() const;
    virtual void SendRawUssd(const QString& text, const QString& chatId);
    virtual void CancelRawUssd(const QString& chatId);
    virtual void SendRawSms(const QString& pdu, const MessagePointer& message);
    virtual void OnRawUssdReceived(const QString& text, Messages::USSD_STATUS status, const QString& chatId);
    virtual void OnRawUssdCanceled(const QString& chatId);
    virtual void OnRawSmsReceived(const QString& pdu, const MessageReceipt& receipt = MessageReceipt());

    void CheckFirmwareUpdateAvailableInContent();

    static int CalculateSignalQualityPercentBySignalStrength(int signalStrength);
    static int CalculateSignalQualityPercentBySignalQuality(int signalQuality);
    bool IsGoodIpAddress(const QString& address);
    static QString NormalizeAdapterId(const QString& adapterId);
    static QString NormalizeAdapterName(const QString& adapterName);
    static QString FormatMacAddress(const unsigned char* address);
    // The mount points of the present CD-ROM volumes of a USB device (in place of drive letters).
    static QStringList FindCdromVolumes(const QString& hardwareIdPrefix, const QString& vendor, const QString& product);
    static bool TryExtractFirmwareVersion(const QString& text, System::Version& version, const QRegExp& pattern);

    void SetStarted(bool started);
    void SetCurrentConnectionId(quint32 id);
    bool IsAboutToSleep();
    const QSet<qint32>& GetIgnoredWimaxNetworkIds();
    const QSet<qint32>& GetPreferredWimaxNetworkIds();
    quint8 GetDeviceIndex() const { return deviceIndex_; }
    void SetDeviceIndex(quint8 index) { deviceIndex_ = index; }
    void SetFirmwareUpdateAvailable(bool available);
    void SetFirmwareUpdateNewVersion(const QString& version);
    void SetFirmwareUpdateOldVersion(const QString& version);

    void OnDeviceStateChanged(DEVICE_STATE deviceState);
    void OnScanningFailed();
    void OnConnectionFailed(const QString& phase);
    void OnIpAddressChanged(QString ipAddress);
    void OnFirmwareUpdateDetected();
    void OnFirmwareUpdateDownloading(int percents);
    void OnFirmwareUpdateInstalling(int percents);
    void OnFirmwareUpdateCompleted(FIRMWARE_UPDATE_RESULT result);
    void OnBatteryStatusChanged(bool isDischarging, int batteryLevel);
    // A device that removes the message from the modem once it is kept passes a receipt that does so.
    void OnMessageReceived(const MessagePointer& message, const MessageReceipt& receipt = MessageReceipt());
    void OnMessageSendingStarted(const MessagePointer& message);
    // The copies of a requested message that a device sends and announces: the request's fields,
    // stamped now with this device's id (and Sending, and a new reference for an SMS). What only the
    // request's own class carries is left at its default when the request is of another class.
    static QSharedPointer<Messages::OutgoingSmsMessage> MakeSendingSms(
        const MessagePointer& request, const QString& deviceId);
    static QSharedPointer<Messages::OutgoingUssdMessage> MakeSendingUssd(
        const MessagePointer& request, const QString& deviceId);
    static QSharedPointer<Messages::CancelUssdMessage> MakeUssdCancel(
        const MessagePointer& request, const QString& deviceId);
    void OnMessageSendingSucceeded(const QString& messageId, int messageNumber);
    void OnMessageSendingFailed(const QString& messageId, int errorCode);
    void OnEnterPasswordCompleted(bool success);
    void OnResetPasswordCompleted(bool success);
    void OnChangePasswordCompleted(bool success);
    void OnEnablePasswordCompleted(bool success);
    void OnDisablePasswordCompleted(bool success);
    void OnEnterCardUnlockCodeCompleted(bool success);
    void OnConnectionModePreferenceChangeCompleted(bool success);
    void OnDeviceInfoChanged();
    void OnNetworkSelectionCompleted(bool success);
    void OnNetworkListRetrievalCompleted(bool success, const NetworkMap& networks);
    void OnDeviceMessageCacheInitialized(const MessageList& messages, const MessageReceipt& receipt = MessageReceipt());
    void OnMessageDeletedFromCache(const MessagePointer& message);

    bool TryRaiseOnScanningSucceeded(const QString& networkName, const QString& baseStationId, int signalQuality,
        int signalStrength, double referenceSignalQuality, int referenceSignalStrength, int signalQualityPercent);
    void Invoker_RefreshDeviceState();
    // Refreshes the state on the worker without waiting for it; does nothing before Start.
    void PostRefreshDeviceState();
    // Reads the address anew under the device lock and compares it with `last`, the back-end's copy
    // (updated here): a change while obtaining an address or connected is announced, and a usable
    // address refreshes the state.
    void FollowIpAddress(QString& last);
    // The reading and comparing of FollowIpAddress alone: true (and logged) for a change while
    // obtaining an address or connected.
    bool TakeIpAddressChange(QString& last, QString& address);

    static QString GetContentDir();

    // The device lock: back-ends guard their own members with it too.
    System::CriticalSection& GetDeviceLock() const { return lock_; }
    // The worker made by Start (null before), on which a back-end runs its timers and routines.
    QSharedPointer<System::SingleThreadSynchronizeInvoke> GetWorker() const { return GetInvoker(); }

    // The short name of the most-derived class, as log lines and thread names show it.
    QString ShortName() const;
    // Writes "<class>::<operation> called for the device that does not support it".
    void LogUnsupported(const char* level, const char* operation) const;

    DeviceManager* manager_;

private:
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    QSharedPointer<System::SingleThreadSynchronizeInvoke> GetInvoker() const;

    // Posts the call to the worker when one exists and the caller is another thread; else calls it.
    template <typename... A, typename... V> void Raise(void (Device::*member)(A...), V&&... args)
    {
        const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker();
        if (invoker && invoker->InvokeRequired())
            invoker->InvokeAsync(System::Delegate<void(A...)>(this, member), std::forward<V>(args)...);
        else
            (this->*member)(std::forward<V>(args)...);
    }

    template <typename... A> void Invoke(System::Event<void(DEVICE_KIND, A...)>& event, A... args)
    {
        if (event.IsEmpty())
            return;
        event.Raise(GetKind(), args...);
    }

    void Invoker_OnDeviceStateChanged(DEVICE_STATE deviceState);
    void Invoker_OnScanningSucceeded(QString networkName, QString baseStationId, int signalQuality, int signalStrength,
        double referenceSignalQuality, int referenceSignalStrength, int signalQualityPercent);
    void Invoker_OnScanningFailed();
    void Invoker_OnConnectionFailed(QString phase);
    void Invoker_OnIpAddressChanged(QString ipAddress);
    void Invoker_OnFirmwareUpdateDetected();
    void Invoker_OnFirmwareUpdateDownloading(int percents);
    void Invoker_OnFirmwareUpdateInstalling(int percents);
    void Invoker_OnFirmwareUpdateCompleted(FIRMWARE_UPDATE_RESULT result);
    void Invoker_OnBatteryStatusChanged(bool isDischarging, int batteryLevel);
    void Invoker_OnMessageReceived(MessagePointer message, MessageReceipt receipt);
    void Invoker_OnMessageSendingStarted(MessagePointer message);
    void Invoker_OnMessageSendingSucceeded(QString messageId, int messageNumber);
    void Invoker_OnMessageSendingFailed(QString messageId, int errorCode);
    void Invoker_OnEnterPasswordCompleted(bool success);
    void Invoker_OnResetPasswordCompleted(bool success);
    void Invoker_OnChangePasswordCompleted(bool success);
    void Invoker_OnEnablePasswordCompleted(bool success);
    void Invoker_OnDisablePasswordCompleted(bool success);
    void Invoker_OnEnterCardUnlockCodeCompleted(bool success);
    void Invoker_OnConnectionModePreferenceChangeCompleted(bool success);
    void Invoker_OnDeviceInfoChanged();
    void Invoker_OnNetworkSelectionCompleted(bool success);
    void Invoker_OnNetworkListRetrievalCompleted(bool success, NetworkMap networks);
    void Invoker_OnDeviceMessageCacheInitialized(MessageList messages, MessageReceipt receipt);
    void Invoker_OnMessageDeletedFromCache(MessagePointer message);

    static QString contentDir_;

    NetworkProfile networkProfile_;
    mutable System::CriticalSection lock_;
    QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker_;
    bool isStarted_;
    DeviceInfo deviceInfo_;
    DEVICE_STATE deviceState_;
    quint32 currentConnectionId_;
    QSet<qint32> preferredWimaxNetworkIds_;
    QSet<qint32> ignoredWimaxNetworkIds_;
    bool isFirmwareUpdateAvailable_;
    bool isAboutToSleep_;
    QString firmwareUpdateOldVersion_;
    QString firmwareUpdateNewVersion_;
    quint8 deviceIndex_;
};

}
}
