// A router of the plain status protocol: "/status?N" answers key=value lines and
// "/cmd?action=<word>" answers "OK" or an error text. Served through HttpModem's handler.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "HttpModem.h"

namespace Lunetra::Simulators {

class StatusPageDevice
{
public:
    StatusPageDevice();

    // Reply to /status or /cmd, or "" for any other path.
    std::string answer(const HttpModem::Request &request);

    void set(const std::string &key, const std::string &value);
    void remove(const std::string &key);
    // The answer to an action ("OK" unless set).
    void setActionReply(const std::string &action, const std::string &reply);
    // The actions received, in order.
    std::vector<std::string> actions() const;
    // The query texts of the status requests, in order.
    std::vector<std::string> statusQueries() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> values_;
    std::map<std::string, std::string> replies_;
    std::vector<std::string> actions_;
    std::vector<std::string> queries_;
};

} // namespace Lunetra::Simulators
