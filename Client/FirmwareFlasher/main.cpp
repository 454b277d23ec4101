#include "FirmwareFlasherApplication.h"

#include "System/ProgramSwitches.h"

namespace {

const char kUsage[] =
    "Usage: FirmwareFlasher <package folder> [device id]\n"
    "       FirmwareFlasher <update tool> [its arguments]\n"
    "Flashes a modem by running the vendor's console update tool and following its output, in a\n"
    "window. A package folder holds exactly one program, the tool, and is signed by a trust anchor\n"
    "of <machine config>/TrustedRoots; one flasher runs per session.\n"
    "\n"
    "  --help, -h   print this text\n"
    "\n"
    "It needs a desktop session (DISPLAY or WAYLAND_DISPLAY).\n"
    "\n"
    "Exit codes:\n"
    "  0  the update ran and succeeded, or another flasher of this session was shown\n"
    "  1  not started: an unknown switch, no display, or the package was refused (missing,\n"
    "     empty, not trusted)\n"
    "  2  the update ran and failed\n"
    "  3  nothing ran\n";

}

int main(int argc, char** argv)
{
    const int refused = Tovik::System::ProgramSwitches::Check(argc, argv, kUsage);
    if (refused != Tovik::System::ProgramSwitches::kContinue)
        // Its exit code 2 says that an update failed: a bad command line is a refused start.
        return refused == 0 ? 0 : Tovik::FirmwareFlasherApplication::ExitBadArguments;
    Tovik::System::DisplayGuard display(argv[0]);
    Tovik::FirmwareFlasherApplication application(argc, argv);
    display.Release();
    if (application.IsAnotherInstanceRunning())
        return 0;
    if (!application.Initialize())
        return Tovik::FirmwareFlasherApplication::ExitBadArguments;
    application.Start();
    application.exec();
    return application.ExitCode();
}
