#pragma once

#include "Network/Private/HttpBased/HttpBasedCommandController.h"

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

// HiLink modems: XML documents read with GET, commands posted as XML, a login around commands.
class HuaweiHilinkCommandController : public HttpBasedCommandController
{
public:
    static const char* const DefaultAddressSetting; // "HiLinkDefaultAddress"
    static const char* const HostNameSetting;       // "HiLinkHostName"
    static const char* const UserNameSetting;       // "HiLinkUserName"
    static const char* const PasswordSetting;       // "HiLinkPassword"
    // Reading stops after this many list pages even when every page is full.
    static constexpr int MaxSmsPages = 50;
    static constexpr int MaxSendStatusReads = 100;

    explicit HuaweiHilinkCommandController(const LogPollingDelegate& logPolling);
    ~HuaweiHilinkCommandController() override;

    TOVIK_HTTP_COMMAND_CONTROLLER_OVERRIDES

    // The wait between two send-status reads; tests shorten it.
    void SetSendStatusInterval(int milliseconds) { sendStatusInterval_ = milliseconds; }

private:
    enum DOCUMENT
    {
        DOCUMENT_Status,
        DOCUMENT_PinStatus,
        DOCUMENT_CurrentPlmn,
        DOCUMENT_TrafficStatistics,
        DOCUMENT_DeviceInfo,
        DOCUMENT_Network,
        DOCUMENT_Notifications,
        DOCUMENT_Register,
        DOCUMENT_Count
    };
    struct Fetched
    {
        bool fetched = false;
        QString body;
    };

    QString GetHostName() const override;
    bool IsAddressValid(const QString& address, const System::HttpTimeouts& timeouts) const override;

    QString Url(const char* path) const;
    bool TryLogin(const System::HttpTimeouts& timeouts);
    void Logout(const System::HttpTimeouts& timeouts);
    bool IsLoginNeeded(const System::HttpTimeouts& timeouts);
    QString DoHttpCmdGetContent(
        const System::HttpTimeouts& timeouts, const QString& url, const QString& body, const char* requestName);
    bool DoHttpCmd(const System::HttpTimeouts& timeouts, const QString& url, const QString& body,
        const char* requestName, bool login);
    bool TryFetchPropertiesFromUrl(const QString& url, const System::HttpTimeouts& timeouts, bool logFailures,
        QString& body, System::PlainTextProperties& properties);
    bool TryFetchDocument(DOCUMENT document, const char* path, const System::HttpTimeouts& timeouts, bool logFailures,
        System::PlainTextProperties& properties);
    bool PinCommand(const System::HttpTimeouts& timeouts, const char* name, int operation, const QString& current,
        const QString& newPin, const QString& puk);
    void LogContent(const QString& title, const QString& body);

    Fetched documents_[DOCUMENT_Count];
    QString hostName_;
    QString userName_;
    QString password_;
    int sendStatusInterval_;
};

}
}
}
}
