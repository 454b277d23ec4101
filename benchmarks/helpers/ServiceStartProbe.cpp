// The program both sides of the service-start benchmark run. Under the service manager it reports
// running and stops on the stop control; with --by-hand it prints "running" and ends, which is as far
// as the same program gets when started by hand.
#include "Platform/ServiceDispatcher.h"

#include <cstdio>
#include <cstring>

using namespace Platform;

namespace {

const QString kName = QStringLiteral("StartProbe");
uintptr_t statusHandle = 0;
ServiceStatus status;

}

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--by-hand") == 0) {
        std::fputs("running\n", stdout);
        return 0;
    }
    uint32_t result = ServiceDispatcher::Run(kName, [](const QStringList&) {
        statusHandle =
            ServiceDispatcher::RegisterHandler(kName, [](uint32_t control, uint32_t, const ServiceEventData&) {
                if (control == ServiceControlCode::Stop) {
                    status.currentState = ServiceState::Stopped;
                    ServiceDispatcher::SetStatus(statusHandle, status);
                }
                return 0u;
            });
        status.controlsAccepted = ServiceAccept::Stop;
        status.currentState = ServiceState::Running;
        ServiceDispatcher::SetStatus(statusHandle, status);
    });
    return result == 0 ? 0 : 3;
}
