// CD-ROM mode, the vendor tools the device starts, and the data-card autorun suppression.
#include "ComPortFixture.h"

#include "Network/Private/ComPort/HuaweiAutorun.h"
#include "Platform/Paths.h"
#include "Platform/Volumes.h"
#include "System/Environment.h"

#include <QProcess>

using namespace Tovik::Network;
using Tovik::Network::Private::HuaweiAutorun;

namespace {

QString ReadAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// A CD-ROM volume of a modem in the simulated volume table; returns its file.
QString AddCdrom(
    QChar letter, const QString& mount, const QString& parent, const QString& vendor, const QString& product)
{
    const QString folder = Platform::Volumes::SimulatedDir();
    QDir().mkpath(folder);
    QDir().mkpath(mount);
    const QString file = folder + QLatin1Char('/') + letter;
    WriteFile(file,
        QStringLiteral("type=cdrom\nready=1\nmount=%1\nparent=%2\nvendor=%3\nproduct=%4\n")
            .arg(mount, parent, vendor, product)
            .toUtf8());
    return file;
}

} // namespace

class ComPortCdromTest : public ComPortTest
{
protected:
    QString ToolLog() const
    {
        return ReadAll(QDir(Platform::Paths::LogDir()).filePath(QStringLiteral("VendorTools.log")));
    }

    // Waits for the started tools to have written `count` lines in all.
    bool WaitForToolLines(int count)
    {
        for (int i = 0; i < 200; ++i) {
            if (ToolLog().count(QLatin1Char('\n')) >= count)
                return true;
            journal_.WaitForCount(journal_.Entries().size() + 1, 50);
        }
        return false;
    }
};

TEST_F(ComPortCdromTest, WqKavoStorageIsSwitchedOffByTheDeviceToolOnEachCheck)
{
    AddCdrom(QLatin1Char('E'), root_.File(QStringLiteral("lunetra")), QStringLiteral("USB\\VID_0408&PID_EA42&MI_00"),
        QStringLiteral("Lunetra"), QStringLiteral("modem CD-ROM"));
    AddCdrom(QLatin1Char('F'), root_.File(QStringLiteral("pelko")), QStringLiteral("USB\\VID_0408&PID_EA40&MI_00"),
        QStringLiteral("PELKO"), QStringLiteral("3G 4G LTE CD-ROM"));
    Create({DEVICE_MODEL_LunetraWqKavo});
    device_->Start(); // the CD-ROM present at start is checked at once
    ASSERT_TRUE(WaitForToolLines(1));
    Platform::Clock::Advance(500);
    ASSERT_TRUE(WaitForToolLines(2));
    const QString tool = Tovik::System::Environment::Is64BitOperatingSystem ? QStringLiteral("DeviceTool64.exe")
                                                                            : QStringLiteral("DeviceTool.exe");
    // A later check may already have run the tool again: every line is the same switch-off.
    const QStringList calls = ToolLog().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_GE(calls.size(), 2);
    for (const QString& call : calls)
        EXPECT_EQ(call, tool + QStringLiteral(" /disable_lunetra_wq_kavo_storage"));
    const QString log = ProcessLog();
    EXPECT_TRUE(log.contains(QStringLiteral("ComPortDevice: Detected CD-ROM for Lunetra WQ Kavo as drive \"")
        + root_.File(QStringLiteral("lunetra")) + QStringLiteral("\"")));
    // Model 12 is not enabled: its CD-ROM is left alone.
    EXPECT_FALSE(log.contains(QStringLiteral("Pelko")));
}

TEST_F(ComPortCdromTest, ArvelleCdromIsEjectedAndItsInstallerNeverRuns)
{
    const QString mount = root_.File(QStringLiteral("arvelle"));
    const QString volume = AddCdrom(QLatin1Char('E'), mount, QStringLiteral("USB\\VID_FBBB&PID_F000&MI_00"),
        QStringLiteral("ARVELLE"), QStringLiteral("Mass Storage"));
    // Were the medium's installer run, it would write its line like any vendor tool.
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(VENDOR_TOOLS_DIR "/DeviceTool.exe"), mount + QStringLiteral("/AutoInstall.exe")));
    Create({DEVICE_MODEL_ArvelleBrisk});
    device_->Start();
    EXPECT_TRUE(ReadAll(volume).contains(QStringLiteral("ejected=1")));
    EXPECT_TRUE(ProcessLog().contains(
        QStringLiteral("ComPortDevice: Detected CD-ROM for Arvelle LTE Brisk as drive \"") + mount));
    // A tool started now writes after anything started before it had its turn.
    ASSERT_TRUE(
        QProcess::startDetached(QStringLiteral(VENDOR_TOOLS_DIR "/DeviceTool.exe"), {QStringLiteral("marker")}));
    ASSERT_TRUE(WaitForToolLines(1));
    EXPECT_EQ(ToolLog(), QStringLiteral("DeviceTool.exe marker\n"));
}

TEST_F(ComPortCdromTest, HuaweiMassStorageRunsTheDatacardSetupFromTheProgramFolderAndWaits)
{
    Create({DEVICE_MODEL_Huawei});
    device_->Start();
    device_->ProcessCdromInserted(QStringLiteral("USBSTOR\\CDROM&VEN_HUAWEI&PROD_MASS_STORAGE&REV_2.31\\7&1"));
    // The set-up has ended by the time the arrival returns.
    const QString setup = Tovik::System::Environment::Is64BitOperatingSystem ? QStringLiteral("DataCard_Setup64.exe")
                                                                             : QStringLiteral("DataCard_Setup.exe");
    EXPECT_EQ(ToolLog(), setup + QLatin1Char('\n'));
    // Without the Huawei model nothing runs.
    device_->Deinitialize();
    delete device_;
    device_ = nullptr;
    Create({DEVICE_MODEL_LunetraWqKavo});
    device_->Start();
    device_->ProcessCdromInserted(QStringLiteral("USBSTOR\\CDROM&VEN_HUAWEI&PROD_MASS_STORAGE&REV_2.31\\7&1"));
    EXPECT_EQ(ToolLog(), setup + QLatin1Char('\n'));
}

TEST_F(ComPortTest, HuaweiAutorunIsSuppressedFromStartToDeinitialize)
{
    const QString program =
        QDir(ComPortDevice::GetHuaweiDatacardServiceDir()).filePath(QStringLiteral("DCService.exe"));
    WriteFile(program, "service program");
    Create({DEVICE_MODEL_Huawei});
    device_->Start();
    EXPECT_EQ(QFileInfo(program).size(), 0);
    device_->Deinitialize();
    EXPECT_EQ(ReadAll(program), QStringLiteral("service program"));
}

class HuaweiAutorunTest : public ::testing::Test
{
protected:
    QString Service(const QString& name) const { return root_.File(QStringLiteral("DatacardService/") + name); }
    qint64 Size(const QString& path) const { return QFileInfo(path).size(); }

    TestRoot root_;
    HuaweiAutorun autorun_{root_.File(QStringLiteral("DatacardService")), QStringLiteral("ComPortDevice")};
};

TEST_F(HuaweiAutorunTest, ProgramsAreReplacedByEmptyFilesAndComeBack)
{
    WriteFile(Service(QStringLiteral("DataCard_Setup.exe")), "setup program");
    WriteFile(Service(QStringLiteral("DCService.exe")), "service program");
    WriteFile(Service(QStringLiteral("DCSHelper.exe")), "");

    ASSERT_TRUE(autorun_.Disable());
    for (const QString& name : HuaweiAutorun::GetAutorunFileNames()) {
        EXPECT_TRUE(QFileInfo(Service(name)).isFile()) << name.toStdString();
        EXPECT_EQ(Size(Service(name)), 0) << name.toStdString();
        // An empty file found in place is left as it was; the ones made here are read-only.
        if (name != QLatin1String("DCSHelper.exe")) {
            EXPECT_FALSE(QFileInfo(Service(name)).permissions() & QFile::WriteOwner) << name.toStdString();
        }
    }
    EXPECT_EQ(ReadAll(Service(QStringLiteral("TovikTmp/DCService.exe"))), QStringLiteral("service program"));

    autorun_.Enable();
    EXPECT_EQ(ReadAll(Service(QStringLiteral("DataCard_Setup.exe"))), QStringLiteral("setup program"));
    EXPECT_EQ(ReadAll(Service(QStringLiteral("DCService.exe"))), QStringLiteral("service program"));
    // Placeholders go, and so does the emptied backup folder.
    EXPECT_FALSE(QFile::exists(Service(QStringLiteral("DCSHelper.exe"))));
    EXPECT_FALSE(QFile::exists(Service(QStringLiteral("DataCard_Setup64.exe"))));
    EXPECT_FALSE(QFileInfo::exists(autorun_.GetBackupDir()));
}

TEST_F(HuaweiAutorunTest, NoProgramIsLostWhenACopyFails)
{
    // Enable without Disable: a program without a backup stays.
    WriteFile(Service(QStringLiteral("DCService.exe")), "service program");
    autorun_.Enable();
    EXPECT_EQ(ReadAll(Service(QStringLiteral("DCService.exe"))), QStringLiteral("service program"));

    // A backup of that name left from before: the copy fails, the program stays runnable.
    WriteFile(Service(QStringLiteral("TovikTmp/DCService.exe")), "older program");
    ASSERT_TRUE(autorun_.Disable());
    EXPECT_EQ(ReadAll(Service(QStringLiteral("DCService.exe"))), QStringLiteral("service program"));
    ASSERT_TRUE(QFile::remove(Service(QStringLiteral("TovikTmp/DCService.exe"))));

    ASSERT_TRUE(autorun_.Disable());
    ASSERT_EQ(Size(Service(QStringLiteral("DCService.exe"))), 0);
    // The restore cannot write the program back: its backup and the folder are kept.
    ASSERT_TRUE(QFile::remove(Service(QStringLiteral("DCService.exe"))));
    ASSERT_TRUE(QDir().mkpath(Service(QStringLiteral("DCService.exe/inside"))));
    autorun_.Enable();
    EXPECT_EQ(ReadAll(Service(QStringLiteral("TovikTmp/DCService.exe"))), QStringLiteral("service program"));
    EXPECT_TRUE(QFileInfo::exists(autorun_.GetBackupDir()));
}

TEST_F(HuaweiAutorunTest, RunningDatacardProgramsAreStoppedFirst)
{
    // Any long-running program will do, as long as it runs from the service folder.
    const QString program = Service(QStringLiteral("DCService.exe"));
    QDir().mkpath(QFileInfo(program).absolutePath());
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QProcess running;
    running.start(program, {QStringLiteral("600")});
    ASSERT_TRUE(running.waitForStarted());

    ASSERT_TRUE(autorun_.Disable());
    EXPECT_TRUE(running.waitForFinished(10000));
    EXPECT_EQ(Size(program), 0);
    EXPECT_GT(Size(Service(QStringLiteral("TovikTmp/DCService.exe"))), 0);
}
