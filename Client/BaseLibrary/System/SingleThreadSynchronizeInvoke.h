#pragma once

#include "System/SynchronizeInvoke.h"

#include <QSharedPointer>
#include <QString>
#include <QThread>

#include <memory>

namespace Tovik {
namespace System {

// An invoker with its own named worker thread, which runs a Qt event loop until Dispose.
class SingleThreadSynchronizeInvoke : public SynchronizeInvoke
{
    Q_OBJECT

public:
    explicit SingleThreadSynchronizeInvoke(const QString& name);
    ~SingleThreadSynchronizeInvoke() override;

    // For owners that share the invoker with the calls it runs: when its own worker lets go of the
    // last reference inside a call, the object is deleted from another thread, not under that call.
    static QSharedPointer<SingleThreadSynchronizeInvoke> CreateShared(const QString& name);

    // Stops the timers and the worker; queued calls are run (true) or released unrun (false) on
    // the calling thread. A second call does nothing.
    void Dispose(bool processPending);

    // False on the worker thread and after Dispose.
    bool InvokeRequired() override;

    // False when the worker could not be started (the system is out of threads); calls then run
    // on the caller's thread as after Dispose, and posted ones only when it disposes.
    bool IsRunning() const { return started_; }

protected:
    void OnWakeupInvocationThread() override;

private:
    static void InitRoutine(QString name);

    QThread* invocationThread_ = nullptr;
    bool started_ = false;
    std::unique_ptr<QThread> thread_;
};

}
}
