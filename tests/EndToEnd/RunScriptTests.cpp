// scripts/run brings the whole product up on a private Xvfb and takes it all down on an interrupt.
#include "TestPrograms.h"
#include "TestRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

// The programs whose environment names this root: what the script started.
QStringList ProgramsUnder(const QString& root)
{
    const QByteArray entry = "LUNETRA_ROOT=" + root.toLocal8Bit();
    QStringList programs;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.toLongLong() <= 0 || pid.toLongLong() == QCoreApplication::applicationPid())
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environ.open(QIODevice::ReadOnly) || !environ.readAll().split('\0').contains(entry))
            continue;
        programs << QFileInfo(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget()).fileName();
    }
    return programs;
}

TEST(RunScriptTest, StartsEveryProgramAndAnInterruptEndsThemAll)
{
    TestRoot root;
    const QString runRoot = root.File(QStringLiteral("run-root"));
    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("LUNETRA_ROOT"), runRoot);
    environment.insert(QStringLiteral("LUNETRA_RUN_BUILD"), QCoreApplication::applicationDirPath() + "/..");
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    script.setProcessEnvironment(environment);
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("bash"), {QStringLiteral(LUNETRA_SOURCE_DIR "/scripts/run")});
    ASSERT_TRUE(script.waitForStarted());

    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    while (!output.contains("Running (Ctrl-C stops).") && script.state() == QProcess::Running
        && !timer.hasExpired(ScaledWait(120000))) {
        script.waitForReadyRead(1000);
        output += script.readAll();
    }
    ASSERT_TRUE(output.contains("Running (Ctrl-C stops).")) << output.toStdString();
    EXPECT_TRUE(output.contains("private Xvfb")) << output.toStdString();
    // Up: the four programs, whatever order they came in.
    const QString realRoot = QDir(runRoot).canonicalPath();
    QStringList programs;
    timer.restart();
    while (!timer.hasExpired(ScaledWait(60000))) {
        programs = ProgramsUnder(realRoot);
        if (programs.contains(QStringLiteral("LunetraInternet")))
            break;
        script.waitForReadyRead(200);
    }
    for (const char* program : {"LunetraInternet", "LunetraInternetService", "DeviceEmulator", "Xvfb"})
        EXPECT_TRUE(programs.contains(QLatin1String(program))) << programs.join(' ').toStdString();

    ::kill(static_cast<pid_t>(script.processId()), SIGINT);
    ASSERT_TRUE(script.waitForFinished(ScaledWait(120000)));
    output += script.readAll();
    EXPECT_EQ(script.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(ProgramsUnder(realRoot).isEmpty()) << ProgramsUnder(realRoot).join(' ').toStdString();
    EXPECT_FALSE(QFile::exists(runRoot + QStringLiteral("/emulator.in")));
}

}
