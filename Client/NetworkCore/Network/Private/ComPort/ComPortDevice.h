#pragma once

#include "Network/Private/ComPort/PollingLog.h"
#include "Network/Private/DeviceOverrides.h"
#include "Network/Private/Facilities/AtCommandController.h"
#include "Network/Private/SupportedDeviceInfo.h"

#include "Platform/Devices.h"

#include <QSet>
#include <QSharedPointer>
#include <QString>

#include <atomic>
#include <mutex>

namespace Tovik {
namespace Network {
namespace Private {

// USB modems driven by AT commands on a serial port: the AT port is found by the supported-device
// table, opened through one AT engine, and one connector chosen by the modem's dialect carries the
// data connection. The engine's state and events become the device's.
class ComPortDevice : public Device
{
public:
    static Device* CreateInstance(DeviceManager* manager);

    // Where the vendor tools (DeviceTool, the data-card set-up) are found; empty (the default)
    // means the program's folder.
    static void SetToolFolder(const QString& folder);
    static QString GetToolFolder();

    ~ComPortDevice() override;

    DEVICE_KIND GetKind() const override;
    TOVIK_DEVICE_MODEM_OVERRIDES
    bool IsManualScanSupported() const override;
    bool IsExternalFirmwareUpdateSupported() const override;
    bool Is3gppFeaturesSupported() const override;
    void SetPollingLogEnabled(bool enabled) override;
    void EnableDeviceModel(DEVICE_MODEL model) override;
    void ProcessGlobalDeviceInserted(const QString& devicePath) override;
    void ProcessGlobalDeviceRemoved(const QString& devicePath) override;
    void ProcessGlobalIpAddressChanged() override;
    void DeleteMessageFromCache(const MessagePointer& message) override;
    void SetConnectionModePreference(DEVICE_CONNECTION_MODE_PREFERENCE preference) override;
    void EnterCardUnlockCode(const QString& code) override;
    QStringList GetSupportedDevicePaths() override;
    void SetConnectionModePreferenceSettings(bool preferredModesAllowed, bool singleModesAllowed) override;
    void ProcessWakeup(quint32 powerEvent) override;
    void ProcessSleep() override;
    bool StartNetworkListRetrieval() override;
    bool StartNetworkSelection(quint32 networkId) override;
    void SetAutoNetworkSelection() override;

    void ProcessCdromInserted(const QString& devicePath);
    QString GetPollingLogFileName() const;

    static QString GetHuaweiDatacardServiceDir();

protected:
    void SetDeviceState(DEVICE_STATE state) override;
    DEVICE_STATE Invoker_RetrieveDeviceState() override;
    void UpdateNetworkProfile() override;
    QString GetFirmwareUpdateContentPath() const override;
    QRegExp GetFirmwareVersionPattern() const override;
    void SendRawUssd(const QString& text, const QString& chatId) override;
    void CancelRawUssd(const QString& chatId) override;
    void SendRawSms(const QString& pdu, const MessagePointer& message) override;

private:
    using Connector = Facilities::Connector;
    using AtCommandController = Facilities::AtCommandController;

    explicit ComPortDevice(DeviceManager* manager);

    // The worker, read without the device lock: the engine's handlers post while a step holds it.
    QSharedPointer<System::SingleThreadSynchronizeInvoke> Worker() const;
    template <typename... A, typename... V> void Post(void (ComPortDevice::*member)(A...), V&&... args);
    void StartTimer(unsigned int timer, void (ComPortDevice::*routine)(), int interval, bool runNow);
    void StopTimer(unsigned int timer);
    void SubscribeController(bool subscribe);
    void SubscribeConnector(const QSharedPointer<Connector>& connector, bool subscribe);
    QSharedPointer<Connector> GetConnector();
    // Null before the device is initialized; a missing connector after that is alarmed.
    QSharedPointer<Connector> InitializedConnector();
    bool IsModelEnabled(DEVICE_MODEL model) const;
    bool IsSupportedDevicePath(const QString& devicePath) const;
    bool IsStateInitialized() const;
    void StartTool(const QString& program, const QStringList& arguments);
    static QStringList PresentCdromIds();
    // Whether a SIM code may go to the modem now: it is initialized and in the state that asks for
    // the code; else the request is dropped, with a warning when the state is another.
    bool AwaitsCode(DEVICE_STATE awaiting, const char* request) const;

    // Detection and state
    void Invoker_Start();
    void Invoker_RefreshTimerRoutine();
    void Invoker_InitializeDeviceStep1();
    void Invoker_InitializeDeviceStep2();
    void Invoker_SimMissingDelayTimerRoutine();
    void Invoker_PortReadFailed();
    void Invoker_PortWriteFailed();
    void SetPermissionDeniedState();
    QString RetrieveAdapterId(const QStringList& adapterNames) const;
    static QString RetrieveDriverVersion(const QString& friendlyName);

    // Connection and scanning
    void Invoker_UpdateNetworkProfile();
    void Invoker_ScanningTimerRoutine();
    bool CheckConnection();
    void ProcessConnected();
    void Invoker_RefreshState();
    QString BaseStationId();

    // Arrival, removal and CD-ROM
    void Invoker_DeviceRemovalCheckTimerRoutine();
    void Invoker_CdromCheckTimerRoutine();
    void ProcessArvelleCdrom();
    void ProcessPelkoWqKavoCdrom();
    void ProcessLunetraWqKavoCdrom();
    void ProcessWqKavoCdrom(const QStringList& prefixes, const QString& vendor, const QString& product,
        const QString& name, const QString& argument);
    void DisableHuaweiAutorun();
    void EnableHuaweiAutorun();

    // Messages
    void Invoker_SmsReceived(QString pdu, MessageReceipt receipt);
    void Invoker_UssdReceived(QString text, Messages::USSD_STATUS status, QString chatId);
    void Invoker_DeviceSmsCacheInitialized(QStringList pdus, MessageReceipt receipt);

    // Engine events
    void AtCommandController_OperationStateChanged();
    void AtCommandController_SmsReceived(QString pdu, MessageReceipt receipt);
    void AtCommandController_CbsReceived(QString page);
    void AtCommandController_UssdReceived(
        QString data, Facilities::AT_USSD_STATUS status, int dataCodingScheme, QString chatId);
    void AtCommandController_UssdCanceled(QString chatId);
    void AtCommandController_UssdSendingFailed(QString chatId, int errorCode);
    void AtCommandController_SmsSendingSucceeded(QString messageId, int messageNumber);
    void AtCommandController_SmsSendingFailed(QString messageId, int errorCode);
    void AtCommandController_EnterPinCompleted(bool success);
    void AtCommandController_ResetPinCompleted(bool success);
    void AtCommandController_ChangePinCompleted(bool success);
    void AtCommandController_EnablePinCompleted(bool success);
    void AtCommandController_DisablePinCompleted(bool success);
    void AtCommandController_EnterCardUnlockCodeCompleted(bool success);
    void AtCommandController_ConnectionModePreferenceChangeCompleted(bool success);
    void AtCommandController_PortReadFailed();
    void AtCommandController_PortWriteFailed();
    void AtCommandController_NetworkSelectionCompleted(bool success);
    void AtCommandController_NetworkListRetrievalCompleted(bool success, QMap<unsigned int, QString> networks);
    void AtCommandController_DeviceSmsCacheInitialized(QStringList pdus, MessageReceipt receipt);
    void AtCommandController_MessageDeletedFromCache(QSharedPointer<Message> message);
    void AtCommandController_Trace(QString text);

    // Connector events
    void Connector_Connected();
    void Connector_Disconnected();
    void Connector_ConnectionFailed();
    void Connector_DisconnectionFailed();

    static QString toolFolder_;

    QSharedPointer<Connector> connector_;
    QString lastIpAddress_;
    QSharedPointer<AtCommandController> controller_;
    unsigned int refreshTimer_;
    unsigned int removalCheckTimer_;
    unsigned int cdromCheckTimer_;
    unsigned int scanningTimer_;
    quint32 turnedOnTicks_;
    quint32 scanningFailedTicks_;
    quint32 scanningSucceededTicks_;
    bool isInitialized_;
    int attemptsLeft_;
    int openAttemptCount_;
    // The ports the tries look at, and whether the wait for one has been logged.
    Platform::DeviceList ports_;
    bool waitingForPort_ = false;
    int removalChecksLeft_;
    int cdromChecksLeft_;
    QString atPortName_;
    QString adapterId_;
    PollingLog pollingLog_;
    QSet<DEVICE_MODEL> enabledModels_;
    bool isSimMissingDelayElapsed_;
    unsigned int simMissingDelayTimer_;
    bool isTurnOffRequested_;
    std::atomic<bool> isDeinitialized_;
    // A disconnect the connection check asked for and the connector has not answered yet.
    std::atomic<bool> isDropRequested_{false};
    mutable std::mutex workerLock_;
    QSharedPointer<System::SingleThreadSynchronizeInvoke> worker_;
};

}
}
}
