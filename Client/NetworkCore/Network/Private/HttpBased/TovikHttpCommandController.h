#pragma once

#include "Network/Private/HttpBased/HttpBasedCommandController.h"

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

// The maker's routers: a key=value status page and "/cmd?action=" command URLs.
class TovikHttpCommandController : public HttpBasedCommandController
{
public:
    static const char* const DefaultAddressSetting; // "TovikRouterDefaultAddress"
    static const char* const HostNameSetting;       // "TovikRouterHostName"

    explicit TovikHttpCommandController(const LogPollingDelegate& logPolling);
    ~TovikHttpCommandController() override;

    bool TryFetchPolledProperties(
        System::PlainTextProperties& properties, const System::HttpTimeouts& timeouts, bool logFailures) override;
    bool TryStartFirmwareUpdate(const System::HttpTimeouts& timeouts) override;
    bool TryStartConnecting(const System::HttpTimeouts& timeouts) override;
    bool TryStartDisconnecting(const System::HttpTimeouts& timeouts) override;
    bool TryTurnOn(const System::HttpTimeouts& timeouts) override;
    bool TryTurnOff(const System::HttpTimeouts& timeouts) override;
    bool TryEnableRelaxation(const System::HttpTimeouts& timeouts) override;
    bool TryDisableRelaxation(const System::HttpTimeouts& timeouts) override;
    bool TryEnterPassword(const System::HttpTimeouts& timeouts, const QString& pin) override;
    bool TryResetPassword(const System::HttpTimeouts& timeouts, const QString& puk, const QString& newPin) override;
    bool TryChangePassword(const System::HttpTimeouts& timeouts, const QString& oldPin, const QString& newPin) override;
    bool TryEnablePassword(const System::HttpTimeouts& timeouts, const QString& pin) override;
    bool TryDisablePassword(const System::HttpTimeouts& timeouts, const QString& pin) override;
    bool TryEnterCardUnlockCode(const System::HttpTimeouts& timeouts, const QString& code) override;
    bool TrySetConnectionModePreference(
        const System::HttpTimeouts& timeouts, DEVICE_CONNECTION_MODE_PREFERENCE preference) override;
    bool TrySendSms(const System::HttpTimeouts& timeouts, QSharedPointer<OutgoingSmsMessage> message) override;
    bool TryReadSmses(const System::HttpTimeouts& timeouts, IncomingSmsList& messages) override;
    void TraceLastContent() override;
    bool TryRetrieveNetworkList(const System::HttpTimeouts& timeouts, QList<NetworkInfo>& networks) override;
    bool TrySelectNetwork(
        const System::HttpTimeouts& timeouts, quint32 networkId, quint32 radioAccessTechnology) override;
    bool TrySetAutoNetworkSelection(const System::HttpTimeouts& timeouts) override;

private:
    QString GetHostName() const override;
    bool IsAddressValid(const QString& address, const System::HttpTimeouts& timeouts) const override;
    bool DoHttpCmd(const System::HttpTimeouts& timeouts, const QString& url, const char* requestName);

    qint32 statusRequestCounter_;
    QString lastStatusBody_;
    QString hostName_;
};

}
}
}
}
