#include "Localization/ResourceManager.h"
#include "SingleInstance.h"
#include "TroubleshooterApplication.h"

#include "System/ProgramSwitches.h"

#include <QTimer>

#include <memory>

namespace {

const char kUsage[] =
    "Usage: RepairTool\n"
    "The troubleshooting program: lists the repair actions of the signed RepairToolData/actions.ini\n"
    "of the content folder and runs the one chosen, elevated through the global setting\n"
    "ElevationProgram (pkexec) when the action asks. One runs per session: a second start shows it.\n"
    "\n"
    "  --help, -h   print this text\n"
    "\n"
    "It needs a desktop session (DISPLAY or WAYLAND_DISPLAY).\n"
    "\n"
    "Exit codes:\n"
    "  0  closed, or another repair tool of this session was shown\n"
    "  1  not started: no display\n"
    "  2  unknown switch or argument\n";

}

int main(int argc, char* argv[])
{
    const int refused = Tovik::System::ProgramSwitches::Check(argc, argv, kUsage);
    if (refused != Tovik::System::ProgramSwitches::kContinue)
        return refused;
    // It takes no arguments at all.
    if (argc > 1)
        return Tovik::System::ProgramSwitches::Refuse(argv[0], QStringLiteral("unknown argument ") + QString::fromLocal8Bit(argv[1]));
    Tovik::System::DisplayGuard display(argv[0]);
    Tovik::TroubleshooterApplication application(argc, argv);
    display.Release();
    std::unique_ptr<Tovik::Support::SingleInstance> instance;
    if (!Tovik::TroubleshooterApplication::CheckApplicationPresence(instance))
        return 0;
    QObject::connect(instance.get(), &Tovik::Support::SingleInstance::activationRequested, &application,
        [&application]() { QTimer::singleShot(0, &application, &Tovik::TroubleshooterApplication::activateInstance); });
    application.setWindowIcon(Tovik::Localization::ResourceManager::GetInstance()->GetApplicationIcon());
    application.Initialize();
    application.Start();
    return application.exec();
}
