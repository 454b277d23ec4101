// One set of sample files, read through the C core and through the C++ modules under a test root.
#include "Platform/Devices.h"
#include "Platform/Network.h"
#include "Platform/Paths.h"
#include "Platform/Registry.h"
#include "Platform/Testing.h"

#include "lunetra_adapter_table.h"
#include "lunetra_registry.h"

#include "TestRoot.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

using namespace Platform;

namespace {

// Gives each test its own copies of the samples, since the tests write to the hive and remove
// files. gtest builds a new fixture, and so a new root_, for every test.
class SampleFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reset has to come before SetRoot, because it also puts the root back. The folders
        // come next, as QFile::copy does not create them, and only then the files.
        Testing::Reset();
        Paths::SetRoot(root_.Path());
        ASSERT_TRUE(Paths::EnsureDir(Paths::MachineConfigDir()));
        ASSERT_TRUE(Paths::EnsureDir(Paths::DevicesDir()));
        Copy("machine.hive", Registry::HivePath(Registry::LocalMachine));
        Copy("modem.dev", Paths::DevicesDir() + "/modem.dev");
        Copy("network-adapters.ini", Network::SimulatedTableFile());
    }
    void TearDown() override { Testing::Reset(); }

    // A failed ASSERT in here leaves only Copy, and SetUp goes on to the next file. gtest still
    // skips the test body after a fatal failure during SetUp. The literals join at compile time,
    // so LUNETRA_SAMPLES_DIR must be a quoted string.
    static void Copy(const char* sample, const QString& to)
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral(LUNETRA_SAMPLES_DIR "/") + sample, to)) << sample;
    }

    // Outlives TearDown, so the modules are reset while the folder's owner still exists.
    TestRoot root_;
};

TEST_F(SampleFilesTest, TheCoreAndTheModulesReadTheSameHive)
{
    char text[256];
    // The key and the value name are written in another case here than in the calls below, and
    // both find the same value: lookups ignore case. The core's getters return 1 when the value
    // was found.
    ASSERT_EQ(
        lunetra_registry_get_string(LUNETRA_HIVE_MACHINE, "software\\LUNETRA", "installdir", text, sizeof text), 1);
    EXPECT_STREQ(text, "/opt/lunetra internet");
    uint32_t retries = 0;
    ASSERT_EQ(lunetra_registry_get_dword(LUNETRA_HIVE_MACHINE, "Software\\Lunetra", "Retries", &retries), 1);
    EXPECT_EQ(retries, 3u);

    QString installDir;
    ASSERT_TRUE(Registry::GetString(Registry::LocalMachine, "Software\\Lunetra", "InstallDir", &installDir));
    EXPECT_EQ(installDir, QString("/opt/lunetra internet"));
    // The two halves differ, 1 above and 2 below, so a reader that lost the upper half would give
    // 2, and one that swapped them 0x200000001.
    uint64_t stamp = 0;
    ASSERT_TRUE(Registry::GetQword(Registry::LocalMachine, "Software\\Lunetra", "Stamp", &stamp));
    EXPECT_EQ(stamp, 0x100000002ull);
    // An empty name asks for the key's unnamed value.
    QString unnamed;
    ASSERT_TRUE(Registry::GetString(Registry::LocalMachine, "Software\\Lunetra", "", &unnamed));
    EXPECT_EQ(unnamed, QString("default@value"));
    Registry::Value odd;
    // Asked for in lower case, the value comes back under its stored spelling. Its data starts
    // with a zero byte, so it would be cut to nothing if handled as a C string.
    ASSERT_TRUE(Registry::GetValue(Registry::LocalMachine, "Software\\Lunetra", "odd name", &odd));
    EXPECT_EQ(odd.name, QString("Odd Name"));
    EXPECT_EQ(odd.data, QByteArray::fromHex("00ff10"));

    // A change from one side is seen by the other.
    ASSERT_TRUE(Registry::SetDword(Registry::LocalMachine, "Software\\Lunetra", "Retries", 9));
    // The core has already read 3 for this value, so it must notice the change and not answer from
    // what it read before.
    ASSERT_EQ(lunetra_registry_get_dword(LUNETRA_HIVE_MACHINE, "Software\\Lunetra", "Retries", &retries), 1);
    EXPECT_EQ(retries, 9u);
    // The setter reports success with 0, unlike the getters' 1.
    ASSERT_EQ(lunetra_registry_set_string(LUNETRA_HIVE_MACHINE, "Software\\Lunetra", "Added", "from C"), 0);
    QString added;
    ASSERT_TRUE(Registry::GetString(Registry::LocalMachine, "Software\\Lunetra", "Added", &added));
    EXPECT_EQ(added, QString("from C"));
    // A value neither side wrote is still there after both have changed the hive.
    EXPECT_TRUE(Registry::GetString(Registry::LocalMachine, "Software\\Lunetra", "InstallDir", &installDir));
}

TEST_F(SampleFilesTest, TheCoreAndTheModulesReadTheSameDevicesAndAdapters)
{
    // The devices are switched to simulation by hand; the network further down is not, because
    // after a reset it is chosen from the table file that SetUp put under the root.
    Devices::UseSimulated();
    const QList<DeviceInterface> devices = Devices::Enumerate();
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].deviceClass, QString("Ports"));
    EXPECT_EQ(Devices::InstanceId(devices[0]), QString("USB\\VID_12D1&PID_1506&MI_02\\7&1A2B&0&0002"));
    EXPECT_EQ(devices[0].port, QString("/dev/pts/7"));

    auto table = std::make_unique<lunetra_adapter_table>();
    ASSERT_EQ(lunetra_adapter_table_read(table.get()), 1);
    ASSERT_EQ(table->adapter_count, 1);
    EXPECT_STREQ(table->adapters[0].hardware_id, "USB\\VID_F9D2&PID_1403&MI_00");

    std::vector<NetworkAdapter> adapters;
    ASSERT_TRUE(Network::ListAdapters(adapters, nullptr));
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_EQ(adapters[0].index, 4u);
    EXPECT_EQ(adapters[0].physicalAddress, QByteArray::fromHex("001E101F0A0B"));
    // More than 32 bits can hold: a counter cut to 32 bits would read 705032704.
    EXPECT_EQ(adapters[0].received64, 5000000000ull);
    EXPECT_EQ(adapters[0].hardwareId, QString("USB\\VID_F9D2&PID_1403&MI_00"));
    // Starts at a value no adapter in the table has, so the 4 must come from the call.
    unsigned index = 0;
    ASSERT_TRUE(Network::BestInterface(0x0A000005u, index, nullptr));
    EXPECT_EQ(index, 4u);
}

TEST_F(SampleFilesTest, AnOlderRegistryListIsMovedIntoTheMachineHiveOnce)
{
    // The list mixes a comment line, "Count = 1" with spaces and "0=" without, and all of them
    // must be understood.
    QFile legacy(Paths::DevicesDir() + "/registry.ini");
    ASSERT_TRUE(legacy.open(QIODevice::WriteOnly));
    legacy.write("; older store\n[SOFTWARE\\Rndis\\Enum]\nCount = 1\n0=USB\\VID_F9D2&PID_1403\\1\n"
                 "[Software\\Lunetra]\nRetries=5\n");
    legacy.close();

    uint32_t count = 0;
    // The first registry read is what moves the list, here through the core. Count was plain text
    // in the list and is still readable as a number.
    ASSERT_EQ(lunetra_registry_get_dword(LUNETRA_HIVE_MACHINE, "software\\rndis\\enum", "count", &count), 1);
    EXPECT_EQ(count, 1u);
    // With the list gone, a later read cannot bring its old values back over newer ones.
    EXPECT_FALSE(QFile::exists(legacy.fileName()));
    QString first;
    ASSERT_TRUE(Registry::GetString(Registry::LocalMachine, "SOFTWARE\\Rndis\\Enum", "0", &first));
    // Backslashes in the list are taken as they stand, not as escapes.
    EXPECT_EQ(first, QString("USB\\VID_F9D2&PID_1403\\1"));
    // Its values join what the hive held; the hive's others stay.
    QString retries;
    // Both sides hold Retries, 3 in the sample hive and 5 in the list, and the list wins.
    ASSERT_TRUE(Registry::GetString(Registry::LocalMachine, "Software\\Lunetra", "Retries", &retries));
    EXPECT_EQ(retries, QString("5"));
    QString installDir;
    EXPECT_TRUE(Registry::GetString(Registry::LocalMachine, "Software\\Lunetra", "InstallDir", &installDir));
}

TEST(PathsTest, FoldersFollowTheRootAndTheUsualPlacesWithoutOne)
{
    Testing::Reset();
    {
        // TestRoot sets the root by itself. The block ends before the checks without a root, so
        // that its root is gone by then.
        TestRoot root;
        EXPECT_EQ(Paths::Root(), root.Path());
        EXPECT_EQ(Paths::MachineConfigDir(), root.Path() + "/machine/config");
        EXPECT_EQ(Paths::DevicesDir(), root.Path() + "/devices");
        EXPECT_EQ(Paths::LocksDir(), root.Path() + "/run/locks");
        // A user's folders are named by the uid, as the run's cache is, whatever USER says (a
        // login shell sets it to the login name, and anyone may set it to another user's).
        const QByteArray savedUser = qgetenv("USER");
        // The empty string stands for USER being set but blank. For uid 1000 all three must give
        // users/1000/data under the root.
        for (const char* user : {"tester", "0", ""}) {
            qputenv("USER", user);
            const QString own = QStringLiteral("%1/users/%2/").arg(root.Path()).arg(::getuid());
            EXPECT_EQ(Paths::UserDataDir().toStdString(), (own + "data").toStdString()) << user;
            EXPECT_EQ(Paths::UserConfigDir().toStdString(), (own + "config").toStdString()) << user;
        }
        // qgetenv gives a null array for an unset variable and an empty one for a blank variable,
        // so isNull, not isEmpty, decides how to restore it. The environment belongs to the whole
        // process, and later tests would see what is left here.
        if (savedUser.isNull())
            qunsetenv("USER");
        else
            qputenv("USER", savedUser);
        // The root is cleaned when set, so that folder names can be joined to it with a single
        // slash.
        Paths::SetRoot(root.Path() + "/./sub//");
        EXPECT_EQ(Paths::Root(), root.Path() + "/sub");
    }
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/tmp/xdg-data");
    EXPECT_TRUE(Paths::Root().isEmpty());
    // XDG_DATA_HOME moves only the user's data; the devices and log folders keep their fixed
    // places.
    EXPECT_EQ(Paths::DevicesDir(), QString("/run/lunetra-internet/devices"));
    EXPECT_EQ(Paths::LogDir(), QString("/var/log/lunetra-internet"));
    EXPECT_EQ(Paths::UserDataDir(), QString("/tmp/xdg-data/lunetra-internet"));
    if (savedData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", savedData);
}

}
