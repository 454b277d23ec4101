/*
 * Follows system notifications from their source to the registered devices: a device file written
 * or removed, or a simulated address change, must reach the fake back end's journal through the
 * watcher and the manager. The manager has to be started before the watcher, and the network watch
 * is switched to its simulated form for the length of each test.
 */
#include "../FakeDevice.h"

#include "TestRoot.h"

#include "Network/DeviceManager.h"
#include "Network/Private/SystemNotificationWatcher.h"
#include "Platform/NetworkWatch.h"
#include "Platform/Paths.h"

#include <QFile>
#include <QSaveFile>

#include <gtest/gtest.h>

using namespace Tovik::Network;

namespace {

class SystemNotificationWatcherTest : public RootedTest
{
protected:
    SystemNotificationWatcherTest()
        : backEnds_(&journal_)
        , manager_(DeviceManager::ThresholdsDelegate())
    {
        Platform::NetworkWatch::UseSimulated();
    }
    void TearDown() override
    {
        // The manager stops first, while the simulated watch is still in place. The switch is
        // global, so it must be set back for later tests.
        manager_.Stop();
        Platform::NetworkWatch::UseMachine();
    }

    void Write(const QString& name, const QByteArray& text)
    {
        ASSERT_TRUE(Platform::Paths::EnsureDir(Platform::Paths::DevicesDir()));
        // QSaveFile puts the finished file in place at commit, so the watcher can't pick up a
        // half-written description.
        QSaveFile file(Platform::Paths::DevicesDir() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        ASSERT_TRUE(file.commit());
    }

    // Declared first because backEnds_ keeps its address. Members are destroyed in reverse order,
    // so the journal outlives both the back ends and the manager.
    Journal journal_;
    FakeBackEnds backEnds_;
    DeviceManager manager_;
};

TEST_F(SystemNotificationWatcherTest, DeviceFilesAndAddressChangesReachTheStartedDevices)
{
    backEnds_.Add(DEVICE_KIND_ComPort);
    manager_.RegisterDevice(DEVICE_KIND_ComPort);
    manager_.Start();

    Private::SystemNotificationWatcher watcher(&manager_);
    ASSERT_TRUE(watcher.Start());

    const QString path =
        QStringLiteral("USB\\VID_12D1&PID_1506&MI_02\\WATCHED\\{86E0D1E0-8089-11D0-9CE4-08003E301F73}");
    Write(QStringLiteral("modem.dev"), "class=Ports\nvid=12D1\npid=1506\nmi=02\nserial=WATCHED\nport=/dev/pts/9\n");
    EXPECT_TRUE(journal_.WaitFor(QStringLiteral("7 Inserted ") + path));

    ASSERT_TRUE(QFile::remove(Platform::Paths::DevicesDir() + QStringLiteral("/modem.dev")));
    EXPECT_TRUE(journal_.WaitFor(QStringLiteral("7 Removed ") + path));

    ASSERT_TRUE(Platform::NetworkWatch::ChangeSimulatedAddresses());
    EXPECT_TRUE(journal_.WaitFor(QStringLiteral("7 IpChanged")));
    watcher.Stop();
}

TEST(SystemNotificationWatcherPathTest, InterfaceNamesBecomeDevicePaths)
{
    EXPECT_EQ(QStringLiteral("USB\\VID_0408&PID_EA42\\x\\{GUID}"),
        Private::SystemNotificationWatcher::ToDevicePath(QStringLiteral("\\\\?\\USB#VID_0408&PID_EA42#x#{GUID}")));
}

}
