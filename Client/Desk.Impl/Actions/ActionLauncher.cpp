#include "ActionLauncher.h"

#include "System/Environment.h"

#include "Platform/Clock.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace Tovik {

namespace {
ActionLauncher desktopLauncher;
ActionLauncher* current = nullptr;
// How often the wait looks at the clock, and how long a program has to end once asked to.
const int kPollMs = 200;
const int kTerminateMs = 5000;
}

bool ActionLauncher::CanUserElevate() { return System::Environment::CanUserElevate(); }

bool ActionLauncher::IsUserElevatable() { return System::Environment::IsUserElevatable(); }

ActionLauncher::Run ActionLauncher::StartAndWait(
    const QString& program, const QStringList& arguments, const QString& directory)
{
    Run run;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!directory.isEmpty())
        process.setWorkingDirectory(directory);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1)) {
        const QFileInfo file(program);
        run.error = file.exists() && !file.isExecutable() ? AccessDenied : FileNotFound;
        return run;
    }
    run.started = true;
    const uint64_t start = Platform::Clock::TickCount64();
    while (!process.waitForFinished(kPollMs)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (Platform::Clock::TickCount64() - start >= uint64_t(WaitLimitMs)) {
            run.timedOut = true;
            process.terminate();
            if (!process.waitForFinished(kTerminateMs)) {
                process.kill();
                process.waitForFinished(kTerminateMs);
            }
            return run;
        }
    }
    run.exitReadable = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = run.exitReadable ? process.exitCode() : 0;
    return run;
}

bool ActionLauncher::StartDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

QString ActionLauncher::FindProgram(const QString& name) { return QStandardPaths::findExecutable(name); }

bool ActionLauncher::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

ActionLauncher& ActionLauncher::Instance() { return current != nullptr ? *current : desktopLauncher; }

void ActionLauncher::SetInstance(ActionLauncher* launcher) { current = launcher; }

}
