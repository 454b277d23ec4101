// Fixture of the service families: an attached SDK with an open device on the
// loopback modem, and the SDK state put where a test needs it; the SDK's waits take no time.
#pragma once

#include "SdkTestRoot.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "ModemSdk.h"

extern "C" {
#include "sdk_core.h"
#include "sdk_polling.h"
}

namespace SdkTest {

inline std::string debugLog() { return readFile(vendorDir() + "ModemSdk.debug.log"); }

class Family : public ::testing::Test
{
protected:
    void SetUp() override
    {
        modem().clearRequests();
        modem().setDropConnections(false);
        modem().setEmptyReplies(false);
        modem().setRawReply("");
        writeAdapters("127.0.0.1");
    }

    // Attaches in the chosen back-end, opens the device and sets the SDK state.
    void open(bool webform, int state = SDK_STATE_SIM_READY, const std::string &feature = "")
    {
        writeConfig(std::string("WriteLog=1\n") + (webform ? "SdkType=2\n" : "") + feature);
        ASSERT_EQ(DV_SdkAttach(), MSDK_ERROR_SUCCESS);
        ASSERT_EQ(DV_OpenDevice("RNDIS"), MSDK_ERROR_SUCCESS);
        sdk_set_state(state);
    }

    void TearDown() override
    {
        DV_CloseDevice();
        DV_SdkDetach();
    }

    // Requests that went to a page (get or set) or to the XML API.
    static std::vector<Lunetra::Simulators::HttpModem::Request> requestsTo(const std::string &path)
    {
        std::vector<Lunetra::Simulators::HttpModem::Request> out;
        for (const auto &r : modem().requests())
            if (r.path.find(path) != std::string::npos)
                out.push_back(r);
        return out;
    }

    static std::vector<Lunetra::Simulators::HttpModem::Request> setRequests(const std::string &id)
    {
        std::vector<Lunetra::Simulators::HttpModem::Request> out;
        for (const auto &r : requestsTo("webform_set_cmd_process"))
            if (r.form.count("webformId") && r.form.at("webformId") == id)
                out.push_back(r);
        return out;
    }

    static std::vector<std::string> xmlBodies(const std::string &needle)
    {
        std::vector<std::string> out;
        for (const auto &r : modem().requests())
            if (r.body.find(needle) != std::string::npos)
                out.push_back(r.body);
        return out;
    }
};

// XML reply of an object and action with an error code and inner elements.
inline std::string xmlReply(
    const std::string &object, const std::string &action, const std::string &inner, int error = 0)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DeviceResponse><" + object + "><Response><" + action + ">"
        + inner + "</" + action + "></Response></" + object + "><Error><ErrorCode>" + std::to_string(error)
        + "</ErrorCode></Error></DeviceResponse>";
}

} // namespace SdkTest
