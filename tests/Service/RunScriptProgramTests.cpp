#include "../BaseLibrary/LoopbackServers.h"
#include "../BaseLibrary/process/ServiceProcessTest.h"
#include "ServiceLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <signal.h>

namespace {

// The README's run command on the programs of this build: each run is stopped by Ctrl-C once the
// emulated modem asks for its PIN.
class RunScriptTest : public ServiceProcessTest
{
protected:
    RunScriptTest()
        : ServiceProcessTest(QStringLiteral("Lunetra Internet Service"))
        , outside_(root_.File(QStringLiteral("outside")))
    {
        QDir().mkpath(outside_);
    }

    // Runs the script from the folder with LUNETRA_ROOT as given; `root` is where that lands.
    void Run(const QString& folder, const QString& given, const QString& root)
    {
        // The run's service talks to loopback only.
        Platform::Paths::SetRoot(root);
        PointServersAtLoopback();
        Platform::Paths::SetRoot(root_.Path());

        ServiceLog log(root + QStringLiteral("/log/LunetraInternetService.log"));
        const QString pinPrompt = QStringLiteral("newState = STATE_PasswordRequired");
        const int prompts = log.Count(pinPrompt);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(
            QStringLiteral("LUNETRA_RUN_BUILD"), QFileInfo(QCoreApplication::applicationDirPath()).path());
        environment.insert(QStringLiteral("LUNETRA_ROOT"), given);
        // Whatever the run writes outside its root would land here.
        for (const char* name : {"HOME", "TMPDIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
            environment.insert(QLatin1String(name), outside_);
        QProcess run;
        run.setProcessEnvironment(environment);
        run.setWorkingDirectory(folder);
        run.start(QStringLiteral("bash"), {QStringLiteral(LUNETRA_SOURCE_DIR "/scripts/run")});
        ASSERT_TRUE(run.waitForStarted(10000));
        const bool prompted = log.WaitFor(pinPrompt, prompts + 1, 60000);
        ::kill(static_cast<pid_t>(run.processId()), SIGINT);
        ASSERT_TRUE(run.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(run.readAllStandardOutput() + run.readAllStandardError());
        ASSERT_TRUE(prompted) << output.toStdString() << log.Text().toStdString();
        EXPECT_EQ(QProcess::NormalExit, run.exitStatus()) << output.toStdString();
        EXPECT_EQ(0, run.exitCode()) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("Lunetra Internet runs under ") + root + QLatin1Char('\n')))
            << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("Stopped; the run's files stay in ") + root))
            << output.toStdString();
        // Only data stays: the console's FIFO and the runtime folder go with the run.
        EXPECT_FALSE(QFileInfo(root + QStringLiteral("/emulator.in")).exists());
        EXPECT_FALSE(QFileInfo(root + QStringLiteral("/run")).exists());
        EXPECT_TRUE(QFileInfo(root + QStringLiteral("/emulator.log")).isFile());
    }

    static QStringList Entries(const QString& folder)
    {
        QStringList entries;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << it.next();
        return entries;
    }

    QString outside_;
};

}

TEST_F(RunScriptTest, RunsTwiceOnOneRootAndOnARelativeRootWritingNothingOutsideIt)
{
    const QStringList programFolder = Entries(QCoreApplication::applicationDirPath());
    const QString root = root_.File(QStringLiteral("demo"));
    ASSERT_NO_FATAL_FAILURE(Run(root_.Path(), root, root));
    ASSERT_NO_FATAL_FAILURE(Run(root_.Path(), root, root));

    // A relative root is the folder's, for every program of the run.
    const QString folder = root_.File(QStringLiteral("cwd"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_NO_FATAL_FAILURE(Run(folder, QStringLiteral("relative/demo"), folder + QStringLiteral("/relative/demo")));
    for (const QString& entry : Entries(folder))
        EXPECT_TRUE(entry.startsWith(folder + QStringLiteral("/relative"))) << entry.toStdString();

    const QStringList outside = Entries(outside_);
    EXPECT_TRUE(outside.isEmpty()) << outside.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(programFolder, Entries(QCoreApplication::applicationDirPath()));
}
