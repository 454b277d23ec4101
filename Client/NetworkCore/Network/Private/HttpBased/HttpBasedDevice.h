#pragma once

#include "Network/Private/DeviceOverrides.h"
#include "Network/Private/HttpBased/HtmlPollingLog.h"
#include "Network/Private/HttpBased/HttpBasedCommandController.h"
#include "System/HttpTimeouts.h"
#include "System/PlainTextProperties.h"

#include <QList>
#include <QSet>
#include <QSharedPointer>
#include <QString>

namespace Tovik {
namespace Network {
namespace Private {

// A modem or router attached as a network adapter and controlled over HTTP on its own address.
// It adopts the first command set whose device answers, polls its status once a second and turns
// the status into device states and events.
class HttpBasedDevice : public Device
{
public:
    enum DETECTION_STATE
    {
        DETECTION_STATE_None = 0,
        DETECTION_STATE_SimpleDetection = 1,
        DETECTION_STATE_AggressiveDetection = 2,
        DETECTION_STATE_Polling = 3,
    };

    static const System::HttpTimeouts SHORT_HTTP_TIMEOUTS;
    static const System::HttpTimeouts NORMAL_HTTP_TIMEOUTS;
    static const System::HttpTimeouts LONG_HTTP_TIMEOUTS;
    static const System::HttpTimeouts NETWORK_SEARCH_HTTP_TIMEOUTS;

    static Device* CreateInstance(DeviceManager* manager);
    static HttpBasedDevice* GetInstance();
    ~HttpBasedDevice() override;

    DEVICE_KIND GetKind() const override;
    void Initialize() override;
    TOVIK_DEVICE_MODEM_OVERRIDES
    bool IsTurnOffSupported() const override;
    bool IsLedSupported() const override;
    bool IsExternalFirmwareUpdateSupported() const override;
    void SetPollingLogEnabled(bool enabled) override;
    void EnableDeviceModel(DEVICE_MODEL model) override;
    bool IsFirmwareUpdateAvailable() const override;
    void StartFirmwareUpdate() override;
    System::TimeSpan RetrieveWaitAutoconnectDelay() override;
    QString GetDeviceName() const override;
    void ProcessGlobalDeviceInserted(const QString& devicePath) override;
    void ProcessGlobalDeviceRemoved(const QString& devicePath) override;
    void SendMessageW(const MessagePointer& message) override;
    void SetConnectionModePreference(DEVICE_CONNECTION_MODE_PREFERENCE preference) override;
    void EnterCardUnlockCode(const QString& code) override;
    bool StartNetworkListRetrieval() override;
    bool StartNetworkSelection(quint32 networkId) override;
    void SetAutoNetworkSelection() override;

    virtual QString GetWimaxInterfaceType() const;
    virtual QString GetLteInterfaceType() const;
    virtual bool IsSupportedDevicePath(const QString& devicePath) const;
    virtual QString GetUpdateStateText(int index) const;
    virtual QString GetConnectingPhaseText(int index) const;
    virtual void InitializeAttachedDevice();

    // The polling log's file, for the tools that show it.
    QString GetPollingLogFileName() const { return pollingLog_.GetFileName(); }

    // The traffic since the last reading; a total below the last one is a counter that restarted.
    static qint64 TrafficIncrement(qint64 previous, qint64 current);

protected:
    explicit HttpBasedDevice(DeviceManager* manager);

    DEVICE_STATE Invoker_RetrieveDeviceState() override;
    QString GetFirmwareUpdateContentPath() const override;
    QRegExp GetFirmwareVersionPattern() const override;

private:
    using CommandController = Facilities::HttpBasedCommandController;
    using CommandControllerPointer = QSharedPointer<CommandController>;

    bool IsMainDeviceOrNone();
    CommandControllerPointer GetAdopted() const;
    // Turns the adopted modem on or off, where it lets its connection be disabled.
    bool SwitchRadio(bool (CommandController::*turn)(const System::HttpTimeouts&), const char* request);
    QString Property(CommandController::PROPERTY_KIND kind, const QString& defaultValue = QString()) const;
    int IntProperty(CommandController::PROPERTY_KIND kind, int defaultValue) const;
    bool IsModelEnabled(DEVICE_MODEL model) const;

    void Invoker_SetDetectionState(DETECTION_STATE state);
    void Invoker_AggressiveDetectionTimerRoutine();
    void Invoker_DetectionTimerRoutine();
    void Invoker_ResolverTimerRoutine();
    void Invoker_PollingTimerRoutine();
    bool Invoker_TryClose();
    bool TryMergeProperties(const System::PlainTextProperties& properties);
    bool ProcessPolledProperties();
    // Reads the progress of firmware phase; true when it moved or the phase has just begun. Under the lock.
    bool TrackFirmwareProgress(int phase, int& lastProgress, int* progress);
    // Whether the modem's interface is a WiMAX or an LTE one, and which. Under the lock.
    bool ReadRadioInterface(bool* wimax) const;
    QString GetConnectingPhase() const;

    void Invoker_EnterPassword(QString pin);
    void Invoker_ResetPassword(QString puk, QString newPin);
    void Invoker_ChangePassword(QString oldPin, QString newPin);
    void Invoker_EnablePassword(QString pin);
    void Invoker_DisablePassword(QString pin);
    void Invoker_EnterCardUnlockCode();
    void Invoker_SetConnectionModePreference(DEVICE_CONNECTION_MODE_PREFERENCE preference);
    void Invoker_StartNetworkListRetrieval();
    void Invoker_StartNetworkSelection(quint32 networkId, quint32 radioAccessTechnology);
    void Invoker_SetAutoNetworkSelection();
    void Invoker_ReadSmses();
    // Once the store that holds the message is on disk; only on the modem of the session that read it.
    void Invoker_MarkSmsRead(quint64 session, QString index);
    void Invoker_SendSms(QSharedPointer<Messages::OutgoingSmsMessage> message);

    void ProcessCdromInserted(const QString& devicePath);
    void Invoker_CdromCheckTimerRoutine();
    void ProcessWqQdlCdrom();
    QStringList PresentCdromIds() const;
    void CommandController_LogPolling(QString title, QString content);

    HtmlPollingLog pollingLog_;
    unsigned int detectionTimer_;
    unsigned int cdromTimer_;
    QSharedPointer<System::SingleThreadSynchronizeInvoke> resolver_;
    QList<CommandControllerPointer> candidates_;
    DETECTION_STATE detectionState_;
    int aggressiveTicksLeft_;
    int cdromChecksLeft_;
    CommandControllerPointer adopted_;
    // On the worker: the adoptions so far, and the modem's messages handed over in this one that wait
    // to be kept. The modem lists them, unread, on every poll until then: each is handed over once.
    quint64 smsSession_ = 0;
    QSet<QString> smsAwaitingKept_;
    System::PlainTextProperties properties_;
    QString lastIpAddress_;
    bool noNetworkReported_;
    bool networkFoundReported_;
    bool connectErrorReported_;
    qint64 previousReceivedBytes_;
    qint64 previousSentBytes_;
    int firmwareUpdatePhase_;
    bool firmwareUpdateReported_;
    int lastDownloadProgress_;
    int lastInstallProgress_;
    QSet<int> enabledModels_;
};

}
}
}
