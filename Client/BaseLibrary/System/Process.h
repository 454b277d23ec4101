#pragma once

#include <QString>
#include <QVector>

namespace Tovik {
namespace System {

// The machine's processes: their ids, their programs, and termination.
class Process
{
public:
    // Every process id but 0.
    static QVector<unsigned int> GetProcesses();
    // The program file of a process; empty when it cannot be read.
    static QString GetProcessPath(unsigned int processId);
    // Terminates the process and waits up to 2 s for it to end; false when it cannot be signalled.
    // Linux gives a killed process no chosen exit code, so exitCode is not used.
    static bool Kill(unsigned int processId, unsigned int exitCode);
};

}
}
