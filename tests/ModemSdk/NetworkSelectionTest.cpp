// Network selection: technology preference, band lock, selection mode, scan and
// manual or automatic registration in both back-ends.
#include "SdkFamilyFixture.h"

#include <future>

extern "C" {
#include "sdk_network.h"
}

using SdkTest::modem;

namespace {

const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new SdkTest::Environment);

// In the XML back-end each wait step lets the news poll run once.
void pollNewsWhileWaiting(unsigned) { sdk_news_poll(); }

class SdkNetworkSelection : public SdkTest::Family
{
protected:
    void SetUp() override
    {
        Family::SetUp();
        sdk_selection_period_ms = 10;
    }
    void TearDown() override
    {
        DV_UninitNetWorkService();
        Family::TearDown();
    }
    void start(bool webform)
    {
        open(webform, SDK_STATE_SERVICE);
        ASSERT_EQ(DV_InitNetWorkService(), MSDK_ERROR_SUCCESS);
    }
};

TEST_F(SdkNetworkSelection, WebformTechnologyPreference)
{
    start(true);
    uint32_t pref = 77;
    EXPECT_EQ(DV_GetNetworkPreference(&pref), MSDK_ERROR_FALSE) << "no net_select";
    EXPECT_EQ(pref, 77u);
    struct Row
    {
        const char *text;
        uint32_t value;
    } rows[] = {
        {"Only_LTE", 9}, {"Only_GSM", 3}, {"", 5}, {"NETWORK_auto", 0}, {"WCDMA_preferred", 2}, {"something", 0}};
    for (const auto &r : rows) {
        modem().setText("net_select", r.text);
        EXPECT_EQ(DV_GetNetworkPreference(&pref), MSDK_ERROR_SUCCESS);
        EXPECT_EQ(pref, r.value) << r.text;
    }
    EXPECT_EQ(DV_SetNetworkPreference(10), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_SetNetworkPreference(5), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_SetNetworkPreference(9), MSDK_ERROR_SUCCESS);
    auto sets = setRequests("SET_BEARER_PREFERENCE");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].body, "webformId=SET_BEARER_PREFERENCE&BearerPreference=");
    EXPECT_EQ(sets[1].form.at("BearerPreference"), "Only_LTE");
    modem().setCommandResult("SET_BEARER_PREFERENCE", "fail");
    EXPECT_EQ(DV_SetNetworkPreference(1), MSDK_ERROR_FALSE);
}

TEST_F(SdkNetworkSelection, WebformBandLockAndSelectionMode)
{
    start(true);
    uint32_t mask = 5;
    EXPECT_EQ(DV_GetNetworkBandPreference(&mask), MSDK_ERROR_FALSE);
    struct Row
    {
        const char *lte, *wcdma;
        uint32_t mask;
    } rows[] = {{"0x80", "", 0x80}, {"80", "0x1", 0x80}, {"", "0x400", 0x400}, {"", "", 0}, {"0x100000001", "", 1}};
    for (const auto &r : rows) {
        modem().setText("lte_band_lock", r.lte);
        modem().setText("wcdma_band_lock", r.wcdma);
        EXPECT_EQ(DV_GetNetworkBandPreference(&mask), MSDK_ERROR_SUCCESS);
        EXPECT_EQ(mask, r.mask) << r.lte << "/" << r.wcdma;
    }
    EXPECT_EQ(DV_SetNetworkBandPreference(0x1f), MSDK_ERROR_SUCCESS);
    auto sets = setRequests("SET_BEARER_PREFERENCE");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].body,
        "webformId=SET_BEARER_PREFERENCE&BearerPreference=Only_LTE"
        "&lte_band_lock=0x1f&wcdma_band_lock=");

    uint32_t mode = 9;
    EXPECT_EQ(DV_GetNetworkSelectionMode(&mode), MSDK_ERROR_FALSE);
    EXPECT_EQ(mode, 0u) << "written even when the key is missing";
    modem().setText("net_select_mode", "manual_select");
    EXPECT_EQ(DV_GetNetworkSelectionMode(&mode), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(mode, 5u);
    EXPECT_EQ(DV_GetNetworkSelectionMode(nullptr), MSDK_ERROR_INVALID_PARAMETER);
}

TEST_F(SdkNetworkSelection, WebformScanWritesNoMoreThanTheCapacity)
{
    start(true);
    std::string contents;
    for (int i = 0; i < 60; ++i)
        contents += (i ? ";" : "") + std::to_string(i % 4) + ",Net " + std::to_string(i) + ","
            + std::to_string(26200 + i) + ",2";
    contents += ";1,A name that is longer than twenty,26299,7";
    modem().setText("m_netselect_contents", contents);
    modem().setText("m_netselect_status", "manual_selected");
    std::vector<DV_NetworkScanEntry> entries(51);
    memset(entries.data(), 0x5a, entries.size() * sizeof entries[0]);
    uint32_t count = 50;
    EXPECT_EQ(DV_ScanNetwork(entries.data(), &count), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(count, 50u);
    EXPECT_EQ(entries[50].status, 0x5a5a5a5au) << "nothing beyond the capacity";
    EXPECT_EQ(entries[1].status, 1u);
    EXPECT_STREQ(entries[1].shortName, "Net 1");
    EXPECT_STREQ(entries[1].networkCode, "26201");
    EXPECT_EQ(entries[1].accessTechnology, 2u);
    EXPECT_EQ(entries[1].id, 0) << "the webform list has no id";
    EXPECT_EQ(setRequests("SCAN_NETWORK").size(), 1u);

    modem().setText("m_netselect_contents", "1,A name that is longer than twenty,26299,7");
    count = 5;
    EXPECT_EQ(DV_ScanNetwork(entries.data(), &count), MSDK_ERROR_SUCCESS);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(std::string(entries[0].shortName, 19), "A name that is long");
    EXPECT_EQ(entries[0].accessTechnology, 7u);

    modem().setCommandResult("SCAN_NETWORK", "fail");
    count = 5;
    EXPECT_EQ(DV_ScanNetwork(entries.data(), &count), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(count, 0u);
    sdk_set_state(SDK_STATE_ONLINE);
    EXPECT_EQ(DV_ScanNetwork(entries.data(), &count), MSDK_ERROR_SIM_NOT_READY);
}

TEST_F(SdkNetworkSelection, WebformScanEndsWhenTheServiceStops)
{
    start(true);
    modem().setText("m_netselect_status", "manual_selecting");
    DV_NetworkScanEntry entries[4];
    uint32_t count = 4;
    auto scan = std::async(std::launch::async, [&] { return DV_ScanNetwork(entries, &count); });
    ASSERT_TRUE(SdkTest::waitFor([] {
        for (const auto &r : modem().requests())
            if (r.body.find("m_netselect_status") != std::string::npos)
                return true;
        return false;
    }));
    uint32_t reg = 0, u;
    uint16_t w;
    char name[8], rplmn[8];
    EXPECT_EQ(DV_GetServingNetwork(&reg, &u, &u, &u, &u, &w, &w, 8, name, 8, rplmn, nullptr), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(reg, 2u) << "searching";
    EXPECT_EQ(DV_UninitNetWorkService(), MSDK_ERROR_SUCCESS);
    ASSERT_EQ(scan.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(scan.get(), MSDK_ERROR_FALSE);
    EXPECT_EQ(count, 0u);
}

TEST_F(SdkNetworkSelection, WebformManualAndAutomaticRegistration)
{
    start(true);
    struct Row
    {
        const char *result;
        DV_RESULT rc;
    } rows[] = {{"manual_success", MSDK_ERROR_SUCCESS}, {"manual_fail", MSDK_ERROR_FALSE},
        {"manual_registing", MSDK_ERROR_FALSE}}; // gives up after 65 steps
    for (const auto &r : rows) {
        modem().setText("m_netselect_result", r.result);
        EXPECT_EQ(DV_SetNetworkRegistrationMode(1, "26201&x=1", 0, 2), r.rc) << r.result;
    }
    auto sets = setRequests("SET_NETWORK");
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0].form.at("NetworkNumber"), "26201&x=1");
    EXPECT_EQ(sets[0].form.at("Rat"), "2");
    EXPECT_EQ(sets[0].form.count("x"), 0u);
    EXPECT_EQ(DV_SetNetworkRegistrationMode(2, "26201", 0, 2), MSDK_ERROR_FALSE);
    EXPECT_EQ(DV_SetNetworkRegistrationMode(0, "", 0, 0), MSDK_ERROR_SUCCESS);
    auto prefs = setRequests("SET_BEARER_PREFERENCE");
    ASSERT_EQ(prefs.size(), 1u);
    EXPECT_EQ(prefs[0].form.at("BearerPreference"), "NETWORK_auto");
}

TEST_F(SdkNetworkSelection, XmlPreferenceAndBand)
{
    start(false);
    modem().setXmlReply("Device", "Select",
        SdkTest::xmlReply("Device", "Select",
            "<CurrentRadioAccessTechnology>G3Only"
            "</CurrentRadioAccessTechnology>"));
    uint32_t pref = 0;
    EXPECT_EQ(DV_GetNetworkPreference(&pref), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(pref, 4u);
    EXPECT_EQ(DV_SetNetworkPreference(9), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_SetNetworkPreference(3), MSDK_ERROR_SUCCESS);
    auto updates = xmlBodies("<Device><Request><Update>");
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_NE(updates[0].find("<CurrentRadioAccessTechnology>G3Preferred<"), std::string::npos);
    EXPECT_NE(updates[1].find("<CurrentRadioAccessTechnology>GprsOnly<"), std::string::npos);
    modem().setXmlReply("Device", "Select", SdkTest::xmlReply("Device", "Select", "", 3));
    EXPECT_EQ(DV_GetNetworkPreference(&pref), MSDK_ERROR_FALSE);
    uint32_t mask = 42;
    EXPECT_EQ(DV_GetNetworkBandPreference(&mask), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(mask, 42u);
    EXPECT_EQ(DV_SetNetworkBandPreference(1), MSDK_ERROR_SUCCESS);
    EXPECT_TRUE(xmlBodies("band").empty());
}

const char kNetworks[] = "<Network id=\"11\"><PLMN>26201</PLMN><OperatorShorName>One</OperatorShorName>"
                         "<OperatorFullName>Operator One</OperatorFullName><hapiNetworkType>G2</hapiNetworkType>"
                         "<State>Registered</State></Network>"
                         "<Network id=\"12\"><PLMN>26202</PLMN><OperatorShorName>Two</OperatorShorName>"
                         "<State>Forbidden</State></Network>"
                         "<Network id=\"13\"><PLMN>26203</PLMN><State>Disconnected</State></Network>"
                         "<Network id=\"14\"><PLMN>26204</PLMN></Network>";

TEST_F(SdkNetworkSelection, XmlScanAndManualSelection)
{
    start(false);
    sdk_sleep_ms = pollNewsWhileWaiting;
    modem().setXmlReply("Networks", "Select", SdkTest::xmlReply("Networks", "Select", kNetworks));
    modem().setXmlReply("News", "Select",
        SdkTest::xmlReply("News", "Select",
            "<Connection><SearchNetworkResult>Success"
            "</SearchNetworkResult><CurrNetworkUpdateResult>Success"
            "</CurrNetworkUpdateResult></Connection>"));
    DV_NetworkScanEntry entries[3];
    memset(entries, 0x5a, sizeof entries);
    uint32_t count = 2;
    EXPECT_EQ(DV_ScanNetwork(entries, &count), MSDK_ERROR_SUCCESS);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(entries[0].id, 11);
    EXPECT_STREQ(entries[0].networkCode, "26201");
    EXPECT_STREQ(entries[0].shortName, "One");
    EXPECT_STREQ(entries[0].fullName, "Operator One");
    EXPECT_EQ(entries[0].accessTechnology, 0u);
    EXPECT_EQ(entries[0].status, 2u);
    EXPECT_EQ(entries[1].accessTechnology, 2u);
    EXPECT_EQ(entries[1].status, 3u);
    EXPECT_EQ(entries[2].status, 0x5a5a5a5au);
    EXPECT_EQ(xmlBodies("<SearchAvailableNetworks>").size(), 1u);

    struct Row
    {
        const char *code;
        uint32_t status, act;
        const char *id;
    } rows[] = {{"26201", 2, 0, "11"}, {"26203", 0, 2, "13"}, {"26204", 1, 2, "14"}, {"26201", 0, 0, "-1"}};
    for (const auto &r : rows) {
        modem().clearRequests();
        EXPECT_EQ(DV_SetNetworkRegistrationMode(1, r.code, r.status, r.act), MSDK_ERROR_SUCCESS);
        auto updates = xmlBodies("<CurrentNetwork><Request><Update>");
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_NE(updates[0].find(std::string("<Network id=\"") + r.id + "\""), std::string::npos)
            << r.code << " " << r.status;
    }
    modem().setXmlReply("News", "Select",
        SdkTest::xmlReply("News", "Select",
            "<Connection><CurrNetworkUpdateResult>Fail"
            "</CurrNetworkUpdateResult></Connection>"));
    EXPECT_EQ(DV_SetNetworkRegistrationMode(1, "26201", 2, 0), MSDK_ERROR_FALSE);
    // A device that never answers: the caller gets up after the waits.
    modem().setXmlReply("News", "Select", SdkTest::xmlReply("News", "Select", ""));
    EXPECT_EQ(DV_SetNetworkRegistrationMode(1, "26201", 2, 0), MSDK_ERROR_FALSE);

    // A success kept from an earlier selection is not taken for a new one.
    modem().setXmlReply("News", "Select",
        SdkTest::xmlReply("News", "Select",
            "<Connection><CurrNetworkUpdateResult>Success"
            "</CurrNetworkUpdateResult></Connection>"));
    sdk_news_poll();
    modem().setXmlReply("News", "Select", SdkTest::xmlReply("News", "Select", ""));
    sdk_sleep_ms = [](unsigned) {};
    EXPECT_EQ(DV_SetNetworkRegistrationMode(1, "26201", 2, 0), MSDK_ERROR_FALSE);
    sdk_sleep_ms = pollNewsWhileWaiting;

    modem().setXmlReply("Networks", "Select", SdkTest::xmlReply("Networks", "Select", "", 7));
    count = 2;
    EXPECT_EQ(DV_ScanNetwork(entries, &count), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(count, 0u);
    modem().clearRequests();
    EXPECT_EQ(DV_SetNetworkRegistrationMode(0, "", 0, 0), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(xmlBodies("<CurrentRadioAccessTechnology>G3Preferred<").size(), 1u);
}

} // namespace
