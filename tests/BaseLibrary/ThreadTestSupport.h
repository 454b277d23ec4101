#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// A counter that tests wait on instead of sleeping.
class WaitableCounter
{
public:
    void Increment()
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++value_;
        changed_.notify_all();
    }
    int Value()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return value_;
    }
    bool WaitFor(int atLeast, int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return value_ >= atLeast; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int value_ = 0;
};

// A one-shot gate: threads block in Wait until Open.
class Gate
{
public:
    void Open()
    {
        std::lock_guard<std::mutex> guard(lock_);
        open_ = true;
        changed_.notify_all();
    }
    bool Wait(int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return open_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Names of the process's threads as the kernel keeps them (first 15 bytes).
inline QStringList ThreadNames()
{
    QStringList names;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll()).trimmed();
    }
    return names;
}

// A joined thread leaves the kernel's list a moment later, with no event to wait on: look again
// until it has, within a generous time.
inline bool ThreadsNamedBecome(const QString& name, int count)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ThreadNames().count(name) != count)
        if (std::chrono::steady_clock::now() > until)
            return false;
        else
            std::this_thread::yield();
    return true;
}
