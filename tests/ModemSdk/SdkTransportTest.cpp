// Transports, polling, discovery and traffic counters of the SDK against the
// loopback modem, with the simulated adapter table under the test's root.
#include "SdkTestRoot.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <vector>

#include <sys/stat.h>
#include <thread>

extern "C" {
#include "dv_config.h"
#include "dv_discovery.h"
#include "dv_log.h"
#include "sdk_clock.h"
#include "sdk_core.h"
#include "sdk_polling.h"
#include "sdk_traffic.h"
#include "sdk_transport.h"
}

using SdkTest::modem;

namespace {

const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new SdkTest::Environment);

class SdkTransport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        modem().clearRequests();
        modem().setDropConnections(false);
        modem().setEmptyReplies(false);
        modem().setRawReply("");
        modem().setDelayMs(0);
        SdkTest::writeConfig("WriteLog=1\n");
        SdkTest::writeAdapters("127.0.0.1");
        sdk_steps = sdk_poll_steps{};
    }
};

sdk_body body(const char *text)
{
    sdk_body b;
    sdk_body_init(&b);
    sdk_body_fixed(&b, "%s", text);
    return b;
}

TEST_F(SdkTransport, SetRequestGoesToTheSetPageAsAForm)
{
    sdk_body b = body("webformId=SET_THING");
    sdk_body_pair(&b, "value", "a b&c");
    modem().setCommandResult("SET_THING", "successful");
    EXPECT_EQ(sdk_wf_set("wf_test_set", &b), 0);
    modem().setCommandResult("SET_THING", "fail");
    EXPECT_EQ(sdk_wf_set("wf_test_set", &b), SDK_RR_DEVICE_ERROR);
    auto reqs = modem().requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].path, SDK_WF_SET_PAGE);
    EXPECT_EQ(reqs[0].form.at("value"), "a b&c");
    EXPECT_EQ(reqs[0].body, "webformId=SET_THING&value=a+b%26c");
}

TEST_F(SdkTransport, GetRequestReadsJsonFromTheGetPage)
{
    modem().setText("imei", "123456789012345");
    sdk_body b = body("cmd=imei");
    sdk_reply reply;
    ASSERT_TRUE(sdk_reply_init(&reply, 0));
    ASSERT_TRUE(sdk_wf_get("wf_test_get", &b, &reply, SDK_DEFAULT_TIMEOUT));
    char imei[20];
    ASSERT_TRUE(sdk_json_text(reply.data, "imei", imei, sizeof imei));
    EXPECT_STREQ(imei, "123456789012345");
    sdk_reply_free(&reply);
    EXPECT_EQ(modem().requests().at(0).path, SDK_WF_GET_PAGE);
}

TEST_F(SdkTransport, FailuresOfTheDeviceAreTransportFailures)
{
    struct Knob
    {
        const char *what;
        std::function<void()> apply;
    } knobs[] = {
        {"empty", [] { modem().setEmptyReplies(true); }},
        {"dropped", [] { modem().setDropConnections(true); }},
        {"not json", [] { modem().setRawReply("<html>busy</html>"); }},
    };
    for (auto &k : knobs) {
        SetUp();
        k.apply();
        sdk_body b = body("webformId=X");
        EXPECT_EQ(sdk_wf_set("wf_x", &b), SDK_RR_TRANSPORT_FAILED) << k.what;
        sdk_reply reply;
        ASSERT_TRUE(sdk_reply_init(&reply, 0));
        sdk_body g = body("cmd=x");
        EXPECT_FALSE(sdk_wf_get("wf_x", &g, &reply, SDK_DEFAULT_TIMEOUT)) << k.what;
        sdk_reply_free(&reply);
        char doc[SDK_XML_DOC_SIZE];
        sdk_xml_build_action(doc, sizeof doc, "Device", "Select");
        int rc = sdk_xml_action_request("rr_x", doc, "Device", "Select");
        EXPECT_EQ(rc, std::string(k.what) == "not json" ? SDK_RR_DEVICE_ERROR : SDK_RR_TRANSPORT_FAILED) << k.what;
    }
}

TEST_F(SdkTransport, ReplyLargerThanTheBufferFailsWithoutOverrun)
{
    modem().setRawReply("{\"a\":\"" + std::string(SDK_REPLY_SIZE, 'x') + "\"}");
    sdk_reply reply;
    ASSERT_TRUE(sdk_reply_init(&reply, 0));
    sdk_body b = body("cmd=a");
    EXPECT_FALSE(sdk_wf_get("wf_big", &b, &reply, SDK_DEFAULT_TIMEOUT));
    sdk_reply_free(&reply);
}

TEST_F(SdkTransport, XmlRequestsPostToServerUrlItself)
{
    modem().setXmlReply(
        "SIM", "EnterPIN", "<R><SIM><Response><EnterPIN/></Response></SIM><Error><ErrorCode>7</ErrorCode></Error></R>");
    char doc[SDK_XML_DOC_SIZE];
    ASSERT_EQ(sdk_xml_build_text_param(doc, sizeof doc, "1234"), 0);
    EXPECT_EQ(sdk_xml_action_request("rr_sim_enter_pin", doc, "SIM", "EnterPIN"), 7);
    EXPECT_EQ(modem().requests().at(0).path, "/");
    EXPECT_EQ(std::string(sdk_xml_url()), modem().baseUrl());
}

TEST_F(SdkTransport, HttpLogLinesKeepSecretsOut)
{
    SdkTest::writeConfig("WriteLog=0\nWriteHttpLog=1\n");
    std::string log = SdkTest::vendorDir() + "ModemSdk.debug.log";
    size_t before = SdkTest::readFile(log).size();
    sdk_body b = body("webformId=ENTER_PIN");
    sdk_body_pair(&b, "pin", "4321");
    EXPECT_EQ(sdk_wf_set("wf_dev_rr_enter_pin", &b), 0);
    std::string lines = SdkTest::readFile(log).substr(before);
    EXPECT_NE(lines.find("### HTTP Send::webformId=ENTER_PIN&pin=***\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("### HTTP Receive::{\"result\":\"success\"}\n"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("4321"), std::string::npos);
}

TEST_F(SdkTransport, RequestTraceOnlyWhenTheSettingsTurnItOn)
{
    modem().setRawReply(R"({"sim_imsi":"262019876543210"})");
    auto traceOf = [] {
        sdk_body b = body("cmd=sim_imsi");
        sdk_reply reply;
        EXPECT_TRUE(sdk_reply_init(&reply, 0));
        testing::internal::CaptureStdout();
        EXPECT_TRUE(sdk_wf_get("wf_dev_rr_get_sim_info", &b, &reply, SDK_DEFAULT_TIMEOUT));
        sdk_reply_free(&reply);
        return testing::internal::GetCapturedStdout();
    };
    SdkTest::writeFile(SdkTest::vendorDir() + "config.ini",
        "[HTTPSERVER]\nSERVER_URL=" + modem().baseUrl() + "\n[FEATURE]\nWriteLog=1\n");
    EXPECT_EQ(traceOf(), "");
    SdkTest::writeConfig("WriteTrace=1\n");
    EXPECT_NE(traceOf().find("wf_dev_rr_get_sim_info:\nrequest:\ncmd=sim_imsi\nresponse:\n"
                             "{\"sim_imsi\":\"262019876543210\"}"),
        std::string::npos);
}

TEST_F(SdkTransport, DebugOutputFileKeepsBelowItsCap)
{
    SdkTest::writeConfig("WriteLog=3\nLogMaxSize=1\n"); // KiB
    dvl_reset();
    std::string path = SdkTest::vendorDir() + "ModemSdk.debug.log";
    std::remove(path.c_str());
    std::remove((path + ".1").c_str());
    for (int i = 0; i < 100; ++i)
        dvl_line(2, "line %03d %s", i, std::string(60, 'x').c_str());
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_LE(st.st_size, 1024);
    ASSERT_EQ(stat((path + ".1").c_str(), &st), 0) << "one old file is kept";
    EXPECT_LE(st.st_size, 1024);
    EXPECT_NE(SdkTest::readFile(path).find("line 099"), std::string::npos);
    dvl_reset();
}

TEST_F(SdkTransport, OwnTrafficCountsBodiesAndOverhead)
{
    modem().setRawReply("{\"a\":\"" + std::string(992, 'x') + "\"}"); // 1000 bytes
    sdk_own_traffic_start();
    sdk_body b = body("cmd=a");
    sdk_reply reply;
    ASSERT_TRUE(sdk_reply_init(&reply, 0));
    ASSERT_TRUE(sdk_wf_get("wf_a", &b, &reply, SDK_DEFAULT_TIMEOUT));
    sdk_reply_free(&reply);
    uint64_t sent, received;
    sdk_own_traffic_get(&sent, &received);
    EXPECT_EQ(sent, 5u + 426u);
    EXPECT_EQ(received, 1382u);
    sdk_own_traffic_stop();
}

TEST_F(SdkTransport, OverLongSettingsFileGivesTheDefaults)
{
    auto fill = [](size_t total, const char *eol) {
        std::string text = std::string("[FEATURE]") + eol + "Level=4" + eol + ";";
        text += std::string(total - text.size(), 'x');
        return text;
    };
    std::string path = SdkTest::vendorDir() + "big.ini";
    char value[8] = "";
    SdkTest::writeFile(path, fill(DV_CONFIG_MAX_TEXT, "\n"));
    EXPECT_TRUE(dvc_read_string("big.ini", "FEATURE", "Level", value, sizeof value));
    EXPECT_STREQ(value, "4");
    SdkTest::writeFile(path, fill(DV_CONFIG_MAX_TEXT + 2, "\r\n")); // two CRs more on disk
    EXPECT_TRUE(dvc_read_string("big.ini", "FEATURE", "Level", value, sizeof value));
    SdkTest::writeFile(path, fill(DV_CONFIG_MAX_TEXT + 1, "\n"));
    EXPECT_FALSE(dvc_read_string("big.ini", "FEATURE", "Level", value, sizeof value));
    SdkTest::writeFile(path, fill(20000, "\n"));
    EXPECT_FALSE(dvc_read_string("big.ini", "FEATURE", "Level", value, sizeof value));
    std::remove(path.c_str());
}

// A settings file found missing is looked for again once it may have come: one made right after
// the miss is read.
TEST_F(SdkTransport, SettingsFileMadeAfterAMissIsRead)
{
    std::string path = SdkTest::vendorDir() + "late.ini";
    std::remove(path.c_str());
    char value[8] = "";
    EXPECT_FALSE(dvc_read_string("late.ini", "FEATURE", "Level", value, sizeof value));
    EXPECT_FALSE(dvc_read_string("late.ini", "FEATURE", "Level", value, sizeof value));
    SdkTest::writeFile(path, "[FEATURE]\nLevel=3\n");
    EXPECT_TRUE(dvc_read_string("late.ini", "FEATURE", "Level", value, sizeof value));
    EXPECT_STREQ(value, "3");
    std::remove(path.c_str());
}

// ---- discovery ----

TEST_F(SdkTransport, CountNeedsTheModemAdapterAndAUsableGateway)
{
    struct Case
    {
        const char *gateway;
        const char *pid;
        const char *profile; // CONFIG.INI text, "" for none
        int32_t count;
    } cases[] = {
        {"127.0.0.1", "PID_1403", "", 1},
        {"0.0.0.0", "PID_1403", "", 0},
        {"", "PID_1403", "", 0},
        {"127.0.0.1", "PID_1405", "", 0},
        {"127.0.0.1", "PID_1405", "[APP_CONFIG]\nRNDISPORT_PID=PID_1405\n", 1},
        {"127.0.0.1", "PID_1405", "[APP_CONFIG]\nRNDISPORT_PID=pid_1405\n", 0},
    };
    for (const auto &c : cases) {
        SdkTest::writeAdapters(c.gateway, "", c.pid);
        std::string profile = SdkTest::vendorDir() + "CONFIG.INI";
        if (*c.profile)
            SdkTest::writeFile(profile, c.profile);
        else
            std::remove(profile.c_str());
        int32_t count = -1;
        EXPECT_EQ(sdk_GetDeviceCount(&count), MSDK_ERROR_SUCCESS);
        EXPECT_EQ(count, c.count) << c.gateway << " " << c.pid << " " << c.profile;
        std::remove(profile.c_str());
    }
    EXPECT_EQ(sdk_GetDeviceCount(nullptr), MSDK_ERROR_INVALID_PARAMETER);
}

TEST_F(SdkTransport, ServerModeCountsThroughTheServerKey)
{
    SdkTest::writeServerKey(2, "FriendlyName=\nDeviceDesc=Remote NDIS Modem\n");
    int32_t count = 0;
    ASSERT_EQ(sdk_GetDeviceCount(&count), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(count, 2);
    char name[SDK_DEVICE_NAME_SIZE];
    ASSERT_EQ(sdk_GetDeviceName(name), MSDK_ERROR_SUCCESS);
    EXPECT_STREQ(name, "RNDIS");
    EXPECT_STREQ(dvd_g.gateway, "127.0.0.1");

    SdkTest::writeMachineKey("SOFTWARE\\Rndis\\Enum", "Count=1\n0=USB\\VID_1234&PID_1403\\1\n");
    ASSERT_EQ(sdk_GetDeviceCount(&count), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(sdk_GetDeviceName(name), MSDK_ERROR_DEVICE_NOT_EXIST);
    SdkTest::removeServerKey();
}

// ---- polling ----

void setFullPoll()
{
    const char *numbers[] = {"signalbar", "wan_csq", "rssi", "rscp", "lte_rssi", "lte_rsrq", "lte_rsrp", "lte_snr",
        "sts_received_flag", "cbm_received_flag"};
    for (auto *k : numbers)
        modem().setNumber(k, 1);
    const char *texts[] = {"network_type", "network_provider", "rmcc", "rmnc", "cell_id", "lac_code", "ecio"};
    for (auto *k : texts)
        modem().setText(k, "x");
    modem().setText("ppp_status", "ppp_connected");
    modem().setText("modem_main_state", "modem_init_complete");
    modem().setText("domain_stat", "CS_PS");
    modem().setText("simcard_roam", "Home");
    modem().setNumber("sms_received_flag", 1);
}

struct Calls
{
    std::atomic<int> sms{0}, report{0}, cbm{0}, network{0}, fota{0};
    std::atomic<int> ppp{-1};
};
Calls *g_calls;

void installSteps(Calls &c)
{
    g_calls = &c;
    sdk_steps.wf_new_sms = [] { g_calls->sms++; };
    sdk_steps.wf_new_report = [] { g_calls->report++; };
    sdk_steps.wf_cell_broadcast = [] { g_calls->cbm++; };
    sdk_steps.wf_network_update = [](const WfPollingInfo *) { g_calls->network++; };
    sdk_steps.wf_connection_state = [](int32_t ppp) { g_calls->ppp = ppp; };
    sdk_steps.wf_fota_registered = [] { return 1; };
    sdk_steps.wf_fota_step = [] { g_calls->fota++; };
}

TEST_F(SdkTransport, PollingRoundHandsTheRecordToTheSteps)
{
    setFullPoll();
    Calls c;
    installSteps(c);
    sdk_wf_polling_round();
    EXPECT_EQ(c.sms, 1);
    EXPECT_EQ(c.report, 1);
    EXPECT_EQ(c.cbm, 1);
    EXPECT_EQ(c.network, 1);
    EXPECT_EQ(c.ppp, 2);
    EXPECT_EQ(c.fota, 1);
    auto reqs = modem().requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].body.rfind("cmd=signalbar,wan_csq,network_type,", 0), 0u);
    EXPECT_NE(reqs[0].body.find(",cbm_received_flag&multi_data=1&sms_received_flag_flag=0"
                                "&sts_received_flag_flag=0&cbm_received_flag_flag=0"),
        std::string::npos);
}

TEST_F(SdkTransport, IncompletePollSkipsTheStepsButNotFota)
{
    setFullPoll();
    modem().removeKey("ecio");
    Calls c;
    installSteps(c);
    sdk_wf_polling_round();
    EXPECT_EQ(c.sms + c.report + c.cbm + c.network, 0);
    EXPECT_EQ(c.ppp, -1);
    EXPECT_EQ(c.fota, 1);
    modem().setText("ecio", "x");
}

TEST_F(SdkTransport, NoDeviceNoPoll)
{
    SdkTest::writeAdapters("");
    Calls c;
    installSteps(c);
    sdk_wf_polling_round();
    EXPECT_EQ(modem().requestCount(), 0u);
    EXPECT_EQ(c.fota, 0);
}

std::mutex g_gateMutex;
std::condition_variable g_gateCv;
bool g_gateOpen;
std::atomic<int> g_inStep;

TEST_F(SdkTransport, StoppingThePollerWaitsForItsRoundToEnd)
{
    setFullPoll();
    g_gateOpen = false;
    g_inStep = 0;
    sdk_steps.wf_connection_state = [](int32_t) {
        g_inStep = 1;
        std::unique_lock<std::mutex> lock(g_gateMutex);
        g_gateCv.wait(lock, [] { return g_gateOpen; });
        g_inStep = 2;
    };
    sdk_wf_polling_start();
    ASSERT_TRUE(sdk_wf_polling_running());
    ASSERT_TRUE(SdkTest::waitFor([] { return g_inStep == 1; }));
    auto stopped = std::async(std::launch::async, [] { sdk_wf_polling_stop(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    {
        std::lock_guard<std::mutex> lock(g_gateMutex);
        g_gateOpen = true;
    }
    g_gateCv.notify_all();
    stopped.get();
    EXPECT_EQ(g_inStep, 2);
    EXPECT_FALSE(sdk_wf_polling_running());
    size_t after = modem().requestCount();
    sdk_wf_polling_start(); // restartable after a stop
    ASSERT_TRUE(modem().waitForRequests(after + 1, 20000));
    sdk_wf_polling_stop();
}

TEST_F(SdkTransport, PollerStoppedFromItsOwnCallbackEndsWithoutHanging)
{
    setFullPoll();
    static std::atomic<int> rounds{0};
    rounds = 0;
    sdk_steps.wf_connection_state = [](int32_t) {
        rounds++;
        sdk_wf_polling_stop();
    };
    sdk_wf_polling_start();
    ASSERT_TRUE(SdkTest::waitFor([] { return rounds == 1 && !sdk_wf_polling_running(); }));
    sdk_steps.wf_connection_state = nullptr;
    size_t after = modem().requestCount();
    sdk_wf_polling_start();
    ASSERT_TRUE(modem().waitForRequests(after + 1, 20000));
    sdk_wf_polling_stop();
    EXPECT_EQ(rounds, 1);
}

TEST_F(SdkTransport, DiscoveryFromManyThreadsAtOnce)
{
    // The caller's thread, the polling thread and the workers count at once.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&wrong] {
            for (int i = 0; i < 25; ++i) {
                int32_t count = -1;
                if (sdk_GetDeviceCount(&count) != MSDK_ERROR_SUCCESS || count != 1)
                    ++wrong;
                dvd_state d;
                dvd_snapshot(&d);
                if (std::string(d.gateway) != "127.0.0.1" && std::string(d.gateway) != "")
                    ++wrong;
            }
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(dvd_last_count(), 1);
}

TEST_F(SdkTransport, NewsWorkerFillsTheCacheAndReportsTransfer)
{
    modem().setXmlReply("News", "Select",
        "<R><News><Response><Select><Transfer><CurrentConnectTime>5</CurrentConnectTime>"
        "</Transfer><SIM><PINEnterResult>Success</PINEnterResult></SIM>"
        "</Select></Response></News><Error><ErrorCode>0</ErrorCode></Error></R>");
    static std::atomic<int> connectTime{0}, lifeTime{0};
    connectTime = 0;
    lifeTime = 0;
    sdk_steps.rr_data_count = [](int32_t v[7]) {
        lifeTime = v[6];
        connectTime = v[0];
    };
    sdk_news_start();
    ASSERT_TRUE(SdkTest::waitFor([] { return connectTime.load() == 5; }));
    sdk_news_stop();
    EXPECT_FALSE(sdk_news_running());
    EXPECT_EQ(lifeTime, -1);
    EXPECT_EQ(sdk_news_cache.pin_enter_result, 3);
}

TEST_F(SdkTransport, StateThresholdsGiveTheirCodes)
{
    const DV_RESULT expected[7][5] = {
        // thresholds 0..4 at states 0..6
        {0, 3, 7, 8, 9},
        {0, 0, 7, 8, 9},
        {0, 0, 0, 8, 9},
        {0, 0, 0, 0, 9},
        {0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0},
    };
    for (int state = 0; state <= 6; ++state) {
        sdk_set_state(state);
        for (int t = 0; t <= 4; ++t)
            EXPECT_EQ(sdk_require_state(t), expected[state][t]) << state << "/" << t;
    }
    sdk_set_state(SDK_STATE_DETACHED);
}

// ---- device start ----

std::vector<int32_t> g_statuses;
size_t g_reading;
int g_sleeps;

TEST_F(SdkTransport, DeviceStartMapsThePinStatus)
{
    struct Case
    {
        std::vector<int32_t> statuses;
        DV_RESULT result;
    } cases[] = {
        {{1}, MSDK_ERROR_SUCCESS},
        {{2}, MSDK_ERROR_SUCCESS},
        {{3}, MSDK_ERROR_SIM_NOT_INSERTED},
        {{4}, MSDK_ERROR_SIM_PIN_REQUIRED},
        {{5}, MSDK_ERROR_SIM_PUK_REQUIRED},
        {{6}, MSDK_ERROR_SIM_FAILURE},
        {{8}, MSDK_ERROR_SIM_INVALID},
        {{0}, MSDK_ERROR_SIM_UNKNOWN},
        {{9}, MSDK_ERROR_SIM_UNKNOWN},
        {{7, 7, 1}, MSDK_ERROR_SUCCESS},
        {std::vector<int32_t>(20, 7), MSDK_ERROR_FALSE},
    };
    void (*realSleep)(unsigned) = sdk_sleep_ms;
    sdk_sleep_ms = [](unsigned ms) { g_sleeps += ms == 1000; };
    sdk_hooks.wf_set_power = [](int32_t mode) -> DV_RESULT { return mode == 1 ? 0 : 13; };
    sdk_hooks.wf_pin_status = [](int32_t id, int32_t *s, int32_t *, int32_t *) -> DV_RESULT {
        *s = g_statuses.at(g_reading++);
        return id == 1 ? 0 : 13;
    };
    sdk_set_state(SDK_STATE_OPEN);
    for (const auto &c : cases) {
        g_statuses = c.statuses;
        g_reading = 0;
        g_sleeps = 0;
        EXPECT_EQ(DVJ_StartDevice(), c.result) << c.statuses.size() << "/" << c.statuses[0];
        EXPECT_EQ(g_reading, c.statuses.size());
        EXPECT_EQ(g_sleeps, std::count(c.statuses.begin(), c.statuses.end(), 7));
    }
    sdk_hooks.wf_set_power = [](int32_t) -> DV_RESULT { return MSDK_ERROR_DEVICE_NOT_OPENED; };
    EXPECT_EQ(DVJ_StartDevice(), MSDK_ERROR_DEVICE_NOT_OPENED);
    sdk_hooks.xml_set_power = nullptr;
    EXPECT_EQ(DVS_StartDevice(), MSDK_ERROR_NOT_SUPPORTED); // without a power operation
    sdk_set_state(SDK_STATE_ATTACHED);
    EXPECT_EQ(DVJ_StartDevice(), MSDK_ERROR_DEVICE_NOT_OPENED);
    sdk_set_state(SDK_STATE_DETACHED);
    sdk_hooks = sdk_family_hooks{};
    sdk_sleep_ms = realSleep;
}

// ---- adapter traffic counters ----

uint64_t g_now;

TEST_F(SdkTransport, TrafficCountersSubtractOwnTrafficAndNeverGoBack)
{
    uint64_t (*realTick)(void) = sdk_tick_ms;
    sdk_tick_ms = [] { return g_now; };
    g_now = 1000;
    auto adapters = [](uint64_t rx, uint64_t tx) {
        SdkTest::writeFile(SdkTest::devicesDir() + "network-adapters.ini",
            "[Adapter]\nHardwareId=USB\\VID_F9D2&PID_1403&MI_00\n"
            "FriendlyName=Remote NDIS Modem\nDescription=Remote NDIS Modem\n"
            "Gateway=127.0.0.1\nRxBytes="
                + std::to_string(rx) + "\nTxBytes=" + std::to_string(tx) + "\n");
    };
    adapters(10000, 5000);
    sdk_traffic_reset();
    EXPECT_EQ(sdk_traffic_g.baseline_rx, 10000u);
    adapters(15000, 6000);
    g_now = 1500;
    sdk_traffic_read();
    EXPECT_EQ(sdk_traffic_g.total_rx, 5000u);
    EXPECT_EQ(sdk_traffic_g.avg_rx, 5000u); // first reading fills all five samples
    EXPECT_EQ(sdk_traffic_g.elapsed_ms, 500u);

    sdk_own_traffic_start();
    modem().setRawReply("{\"a\":\"" + std::string(992, 'x') + "\"}");
    sdk_body b = body("cmd=a");
    sdk_reply reply;
    ASSERT_TRUE(sdk_reply_init(&reply, 0));
    ASSERT_TRUE(sdk_wf_get("wf_a", &b, &reply, SDK_DEFAULT_TIMEOUT));
    sdk_reply_free(&reply);
    adapters(15000 + 3000, 6000);
    sdk_traffic_read();
    EXPECT_EQ(sdk_traffic_g.total_rx, 6618u);                 // 8000 - (1000 + 382)
    EXPECT_EQ(sdk_traffic_g.avg_rx, (4 * 5000u + 1618u) / 5); // one sample replaced

    adapters(100, 100); // the adapter reset its counters
    sdk_traffic_read();
    EXPECT_EQ(sdk_traffic_g.total_rx, 6618u);
    sdk_own_traffic_stop();
    sdk_tick_ms = realTick;
}

} // namespace
