#pragma once

#include "Facilities/CommandConfig.h"
#include "Network/DeviceConnectionMode.h"
#include "Network/DeviceKind.h"
#include "Network/DeviceState.h"
#include "Network/Message.h"
#include "System/CriticalSection.h"
#include "System/DateTime.h"

#include <QDomElement>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace Tovik {
namespace System {
class SynchronizeInvoke;
}
namespace Network {
class Device;
class DeviceInfo;
class DeviceManager;
class MessageManager;
}
namespace Facilities {

// The subscriber's balance and own phone number for the current main modem, asked for by USSD
// with the requests and reply patterns the content folder gives per network. Replies come as the
// USSD answer or as an SMS the answer announces; they are taken out of the message store again and
// the results pushed to the clients. The phone number is cached per SIM in the registry.
class BalanceManager
{
public:
    // A request whose reply has not come after this long counts as answered unusably.
    static const uint64_t ReplyTimeoutMs = 60000;

    // The timer invoker runs the reply time-outs; without one requests never time out.
    BalanceManager(std::weak_ptr<Network::DeviceManager> devices, std::weak_ptr<Network::MessageManager> messages,
        QSharedPointer<System::SynchronizeInvoke> timerInvoker);
    virtual ~BalanceManager();

    void LoadCommandConfigs(const QString& path);
    void Start();
    void Stop();

    void RefreshBalance(bool userRequested);
    void RefreshMsisdn();
    void ProcessDeviceConnectionModeChange(Network::DEVICE_KIND kind, Network::DEVICE_CONNECTION_MODE newMode);

    QString GetBalance();
    System::DateTime GetBalanceUpdateTime();

    void DeviceManager_CurrentDeviceChanged(Network::DEVICE_KIND kind);
    void DeviceManager_DeviceStateChanged(Network::DEVICE_KIND kind, Network::DEVICE_STATE state);
    void DeviceManager_ScanningSucceeded(Network::DEVICE_KIND kind, QString networkName, QString baseStationId,
        int signalQuality, int signalStrength, double referenceSignalQuality, int referenceSignalStrength,
        int signalQualityPercent);
    void MessageManager_MessageAdding(QSharedPointer<Network::Message> message);
    void MessageManager_MessageAdded(QSharedPointer<Network::Message> message);
    void MessageManager_MessageUpdated(QSharedPointer<Network::Message> message);

    // The configuration of a network id; the all-default one for an unknown id.
    CommandConfig GetCommandConfig(unsigned int networkId) const;

    // The content file's table; an unusable document gives an empty one.
    static QMap<unsigned int, CommandConfig> ReadCommandConfigs(const QByteArray& xml);
    // True when all three parts were found once; the parts found are set either way.
    static bool LoadResponse(const QDomElement& element, ResponseConfig& response);
    // The first five digits of the IMSI (country and network code); 0 when they are none.
    static unsigned int GetNetworkId(const Network::DeviceInfo& info);
    static unsigned int GetNetworkId(const Network::Device* device);

    static const QString BalanceLabel;
    static const QString MsisdnLabel;
    // Registry sub-key of the preferences saved before a 2G-only switch, by IMEI.
    static const QString SavedModePreferencesKey;

protected:
    // The pushes to the connected clients.
    virtual void PushBalance(const QString& balance, const System::DateTime& balanceTime);
    virtual void PushPhoneNumber(const QString& phoneNumber);
    virtual void PushBalanceRequestFailed();

private:
    BalanceManager(const BalanceManager&) = delete;
    BalanceManager& operator=(const BalanceManager&) = delete;

    struct ReplyMatch;

    Network::Device* GetMainDevice() const;
    void SendRequest(Network::Device* device, const QString& request, const QString& label);
    void NotifyBalanceFailure();
    void InitiateConnectionModeChange();
    void FinishConnectionModeChange();
    void ProcessBalanceReply(const QString& text);
    void ProcessMsisdnReply(const QString& text, const QString& deviceId);
    void ProcessUnusableBalanceReply();
    void ProcessUnusableMsisdnReply();
    void ProcessSmsReply(const QSharedPointer<Network::Message>& message);
    void CancelUssdChat(const QSharedPointer<Network::Message>& chat);
    void ResetBalanceAndPhoneNumber();
    void RestoreSavedModePreference(Network::Device* device);
    void RunPendingRestore();
    void CheckReplyTimeouts();
    void Invoker_DisposeTimer();

    static ReplyMatch MatchReply(const QStringList& lines, const QList<ResponseConfig>& responses,
        unsigned int networkId, const char* what, const std::function<bool(const QString&)>& accept);
    static QStringList SplitLines(const QString& text);

    std::weak_ptr<Network::DeviceManager> devices_;
    std::weak_ptr<Network::MessageManager> messages_;
    QSharedPointer<System::SynchronizeInvoke> timerInvoker_;
    unsigned int timerId_;
    QMap<unsigned int, CommandConfig> commandConfigs_;

    System::CriticalSection lock_;
    Network::DEVICE_KIND currentDeviceKind_;
    Network::DEVICE_STATE lastDeviceState_;
    bool refreshAfterScan_;
    bool balanceInProgress_;
    bool reportBalanceFailure_;
    bool balanceAwaitingSms_;
    QRegExp balanceSmsSender_;
    int balanceAttemptsLeft_;
    QString balance_;
    System::DateTime balanceUpdateTime_;
    bool msisdnInProgress_;
    bool msisdnAwaitingSms_;
    QRegExp msisdnSmsSender_;
    int msisdnAttemptsLeft_;
    bool modeChangeAllowed_;
    Network::DEVICE_CONNECTION_MODE_PREFERENCE savedModePreference_;
    bool modeChangePending_;
    // The device and the IMEI the saved preference belongs to.
    Network::DEVICE_KIND savedModeDeviceKind_;
    QString savedModeImei_;
    // A restore that ResetBalanceAndPhoneNumber found due, run once the lock is released.
    Network::DEVICE_KIND pendingRestoreKind_;
    Network::DEVICE_CONNECTION_MODE_PREFERENCE pendingRestorePreference_;
    QString pendingRestoreImei_;
    // Reply deadlines on the tick clock; 0 when none runs.
    uint64_t balanceDeadline_;
    uint64_t msisdnDeadline_;
    uint64_t modeChangeDeadline_;
};

}
}
