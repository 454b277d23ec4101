#include "FakePkexec.h"
#include "RepairToolFixture.h"

#include "Support/TroubleshootAction.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <sys/stat.h>

using Tovik::Support::ActionScript;
using Tovik::Support::TroubleshootAction;

namespace {

struct GoldenCase
{
    const char* name;
    QMap<QString, QString> context;
    const char* command;
};

// Each value must come out as exactly what the service sent, minus line ends, however it is
// written; keys that are no shell names must not reach the script at all.
const GoldenCase kGoldenCases[] = {
    {"no_context", {}, "ipconfig --renew"},
    {"quotes", {{"ctx_name", "it's \"quoted\""}, {"CTX_EMPTY", ""}}, "echo \"$CTX_NAME\""},
    {"line_ends", {{"CTX_IP_ADDRESS", "10.0.0.1\r\nrm -rf ~\r"}}, "echo $CTX_IP_ADDRESS"},
    {"percent", {{"CTX_RATE", "100% of %PATH%"}}, "echo \"$CTX_RATE\""},
    {"metacharacters", {{"CTX_CELL", "$(reboot) `id` ; | & > < * ? \\ ! #"}}, "echo \"$CTX_CELL\""},
    {"bad_keys", {{"1ABC", "x"}, {"A-B", "x"}, {"A B", "x"}, {"A=B", "x"}, {"GOOD_1", "ok"}}, "true"},
};

QByteArray Golden(const char* name)
{
    QFile file(QStringLiteral(REPAIRTOOL_GOLDEN_DIR "/%1.sh").arg(QLatin1String(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

TEST(ActionScriptGolden, ScriptsMatchTheirGoldenFiles)
{
    for (const GoldenCase& c : kGoldenCases) {
        const QByteArray script = ActionScript::Build(c.context, QString::fromUtf8(c.command));
        if (qEnvironmentVariableIsSet("REPAIRTOOL_WRITE_GOLDEN")) {
            QFile out(QStringLiteral(REPAIRTOOL_GOLDEN_DIR "/%1.sh").arg(QLatin1String(c.name)));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(script);
        }
        EXPECT_EQ(script, Golden(c.name)) << c.name;
    }
}

// The shell itself is the judge: every value must arrive byte for byte (line ends dropped).
TEST(ActionScriptGolden, TheShellReadsBackEveryValue)
{
    for (const GoldenCase& c : kGoldenCases) {
        QString command;
        QStringList expected;
        for (auto it = c.context.constBegin(); it != c.context.constEnd(); ++it) {
            const QString key = it.key().toUpper();
            if (key.contains(QRegularExpression(QStringLiteral("^[A-Z_][A-Z0-9_]*$")))) {
                command += QStringLiteral("printf '%s\\n' \"$") + key + QStringLiteral("\"\n");
                expected << QString(it.value()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
            }
        }
        QProcess shell;
        shell.start(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QString::fromUtf8(ActionScript::Build(c.context, command)), QStringLiteral("sh"),
                QDir::tempPath()});
        ASSERT_TRUE(shell.waitForFinished(20000)) << c.name;
        EXPECT_EQ(shell.exitCode(), 0) << c.name;
        const QString output = QString::fromUtf8(shell.readAllStandardOutput());
        EXPECT_EQ(output, expected.isEmpty() ? QString() : expected.join(QLatin1Char('\n')) + QLatin1Char('\n'))
            << c.name;
    }
}

TEST(ActionScriptNames, TwentyOneNamesThenTheFirstAgain)
{
    ActionScript::Reset();
    QStringList names;
    for (int i = 0; i < 22; ++i)
        names << ActionScript::TakeName();
    EXPECT_EQ(names.first(), QStringLiteral("repairtooltmp0.sh"));
    EXPECT_EQ(names.at(20), QStringLiteral("repairtooltmp20.sh"));
    EXPECT_EQ(names.at(21), names.first());
    ActionScript::Reset();
}

TEST_F(RepairToolTest, ScriptsAreNewFilesInAPrivateFolder)
{
    QString error;
    const QString first = ActionScript::Write(QStringLiteral("s.sh"), "one", &error);
    ASSERT_FALSE(first.isEmpty()) << error.toStdString();
    struct stat st;
    ASSERT_EQ(stat(QFile::encodeName(QFileInfo(first).absolutePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(ActionScript::IsPrivateFile(first));

    // A name used before is written afresh, never through whatever stands there now.
    const QString target = root_.File(QStringLiteral("target"));
    QFile::remove(first);
    ASSERT_TRUE(QFile::link(target, first));
    const QString second = ActionScript::Write(QStringLiteral("s.sh"), "two", &error);
    ASSERT_EQ(second, first);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(ReadAll(second), QByteArray("two"));

    ASSERT_EQ(chmod(QFile::encodeName(second).constData(), 0722), 0);
    EXPECT_FALSE(ActionScript::IsPrivateFile(second)) << "a file others may write is refused";
}

// The fake elevation program records its arguments, then runs them as the real one would.
class ElevationTest : public RepairToolTest
{
protected:
    void SetUp() override
    {
        RepairToolTest::SetUp();
        fake_ = root_.File(QStringLiteral("fake-pkexec"));
        record_ = root_.File(QStringLiteral("pkexec-args"));
        QFile file(fake_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.tmp'\nmv '%1.tmp' '%1'\nexec \"$@\"\n")
                       .arg(record_)
                       .toUtf8());
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        Tovik::System::Settings::SetGlobalString(QStringLiteral("ElevationProgram"), fake_);
    }
    void TearDown() override
    {
        TroubleshootAction::SetOutcomeHandler(nullptr);
        Tovik::System::Settings::ResetGlobal(QStringLiteral("ElevationProgram"));
        RepairToolTest::TearDown();
    }
    // Records how each elevated run went, as "<outcome> <exit code>".
    void RecordOutcomes()
    {
        TroubleshootAction::SetOutcomeHandler([this](TroubleshootAction::ElevationOutcome outcome, int code) {
            outcomes_ << QStringLiteral("%1 %2").arg(int(outcome)).arg(code);
        });
    }
    QString fake_;
    QString record_;
    QStringList outcomes_;
};

// pkexec as a desktop has it: it refuses a parent that has gone, as it refused the started-and-
// forgotten runs, and otherwise runs the program (here as the user) or exits 126 when its
// password dialog was dismissed and 127 when not authorised.

TEST_F(ElevationTest, ElevatedScriptRunsThroughTheConfiguredProgram)
{
    RecordOutcomes();
    const QString output = root_.File(QStringLiteral("out"));
    QMap<QString, QString> context;
    context.insert(QStringLiteral("CTX_IMEI"), QStringLiteral("35'0"));
    ASSERT_TRUE(TroubleshootAction::ExecuteCommand(false, context,
        QStringLiteral("printf '%s|%s' \"$CTX_IMEI\" \"$(pwd)\" > '") + output + QStringLiteral(".tmp' && mv '")
            + output + QStringLiteral(".tmp' '") + output + QStringLiteral("'"),
        true, false));
    ASSERT_TRUE(WaitForFile(record_));
    ASSERT_TRUE(WaitForFile(output));

    const QStringList args = QString::fromUtf8(ReadAll(record_)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(args.size(), 3);
    EXPECT_EQ(args[0], QStringLiteral("/bin/sh"));
    EXPECT_TRUE(args[1].startsWith(ActionScript::Folder() + QStringLiteral("/repairtooltmp0.sh")));
    EXPECT_EQ(args[2], QCoreApplication::applicationDirPath());
    EXPECT_EQ(QString::fromUtf8(ReadAll(output)),
        QStringLiteral("35'0|") + QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !outcomes_.isEmpty(); }, 20000));
    EXPECT_EQ(outcomes_, QStringList{QString::number(TroubleshootAction::ElevationDone) + QStringLiteral(" 0")});
}

TEST_F(ElevationTest, NothingStartsWithoutAnAbsoluteExecutableProgram)
{
    RecordOutcomes();
    for (const QString& program : {QStringLiteral("fake-pkexec"), root_.File(QStringLiteral("missing"))}) {
        Tovik::System::Settings::SetGlobalString(QStringLiteral("ElevationProgram"), program);
        EXPECT_FALSE(TroubleshootAction::ExecuteCommand(false, {}, QStringLiteral("true"), true, false))
            << program.toStdString();
    }
    EXPECT_TRUE(Log().contains(QStringLiteral("Can not run as admin without ability to elevate")));
    EXPECT_TRUE(Scripts().isEmpty());
    const QString missing = QString::number(TroubleshootAction::ElevationMissing) + QStringLiteral(" 0");
    EXPECT_EQ(outcomes_, (QStringList{missing, missing}));
}

// The elevated run is a child kept until it ends, and how it went is told: run, refused or
// dismissed, or ended with the action's own code.
TEST_F(ElevationTest, AnElevatedRunIsWaitedForAndItsOutcomeTold)
{
    QFile file(fake_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(kFakePkexec);
    file.close();
    RecordOutcomes();
    const struct
    {
        const char* answer;
        const char* command;
        TroubleshootAction::ElevationOutcome outcome;
        int code;
    } rows[] = {
        {"", "true", TroubleshootAction::ElevationDone, 0},
        {"dismissed", "true", TroubleshootAction::ElevationRefused, 126},
        {"refused", "true", TroubleshootAction::ElevationRefused, 127},
        {"noauthority", "true", TroubleshootAction::ElevationUnavailable, 127},
        {"", "exit 4", TroubleshootAction::ElevationFailed, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer);
        outcomes_.clear();
        qputenv("PKEXEC_ANSWER", row.answer);
        ASSERT_TRUE(TroubleshootAction::ExecuteCommand(false, {}, QLatin1String(row.command), true, false));
        EXPECT_TRUE(outcomes_.isEmpty()) << "told only once the run has ended";
        ASSERT_TRUE(QTest::qWaitFor([this] { return !outcomes_.isEmpty(); }, 20000));
        EXPECT_EQ(outcomes_, QStringList{QStringLiteral("%1 %2").arg(int(row.outcome)).arg(row.code)});
    }
    qunsetenv("PKEXEC_ANSWER");
}
}
