// Identity, power, PIN and PUK, network lock and firmware over the air of the
// SDK against the loopback modem, in both back-ends.
#include "SdkTestRoot.h"

#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include "sdk_core.h"
#include "sdk_polling.h"
}

using SdkTest::modem;

namespace {

const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new SdkTest::Environment);

int g_sleeps;

std::string xmlReply(const std::string &object, const std::string &action, const std::string &inner, int error = 0)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DeviceResponse><" + object + "><Response><" + action + ">"
        + inner + "</" + action + "></Response></" + object + "><Error><ErrorCode>" + std::to_string(error)
        + "</ErrorCode></Error></DeviceResponse>";
}

class SdkDeviceFamily : public ::testing::Test
{
protected:
    void SetUp() override
    {
        modem().clearRequests();
        modem().setHandler(nullptr);
        g_sleeps = 0;
        sdk_sleep_ms = [](unsigned) { ++g_sleeps; };
    }
    void TearDown() override
    {
        modem().setHandler(nullptr);
        sdk_set_state(SDK_STATE_DETACHED);
    }
    // Attaches with the chosen back-end and puts the SDK into state.
    static void attach(bool webform, int state)
    {
        SdkTest::writeConfig(webform ? "WriteLog=1\nWriteHttpLog=1\nSdkType=2\n" : "WriteLog=1\nWriteHttpLog=1\n");
        sdk_set_state(SDK_STATE_DETACHED);
        ASSERT_EQ(DV_SdkAttach(), MSDK_ERROR_SUCCESS);
        sdk_set_state(state);
    }
    static void setDeviceInfo()
    {
        const char *keys[] = {"imei", "web_version", "wa_inner_version", "hardware_version", "modem_highest_net_tech",
            "SSID1", "AuthMode", "WPAPSK1", "lan_ipaddr", "wan_ipaddr", "ipv6_wan_ipaddr", "LocalDomain", "model_name",
            "manufacturer", "modem_msn"};
        for (const char *k : keys)
            modem().setText(k, std::string("v-") + k);
        modem().setNumber("MAX_Access_num", 8);
        modem().setText("WPAPSK1", "wifisecret99");
    }
};

std::string sentBodies()
{
    std::string all;
    for (const auto &r : modem().requests())
        all += r.body + "\n";
    return all;
}

TEST_F(SdkDeviceFamily, WebformIdentityCopiesExactlyTheCallersSize)
{
    attach(true, SDK_STATE_OPEN);
    setDeviceInfo();
    modem().setText("manufacturer", "Dravo Devices");
    char buf[16];
    memset(buf, 'z', sizeof buf);
    testing::internal::CaptureStdout();
    EXPECT_EQ(DV_GetManufacturer(5, buf), MSDK_ERROR_SUCCESS);
    std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string(buf, 6), "Dravoz"); // cut, no terminator, nothing beyond
    EXPECT_EQ(trace.find("wifisecret99"), std::string::npos);
    EXPECT_NE(trace.find("wf_dev_rr_get_device_info"), std::string::npos);

    memset(buf, 'z', sizeof buf);
    EXPECT_EQ(DV_GetModelID(15, buf), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(std::string(buf), "v-model_name");
    EXPECT_EQ(buf[14], '\0');
    EXPECT_EQ(buf[15], 'z');
    EXPECT_EQ(DV_GetIMEI(0, buf), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_GetIMEI(5, nullptr), MSDK_ERROR_INVALID_PARAMETER);

    // One missing key fails every getter of the record.
    modem().removeKey("ipv6_wan_ipaddr");
    EXPECT_EQ(DV_GetManufacturer(sizeof buf, buf), MSDK_ERROR_FALSE);
    modem().setText("ipv6_wan_ipaddr", "::1");

    // SIM values need a ready SIM.
    for (const char *k : {"hplmn", "msisdn", "hmcc", "hmnc"})
        modem().setText(k, "1");
    modem().setText("sim_imsi", "262011234567890");
    modem().setText("sim_iccid", "8949");
    sdk_set_state(SDK_STATE_ONLINE);
    EXPECT_EQ(DV_GetIMSI(sizeof buf, buf), MSDK_ERROR_SIM_NOT_READY);
    EXPECT_EQ(DV_GetVoiceNumber(sizeof buf, buf), MSDK_ERROR_SIM_NOT_READY);
    EXPECT_EQ(DV_GetIMEI(sizeof buf, buf), MSDK_ERROR_SUCCESS);
    sdk_set_state(SDK_STATE_SIM_READY);
    EXPECT_EQ(DV_GetIMSI(sizeof buf, buf), MSDK_ERROR_SUCCESS);
    EXPECT_STREQ(buf, "262011234567890");
    sdk_set_state(SDK_STATE_ATTACHED);
    EXPECT_EQ(DV_GetManufacturer(sizeof buf, buf), MSDK_ERROR_DEVICE_NOT_OPENED);
}

TEST_F(SdkDeviceFamily, XmlIdentityKeepsTheLastGoodReadingAndReadsTheSimStatus)
{
    attach(false, SDK_STATE_SIM_READY);
    modem().setXmlReply("Device", "Select",
        xmlReply("Device", "Select",
            "<Model>R7</Model><SerialNumber>SN42</SerialNumber>"
            "<Radio>Enabled</Radio>"));
    char buf[32];
    EXPECT_EQ(DV_GetModelID(sizeof buf, buf), MSDK_ERROR_SUCCESS);
    EXPECT_STREQ(buf, "R7");
    EXPECT_EQ(DV_GetSerialNumber(sizeof buf, buf), MSDK_ERROR_SUCCESS);
    EXPECT_STREQ(buf, "SN42");
    modem().setXmlReply("Device", "Select", xmlReply("Device", "Select", "", 100002));
    memset(buf, 0, sizeof buf);
    EXPECT_EQ(DV_GetModelID(sizeof buf, buf), MSDK_ERROR_SUCCESS);
    EXPECT_STREQ(buf, "R7");

    modem().setXmlReply("SIM", "Select", xmlReply("SIM", "Select", "<Imsi>001010123</Imsi><Iccid>89</Iccid>"));
    EXPECT_EQ(DV_GetIMSI(sizeof buf, buf), MSDK_ERROR_SUCCESS);
    EXPECT_STREQ(buf, "001010123");
    modem().setXmlReply("SIM", "Select", xmlReply("SIM", "Select", "", 7));
    EXPECT_EQ(DV_GetICCID(sizeof buf, buf), MSDK_ERROR_FALSE);
}

TEST_F(SdkDeviceFamily, PowerMovesTheSdkStateInBothBackEnds)
{
    struct Case
    {
        bool webform;
        int state;
        int32_t mode;
        int after;
        const char *radio; // XML request text, or null
    } cases[] = {
        {true, SDK_STATE_OPEN, 1, SDK_STATE_ONLINE, nullptr},
        {true, SDK_STATE_SIM_READY, 0, SDK_STATE_OPEN, nullptr},
        {true, SDK_STATE_SIM_READY, 1, SDK_STATE_SIM_READY, nullptr},
        {false, SDK_STATE_OPEN, 1, SDK_STATE_ONLINE, "<Radio>Enabled</Radio>"},
        {false, SDK_STATE_SIM_READY, 2, SDK_STATE_OPEN, "<Radio>Enabled</Radio>"},
        {false, SDK_STATE_ONLINE, 0, SDK_STATE_OPEN, "<Radio>Disabled</Radio>"},
    };
    for (const auto &c : cases) {
        attach(c.webform, c.state);
        modem().clearRequests();
        EXPECT_EQ(DV_SetPower(c.mode), MSDK_ERROR_SUCCESS);
        EXPECT_EQ(sdk_get_state(), c.after) << c.webform << c.mode;
        if (c.radio)
            EXPECT_NE(sentBodies().find(c.radio), std::string::npos);
        else
            EXPECT_EQ(modem().requestCount(), 0u);
    }
    attach(true, SDK_STATE_OPEN);
    int32_t mode = -1;
    EXPECT_EQ(DV_GetPower(&mode), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(mode, 1);
    attach(false, SDK_STATE_OPEN);
    modem().setXmlReply("Device", "Update", xmlReply("Device", "Update", "", 9));
    EXPECT_EQ(DV_SetPower(1), MSDK_ERROR_FALSE);
    EXPECT_EQ(sdk_get_state(), SDK_STATE_OPEN);
    modem().setXmlReply("Device", "Select", xmlReply("Device", "Select", "<Radio>Disabled</Radio>"));
    EXPECT_EQ(DV_GetPower(&mode), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(mode, 0);
    sdk_set_state(SDK_STATE_ATTACHED);
    EXPECT_EQ(DV_SetPower(1), MSDK_ERROR_DEVICE_NOT_OPENED);
}

TEST_F(SdkDeviceFamily, WebformPinStatusFollowsTheModemState)
{
    struct Case
    {
        const char *main;
        int pinStatus;
        int32_t expected;
    } cases[] = {
        {"modem_waitpuk", 1, 5},
        {"modem_waitpin", 0, 4},
        {"modem_sim_undetected", 1, 3},
        {"modem_init_complete", 0, 2},
        {"modem_init_complete", 1, 1},
        {"modem_imsi_waitnck", 1, 0},
        {"modem_something_new", 1, 7},
        {"modem_init_complete_x", 1, 1},
    };
    attach(true, SDK_STATE_ONLINE);
    modem().setNumber("pinnumber", 3);
    modem().setNumber("puknumber", 10);
    for (const auto &c : cases) {
        modem().setText("modem_main_state", c.main);
        modem().setNumber("pin_status", c.pinStatus);
        int32_t status = -1, pin = -1, puk = -1;
        sdk_set_state(SDK_STATE_ONLINE);
        EXPECT_EQ(DV_GetPINStatus(1, &status, &pin, &puk), MSDK_ERROR_SUCCESS);
        EXPECT_EQ(status, c.expected) << c.main;
        EXPECT_EQ(pin, 3);
        EXPECT_EQ(puk, 10);
        EXPECT_EQ(sdk_get_state(), c.expected == 1 || c.expected == 2 ? SDK_STATE_SIM_READY : SDK_STATE_ONLINE);
    }
    // A reply that lacks a counter is a failed read: an error, and nothing written.
    modem().removeKey("puknumber");
    int32_t status = -1, pin = -1, puk = -1;
    EXPECT_EQ(DV_GetPINStatus(1, &status, &pin, &puk), MSDK_ERROR_FALSE);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(pin, -1);
    EXPECT_EQ(DV_GetPINStatus(1, nullptr, &pin, &puk), MSDK_ERROR_INVALID_PARAMETER);
    sdk_set_state(SDK_STATE_OPEN);
    EXPECT_EQ(DV_GetPINStatus(1, &status, &pin, &puk), MSDK_ERROR_DEVICE_NOT_ONLINE);
}

TEST_F(SdkDeviceFamily, PinCodesAreCheckedSentAsFormValuesAndNeverLogged)
{
    attach(true, SDK_STATE_ONLINE);
    modem().setNumber("pinnumber", 3);
    modem().setNumber("pin_status", 1);
    modem().setNumber("puknumber", 10);
    int32_t pin = -1, puk = -1;
    // Not a PIN: refused before any request.
    for (const char *bad : {"", "123", "123456789", "12a4", "1234&x=1"}) {
        EXPECT_EQ(DV_VerifyPIN(1, bad, &pin, &puk), MSDK_ERROR_INVALID_PARAMETER) << bad;
    }
    EXPECT_EQ(DV_VerifyPIN(1, nullptr, &pin, &puk), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_VerifyPIN(1, "1234", nullptr, &puk), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_UnblockPIN(1, "1234567", "1234", &pin, &puk), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(modem().requestCount(), 0u);

    // A wrong PIN: 1, counters written, state kept.
    modem().setCommandResult("ENTER_PIN", "failure");
    modem().setNumber("pinnumber", 2);
    testing::internal::CaptureStdout();
    EXPECT_EQ(DV_VerifyPIN(1, "9876", &pin, &puk), MSDK_ERROR_FALSE);
    EXPECT_EQ(pin, 2);
    EXPECT_EQ(puk, 10);
    EXPECT_EQ(sdk_get_state(), SDK_STATE_ONLINE);
    // The right one raises the state.
    modem().setCommandResult("ENTER_PIN", "success");
    modem().setNumber("pinnumber", 3);
    EXPECT_EQ(DV_VerifyPIN(1, "4711", &pin, &puk), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(pin, 3);
    EXPECT_EQ(sdk_get_state(), SDK_STATE_SIM_READY);
    EXPECT_EQ(DV_ChangePIN(1, "4711", "80808080", &pin, &puk), MSDK_ERROR_SUCCESS);
    modem().setNumber("pinnumber", 0);
    EXPECT_EQ(DV_SetPINProtection("SC", 2, "80808080", 7, 0, &pin, &puk), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(sdk_get_state(), SDK_STATE_ONLINE); // no attempt left
    EXPECT_EQ(DV_UnblockPIN(1, "12345678", "5555", &pin, &puk), MSDK_ERROR_SUCCESS);
    std::string trace = testing::internal::GetCapturedStdout();

    auto reqs = modem().requests();
    std::vector<std::string> sets;
    for (const auto &r : reqs)
        if (r.form.count("webformId"))
            sets.push_back(r.form.at("webformId"));
    EXPECT_EQ(sets, (std::vector<std::string>{"ENTER_PIN", "ENTER_PIN", "ENABLE_PIN", "ENABLE_PIN", "ENTER_PUK"}));
    bool sawPuk = false;
    for (const auto &r : reqs)
        if (r.form.count("PUKNumber")) {
            sawPuk = true;
            EXPECT_EQ(r.form.at("PUKNumber"), "12345678");
            EXPECT_EQ(r.form.at("PinNumber"), "5555");
        }
    EXPECT_TRUE(sawPuk);
    std::string log = SdkTest::readFile(SdkTest::vendorDir() + "ModemSdk.debug.log");
    EXPECT_NE(log.find("### HTTP Send::webformId=ENTER_PUK&PUKNumber=***&PinNumber=***"), std::string::npos);
    for (const char *secret : {"9876", "4711", "80808080", "12345678", "5555"}) {
        EXPECT_EQ(trace.find(secret), std::string::npos) << secret;
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
    sdk_set_state(SDK_STATE_ONLINE);
    EXPECT_EQ(DV_ChangePIN(1, "4711", "1111", &pin, &puk), MSDK_ERROR_SIM_NOT_READY);
}

// The XML back-end learns the outcome from the news poll: each wait step polls once.
TEST_F(SdkDeviceFamily, XmlPinWaitsForItsOwnOutcome)
{
    attach(false, SDK_STATE_ONLINE);
    sdk_sleep_ms = [](unsigned) {
        ++g_sleeps;
        sdk_news_poll();
    };
    modem().setXmlReply("SIM", "Select",
        xmlReply("SIM", "Select",
            "<SIMstate>Accessable</SIMstate><PinOperationalState>PinEnabled"
            "</PinOperationalState><PinRemainingTimes>3</PinRemainingTimes>"
            "<PukRemainingTimes>10</PukRemainingTimes>"));
    auto news = [](const char *result) {
        modem().setXmlReply("News", "Select",
            xmlReply("News", "Select", std::string("<SIM><PINEnterResult>") + result + "</PINEnterResult></SIM>"));
    };
    int32_t pin = -1, puk = -1;
    news("Success");
    EXPECT_EQ(DV_VerifyPIN(1, "1234", &pin, &puk), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(g_sleeps, 1);
    EXPECT_EQ(pin, 3);
    EXPECT_EQ(puk, 10);
    EXPECT_EQ(sdk_get_state(), SDK_STATE_SIM_READY);
    EXPECT_NE(sentBodies().find("<EnterPIN><PIN>1234</PIN></EnterPIN>"), std::string::npos);

    // The earlier Success must not answer for a PIN the device is still checking.
    sdk_set_state(SDK_STATE_ONLINE);
    news("Processing");
    g_sleeps = 0;
    pin = puk = -1;
    EXPECT_EQ(DV_VerifyPIN(1, "1234", &pin, &puk), MSDK_ERROR_FALSE);
    EXPECT_EQ(g_sleeps, 60);
    EXPECT_EQ(pin, -1);
    news("Fail");
    g_sleeps = 0;
    EXPECT_EQ(DV_VerifyPIN(1, "1234", &pin, &puk), MSDK_ERROR_FALSE);
    EXPECT_EQ(g_sleeps, 1);

    // Protection: only 1 enables it in this back-end.
    modem().setXmlReply("News", "Select",
        xmlReply("News", "Select", "<SIM><PINStateUpdateResult>Success</PINStateUpdateResult></SIM>"));
    sdk_set_state(SDK_STATE_SIM_READY);
    modem().clearRequests();
    EXPECT_EQ(DV_SetPINProtection("SC", 2, "1234", 7, 0, &pin, &puk), MSDK_ERROR_SUCCESS);
    EXPECT_NE(sentBodies().find("<State>PinDisabled</State><PIN>1234</PIN>"), std::string::npos);
}

TEST_F(SdkDeviceFamily, XmlPinStatusTable)
{
    struct Case
    {
        const char *sim;
        const char *pin;
        int32_t expected;
    } cases[] = {
        {"PukRequired", "PinEnabled", 5},
        {"PinRequired", "PinEnabled", 4},
        {"NoSim", "PinEnabled", 3},
        {"Accessable", "PinDisabled", 2},
        {"Accessable", "PinEnabled", 1},
        {"Unknown", "PinEnabled", 0},
    };
    attach(false, SDK_STATE_ONLINE);
    for (const auto &c : cases) {
        modem().setXmlReply("SIM", "Select",
            xmlReply("SIM", "Select",
                std::string("<SIMstate>") + c.sim
                    + "</SIMstate>"
                      "<PinOperationalState>"
                    + c.pin
                    + "</PinOperationalState>"
                      "<PinRemainingTimes>2</PinRemainingTimes>"));
        int32_t status = -1, pin = -1, puk = -1;
        EXPECT_EQ(DV_GetPINStatus(1, &status, &pin, &puk), MSDK_ERROR_SUCCESS);
        EXPECT_EQ(status, c.expected) << c.sim << "/" << c.pin;
        EXPECT_EQ(pin, 2);
        EXPECT_EQ(puk, -1);
    }
}

TEST_F(SdkDeviceFamily, NetworkLock)
{
    attach(true, SDK_STATE_OPEN);
    modem().setText("modem_main_state", "modem_imsi_waitnck");
    int32_t v = -1;
    EXPECT_EQ(DV_GetLockStatus(&v), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(v, 4);
    modem().setText("unlock_nck_time", "");
    v = 77;
    EXPECT_EQ(DV_GetLockRetriesLeft(&v), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(v, 77);
    modem().setNumber("unlock_nck_time", 5);
    EXPECT_EQ(DV_GetLockRetriesLeft(&v), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(v, 5);
    modem().removeKey("unlock_nck_time");
    EXPECT_EQ(DV_GetLockRetriesLeft(&v), MSDK_ERROR_FALSE);

    modem().clearRequests();
    for (const char *bad : {"", "1234567", "12345678901234567", "1234567a", "12345678&x"})
        EXPECT_EQ(DV_SetLockCode(bad), MSDK_ERROR_INVALID_PARAMETER) << bad;
    EXPECT_EQ(DV_SetLockCode(nullptr), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_SetFacilityLock("SC", 1, "1234", 7), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_GetHardLockStatus(), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(modem().requestCount(), 0u);
    testing::internal::CaptureStdout();
    EXPECT_EQ(DV_SetLockCode("3141592653589793"), MSDK_ERROR_SUCCESS);
    modem().setCommandResult("UNLOCK_NETWORK", "wrong");
    EXPECT_EQ(DV_SetLockCode("27182818"), MSDK_ERROR_FALSE);
    std::string trace = testing::internal::GetCapturedStdout();
    auto reqs = modem().requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].form.at("unlock_network_code"), "3141592653589793");
    EXPECT_EQ(trace.find("3141592653589793"), std::string::npos);
    std::string log = SdkTest::readFile(SdkTest::vendorDir() + "ModemSdk.debug.log");
    EXPECT_EQ(log.find("3141592653589793"), std::string::npos);

    sdk_set_state(SDK_STATE_ATTACHED);
    EXPECT_EQ(DV_GetLockStatus(&v), MSDK_ERROR_DEVICE_NOT_OPENED);
    EXPECT_EQ(DV_SetFacilityLock("SC", 1, "1234", 7), MSDK_ERROR_DEVICE_NOT_OPENED);

    attach(false, SDK_STATE_OPEN);
    modem().setXmlReply("SIM", "Select", xmlReply("SIM", "Select", "<Imsi>1</Imsi>"));
    EXPECT_EQ(DV_GetLockRetriesLeft(&v), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(v, -1);
    modem().setXmlReply(
        "SIM", "Select", xmlReply("SIM", "Select", "<UnlockNetworkRemainingTimes>4</UnlockNetworkRemainingTimes>"));
    EXPECT_EQ(DV_GetLockRetriesLeft(&v), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(v, 4);

    // The XML API has no lock state and no unlock request: neither may pass for done.
    modem().clearRequests();
    v = 77;
    EXPECT_EQ(DV_GetLockStatus(&v), MSDK_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(v, 77);
    EXPECT_EQ(DV_SetLockCode("12345678"), MSDK_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(modem().requestCount(), 0u);
}

TEST_F(SdkDeviceFamily, DeviceTypeAndAcceptedWithoutEffect)
{
    attach(true, SDK_STATE_ATTACHED);
    uint32_t type = 99;
    modem().setText("product_type", "CPE");
    EXPECT_EQ(DV_GetDeviceType(&type), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(type, 5u);
    modem().setText("product_type", "cpe");
    EXPECT_EQ(DV_GetDeviceType(&type), MSDK_ERROR_COMM_FAILURE);
    EXPECT_EQ(DV_SetDeviceDownloadMode(), MSDK_ERROR_SUCCESS);
    sdk_set_state(SDK_STATE_ONLINE);
    int32_t mode = 42;
    EXPECT_EQ(DV_GetSMSPPDownloadMode(&mode), MSDK_ERROR_SIM_NOT_READY);
    sdk_set_state(SDK_STATE_SIM_READY);
    EXPECT_EQ(DV_GetSMSPPDownloadMode(&mode), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(mode, 42);
    EXPECT_EQ(DV_GetSMSPPDownloadMode(nullptr), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_SetXRSDL(), MSDK_ERROR_SUCCESS);
    attach(false, SDK_STATE_SIM_READY);
    EXPECT_EQ(DV_GetDeviceType(&type), MSDK_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(DV_SetDeviceDownloadMode(), MSDK_ERROR_NOT_SUPPORTED);
}

// ---- firmware over the air ----

std::vector<int32_t> g_fota;

TEST_F(SdkDeviceFamily, FotaCallbackFollowsCheckUpgradeAndResult)
{
    attach(false, SDK_STATE_ATTACHED); // the FOTA exports speak webform whatever the selector
    std::vector<std::string> check = {
        "version_idle", "version_checking", "version_checking_failed", "version_has_new_optional_software"};
    std::vector<std::string> upgrade = {"downloading", "low_battery", "fota_idle", "downloading", "download_failed"};
    size_t ci = 0, ui = 0;
    modem().setHandler([&](const Lunetra::Simulators::HttpModem::Request &r) -> std::string {
        auto cmd = r.form.count("cmd") ? r.form.at("cmd") : "";
        if (cmd == "new_version_state" && ci < check.size())
            return "{\"new_version_state\":\"" + check[ci++] + "\"}";
        if (cmd == "current_upgrade_state" && ui < upgrade.size())
            return "{\"current_upgrade_state\":\"" + upgrade[ui++] + "\"}";
        return "";
    });
    sdk_set_state(SDK_STATE_DETACHED);
    EXPECT_EQ(DV_SetFotaUpdateStateCallback([](int32_t v) { g_fota.push_back(v); }), MSDK_ERROR_NOT_ATTACHED);
    sdk_set_state(SDK_STATE_ATTACHED);
    ASSERT_FALSE(sdk_steps.wf_fota_registered());
    ASSERT_EQ(DV_SetFotaUpdateStateCallback([](int32_t v) { g_fota.push_back(v); }), MSDK_ERROR_SUCCESS);
    ASSERT_TRUE(sdk_steps.wf_fota_registered());
    g_fota.clear();
    for (int i = 0; i < 8; ++i)
        sdk_steps.wf_fota_step();
    // idle, checking, failed check, new version (then upgrade at once), ...
    EXPECT_EQ(g_fota, (std::vector<int32_t>{0, 1, 2, 2, 3, 6, 0, 3, 5}));
    EXPECT_EQ(ci, 4u); // the check state is no longer read once a version was found
    EXPECT_EQ(DV_SetFotaUpdateStateCallback(nullptr), MSDK_ERROR_SUCCESS);
    EXPECT_FALSE(sdk_steps.wf_fota_registered());
}

TEST_F(SdkDeviceFamily, FotaGettersAndSetters)
{
    attach(false, SDK_STATE_DETACHED);
    struct StateCase
    {
        const char *text;
        int32_t check;
    } states[] = {{"version_checking_failed", 5}, {"version_checking", 4}, {"version_roaming", 3}, {"something", 0},
        {"version_has_new_critical_software_x", 7}};
    for (const auto &c : states) {
        modem().setText("new_version_state", c.text);
        int32_t v = -1;
        EXPECT_EQ(DV_GetCheckVersionState(&v), MSDK_ERROR_SUCCESS);
        EXPECT_EQ(v, c.check) << c.text;
    }
    EXPECT_EQ(DV_GetCheckVersionState(nullptr), MSDK_ERROR_SUCCESS);
    for (auto [text, value] :
        std::vector<std::pair<const char *, int32_t>>{{"success", 0}, {"fail", 1}, {"error", 2}}) {
        modem().setText("upgrade_result", text);
        int32_t v = -1;
        EXPECT_EQ(DV_GetUpdateResult(&v), MSDK_ERROR_SUCCESS);
        EXPECT_EQ(v, value);
    }
    modem().removeKey("upgrade_result");
    EXPECT_EQ(DV_GetUpdateResult(nullptr), MSDK_ERROR_FALSE);

    modem().setHandler([](const Lunetra::Simulators::HttpModem::Request &r) -> std::string {
        auto cmd = r.form.count("cmd") ? r.form.at("cmd") : "";
        if (cmd == "pack_size_info")
            return "{\"pack_total_size\":\"1000\",\"download_size\":250}";
        if (cmd == "GetUpgAutoSetting")
            return "{\"UpgMode\":1,\"UpgIntervalDay\":7}";
        if (cmd == "update_info")
            return "{\"size\":77,\"filesname\":\"fw.bin\",\"description\":\"" + std::string(2000, 'd')
                + "\",\"version\":\"2.0\"}";
        return "";
    });
    int32_t total = 0, done = 0, a = -1, b = -1, c = -1;
    EXPECT_EQ(DV_GetDownloadPackageProgress(&total, &done), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(total, 1000);
    EXPECT_EQ(done, 250);
    EXPECT_EQ(DV_GetDownloadPackageProgress(&total, nullptr), MSDK_ERROR_FALSE);
    EXPECT_EQ(DV_GetUpgAutoSetting(&a, &b, &c), MSDK_ERROR_FALSE); // one key missing
    EXPECT_EQ(a, -1);
    std::vector<char> file(255, 'x'), desc(1024, 'x'), ver(257, 'x');
    int32_t size = 0;
    EXPECT_EQ(DV_GetCurrentUpdateInfo(file.data(), desc.data(), ver.data(), &size), MSDK_ERROR_SUCCESS);
    EXPECT_STREQ(file.data(), "fw.bin");
    EXPECT_EQ(std::string(desc.data()), std::string(1023, 'd'));
    EXPECT_EQ(size, 77);

    modem().clearRequests();
    EXPECT_EQ(DV_FotaUpdateOperate(0), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_FotaUpdateOperate(2), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_FotaUpdateOperate(4), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_SetUpgAutoSetting(1, 14, 0), MSDK_ERROR_SUCCESS);
    auto reqs = modem().requests();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].body, "webformId=IF_UPGRADE&select_op=check");
    EXPECT_EQ(reqs[1].body, "webformId=IF_UPGRADE&select_op=0");
    EXPECT_EQ(reqs[2].body, "webformId=SetUpgAutoSetting&UpgMode=1&UpgIntervalDay=14&UpgRoamPermission=0");
    modem().setCommandResult("IF_UPGRADE", "busy");
    EXPECT_EQ(DV_FotaUpdateOperate(1), MSDK_ERROR_FALSE);
}

TEST_F(SdkDeviceFamily, UpdateAddressesFitTheCallersSize)
{
    attach(false, SDK_STATE_ATTACHED);
    char win[40], mac[40], lin[40];
    EXPECT_EQ(DV_GetUpdateAddress(30, win, mac, lin), MSDK_ERROR_FALSE); // XML selected
    attach(true, SDK_STATE_ATTACHED);
    std::string info = "\"ok\"";
    modem().setHandler([&](const Lunetra::Simulators::HttpModem::Request &r) -> std::string {
        if (!r.form.count("cmd") || r.form.at("cmd") != "UpgradeToolInfo")
            return "";
        return "{\"UpgradeToolInfo\":" + info + ",\"WinToolUrl\":\"http://w/" + std::string(31, 'w')
            + "\",\"MacToolUrl\":\"http://m/0123456789\","
              "\"LinuxToolUrl\":\"http://l/abcdefghij\"}";
    });
    memset(win, 'z', sizeof win);
    memset(mac, 'z', sizeof mac);
    EXPECT_EQ(DV_GetUpdateAddress(30, win, mac, lin), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(std::string(win, 30), std::string(30, '\0')); // 40 characters do not fit
    EXPECT_EQ(std::string(mac), "http://m/0123456789");
    EXPECT_EQ(mac[30], 'z');
    EXPECT_EQ(std::string(lin), "http://l/abcdefghij");
    info = "\"none\"";
    EXPECT_EQ(DV_GetUpdateAddress(30, win, mac, lin), MSDK_ERROR_FALSE);
    EXPECT_EQ(std::string(mac, 30), std::string(30, '\0'));
    EXPECT_EQ(DV_GetUpdateAddress(30, nullptr, nullptr, nullptr), MSDK_ERROR_FALSE);
}

} // namespace
