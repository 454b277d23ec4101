#pragma once

#include <QStringList>

#include <memory>

namespace Platform {
class NamedMutex;
}

namespace Tovik {

// The service program's entry: a service-control tool with a switch, the service itself without
// one, and an application-mode host with "/app".
class ServiceEntry
{
public:
    static int Main(int argc, char** argv);

    // The first switch of the table that the arguments hold (whole, in any case); empty for none.
    static QString FindSwitch(const QStringList& arguments);
    // The first argument that looks like a switch ("-x", "/x"); empty for none. Asked only when
    // FindSwitch found none of its own.
    static QString UnknownSwitch(const QStringList& arguments);
    // Held by the device utility while it updates a modem's firmware.
    static bool IsFirmwareUpdateInProgress();
    // "--help" or "-h" among the arguments: the switch table and the exit codes are printed instead.
    static bool IsHelpAsked(const QStringList& arguments);
    static const char* HelpText();

    static const char* const FirmwareUpdateMutexName;

private:
    // The exit code, with a line on stderr, when root's service would run on a root (or, for
    // /install, /start, /restart and the service itself, from a program or with libraries) that
    // another account can change; 0 to go on, always for other users and for /stop.
    static int RefusedForRoot(const QString& command);
    static void Prepare();
    static int Dispatch(const QString& command);
    static int RunApplication();
    static int RunService();
    // False, with a line on stderr naming the folder and the reason, when no lock can be made.
    static bool CanMakeLocks();
    static void LogError(const char* text, unsigned int code);
    // The one-service-per-root lock, held until the service has stopped; null (and said so on
    // stderr) when another service holds it or it cannot be created.
    static std::unique_ptr<Platform::NamedMutex> TakeInstance(int timeoutMs);
    // Another process holds that lock: a service already runs on this root, whoever started it.
    static bool IsServiceRunningHere();
    // A start that a service already running on this root kept from running says so.
    static unsigned int StartUnlessRunning();
};

}
