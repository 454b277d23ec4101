#include "Facade/AutoPlay.h"

#include "System/Logger.h"
#include "System/SynchronizeInvoke.h"

#include "Platform/Devices.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

namespace Tovik {
namespace Network {

namespace {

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

AutoPlayWatchDog::~AutoPlayWatchDog()
{
    Stop();
    if (thread_.joinable())
        thread_.join();
}

void AutoPlayWatchDog::Start()
{
    std::unique_lock<std::mutex> lock(lock_);
    if (running_)
        return;
    if (thread_.joinable()) {
        lock.unlock();
        thread_.join();
        lock.lock();
    }
    std::promise<void> watching;
    std::future<void> started = watching.get_future();
    running_ = true;
    stopRequested_ = false;
    thread_ = std::thread([this, &watching]() {
        std::promise<void> told = std::move(watching);
        System::SynchronizeInvoke::SetCurrentThreadName(QStringLiteral("AutoPlayWatchDog::AutoPlayThreadRoutine()"));
        AutoPlayThreadRoutine(told);
    });
    lock.unlock();
    // From here on a Stop is seen (the loop is known or the request is) and so is every arrival.
    started.wait();
}

void AutoPlayWatchDog::Stop()
{
    std::lock_guard<std::mutex> lock(lock_);
    if (!running_)
        return;
    running_ = false;
    stopRequested_ = true;
    // Queued: a quit posted before the loop runs is delivered as soon as it does.
    if (loop_)
        QMetaObject::invokeMethod(loop_, "quit", Qt::QueuedConnection);
}

bool AutoPlayWatchDog::IsRunning()
{
    std::lock_guard<std::mutex> lock(lock_);
    return running_;
}

int AutoPlayWatchDog::DeclinedCount()
{
    std::lock_guard<std::mutex> lock(lock_);
    return declined_;
}

bool AutoPlayWatchDog::WaitForDeclined(int count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(lock_);
    return declinedChanged_.wait_for(
        lock, std::chrono::milliseconds(timeoutMs), [this, count]() { return declined_ >= count; });
}

void AutoPlayWatchDog::AutoPlayThreadRoutine(std::promise<void>& watching)
{
    TOVIK_LOG_INFO("AutoPlayHandler: started");
    Platform::DeviceMonitor monitor;
    if (!monitor.Start()) {
        watching.set_value();
        TOVIK_LOG_INFO("AutoPlayHandler error: the device monitor did not start");
    } else {
        TOVIK_LOG_INFO("AutoPlayHandler: starts working");
        QEventLoop loop;
        QSocketNotifier notifier(monitor.Fd(), QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, [this, &monitor] {
            monitor.Dispatch([this](bool arrived, const Platform::DeviceInterface& device) {
                if (!arrived)
                    return;
                const QString drive = device.port.isEmpty() ? device.friendlyName : device.port;
                if (!AutoPlayDecider::AllowAutoPlay(
                        drive, {Platform::Devices::InstanceId(device)}, GetSuppressAutorunDeviceList())) {
                    std::lock_guard<std::mutex> lock(lock_);
                    ++declined_;
                    declinedChanged_.notify_all();
                }
            });
        });
        // A client ending under load was seen waiting forever in the join at process end with
        // this loop still running, the posted quit never having arrived: the loop also looks at
        // the request itself now and then.
        QTimer stopCheck;
        QObject::connect(&stopCheck, &QTimer::timeout, &loop, [this, &loop] {
            std::lock_guard<std::mutex> lock(lock_);
            if (stopRequested_)
                loop.quit();
        });
        stopCheck.start(250);
        bool stop = false;
        {
            std::lock_guard<std::mutex> lock(lock_);
            loop_ = &loop;
            stop = stopRequested_;
        }
        watching.set_value();
        if (!stop)
            loop.exec();
        std::lock_guard<std::mutex> lock(lock_);
        loop_ = nullptr;
    }
    std::lock_guard<std::mutex> lock(lock_);
    running_ = false;
    TOVIK_LOG_INFO("AutoPlayHandler: finished");
}

}
}
