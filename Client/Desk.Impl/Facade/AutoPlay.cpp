#include "Facade/AutoPlay.h"

#include "System/Logger.h"
#include "System/SynchronizeInvoke.h"

#include "Platform/Devices.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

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
    if (::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        TOVIK_LOG_ERROR("AutoPlayHandler error: cannot make the wake-up pipe");
        return;
    }
    std::promise<void> watching;
    std::future<void> started = watching.get_future();
    const int wakeFd = wakeFds_[0];
    running_ = true;
    thread_ = std::thread([this, wakeFd, &watching]() {
        std::promise<void> told = std::move(watching);
        System::SynchronizeInvoke::SetCurrentThreadName(QStringLiteral("AutoPlayWatchDog::AutoPlayThreadRoutine()"));
        AutoPlayThreadRoutine(wakeFd, told);
    });
    lock.unlock();
    // From here on a Stop is seen (the wake-up pipe is there) and so is every arrival.
    started.wait();
}

void AutoPlayWatchDog::Stop()
{
    std::lock_guard<std::mutex> lock(lock_);
    if (!running_)
        return;
    running_ = false;
    const char quit = 'q';
    if (::write(wakeFds_[1], &quit, 1) != 1)
        TOVIK_LOG_ERROR("AutoPlayHandler error: cannot wake the watchdog");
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

void AutoPlayWatchDog::AutoPlayThreadRoutine(int wakeFd, std::promise<void>& watching)
{
    TOVIK_LOG_INFO("AutoPlayHandler: started");
    Platform::DeviceMonitor monitor;
    const bool monitoring = monitor.Start();
    watching.set_value();
    if (!monitoring) {
        TOVIK_LOG_INFO("AutoPlayHandler error: the device monitor did not start");
    } else {
        TOVIK_LOG_INFO("AutoPlayHandler: starts working");
        for (;;) {
            pollfd fds[2] = {{wakeFd, POLLIN, 0}, {monitor.Fd(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || fds[0].revents != 0)
                break;
            if (fds[1].revents == 0)
                continue;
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
        }
    }
    std::lock_guard<std::mutex> lock(lock_);
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
    wakeFds_[0] = wakeFds_[1] = -1;
    running_ = false;
    TOVIK_LOG_INFO("AutoPlayHandler: finished");
}

}
}
