// Connects a Wi-Fi interface with a profile through the machine's Wi-Fi, as the client does, in a
// process of its own; prints the result code. The Wi-Fi tests run it against their bus.
#include "Platform/Wlan.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if ((arguments.size() != 3 && arguments.size() != 4) || arguments.first() == QLatin1String("--help")) {
        std::fprintf(stderr,
            "usage: WlanConnectTool <D-Bus address> <interface> <profile name> [<network name>]\n"
            "Connects the interface with the profile (the one for that network, when named)\n"
            "through NetworkManager on that bus\n"
            "and prints the result code (0 on success).\n");
        return arguments.value(0) == QLatin1String("--help") ? 0 : 2;
    }
    Platform::Wlan::UseMachine(arguments[0]);
    uint32_t version = 0;
    Platform::Wlan::Handle handle = 0;
    uint32_t result = Platform::Wlan::OpenHandle(1, &version, &handle);
    if (result == Platform::Wlan::Success) {
        result = Platform::Wlan::Connect(handle, arguments[1], arguments[2], arguments.value(3).toLocal8Bit());
        Platform::Wlan::CloseHandle(handle);
    }
    std::printf("%u\n", result);
    return 0;
}
