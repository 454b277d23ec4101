// Every program the package installs explains itself: "--help" prints its usage before anything
// else (a window system least of all), a switch it does not know is named as unknown, and a window
// program started without any display says so in one line instead of aborting.
#include "TestPrograms.h"
#include "TestRoot.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

struct Program
{
    const char* name;
    // Whether it opens windows, and so needs a display to run at all.
    bool windows;
};

const Program kPrograms[] = {
    {"LunetraInternet", true},
    {"LunetraInternetService", false},
    {"lunetra-service-host", false},
    {"lunetra-reg", false},
    {"FirmwareFlasher", true},
    {"RepairTool", true},
    {"DeviceTool", false},
    {"RndisSetup", false},
    // Not installed, but the README has a newcomer start it by hand.
    {"DeviceEmulator", false},
};

struct Outcome
{
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString out;
    QString err;
};

class ProgramUsageTest : public RootedTest
{
protected:
    // Without a display unless one is asked for: no DISPLAY, no WAYLAND_DISPLAY, and no
    // QT_QPA_PLATFORM to stand in for them.
    Outcome Start(const char* name, const QStringList& arguments, bool display) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QLatin1String(variable));
        if (display)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("LUNETRA_ROOT"), root_.Path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root_.Path());
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(TestProgramPath(QLatin1String(name)), arguments);
        Outcome run;
        if (!process.waitForFinished(ScaledWait(60000))) {
            process.kill();
            process.waitForFinished();
            return run;
        }
        run.status = process.exitStatus();
        run.code = process.exitCode();
        run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        run.err = QString::fromLocal8Bit(process.readAllStandardError());
        return run;
    }
};

TEST_F(ProgramUsageTest, HelpPrintsTheUsageWithOrWithoutADisplay)
{
    for (const Program& program : kPrograms) {
        for (bool display : {false, true}) {
            SCOPED_TRACE(std::string(program.name) + (display ? " with a display" : " without a display"));
            const Outcome run = Start(program.name, {QStringLiteral("--help")}, display);
            ASSERT_EQ(QProcess::NormalExit, run.status) << run.err.toStdString();
            EXPECT_EQ(0, run.code) << run.err.toStdString();
            EXPECT_TRUE(run.out.startsWith(QStringLiteral("usage: ") + QLatin1String(program.name), Qt::CaseInsensitive))
                << run.out.toStdString();
            EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        }
    }
}

TEST_F(ProgramUsageTest, UnknownSwitchIsNamedAndFailsWithOrWithoutADisplay)
{
    for (const Program& program : kPrograms) {
        for (bool display : {false, true}) {
            SCOPED_TRACE(std::string(program.name) + (display ? " with a display" : " without a display"));
            const Outcome run = Start(program.name, {QStringLiteral("--no-such-switch")}, display);
            ASSERT_EQ(QProcess::NormalExit, run.status) << run.err.toStdString();
            EXPECT_NE(0, run.code);
            EXPECT_TRUE(run.err.contains(QStringLiteral("unknown")) && run.err.contains(QStringLiteral("--no-such-switch")))
                << run.err.toStdString();
            EXPECT_FALSE(run.out.contains(QStringLiteral("usage"), Qt::CaseInsensitive)) << run.out.toStdString();
        }
    }
}

// A switch without its value, or a command short of its arguments, says what is missing.
TEST_F(ProgramUsageTest, MissingArgumentIsNamed)
{
    const struct
    {
        const char* program;
        QStringList arguments;
        const char* said;
    } cases[] = {
        {"DeviceEmulator", {QStringLiteral("--pipe")}, "DeviceEmulator: --pipe needs a value"},
        {"lunetra-reg", {QStringLiteral("get"), QStringLiteral("machine")},
            "lunetra-reg: get takes machine|user KEY NAME (1 argument given)"},
        {"lunetra-reg", {QStringLiteral("--root")}, "lunetra-reg: --root needs a folder"},
        {"RndisSetup", {}, "RndisSetup: no verb given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const Outcome run = Start(c.program, c.arguments, false);
        ASSERT_EQ(QProcess::NormalExit, run.status) << run.err.toStdString();
        EXPECT_NE(0, run.code);
        EXPECT_TRUE(run.err.contains(QLatin1String(c.said))) << run.err.toStdString();
    }
}

TEST_F(ProgramUsageTest, WindowProgramWithoutADisplaySaysSoInOneLine)
{
    for (const Program& program : kPrograms) {
        if (!program.windows)
            continue;
        SCOPED_TRACE(program.name);
        const Outcome run = Start(program.name, {}, false);
        // Not the toolkit's abort (134) and its advice to reinstall.
        ASSERT_EQ(QProcess::NormalExit, run.status) << run.err.toStdString();
        EXPECT_EQ(1, run.code) << run.err.toStdString();
        const QStringList lines = run.err.trimmed().split(QLatin1Char('\n'));
        ASSERT_EQ(1, lines.size()) << run.err.toStdString();
        EXPECT_TRUE(lines.first().startsWith(QLatin1String(program.name) + QStringLiteral(": no display")))
            << run.err.toStdString();
    }
}

}
