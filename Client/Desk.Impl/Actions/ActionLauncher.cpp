#include "ActionLauncher.h"

#include "System/Environment.h"

#include "Platform/Clock.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace Tovik {

namespace {
ActionLauncher desktopLauncher;
ActionLauncher* current = nullptr;
// How often the wait looks at the clock, and how long a program has to end once asked to.
const int kPollMs = 200;
const int kTerminateMs = 5000;
// How much of a watched program's output is kept.
const int kOutputKept = 4096;

ActionLauncher::Run NotStarted(const QString& program)
{
    ActionLauncher::Run run;
    const QFileInfo file(program);
    run.error = file.exists() && !file.isExecutable() ? ActionLauncher::AccessDenied : ActionLauncher::FileNotFound;
    return run;
}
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
    if (!process.waitForStarted(-1))
        return NotStarted(program);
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

void ActionLauncher::StartWatched(const QString& program, const QStringList& arguments, Finished finished)
{
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(program);
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    auto output = std::make_shared<QByteArray>();
    QObject::connect(process, &QProcess::readyRead, process, [process, output] {
        const QByteArray bytes = process->readAll();
        output->append(bytes.left(qMax(0, kOutputKept - output->size())));
    });
    QObject::connect(
        process, &QProcess::errorOccurred, process, [process, program, finished](QProcess::ProcessError e) {
            if (e != QProcess::FailedToStart)
                return;
            process->deleteLater();
            finished(NotStarted(program));
        });
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
        [process, output, finished](int exitCode, QProcess::ExitStatus status) {
            Run run;
            run.started = true;
            run.exitReadable = status == QProcess::NormalExit;
            run.exitCode = run.exitReadable ? exitCode : 0;
            output->append(process->readAll().left(qMax(0, kOutputKept - output->size())));
            run.output = *output;
            process->deleteLater();
            finished(run);
        });
    process->start();
}

QString ActionLauncher::FindProgram(const QString& name) { return QStandardPaths::findExecutable(name); }

bool ActionLauncher::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

ActionLauncher& ActionLauncher::Instance() { return current != nullptr ? *current : desktopLauncher; }

void ActionLauncher::SetInstance(ActionLauncher* launcher) { current = launcher; }

}
