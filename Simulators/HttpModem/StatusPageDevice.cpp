/*
 * Builds replies for two kinds of page from in-memory tables: a status page prints the whole value
 * map, and a command page looks its action word up in the reply map. Both also record what was
 * asked, and the list getters hand those records out as copies. Every method but the constructor
 * takes the one mutex, so a table can be changed while requests are being answered.
 */
#include "StatusPageDevice.h"

namespace Lunetra::Simulators {

StatusPageDevice::StatusPageDevice()
{
    values_ = {
        {"InterfaceType", "wimax"},
        {"MAC", "00:11:22:33:44:55"},
        {"DeviceName", "WiMAX Router"},
        {"FirmwareVersion", "1.2.3"},
        {"State", "Ready"},
        {"NetworkName", "Lunetra"},
        {"NSPID", "7"},
        {"BSID", "00:00:01:02:03:04"},
        {"CenterFreq", "2600000"},
        {"CINR", "20"},
        {"RSSI", "-60"},
        {"SupportsConnectDisabling", "1"},
    };
}

std::string StatusPageDevice::answer(const HttpModem::Request &request)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string &path = request.path;
    if (path == "/status" || path.rfind("/status?", 0) == 0) {
        // "/status" is 7 characters long, so a bare path records nothing, while "/status?12"
        // records "12".
        if (path.size() > 7)
            queries_.push_back(path.substr(8));
        std::string body;
        for (const auto &kv : values_)
            body += kv.first + "=" + kv.second + "\r\n";
        return body;
    }
    const std::string prefix = "/cmd?action=";
    if (path.rfind(prefix, 0) == 0) {
        const std::string action = path.substr(prefix.size());
        actions_.push_back(action);
        // The action is already recorded here, so one without a stored reply still shows up in
        // actions().
        auto it = replies_.find(action);
        return it == replies_.end() ? "OK" : it->second;
    }
    return std::string();
}

void StatusPageDevice::set(const std::string &key, const std::string &value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    values_[key] = value;
}

void StatusPageDevice::remove(const std::string &key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    values_.erase(key);
}

void StatusPageDevice::setActionReply(const std::string &action, const std::string &reply)
{
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[action] = reply;
}

std::vector<std::string> StatusPageDevice::actions() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return actions_;
}

std::vector<std::string> StatusPageDevice::statusQueries() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return queries_;
}

} // namespace Lunetra::Simulators
