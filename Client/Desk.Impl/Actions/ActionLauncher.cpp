#include "ActionLauncher.h"

#include "System/Environment.h"

#include "Platform/Clock.h"
#include "Platform/Processes.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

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
// How often a kept program's start is looked at.
const int kKeptPollMs = 100;

// The objects of kept programs that run: a program's object is never destroyed while it runs,
// which would end it, and stays reachable until it has ended.
QList<QProcess*>& KeptPrograms()
{
    static auto* kept = new QList<QProcess*>;
    return *kept;
}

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

void ActionLauncher::StartKept(
    const QString& program, const QStringList& arguments, std::function<bool()> up, int limitMs, Finished finished)
{
    auto* process = new Platform::SessionLeaderProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    // Told once: the first of its end, its being up and the end of the wait.
    auto told = std::make_shared<bool>(false);
    auto tell = [told, finished](const Run& run) {
        if (*told)
            return;
        *told = true;
        finished(run);
    };
    auto* poll = new QTimer(process);
    const uint64_t start = Platform::Clock::TickCount64();
    QObject::connect(poll, &QTimer::timeout, process, [poll, up, limitMs, start, tell] {
        if (!up() && Platform::Clock::TickCount64() - start < uint64_t(limitMs))
            return;
        poll->stop();
        Run run;
        run.started = true;
        run.running = true;
        tell(run);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, program, tell](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return;
        KeptPrograms().removeOne(process);
        process->deleteLater();
        tell(NotStarted(program));
    });
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
        [process, poll, tell](int exitCode, QProcess::ExitStatus status) {
            poll->stop();
            Run run;
            run.started = true;
            run.exitReadable = status == QProcess::NormalExit;
            run.exitCode = run.exitReadable ? exitCode : 0;
            KeptPrograms().removeOne(process);
            process->deleteLater();
            tell(run);
        });
    KeptPrograms().append(process);
    process->start();
    poll->start(kKeptPollMs);
}

QString ActionLauncher::FindProgram(const QString& name) { return QStandardPaths::findExecutable(name); }

bool ActionLauncher::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

ActionLauncher& ActionLauncher::Instance() { return current != nullptr ? *current : desktopLauncher; }

void ActionLauncher::SetInstance(ActionLauncher* launcher) { current = launcher; }

}
