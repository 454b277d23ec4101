// A modem of the XML web API: status documents read with GET, commands posted as XML behind
// a login, a paged SMS inbox and a send status. Served through HttpModem's handler.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "HttpModem.h"

namespace Lunetra::Simulators {

class HiLinkDevice
{
public:
    struct Sms
    {
        int index = 0;
        std::string phone;
        std::string content;
        std::string date = "2026-01-02 03:04:05";
        int type = 1;
        bool unread = true;
    };
    struct Network
    {
        std::string numeric;
        std::string fullName;
        std::string shortName;
        int rat = 2;
    };

    HiLinkDevice();

    // Reply to a request of the XML API, or "" for any other path.
    std::string answer(const HttpModem::Request &request);

    // Element texts of the status documents, by element name (e.g. "SimState", "ConnectionStatus").
    void set(const std::string &element, const std::string &text);
    std::string get(const std::string &element) const;
    // The SIM asks for this PIN while SimState is 260; an operation with it readies the SIM.
    void setPin(const std::string &pin);
    // Commands other than login need a login first (state-login answers State -1).
    void setLoginRequired(bool required);
    void setCredentials(const std::string &user, const std::string &password);
    int addSms(const Sms &sms);
    std::vector<Sms> messages() const;
    void setNetworks(const std::vector<Network> &networks);
    // "success", "fail" or "" (the send status stays empty).
    void setSendResult(const std::string &result);
    // Every document answered as XML that does not parse.
    void setBadXml(bool bad);
    // How many logins and logouts arrived, and whether a session is open.
    int logins() const;
    int logouts() const;
    bool loggedIn() const;

private:
    std::string document(const std::string &path);
    std::string command(const std::string &path, const std::string &body);
    std::string smsPage(int page, int perPage);
    std::string v(const std::string &element) const;

    mutable std::mutex mutex_;
    std::map<std::string, std::string> values_;
    std::string pin_;
    bool loginRequired_ = false;
    bool loggedIn_ = false;
    std::string user_ = "admin";
    std::string password_ = "cXVpbGw=";
    int logins_ = 0;
    int logouts_ = 0;
    std::vector<Sms> sms_;
    int nextIndex_ = 40000;
    std::vector<Network> networks_;
    std::string sendResult_ = "success";
    bool sent_ = false;
    bool badXml_ = false;
};

} // namespace Lunetra::Simulators
