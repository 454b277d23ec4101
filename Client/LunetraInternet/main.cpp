#include "InstanceChannel.h"
#include "VozidApplication.h"

#include "GuiUnits/Executable.h"
#include "System/Environment.h"
#include "System/ProgramSwitches.h"
#include "System/RegistryUtils.h"

#include <QString>

#include "Platform/Clock.h"

#include <chrono>
#include <memory>
#include <thread>

namespace {

const char kUsage[] =
    "Usage: LunetraInternet [/minimized | /restart | /shutdown]\n"
    "The Lunetra Internet client: the tray icon and the main window of this desktop session, connected\n"
    "to the service LunetraInternetService. One client runs per session: a second start shows the\n"
    "running one's window and ends.\n"
    "\n"
    "  (none)       start the client and show its main window\n"
    "  /minimized   start in the tray without showing the main window\n"
    "  /restart     end the running client of this session and start in its place\n"
    "  /shutdown    ask the running client of this session to quit, then end (starts nothing)\n"
    "  --help, -h   print this text\n"
    "\n"
    "It needs a desktop session (DISPLAY or WAYLAND_DISPLAY; QT_QPA_PLATFORM=offscreen runs it\n"
    "without a screen). LUNETRA_ROOT keeps every file of the system under one folder.\n"
    "\n"
    "Exit codes:\n"
    "  0  ended normally, or handed over to the running client\n"
    "  1  not started: no display, or its initialisation failed (see its log,\n"
    "     <user data>/Logs/LunetraInternet.log when logging is on)\n"
    "  2  unknown switch\n";

// How long a restart waits for the client it replaces to let go of the session's lock.
const int kRestartWaitMs = 10000;

// The lock goes with the last of the running client's process; until then this start would
// only hand over to it.
void WaitForPreviousClient()
{
    const uint64_t deadline = Platform::Clock::TickCount64() + kRestartWaitMs;
    for (;;) {
        Tovik::InstanceChannel lock;
        if (lock.Acquire() || Platform::Clock::TickCount64() >= deadline)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}

int main(int argc, char* argv[])
{
    const int refused = Tovik::System::ProgramSwitches::Check(argc, argv, kUsage);
    if (refused != Tovik::System::ProgramSwitches::kContinue)
        return refused;

    // A compatibility layer a user attached to the program file goes.
    Tovik::System::RegistryUtils::DeleteVariable(HKEY_CURRENT_USER,
        QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers"),
        Tovik::System::Environment::GetCurrentApplicationPath(), Tovik::System::REGISTRY_REDIRECTION_64);

    bool restart = false;
    // The program's own path is no switch: a folder named "shutdown" must not stop every client.
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.contains(QLatin1String("/shutdown"), Qt::CaseInsensitive)) {
            Tovik::VozidApplication::shutdownAllInstances();
            return 0;
        }
        restart = restart || (argument.compare(QLatin1String("/restart"), Qt::CaseInsensitive) == 0);
    }
    // A restart started by the running client: it is asked to quit, and ended when it has not
    // gone after the wait, so this start does not just hand over to it.
    if (restart) {
        Tovik::VozidApplication::shutdownAllInstances();
        WaitForPreviousClient();
    }
    if (Tovik::VozidApplication::checkApplicationPresence())
        return 0;

    Tovik::System::DisplayGuard display(argv[0]);
    std::unique_ptr<Tovik::VozidApplication> application(new Tovik::VozidApplication(argc, argv, false));
    display.Release();
    if (!application->initialize(true, false))
        return 1;
    Tovik::GuiUnits::Executable::ExecuteChildren(QStringLiteral("App.Events.Initialized"));
    application->start(false);
    const int result = application->exec();
    application.reset();
    return result;
}
