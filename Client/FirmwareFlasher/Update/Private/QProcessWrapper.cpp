#include "Update/Private/QProcessWrapper.h"

#include "System/Assert.h"

namespace Tovik {
namespace Update {
namespace Private {

namespace {

template <typename E, typename... A> void RaiseIfSubscribed(E& event, A... args)
{
    if (!event.IsEmpty())
        event.Raise(args...);
}

}

QProcessWrapper::QProcessWrapper()
    : p(new Platform::GroupLeaderProcess())
{
    TOVIK_ALARM_IF(!connect(p, &QProcess::errorOccurred, this, &QProcessWrapper::error));
    TOVIK_ALARM_IF(
        !connect(p, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, &QProcessWrapper::finished));
    TOVIK_ALARM_IF(!connect(p, &QProcess::readyReadStandardError, this, &QProcessWrapper::readyReadStandardError));
    TOVIK_ALARM_IF(!connect(p, &QProcess::readyReadStandardOutput, this, &QProcessWrapper::readyReadStandardOutput));
    TOVIK_ALARM_IF(!connect(p, &QProcess::started, this, &QProcessWrapper::started));
    TOVIK_ALARM_IF(!connect(p, &QProcess::stateChanged, this, &QProcessWrapper::stateChanged));
}

QProcessWrapper::~QProcessWrapper()
{
    // Ending a tool that still runs must not call back into a manager that is letting go of us.
    disconnect(p, nullptr, this, nullptr);
    delete p;
}

void QProcessWrapper::error(QProcess::ProcessError error) { RaiseIfSubscribed(Error, error); }

void QProcessWrapper::finished(int exitCode, QProcess::ExitStatus exitStatus)
{
    RaiseIfSubscribed(Finished, exitCode, exitStatus);
}

void QProcessWrapper::readyReadStandardError() { RaiseIfSubscribed(ReadyReadStderr); }

void QProcessWrapper::readyReadStandardOutput() { RaiseIfSubscribed(ReadyReadStdout); }

void QProcessWrapper::started() { RaiseIfSubscribed(Started); }

void QProcessWrapper::stateChanged(QProcess::ProcessState state) { RaiseIfSubscribed(StateChanged, state); }

}
}
}
