/*
 * Plays the XML web interface of a modem from values kept in memory. A request enters through
 * answer, which takes the mutex and sends a GET to document and any other method to command;
 * document builds its reply from the stored values, messages and networks, while command checks
 * the login and changes that state, so a later GET shows the effect. The public setters and
 * getters take the same mutex and can be used from other threads while requests are served. The
 * private helpers rely on answer holding the lock.
 */
#include "HiLinkDevice.h"

#include "ModemDevice.h"

#include <cstdlib>

namespace Lunetra::Simulators {

namespace {

// Finds the first plain <name>...</name> pair and returns the raw text between, so
// "<Index>7</Index>" gives "7" for Index. A tag with attributes is not matched. A missing element
// and an empty one both give an empty string, which atoi later turns into 0.
std::string element(const std::string &body, const std::string &name)
{
    const std::string open = "<" + name + ">";
    size_t start = body.find(open);
    if (start == std::string::npos)
        return std::string();
    start += open.size();
    size_t end = body.find("</" + name + ">", start);
    return end == std::string::npos ? std::string() : body.substr(start, end - start);
}

// The ampersand comes last, so that "&amp;lt;" ends as the text "&lt;" and is not decoded twice
// into "<". Moving past each replacement serves the same end: "&amp;amp;" becomes "&amp;", not
// "&".
std::string unescape(std::string text)
{
    const std::pair<const char *, const char *> refs[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto &r : refs) {
        size_t at = 0;
        while ((at = text.find(r.first, at)) != std::string::npos) {
            text.replace(at, std::string(r.first).size(), r.second);
            at += std::string(r.second).size();
        }
    }
    return text;
}

const char kHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

std::string ok() { return std::string(kHead) + "<response>OK</response>"; }
// Errors travel in the body under an <error> root, where ok and document use <response>.
std::string error(int code)
{
    return std::string(kHead) + "<error><code>" + std::to_string(code) + "</code><message></message></error>";
}

} // namespace

HiLinkDevice::HiLinkDevice()
{
    // Values are texts, numbers included, and go into the replies as they are. The keys are the
    // names document looks up, so a key that it does not ask for has no effect on a reply.
    values_ = {
        {"DeviceName", "E3372"},
        {"Imei", "866000000000001"},
        {"Imsi", "250990000000001"},
        {"Iccid", "8970199000000000001F"},
        {"SoftwareVersion", "22.200.15.00.00"},
        {"HardwareVersion", "CL2E3372HM"},
        {"SimPinTimes", "3"},
        {"SimPukTimes", "10"},
        {"PinOptState", "258"},
        {"SimState", "257"},
        {"Numeric", "25099"},
        {"FullName", "Lunetra Mobile"},
        {"ShortName", "Lunetra"},
        {"Rat", "2"},
        {"Mode", "0"},
        {"NetworkMode", "0"},
        {"SignalStrength", "50"},
        {"WanIPAddress", "10.64.1.2"},
        {"RoamingStatus", "0"},
        {"ConnectionStatus", "902"},
        {"CurrentConnectTime", "60"},
        {"CurrentDownload", "1000"},
        {"CurrentUpload", "500"},
    };
}

// Takes no lock, because answer already holds the mutex and locking a std::mutex twice in one
// thread is undefined; for the same reason document must use this and not get. The value comes
// back escaped for XML, and an unknown name gives an empty string.
std::string HiLinkDevice::v(const std::string &name) const
{
    auto it = values_.find(name);
    return it == values_.end() ? std::string() : ModemDevice::xmlEscape(it->second);
}

void HiLinkDevice::set(const std::string &name, const std::string &text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    values_[name] = text;
}

std::string HiLinkDevice::get(const std::string &name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find(name);
    return it == values_.end() ? std::string() : it->second;
}

// An empty PIN turns off the check in /api/pin/operate, so any CurrentPin is accepted.
void HiLinkDevice::setPin(const std::string &pin)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pin_ = pin;
}

// Leaves loggedIn_ alone: a session opened earlier still counts when the requirement is switched
// on.
void HiLinkDevice::setLoginRequired(bool required)
{
    std::lock_guard<std::mutex> lock(mutex_);
    loginRequired_ = required;
}

void HiLinkDevice::setCredentials(const std::string &user, const std::string &password)
{
    std::lock_guard<std::mutex> lock(mutex_);
    user_ = user;
    password_ = password;
}

// Index 0 asks for the next free number from the counter; any other index is kept and does not
// move the counter. The index returned is the one to use with /api/sms/set-read.
int HiLinkDevice::addSms(const Sms &sms)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Sms copy = sms;
    if (copy.index == 0)
        copy.index = nextIndex_++;
    sms_.push_back(copy);
    return copy.index;
}

std::vector<HiLinkDevice::Sms> HiLinkDevice::messages() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sms_;
}

void HiLinkDevice::setNetworks(const std::vector<Network> &networks)
{
    std::lock_guard<std::mutex> lock(mutex_);
    networks_ = networks;
}

// "success" and "fail" choose the list that send-status fills. An empty result makes the next
// send-sms leave no sent message to report.
void HiLinkDevice::setSendResult(const std::string &result)
{
    std::lock_guard<std::mutex> lock(mutex_);
    sendResult_ = result;
}

void HiLinkDevice::setBadXml(bool bad)
{
    std::lock_guard<std::mutex> lock(mutex_);
    badXml_ = bad;
}

int HiLinkDevice::logins() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return logins_;
}

int HiLinkDevice::logouts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return logouts_;
}

bool HiLinkDevice::loggedIn() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return loggedIn_;
}

std::string HiLinkDevice::answer(const HttpModem::Request &request)
{
    // Compares at position 0 only, so the path must begin with "/api/"; an empty string marks a
    // path this device does not answer.
    if (request.path.rfind("/api/", 0) != 0)
        return std::string();
    // Held until the reply is complete, so a reply never mixes values from before and after a
    // setter.
    std::lock_guard<std::mutex> lock(mutex_);
    // Cut off inside a closing tag on purpose, and returned before any command runs, so state does
    // not change while this is on.
    if (badXml_)
        return std::string(kHead) + "<response><State>0</State";
    if (request.method == "GET")
        return document(request.path);
    return command(request.path, request.body);
}

// Reads are served without a login; only state-login shows whether one is needed, with -1 while it
// is required and not yet done and 0 otherwise.
std::string HiLinkDevice::document(const std::string &path)
{
    std::string body;
    if (path == "/api/user/state-login")
        body = "<State>" + std::string(loginRequired_ && !loggedIn_ ? "-1" : "0") + "</State><Username></Username>";
    else if (path == "/api/device/information")
        body = "<DeviceName>" + v("DeviceName") + "</DeviceName><Imei>" + v("Imei") + "</Imei><Imsi>" + v("Imsi")
            + "</Imsi><Iccid>" + v("Iccid") + "</Iccid><SoftwareVersion>" + v("SoftwareVersion")
            + "</SoftwareVersion><HardwareVersion>" + v("HardwareVersion") + "</HardwareVersion>";
    else if (path == "/api/pin/status")
        body = "<SimState>" + v("SimState") + "</SimState><PinOptState>" + v("PinOptState")
            + "</PinOptState><SimPinTimes>" + v("SimPinTimes") + "</SimPinTimes><SimPukTimes>" + v("SimPukTimes")
            + "</SimPukTimes>";
    else if (path == "/api/net/current-plmn")
        body = "<State>0</State><FullName>" + v("FullName") + "</FullName><ShortName>" + v("ShortName")
            + "</ShortName><Numeric>" + v("Numeric") + "</Numeric><Rat>" + v("Rat") + "</Rat>";
    else if (path == "/api/net/register")
        body = "<Mode>" + v("Mode") + "</Mode><Plmn></Plmn><Rat></Rat>";
    else if (path == "/api/net/network")
        body = "<NetworkMode>" + v("NetworkMode") + "</NetworkMode><NetworkBand>-1599902084</NetworkBand>";
    else if (path == "/api/monitoring/check-notifications") {
        // Counted afresh for each request, so set-read and addSms show up at once without a
        // separate counter to keep in step.
        int unread = 0;
        for (const Sms &s : sms_)
            unread += s.unread ? 1 : 0;
        body = "<UnreadMessage>" + std::to_string(unread) + "</UnreadMessage><SmsStorageFull>0</SmsStorageFull>";
    } else if (path == "/api/monitoring/status")
        body = "<ConnectionStatus>" + v("ConnectionStatus") + "</ConnectionStatus><SignalStrength>"
            + v("SignalStrength") + "</SignalStrength><WanIPAddress>" + v("WanIPAddress")
            + "</WanIPAddress><RoamingStatus>" + v("RoamingStatus") + "</RoamingStatus>";
    else if (path == "/api/monitoring/traffic-statistics")
        body = "<CurrentConnectTime>" + v("CurrentConnectTime") + "</CurrentConnectTime><CurrentUpload>"
            + v("CurrentUpload") + "</CurrentUpload><CurrentDownload>" + v("CurrentDownload") + "</CurrentDownload>";
    else if (path == "/api/net/plmn-list") {
        // With no networks set, the reply is a valid empty <Networks> list, not an error.
        body = "<Networks>";
        for (const Network &n : networks_)
            body += "<Network><Index>0</Index><State>1</State><FullName>" + ModemDevice::xmlEscape(n.fullName)
                + "</FullName><ShortName>" + ModemDevice::xmlEscape(n.shortName) + "</ShortName><Numeric>" + n.numeric
                + "</Numeric><Rat>" + std::to_string(n.rat) + "</Rat></Network>";
        body += "</Networks>";
    } else if (path == "/api/sms/send-status") {
        // A fixed number stands for the recipient. After a send with the result "fail", Phone and
        // FailPhone hold +100 and SucPhone is empty; with a result other than "success" or "fail",
        // only Phone is filled. The result is read now, so changing it after the send changes this
        // reply.
        const std::string phone = sent_ ? "+100" : "";
        body = "<Phone>" + phone + "</Phone><SucPhone>" + (sent_ && sendResult_ == "success" ? phone : "")
            + "</SucPhone><FailPhone>" + (sent_ && sendResult_ == "fail" ? phone : "") + "</FailPhone>";
    } else
        return error(100002);
    return std::string(kHead) + "<response>" + body + "</response>";
}

std::string HiLinkDevice::command(const std::string &path, const std::string &body)
{
    // Login, logout and the message list come before the login check below; moving login under it
    // would make it impossible to log in.
    if (path == "/api/user/login") {
        // Both texts are unescaped before the exact comparison, so a password with "&" matches. A
        // failed login leaves the counter and any open session as they were.
        if (unescape(element(body, "Username")) != user_ || unescape(element(body, "Password")) != password_)
            return error(108006);
        ++logins_;
        loggedIn_ = true;
        return ok();
    }
    if (path == "/api/user/logout") {
        ++logouts_;
        loggedIn_ = false;
        return ok();
    }
    // A read that carries its paging in a request body, hence its place here and not in document.
    // A missing PageIndex or ReadCount becomes 0 and smsPage refuses it.
    if (path == "/api/sms/sms-list") {
        const int page = std::atoi(element(body, "PageIndex").c_str());
        const int perPage = std::atoi(element(body, "ReadCount").c_str());
        return smsPage(page, perPage);
    }
    // Every command from here on needs the session when a login is required, unknown paths
    // included.
    if (loginRequired_ && !loggedIn_)
        return error(125002);
    if (path == "/api/pin/operate") {
        const int operation = std::atoi(element(body, "OperateType").c_str());
        const std::string current = unescape(element(body, "CurrentPin"));
        // Checked before the operation is looked at, so a wrong PIN costs a try for any
        // OperateType. The count goes 3, 2, 1, 0 and stays at 0; SimState is not touched here.
        if (!pin_.empty() && current != pin_) {
            int tries = std::atoi(values_["SimPinTimes"].c_str());
            values_["SimPinTimes"] = std::to_string(tries > 0 ? tries - 1 : 0);
            return error(103002);
        }
        // Operation 0 changes the state only from 260 to 257. In any other state, and for an
        // operation number not listed, nothing changes and the answer is still OK.
        if (operation == 0 && values_["SimState"] == "260")
            values_["SimState"] = "257";
        else if (operation == 1)
            values_["PinOptState"] = "259";
        else if (operation == 2)
            values_["PinOptState"] = "258";
        else if (operation == 3 || operation == 4)
            pin_ = unescape(element(body, "NewPin"));
        return ok();
    }
    // The change is immediate, with no connecting stage in between: "1" gives 901, and any other
    // or missing Action gives 902.
    if (path == "/api/dialup/dial") {
        values_["ConnectionStatus"] = element(body, "Action") == "1" ? "901" : "902";
        return ok();
    }
    // The same path read with GET returns the Mode stored here; a missing element stores an empty
    // text.
    if (path == "/api/net/register") {
        values_["Mode"] = element(body, "Mode");
        return ok();
    }
    if (path == "/api/net/network") {
        values_["NetworkMode"] = element(body, "NetworkMode");
        return ok();
    }
    // An index that no message has is still answered with OK.
    if (path == "/api/sms/set-read") {
        const int index = std::atoi(element(body, "Index").c_str());
        for (Sms &s : sms_)
            if (s.index == index)
                s.unread = false;
        return ok();
    }
    // Records only that something was sent: the body is not read and no message joins the stored
    // list.
    if (path == "/api/sms/send-sms") {
        sent_ = !sendResult_.empty();
        return ok();
    }
    return error(100002);
}

// Pages count from 1 and follow the order in which messages were added. With 25 messages, page 2
// of 20 starts at position 20 and returns 5. A page past the end gives an empty list and a Count
// of 0.
std::string HiLinkDevice::smsPage(int page, int perPage)
{
    if (page < 1 || perPage < 1)
        return error(100003);
    // Both factors are widened before multiplying, so large page numbers do not overflow an int;
    // the check above keeps page - 1 from going negative.
    const size_t first = size_t(page - 1) * size_t(perPage);
    std::string body;
    int count = 0;
    for (size_t i = first; i < sms_.size() && count < perPage; ++i, ++count) {
        const Sms &s = sms_[i];
        body += "<Message><Smstat>" + std::string(s.unread ? "0" : "1") + "</Smstat><Index>" + std::to_string(s.index)
            + "</Index><Phone>" + ModemDevice::xmlEscape(s.phone) + "</Phone><Content>"
            + ModemDevice::xmlEscape(s.content) + "</Content><Date>" + s.date
            + "</Date><Sca></Sca><SaveType>4</SaveType><Priority>0</Priority><SmsType>" + std::to_string(s.type)
            + "</SmsType></Message>";
    }
    // Count is the number of messages on this page, not the total stored.
    return std::string(kHead) + "<response><Count>" + std::to_string(count) + "</Count><Messages>" + body
        + "</Messages></response>";
}

} // namespace Lunetra::Simulators
