#include "System/IO/Drive.h"

#include "ClockStepper.h"
#include "TestRoot.h"

#include "Platform/Clock.h"
#include "Platform/Desktop.h"
#include "Platform/Paths.h"
#include "Platform/Volumes.h"

#include <QDir>
#include <QFile>

using namespace Tovik::System::IO;

namespace {

const char kModemIds[] = "parent=USB\\VID_12D1&PID_1506&REV_0102&MI_00\nparent=USB\\VID_12D1&PID_1506&MI_00\n";

class DriveTest : public RootedTest
{
protected:
    void SetUp() override
    {
        QDir().mkpath(Platform::Volumes::SimulatedDir());
        // Written out of order: the letters still come sorted.
        AddVolume('E', QByteArray("type=cdrom\nready=1\n") + kModemIds);
        AddVolume('C', "type=fixed\nready=1\nmount=/\n");
        AddVolume('D', "type=cdrom\nready=0\n");
        AddVolume(
            'F', "type=removable\nready=1\nparent=USB\\VID_0781&PID_5567&REV_0100\nparent=USB\\VID_0781&PID_5567\n");
        AddVolume('G', "type=cdrom\nready=1\ninuse=1\n");
        AddVolume('H', "type=remote\nready=1\n");
    }
    void TearDown() override { Platform::Clock::UseMachine(); }
    void AddVolume(char letter, const QByteArray& text)
    {
        QFile f(Platform::Volumes::SimulatedDir() + QLatin1Char('/') + QLatin1Char(letter));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QByteArray VolumeFile(char letter)
    {
        QFile f(Platform::Volumes::SimulatedDir() + QLatin1Char('/') + QLatin1Char(letter));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
};

}

TEST_F(DriveTest, LettersComeInOrderWithTheirTypesAndReadiness)
{
    EXPECT_EQ(Drive::GetDrives(),
        (QVector<QChar>{QLatin1Char('C'), QLatin1Char('D'), QLatin1Char('E'), QLatin1Char('F'), QLatin1Char('G'),
            QLatin1Char('H')}));
    struct Case
    {
        char letter;
        DRIVE_TYPE type;
        bool ready;
    } cases[] = {
        {'C', DRIVE_TYPE_Fixed, true},
        {'D', DRIVE_TYPE_Cdrom, false},
        {'E', DRIVE_TYPE_Cdrom, true},
        {'F', DRIVE_TYPE_Removable, true},
        {'H', DRIVE_TYPE_Remote, true},
        {'Z', DRIVE_TYPE_NoRootDirectory, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Drive::GetDriveType(QLatin1Char(c.letter)), c.type) << c.letter;
        EXPECT_EQ(Drive::IsReady(QLatin1Char(c.letter)), c.ready) << c.letter;
    }
    EXPECT_EQ(Drive::GetDriveTypeW(QLatin1Char('e')), DRIVE_TYPE_Cdrom);
}

TEST_F(DriveTest, EjectTakesOutRemovableAndCdromMediaOnly)
{
    EXPECT_FALSE(Drive::Eject(QLatin1Char('C')));
    EXPECT_FALSE(Drive::Eject(QLatin1Char('H')));
    EXPECT_FALSE(Drive::Eject(QLatin1Char('Z')));
    EXPECT_FALSE(VolumeFile('C').contains("lockattempts")); // never opened

    EXPECT_TRUE(Drive::Eject(QLatin1Char('E')));
    EXPECT_FALSE(Drive::IsReady(QLatin1Char('E')));
    EXPECT_TRUE(VolumeFile('E').contains("ejected=1"));
    EXPECT_TRUE(Drive::Eject(QLatin1Char('f')));
    EXPECT_FALSE(Drive::IsReady(QLatin1Char('F')));
}

TEST_F(DriveTest, EjectOfAVolumeInUseGivesUpAfterTwentyLockAttempts)
{
    Platform::Clock::UseSimulated(1000);
    bool ejected = true;
    // Twenty attempts with a 500 ms wait between each two.
    EXPECT_EQ(19, ClockStepper::Run([&] { ejected = Drive::Eject(QLatin1Char('G')); }, 500));
    EXPECT_FALSE(ejected);
    EXPECT_TRUE(VolumeFile('G').contains("lockattempts=20\n")) << VolumeFile('G').constData();
    EXPECT_TRUE(Drive::IsReady(QLatin1Char('G')));
}

TEST_F(DriveTest, ParentIdsOfTheVolumeOnAMountPoint)
{
    const QStringList modem = {
        QStringLiteral("USB\\VID_12D1&PID_1506&REV_0102&MI_00"), QStringLiteral("USB\\VID_12D1&PID_1506&MI_00")};
    EXPECT_EQ(Drive::GetDeviceParentIdsByVolumeLetter(QStringLiteral("E:\\"), DRIVE_DEVICE_TYPE_Cdrom), modem);
    EXPECT_EQ(Drive::GetDeviceParentIdsByVolumeLetter(QStringLiteral("e:\\"), DRIVE_DEVICE_TYPE_Volume), modem);
    EXPECT_EQ(Drive::GetDeviceParentIdsByVolumeLetter(QStringLiteral("E:\\"), DRIVE_DEVICE_TYPE_Disk), QStringList());
    EXPECT_EQ(Drive::GetDeviceParentIdsByVolumeLetter(QStringLiteral("E:"), DRIVE_DEVICE_TYPE_Cdrom), QStringList());
    EXPECT_EQ(Drive::GetDeviceParentIdsByVolumeLetter(QStringLiteral("Q:\\"), DRIVE_DEVICE_TYPE_Cdrom), QStringList());
    EXPECT_EQ(Drive::GetDeviceParentIdsByVolumeLetter(QStringLiteral("F:\\"), DRIVE_DEVICE_TYPE_Disk).value(1),
        QStringLiteral("USB\\VID_0781&PID_5567"));

    QStringList boxes;
    Platform::Desktop::SetSink([&](const QString&, const QString& text, int) { boxes.append(text); });
    const QStringList any =
        Drive::GetDeviceParentIdsByVolumeLetter(QStringLiteral("E:\\"), static_cast<DRIVE_DEVICE_TYPE>(7));
    Platform::Desktop::SetSink(nullptr);
    EXPECT_EQ(any, modem);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("Unexpected switch value: 7")));
}

TEST(RealDriveTest, RootFileSystemIsTheFixedDriveC)
{
    TestRoot root; // without simulated volumes: the machine's own
    const QVector<QChar> drives = Drive::GetDrives();
    ASSERT_FALSE(drives.isEmpty());
    EXPECT_EQ(drives.first(), QLatin1Char('C'));
    EXPECT_EQ(Drive::GetDriveType(QLatin1Char('C')), DRIVE_TYPE_Fixed);
    EXPECT_TRUE(Drive::IsReady(QLatin1Char('C')));
    EXPECT_FALSE(Drive::Eject(QLatin1Char('C')));
}
