/*
 * Checks how the wired device chooses an adapter, turns connection status into a device state and
 * reports address changes, against a simulated clock, network table and connection list. Machine
 * writes what the platform shows, Start creates the device and routes its events into journal_,
 * and Next triggers one refresh and returns the first entry it adds. Machine comes before Start,
 * and calling it again later changes what the running device finds at its next refresh.
 */
#include "FakeDevice.h"
#include "TestRoot.h"

#include "Network/Private/Ethernet/EthernetDevice.h"
#include "Platform/Clock.h"
#include "Platform/NetConnections.h"
#include "Platform/Network.h"
#include "Platform/Testing.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Tovik::Network;
using Platform::NetConnection;
using Tovik::Network::Private::EthernetDevice;

namespace {

// The MAC is given as hex text, so "001122334455" becomes six bytes and "0102" only two. An empty
// address leaves the adapter without any IPv4 address.
Platform::NetworkAdapter Adapter(unsigned index, const QString& id, const char* mac, const QString& address)
{
    Platform::NetworkAdapter a;
    a.index = index;
    a.id = id;
    a.description = id + QStringLiteral(" adapter");
    a.physicalAddress = QByteArray::fromHex(mac);
    a.up = true;
    if (!address.isEmpty())
        a.ipv4Addresses << address;
    return a;
}

NetConnection Connection(const QString& id, const QString& name, int status = NetConnection::Connected)
{
    NetConnection c;
    c.id = id;
    c.deviceName = name;
    c.status = status;
    return c;
}

class EthernetDeviceTest : public RootedTest
{
protected:
    void SetUp() override
    {
        Platform::Clock::UseSimulated(1000000);
        Platform::NetConnections::UseSimulated();
    }

    void TearDown() override
    {
        // The device is deleted before the platform is reset, so it never runs against anything
        // but the simulation.
        delete device_;
        Platform::Testing::Reset();
    }

    // Adapters eth0..ethN-1 at indexes 1..N, each with an address; the default route over routeIndex.
    void Machine(const std::vector<NetConnection>& connections, unsigned routeIndex = 0,
        const QString& address = QStringLiteral("10.0.0.5"))
    {
        Platform::SimulatedNetwork table;
        // Indexes start at 1, which leaves routeIndex 0 free to mean that the table has no route.
        // With {vm, real}, a routeIndex of 2 sends the route over real.
        unsigned index = 1;
        for (const NetConnection& c : connections)
            table.adapters.push_back(
                Adapter(index++, c.id, c.id == QLatin1String("nomac") ? "0102" : "001122334455", address));
        if (routeIndex != 0)
            table.routes = {{0, 0, routeIndex, 10, 0}};
        Platform::Network::UseSimulated(table);
        ASSERT_TRUE(Platform::NetConnections::WriteSimulated(connections));
    }

    void Start()
    {
        device_ = EthernetDevice::CreateInstance(nullptr);
        // Subscribing before the device starts keeps the journal from missing what the start
        // itself raises.
        subscriptions_.On(device_->DeviceStateChanged, [this](DEVICE_KIND, DEVICE_STATE s) {
            // Cuts off the 13 characters of the prefix, so the tests compare short names such as
            // "Connected".
            journal_.Add(DeviceStateHelper::DEVICE_STATE_ToString(s).mid(int(strlen("DEVICE_STATE_"))));
        });
        subscriptions_.On(
            device_->IpAddressChanged, [this](DEVICE_KIND, QString ip) { journal_.Add(QStringLiteral("IP ") + ip); });
        device_->Start();
    }

    // The state raised by the next refresh of the state.
    QString Next(bool refresh = false)
    {
        // The count is taken before the refresh, so older entries cannot be mistaken for the
        // answer. With 3 entries present it waits for a fourth and returns the one at position 3.
        // If none comes, the expectation fails and value() gives an empty string instead of
        // reading past the end. A refresh must therefore raise a state even when it has not
        // changed.
        const int count = journal_.Entries().size();
        if (refresh)
            device_->Refresh(false);
        else
            device_->RefreshDeviceState();
        EXPECT_TRUE(journal_.WaitForCount(count + 1));
        return journal_.Entries().value(count);
    }

    Subscriptions subscriptions_;
    Journal journal_;
    // Owned by the fixture. A test that deletes it early sets it to null, so that TearDown does
    // not delete it twice.
    EthernetDevice* device_ = nullptr;
};

TEST_F(EthernetDeviceTest, ChoosesPreferredThenRoutedThenFirstRealAdapter)
{
    struct Case
    {
        const char* what;
        QString preferred;
        unsigned routeIndex;
        std::vector<NetConnection> connections;
        QString chosen;
        bool automatic;
    };
    const NetConnection real = Connection(QStringLiteral("b-real"), QStringLiteral("Realtek PCIe GbE"));
    const NetConnection vm = Connection(QStringLiteral("a-vm"), QStringLiteral("VMware Virtual Ethernet Adapter"));
    const NetConnection vpn = Connection(QStringLiteral("c-vpn"), QStringLiteral("Cisco AnyConnect"));
    const NetConnection tap = Connection(QStringLiteral("d-tap"), QStringLiteral("TAP-Win32 Adapter V9"));
    // "A-VM" selects a-vm, so ids match regardless of case, and the preference beats the route
    // over b-real. Once the preferred adapter is missing, the route wins even though it leads to a
    // virtual adapter. With neither, a-vm is first by key but virtual, so b-real is taken. Among
    // virtual adapters alone the lowest key decides, not the order in which they were listed.
    const Case cases[] = {
        {"preferred and present", QStringLiteral("A-VM"), 2, {vm, real}, QStringLiteral("a-vm"), false},
        {"preferred missing: the routed one", QStringLiteral("gone"), 1, {vm, real}, QStringLiteral("a-vm"), true},
        {"no route: the first real in key order", QString(), 0, {vm, real, vpn}, QStringLiteral("b-real"), true},
        {"only virtual ones: the first key", QString(), 0, {tap, vpn, vm}, QStringLiteral("a-vm"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine(c.connections, c.routeIndex);
        Start();
        if (!c.preferred.isEmpty())
            device_->SetPreferredAdapterId(c.preferred);
        Next(true);
        EXPECT_EQ(c.chosen, device_->GetDeviceInfo().GetCurrentAdapterId());
        EXPECT_EQ(c.automatic, device_->GetDeviceInfo().IsAdapterAutoSelected());
        // Virtual adapters lose only in the choice; they are still listed as available.
        EXPECT_EQ(int(c.connections.size()), device_->GetDeviceInfo().GetAvailableAdapters().size());
        // Each row needs a new device, because a preference or choice kept from the previous row
        // could decide the next one.
        delete device_;
        device_ = nullptr;
        journal_.Clear();
    }
}

TEST_F(EthernetDeviceTest, LeavesOutWhatIsNotAnEthernetLan)
{
    // The four connections share status and address and differ in one property each: the media
    // type, the object class or a MAC of two bytes. The three rejected ids sort before z-real, so
    // key order alone would not lead to the expected adapter.
    NetConnection dialup = Connection(QStringLiteral("a-dialup"), QStringLiteral("Dial-up"));
    dialup.mediaType = 1;
    NetConnection bridge = Connection(QStringLiteral("b-bridge"), QStringLiteral("Bridge"));
    bridge.uiObjectClass = QStringLiteral("A6098E79-9C50-4F87-8973-5FB4532C93D8");
    Machine({dialup, bridge, Connection(QStringLiteral("nomac"), QStringLiteral("Odd")),
        Connection(QStringLiteral("z-real"), QStringLiteral("Intel Ethernet"))});
    Start();
    EXPECT_EQ(QStringLiteral("Connected"), Next(true));
    EXPECT_EQ(QStringList{QStringLiteral("z-real")}, device_->GetDeviceInfo().GetAvailableAdapters().keys());
    // The model name comes from the adapter's description that Adapter() builds, not from the
    // connection's device name "Intel Ethernet".
    EXPECT_EQ(QStringLiteral("z-real adapter"), device_->GetDeviceInfo().GetModelName());
    EXPECT_EQ(QStringLiteral("00:11:22:33:44:55"), device_->GetDeviceInfo().GetMacAddress());
}

TEST_F(EthernetDeviceTest, MapsConnectionStatusToDeviceState)
{
    struct Case
    {
        int status;
        const char* address;
        const char* state;
    };
    // The rows run in order on one device, and the second depends on the first: status 13 must
    // repeat the SoftwareOff left by status 0. In the last two rows the address matters: with a
    // link-local 169.254 address or none, the device is still obtaining its IP.
    const Case cases[] = {
        {0, "10.0.0.5", "SoftwareOff"},
        {13, "10.0.0.5", "SoftwareOff"}, // unknown status: the stored state stays
        {7, "10.0.0.5", "Scanning"},
        {3, "10.0.0.5", "Scanning"},
        {2, "10.0.0.5", "Connected"},
        {9, "10.0.0.5", "Connected"},
        {1, "169.254.3.4", "ObtainingIp"},
        {12, "", "ObtainingIp"},
    };
    Machine({Connection(QStringLiteral("eth0"), QStringLiteral("Intel Ethernet"), 0)});
    Start();
    Next(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Replaces the simulated machine under the running device, which sees the new status and
        // address only through the refresh in Next().
        Machine({Connection(QStringLiteral("eth0"), QStringLiteral("Intel Ethernet"), c.status)}, 0,
            QString::fromLatin1(c.address));
        EXPECT_EQ(QString::fromLatin1(c.state), Next());
    }
}

TEST_F(EthernetDeviceTest, TurnsTheLinkDownAndUp)
{
    Machine({Connection(QStringLiteral("eth0"), QStringLiteral("Intel Ethernet"))});
    Start();
    EXPECT_EQ(QStringLiteral("Connected"), Next(true));
    ASSERT_TRUE(device_->TurnOff());
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("SoftwareOff")));
    // Reads the connection list directly, to show that TurnOff changed the link itself and not
    // just the device's own state.
    NetConnection link;
    ASSERT_TRUE(Platform::NetConnections::Find(QStringLiteral("eth0"), link));
    EXPECT_EQ(int(NetConnection::Disconnected), link.status);
    // Without clearing, the wait below would be met at once by the Connected entry of the first
    // refresh.
    journal_.Clear();
    ASSERT_TRUE(device_->TurnOn());
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("Connected")));
}

TEST_F(EthernetDeviceTest, TurningWithoutAnAdapterFails)
{
    // With no connections there is no adapter to act on, so the state is Absent and both calls
    // must return false.
    Machine({});
    Start();
    EXPECT_EQ(QStringLiteral("Absent"), Next(true));
    EXPECT_FALSE(device_->TurnOn());
    EXPECT_FALSE(device_->TurnOff());
}

TEST_F(EthernetDeviceTest, ReportsAnAddressChangeOnlyWhileConnecting)
{
    Machine({Connection(QStringLiteral("eth0"), QStringLiteral("Intel Ethernet"), 0)});
    Start();
    EXPECT_EQ(QStringLiteral("SoftwareOff"), Next(true));
    Machine({Connection(QStringLiteral("eth0"), QStringLiteral("Intel Ethernet"), 0)}, 0, QStringLiteral("10.0.0.9"));
    device_->ProcessGlobalIpAddressChanged();
    EXPECT_EQ(QStringLiteral("SoftwareOff"), Next());
    EXPECT_FALSE(journal_.Entries().contains(QStringLiteral("IP 10.0.0.9")));

    Machine({Connection(QStringLiteral("eth0"), QStringLiteral("Intel Ethernet"))}, 0, QStringLiteral("10.0.0.9"));
    // Next() returns the first new entry, so this also shows that no IP line comes ahead of the
    // state.
    EXPECT_EQ(QStringLiteral("Connected"), Next());
    Machine({Connection(QStringLiteral("eth0"), QStringLiteral("Intel Ethernet"))}, 0, QStringLiteral("10.0.0.10"));
    device_->ProcessGlobalIpAddressChanged();
    EXPECT_TRUE(journal_.WaitFor(QStringLiteral("IP 10.0.0.10")));
}

}
