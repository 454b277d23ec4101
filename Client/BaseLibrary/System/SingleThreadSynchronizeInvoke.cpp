#include "System/SingleThreadSynchronizeInvoke.h"

#include "System/Lock.h"

#include <thread>

namespace Tovik {
namespace System {

SingleThreadSynchronizeInvoke::SingleThreadSynchronizeInvoke(const QString& name)
    : SynchronizeInvoke(nullptr), thread_(new QThread())
{
    thread_->start(QThread::InheritPriority);
    moveToThread(thread_.get());
    {
        Lock lock(lock_);
        invocationThread_ = thread();
    }
    InvokeAsync(Delegate<void(QString)>(&SingleThreadSynchronizeInvoke::InitRoutine), name);
}

SingleThreadSynchronizeInvoke::~SingleThreadSynchronizeInvoke()
{
    Dispose(false);
    if (QThread::currentThread() != thread_.get()) {
        // Also after a Dispose made on the worker itself, which could not wait for its end.
        thread_->quit();
        thread_->wait();
        return;
    }
    // Destroyed by its own worker: the thread cannot join itself, so another one does.
    QThread* worker = thread_.release();
    worker->quit();
    std::thread([worker] {
        worker->wait();
        delete worker;
    }).detach();
}

bool SingleThreadSynchronizeInvoke::InvokeRequired()
{
    Lock lock(lock_);
    return invocationThread_ != nullptr && invocationThread_ != QThread::currentThread();
}

void SingleThreadSynchronizeInvoke::Dispose(bool processPending)
{
    CloseTimers();
    DisposeAllTimers();
    const bool fromOtherThread = InvokeRequired();
    {
        Lock lock(lock_);
        if (invocationThread_ == nullptr)
            return;
        invocationThread_ = nullptr;
    }
    ProcessCallbacks(processPending);
    WakeupInvocationThread();
    if (fromOtherThread) {
        thread_->quit();
        thread_->wait();
    }
}

void SingleThreadSynchronizeInvoke::OnWakeupInvocationThread()
{
    QThread* current = nullptr;
    {
        Lock lock(lock_);
        current = invocationThread_;
    }
    if (current) {
        ProcessCallbacks(true);
        return;
    }
    if (thread() == QThread::currentThread()) {
        StopScheduler();
        moveToThread(nullptr);
    }
    thread_->quit();
}

void SingleThreadSynchronizeInvoke::InitRoutine(QString name)
{
    const QByteArray local = name.toLocal8Bit();
    SetCurrentThreadNameImpl(local.constData());
}

}
}
