// RndisSetup run as a program: a copy of it in a temporary folder with the driver package beside
// it, and a root whose system folder names the kernel (and so the version the program is told).
#include "TestFiles.h"
#include "TestPrograms.h"
#include "TestRoot.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Upper limit, in milliseconds, for one run of the program. A run that exceeds it comes back from
// Run with exit code -1 instead of hanging the test.
const int kWaitMs = 60000;

// The bytes matter as well as the text: CopyName hashes them, so any edit here changes the file
// name expected in the store.
const QByteArray kPackage = "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Net\r\n";

class RndisSetupTest : public RootedTest
{
protected:
    struct RunResult
    {
        // Stays -1 when the program could not be started, ran out of time or crashed, so it
        // differs from each exit code the tests expect.
        int exitCode = -1;
        QStringList lines; // without the time stamps
    };

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, which matters here because
        // the folder, the package and each run depend on this path.
        ASSERT_FALSE(program_.Path().isEmpty());
        folder_ = QFileInfo(program_.Path()).absolutePath();
        // Gives the kernel release behind the "XP (5.1)" line that Framed expects. A test that
        // needs another system calls SetKernel again before its first run.
        SetKernel("5.1.2600");
        ASSERT_TRUE(WriteTestFile(folder_ + QStringLiteral("/rndis.inf"), kPackage));
    }

    // ASSERT_TRUE only leaves this helper. When SetUp is the caller, the failure still stops the
    // test body; when a test body is the caller, the test carries on.
    void SetKernel(const QByteArray& release)
    {
        ASSERT_TRUE(WriteTestFile(root_.File(QStringLiteral("system/proc/sys/kernel/osrelease")), release + '\n'));
    }

    // Runs the program to its end and returns its exit code with the console lines. It also checks
    // on each completed run that log and console agree and that each line is stamped, so the tests
    // need not repeat that.
    RunResult Run(const QStringList& arguments)
    {
        // The log is compared with the console output of a single run, so whatever an earlier run
        // in the same test left must go first.
        QFile::remove(LogPath());
        QProcess process;
        process.start(program_.Path(), arguments);
        RunResult result;
        // waitForFinished also returns false when the program never started. The result then has
        // no lines and keeps the exit code -1.
        if (!process.waitForFinished(kWaitMs) || process.exitStatus() != QProcess::NormalExit)
            return result;
        result.exitCode = process.exitCode();
        const QByteArray console = process.readAllStandardOutput();
        // The log file holds what the console showed.
        EXPECT_EQ(ReadTestFile(LogPath()), console);
        // Date and time fields may lack leading zeros, and the milliseconds follow a colon, so a
        // time such as "9:5:7:42 " matches. The trailing space belongs to the stamp; the
        // indentation of the version line after it is kept.
        const QRegularExpression stamp(
            QStringLiteral("^\\d{4}/\\d{1,2}/\\d{1,2} \\d{1,2}:\\d{1,2}:\\d{1,2}:\\d{1,3} "));
        for (const QString& line : QString::fromLocal8Bit(console).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch m = stamp.match(line);
            EXPECT_TRUE(m.hasMatch()) << line.toStdString();
            // Without a match capturedLength() is 0, so an unstamped line is kept whole and shows
            // up in the comparison of the lines.
            result.lines << line.mid(m.capturedLength());
        }
        return result;
    }

    QString LogPath() const { return root_.File(QStringLiteral("log/Setup.log")); }
    QString Store() const { return root_.File(QStringLiteral("machine/data/DriverStore")); }
    QString PackagePath() const { return folder_ + QStringLiteral("/rndis.inf"); }
    // The stored name depends on the content alone: "oem", the first 32 hex digits of the SHA-256
    // (16 of its 32 bytes), then ".inf". The same package therefore maps to the same name on each
    // run.
    static QString CopyName()
    {
        return QStringLiteral("oem")
            + QString::fromLatin1(QCryptographicHash::hash(kPackage, QCryptographicHash::Sha256).toHex().left(32))
            + QStringLiteral(".inf");
    }

    // Puts the expected lines of one action between the lines of a session that passed the system
    // check. It fits kernel 5.1 only, and not a run refused for its arguments, which prints no
    // system line.
    static QStringList Framed(const QStringList& middle)
    {
        return QStringList{QStringLiteral(">>> Session Start >>>"),
                   QStringLiteral("    Rndis Installer (Class) 2.00.00.0001"), QStringLiteral("XP (5.1)")}
        + middle + QStringList{QStringLiteral("<<< Session End <<<")};
    }

    SharedTestProgram program_{QStringLiteral("RndisSetup")};
    QString folder_;
};

// The expected output has no "XP (5.1)" line, which is what proves that the arguments are judged
// before the system is looked at.
TEST_F(RndisSetupTest, WrongArgumentsAreRefusedBeforeTheSystemCheck)
{
    const struct
    {
        QStringList arguments;
        // The first argument as the closing line repeats it. With no arguments it is empty, which
        // leaves two spaces between "<<<" and "Session".
        QString shown;
    } cases[] = {
        {{}, QString()},
        {{QStringLiteral("preinstall"), QStringLiteral("uninstall")}, QStringLiteral("preinstall")},
        {{QStringLiteral("install")}, QStringLiteral("install")},
    };
    for (const auto& c : cases) {
        const RunResult result = Run(c.arguments);
        EXPECT_EQ(result.exitCode, 87);
        EXPECT_EQ(result.lines,
            QStringList(
                {QStringLiteral(">>> Session Start >>>"), QStringLiteral("    Rndis Installer (Class) 2.00.00.0001"),
                    QStringLiteral("<<< ") + c.shown + QStringLiteral(" Session End (Invalid Parameter).<<<")}));
    }
}

TEST_F(RndisSetupTest, OnlyVersionFiveSystemsAreSupported)
{
    // Replaces the release written by SetUp. Only the first two numbers reach the message:
    // 6.1.7601 is reported as 6.1.
    SetKernel("6.1.7601");
    for (const QString& verb : {QStringLiteral("preinstall"), QStringLiteral("uninstall")}) {
        const RunResult result = Run({verb});
        EXPECT_EQ(result.exitCode, 50);
        EXPECT_TRUE(result.lines.contains(QStringLiteral("System not supported, OS version(6.1)")));
        // A refused system still gets the plain closing line, unlike refused arguments, whose
        // closing line names the reason.
        EXPECT_EQ(result.lines.last(), QStringLiteral("<<< Session End <<<"));
    }
    // Not even the empty store folder may appear, so the check has to come before any preparation
    // for the copy.
    EXPECT_FALSE(QDir(Store()).exists());
}

TEST_F(RndisSetupTest, PreinstallCopiesThePackageOnceAndAsksDevicesToAnnounceThemselves)
{
    // In sysfs, writing "add" to a device's uevent file makes the kernel announce the device
    // again. An empty file plays that part here, so the text written to it can be read back.
    const QString uevent = root_.File(QStringLiteral("system/sys/bus/usb/devices/1-1/uevent"));
    ASSERT_TRUE(WriteTestFile(uevent, QByteArray()));
    const QStringList expected = Framed({QStringLiteral("Copy Inf rndis.inf to ") + CopyName() + QLatin1Char('.'),
        QStringLiteral("No need to Register OEM records."),
        QStringLiteral("Preinstall ") + PackagePath() + QStringLiteral(" successful")});

    // The mixed case is deliberate: verbs are matched without regard to case, as the lower-case
    // second run shows.
    const RunResult first = Run({QStringLiteral("PreInstall")});
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.lines, expected);
    EXPECT_EQ(ReadTestFile(uevent), "add");
    // Already in the store: the same copy is named and it still succeeds.
    const RunResult second = Run({QStringLiteral("preinstall")});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.lines, expected);
    // Two runs leave one file, since the name comes from the content.
    EXPECT_EQ(QDir(Store()).entryList(QDir::Files), QStringList{CopyName()});
    EXPECT_EQ(ReadTestFile(Store() + QLatin1Char('/') + CopyName()), kPackage);
}

TEST_F(RndisSetupTest, UninstallRemovesThePackagesCopyAndFailsWithoutOne)
{
    // Uninstall needs a copy to remove, so a failure at this point would make the rest
    // meaningless.
    ASSERT_EQ(Run({QStringLiteral("preinstall")}).exitCode, 0);

    const RunResult removed = Run({QStringLiteral("UNINSTALL")});
    EXPECT_EQ(removed.exitCode, 0);
    EXPECT_EQ(removed.lines,
        Framed({QStringLiteral("Uninstall Oem Inf ") + CopyName(),
            QStringLiteral("Uninstall ") + PackagePath() + QStringLiteral(" successful")}));
    EXPECT_TRUE(QDir(Store()).entryList(QDir::Files).isEmpty());

    // The store is empty by now. The failure is reported twice, first with its cause and then as
    // the summary, and the code 0x2 in both is also the exit code.
    const RunResult again = Run({QStringLiteral("uninstall")});
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_EQ(again.lines,
        Framed({QStringLiteral("Uninstall Driver Package ") + PackagePath()
                + QStringLiteral(", Replace CopyOem failed. Code 0x2"),
            QStringLiteral("Uninstall ") + PackagePath() + QStringLiteral(" failed, code 0x2")}));
}

TEST_F(RndisSetupTest, AFolderWithoutAPackageFailsWithFileNotFound)
{
    ASSERT_TRUE(QFile::remove(PackagePath()));
    // A file of another kind shows that the program looks for a package and does not settle for
    // whatever lies beside it.
    ASSERT_TRUE(WriteTestFile(folder_ + QStringLiteral("/readme.txt"), "x"));
    // With no package name to append, the messages show the bare folder, including its final
    // slash.
    const QString folder = folder_ + QLatin1Char('/');
    const struct
    {
        const char* verb;
        QString line;
    } cases[] = {
        {"preinstall", QStringLiteral("Preinstall ") + folder + QStringLiteral(" Get Inf failed, code 0x2")},
        {"uninstall", QStringLiteral("Uninstall ") + folder + QStringLiteral(" Get Inf failed, code 0x2")},
    };
    for (const auto& c : cases) {
        const RunResult result = Run({QLatin1String(c.verb)});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.lines, Framed({c.line}));
    }
}

}
