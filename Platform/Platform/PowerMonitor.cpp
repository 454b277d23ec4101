#include "Platform/PowerMonitor.h"

#include <QDBusConnection>
#include <QObject>
#include <QThread>
#include <QUuid>

#include <sys/eventfd.h>
#include <unistd.h>

#include <deque>
#include <mutex>

namespace Platform {

namespace {

const char* const kService = "org.freedesktop.login1";
const char* const kPath = "/org/freedesktop/login1";
const char* const kInterface = "org.freedesktop.login1.Manager";
const char* const kSignal = "PrepareForSleep";

}

class PowerSignalReceiver : public QObject
{
    Q_OBJECT
public:
    explicit PowerSignalReceiver(PowerMonitorState* state)
        : state_(state)
    {
    }

public slots:
    void PrepareForSleep(bool start);

private:
    PowerMonitorState* state_;
};

struct PowerMonitorState
{
    std::mutex lock;
    std::deque<uint32_t> events;
    int fd = -1;
    QString connectionName;
    QThread thread;
    PowerSignalReceiver* receiver = nullptr;

    void Push(uint32_t code)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            events.push_back(code);
        }
        uint64_t one = 1;
        (void)!::write(fd, &one, sizeof one);
    }
};

void PowerSignalReceiver::PrepareForSleep(bool start)
{
    // Going to sleep, or back from it without the user's hand being known.
    state_->Push(start ? PowerEventType::Suspend : PowerEventType::ResumeAutomatic);
}

PowerMonitor::PowerMonitor()
    : state_(new PowerMonitorState)
{
}

PowerMonitor::~PowerMonitor() { Stop(); }

bool PowerMonitor::Start()
{
    if (state_->receiver)
        return true;
    state_->connectionName = QStringLiteral("lunetra-power-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus, state_->connectionName);
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(state_->connectionName);
        return false;
    }
    state_->fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state_->fd < 0) {
        QDBusConnection::disconnectFromBus(state_->connectionName);
        return false;
    }
    // The signals are delivered on a thread of ours with its own event loop: the caller may have none.
    state_->thread.setObjectName(QStringLiteral("PowerMonitor"));
    state_->thread.start();
    state_->receiver = new PowerSignalReceiver(state_.get());
    state_->receiver->moveToThread(&state_->thread);
    if (!bus.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface), QLatin1String(kSignal),
            state_->receiver, SLOT(PrepareForSleep(bool)))) {
        Stop();
        return false;
    }
    return true;
}

void PowerMonitor::Stop()
{
    if (state_->receiver) {
        QDBusConnection bus(state_->connectionName);
        bus.disconnect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface), QLatin1String(kSignal),
            state_->receiver, SLOT(PrepareForSleep(bool)));
        QDBusConnection::disconnectFromBus(state_->connectionName);
        state_->thread.quit();
        state_->thread.wait();
        delete state_->receiver;
        state_->receiver = nullptr;
    }
    if (state_->fd >= 0) {
        ::close(state_->fd);
        state_->fd = -1;
    }
}

int PowerMonitor::Fd() const { return state_->fd; }

void PowerMonitor::Dispatch(const Callback& callback)
{
    uint64_t count;
    if (state_->fd >= 0)
        (void)!::read(state_->fd, &count, sizeof count);
    std::deque<uint32_t> events;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        events.swap(state_->events);
    }
    for (uint32_t code : events)
        callback(code);
}

}

#include "PowerMonitor.moc"
