#pragma once

#include "Network/DeviceConnectionMode.h"
#include "Network/Message.h"
#include "Network/MessageReceipt.h"
#include "Network/NetworkTechnology.h"
#include "Network/Private/Facilities/AtDeviceModel.h"
#include "Network/Private/Facilities/AtDeviceOperationState.h"
#include "Network/Private/Facilities/AtUssdStatus.h"
#include "Network/Private/Facilities/Connector.h"
#include "System/CriticalSection.h"
#include "System/DateTime.h"
#include "System/Delegate.h"
#include "System/Event.h"

#include <QMap>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace Tovik {
namespace System {
class SingleThreadSynchronizeInvoke;
}
namespace Network {
namespace Private {
namespace Facilities {

class AtHelper;

// Drives a USB modem through its AT port. Every AT exchange runs on the engine's own worker, one
// at a time; public operations check the state under the lock and post their work there. Results
// come back as events raised on the worker and as fields read by the getters. A 1000 ms poll on
// the worker keeps the fields current and brings the modem from closed to ready.
class AtCommandController : public Connector
{
public:
    // The cache key of one stored PDU; keys order oldest first. The same PDU may lie in two slots
    // of the store: the slot's index tells them apart.
    struct AtSmsKey
    {
        System::DateTime timeStamp;
        QString address;
        quint16 reference = 0;
        quint8 partNumber = 0; // 1-based part of a multi-part message, else 0
        int index = 0;         // the slot in the modem's store

        bool operator<(const AtSmsKey& other) const;
        bool operator==(const AtSmsKey& other) const;
        // The same message, in whichever slot.
        bool IsSameMessage(const AtSmsKey& other) const;
    };

    struct AtSmsFields
    {
        QString pdu;
        int index = 0;
        // Set once whoever took the message has it on disk: only then may trimming delete it.
        std::shared_ptr<std::atomic<bool>> kept;
    };

    explicit AtCommandController(const System::Delegate<void(QString)>& comLogger);
    ~AtCommandController() override;

    bool OpenDevice(const QString& portName, AT_DEVICE_MODEL model);
    void CloseDevice(bool wait);
    void Dispose();

    AT_DEVICE_OPERATION_STATE GetOperationState();
    AT_DEVICE_MODEL GetModel();
    QString GetModelName();
    QString GetImsi();
    QString GetImei();
    QString GetFirmwareVersion();
    QString GetIccid();
    QString GetNetworkName();
    unsigned int GetNetworkId();
    QString GetLac();
    QString GetBsid();
    DEVICE_REGISTRATION_STATUS GetRegistrationStatus();
    DEVICE_CONNECTION_MODE GetConnectionMode();
    DEVICE_CONNECTION_MODE_PREFERENCE GetConnectionModePreference();
    PASSWORD_PROTECTION_MODE GetPinEnabled();
    int GetPinTries();
    int GetPukTries();
    int GetCardUnlockTries();
    int GetRssi();
    int GetRsrp();
    int GetSinr();
    double GetRsrq();
    bool IsAutoNetworkSelection();
    bool IsHuaweiNdisModeSupported();

    void EnterPin(const QString& pin);
    void ResetPin(const QString& puk, const QString& newPin);
    void ChangePin(const QString& oldPin, const QString& newPin);
    void EnablePin(const QString& pin);
    void DisablePin(const QString& pin);
    void EnterCardUnlockCode(const QString& code);

    void SendSms(const QString& pdu, const QString& messageId);
    void DeleteMessageFromCache(const QSharedPointer<Message>& message);

    void ForceDisconnectWqKavo();

    void SetConnectionModePreference(DEVICE_CONNECTION_MODE_PREFERENCE preference);
    void SetConnectionModePreferenceSettings(bool preferredModesAllowed, bool singleModesAllowed);
    void RetrieveNetworkList();
    void SendUssd(const QString& request, const QString& chatId);
    void CancelUssd(const QString& chatId);
    void RestrictUssdToChatId(const QString& chatId);
    void UnrestrictUssd();
    void SelectNetwork(unsigned int networkId);
    void SetAutoNetworkSelection();

    // Connector
    TOVIK_CONNECTOR_OVERRIDES

    System::Event<void(QString)> CbsReceived;
    System::Event<void(QString, AT_USSD_STATUS, int, QString)> UssdReceived;
    System::Event<void(QString)> UssdCancelled;
    System::Event<void(QString, int)> UssdSendingFailed;
    // The receipt of a message the store holds (empty for one that arrived directly) lets trimming
    // delete it once released.
    System::Event<void(QString, MessageReceipt)> SmsReceived;
    System::Event<void(QStringList, MessageReceipt)> DeviceSmsCacheInitialized;
    System::Event<void(QSharedPointer<Message>)> MessageDeletedFromCache;
    System::Event<void(QString, int)> SmsSendingSucceeded;
    System::Event<void(QString, int)> SmsSendingFailed;
    System::Event<void()> OperationStateChanged;
    System::Event<void(bool)> EnterPinCompleted;
    System::Event<void(bool)> ResetPinCompleted;
    System::Event<void(bool)> ChangePinCompleted;
    System::Event<void(bool)> EnablePinCompleted;
    System::Event<void(bool)> DisablePinCompleted;
    System::Event<void(bool)> EnterCardUnlockCodeCompleted;
    System::Event<void(bool)> ConnectionModePreferenceChangeCompleted;
    System::Event<void()> PortReadFailed;
    System::Event<void()> PortWriteFailed;
    System::Event<void(bool)> NetworkSelectionCompleted;
    System::Event<void(bool, QMap<unsigned int, QString>)> NetworkListRetrievalCompleted;

private:
    AtCommandController(const AtCommandController&) = delete;
    AtCommandController& operator=(const AtCommandController&) = delete;

    bool IsPortOperationPermitted();
    bool HasPort();
    int ExchangeLogLevel();
    // The one reply line that matches prefix, with the prefix taken off; empty when none came.
    QString QueryReply(
        const QString& command, const QString& prefix, int timeout, int logLevel, int* errorCode = nullptr);
    // Whether a reply split into fields has at least needed of them; logs the short reply when not.
    bool IsFullReply(const QStringList& fields, int needed, const char* command);
    // An error reply to a routine query may mean the SIM went away: then the SIM check runs.
    bool CheckSimOnError(int errorCode);
    // Whether the modem is on LTE; when not, reset clears the LTE-only readings under the lock.
    bool IsLteElseReset(const std::function<void()>& reset);
    // The fields of a reply that only LTE gives; none, after reset, off LTE or from a short reply.
    QStringList QueryLteFields(const QString& command, const QString& prefix, int needed, const char* name,
        const std::function<void()>& reset);

    // Port and device set-up
    void Invoker_InitializeComPort(QString portName, AT_DEVICE_MODEL model);
    void Invoker_InitializeDevice();
    void Invoker_RetrieveModelName();
    void Invoker_RetrieveStaticData();
    QString Invoker_RetrieveIccid();
    void Invoker_PollingTimerRoutine();
    void Invoker_ReleasePort();

    // SIM and PIN
    bool Invoker_CheckSimAndPin();
    bool Invoker_CheckCardLockHuawei(AT_DEVICE_OPERATION_STATE readyState, int logLevel);
    bool Invoker_RetrieveTriesRemained();
    void Invoker_RetrievePinEnabled();
    void Invoker_EnterPin(QString pin);
    void Invoker_ResetPin(QString puk, QString newPin);
    void Invoker_EnterCardUnlockCode(QString code);
    void Invoker_ChangePin(QString oldPin, QString newPin);
    void Invoker_SetPinEnabled(bool enable, QString pin);
    // One code sent to the SIM: refused with completed(false) when not valid, else sent, the state
    // refreshed and completed raised with the outcome. False when nothing was sent.
    bool RunCodeCommand(System::Event<void(bool)>& completed, bool valid, const char* refusal, const QString& command,
        int logLevel, const std::function<void()>& refresh);
    // Posts the work to the worker when the device is in the state it needs; false when it is not.
    template <typename... Args, typename... Values>
    bool PostWhen(
        AT_DEVICE_OPERATION_STATE needed, void (AtCommandController::*work)(Args...), const Values&... values);
    // The PIN entry points: posts the work to the worker when the device is in the state it needs.
    template <typename... Args, typename... Values>
    void PostInState(AT_DEVICE_OPERATION_STATE needed, const char* entryPoint,
        void (AtCommandController::*work)(Args...), const Values&... values);
    void SetOperationState(AT_DEVICE_OPERATION_STATE state);

    // Registration, signal and network selection
    void Invoker_RetrieveRegistrationInfo();
    void Invoker_RetrieveSignalStrength();
    void Invoker_RetrieveNetworkName();
    void Invoker_RetrieveSignalQuality_Huawei();
    void Invoker_RetrieveReferenceSignalLevel_WqKavo();
    void Invoker_RetrieveSignalQuality_WqKavo();
    void Invoker_ProcessHcsq(QString text);
    void Invoker_ProcessLteRsrp(QString text);
    void Invoker_RetrieveNetworkList();
    void Invoker_SelectNetwork(unsigned int networkId);
    void Invoker_SetAutoNetworkSelection();
    QString QueryOperatorName(const QString& format, bool withErrorCode, bool* simCheckRun);

    // Radio technology
    void Invoker_RetrieveConnectionMode_Huawei();
    void Invoker_RetrieveConnectionMode_Dravo();
    void Invoker_RetrieveConnectionMode_DravoIcera();
    void Invoker_RetrieveConnectionMode_WqKavo();
    void Invoker_RetrieveConnectionMode_ArvelleLteBrisk();
    // Stores the mode that the reply's text names the way +XPAS does.
    void RetrieveConnectionModeText(const QString& command, const QString& prefix, const char* warning);
    void Invoker_ProcessNwState(QString text);
    void Invoker_RetrieveConnectionModePreference_Huawei();
    void Invoker_RetrieveConnectionModePreference_Dravo();
    void Invoker_RetrieveConnectionModePreference_DravoIcera();
    void Invoker_RetrieveConnectionModePreference_WqKavo();
    void Invoker_RetrieveConnectionModePreference_ArvelleLteBrisk();
    void StoreConnectionModePreference(
        DEVICE_CONNECTION_MODE_PREFERENCE preference, const char* warning, const QString& text);
    void Invoker_SetConnectionModePreference();
    void Invoker_TryResetConnectionModePreference();
    // Logs warning and value for a mode that did not translate.
    void StoreConnectionMode(DEVICE_CONNECTION_MODE mode, const char* warning, const QString& value);

    // USSD
    void Invoker_SendUssd(QString request, QString chatId);
    void Invoker_ProcessNewUssd(QString payload, QString chatId);
    void Invoker_CancelUssd(QString chatId);

    // Unsolicited lines and port failures
    void AtHelper_UnsolicitedStringRead(QString line);
    void AtHelper_ReadFailed();
    void AtHelper_WriteFailed();
    void Invoker_ProcessComString(QString line);

    // Data connection of the WqKavo dialect
    bool PostConnectionChange(bool connect);
    void Invoker_ChangeConnectionStatusRmnetWqKavo(bool connect);
    // Sends the switch of the data call; a refused switch is reported as a failed (dis)connection.
    void RunConnectionChange(const QString& command, bool connect);
    void Invoker_ForceDisconnectWqKavo();
    void Invoker_SetPdpContextParameters(QString pdpType, QString apn);
    void Invoker_RetrieveConnectionStatusRmnetWqKavo();
    void Invoker_ProcessQrmnetWq(QString text);

    // ECM data call of the Arvelle dialects; no connector operation uses it
    void Invoker_ChangeConnectionStatusEcmArvelle(bool connect);
    void Invoker_RetrieveConnectionStatusEcmArvelle();
    // A "0"/"1" status line: connected for 1; anything else is logged as unknown and not connected.
    bool RetrieveConnectionStatus(const QString& command, const QString& prefix, const QString& name, int logLevel);

    void Invoker_RetrieveModelSpecificValues();

    // SMS and cell broadcast
    using SmsMap = QMap<AtSmsKey, AtSmsFields>;
    void Invoker_SendSms(QString pdu, QString messageId);
    bool Invoker_RetrieveSmsCount(int& used, int& total);
    bool Invoker_ReadSms(int index, QString& pdu, bool& isRead);
    void Invoker_RetrieveAllSmses(int used, int total, SmsMap& read, SmsMap& unread);
    void Invoker_RetrieveSms();
    void Invoker_DeleteMessageFromCache(QSharedPointer<Message> message);
    // Deletes the slots under the keys whose messages are kept; false while another one waits.
    bool Invoker_DeleteKeptSms(const QList<AtSmsKey>& keys);
    // Retries the deletions whose slots were not all kept yet; raises MessageDeletedFromCache for each done.
    void Invoker_DeleteWaitingSms();
    void Invoker_ProcessNewCbs(QString pdu);
    void RaiseSmsReceived(const QString& pdu, const MessageReceipt& receipt = MessageReceipt());
    // Deletes the kept ones among the count oldest entries of the cache; the number left waiting.
    int Invoker_TrimSmsStore(SmsMap& cache, int count, bool noneSkipped);
    static MessageReceipt KeptReceipt(const QList<std::shared_ptr<std::atomic<bool>>>& flags);

    template <typename... Args> static void RaiseIfSubscribed(System::Event<void(Args...)>& event, Args... args)
    {
        if (!event.IsEmpty())
            event.Raise(args...);
    }
    // Raises the event, or logs warning when no one listens; false then.
    template <typename... Args, typename... Values>
    static bool RaiseOrWarn(System::Event<void(Args...)>& event, const QString& warning, const Values&... values);

    System::CriticalSection lock_;
    QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker_;
    unsigned int pollingTimerId_ = 0;
    QSharedPointer<AtHelper> invoker_atHelper_;
    // The IMEIs of the modems that gave no answer at all to AT+CSMS=0, kept while the engine lives
    // (across closes): a later open does not wait for it again (worker thread only).
    QSet<QString> invoker_silentToCsms_;
    System::Delegate<void(QString)> comLogger_;
    QString className_;

    AT_DEVICE_OPERATION_STATE operationState_ = AT_DEVICE_OPERATION_STATE_Closed;
    QString modelName_;
    AT_DEVICE_MODEL model_ = Unknown;
    QString imsi_;
    QString imei_;
    QString firmwareVersion_;
    QString iccid_;
    QString networkName_;
    QString bsid_;
    QString lac_;
    DEVICE_REGISTRATION_STATUS registrationStatus_ = DEVICE_REGISTRATION_STATUS_NotRegistered;
    unsigned int networkId_ = 0;
    DEVICE_CONNECTION_MODE connectionMode_ = DEVICE_CONNECTION_MODE_Unknown;
    DEVICE_CONNECTION_MODE_PREFERENCE connectionModePreference_ = DEVICE_CONNECTION_MODE_PREFERENCE_Unknown;
    int pendingPreferenceChanges_ = 0;
    PASSWORD_PROTECTION_MODE pinEnabled_ = PASSWORD_PROTECTION_MODE_Unknown;
    int rssi_ = 127;
    int sinr_ = 127;
    int rsrp_ = 127;
    double rsrq_ = 127.0;
    QString ussdChatId_;
    int cardUnlockTries_ = -1;
    int pinTries_ = -1;
    int pukTries_ = -1;
    QString apn_;
    bool isHuaweiNdisModeSupported_ = false;
    bool isAutoNetworkSelection_ = true;
    bool preferredModesAllowed_ = true;
    bool singleModesAllowed_ = true;
    SmsMap deviceSmsCache_;
    // A deletion whose slots were not all kept yet: the message, and its keys without an index.
    struct WaitingSmsDeletion
    {
        QSharedPointer<Message> message;
        QList<AtSmsKey> keys;
    };
    QList<WaitingSmsDeletion> waitingSmsDeletions_;
    // Store indexes whose PDU does not decode (or is an SMS-SUBMIT): left in the store, never re-read.
    QSet<int> skippedSmsIndexes_;
    bool isSmsCacheInitialized_ = false;
    bool isTriesRefreshRequested_ = false;
    bool isSimBlocked_ = false; // the SIM failed after asking for its PUK
    bool isPortOperationPermitted_ = false;
    bool isCbsExpected_ = false;
    bool isStatusReportExpected_ = false;
    bool acknowledgesReports_ = false; // the modem refused phase 2: each +CDS wants +CNMA
    bool isConnected_ = false;
};

}
}
}
}
