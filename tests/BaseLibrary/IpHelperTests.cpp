#include "Network/IpHelper.h"

#include "LogCapture.h"
#include "TestPrograms.h"
#include "TestRoot.h"

#include "Platform/Network.h"

#include <QFile>
#include <QProcess>

#include <arpa/inet.h>

using Tovik::Network::IpHelper;

namespace {

Platform::NetworkAdapter Adapter(unsigned index, const char* id, const char* description, QByteArray mac, bool up)
{
    Platform::NetworkAdapter a;
    a.index = index;
    a.id = QString::fromLatin1(id);
    a.description = QString::fromLatin1(description);
    a.friendlyName = QStringLiteral("Connection %1").arg(index);
    a.physicalAddress = mac;
    a.up = up;
    return a;
}

class IpHelperTest : public RootedTest
{
protected:
    void SetUp() override
    {
        auto modem = Adapter(7, "{1A2B3C4D-0000-1111-2222-333344445555}", "Lunetra USB Modem",
            QByteArray::fromHex("001e101f0a0b"), true);
        modem.ipv4Addresses = QStringList{"10.64.12.7", "10.64.12.8"};
        modem.gateway = QStringLiteral("10.64.12.1");
        modem.received64 = 0x1234567890ULL;
        modem.sent64 = 0x2000000001ULL;
        modem.received32 = 0x34567890u;
        modem.sent32 = 0xFFFFFFF0u;
        modem.driverVersion = QStringLiteral("2.0.6.5");
        auto wifi = Adapter(3, "{9F9F9F9F-AAAA-BBBB-CCCC-DDDDEEEEFFFF}", "Wireless Network Adapter",
            QByteArray::fromHex("a0b1c2d3e4f5"), false);
        wifi.ipv4Addresses = QStringList{"192.168.1.20"};
        auto twin = Adapter(9, "{77777777-0000-1111-2222-333344445555}", "Lunetra USB Modem #2",
            QByteArray::fromHex("001e101f0a0c"), true);
        table_.adapters = {modem, wifi, twin};
        table_.routes = {{0x0A400C00u, 0xFFFFFF00u, 7, 10}, {0, 0, 3, 50}, {0, 0, 9, 20}};
        Platform::Network::UseSimulated(table_);
    }
    void TearDown() override { Platform::Network::UseMachine(); }

    Platform::SimulatedNetwork table_;
    LogCapture log_{root_.File("ip.log")};
};

}

TEST_F(IpHelperTest, AdaptersAreFoundByMacIdOrDescription)
{
    EXPECT_EQ(QStringLiteral("Lunetra USB Modem"), IpHelper::RetrieveAdapterName("00:1E:10:1F:0A:0B"));
    EXPECT_EQ(QStringLiteral("Wireless Network Adapter"), IpHelper::RetrieveAdapterName("A0:B1:C2:D3:E4:F5"));
    EXPECT_EQ(QString(), IpHelper::RetrieveAdapterName("00:1e:10:1f:0a:0b"));
    EXPECT_TRUE(log_.Text().contains("ERROR Cannot retrieve adapter name for device with MAC: 00:1e:10:1f:0a:0b"));

    EXPECT_EQ(
        QStringLiteral("{9F9F9F9F-AAAA-BBBB-CCCC-DDDDEEEEFFFF}"), IpHelper::RetrieveAdapterIdByAdapterName("wireless"));
    EXPECT_EQ(QStringLiteral("{9F9F9F9F-AAAA-BBBB-CCCC-DDDDEEEEFFFF}"),
        IpHelper::RetrieveAdapterIdByAdapterName("connection 3"));
    EXPECT_EQ(QString(), IpHelper::RetrieveAdapterIdByAdapterName("Network"));
    EXPECT_EQ(QStringLiteral("{1A2B3C4D-0000-1111-2222-333344445555}"), IpHelper::RetrieveAdapterIdByInterfaceIndex(7));
    EXPECT_EQ(QString(), IpHelper::RetrieveAdapterIdByInterfaceIndex(0));

    EXPECT_EQ(QStringLiteral("10.64.12.7"), IpHelper::RetrieveIpAddressByAdapterId("1a2b3c4d-0000"));
    EXPECT_EQ(QStringLiteral("192.168.1.20"), IpHelper::RetrieveIpAddress("A0:B1:C2:D3:E4:F5"));
    EXPECT_EQ(QStringLiteral("10.64.12.1"), IpHelper::RetrieveDefaultGateway("00:1E:10:1F:0A:0B"));
    EXPECT_EQ(QString(), IpHelper::RetrieveDefaultGateway("A0:B1:C2:D3:E4:F5"));
    EXPECT_TRUE(IpHelper::RetrieveConnectionStatusByAdapterId("{1A2B3C4D"));
    EXPECT_FALSE(IpHelper::RetrieveConnectionStatusByAdapterId("{9F9F9F9F"));
    EXPECT_FALSE(IpHelper::RetrieveConnectionStatusByAdapterId(""));

    QString text = log_.Text();
    EXPECT_TRUE(text.contains("      IpHelper: IP: 10.64.12.7")) << text.toStdString();
    EXPECT_TRUE(text.contains("      IpHelper: Gateway: 10.64.12.1")) << text.toStdString();
    EXPECT_TRUE(text.contains("ERROR Cannot retrieve Default Gateway address for device with MAC: A0:B1:C2:D3:E4:F5"));
}

TEST_F(IpHelperTest, FirstOfSeveralMatchesWinsAndTheDuplicateIsLoggedOnce)
{
    EXPECT_EQ(
        QStringLiteral("{1A2B3C4D-0000-1111-2222-333344445555}"), IpHelper::RetrieveAdapterIdByAdapterName("lunetra"));
    EXPECT_EQ(QStringLiteral("10.64.12.7"), IpHelper::RetrieveIpAddressByAdapterId("-0000-1111-2222-333344445555}"));
    QString text = log_.Text();
    EXPECT_EQ(2, text.count("IpHelper: Duplicate when matching the specified criteria"));
    EXPECT_TRUE(text.contains("ERROR IpHelper: Duplicate when matching the specified criteria (macAddress = , "
                              "adapterId = , description = lunetra)"))
        << text.toStdString();
}

TEST_F(IpHelperTest, TrafficComesFromTheCountersTheSystemHas)
{
    qint64 received = -1, sent = -1;
    ASSERT_TRUE(IpHelper::TryRetrieveTraffic("00:1E:10:1F:0A:0B", received, sent));
    EXPECT_EQ(0x1234567890LL, received);
    EXPECT_EQ(0x2000000001LL, sent);

    table_.counters64 = false;
    Platform::Network::UseSimulated(table_);
    ASSERT_TRUE(IpHelper::TryRetrieveTrafficByAdapterId("{1a2b3c4d", received, sent));
    EXPECT_EQ(0x34567890LL, received);
    EXPECT_EQ(0xFFFFFFF0LL, sent);

    received = sent = -1;
    EXPECT_FALSE(IpHelper::TryRetrieveTraffic("A0:B1:C2:D3:E4:F5", received, sent)); // down
    EXPECT_FALSE(IpHelper::TryRetrieveTraffic("", received, sent));
    EXPECT_FALSE(IpHelper::TryRetrieveTrafficByAdapterId("", received, sent));
    EXPECT_EQ(-1, received);
    EXPECT_EQ(-1, sent);

    table_.available = false;
    Platform::Network::UseSimulated(table_);
    EXPECT_FALSE(IpHelper::TryRetrieveTraffic("00:1E:10:1F:0A:0B", received, sent));
}

TEST_F(IpHelperTest, AdapterInfoFillsTheGivenOutputs)
{
    QString mac, version, description, third = "x", fifth = "y";
    EXPECT_TRUE(IpHelper::RetrieveAdapterInfoByAdapterId("{1A2B3C4D", &mac, &version, &third, &description, &fifth));
    EXPECT_EQ(QStringLiteral("00:1E:10:1F:0A:0B"), mac);
    EXPECT_EQ(QStringLiteral("2.0.6.5"), version);
    EXPECT_EQ(QStringLiteral("Lunetra USB Modem"), description);
    EXPECT_EQ(QStringLiteral("x"), third);
    EXPECT_EQ(QStringLiteral("y"), fifth);

    QString onlyVersion;
    EXPECT_FALSE(
        IpHelper::RetrieveAdapterInfoByAdapterId("{1A2B3C4D", nullptr, &onlyVersion, nullptr, nullptr, nullptr));
    EXPECT_EQ(QStringLiteral("2.0.6.5"), onlyVersion);
    EXPECT_FALSE(IpHelper::RetrieveAdapterInfoByAdapterId("{00000000", &mac, nullptr, nullptr, &description, nullptr));
}

TEST_F(IpHelperTest, RenewalAndRoutingGoToTheMatchingInterface)
{
    IpHelper::RefreshIpAddress("00:1E:10:1F:0A:0C");
    IpHelper::RefreshIpAddress("00:00:00:00:00:01");
    IpHelper::RefreshIpAddress("");
    EXPECT_EQ(std::vector<unsigned>{9}, Platform::Network::SimulatedRenewals());

    EXPECT_EQ(QStringLiteral("{1A2B3C4D-0000-1111-2222-333344445555}"),
        IpHelper::RetrieveAdapterIdForTargetHost("10.64.12.200"));
    EXPECT_EQ(QStringLiteral("{77777777-0000-1111-2222-333344445555}"),
        IpHelper::RetrieveAdapterIdForTargetHost("127.0.0.1"));
}

TEST_F(IpHelperTest, FailedAdapterListIsLoggedButAnEmptySearchAsksNothing)
{
    table_.listError = 111;
    Platform::Network::UseSimulated(table_);
    EXPECT_EQ(QString(), IpHelper::RetrieveAdapterIdByInterfaceIndex(0));
    EXPECT_FALSE(log_.Text().contains("GetAdaptersAddresses"));
    EXPECT_EQ(QString(), IpHelper::RetrieveAdapterIdByInterfaceIndex(7));
    EXPECT_TRUE(log_.Text().contains("ERROR GetAdaptersAddresses() failed. Error code: 111"));
}

TEST(IpHelperMachineTest, LoopbackAdapterIsListedWithItsAddressAndRoute)
{
    EXPECT_EQ(QStringLiteral("127.0.0.1"), IpHelper::RetrieveIpAddressByAdapterId("lo"));
    EXPECT_EQ(QStringLiteral("lo"), IpHelper::RetrieveAdapterIdForTargetHost("127.0.0.1"));
}

TEST(NetworkRoutesTest, RouteTableParsingAndLongestPrefix)
{
    const QByteArray table = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                             "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                             "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
                             "wwan0\t000C400A\t00000000\t0001\t0\t0\t5\t00FFFFFF\t0\t0\t0\n"
                             "wwan0\t00000000\t010C400A\t0003\t0\t0\t50\t00000000\t0\t0\t0\n"
                             "down0\t0000000B\t00000000\t0000\t0\t0\t0\t000000FF\t0\t0\t0\n";
    std::vector<Platform::NetworkAdapter> adapters(3);
    adapters[0].id = "eth0";
    adapters[0].index = 2;
    adapters[1].id = "wwan0";
    adapters[1].index = 5;
    adapters[2].id = "down0";
    adapters[2].index = 6;
    auto routes = Platform::Network::ParseRouteTable(table, adapters);
    ASSERT_EQ(4u, routes.size());
    EXPECT_EQ(0xC0A80000u, routes[1].destination);
    EXPECT_EQ(0xFFFFFF00u, routes[1].mask);
    EXPECT_EQ(0xC0A80001u, routes[0].gateway);
    EXPECT_EQ(0u, routes[1].gateway);

    struct Case
    {
        const char* address;
        unsigned index;
    } cases[] = {{"192.168.0.77", 2}, {"10.64.12.9", 5}, {"8.8.8.8", 5}, {"11.0.0.1", 5}};
    for (const Case& c : cases) {
        in_addr a;
        inet_aton(c.address, &a);
        EXPECT_EQ(c.index, Platform::Network::PickRoute(routes, ntohl(a.s_addr))) << c.address;
    }
    EXPECT_EQ(0u, Platform::Network::PickRoute({}, 1));
}

TEST(NetworkHostNameTest, OnlyFullHostNamesAreValid)
{
    struct Case
    {
        const char* name;
        bool valid;
    } cases[] = {{"update.example.com", true}, {"modem", true}, {"a-b.c1", true}, {"host.", true}, {"", false},
        {"bad name", false}, {"-a.com", false}, {"a-.com", false}, {"a..b", false}, {"under_score.com", false},
        {"10.0.0.1", false}, {"h\xC3\xA9.com", false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.valid, Platform::Network::IsValidHostName(QString::fromUtf8(c.name))) << c.name;
    EXPECT_FALSE(Platform::Network::IsValidHostName(QString(64, 'a') + ".com"));
}

// What another process sees when the table is kept as a file: written now, or in the older JSON
// form, which the first reader converts.
TEST(SimulatedTableFileTest, ProcessStartedOverATableFileSeesItsAdapters)
{
    const char json[] = R"({"counters64": true, "adapters": [
        {"index": 4, "id": "{AB}", "description": "Lunetra LTE Modem", "mac": "00:1E:10:1F:0A:0B", "up": true,
         "ipv4": ["10.0.0.2"], "gateway": "10.0.0.1", "received": 5000000000, "sent": 77}],
        "routes": [{"destination": "10.0.0.0", "mask": "255.255.255.0", "index": 4, "metric": 1}]})";
    for (bool older : {false, true}) {
        SCOPED_TRACE(older ? "JSON" : "table");
        TestRoot root;
        ASSERT_TRUE(Platform::Paths::EnsureDir(Platform::Paths::DevicesDir()));
        const QString jsonPath = Platform::Paths::DevicesDir() + "/network-adapters.json";
        if (older) {
            QFile file(jsonPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(json);
        } else {
            Platform::SimulatedNetwork table;
            Platform::NetworkAdapter adapter;
            adapter.index = 4;
            adapter.id = "{AB}";
            adapter.description = "Lunetra LTE Modem";
            adapter.physicalAddress = QByteArray::fromHex("001E101F0A0B");
            adapter.up = true;
            adapter.ipv4Addresses << "10.0.0.2";
            adapter.gateway = "10.0.0.1";
            adapter.received64 = 5000000000ull;
            adapter.sent64 = 77;
            table.adapters.push_back(adapter);
            table.routes.push_back({0x0A000000u, 0xFFFFFF00u, 4, 1, 0});
            ASSERT_TRUE(Platform::Network::WriteSimulatedTable(table));
        }

        QProcess process;
        process.start(TestProgramPath("TestAdapterLookup"), {root.Path(), "00:1E:10:1F:0A:0B"});
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(QByteArray("Lunetra LTE Modem|10.0.0.1|up|5000000000|77\n"), process.readAllStandardOutput());

        EXPECT_FALSE(QFile::exists(jsonPath));
        Platform::SimulatedNetwork table;
        ASSERT_TRUE(Platform::Network::ReadSimulatedTable(Platform::Network::SimulatedTableFile(), table));
        ASSERT_EQ(1u, table.routes.size());
        EXPECT_EQ(0x0A000000u, table.routes[0].destination);
        EXPECT_EQ(0xFFFFFF00u, table.routes[0].mask);
        EXPECT_EQ(4u, table.routes[0].interfaceIndex);
    }
}
