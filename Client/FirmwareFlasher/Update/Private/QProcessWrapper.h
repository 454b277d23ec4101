#pragma once

#include "Platform/Processes.h"
#include "System/Event.h"

#include <QObject>
#include <QProcess>

namespace Tovik {
namespace Update {
namespace Private {

// Owns the tool's process object and turns its signals into events, so the manager subscribes
// the way it does everywhere else. Lives on the manager's worker thread.
class QProcessWrapper : public QObject
{
    Q_OBJECT
public:
    QProcessWrapper();
    ~QProcessWrapper() override;

    System::Event<void(QProcess::ProcessError)> Error;
    System::Event<void(int, QProcess::ExitStatus)> Finished;
    System::Event<void()> ReadyReadStdout;
    System::Event<void()> ReadyReadStderr;
    System::Event<void()> Started;
    System::Event<void(QProcess::ProcessState)> StateChanged;

    // Leads a process group, so ending a hung tool ends what it started too.
    Platform::GroupLeaderProcess* p;

private slots:
    void error(QProcess::ProcessError error);
    void finished(int exitCode, QProcess::ExitStatus exitStatus);
    void readyReadStandardError();
    void readyReadStandardOutput();
    void started();
    void stateChanged(QProcess::ProcessState state);
};

}
}
}
