#pragma once

#include <QString>

#include <cstdint>

namespace Platform {

// The browser plug-in and its vendor installer. This system has no browser plug-in: the machine
// back-end reports none installed and starts no installer. The simulated back-end describes a
// plug-in and plays an installer's outcomes so that the installation flow can run end to end.
class PluginInstaller
{
public:
    struct RunResult
    {
        bool started = false;
        // The system error of a failed start.
        int error = 0;
        bool exitCodeRead = false;
        uint32_t exitCode = 0;
    };

    struct SimulatedOutcome
    {
        bool canElevate = true;
        bool publisherTrusted = true;
        bool startFails = false;
        int startError = 0;
        bool exitCodeReadable = true;
        uint32_t exitCode = 0;
        // A run waits in Run until ReleaseSimulatedRuns.
        bool hold = false;
    };

    static void UseSimulated();
    static void UseMachine();
    static bool IsSimulated();

    // The installed plug-in's description ("<name> <major>.<minor> r<build>"), empty when none.
    static QString InstalledDescription();
    // Whether the user may run an installer with administrator rights (simulated back-end only;
    // the machine back-end leaves the question to its caller).
    static bool SimulatedCanElevate();
    // Whether the file's publisher is one the product trusts (its signature chains to the
    // product's roots).
    static bool IsPublisherTrusted(const QString& path);
    // Starts the installer in its folder and waits for it to end.
    static RunResult Run(const QString& path, const QString& workingFolder);

    static void SetSimulatedDescription(const QString& description);
    static void SetSimulatedOutcome(const SimulatedOutcome& outcome);
    static void ReleaseSimulatedRuns();
    // Runs that started (held ones included) and the path of the last one.
    static int SimulatedRunCount();
    static QString SimulatedLastRunPath();

private:
    friend class Testing;
    static void ResetBackEnd();
};

}
