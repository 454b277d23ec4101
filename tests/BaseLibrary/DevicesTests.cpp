#include "TestRoot.h"

#include "Platform/Devices.h"
#include "Platform/Paths.h"
#include "Platform/Testing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <poll.h>

#include <vector>

using namespace Platform;

namespace {

struct ParseCase
{
    const char* text;
    bool valid;
    const char* instanceId;
};

TEST(DevicesTest, ParsesDeviceFilesIntoInstanceIds)
{
    const ParseCase cases[] = {
        {"class=Ports\nvid=12D1\npid=1506\nmi=02\nserial=7&1A2B&0&0002\nfriendlyName=PC UI\nport=/dev/pts/3\n", true,
            "USB\\VID_12D1&PID_1506&MI_02\\7&1A2B&0&0002"},
        {"class=Modem\r\nvid=12d1\r\npid=1c05\r\nserial=A1\r\n", true, "USB\\VID_12D1&PID_1C05\\A1"},
        {"class=Net\nvid=0408\npid=EA42\nserial=x\nunknown=ignored\n", true, "USB\\VID_0408&PID_EA42\\x"},
        {"class=Disk\nvid=12D1\npid=1506\nserial=A\n", false, ""},
        {"class=Ports\nvid=12D\npid=1506\nserial=A\n", false, ""},
        {"class=Ports\nvid=12D1\npid=15G6\nserial=A\n", false, ""},
        {"class=Ports\nvid=12D1\npid=1506\nmi=2\nserial=A\n", false, ""},
        {"class=Ports\nvid=12D1\npid=1506\n", false, ""},
        {"class=Ports\nvid=12D1\npid=1506\nserial=a#b\n", false, ""},
        {"class=Ports\nvid=12D1\npid=1506\nserial=..\\..\\x\n", false, ""},
        {"", false, ""},
    };
    for (const ParseCase& c : cases) {
        DeviceInterface device;
        ASSERT_EQ(c.valid, Devices::ParseDeviceFile(c.text, &device)) << c.text;
        if (c.valid) {
            EXPECT_EQ(QString::fromLatin1(c.instanceId), Devices::InstanceId(device)) << c.text;
        }
    }
}

// The machine's devices are looked up only below a USB bus; these are the places sysfs gives.
TEST(DevicesTest, OnlyDevicesBelowAUsbBusAreLookedUp)
{
    const struct
    {
        const char* syspath;
        bool below;
    } cases[] = {
        {"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0", true},
        {"/sys/devices/pci0000:00/0000:00:14.0/usb2/2-3/2-3.1/2-3.1:1.4/net/wwan0", true},
        {"/sys/devices/platform/vhci_hcd.0/usb3/3-1/3-1:1.2/tty/ttyACM0", true},
        {"/sys/devices/virtual/tty/tty0", false},
        {"/sys/devices/virtual/net/lo", false},
        {"/sys/devices/platform/serial8250/tty/ttyS0", false},
        {"/sys/devices/pci0000:00/0000:00:03.0/net/eth0", false},
        {"/sys/devices/pci0000:00/0000:00:1f.0/usbmisc/ttyX", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.below, Devices::IsBelowUsbBus(QLatin1String(c.syspath))) << c.syspath;
}

// Where a class folder's entries sit is what resolving every element of their paths gives: for
// the machine's own entries, and for the forms sysfs uses (a relative link, an absolute one, a plain
// folder) in a tree of the case's own.
TEST(DevicesTest, ClassEntriesSitWhereTheirCanonicalPathIs)
{
    QStringList entries;
    for (const char* subsystem : {"tty", "net"}) {
        const QDir folder(QStringLiteral("/sys/class/") + QLatin1String(subsystem));
        for (const QFileInfo& entry : folder.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            entries << entry.filePath();
    }
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    const QDir root(QDir(tree.path()).canonicalPath());
    ASSERT_TRUE(root.mkpath(QStringLiteral("devices/bus/usb1/1-2/tty/ttyUSB0")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("class/tty/plain")));
    ASSERT_TRUE(QFile::link(QStringLiteral("../../devices/bus/usb1/1-2/tty/ttyUSB0"),
        root.filePath(QStringLiteral("class/tty/relative"))));
    ASSERT_TRUE(QFile::link(
        root.filePath(QStringLiteral("devices/bus/usb1")), root.filePath(QStringLiteral("class/tty/absolute"))));
    for (const char* name : {"relative", "absolute", "plain"})
        entries << root.filePath(QStringLiteral("class/tty/") + QLatin1String(name));
    for (const QString& entry : entries)
        EXPECT_EQ(QFileInfo(entry).canonicalFilePath(), Devices::ClassEntryPath(entry)) << entry.toStdString();
}

TEST(DevicesTest, InterfaceNameIsTheNotificationFormOfTheInstanceId)
{
    DeviceInterface device;
    ASSERT_TRUE(Devices::ParseDeviceFile("class=Ports\nvid=12D1\npid=1506\nmi=02\nserial=7&1A\nport=/dev/pts/1\n"
                                         "friendlyName=HUAWEI Mobile Connect - 3G PC UI Interface\n",
        &device));
    EXPECT_EQ(QStringLiteral("\\\\?\\USB#VID_12D1&PID_1506&MI_02#7&1A#{86E0D1E0-8089-11D0-9CE4-08003E301F73}"),
        Devices::InterfaceName(device));
    EXPECT_EQ(QStringLiteral("HUAWEI Mobile Connect - 3G PC UI Interface"), device.friendlyName);
    EXPECT_EQ(QStringLiteral("/dev/pts/1"), device.port);
    EXPECT_EQ(QStringLiteral("Ports"), device.deviceClass);
}

class DeviceMonitorTest : public RootedTest
{
protected:
    void TearDown() override { Platform::Testing::Reset(); }

    static DeviceInterface Device(const char* deviceClass, const char* mi, const char* serial, const char* port = "")
    {
        DeviceInterface device;
        device.deviceClass = QLatin1String(deviceClass);
        device.vid = QStringLiteral("12D1");
        device.pid = QStringLiteral("1506");
        device.mi = QLatin1String(mi);
        device.serial = QLatin1String(serial);
        device.port = QLatin1String(port);
        return device;
    }

    // A file that is not one the tree's writers make.
    void Write(const QString& name, const QByteArray& text)
    {
        ASSERT_TRUE(Paths::EnsureDir(Paths::DevicesDir()));
        QSaveFile file(Paths::DevicesDir() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        ASSERT_TRUE(file.commit());
    }

    // Waits for the monitor to report at least count changes of the simulated tree.
    std::vector<std::pair<bool, DeviceInterface>> Collect(DeviceMonitor& monitor, size_t count)
    {
        std::vector<std::pair<bool, DeviceInterface>> events;
        while (events.size() < count) {
            pollfd pfd{monitor.Fd(), POLLIN, 0};
            if (::poll(&pfd, 1, 10000) <= 0)
                break;
            monitor.Dispatch([&](bool arrived, const DeviceInterface& device) {
                if (device.source.startsWith(Paths::DevicesDir()))
                    events.emplace_back(arrived, device);
            });
        }
        return events;
    }
};

TEST_F(DeviceMonitorTest, FileAppearingAndVanishingIsArrivalAndRemoval)
{
    ASSERT_TRUE(Devices::AddSimulated(QStringLiteral("old"), Device("Ports", "", "OLD")));
    DeviceMonitor monitor;
    ASSERT_TRUE(monitor.Start());

    Write(QStringLiteral("ignored.txt"), "class=Ports\nvid=12D1\npid=1506\nserial=TXT\n");
    Write(QStringLiteral("bad.dev"), "class=Ports\nvid=nothex\n");
    ASSERT_TRUE(Devices::AddSimulated(QStringLiteral("new"), Device("Modem", "01", "NEW")));
    auto events = Collect(monitor, 1);
    ASSERT_EQ(1u, events.size());
    EXPECT_TRUE(events[0].first);
    EXPECT_EQ(QStringLiteral("USB\\VID_12D1&PID_1506&MI_01\\NEW"), Devices::InstanceId(events[0].second));

    ASSERT_TRUE(Devices::RemoveSimulated(QStringLiteral("old")));
    events = Collect(monitor, 1);
    ASSERT_EQ(1u, events.size());
    EXPECT_FALSE(events[0].first);
    EXPECT_EQ(QStringLiteral("USB\\VID_12D1&PID_1506\\OLD"), Devices::InstanceId(events[0].second));

    // Rewritten with other contents: the old device goes, the new one comes.
    ASSERT_TRUE(Devices::AddSimulated(QStringLiteral("new"), Device("Modem", "01", "NEWER")));
    events = Collect(monitor, 2);
    ASSERT_EQ(2u, events.size());
    EXPECT_FALSE(events[0].first);
    EXPECT_EQ(QStringLiteral("NEW"), events[0].second.serial);
    EXPECT_TRUE(events[1].first);
    EXPECT_EQ(QStringLiteral("NEWER"), events[1].second.serial);
}

TEST_F(DeviceMonitorTest, EnumerationListsTheSimulatedTree)
{
    ASSERT_TRUE(Devices::AddSimulated(QStringLiteral("a"), Device("Ports", "02", "A", "/dev/pts/7")));
    ASSERT_TRUE(Devices::AddSimulated(QStringLiteral("b"), Device("Net", "01", "B", "wwan0")));
    Write(QStringLiteral("c.dev.tmp"), "class=Net\nvid=12D1\npid=1506\nmi=01\nserial=C\n");
    EXPECT_FALSE(Devices::AddSimulated(QStringLiteral("../escape"), Device("Net", "01", "D")));
    EXPECT_FALSE(Devices::AddSimulated(QStringLiteral("bad"), Device("Net", "01", "with/slash")));
    // Only the simulated tree: whatever hardware this machine has stays out.
    Devices::UseSimulated();
    ASSERT_TRUE(Devices::IsSimulated());
    QStringList ids;
    for (const DeviceInterface& device : Devices::Enumerate())
        ids << Devices::InstanceId(device) + QLatin1Char(' ') + device.port;
    EXPECT_EQ(QStringList() << QStringLiteral("USB\\VID_12D1&PID_1506&MI_02\\A /dev/pts/7")
                            << QStringLiteral("USB\\VID_12D1&PID_1506&MI_01\\B wwan0"),
        ids);
}

// The list is read once, then follows the tree's changes: what a look returns is what a fresh
// enumeration would, and a reset starts over.
TEST_F(DeviceMonitorTest, DeviceListFollowsTheTreeAfterOneEnumeration)
{
    Devices::UseSimulated();
    auto serials = [](const QList<DeviceInterface>& devices) {
        QStringList out;
        for (const DeviceInterface& device : devices)
            out << device.serial;
        out.sort();
        return out.join(QLatin1Char(','));
    };
    ASSERT_TRUE(Devices::AddSimulated(QStringLiteral("a"), Device("Ports", "02", "A")));
    DeviceList list;
    EXPECT_EQ(serials(list.Current()), QStringLiteral("A"));

    ASSERT_TRUE(Devices::AddSimulated(QStringLiteral("b"), Device("Ports", "01", "B")));
    ASSERT_TRUE(Devices::RemoveSimulated(QStringLiteral("a")));
    ASSERT_TRUE(Devices::AddSimulated(QStringLiteral("c"), Device("Net", "01", "C")));
    ASSERT_TRUE(Devices::AddSimulated(QStringLiteral("c"), Device("Net", "01", "C2")));
    EXPECT_EQ(serials(list.Current()), QStringLiteral("B,C2"));
    EXPECT_EQ(serials(list.Current()), serials(Devices::Enumerate()));

    list.Reset();
    ASSERT_TRUE(Devices::RemoveSimulated(QStringLiteral("b")));
    EXPECT_EQ(serials(list.Current()), QStringLiteral("C2"));
}

}
