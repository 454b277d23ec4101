/*
 * Stands in for the running of a plug-in installer: a simulated back-end plays back an outcome set
 * beforehand, while the machine's one reports ENOSYS. All state sits in one Simulation guarded by
 * its mutex, which every method takes. A test switches to the simulated back-end, sets the
 * outcome, and calls Run; if the outcome says hold, Run sleeps until another thread calls
 * ReleaseSimulatedRuns or ResetBackEnd.
 */
#include "Platform/PluginInstaller.h"

#include "Platform/Trust.h"

#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

#include <cerrno>

namespace Platform {

namespace {

struct Simulation
{
    QMutex mutex;
    QWaitCondition released;
    bool simulated = false;
    QString description;
    PluginInstaller::SimulatedOutcome outcome;
    // A count rather than a flag, so that a release frees the runs waiting now and does not let
    // later ones through.
    int releaseGeneration = 0;
    int runs = 0;
    QString lastPath;
};

Simulation& Sim()
{
    static Simulation sim;
    return sim;
}

}

void PluginInstaller::UseSimulated()
{
    QMutexLocker lock(&Sim().mutex);
    Sim().simulated = true;
}

void PluginInstaller::UseMachine()
{
    QMutexLocker lock(&Sim().mutex);
    Sim().simulated = false;
}

bool PluginInstaller::IsSimulated()
{
    QMutexLocker lock(&Sim().mutex);
    return Sim().simulated;
}

void PluginInstaller::ResetBackEnd()
{
    QMutexLocker lock(&Sim().mutex);
    Sim().simulated = false;
    Sim().description.clear();
    Sim().outcome = SimulatedOutcome();
    // Lets held runs finish; they would otherwise sleep on after the reset.
    ++Sim().releaseGeneration;
    Sim().released.wakeAll();
    Sim().runs = 0;
    Sim().lastPath.clear();
}

QString PluginInstaller::InstalledDescription()
{
    QMutexLocker lock(&Sim().mutex);
    return Sim().simulated ? Sim().description : QString();
}

bool PluginInstaller::SimulatedCanElevate()
{
    QMutexLocker lock(&Sim().mutex);
    return Sim().outcome.canElevate;
}

bool PluginInstaller::IsPublisherTrusted(const QString& path)
{
    {
        // The lock ends with this block, so the check of a real file does not hold up other
        // callers.
        QMutexLocker lock(&Sim().mutex);
        if (Sim().simulated)
            return Sim().outcome.publisherTrusted;
    }
    return Trust::IsFileSigned(path);
}

PluginInstaller::RunResult PluginInstaller::Run(const QString& path, const QString& workingFolder)
{
    Q_UNUSED(workingFolder);
    RunResult result;
    QMutexLocker lock(&Sim().mutex);
    if (!Sim().simulated) {
        // Nothing here can install a browser plug-in.
        result.error = ENOSYS;
        return result;
    }
    // Counted before the outcome is looked at, so a run that fails to start is included.
    ++Sim().runs;
    Sim().lastPath = path;
    // A copy, because the mutex is free during the hold: an outcome set meanwhile affects later
    // runs only.
    const SimulatedOutcome outcome = Sim().outcome;
    if (outcome.startFails) {
        result.error = outcome.startError;
        return result;
    }
    result.started = true;
    if (outcome.hold) {
        const int generation = Sim().releaseGeneration;
        // The loop guards against wake-ups without a release. A run that began at generation 3
        // leaves once the count is 4 or more.
        while (generation == Sim().releaseGeneration)
            Sim().released.wait(&Sim().mutex);
    }
    result.exitCodeRead = outcome.exitCodeReadable;
    // An unreadable code is given as 0, so exitCodeRead has to be checked before 0 is taken for
    // success.
    result.exitCode = outcome.exitCodeReadable ? outcome.exitCode : 0;
    return result;
}

void PluginInstaller::SetSimulatedDescription(const QString& description)
{
    QMutexLocker lock(&Sim().mutex);
    Sim().description = description;
}

void PluginInstaller::SetSimulatedOutcome(const SimulatedOutcome& outcome)
{
    QMutexLocker lock(&Sim().mutex);
    Sim().outcome = outcome;
}

void PluginInstaller::ReleaseSimulatedRuns()
{
    QMutexLocker lock(&Sim().mutex);
    ++Sim().releaseGeneration;
    Sim().released.wakeAll();
}

int PluginInstaller::SimulatedRunCount()
{
    QMutexLocker lock(&Sim().mutex);
    return Sim().runs;
}

QString PluginInstaller::SimulatedLastRunPath()
{
    QMutexLocker lock(&Sim().mutex);
    return Sim().lastPath;
}

}
