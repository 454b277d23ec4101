// Addresses, rates, byte totals, duration and bearer of a data session.
#include "SdkFamilyFixture.h"

extern "C" {
#include "sdk_data.h"
#include "sdk_network.h"
#include "sdk_transport.h"
}

using SdkTest::modem;

namespace {

const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new SdkTest::Environment);

class SdkDataCounters : public SdkTest::Family
{
protected:
    void TearDown() override
    {
        DV_UninitNetWorkService();
        DV_UninitDataService();
        Family::TearDown();
    }

    static void setConnectionInfo(long long tx, long long rx, long long time)
    {
        modem().setNumber("total_tx_bytes", tx * 10);
        modem().setNumber("total_rx_bytes", rx * 10);
        modem().setNumber("total_time", time * 10);
        modem().setNumber("realtime_tx_bytes", tx);
        modem().setNumber("realtime_rx_bytes", rx);
        modem().setNumber("realtime_time", time);
        modem().setNumber("realtime_tx_thrpt", 300);
        modem().setNumber("realtime_rx_thrpt", 700);
    }

    static void setDeviceInfo(const std::string &v4)
    {
        for (const char *key : {"imei", "web_version", "wa_inner_version", "hardware_version", "modem_highest_net_tech",
                 "MAX_Access_num", "SSID1", "AuthMode", "WPAPSK1", "lan_ipaddr", "ipv6_wan_ipaddr", "LocalDomain",
                 "model_name", "manufacturer", "modem_msn"})
            modem().setText(key, "x");
        modem().setText("wan_ipaddr", v4);
    }

    static void xmlNetworkState(const char *state)
    {
        modem().setXmlReply("CurrentNetwork", "Select",
            SdkTest::xmlReply("CurrentNetwork", "Select",
                std::string("<Network><State>") + state + "</State><Bearer>EDGE</Bearer></Network>"));
        sdk_xml_network_refresh();
    }
};

TEST_F(SdkDataCounters, QueriesAnswerOnlyWhileConnected)
{
    open(false);
    uint32_t u = 0, bearer = 0;
    uint64_t a = 0, b = 0;
    char mac[8];
    EXPECT_EQ(DV_GetByteTotals(&a, &b), MSDK_ERROR_NOT_INITIALIZED);
    ASSERT_EQ(DV_InitDataService(2), MSDK_ERROR_SUCCESS);
    xmlNetworkState("Connecting");
    EXPECT_EQ(DV_GetIPAddress(sizeof mac, mac, &u, &u, &u, &u, &u), MSDK_ERROR_DATA_DISCONNECTED);
    EXPECT_EQ(DV_GetConnectionRate(&u, &u), MSDK_ERROR_DATA_DISCONNECTED);
    EXPECT_EQ(DV_GetByteTotals(&a, &b), MSDK_ERROR_DATA_DISCONNECTED);
    EXPECT_EQ(DV_GetSessionDuration(&a), MSDK_ERROR_DATA_DISCONNECTED);
    EXPECT_EQ(DV_GetDormancyState(&u), MSDK_ERROR_DATA_DISCONNECTED);
    // The bearer needs the network service instead of a session.
    EXPECT_EQ(DV_GetDataBearerTechnology(&bearer), MSDK_ERROR_NOT_INITIALIZED);
    ASSERT_EQ(DV_InitNetWorkService(), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_GetDataBearerTechnology(&bearer), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(bearer, 6u);
    EXPECT_EQ(DV_GetDataBearerTechnology(nullptr), MSDK_ERROR_INVALID_PARAMETER);
}

TEST_F(SdkDataCounters, XmlCountersComeFromTheNewsPoll)
{
    open(false);
    ASSERT_EQ(DV_InitDataService(2), MSDK_ERROR_SUCCESS);
    xmlNetworkState("Connected");
    modem().setXmlReply("News", "Select",
        SdkTest::xmlReply("News", "Select",
            "<Transfer><CurrentConnectTime>77</CurrentConnectTime>"
            "<DataTransferBytesDownload>4000</DataTransferBytesDownload>"
            "<DataTransferBytesUpload>1500</DataTransferBytesUpload>"
            "<DataTransferRateDownloadBytesPerSecond>30"
            "</DataTransferRateDownloadBytesPerSecond>"
            "<DataTransferRateUploadBytesPerSecond>20"
            "</DataTransferRateUploadBytesPerSecond></Transfer>"));
    sdk_news_poll();
    uint64_t tx = 0, rx = 0, duration = 0;
    uint32_t txRate = 0, rxRate = 0, dormancy = 0;
    EXPECT_EQ(DV_GetByteTotals(&tx, nullptr), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_GetByteTotals(&tx, &rx), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(tx, 1500u);
    EXPECT_EQ(rx, 4000u);
    EXPECT_EQ(DV_GetConnectionRate(&txRate, &rxRate), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(txRate, 20u);
    EXPECT_EQ(rxRate, 30u);
    EXPECT_EQ(DV_GetConnectionRate(nullptr, nullptr), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_GetSessionDuration(&duration), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(duration, 77u);
    EXPECT_EQ(DV_GetDormancyState(&dormancy), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(dormancy, 2u);

    // No address source in this back-end: everything reads zero.
    char mac[12];
    memset(mac, 'z', sizeof mac);
    uint32_t v4 = 1, mask = 1, dhcp = 1, server = 1, gateway = 1;
    EXPECT_EQ(DV_GetIPAddress(8, mac, &v4, &mask, &dhcp, &server, &gateway), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(std::string(mac, 12), std::string(8, '\0') + "zzzz");
    EXPECT_EQ(v4 | mask | dhcp | server | gateway, 0u);
    char v6[4] = {'z', 'z', 'z', 'z'};
    EXPECT_EQ(DV_GetIPAddressIPv6(4, v6, 0, nullptr), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(v6[0], 'z');

    xmlNetworkState("Disconnected");
    sdk_news_poll();
    modem().setXmlReply("News", "Select", SdkTest::xmlReply("News", "Select", ""));
    xmlNetworkState("Connected");
    EXPECT_EQ(DV_GetByteTotals(&tx, &rx), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(tx + rx, 0u) << "a disconnected poll clears the counters";
}

TEST_F(SdkDataCounters, WebformDeviceTotalsNeverGoDownWithinASession)
{
    open(true, SDK_STATE_SIM_READY, "GetStatisticType=1\n");
    ASSERT_EQ(DV_InitDataService(2), MSDK_ERROR_SUCCESS);
    setDeviceInfo("10.64.1.9");
    setConnectionInfo(5000, 9000, 42);
    sdk_steps.wf_connection_state(2);
    sdk_steps.wf_counter_refresh();
    uint64_t tx = 0, rx = 0, duration = 0;
    uint32_t txRate = 0, rxRate = 0;
    EXPECT_EQ(DV_GetByteTotals(&tx, &rx), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(tx, 5000u);
    EXPECT_EQ(rx, 9000u);
    EXPECT_EQ(DV_GetSessionDuration(&duration), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(duration, 42u) << "the device's own value, unchanged";
    EXPECT_EQ(DV_GetConnectionRate(&txRate, &rxRate), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(txRate, 300u);
    EXPECT_EQ(rxRate, 700u);

    // The device restarts its counters: the totals stay until passed.
    setConnectionInfo(100, 20000, 43);
    sdk_steps.wf_counter_refresh();
    EXPECT_EQ(DV_GetByteTotals(&tx, &rx), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(tx, 5000u);
    EXPECT_EQ(rx, 20000u);

    // After a disconnect they start again from the device's values.
    sdk_steps.wf_connection_state(1);
    sdk_steps.wf_counter_refresh();
    sdk_steps.wf_connection_state(2);
    sdk_steps.wf_counter_refresh();
    EXPECT_EQ(DV_GetByteTotals(&tx, &rx), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(tx, 100u);

    // A missing key leaves the fields read before it.
    modem().removeKey("realtime_time");
    sdk_steps.wf_counter_refresh();
    EXPECT_EQ(DV_GetSessionDuration(&duration), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(duration, 0u);
    EXPECT_EQ(DV_GetByteTotals(&tx, &rx), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(rx, 20000u);

    uint32_t v4 = 0;
    char mac[100];
    EXPECT_EQ(DV_GetIPAddress(sizeof mac, mac, &v4, nullptr, nullptr, nullptr, nullptr), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(v4, 0x0A400109u);
}

TEST_F(SdkDataCounters, WebformAdapterCountersCountTheSessionTraffic)
{
    sdk_traffic_tick_ms = 10;
    auto adapter = [](unsigned long long rx, unsigned long long tx) {
        SdkTest::writeFile(SdkTest::devicesDir() + "network-adapters.ini",
            "[Adapter]\nHardwareId=USB\\VID_F9D2&PID_1403&MI_00\n"
            "FriendlyName=Remote NDIS Modem\nDescription=Remote NDIS Modem\n"
            "Gateway=127.0.0.1\nRxBytes="
                + std::to_string(rx) + "\nTxBytes=" + std::to_string(tx) + "\nUp=1\n");
    };
    adapter(1000, 500);
    open(true);
    ASSERT_EQ(DV_InitDataService(2), MSDK_ERROR_SUCCESS);
    sdk_steps.wf_connection_state(2);
    EXPECT_TRUE(sdk_own_traffic_enabled());
    adapter(5001000, 2000500);
    uint64_t tx = 0, rx = 0;
    ASSERT_TRUE(SdkTest::waitFor(
        [&] { return DV_GetByteTotals(&tx, &rx) == MSDK_ERROR_SUCCESS && rx > 4000000 && tx > 1000000; }));
    // The SDK's own requests to the device are not user traffic.
    EXPECT_LE(rx, 5000000u);
    EXPECT_LE(tx, 2000000u);
    uint64_t duration = 1;
    EXPECT_EQ(DV_GetSessionDuration(&duration), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(duration % 1000, 0u) << "milliseconds from whole seconds";

    sdk_steps.wf_connection_state(1);
    EXPECT_FALSE(sdk_own_traffic_enabled()) << "the counter thread ends with the session";
    EXPECT_EQ(DV_GetByteTotals(&tx, &rx), MSDK_ERROR_DATA_DISCONNECTED);
}

TEST_F(SdkDataCounters, WebformIpv6AddressNeedsRoomForItsTerminator)
{
    open(true);
    ASSERT_EQ(DV_InitDataService(2), MSDK_ERROR_SUCCESS);
    setDeviceInfo("10.0.0.1");
    modem().setText("ipv6_wan_ipaddr", "2001:db8::1");
    sdk_steps.wf_connection_state(6);
    char v6[32], gw[4] = {'z', 'z', 'z', 'z'};
    memset(v6, 'z', sizeof v6);
    EXPECT_EQ(DV_GetIPAddressIPv6(11, v6, sizeof gw, gw), MSDK_ERROR_STRING_SIZE_TOO_SMALL);
    EXPECT_EQ(v6[0], 'z');
    EXPECT_EQ(DV_GetIPAddressIPv6(12, v6, sizeof gw, gw), MSDK_ERROR_SUCCESS);
    EXPECT_STREQ(v6, "2001:db8::1");
    EXPECT_EQ(gw[0], '\0');
}

TEST_F(SdkDataCounters, WebformBearerOfTheNetworkType)
{
    open(true);
    ASSERT_EQ(DV_InitDataService(2), MSDK_ERROR_SUCCESS);
    for (const char *key : {"signalbar", "wan_csq", "network_provider", "ppp_status", "modem_main_state", "rmcc",
             "rmnc", "domain_stat", "cell_id"})
        modem().setText(key, "1");
    struct Row
    {
        const char *type;
        uint32_t bearer;
    } rows[] = {{"EDGE", 6}, {"HSPA+", 18}, {"4G", 18}, {"H", 17}, {"LTE", 6}, {"WCDMA", 19}, {"HSDPA", 13},
        {"GPRS", 12}, {"2G", 20}, {"UMTS", 7}, {"NO SERVICE", 0}, {"LIMITED_SERVICE", 1}, {"HSUPA+", 16}, {"xyz", 0}};
    for (const auto &r : rows) {
        modem().setText("network_type", r.type);
        uint32_t bearer = 99;
        EXPECT_EQ(DV_GetDataBearerTechnology(&bearer), MSDK_ERROR_SUCCESS) << r.type;
        EXPECT_EQ(bearer, r.bearer) << r.type;
    }
    modem().removeKey("cell_id");
    uint32_t bearer = 99;
    EXPECT_EQ(DV_GetDataBearerTechnology(&bearer), MSDK_ERROR_FALSE);
    EXPECT_EQ(bearer, 99u);
}

} // namespace
