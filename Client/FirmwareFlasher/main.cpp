#include "FirmwareFlasherApplication.h"

int main(int argc, char** argv)
{
    Tovik::FirmwareFlasherApplication application(argc, argv);
    if (application.IsAnotherInstanceRunning())
        return 0;
    if (!application.Initialize())
        return Tovik::FirmwareFlasherApplication::ExitBadArguments;
    application.Start();
    application.exec();
    return application.ExitCode();
}
