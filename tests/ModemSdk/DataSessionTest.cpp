// Data service: initialisation, session start and stop, session states and the
// session-state callbacks of both back-ends, against the loopback modem.
#include "SdkFamilyFixture.h"

#include <future>

extern "C" {
#include "sdk_data.h"
#include "sdk_network.h"
}

using SdkTest::modem;

namespace {

const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new SdkTest::Environment);

struct Call
{
    char which; // '4' IPv4 callback, '6' IPv6 callback
    uint32_t state;
    uint32_t reason;
    bool operator==(const Call &o) const { return which == o.which && state == o.state && reason == o.reason; }
};

std::mutex g_callsMutex;
std::vector<Call> g_calls;

void onV4(uint32_t s, uint32_t r)
{
    std::lock_guard<std::mutex> lock(g_callsMutex);
    g_calls.push_back({'4', s, r});
}

void onV6(uint32_t s, uint32_t r)
{
    std::lock_guard<std::mutex> lock(g_callsMutex);
    g_calls.push_back({'6', s, r});
}

std::vector<Call> takeCalls()
{
    std::lock_guard<std::mutex> lock(g_callsMutex);
    auto out = g_calls;
    g_calls.clear();
    return out;
}

std::string show(const std::vector<Call> &calls)
{
    std::string s;
    for (const auto &c : calls)
        s += std::string(1, c.which) + ":" + std::to_string(c.state) + " ";
    return s;
}

class SdkDataSession : public SdkTest::Family
{
protected:
    void TearDown() override
    {
        DV_UninitDataService();
        Family::TearDown();
        takeCalls();
    }

    void registerCallbacks()
    {
        ASSERT_EQ(DV_SetSessionStateCallback(onV4), MSDK_ERROR_SUCCESS);
        ASSERT_EQ(DV_SetSessionStateCallbackIpv6(onV6), MSDK_ERROR_SUCCESS);
    }

    static DV_RESULT start(uint32_t *reason, uint32_t *connectType)
    {
        uint32_t zero = 0, auth = 3, pdp = 0;
        return DV_StartDataSession(connectType, &zero, &zero, &zero, &zero, "internet", "*99#", &zero, &auth, &pdp,
            "user", "s3cr3t-pw", reason);
    }
};

TEST_F(SdkDataSession, InitialisationAndOrderOfCalls)
{
    EXPECT_EQ(DV_InitDataService(2), MSDK_ERROR_NOT_ATTACHED);
    EXPECT_EQ(DV_SetSessionStateCallback(onV4), MSDK_ERROR_NOT_ATTACHED);
    open(false, SDK_STATE_CONNECTED);
    uint32_t state = 0, reason = 7, type = 2;
    EXPECT_EQ(DV_GetSessionState(&state), MSDK_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(DV_StopDataSession(), MSDK_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(start(&reason, &type), MSDK_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(DV_UninitDataService(), MSDK_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(DV_InitDataService(0), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_InitDataService(8), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_InitDataService(2), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(sdk_get_state(), SDK_STATE_SERVICE) << "initialising lowers a connected state";
    EXPECT_EQ(DV_InitDataService(2), MSDK_ERROR_INITIALIZED);
    EXPECT_EQ(DV_InitDataService(3), MSDK_ERROR_OTHER_TYPE_INITIALIZED);
    EXPECT_EQ(DV_GetSessionState(nullptr), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_GetSessionState(&state), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(state, 1u);
    EXPECT_EQ(DV_StopDataSession(), MSDK_ERROR_DATA_DISCONNECTED);
    EXPECT_EQ(DV_GetSessionStateIpv6(&state), MSDK_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(DV_UninitDataService(), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_UninitDataService(), MSDK_ERROR_NOT_INITIALIZED);
}

// Each row moves the webform session to a new state and names the calls it makes.
TEST_F(SdkDataSession, WebformCallbacksFollowTheSessionStates)
{
    open(true);
    modem().setText("wan_ipaddr", "10.64.1.9");
    modem().setText("ipv6_wan_ipaddr", "2001:db8::9");
    for (const char *key :
        {"imei", "web_version", "wa_inner_version", "hardware_version", "modem_highest_net_tech", "MAX_Access_num",
            "SSID1", "AuthMode", "WPAPSK1", "lan_ipaddr", "LocalDomain", "model_name", "manufacturer", "modem_msn"})
        modem().setText(key, std::string("v-") + key);
    registerCallbacks();
    ASSERT_EQ(DV_InitDataService(2), MSDK_ERROR_SUCCESS);
    uint32_t reason = 99, type = 2;
    ASSERT_EQ(start(&reason, &type), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(reason, 0u);
    EXPECT_EQ(show(takeCalls()), "4:3 6:3 ");

    struct Row
    {
        int32_t ppp;
        const char *calls;
        int sdkState;
    } rows[] = {
        {2, "4:2 ", SDK_STATE_CONNECTED}, {2, "", SDK_STATE_CONNECTED}, // the same state twice calls nobody
        {6, "4:2 6:2 ", SDK_STATE_CONNECTED}, {2, "6:1 ", SDK_STATE_CONNECTED}, {6, "4:2 6:2 ", SDK_STATE_CONNECTED},
        {5, "4:1 ", SDK_STATE_CONNECTED}, {1, "6:1 ", SDK_STATE_SERVICE}, {3, "4:3 6:3 ", SDK_STATE_SERVICE},
        {1, "4:1 6:1 ", SDK_STATE_SERVICE}, {5, "6:2 ", SDK_STATE_CONNECTED},
        {0, "", SDK_STATE_CONNECTED}, // unknown text: nothing changes
    };
    testing::internal::CaptureStdout();
    for (const auto &r : rows) {
        sdk_steps.wf_connection_state(r.ppp);
        auto calls = takeCalls();
        EXPECT_EQ(show(calls), r.calls) << "ppp_status " << r.ppp;
        for (const auto &c : calls)
            EXPECT_EQ(c.reason, 0u);
        EXPECT_EQ(sdk_get_state(), r.sdkState) << "ppp_status " << r.ppp;
    }
    std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_NE(trace.find("wf_dev_rr_get_device_info"), std::string::npos);
    // The Wi-Fi key of the device information reply stays out of the trace.
    EXPECT_EQ(trace.find("v-WPAPSK1"), std::string::npos);
    uint32_t v4 = 0, v6 = 0;
    EXPECT_EQ(DV_GetSessionState(&v4), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_GetSessionStateIpv6(&v6), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(v4, 1u);
    EXPECT_EQ(v6, 2u);
    char v6text[64];
    EXPECT_EQ(DV_GetIPAddressIPv6(sizeof v6text, v6text, 0, nullptr), MSDK_ERROR_SUCCESS);
    EXPECT_STREQ(v6text, "2001:db8::9");

    sdk_steps.wf_connection_state(2);
    takeCalls();
    EXPECT_EQ(DV_GetSessionStateIpv6(&v6), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(v6, 1u) << "IPv4 only";
    EXPECT_EQ(DV_CloseDevice(), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(show(takeCalls()), "4:1 ") << "closing reports the session down";
}

TEST_F(SdkDataSession, CloseDoesNotWaitBehindAConnectionsAddressRequest)
{
    open(true);
    registerCallbacks();
    ASSERT_EQ(DV_InitDataService(2), MSDK_ERROR_SUCCESS);
    // The device takes its time over the addresses of a new connection.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto asked = std::make_shared<std::promise<void>>();
    modem().setText("wan_ipaddr", "10.64.1.9");
    modem().setHandler([released, asked](const Lunetra::Simulators::HttpModem::Request &r) {
        if (r.body.find("wan_ipaddr") != std::string::npos) {
            asked->set_value();
            released.wait();
        }
        return std::string();
    });
    auto connected = std::async(std::launch::async, [] { sdk_steps.wf_connection_state(2); });
    ASSERT_EQ(asked->get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto closed = std::async(std::launch::async, [] { return DV_CloseDevice(); });
    EXPECT_EQ(closed.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the close waited for the polling thread's request";
    release->set_value();
    connected.get();
    EXPECT_EQ(closed.get(), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(sdk_get_state(), SDK_STATE_ATTACHED);
    EXPECT_EQ(sdk_wds_state(), SDK_SESSION_DISCONNECTED) << "the later close stands";
    char address[SDK_IPV4_TEXT];
    sdk_data_ipv4_text(address);
    EXPECT_STREQ(address, "") << "the address of the ended session is not kept";
}

TEST_F(SdkDataSession, WebformPollingRoundReportsTheConnection)
{
    open(true);
    registerCallbacks();
    ASSERT_EQ(DV_InitDataService(2), MSDK_ERROR_SUCCESS);
    for (const char *key : {"network_type", "network_provider", "rmcc", "rmnc", "cell_id", "lac_code", "ecio",
             "modem_main_state", "domain_stat", "simcard_roam"})
        modem().setText(key, "x");
    for (const char *key : {"signalbar", "wan_csq", "rssi", "rscp", "lte_rssi", "lte_rsrq", "lte_rsrp", "lte_snr",
             "sms_received_flag", "sts_received_flag"})
        modem().setNumber(key, 0);
    modem().setText("ppp_status", "ppp_connected");
    ASSERT_TRUE(SdkTest::waitFor([] {
        std::lock_guard<std::mutex> lock(g_callsMutex);
        return !g_calls.empty();
    }));
    EXPECT_EQ(show(takeCalls()), "4:2 ");
}

TEST_F(SdkDataSession, WebformStartAndStopResults)
{
    open(true);
    registerCallbacks();
    ASSERT_EQ(DV_InitDataService(2), MSDK_ERROR_SUCCESS);
    struct Row
    {
        const char *result;
        bool drop;
        DV_RESULT rc;
        uint32_t reason;
    } rows[] = {
        {"fail", false, MSDK_ERROR_FALSE, 1001},
        {"success", true, MSDK_ERROR_FALSE, 9999},
        {"successful", false, MSDK_ERROR_SUCCESS, 0},
    };
    for (const auto &r : rows) {
        modem().setCommandResult("CONNECT_NETWORK", r.result);
        modem().setDropConnections(r.drop);
        uint32_t reason = 12345;
        EXPECT_EQ(start(&reason, nullptr), r.rc) << r.result;
        EXPECT_EQ(reason, r.reason) << r.result;
        modem().setDropConnections(false);
    }
    EXPECT_EQ(start(nullptr, nullptr), MSDK_ERROR_SUCCESS) << "the webform start needs no reason";
    takeCalls();

    // Connecting may be stopped; a refused stop leaves the state.
    modem().setCommandResult("DISCONNECT_NETWORK", "fail");
    EXPECT_EQ(DV_StopDataSession(), MSDK_ERROR_FALSE);
    EXPECT_EQ(sdk_wds_state(), SDK_SESSION_CONNECTING);
    modem().setCommandResult("DISCONNECT_NETWORK", "success");
    EXPECT_EQ(DV_StopDataSession(), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(show(takeCalls()), "4:4 6:4 ");
    EXPECT_EQ(DV_StopDataSession(), MSDK_ERROR_DATA_DISCONNECTED);
    EXPECT_EQ(setRequests("DISCONNECT_NETWORK").size(), 2u);
}

TEST_F(SdkDataSession, XmlStartStoresTheProfileThenConnects)
{
    open(false, SDK_STATE_SIM_READY, "WriteHttpLog=1\n");
    ASSERT_EQ(DV_InitDataService(2), MSDK_ERROR_SUCCESS);
    uint32_t reason = 0;
    EXPECT_EQ(start(&reason, nullptr), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(reason, 13u);
    uint32_t type = 2;
    EXPECT_EQ(start(nullptr, &type), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(xmlBodies("<Connect>").empty());

    testing::internal::CaptureStdout();
    EXPECT_EQ(start(&reason, &type), MSDK_ERROR_SUCCESS);
    std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_EQ(reason, 0u);
    auto updates = xmlBodies("<Profiles><Request><Update>");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_NE(updates[0].find("<Name>default</Name><APN>internet</APN><UserName>user</UserName>"), std::string::npos);
    EXPECT_NE(updates[0].find("<Authentication>PAP AND CHAP</Authentication>"), std::string::npos);
    EXPECT_EQ(xmlBodies("<Device><Request><Connect>").size(), 1u);
    EXPECT_EQ(trace.find("s3cr3t-pw"), std::string::npos);
    EXPECT_EQ(SdkTest::debugLog().find("s3cr3t-pw"), std::string::npos);

    modem().setXmlReply("Device", "Connect", SdkTest::xmlReply("Device", "Connect", "", 113004));
    EXPECT_EQ(start(&reason, &type), MSDK_ERROR_FALSE);
    EXPECT_EQ(reason, 1u);
}

TEST_F(SdkDataSession, XmlStateFollowsTheNetworkRefresh)
{
    open(false);
    ASSERT_EQ(DV_SetSessionStateCallback(onV4), MSDK_ERROR_SUCCESS);
    ASSERT_EQ(DV_SetSessionStateCallbackIpv6(onV6), MSDK_ERROR_SUCCESS);
    ASSERT_EQ(DV_InitDataService(2), MSDK_ERROR_SUCCESS);
    struct Row
    {
        const char *state;
        const char *calls;
        uint32_t session;
        int sdkState;
    } rows[] = {
        {"Connecting", "4:3 ", 3, SDK_STATE_SERVICE},
        {"Connected", "4:2 ", 2, SDK_STATE_CONNECTED},
        {"Connected", "", 2, SDK_STATE_CONNECTED},
        {"Registered", "", 2, SDK_STATE_CONNECTED},
        {"Disconnecting", "4:4 ", 4, SDK_STATE_CONNECTED},
        {"Disconnected", "4:1 ", 1, SDK_STATE_SERVICE},
    };
    for (const auto &r : rows) {
        modem().setXmlReply("CurrentNetwork", "Select",
            SdkTest::xmlReply("CurrentNetwork", "Select",
                std::string("<Network id=\"1\"><State>") + r.state + "</State><Bearer>WCDMA</Bearer></Network>"));
        sdk_xml_network_refresh();
        EXPECT_EQ(show(takeCalls()), r.calls) << r.state;
        uint32_t s = 0;
        EXPECT_EQ(DV_GetSessionState(&s), MSDK_ERROR_SUCCESS);
        EXPECT_EQ(s, r.session) << r.state;
        EXPECT_EQ(sdk_get_state(), r.sdkState) << r.state;
        if (s == 2 || s == 3) {
            EXPECT_EQ(DV_StopDataSession(), MSDK_ERROR_SUCCESS) << r.state;
        } else {
            EXPECT_EQ(DV_StopDataSession(), MSDK_ERROR_DATA_DISCONNECTED) << r.state;
        }
    }
}

} // namespace
