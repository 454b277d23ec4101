#pragma once

#include "Network/Private/DeviceOverrides.h"
#include "Network/Private/Emulated/EmulatorLinkedDevice.h"
#include "Network/Private/Emulated/EmulatorValues.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace Tovik {
namespace Network {
namespace Private {

// A mobile-broadband modem that exists only in the device emulator: everything it reports comes
// over the emulator link, and it reports its own state and its message traffic back.
class EmulatedDevice : public EmulatorLinkedDevice
{
public:
    ~EmulatedDevice() override;

    // The first call makes the device; later calls return it and ignore their arguments.
    static EmulatedDevice* CreateInstance(
        DeviceManager* manager, const QString& pipeName, const QString& productVersion);
    static EmulatedDevice* GetInstance();

    // Returns once no link-loss handling runs on another thread. That handling runs on the link's
    // own receive thread, which nobody joins, and reaches both emulated devices: each waits here
    // before it is taken down.
    static void WaitForEmulatorLinkCallbacks();

    DEVICE_KIND GetKind() const override { return DEVICE_KIND_Emulated; }
    TOVIK_DEVICE_MODEM_OVERRIDES
    bool IsManualScanSupported() const override;
    bool IsTurnOffSupported() const override;
    bool IsLedSupported() const override;
    bool Is3gppFeaturesSupported() const override;
    void SetLedMode(bool enabled) override;
    bool IsFirmwareUpdateAvailable() const override;
    void StartFirmwareUpdate() override;
    QString GetDeviceName() const override;
    bool IsThresholdLimitationSupported() const override;
    void SetConnectionModePreference(DEVICE_CONNECTION_MODE_PREFERENCE preference) override;
    void EnterCardUnlockCode(const QString& code) override;
    bool CheckExclusivity(const QString& ownId, const QString& otherId) const override;
    bool StartNetworkListRetrieval() override;
    bool StartNetworkSelection(quint32 networkId) override;
    void SetAutoNetworkSelection() override;
    // The emulated modem keeps no messages in a memory of its own: one of its messages is gone already.
    void DeleteMessageFromCache(const MessagePointer& message) override;

    // Entry points of the emulator link, called on its receiving thread.
#define EMULATED_DEVICE_ENTRY(Name, Type, Initial) void Name##_ValueChanged(Type value);
    EMULATED_DEVICE_PLAIN_VALUES(EMULATED_DEVICE_ENTRY)
    EMULATED_DEVICE_HANDLED_VALUES(EMULATED_DEVICE_ENTRY)
#undef EMULATED_DEVICE_ENTRY
    void SupportsExclusiveDevices_ValueChanged(bool value);
    void SmsReceived(const QString& address, const QString& content);
    void RawSmsPduReceived(const QString& pdu);
    void UssdReceived();
    void DoHardReset();

protected:
    void SetDeviceState(DEVICE_STATE state) override;
    DEVICE_STATE Invoker_RetrieveDeviceState() override;
    void SendRawUssd(const QString& text, const QString& chatId) override;
    void CancelRawUssd(const QString& chatId) override;
    void SendRawSms(const QString& pdu, const MessagePointer& message) override;

private:
    EmulatedDevice(DeviceManager* manager, const QString& pipeName, const QString& productVersion);

    // Link and reports.
    void OnEmulatorLinkTimer();
    void EmulatorLink_Disconnected();
    void Invoker_Refresh() override;
    void ReportMainState();
    void ReportLedState();
    void ReportPasswordProtection();
    void ReportPin();
    void ReportPinTries();
    void ReportPukTries();
    void ReportCardUnlockTries();
    void ReportSimAndLed();
    void MessagesLog(const QString& line);
    void MessagesRawLog(const QString& line);
    // Whether the SIM reports carry values; under the lock.
    bool IsSimReported() const;
    // The first resting state that the SIM and the switch impose, or Absent when none does.
    DEVICE_STATE SimRestingState(bool lookAtHardwareSwitch) const;
    // Enters the state a present 3GPP device's SIM now rests in (Ready when none); under the lock.
    DEVICE_STATE EnterSimRestingState();
    // Raises the change of state; a device that became ready searches at once.
    void AnnounceState(DEVICE_STATE state);
    template <typename T> T ReadLocked(const T& value) const;
    // Stores a value that the emulator changed; false when it is the one stored. Under the lock.
    template <typename T> static bool StoreChanged(T& stored, T value);
    // Stores a battery value and, on a device with a battery, raises the status it now has.
    template <typename T> void StoreBatteryValue(T& stored, T value);
    DeviceInfo BuildDeviceInfo() const;
    void PostForcedScan();

    // Scanning, connecting and power.
    void StartStateTimer(void (EmulatedDevice::*routine)(), int seconds);
    // Runs the routine on the timer after the seconds, or at once when there are none.
    void RunAfter(unsigned int timer, void (EmulatedDevice::*routine)(), int seconds);
    // Starts a change of state that ends after the duration (read under the lock) with `finished`.
    bool StartTransition(const int& durationSeconds, void (EmulatedDevice::*finished)());
    void StopStateTimer();
    void Invoker_StartScanning(bool force);
    void OnScanningFinished();
    void OnRescanTimer();
    void ScheduleRescan(int seconds);
    // Back to Ready from a connection (or one obtaining its address) whose network or outcome went
    // away; false when there is none. Under the lock.
    bool DropConnection();
    void Invoker_StartConnecting(QString network, bool fromScan);
    void OnConnectingFinished();
    void OnObtainingIpFinished();
    void OnTurningOnFinished();
    void OnDisconnectingFinished();
    void OnTurningOffFinished();
    DEVICE_CONNECTION_MODE GetEffectiveConnectionMode() const;
    bool IsNetworkUsable() const;
    QString FailedPhaseName() const;

    // Messaging.
    void Invoker_SendRawSms(QString pdu, MessagePointer message);
    void OnSmsSendingTimer();
    void OnSmsDeliveringTimer();
    void Invoker_SendRawUssd(QString text, QString chatId);
    void Invoker_CancelRawUssd(QString chatId);
    void OnUssdAnswerTimer();

    // SIM codes.
    void SetPasswordEnabled(bool enable, const QString& pin);
    // Whether the PIN is right; a right one fills its tries again, a wrong one takes one, and the
    // last one taken asks for the PUK (newState). Under the lock.
    bool CheckPin(const QString& pin, DEVICE_STATE* newState);
    // A request proven by the PIN on a device past its SIM checks; onRight runs, under the lock,
    // when the PIN is right.
    void RunPinRequest(
        const QString& pin, void (Device::*completed)(bool), bool scanOnSuccess, const std::function<void()>& onRight);
    // A code entered in the SIM state that asks for it while it has tries left: `check` runs under the
    // lock, says whether the code is right and names the state the device enters (Absent: none).
    void RunCodeEntry(DEVICE_STATE awaited, const int& tries, void (Device::*completed)(bool),
        const std::function<bool(DEVICE_STATE*)>& check);
    void RunCompletion(void (Device::*completed)(bool), bool success, DEVICE_STATE newState, bool forcedScan);

    // Manual network selection.
    bool IsNetworkRequestPossible() const;
    void Invoker_StartNetworkListRetrieval();
    void OnNetworkListTimer();
    void Invoker_StartNetworkSelection(quint32 networkId);
    void OnNetworkSelectionTimer();
    void Invoker_SetAutoNetworkSelection();

    // Firmware update.
    void Invoker_StartFirmwareUpdate();
    void OnFirmwareDownloadingTimer();
    void OnFirmwareInstallingTimer();
    // Announces a stage at 0 % and ticks it `ticks` times over the seconds, or at once to its end.
    void StartFirmwareStage(void (Device::*announce)(int), int seconds, int ticks, void (EmulatedDevice::*tick)());

    void StartTimer(unsigned int timer, void (EmulatedDevice::*routine)(), int intervalMs);
    // Queues the message for the routine: after the duration (read under the device lock), or at once.
    void Enqueue(QList<MessagePointer>& queue, const MessagePointer& message, const int& durationSeconds,
        unsigned int timer, void (EmulatedDevice::*routine)());
    void StopTimer(unsigned int timer);
    // Takes the next queued message, stopping its timer when it was the last; under the lock.
    bool TakeQueued(QList<MessagePointer>& queue, unsigned int timer, MessagePointer* message);

    const QString pipeName_;
    const QString productVersion_;
    unsigned int emulatorLinkTimer_;
    unsigned int stateTimer_;
    unsigned int smsSendingTimer_;
    unsigned int smsDeliveringTimer_;
    unsigned int ussdAnswerTimer_;
    unsigned int networkListTimer_;
    unsigned int networkSelectionTimer_;
    // The flash's progress has a timer of its own: the state machine's steps (the device appearing,
    // a search, a connect) restart the state timer, and a flash they stopped would never end.
    unsigned int firmwareTimer_;
    quint32 networkToSelect_;
    // A successful manual selection holds the modem on its network until automatic selection is
    // asked for again or the modem is plugged in anew.
    bool autoNetworkSelection_;
    bool ledOn_;
    bool passwordProtectionEnabled_;
    QString pin_;
    int pinTries_;
    int pukTries_;
    int cardUnlockTries_;
    quint16 messageReference_;
    QList<MessagePointer> messagesToSend_;
    QList<MessagePointer> messagesToDeliver_;
    QString ussdChatId_;
    DEVICE_CONNECTION_MODE_PREFERENCE connectionModePreference_;
    quint32 lastTrafficTick_;
    bool wasSoftwareOff_;
    int firmwareProgress_;
    bool firmwareDownloading_;
    bool firmwareInstalling_;

#define EMULATED_DEVICE_MEMBER(Name, Type, Initial) Type Name##_;
    EMULATED_DEVICE_PLAIN_VALUES(EMULATED_DEVICE_MEMBER)
    EMULATED_DEVICE_HANDLED_VALUES(EMULATED_DEVICE_MEMBER)
#undef EMULATED_DEVICE_MEMBER
    bool SupportsExclusiveDevices_;
};

}
}
}
