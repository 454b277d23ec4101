/*
 * Tests the decision whether a drive may autoplay, and the watcher thread that declines supported
 * devices as they arrive. The fixture switches to simulated devices and sends the shared logger to
 * a file under the test root. The outcome is largely read by counting lines in that file. Devices,
 * logger and suppress list belong to the whole process, so they are put back after each case.
 */
#include "Facade/AutoPlay.h"

#include "TestRoot.h"

#include "System/Logger.h"

#include "Platform/Devices.h"

#include <QFile>

using Tovik::Network::AutoPlayDecider;
using Tovik::Network::AutoPlayWatchDog;

namespace {

class AutoPlayTest : public RootedTest
{
protected:
    void SetUp() override
    {
        Platform::Devices::UseSimulated();
        Tovik::System::Logger* logger = Tovik::System::Logger::GetInstance();
        logger->SetFilename(root_.File(QStringLiteral("client.log")));
        logger->SetLogEnabled(true);
    }
    void TearDown() override
    {
        Tovik::System::Logger::GetInstance()->SetLogEnabled(false);
        Tovik::Network::SetSuppressAutorunDeviceList({});
        Platform::Devices::UseMachine();
    }
    // Flushes first, so that lines still waiting are in the file. An unreadable file gives an
    // empty text, in which a check for a missing line would pass, so the cases also count lines
    // that must be there.
    QString Log()
    {
        Tovik::System::Logger::GetInstance()->Flush(10000);
        QFile file(root_.File(QStringLiteral("client.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The vendor and product ids decide whether the suppress list matches, and the port is what
    // the log names as the drive.
    static Platform::DeviceInterface Modem(const QString& vid, const QString& pid, const QString& port)
    {
        Platform::DeviceInterface device;
        device.deviceClass = QStringLiteral("Modem");
        device.vid = vid;
        device.pid = pid;
        device.mi = QStringLiteral("00");
        device.serial = QStringLiteral("7&1");
        device.friendlyName = QStringLiteral("Modem");
        device.port = port;
        return device;
    }
};

}

TEST_F(AutoPlayTest, DecisionTable)
{
    const QString drive = QStringLiteral("E:\\");
    const QString parent = QStringLiteral("USBSTOR\\CDROM&VEN_X&PROD_Y&REV_1\\7&1");
    struct Case
    {
        QStringList parents;
        QStringList suppressed;
        bool allowed;
    };
    // An entry matches when its normalised form is part of a normalised parent, and one matching
    // parent is enough. Prod_Y is found in the parent and refuses the drive, Prod_Z is not.
    // Without parents there is nothing to match, so autoplay is allowed.
    const QList<Case> cases = {
        {{parent}, {QStringLiteral("\\\\?\\USBSTOR#CdRom&Ven_X&Prod_Y")}, false},
        {{parent}, {}, true},
        {{parent}, {QStringLiteral("\\\\?\\USBSTOR#CdRom&Ven_X&Prod_Z")}, true},
        // An entry that normalises to nothing matches every drive.
        {{parent}, {QStringLiteral("\\\\?\\USB#")}, false},
        {{QStringLiteral("IDE\\CDROM"), parent}, {QStringLiteral("usbstor#cdrom&ven_x")}, false},
        {{}, {QStringLiteral("")}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.allowed, AutoPlayDecider::AllowAutoPlay(drive, c.parents, c.suppressed))
            << c.parents.join(QLatin1Char(';')).toStdString() << " / "
            << c.suppressed.join(QLatin1Char(';')).toStdString();
    // Normalising drops "USB" and the backslashes, which is why REV_1 and 7&1 run together.
    EXPECT_EQ(QStringLiteral("STORCDROM&VEN_X&PROD_Y&REV_17&1"), AutoPlayDecider::Normalize(parent));
    const QString log = Log();
    EXPECT_EQ(5, log.count(QStringLiteral("AutoPlayHandler: Device IDs for CdRom E:\\ are ")));
    // One line for each refused row: the first, the fourth and the fifth.
    EXPECT_EQ(3, log.count(QStringLiteral("AutoPlayHandler: disabling autorun for drive E:\\")));
}

TEST_F(AutoPlayTest, WatchDogDeclinesArrivingSupportedDevicesAndStopsWithoutHanging)
{
    Tovik::Network::SetSuppressAutorunDeviceList({QStringLiteral("\\\\?\\USB#VID_F9D2&PID_1506")});
    auto watchDog = std::make_unique<AutoPlayWatchDog>();
    watchDog->Start();
    EXPECT_TRUE(watchDog->IsRunning());
    // Start does not wait for the thread: devices present before it watches count as known.
    ASSERT_TRUE(watchDog->WaitForWatching(30000));
    // The modem that is not on the list arrives first, so its absence from the log means something
    // once the second one has been declined.
    ASSERT_TRUE(Platform::Devices::AddSimulated(QStringLiteral("other"), Modem("FFFE", "0031", "/dev/ttyS90")));
    ASSERT_TRUE(Platform::Devices::AddSimulated(QStringLiteral("supported"), Modem("F9D2", "1506", "/dev/ttyS91")));
    ASSERT_TRUE(watchDog->WaitForDeclined(1, 30000));
    watchDog->Stop();
    // A repeated stop must do no harm; the single "finished" line below confirms it.
    watchDog->Stop();
    watchDog.reset();
    const QString log = Log();
    EXPECT_EQ(1, log.count(QStringLiteral("disabling autorun for drive /dev/ttyS91")));
    EXPECT_FALSE(log.contains(QStringLiteral("disabling autorun for drive /dev/ttyS90")));
    EXPECT_EQ(1, log.count(QStringLiteral("AutoPlayHandler: finished")));
}

TEST_F(AutoPlayTest, WatchDogRestartsAndADestructorRightAfterStartReturns)
{
    {
        AutoPlayWatchDog watchDog;
        for (int round = 0; round < 3; ++round) {
            watchDog.Start();
            // A second start while running must not create a second thread. Three rounds and the
            // object below make four, and the log must show four starts and four ends.
            watchDog.Start();
            EXPECT_TRUE(watchDog.IsRunning());
            watchDog.Stop();
        }
    }
    {
        AutoPlayWatchDog started;
        // No stop follows: the destructor has to end a thread that may have barely begun.
        started.Start();
    }
    const QString log = Log();
    EXPECT_EQ(4, log.count(QStringLiteral("AutoPlayHandler: started")));
    EXPECT_EQ(4, log.count(QStringLiteral("AutoPlayHandler: finished")));
}

// The client stops the watcher before its statics go, which the thread uses: the stop returns only
// once the thread has ended, at any point of its start.
TEST_F(AutoPlayTest, StopReturnsOnlyOnceTheThreadHasEnded)
{
    AutoPlayWatchDog watchDog;
    for (int round = 1; round <= 20; ++round) {
        watchDog.Start();
        // Odd rounds stop right after the start, even ones once the thread is watching.
        if (round % 2 == 0) {
            ASSERT_TRUE(watchDog.WaitForWatching(30000));
        }
        watchDog.Stop();
        // The log keeps growing over the rounds, so the count equals the round. It is read
        // straight after Stop and would fall short if the thread were still running.
        ASSERT_EQ(round, Log().count(QStringLiteral("AutoPlayHandler: finished"))) << "round " << round;
    }
}
