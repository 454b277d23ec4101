// Network service: start and stop, the serving-network picture of both back-ends
// and its getters.
#include "SdkFamilyFixture.h"

extern "C" {
#include "sdk_network.h"
}

using SdkTest::modem;

namespace {

const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new SdkTest::Environment);

struct Serving
{
    uint32_t reg = 77, cs = 77, ps = 77, ran = 77, roaming = 77, roamType = 77;
    uint16_t mcc = 777, mnc = 777;
    char name[256];
    char rplmn[256];
    DV_RESULT rc;
    Serving(uint8_t nameSize = 255)
    {
        memset(name, 'z', sizeof name);
        memset(rplmn, 'z', sizeof rplmn);
        rc = DV_GetServingNetwork(&reg, &cs, &ps, &ran, &roaming, &mcc, &mnc, nameSize, name, 255, rplmn, &roamType);
    }
};

class SdkNetwork : public SdkTest::Family
{
protected:
    void SetUp() override
    {
        Family::SetUp();
        // No refresh of the worker comes between a test's own refreshes.
        sdk_network_tick_ms = 60000;
    }
    void TearDown() override
    {
        DV_UninitNetWorkService();
        Family::TearDown();
    }

    static WfPollingInfo poll(const char *type, int32_t domain, int32_t roam)
    {
        WfPollingInfo p;
        memset(&p, 0, sizeof p);
        snprintf(p.network_type, sizeof p.network_type, "%s", type);
        snprintf(p.network_provider, sizeof p.network_provider, "Operator One");
        snprintf(p.rmcc, sizeof p.rmcc, "262");
        snprintf(p.rmnc, sizeof p.rmnc, "07");
        snprintf(p.lac_code, sizeof p.lac_code, "1A2B");
        snprintf(p.cell_id, sizeof p.cell_id, "00C0FFEE");
        snprintf(p.ecio, sizeof p.ecio, "-7.5");
        p.wan_csq = 0x1F1;
        p.domain_stat = domain;
        p.simcard_roam = roam;
        p.rssi = -70;
        p.rscp = -90;
        p.lte_rssi = -60;
        p.lte_rsrq = -11;
        p.lte_rsrp = -95;
        p.lte_snr = 13;
        return p;
    }

    static void xmlNetwork(const std::string &inner, int error = 0)
    {
        modem().setXmlReply("CurrentNetwork", "Select",
            SdkTest::xmlReply("CurrentNetwork", "Select", "<Network id=\"4\">" + inner + "</Network>", error));
    }
};

TEST_F(SdkNetwork, ServiceStartAndStop)
{
    EXPECT_EQ(DV_SetCregNotifyCallback(nullptr), MSDK_ERROR_NOT_ATTACHED);
    open(false, SDK_STATE_OPEN);
    EXPECT_EQ(DV_SetCregNotifyCallback([](uint32_t) {}), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_InitNetWorkService(), MSDK_ERROR_DEVICE_NOT_ONLINE);
    uint32_t a, b, c;
    EXPECT_EQ(DV_GetRFInfo(&a, &b, &c), MSDK_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(DV_UninitNetWorkService(), MSDK_ERROR_NOT_INITIALIZED);
    char time[64] = "x";
    EXPECT_EQ(DV_GetCurrentNetworkTime(time), MSDK_ERROR_FALSE);
    EXPECT_STREQ(time, "x");
    sdk_set_state(SDK_STATE_ONLINE);
    xmlNetwork("<State>Registered</State><Bearer>EDGE</Bearer>");
    EXPECT_EQ(DV_InitNetWorkService(), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(xmlBodies("<CurrentNetwork><Request><Select>").size(), 1u) << "one refresh at once";
    EXPECT_EQ(DV_InitNetWorkService(), MSDK_ERROR_INITIALIZED);
    EXPECT_EQ(DV_GetRFInfo(&a, &b, &c), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(a, 6u);
    EXPECT_EQ(b, 0u);
    EXPECT_EQ(c, 1u);
    EXPECT_EQ(DV_GetRFInfo(&a, nullptr, &c), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_SetCregMode(1), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_SetDomainAttachMode(1), MSDK_ERROR_SUCCESS);
    uint32_t mode = 3;
    EXPECT_EQ(DV_GetNetworkSelectionMode(&mode), MSDK_ERROR_NOT_SUPPORTED);
    // The worker refreshes every 20th tick; its period is changed while no worker runs.
    EXPECT_EQ(DV_UninitNetWorkService(), MSDK_ERROR_SUCCESS);
    sdk_network_tick_ms = 5;
    EXPECT_EQ(DV_InitNetWorkService(), MSDK_ERROR_SUCCESS);
    EXPECT_TRUE(SdkTest::waitFor([] { return xmlBodies("<CurrentNetwork><Request><Select>").size() >= 3; }));
    EXPECT_EQ(DV_UninitNetWorkService(), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_UninitNetWorkService(), MSDK_ERROR_NOT_INITIALIZED);
}

TEST_F(SdkNetwork, WebformPictureFollowsThePollRecord)
{
    open(true, SDK_STATE_SIM_READY);
    ASSERT_EQ(DV_InitNetWorkService(), MSDK_ERROR_SUCCESS);
    {
        Serving s;
        ASSERT_EQ(s.rc, MSDK_ERROR_SUCCESS);
        EXPECT_EQ(s.reg, 0u);
        EXPECT_EQ(s.roaming, 2u);
        EXPECT_EQ(s.mcc, 0u);
        EXPECT_STREQ(s.name, "");
    }
    struct Row
    {
        const char *type;
        uint32_t rat;
        int32_t radioClass;
    } rows[] = {
        {"EDGE", 6, 0},
        {"HSDPA", 13, 1},
        {"DC HSPA+", 18, 1},
        {"LTE", 21, 2},
        {"G", 12, 3},
        {"4G", 18, 3},
        {"GSM", 5, 0},
        {"NO_SERVICE", 0, 3},
        {"LIMITED SERVICE", 1, 3},
        {"UMTS", 7, 1},
        {"WCDMA", 19, 3},
    };
    for (const auto &r : rows) {
        WfPollingInfo p = poll(r.type, 3, 0);
        sdk_steps.wf_network_update(&p);
        uint8_t signal = 0, second = 9;
        uint32_t rat = 99;
        EXPECT_EQ(DV_GetSignalStrength(&signal, &second, &rat), MSDK_ERROR_SUCCESS);
        EXPECT_EQ(rat, r.rat) << r.type;
        EXPECT_EQ(signal, 0xF1) << "low 8 bits";
        EXPECT_EQ(second, 0);
        DV_XrssiInfo x;
        memset(&x, 0, sizeof x);
        EXPECT_EQ(DV_GetXRSSIInfo(&x), MSDK_ERROR_SUCCESS);
        EXPECT_EQ(x.radioClass, r.radioClass) << r.type;
    }

    // Switching from LTE to 2G keeps the LTE readings.
    WfPollingInfo lte = poll("LTE", 3, 0), edge = poll("EDGE", 1, 2);
    sdk_steps.wf_network_update(&lte);
    edge.rssi = -80;
    sdk_steps.wf_network_update(&edge);
    DV_XrssiInfo x;
    EXPECT_EQ(DV_GetXRSSIInfo(&x), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(x.radioClass, 0);
    EXPECT_EQ(x.rssi, -80);
    EXPECT_EQ(x.lteRsrq, -11);
    EXPECT_EQ(x.lteRsrp, -95);
    EXPECT_EQ(x.lteSnr, 13);
    EXPECT_EQ(sdk_get_state(), SDK_STATE_SERVICE);

    Serving s;
    ASSERT_EQ(s.rc, MSDK_ERROR_SUCCESS);
    EXPECT_EQ(s.reg, 1u);
    EXPECT_EQ(s.cs, 1u);
    EXPECT_EQ(s.ps, 2u) << "CS_ONLY";
    EXPECT_EQ(s.ran, 2u);
    EXPECT_EQ(s.roaming, 0u);
    EXPECT_EQ(s.roamType, 0u);
    EXPECT_EQ(s.mcc, 262u);
    EXPECT_EQ(s.mnc, 7u);
    EXPECT_STREQ(s.name, "EDGE");
    EXPECT_STREQ(s.rplmn, "Operator One");
    Serving cut(3);
    EXPECT_EQ(std::string(cut.name, 4), "EDGz") << "cut to the size, no terminator";
    DV_CregInfo creg;
    memset(&creg, 'z', sizeof creg);
    EXPECT_EQ(DV_GetCregMode(&creg), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(creg.zero1 | creg.zero2, 0u);
    EXPECT_STREQ(creg.locationArea, "1A2B");
    EXPECT_STREQ(creg.cell, "00C0FFEE");

    WfPollingInfo lost = poll("UNKNOWN", 0, 0);
    sdk_steps.wf_network_update(&lost);
    EXPECT_EQ(sdk_get_state(), SDK_STATE_SIM_READY) << "service lost";
    Serving none;
    EXPECT_EQ(none.reg, 0u);
    EXPECT_EQ(none.cs + none.ps, 0u);
    EXPECT_EQ(none.roaming, 1u);

    uint32_t u;
    uint16_t w;
    char name[8];
    EXPECT_EQ(
        DV_GetServingNetwork(&u, &u, &u, &u, &u, &w, &w, 8, name, 8, nullptr, nullptr), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_GetCregMode(nullptr), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_GetXRSSIInfo(nullptr), MSDK_ERROR_INVALID_PARAMETER);
}

TEST_F(SdkNetwork, IceraDomainStatesFollowTheRegistration)
{
    open(true, SDK_STATE_SIM_READY, "DeviceTypeIsIcera=1\n");
    ASSERT_EQ(DV_InitNetWorkService(), MSDK_ERROR_SUCCESS);
    WfPollingInfo p = poll("HSDPA", 1, 0);
    sdk_steps.wf_network_update(&p);
    Serving s;
    EXPECT_EQ(s.cs, 1u);
    EXPECT_EQ(s.ps, 1u) << "the device said CS_ONLY";
}

TEST_F(SdkNetwork, XmlPictureFollowsTheRefresh)
{
    open(false, SDK_STATE_SIM_READY);
    xmlNetwork("", 100002);
    ASSERT_EQ(DV_InitNetWorkService(), MSDK_ERROR_SUCCESS);
    {
        Serving s;
        EXPECT_EQ(s.reg, 0u);
        EXPECT_EQ(s.roaming, 2u);
        EXPECT_EQ(s.mcc, 777u) << "no network code yet: not written";
    }
    struct Row
    {
        const char *inner;
        uint32_t rat;
        const char *text;
        uint32_t reg;
    } rows[] = {
        {"<State>Registered</State>", 7, "WCDMA", 1},
        {"<State>Registering</State><Bearer>HSPA+</Bearer>", 1, "Limited Service", 0},
        {"<State>Registered</State><Bearer>GSM</Bearer>", 5, "GSM", 1},
        {"<State>Registered</State><Bearer>GPRS</Bearer>", 5, "GPRS", 1},
        {"<State>Registered</State><Bearer>HSPA+</Bearer>", 7, "HSPA+", 1},
        {"<State>Registered</State><Bearer>EVDO Rev.0</Bearer>", 4, "EVDO Rev.0", 1},
        {"<State>Registered</State><Bearer>EVDO Rev.A</Bearer>", 3, "EVDO Rev.A", 1},
        {"<State>Registered</State><Bearer>TD_SCDMA</Bearer>", 8, "UNKNOW", 4},
        {"<State>Forbidden</State><Bearer>GSM</Bearer>", 1, "Limited Service", 0},
        {"<State>Registered</State><Bearer>LTE</Bearer>", 1, "Limited Service", 0},
    };
    for (const auto &r : rows) {
        xmlNetwork(r.inner);
        sdk_xml_network_refresh();
        Serving s;
        ASSERT_EQ(s.rc, MSDK_ERROR_SUCCESS);
        EXPECT_EQ(s.reg, r.reg) << r.inner;
        EXPECT_STREQ(s.name, r.text) << r.inner;
        uint32_t a, b, c;
        EXPECT_EQ(DV_GetRFInfo(&a, &b, &c), MSDK_ERROR_SUCCESS);
        EXPECT_EQ(a, r.rat) << r.inner;
        uint32_t expectDomain = r.rat == 1 || r.rat == 8 ? 0 : 1;
        EXPECT_EQ(s.cs, expectDomain) << r.inner;
    }
    EXPECT_EQ(sdk_get_state(), SDK_STATE_SIM_READY) << "last row has no service";

    struct Code
    {
        const char *plmn;
        uint16_t mcc, mnc;
    } codes[] = {{"26207", 262, 7}, {"310410", 310, 410}};
    for (const auto &c : codes) {
        xmlNetwork(std::string("<State>Registered</State><PLMN>") + c.plmn
            + "</PLMN><OperatorShorName>Op</OperatorShorName><Roaming>TRUE</Roaming>"
              "<SignalStrength>300</SignalStrength><LAC>77</LAC><CellID>88</CellID>");
        sdk_xml_network_refresh();
        Serving s;
        EXPECT_EQ(s.mcc, c.mcc) << c.plmn;
        EXPECT_EQ(s.mnc, c.mnc) << c.plmn;
        EXPECT_EQ(s.roaming, 0u);
        EXPECT_STREQ(s.rplmn, "Op");
        uint16_t mcc = 0, mnc = 0;
        char name[8];
        EXPECT_EQ(DV_GetHomeNetwork(&mcc, &mnc, sizeof name, name), MSDK_ERROR_SUCCESS);
        EXPECT_EQ(mcc, c.mcc);
        EXPECT_EQ(mnc, c.mnc);
        EXPECT_STREQ(name, "Op");
    }
    EXPECT_EQ(sdk_get_state(), SDK_STATE_SERVICE);
    uint8_t signal = 0, second = 1;
    uint32_t rat = 0;
    EXPECT_EQ(DV_GetSignalStrength(&signal, &second, &rat), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(signal, 300 & 0xFF);
    DV_CregInfo creg;
    EXPECT_EQ(DV_GetCregMode(&creg), MSDK_ERROR_SUCCESS);
    EXPECT_STREQ(creg.locationArea, "77");
    EXPECT_STREQ(creg.cell, "88");
    DV_XrssiInfo x;
    memset(&x, 'z', sizeof x);
    EXPECT_EQ(DV_GetXRSSIInfo(&x), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(x.radioClass, 0x7a7a7a7a) << "nothing written";

    // A failed refresh keeps the picture.
    xmlNetwork("<State>Registered</State><Bearer>GSM</Bearer>", 100003);
    sdk_xml_network_refresh();
    Serving s;
    EXPECT_STREQ(s.name, "WCDMA");
}

TEST_F(SdkNetwork, WebformHomeNetworkAsksTheSimUntilItAnswers)
{
    open(true, SDK_STATE_SIM_READY);
    ASSERT_EQ(DV_InitNetWorkService(), MSDK_ERROR_SUCCESS);
    uint16_t mcc = 9, mnc = 9;
    char name[16] = "keep";
    EXPECT_EQ(DV_GetHomeNetwork(&mcc, &mnc, sizeof name, name), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(mcc, 9u) << "a failed query writes nothing";
    EXPECT_STREQ(name, "keep");
    modem().setText("hplmn", "Telekom DE");
    modem().setText("msisdn", "");
    modem().setText("hmcc", "262");
    modem().setText("hmnc", "01");
    modem().setText("sim_imsi", "262011234567890");
    modem().setText("sim_iccid", "8949");
    EXPECT_EQ(DV_GetHomeNetwork(&mcc, &mnc, sizeof name, name), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(mcc, 262u);
    EXPECT_EQ(mnc, 1u);
    EXPECT_STREQ(name, "Telekom");
    modem().setText("hmcc", "999");
    EXPECT_EQ(DV_GetHomeNetwork(&mcc, &mnc, sizeof name, name), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(mcc, 262u) << "kept after the first answer";
    auto asked = requestsTo("webform_get_cmd_process");
    size_t simQueries = 0;
    for (const auto &r : asked)
        simQueries += r.body.find("hplmn") != std::string::npos;
    EXPECT_EQ(simQueries, 2u);
    EXPECT_EQ(DV_GetHomeNetwork(&mcc, nullptr, sizeof name, name), MSDK_ERROR_INVALID_PARAMETER);
}

TEST_F(SdkNetwork, WebformTimeAndServiceProviderName)
{
    open(true, SDK_STATE_SIM_READY);
    ASSERT_EQ(DV_InitNetWorkService(), MSDK_ERROR_SUCCESS);
    char time[64] = "old";
    EXPECT_EQ(DV_GetCurrentNetworkTime(time), MSDK_ERROR_FALSE);
    EXPECT_STREQ(time, "old");
    modem().setText("sntp_current_time", "2026-12-17 07:30:00");
    EXPECT_EQ(DV_GetCurrentNetworkTime(time), MSDK_ERROR_SUCCESS);
    EXPECT_STREQ(time, "2026-12-17 07:30:00");
    modem().setText("sntp_current_time", std::string(100, '9'));
    EXPECT_EQ(DV_GetCurrentNetworkTime(time), MSDK_ERROR_FALSE) << "longer than the buffer";
    EXPECT_STREQ(time, "2026-12-17 07:30:00");

    uint32_t status = 5;
    DV_WCHAR spn[2] = {'x', 'x'};
    EXPECT_EQ(DV_GetSpnInfo(&status, 0, spn), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(spn[0], 'x');
    EXPECT_EQ(DV_GetSpnInfo(&status, 2, spn), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(spn[0], 0);
    EXPECT_EQ(spn[1], 'x');
}

} // namespace
