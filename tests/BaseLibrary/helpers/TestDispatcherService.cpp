// A service on the bare dispatcher. Writes what reaches its control handler to
// <root>/service-events.log and stops on the stop control ("stop-pending": only says it is stopping).
// Usage: TestDispatcherService <controls accepted> [devices] [stop-pending]
#include "Platform/Paths.h"
#include "Platform/ServiceDispatcher.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Platform;

namespace {

const QString kName = QStringLiteral("TestDispatcher");
uintptr_t statusHandle = 0;
ServiceStatus status;
bool stopPendingOnly = false;

void Log(const QString& line)
{
    QFile file(Paths::Root() + QStringLiteral("/service-events.log"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write((line + QLatin1Char('\n')).toUtf8());
}

uint32_t Handle(uint32_t control, uint32_t eventType, const ServiceEventData& data)
{
    Log(QStringLiteral("control=%1 type=%2 session=%3 data=%4")
            .arg(control)
            .arg(eventType)
            .arg(data.sessionId)
            .arg(data.deviceInterfaceName));
    if (control == ServiceControlCode::Stop) {
        status.currentState = stopPendingOnly ? ServiceState::StopPending : ServiceState::Stopped;
        ServiceDispatcher::SetStatus(statusHandle, status);
    }
    return 0;
}

}

int main(int argc, char** argv)
{
    const uint32_t accepted = argc > 1 ? static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 0)) : 1;
    bool devices = false;
    for (int i = 2; i < argc; ++i) {
        devices = devices || std::strcmp(argv[i], "devices") == 0;
        stopPendingOnly = stopPendingOnly || std::strcmp(argv[i], "stop-pending") == 0;
    }
    uint32_t result = ServiceDispatcher::Run(kName, [&](const QStringList& arguments) {
        statusHandle = ServiceDispatcher::RegisterHandler(kName, Handle);
        status.controlsAccepted = accepted;
        status.currentState = ServiceState::StartPending;
        ServiceDispatcher::SetStatus(statusHandle, status);
        if (devices && !ServiceDispatcher::RegisterDeviceNotification(statusHandle))
            Log(QStringLiteral("device notification failed"));
        Log(QStringLiteral("main ") + arguments.join(QLatin1Char(',')));
        status.currentState = ServiceState::Running;
        ServiceDispatcher::SetStatus(statusHandle, status);
    });
    std::printf("%u\n", result);
    return result == 0 ? 0 : 3;
}
