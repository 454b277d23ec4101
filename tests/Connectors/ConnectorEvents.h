#pragma once

#include "Network/Private/Facilities/Connector.h"
#include "System/Delegate.h"

#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// The four connector events as they arrive, on whatever thread raises them.
class EventLog
{
public:
    void Attach(Tovik::Network::Private::Facilities::Connector& dialer)
    {
        using D = Tovik::System::Delegate<void()>;
        dialer.Connected += D(this, &EventLog::OnConnected);
        dialer.Disconnected += D(this, &EventLog::OnDisconnected);
        dialer.ConnectionFailed += D(this, &EventLog::OnConnectionFailed);
        dialer.DisconnectionFailed += D(this, &EventLog::OnDisconnectionFailed);
    }
    QStringList Items()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_;
    }
    // The thread that raised the latest event.
    std::thread::id LastThread()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lastThread_;
    }
    int Count(const QString& name)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.count(name);
    }
    bool WaitFor(const QString& name, int count = 1)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return items_.count(name) >= count; });
    }

private:
    void Add(const QString& name)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        items_ << name;
        lastThread_ = std::this_thread::get_id();
        changed_.notify_all();
    }
    void OnConnected() { Add("Connected"); }
    void OnDisconnected() { Add("Disconnected"); }
    void OnConnectionFailed() { Add("ConnectionFailed"); }
    void OnDisconnectionFailed() { Add("DisconnectionFailed"); }

    std::mutex mutex_;
    std::condition_variable changed_;
    QStringList items_;
    std::thread::id lastThread_;
};
