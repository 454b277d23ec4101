#include "System/Process.h"

#include "Platform/Processes.h"

namespace Tovik {
namespace System {

namespace {
const int kKillWaitMs = 2000;
}

QVector<unsigned int> Process::GetProcesses()
{
    QVector<unsigned int> ids;
    for (uint32_t id : Platform::Processes::List())
        ids.append(id);
    return ids;
}

QString Process::GetProcessPath(unsigned int processId)
{
    if (processId == 0)
        return QString();
    return Platform::Processes::ExecutablePath(processId);
}

bool Process::Kill(unsigned int processId, unsigned int exitCode)
{
    Q_UNUSED(exitCode);
    return Platform::Processes::Kill(processId, kKillWaitMs);
}

}
}
