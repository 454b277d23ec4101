/*
 * Runs one service inside its own process. Run checks that the manager started the process, opens
 * the control socket, publishes a start-pending record and launches the main routine on a second
 * thread. Its own thread then polls for control requests, device changes and power events and
 * passes them to the registered handler. The main routine reports back through SetStatus, which
 * updates the status file and ends the loop once the service is stopped. Both threads share one
 * locked state, and the lock is released before the handler is called, because the handler may
 * itself call functions that take it.
 */
#include "Platform/ServiceDispatcher.h"

#include "Platform/Devices.h"
#include "Platform/Paths.h"
#include "Platform/PowerMonitor.h"
#include "Platform/ServiceChannel.h"

#include <QFile>
#include <QtEndian>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Platform {

namespace {

const uintptr_t kStatusHandle = 1;
const uintptr_t kNotificationHandle = 1;
const int kRequestTimeoutMs = 5000;

// Everything the two threads share, guarded by the non-recursive lock. The stopped flag is set
// once per run and cleared only when Run starts, so a stopped service cannot report a new state.
struct DispatcherState
{
    std::mutex lock;
    bool serving = false;
    QString name;
    ServiceDispatcher::Handler handler;
    ServiceChannel::StatusRecord record;
    int notifyFd = -1;
    int wake = -1;
    bool stopped = false;
    std::shared_ptr<DeviceMonitor> monitor;
};

DispatcherState& State()
{
    static DispatcherState state;
    return state;
}

// Breaks the poll in Run so that it looks at the state again. Callers hold the lock, and Run
// closes the descriptor under the same lock, so it cannot be closed between the test and the
// write.
void Wake(DispatcherState& s)
{
    uint64_t one = 1;
    if (s.wake >= 0)
        (void)!::write(s.wake, &one, sizeof one);
}

int Listen(const QString& name)
{
    sockaddr_un address;
    int fd = ServiceChannel::OpenSocket(name, &address);
    if (fd < 0)
        return -1;
    // A socket file left by an earlier process would make bind fail, so it is removed first. Run
    // has already refused to continue if another live instance owns the name.
    const char* native = address.sun_path;
    ::unlink(native);
    // Anyone may connect; who may control is decided by the peer's credentials.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::chmod(native, 0666) != 0
        || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Which controls the manager passes on, given what the service said it accepts.
uint32_t Admit(const DispatcherState& s, uint32_t control)
{
    // Until the main routine registers a handler there is nobody to take a control, whatever the
    // recorded status says.
    if (!s.handler)
        return ServiceError::CannotAcceptControl;
    if (s.stopped || s.record.status.currentState == ServiceState::Stopped)
        return ServiceError::NotActive;
    // With controlsAccepted 5 (Stop 1 plus Shutdown 4), Stop gives 5 & 1 = 1 and passes, while
    // Pause gives 5 & 2 = 0 and is refused.
    const uint32_t accepted = s.record.status.controlsAccepted;
    uint32_t needed = 0;
    switch (control) {
    case ServiceControlCode::Stop:
        needed = ServiceAccept::Stop;
        break;
    case ServiceControlCode::Pause:
    case ServiceControlCode::Continue:
        needed = ServiceAccept::PauseContinue;
        break;
    case ServiceControlCode::Shutdown:
        needed = ServiceAccept::Shutdown;
        break;
    case ServiceControlCode::PowerEvent:
        needed = ServiceAccept::PowerEvent;
        break;
    case ServiceControlCode::SessionChange:
        needed = ServiceAccept::SessionChange;
        break;
    // Device events have no accept bit: a registered notification is what opts the service in.
    case ServiceControlCode::DeviceEvent:
        return s.monitor ? ServiceError::Success : ServiceError::InvalidServiceControl;
    // Interrogate and custom codes need no accept bit.
    default:
        return ServiceError::Success;
    }
    return (accepted & needed) ? ServiceError::Success : ServiceError::InvalidServiceControl;
}

uint32_t CallHandler(
    const ServiceDispatcher::Handler& handler, uint32_t control, uint32_t eventType, const ServiceEventData& data)
{
    // An exception leaving here would unwind Run while its main thread is still joinable, which
    // terminates the process. The caller gets an error code instead.
    try {
        return handler(control, eventType, data);
    } catch (...) {
        return ServiceError::ProcessAborted;
    }
}

// The status is read at reply time, so a change the handler made through SetStatus is already in
// the answer.
void Reply(int fd, uint32_t error)
{
    ServiceStatus status;
    {
        DispatcherState& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        status = s.record.status;
    }
    const QByteArray bytes = ServiceChannel::EncodeReply(error, status);
    ServiceChannel::WriteFull(fd, bytes.constData(), bytes.size());
}

// Handles one request per connection on the polling thread, so other clients and events wait until
// it returns. A request that is cut short or has the wrong magic is dropped without a reply.
void Serve(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    // Only root and the user this process runs as may send controls.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || (peer.uid != 0 && peer.uid != ::geteuid())) {
        Reply(fd, ServiceError::AccessDenied);
        return;
    }
    // Five little-endian 32-bit fields: magic at 0, control at 4, event type at 8, session id at
    // 12, data length at 16.
    uchar header[20];
    if (!ServiceChannel::ReadFull(fd, header, sizeof header, kRequestTimeoutMs)
        || qFromLittleEndian<quint32>(header) != ServiceChannel::kMagic)
        return;
    const uint32_t control = qFromLittleEndian<quint32>(header + 4);
    const uint32_t eventType = qFromLittleEndian<quint32>(header + 8);
    ServiceEventData data;
    data.sessionId = qFromLittleEndian<quint32>(header + 12);
    const uint32_t length = qFromLittleEndian<quint32>(header + 16);
    // The length comes from the peer, so it is bounded before a buffer of that size is allocated.
    if (length > ServiceChannel::kMaxData) {
        Reply(fd, ServiceError::InvalidParameter);
        return;
    }
    QByteArray bytes(static_cast<int>(length), '\0');
    if (length > 0 && !ServiceChannel::ReadFull(fd, bytes.data(), length, kRequestTimeoutMs))
        return;
    data.deviceInterfaceName = QString::fromUtf8(bytes);

    ServiceDispatcher::Handler handler;
    uint32_t error;
    {
        DispatcherState& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        error = Admit(s, control);
        // The copy keeps the handler valid after the lock is released, even if another one is
        // registered meanwhile.
        handler = s.handler;
    }
    if (error == ServiceError::Success)
        error = CallHandler(handler, control, eventType, data);
    Reply(fd, error);
}

void DispatchDevices(const std::shared_ptr<DeviceMonitor>& monitor)
{
    // Events are gathered first and delivered once the monitor's Dispatch has returned, so the
    // handler may unregister the notification while it runs.
    std::vector<std::pair<bool, DeviceInterface>> events;
    monitor->Dispatch([&](bool arrived, const DeviceInterface& device) { events.emplace_back(arrived, device); });
    ServiceDispatcher::Handler handler;
    {
        DispatcherState& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        // Registering again creates another monitor, so comparing pointers also discards events of
        // a replaced registration.
        if (s.monitor != monitor)
            return; // unregistered meanwhile
        handler = s.handler;
    }
    if (!handler)
        return;
    for (const auto& event : events) {
        ServiceEventData data;
        data.deviceInterfaceName = Devices::InterfaceName(event.second);
        CallHandler(handler, ServiceControlCode::DeviceEvent, event.first ? 0x8000u : 0x8004u, data);
    }
}

// Sleep and wake-up reach the service as power events, as the system's manager sends them.
void DispatchPower(PowerMonitor& power)
{
    std::vector<uint32_t> events;
    power.Dispatch([&](uint32_t eventType) { events.push_back(eventType); });
    ServiceDispatcher::Handler handler;
    {
        DispatcherState& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        // The events have already been taken from the monitor, so those the service does not
        // accept are dropped, not kept for later.
        if (Admit(s, ServiceControlCode::PowerEvent) != ServiceError::Success)
            return;
        handler = s.handler;
    }
    for (uint32_t eventType : events)
        CallHandler(handler, ServiceControlCode::PowerEvent, eventType, ServiceEventData());
}

int TakeNotifyFd()
{
    const char* text = ::getenv(ServiceDispatcher::NotifyFdVariable());
    if (!text)
        return -1;
    char* end = nullptr;
    long fd = std::strtol(text, &end, 10);
    // The whole text must be a number: "7x" stops at the x and is refused. Values below 3 are the
    // standard streams, and fcntl fails for a descriptor that is not open.
    if (!end || *end != '\0' || fd < 3 || fd > 1024 || ::fcntl(static_cast<int>(fd), F_GETFD) < 0)
        return -1;
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
}

}

uint32_t ServiceDispatcher::Run(const QString& serviceName, const MainRoutine& main)
{
    const char* marked = ::getenv(ServiceNameVariable());
    if (!marked || QString::fromUtf8(marked).compare(serviceName, Qt::CaseInsensitive) != 0
        || !ServiceControl::IsValidName(serviceName))
        return ServiceError::FailedControllerConnect;
    // Must come before the variables are removed below, since the descriptor number is read from
    // one of them.
    const int notifyFd = TakeNotifyFd();
    // The programs a service starts are not services themselves.
    ::unsetenv(ServiceNameVariable());
    ::unsetenv(NotifyFdVariable());

    // Another living instance keeps its socket: this one is not the service.
    ServiceChannel::StatusRecord previous;
    if (ServiceChannel::ReadStatus(serviceName, &previous) && previous.pid != ::getpid()
        && ServiceChannel::IsAlive(previous) && previous.status.currentState != ServiceState::Stopped) {
        if (notifyFd >= 0)
            ::close(notifyFd);
        return ServiceError::FailedControllerConnect;
    }

    const QString socketPath = ServiceChannel::SocketPath(serviceName);
    const int listener = Paths::EnsureDir(ServiceChannel::Dir()) ? Listen(serviceName) : -1;
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (listener < 0 || wake < 0) {
        for (int fd : {listener, wake, notifyFd})
            if (fd >= 0)
                ::close(fd);
        return ServiceError::FailedControllerConnect;
    }

    // The state must be complete before the main thread starts: RegisterHandler and SetStatus
    // refuse calls while serving is false.
    DispatcherState& s = State();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.serving = true;
        s.name = serviceName;
        s.handler = nullptr;
        s.stopped = false;
        s.notifyFd = notifyFd;
        s.wake = wake;
        s.record = ServiceChannel::StatusRecord();
        s.record.pid = ::getpid();
        s.record.startTime = ServiceChannel::ProcessStartTime(::getpid());
        s.record.status.currentState = ServiceState::StartPending;
        ServiceChannel::WriteStatus(serviceName, s.record);
    }

    // Only this thread touches it: no lock.
    std::unique_ptr<PowerMonitor> power(new PowerMonitor);
    // Power events are optional: if the monitor cannot start, the service runs without them.
    if (!power->Start())
        power.reset();

    std::thread mainThread([main, serviceName] { main(QStringList() << serviceName); });

    for (;;) {
        std::shared_ptr<DeviceMonitor> monitor;
        {
            std::lock_guard<std::mutex> guard(s.lock);
            if (s.stopped)
                break;
            // This copy keeps the monitor and its descriptor alive through the poll, even if the
            // service unregisters it meanwhile.
            monitor = s.monitor;
        }
        // poll ignores negative descriptors, so a missing monitor simply leaves its slot idle.
        pollfd fds[4] = {{wake, POLLIN, 0}, {listener, POLLIN, 0}, {monitor ? monitor->Fd() : -1, POLLIN, 0},
            {power ? power->Fd() : -1, POLLIN, 0}};
        if (::poll(fds, 4, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Reading resets the counter, however many wakes have added up; otherwise poll would
        // return at once every time.
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            (void)!::read(wake, &count, sizeof count);
        }
        if (fds[1].revents & POLLIN) {
            int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                Serve(fd);
                ::close(fd);
            }
        }
        if (monitor && (fds[2].revents & POLLIN))
            DispatchDevices(monitor);
        if (power && (fds[3].revents & POLLIN))
            DispatchPower(*power);
    }
    power.reset();

    ::close(listener);
    ::unlink(QFile::encodeName(socketPath).constData());
    // Joined without the lock, because the main routine may still be calling functions that need
    // it. Run therefore returns only after the main routine has.
    mainThread.join();

    std::lock_guard<std::mutex> guard(s.lock);
    s.serving = false;
    s.handler = nullptr;
    s.monitor.reset();
    if (s.notifyFd >= 0)
        ::close(s.notifyFd);
    s.notifyFd = -1;
    // Covers a loop that ended on a poll error, where the service never reported stopped. The
    // other status fields keep their last reported values.
    s.record.status.currentState = ServiceState::Stopped;
    ServiceChannel::WriteStatus(serviceName, s.record);
    ::close(wake);
    s.wake = -1;
    return ServiceError::Success;
}

// A later call replaces the handler. The name is compared without regard to case, as in Run.
uintptr_t ServiceDispatcher::RegisterHandler(const QString& serviceName, const Handler& handler)
{
    DispatcherState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.serving || s.name.compare(serviceName, Qt::CaseInsensitive) != 0 || !handler)
        return 0;
    s.handler = handler;
    return kStatusHandle;
}

bool ServiceDispatcher::SetStatus(uintptr_t statusHandle, const ServiceStatus& status)
{
    DispatcherState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.serving || statusHandle != kStatusHandle || s.stopped)
        return false;
    s.record.status = status;
    if (!ServiceChannel::WriteStatus(s.name, s.record))
        return false;
    // The starter is told each state until the first Running or Stopped, then the descriptor is
    // closed. StartPending followed by Running sends 2 and 4; a later Paused goes only to the
    // status file.
    if (s.notifyFd >= 0) {
        const uint32_t state = status.currentState;
        (void)!::send(s.notifyFd, &state, sizeof state, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (state == ServiceState::Running || state == ServiceState::Stopped) {
            ::close(s.notifyFd);
            s.notifyFd = -1;
        }
    }
    if (status.currentState == ServiceState::Stopped) {
        s.stopped = true;
        // The loop may be blocked in poll with no time-out, so it has to be woken to see the flag.
        Wake(s);
    }
    return true;
}

uintptr_t ServiceDispatcher::RegisterDeviceNotification(uintptr_t statusHandle)
{
    DispatcherState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.serving || statusHandle != kStatusHandle)
        return 0;
    // Registrations are not counted: a second call returns the same handle, and a single
    // unregister ends them all.
    if (!s.monitor) {
        auto monitor = std::make_shared<DeviceMonitor>();
        if (!monitor->Start())
            return 0;
        s.monitor = monitor;
        // The running poll does not include the new descriptor yet; waking makes the loop rebuild
        // its set.
        Wake(s);
    }
    return kNotificationHandle;
}

bool ServiceDispatcher::UnregisterDeviceNotification(uintptr_t notificationHandle)
{
    DispatcherState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (notificationHandle != kNotificationHandle || !s.monitor)
        return false;
    s.monitor.reset();
    Wake(s);
    return true;
}

}
