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

    TOVIK_HTTP_COMMAND_CONTROLLER_OVERRIDES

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
