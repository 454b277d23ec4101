#pragma once

#include "Network/DeviceConnectionMode.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"
#include "Network/Messages/OutgoingSmsMessage.h"
#include "Network/Private/HttpBased/NetworkInfo.h"
#include "System/CriticalSection.h"
#include "System/Delegate.h"
#include "System/HttpTimeouts.h"
#include "System/PlainTextProperties.h"

#include <QList>
#include <QSharedPointer>
#include <QString>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

using Messages::IncomingSimpleSmsMessage;
using Messages::OutgoingSmsMessage;

// The commands of one family of modems that are controlled over HTTP on their own network.
// Every operation is synchronous on the calling thread; HTTP failures never leave it.
class HttpBasedCommandController
{
public:
    using LogPollingDelegate = System::Delegate<void(QString, QString)>;
    // A message read from the modem, and its index there when it is to be marked read once kept.
    struct IncomingSms
    {
        QSharedPointer<IncomingSimpleSmsMessage> message;
        QString index;
    };
    using IncomingSmsList = QList<IncomingSms>;

    enum PROPERTY_KIND
    {
        PROPERTY_KIND_InterfaceType,
        PROPERTY_KIND_Mac,
        PROPERTY_KIND_DeviceName,
        PROPERTY_KIND_RfVersion,
        PROPERTY_KIND_AsicVersion,
        PROPERTY_KIND_FirmwareVersion,
        PROPERTY_KIND_State,
        PROPERTY_KIND_NetworkName,
        PROPERTY_KIND_NspId,
        PROPERTY_KIND_ConnectedTime,
        PROPERTY_KIND_BsId,
        PROPERTY_KIND_CenterFreq,
        PROPERTY_KIND_Cinr,
        PROPERTY_KIND_Rssi,
        PROPERTY_KIND_TxPwr,
        PROPERTY_KIND_ReceivedBytes,
        PROPERTY_KIND_SentBytes,
        PROPERTY_KIND_Ip,
        PROPERTY_KIND_DefaultGateway,
        PROPERTY_KIND_NextConnectTime,
        PROPERTY_KIND_SessionId,
        PROPERTY_KIND_IsReadyForUpdate,
        PROPERTY_KIND_UpdateState,
        PROPERTY_KIND_UpdateProgress,
        PROPERTY_KIND_3gppImei,
        PROPERTY_KIND_3gppUiccId,
        PROPERTY_KIND_3gppImsi,
        PROPERTY_KIND_3gppCgi,
        PROPERTY_KIND_3gppCenterFreq,
        PROPERTY_KIND_3gppSinr,
        PROPERTY_KIND_3gppRssi,
        PROPERTY_KIND_3gppRsrp,
        PROPERTY_KIND_3gppRsrq,
        PROPERTY_KIND_3gppTxPwr,
        PROPERTY_KIND_3gppSpn,
        PROPERTY_KIND_3gppPlmn,
        PROPERTY_KIND_BatteryState,
        PROPERTY_KIND_BatteryLevel,
        PROPERTY_KIND_WifiSecurityMode,
        PROPERTY_KIND_WebGuiUrl,
        PROPERTY_KIND_ConnectingPhase,
        PROPERTY_KIND_SupportsConnectDisabling,
        PROPERTY_KIND_SupportsReadyToConnect,
        PROPERTY_KIND_PinTries,
        PROPERTY_KIND_PukTries,
        PROPERTY_KIND_PinEnabled,
        PROPERTY_KIND_Supports2g3g,
        PROPERTY_KIND_SupportsLte,
        PROPERTY_KIND_ConnectionMode,
        PROPERTY_KIND_ConnectionModePreference,
        PROPERTY_KIND_NewSmsAvailable,
        PROPERTY_KIND_IsRoaming,
        PROPERTY_KIND_IsAutoNetworkSelection,
    };

    explicit HttpBasedCommandController(const LogPollingDelegate& logPolling);
    virtual ~HttpBasedCommandController();

    virtual bool TryFetchPolledProperties(
        System::PlainTextProperties& properties, const System::HttpTimeouts& timeouts, bool logFailures) = 0;
    virtual bool TryStartFirmwareUpdate(const System::HttpTimeouts& timeouts) = 0;
    virtual bool TryStartConnecting(const System::HttpTimeouts& timeouts) = 0;
    virtual bool TryStartDisconnecting(const System::HttpTimeouts& timeouts) = 0;
    virtual bool TryTurnOn(const System::HttpTimeouts& timeouts) = 0;
    virtual bool TryTurnOff(const System::HttpTimeouts& timeouts) = 0;
    virtual bool TryEnableRelaxation(const System::HttpTimeouts& timeouts) = 0;
    virtual bool TryDisableRelaxation(const System::HttpTimeouts& timeouts) = 0;
    virtual bool TryEnterPassword(const System::HttpTimeouts& timeouts, const QString& pin) = 0;
    virtual bool TryResetPassword(const System::HttpTimeouts& timeouts, const QString& puk, const QString& newPin) = 0;
    virtual bool TryChangePassword(
        const System::HttpTimeouts& timeouts, const QString& oldPin, const QString& newPin) = 0;
    virtual bool TryEnablePassword(const System::HttpTimeouts& timeouts, const QString& pin) = 0;
    virtual bool TryDisablePassword(const System::HttpTimeouts& timeouts, const QString& pin) = 0;
    virtual bool TryEnterCardUnlockCode(const System::HttpTimeouts& timeouts, const QString& code) = 0;
    virtual bool TrySetConnectionModePreference(
        const System::HttpTimeouts& timeouts, DEVICE_CONNECTION_MODE_PREFERENCE preference) = 0;
    virtual bool TrySendSms(const System::HttpTimeouts& timeouts, QSharedPointer<OutgoingSmsMessage> message) = 0;
    // The unread messages; they stay unread on the modem, which lists them again, until each is
    // marked read once the store that holds it is on disk.
    virtual bool TryReadSmses(const System::HttpTimeouts& timeouts, IncomingSmsList& messages) = 0;
    virtual bool TryMarkSmsRead(const System::HttpTimeouts& timeouts, const QString& index) = 0;
    virtual void TraceLastContent() = 0;
    virtual bool TryRetrieveNetworkList(const System::HttpTimeouts& timeouts, QList<NetworkInfo>& networks) = 0;
    virtual bool TrySelectNetwork(
        const System::HttpTimeouts& timeouts, quint32 networkId, quint32 radioAccessTechnology) = 0;
    virtual bool TrySetAutoNetworkSelection(const System::HttpTimeouts& timeouts) = 0;

    // Finds the device again by its host name when its address on its network changed.
    void PerformHostResolution(const System::HttpTimeouts& timeouts);

    static QString GetPropertyName(PROPERTY_KIND kind);

    QString GetHostAddress() const;

    // The most a modem's page may hold: a longer answer fails the request.
    static const qint64 MaxPageSize = 512 * 1024;

protected:
    // The caller's time-outs with the page cap.
    static System::HttpTimeouts PageTimeouts(const System::HttpTimeouts& timeouts)
    {
        return timeouts.WithMaxBodySize(MaxPageSize);
    }
    void SetHostAddress(const QString& address);
    void LogPolling(const QString& title, const QString& content);
    // The class name that begins every log line of a command set.
    QString Prefix() const;

private:
    HttpBasedCommandController(const HttpBasedCommandController&) = delete;
    HttpBasedCommandController& operator=(const HttpBasedCommandController&) = delete;

    virtual QString GetHostName() const = 0;
    virtual bool IsAddressValid(const QString& address, const System::HttpTimeouts& timeouts) const = 0;

    mutable System::CriticalSection lock_;
    QString hostAddress_;
    LogPollingDelegate logPolling_;
};

}
}
}
}

// The requests every router dialect answers, declared once for the dialects' classes.
#define TOVIK_HTTP_COMMAND_CONTROLLER_OVERRIDES                                                                        \
    bool TryFetchPolledProperties(                                                                                     \
        System::PlainTextProperties& properties, const System::HttpTimeouts& timeouts, bool logFailures) override;     \
    bool TryStartFirmwareUpdate(const System::HttpTimeouts& timeouts) override;                                        \
    bool TryStartConnecting(const System::HttpTimeouts& timeouts) override;                                            \
    bool TryStartDisconnecting(const System::HttpTimeouts& timeouts) override;                                         \
    bool TryTurnOn(const System::HttpTimeouts& timeouts) override;                                                     \
    bool TryTurnOff(const System::HttpTimeouts& timeouts) override;                                                    \
    bool TryEnableRelaxation(const System::HttpTimeouts& timeouts) override;                                           \
    bool TryDisableRelaxation(const System::HttpTimeouts& timeouts) override;                                          \
    bool TryEnterPassword(const System::HttpTimeouts& timeouts, const QString& pin) override;                          \
    bool TryResetPassword(const System::HttpTimeouts& timeouts, const QString& puk, const QString& newPin) override;   \
    bool TryChangePassword(const System::HttpTimeouts& timeouts, const QString& oldPin, const QString& newPin)         \
        override;                                                                                                      \
    bool TryEnablePassword(const System::HttpTimeouts& timeouts, const QString& pin) override;                         \
    bool TryDisablePassword(const System::HttpTimeouts& timeouts, const QString& pin) override;                        \
    bool TryEnterCardUnlockCode(const System::HttpTimeouts& timeouts, const QString& code) override;                   \
    bool TrySetConnectionModePreference(                                                                               \
        const System::HttpTimeouts& timeouts, DEVICE_CONNECTION_MODE_PREFERENCE preference) override;                  \
    bool TrySendSms(const System::HttpTimeouts& timeouts, QSharedPointer<OutgoingSmsMessage> message) override;        \
    bool TryReadSmses(const System::HttpTimeouts& timeouts, IncomingSmsList& messages) override;                       \
    bool TryMarkSmsRead(const System::HttpTimeouts& timeouts, const QString& index) override;                          \
    void TraceLastContent() override;                                                                                  \
    bool TryRetrieveNetworkList(const System::HttpTimeouts& timeouts, QList<NetworkInfo>& networks) override;          \
    bool TrySelectNetwork(const System::HttpTimeouts& timeouts, quint32 networkId, quint32 radioAccessTechnology)      \
        override;                                                                                                      \
    bool TrySetAutoNetworkSelection(const System::HttpTimeouts& timeouts) override;
