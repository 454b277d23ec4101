/*
 * Keeps the list of device paths to suppress, decides from a drive's parent ids whether it may
 * start by itself, and runs a thread that applies that decision to arriving devices. The thread
 * opens a device monitor, waits on its descriptor through a Qt event dispatcher and counts the
 * arrivals it declines. Its flags, counter and dispatcher pointer are shared with the callers
 * under lock_, while the list has a lock of its own. Stop sets a flag and wakes the dispatcher, so
 * that the loop sees the flag and leaves before the join.
 */
#include "Facade/AutoPlay.h"

#include "System/Logger.h"
#include "System/SynchronizeInvoke.h"

#include "Platform/Devices.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QSocketNotifier>

namespace Tovik {
namespace Network {

namespace {

// Guards g_suppressed, which the watcher thread reads at an arrival while another thread may
// replace it.
std::mutex g_listLock;
QStringList g_suppressed;

}

void SetSuppressAutorunDeviceList(const QStringList& devicePaths)
{
    std::lock_guard<std::mutex> lock(g_listLock);
    g_suppressed = devicePaths;
}

QStringList GetSuppressAutorunDeviceList()
{
    std::lock_guard<std::mutex> lock(g_listLock);
    return g_suppressed;
}

// Makes a device path and an instance id comparable: "\\?\USB#VID_1111&PID_2222" becomes
// "VID_1111&PID_2222", and "USB\VID_1111&PID_2222\7" becomes "VID_1111&PID_22227", which starts
// with the former.
QString AutoPlayDecider::Normalize(const QString& deviceText)
{
    QString text = deviceText;
    text.remove(QLatin1Char('\\'));
    text.remove(QLatin1Char('#'));
    text.remove(QStringLiteral("USB"), Qt::CaseInsensitive);
    text.remove(QLatin1Char('?'));
    return text;
}

bool AutoPlayDecider::AllowAutoPlay(const QString& drive, const QStringList& parentIds, const QStringList& suppressed)
{
    if (parentIds.isEmpty())
        return true;
    TOVIK_LOG_INFO(
        "AutoPlayHandler: Device IDs for CdRom " << drive << " are " << parentIds.join(QStringLiteral("; ")));
    // The list entry is the prefix, so one without a serial number covers every unit of that
    // model; the first match settles it.
    for (const QString& id : parentIds) {
        const QString device = Normalize(id);
        for (const QString& entry : suppressed) {
            if (device.startsWith(Normalize(entry), Qt::CaseInsensitive)) {
                TOVIK_LOG_INFO("AutoPlayHandler: disabling autorun for drive " << drive);
                return false;
            }
        }
    }
    return true;
}

AutoPlayWatchDog::AutoPlayWatchDog() = default;

// A std::thread destroyed while still joinable would end the program.
AutoPlayWatchDog::~AutoPlayWatchDog() { Stop(); }

void AutoPlayWatchDog::Start()
{
    std::unique_lock<std::mutex> lock(lock_);
    if (running_)
        return;
    if (thread_.joinable()) {
        // A thread that ended by itself (its monitor did not start).
        std::thread ended = std::move(thread_);
        // Joined without the lock: after a Stop made on the thread itself, that thread still needs
        // lock_ on its way out.
        lock.unlock();
        ended.join();
        lock.lock();
        // Another Start may have come in while the lock was open; assigning over its joinable
        // thread would end the program.
        if (running_ || thread_.joinable())
            return;
    }
    // Set before the thread exists, so a WaitForWatching right after Start waits instead of
    // returning false at once.
    running_ = true;
    watching_ = false;
    // Set here, not by the thread: a Stop made before the thread first looks is seen by it.
    stopRequested_ = false;
    thread_ = std::thread([this]() {
        System::SynchronizeInvoke::SetCurrentThreadName(QStringLiteral("AutoPlayWatchDog::AutoPlayThreadRoutine()"));
        AutoPlayThreadRoutine();
    });
}

void AutoPlayWatchDog::Stop()
{
    std::unique_lock<std::mutex> lock(lock_);
    if (running_) {
        running_ = false;
        stopRequested_ = true;
        // Not a posted quit: the client stops the watcher as its application object ends, and Qt
        // delivers no event, to any thread, once that object is gone. A wake-up is no event.
        if (dispatcher_)
            dispatcher_->wakeUp();
    }
    // The thread cannot join itself; thread_ then stays joinable, and a later Start or Stop from
    // outside joins it.
    if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id())
        return;
    // Moved out under the lock so that two callers never join the same thread.
    std::thread ended = std::move(thread_);
    lock.unlock();
    ended.join();
}

bool AutoPlayWatchDog::IsRunning()
{
    std::lock_guard<std::mutex> lock(lock_);
    return running_;
}

bool AutoPlayWatchDog::WaitForWatching(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(lock_);
    // The wait also ends when running_ falls; the test after it tells watching from an ended
    // thread.
    return watchingChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
               [this]() { return watching_ || !running_; })
        && watching_;
}

int AutoPlayWatchDog::DeclinedCount()
{
    std::lock_guard<std::mutex> lock(lock_);
    return declined_;
}

bool AutoPlayWatchDog::WaitForDeclined(int count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(lock_);
    // Start does not reset the counter, so waiting for one more means asking for DeclinedCount() +
    // 1.
    return declinedChanged_.wait_for(
        lock, std::chrono::milliseconds(timeoutMs), [this, count]() { return declined_ >= count; });
}

void AutoPlayWatchDog::AutoPlayThreadRoutine()
{
    TOVIK_LOG_INFO("AutoPlayHandler: started");
    Platform::DeviceMonitor monitor;
    if (!monitor.Start([this]() {
            std::lock_guard<std::mutex> lock(lock_);
            return stopRequested_;
        })) {
        TOVIK_LOG_INFO("AutoPlayHandler error: the device monitor did not start");
    } else {
        // The loop object makes the thread's event dispatcher; the thread runs the dispatcher itself.
        QEventLoop loop;
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        if (!dispatcher) {
            TOVIK_LOG_INFO("AutoPlayHandler error: the thread has no event dispatcher");
        } else {
            TOVIK_LOG_INFO("AutoPlayHandler: starts working");
            // Declared after the monitor and the loop, so it goes before the descriptor and
            // dispatcher it uses.
            QSocketNotifier notifier(monitor.Fd(), QSocketNotifier::Read);
            QObject::connect(&notifier, &QSocketNotifier::activated, [this, &monitor] {
                monitor.Dispatch([this](bool arrived, const Platform::DeviceInterface& device) {
                    if (!arrived)
                        return;
                    const QString drive = device.port.isEmpty() ? device.friendlyName : device.port;
                    // The list is fetched anew for each arrival, so a replaced one counts from the
                    // next device on.
                    if (!AutoPlayDecider::AllowAutoPlay(
                            drive, {Platform::Devices::InstanceId(device)}, GetSuppressAutorunDeviceList())) {
                        std::lock_guard<std::mutex> lock(lock_);
                        ++declined_;
                        declinedChanged_.notify_all();
                    }
                });
            });
            {
                std::lock_guard<std::mutex> lock(lock_);
                dispatcher_ = dispatcher;
                watching_ = true;
            }
            watchingChanged_.notify_all();
            // A request made between the look and the wait has already woken the dispatcher, so
            // the wait returns at once.
            for (;;) {
                {
                    std::lock_guard<std::mutex> lock(lock_);
                    // Checked and cleared under one lock, so Stop cannot wake a dispatcher that is
                    // about to go.
                    if (stopRequested_) {
                        dispatcher_ = nullptr;
                        break;
                    }
                }
                loop.processEvents(QEventLoop::WaitForMoreEvents);
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(lock_);
        running_ = false;
        watching_ = false;
    }
    watchingChanged_.notify_all();
    TOVIK_LOG_INFO("AutoPlayHandler: finished");
}

}
}
