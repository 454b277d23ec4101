#include "FlasherTestSupport.h"
#include "Platform/Trust.h"
#include "SignedFolder.h"
#include "System/Environment.h"
#include "System/GlobalCriticalSection.h"
#include "TestPki.h"
#include "lunetra_named_lock.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <unistd.h>

namespace {

struct ProgramRun
{
    int exitCode = -1;
    QString errors;
};

}

// The program itself, offscreen, against the fake flashing tool in a signed package. Test runs
// press Start themselves and close the window when the run has ended.
class FirmwareFlasherProgramTest : public FlasherTest
{
protected:
    void SetUp() override
    {
        FlasherTest::SetUp();
        const SigningTool::TestPki& pki = SigningTool::TestPki::Get();
        const QString store = Platform::Trust::TrustStoreDir();
        ASSERT_TRUE(QDir().mkpath(store));
        WriteFile(store + QStringLiteral("/root.pem"), pki.root.certificatePem);
        WriteFile(store + QStringLiteral("/customer.pem"), pki.customer.certificatePem);
        // The offscreen platform never frees the screen (and its cursor) it makes as the
        // application starts; nothing else made there is let off.
        WriteFile(root_.File(QStringLiteral("lsan.supp")), "leak:QGuiApplicationPrivate::createPlatformIntegration\n");
    }

    static void WriteFile(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // A signed package: the fake tool, its scenario and further files, signed as they are now.
    QString Package(const QString& name, const QByteArray& scenario, const QStringList& extraTools = {})
    {
        SigningTool::SignedFolder folder(root_.File(name));
        const SigningTool::Credential& signer = SigningTool::TestPki::Get().signer;
        folder.WriteFile(QStringLiteral("scenario.txt"), scenario);
        QStringList files{QStringLiteral("scenario.txt")};
        for (const QString& tool : QStringList{QStringLiteral("FlashTool")} + extraTools) {
            QFile::copy(TestProgramPath(QStringLiteral("FlashTool")), folder.Root() + QLatin1Char('/') + tool);
            files << tool;
        }
        folder.AddCertificate(signer);
        for (const QString& file : files)
            folder.SignFile(file, signer);
        folder.SignManifest(signer);
        EXPECT_TRUE(folder.Write());
        return folder.Root();
    }

    QProcess* Launch(const QStringList& arguments, const QProcessEnvironment& extra = QProcessEnvironment())
    {
        auto* process = new QProcess();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(extra);
        environment.insert(QStringLiteral("LUNETRA_ROOT"), root_.Path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("LUNETRA_FLASHER_AUTOMATION"), QStringLiteral("1"));
        environment.insert(
            QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + root_.File(QStringLiteral("lsan.supp")));
        // Qt's libraries have no frame pointers: only the slow unwinder reaches the frame above.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
            environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":fast_unwind_on_malloc=0"));
        process->setProcessEnvironment(environment);
        process->start(TestProgramPath(QStringLiteral("FirmwareFlasher")), arguments);
        return process;
    }

    ProgramRun Finish(QProcess* process)
    {
        ProgramRun run;
        EXPECT_TRUE(process->waitForFinished(120000));
        run.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        run.errors = QString::fromUtf8(process->readAllStandardError());
        delete process;
        return run;
    }

    static QString FlasherLog()
    {
        QFile file(
            QDir(Tovik::System::Environment::GetUserLogsDirectory()).filePath(QStringLiteral("FirmwareFlasher.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

TEST_F(FirmwareFlasherProgramTest, RunsThePackageToolAndTellsTheOutcome)
{
    struct Case
    {
        const char* name;
        QByteArray scenario;
        int exitCode;
        const char* logged;
    };
    const Case cases[] = {
        {"success", "out FWUPDATE:\nout STEP:FWImage\nout PROGRESS:50\nout STEP:Verifying\nout RESULT:OK\n", 0,
            "error = FIRMWARE_UPDATE_ERROR_None"},
        {"no device", "out FWUPDATE:\nout RESULT:ERROR No Device exist\n", 2,
            "error = FIRMWARE_UPDATE_ERROR_DeviceNotFound"},
        {"crash", "out FWUPDATE:\ncrash\n", 2, "error = FIRMWARE_UPDATE_ERROR_ProcessCrash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString package = Package(QLatin1String(c.name), c.scenario);
        // A folder's tool runs without the further arguments.
        const ProgramRun run = Finish(Launch({package, QStringLiteral("--scenario=/nonexistent")}));
        EXPECT_EQ(run.exitCode, c.exitCode) << qPrintable(run.errors);
        EXPECT_TRUE(FlasherLog().contains(QLatin1String(c.logged)));
        EXPECT_TRUE(FlasherLog().endsWith(
            QStringLiteral("---------------------- FirmwareFlasher closed ----------------------\r\n")));
    }
    // The tool named by itself gets the further arguments, each one whole, in its own folder.
    const QString record = root_.File(QStringLiteral("record.txt"));
    const QString package = Package(QStringLiteral("file form"), "record " + record.toUtf8() + "\nout RESULT:OK\n");
    const QStringList arguments{
        QStringLiteral("--scenario=") + package + QStringLiteral("/scenario.txt"), QStringLiteral("port COM7")};
    const ProgramRun run = Finish(Launch(QStringList(package + QStringLiteral("/FlashTool")) + arguments));
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.errors);
    QFile recorded(record);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(recorded.readAll()),
        (QStringList(package) + arguments).join(QLatin1Char('\n')) + QLatin1Char('\n'));

    // The firmware-update lock was taken for the run and let go with it.
    EXPECT_FALSE(Tovik::System::GlobalCriticalSection::Exists(QLatin1String(LUNETRA_FIRMWARE_UPDATE_LOCK)));
}

TEST_F(FirmwareFlasherProgramTest, RefusesWhatIsNotOneTrustedTool)
{
    const QByteArray ok = "out RESULT:OK\n";
    const QString two = Package(QStringLiteral("two"), ok, {QStringLiteral("Second")});
    const QString writable = Package(QStringLiteral("writable"), ok);
    QFile::setPermissions(writable, QFile::permissions(writable) | QFile::WriteOther);
    const QString changed = Package(QStringLiteral("changed"), ok);
    WriteFile(changed + QStringLiteral("/scenario.txt"), "out RESULT:ERROR\n");
    const QString unsignedFolder = root_.File(QStringLiteral("unsigned"));
    QDir().mkpath(unsignedFolder);
    QFile::copy(TestProgramPath(QStringLiteral("FlashTool")), unsignedFolder + QStringLiteral("/FlashTool"));
    const QString empty = root_.File(QStringLiteral("empty"));
    QDir().mkpath(empty);

    struct Case
    {
        QStringList arguments;
        const char* warning;
        const char* logged;
    };
    const Case cases[] = {
        {{}, "USAGE: FirmwareFlasher <console update utility>", nullptr},
        {{root_.File(QStringLiteral("missing"))}, "Probably, we don’t have an upgrade", "FirmwareFlasher started"},
        {{empty}, "The appropriate device firmware is not found", "Found 0:"},
        {{two}, "Incorrect firmware package. You can check your mobile operator's site for information regarding "
                "actual firmware version.",
            "Found 2:"},
        {{writable}, "Incorrect firmware package", "may be changed by other users"},
        {{changed}, "Incorrect firmware package", "not signed by a trusted signer"},
        {{unsignedFolder + QStringLiteral("/FlashTool")}, "Incorrect firmware package",
            "not signed by a trusted signer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        QFile::remove(
            QDir(Tovik::System::Environment::GetUserLogsDirectory()).filePath(QStringLiteral("FirmwareFlasher.log")));
        const ProgramRun run = Finish(Launch(c.arguments));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(c.warning))) << qPrintable(run.errors);
        if (c.logged)
            EXPECT_TRUE(FlasherLog().contains(QString::fromUtf8(c.logged))) << qPrintable(FlasherLog());
        else
            EXPECT_TRUE(FlasherLog().isEmpty());
    }
}

// Started without its arguments, the flasher says how to start it in the product's language, under
// that language's title and in its own font (12 pixels, where the desktop's text is larger), as
// every other box of it.
TEST_F(FirmwareFlasherProgramTest, UsageIsShownInTheProductsLanguageAndFont)
{
    const struct
    {
        unsigned int language;
        const char* title;
        const char* usage;
    } rows[] = {
        {1, "Warning", "USAGE: FirmwareFlasher <console update utility> <args>\nor: FirmwareFlasher <directory"},
        {2, "Внимание", "Запуск: FirmwareFlasher <консольная программа обновления> <её аргументы>\nили: FirmwareFlasher"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        Tovik::System::Settings::SetUserDword(QStringLiteral("Language"), row.language);
        QProcessEnvironment dpi;
        dpi.insert(QStringLiteral("QT_FONT_DPI"), QStringLiteral("144"));
        QProcess* process = Launch({}, dpi);
        const ProgramRun run = Finish(process);
        EXPECT_EQ(run.exitCode, 1);
        const QStringList lines = run.errors.split(QLatin1Char('\n'));
        const int at = lines.indexOf(QRegularExpression(QStringLiteral("^") + QString::fromUtf8(row.title) + QStringLiteral(" \\[.* 12px\\]$")));
        ASSERT_GE(at, 0) << qPrintable(run.errors);
        EXPECT_TRUE(lines.mid(at + 1).join(QLatin1Char('\n')).startsWith(QString::fromUtf8(row.usage))) << qPrintable(run.errors);
    }
}

// A signed package is still refused when its folder, its tool or any file in it belongs to a user
// other than root and the one flashing: that user could change it under the flasher's feet.
TEST_F(FirmwareFlasherProgramTest, RefusesAPackageOwnedByAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files to another user needs the superuser";
    const uid_t other = 54321;
    const QByteArray ok = "out RESULT:OK\n";
    const struct
    {
        const char* name;
        const char* owned; // relative to the package folder
    } cases[] = {{"folder", ""}, {"tool", "/FlashTool"}, {"data file", "/scenario.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString package = Package(QLatin1String(c.name), ok);
        ASSERT_EQ(::chown(QFile::encodeName(package + QLatin1String(c.owned)).constData(), other, static_cast<gid_t>(-1)), 0);
        QFile::remove(
            QDir(Tovik::System::Environment::GetUserLogsDirectory()).filePath(QStringLiteral("FirmwareFlasher.log")));
        const ProgramRun run = Finish(Launch({package}));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.errors.contains(QStringLiteral("Incorrect firmware package"))) << qPrintable(run.errors);
        EXPECT_TRUE(FlasherLog().contains(QStringLiteral("owned by another user (54321)"))) << qPrintable(FlasherLog());
    }
    // The same package given back to this user runs.
    const QString package = Package(QStringLiteral("own"), ok);
    EXPECT_EQ(Finish(Launch({package})).exitCode, 0);
}

// A second start brings the running one forward and ends with 0; the running one keeps its run
// (a silent tool is never ended) and holds the firmware-update lock meanwhile.
TEST_F(FirmwareFlasherProgramTest, SecondStartActivatesTheFirst)
{
    const QString package = Package(QStringLiteral("silent"), "out FWUPDATE:\nwait\n");
    QProcess* first = Launch({package});
    for (int i = 0;
         i < 6000 && !FlasherLog().contains(QStringLiteral("FIRMWARE_UPDATE_STATE_UpdaterInitialized, error")); ++i)
        QTest::qWait(10);
    ASSERT_TRUE(FlasherLog().contains(QStringLiteral("FIRMWARE_UPDATE_STATE_UpdaterInitialized, error")));
    EXPECT_TRUE(Tovik::System::GlobalCriticalSection::Exists(QLatin1String(LUNETRA_FIRMWARE_UPDATE_LOCK)));

    const ProgramRun second = Finish(Launch({package}));
    EXPECT_EQ(second.exitCode, 0) << second.errors.toStdString();
    for (int i = 0; i < 6000 && !FlasherLog().contains(QStringLiteral("brought forward by another start")); ++i)
        QTest::qWait(10);
    EXPECT_TRUE(FlasherLog().contains(QStringLiteral("brought forward by another start")));
    EXPECT_EQ(FlasherLog().count(QStringLiteral("FirmwareFlasher started")), 1);
    EXPECT_EQ(first->state(), QProcess::Running);

    first->kill();
    Finish(first);
}
