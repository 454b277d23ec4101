#include "System/SingleThreadSynchronizeInvoke.h"

#include "System/Lock.h"
#include "System/ThreadSanitizerAnnotations.h"

#include <functional>
#include <thread>

namespace Tovik {
namespace System {

namespace {

// A plain event loop that marks its end, so that joining it orders the worker's last actions
// before the joiner's next ones also for ThreadSanitizer. Its set-up runs here rather than as a
// queued call: a call queued by the constructor would reach a subclass's override before the
// subclass is built.
class WorkerThread : public QThread
{
public:
    explicit WorkerThread(std::function<void()> setUp)
        : setUp_(std::move(setUp))
    {
    }

protected:
    void run() override
    {
        setUp_();
        exec();
        TOVIK_TSAN_RELEASE(this);
    }

private:
    std::function<void()> setUp_;
};

void Join(QThread* thread)
{
    thread->quit();
    thread->wait();
    TOVIK_TSAN_ACQUIRE(thread);
}

}

SingleThreadSynchronizeInvoke::SingleThreadSynchronizeInvoke(const QString& name)
    : SynchronizeInvoke(nullptr)
    , thread_(new WorkerThread([name] { InitRoutine(name); }))
{
    thread_->start(QThread::InheritPriority);
    started_ = thread_->isRunning();
    if (!started_)
        return;
    moveToThread(thread_.get());
    {
        Lock lock(lock_);
        invocationThread_ = thread();
    }
}

SingleThreadSynchronizeInvoke::~SingleThreadSynchronizeInvoke()
{
    UnlinkClock();
    Dispose(false);
    if (QThread::currentThread() != thread_.get()) {
        // Also after a Dispose made on the worker itself, which could not wait for its end.
        Join(thread_.get());
        return;
    }
    // Destroyed by its own worker: the thread cannot join itself, so another one does.
    QThread* worker = thread_.release();
    std::thread([worker] {
        Join(worker);
        delete worker;
    }).detach();
}

QSharedPointer<SingleThreadSynchronizeInvoke> SingleThreadSynchronizeInvoke::CreateShared(const QString& name)
{
    return QSharedPointer<SingleThreadSynchronizeInvoke>(
        new SingleThreadSynchronizeInvoke(name), [](SingleThreadSynchronizeInvoke* invoker) {
            if (QThread::currentThread() != invoker->thread_.get()) {
                delete invoker;
                return;
            }
            std::thread([invoker] { delete invoker; }).detach();
        });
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
    if (fromOtherThread)
        Join(thread_.get());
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
        // Disposed: the worker ends. Another thread may still be posting to it (the disposer's own
        // wake-up can come after this one).
        EndWakeups();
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
