#include "InstanceChannel.h"
#include "VozidApplication.h"

#include "GuiUnits/Executable.h"
#include "System/Environment.h"
#include "System/RegistryUtils.h"

#include <QString>

#include "Platform/Clock.h"

#include <chrono>
#include <memory>
#include <thread>

namespace {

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
    // A compatibility layer a user attached to the program file goes.
    Tovik::System::RegistryUtils::DeleteVariable(HKEY_CURRENT_USER,
        QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers"),
        Tovik::System::Environment::GetCurrentApplicationPath(), Tovik::System::REGISTRY_REDIRECTION_64);

    bool restart = false;
    for (int i = 0; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.contains(QLatin1String("/shutdown"), Qt::CaseInsensitive)) {
            Tovik::VozidApplication::shutdownAllInstances();
            return 0;
        }
        restart = restart || (i > 0 && argument.compare(QLatin1String("/restart"), Qt::CaseInsensitive) == 0);
    }
    // A restart started by the running client: it is asked to quit, and ended when it has not
    // gone after the wait, so this start does not just hand over to it.
    if (restart) {
        Tovik::VozidApplication::shutdownAllInstances();
        WaitForPreviousClient();
    }
    if (Tovik::VozidApplication::checkApplicationPresence())
        return 0;

    std::unique_ptr<Tovik::VozidApplication> application(new Tovik::VozidApplication(argc, argv, false));
    if (!application->initialize(true, false))
        return 1;
    Tovik::GuiUnits::Executable::ExecuteChildren(QStringLiteral("App.Events.Initialized"));
    application->start(false);
    const int result = application->exec();
    application.reset();
    return result;
}
