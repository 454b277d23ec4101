#include "Platform/Dialup.h"

#include "Platform/Clock.h"
#include "Platform/Devices.h"
#include "Platform/Paths.h"
#include "Platform/Thread.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace Platform {

namespace {

struct Call
{
    Dialup::Handle handle = 0;
    QString entryName;
    QString deviceName;
    QString port;
    QString number;
    bool hardware = false;
    bool usePpp = false;
    QStringList initStrings;
    QString userName;
    QString password;
    uint64_t callbackId = 0;
    Dialup::Callback callback;

    std::mutex mutex;
    std::condition_variable changed;
    Dialup::State state = Dialup::OpenPort;
    bool dropped = false; // the modem ended the call
    bool escaped = false; // the modem left data mode for commands
    bool hangUpRequested = false;
    bool hangUpDone = false;
    uint32_t hangUpResult = Dialup::Success;
    bool finished = false; // the thread has ended
    std::atomic<bool> abort{false};
    uint32_t received = 0;
    uint32_t sent = 0;
    int fd = -1;
    std::unique_ptr<QProcess> ppp;
    std::thread thread;
};

struct Entries
{
    Dialup::Entry entry;
    QString userName;
    QString password;
};

struct Shared
{
    std::mutex mutex;
    QMap<QString, Entries> entries; // keyed by lower-case name
    QMap<Dialup::Handle, std::shared_ptr<Call>> calls;
    Dialup::Handle nextHandle = 0;
    uint32_t commandTimeoutMs = 10000;
    bool pppEnabled = true;
};

Shared& state()
{
    static Shared s;
    return s;
}

QString key(const QString& name) { return name.toLower(); }

// The port of the named modem, and whether it is real hardware (not a simulated device file).
QString portOf(const QString& deviceName, bool* hardware)
{
    for (const DeviceInterface& device : Devices::Enumerate()) {
        if (device.deviceClass.compare(QLatin1String("Modem"), Qt::CaseInsensitive) == 0
            && device.friendlyName == deviceName) {
            *hardware = !device.source.startsWith(QDir(Paths::DevicesDir()).absolutePath());
            return device.port;
        }
    }
    return QString();
}

QString pppdPath()
{
    return QStandardPaths::findExecutable(
        QStringLiteral("pppd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

std::shared_ptr<Call> find(Dialup::Handle handle)
{
    Shared& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.calls.value(handle);
}

void forget(Dialup::Handle handle)
{
    std::shared_ptr<Call> call;
    {
        Shared& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        call = s.calls.take(handle);
    }
    // The call's own thread may be the one forgetting it.
    if (call && call->thread.joinable()) {
        if (call->thread.get_id() == std::this_thread::get_id())
            call->thread.detach();
        else
            call->thread.join();
    }
}

void setState(Call& call, Dialup::State value)
{
    std::lock_guard<std::mutex> lock(call.mutex);
    call.state = value;
    call.changed.notify_all();
}

bool writeAll(Call& call, const QByteArray& bytes)
{
    qsizetype done = 0;
    const uint64_t deadline = Clock::TickCount64() + state().commandTimeoutMs;
    while (done < bytes.size()) {
        const ssize_t n = ::write(call.fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (Clock::TickCount64() >= deadline || call.abort)
            return false;
        pollfd p{call.fd, POLLOUT, 0};
        ::poll(&p, 1, 50);
    }
    return true;
}

// Reads what is there within waitMs; false when the port is gone.
bool readSome(Call& call, QByteArray* into, int waitMs)
{
    pollfd p{call.fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, waitMs);
    if (ready <= 0)
        return true;
    char buffer[512];
    const ssize_t n = ::read(call.fd, buffer, sizeof buffer);
    if (n > 0) {
        into->append(buffer, int(n));
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    return !(p.revents & (POLLHUP | POLLERR)) && n != 0;
}

uint32_t resultOfFinal(const QByteArray& line)
{
    if (line == "OK" || line.startsWith("CONNECT"))
        return Dialup::Success;
    if (line == "NO CARRIER")
        return Dialup::ErrorNoCarrier;
    if (line == "BUSY")
        return Dialup::ErrorLineBusy;
    if (line == "NO ANSWER")
        return Dialup::ErrorNoAnswer;
    if (line == "NO DIALTONE" || line == "NO DIAL TONE")
        return Dialup::ErrorNoDialtone;
    if (line == "ERROR" || line.startsWith("+CME ERROR") || line.startsWith("+CMS ERROR"))
        return Dialup::ErrorFromDevice;
    return UINT32_MAX; // not a final result
}

// Sends one command and waits for its final result line (Clock time-out).
uint32_t command(Call& call, const QByteArray& text, QByteArray* final = nullptr, bool endLine = true)
{
    if (!writeAll(call, endLine ? text + "\r" : text))
        return Dialup::ErrorPortNotAvailable;
    const uint64_t deadline = Clock::TickCount64() + state().commandTimeoutMs;
    QByteArray buffer;
    while (!call.abort) {
        int end;
        while ((end = buffer.indexOf('\n')) >= 0) {
            const QByteArray line = buffer.left(end).trimmed();
            buffer.remove(0, end + 1);
            const uint32_t result = resultOfFinal(line);
            if (result != UINT32_MAX) {
                if (final)
                    *final = line;
                return result;
            }
        }
        if (Clock::TickCount64() >= deadline)
            return Dialup::ErrorRequestTimeout;
        if (!readSome(call, &buffer, 50))
            return Dialup::ErrorPortNotAvailable;
    }
    return Dialup::ErrorRequestTimeout;
}

bool openPort(Call& call)
{
    call.fd = ::open(QFile::encodeName(call.port).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (call.fd < 0)
        return false;
    termios t{};
    if (::tcgetattr(call.fd, &t) == 0) {
        ::cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        ::tcsetattr(call.fd, TCSANOW, &t);
    }
    return true;
}

void closePort(Call& call)
{
    if (call.ppp) {
        call.ppp->terminate();
        if (!call.ppp->waitForFinished(3000))
            call.ppp->kill();
        call.ppp->waitForFinished(1000);
        call.ppp.reset();
    }
    if (call.fd >= 0)
        ::close(call.fd);
    call.fd = -1;
}

// pppd takes the port over; its credentials go through a private options file, never its
// command line, and the file is gone once pppd has read it.
bool startPpp(Call& call)
{
    const QString pppd = pppdPath();
    if (pppd.isEmpty())
        return false;
    QTemporaryFile options(QDir(Paths::TempDir()).filePath(QStringLiteral("ppp-XXXXXX")));
    options.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (!options.open())
        return false;
    auto quoted = [](const QString& text) {
        return "\"" + QString(text).replace('\\', "\\\\").replace('"', "\\\"").toUtf8() + "\"";
    };
    if (!call.userName.isEmpty())
        options.write("user " + quoted(call.userName) + "\n");
    if (!call.password.isEmpty())
        options.write("password " + quoted(call.password) + "\n");
    options.flush();
    call.ppp = std::make_unique<QProcess>();
    call.ppp->start(pppd,
        {call.port, QStringLiteral("nodetach"), QStringLiteral("noauth"), QStringLiteral("defaultroute"),
            QStringLiteral("usepeerdns"), QStringLiteral("file"), options.fileName()});
    const bool started = call.ppp->waitForStarted(5000);
    // pppd reads its options before it touches the line.
    call.ppp->waitForReadyRead(2000);
    return started;
}

void report(Call& call, Dialup::State value, uint32_t error)
{
    setState(call, value);
    if (call.callback)
        call.callback(call.callbackId, call.handle, value, error);
}

void hangUpOnPort(Call& call)
{
    uint32_t result = Dialup::Success;
    if (!call.dropped) {
        if (call.ppp) {
            call.ppp->terminate();
            call.ppp->waitForFinished(3000);
            call.ppp.reset();
        }
        QByteArray final;
        if (!call.escaped) {
            result = command(call, "+++", &final, false);
            call.escaped = result == Dialup::Success;
        }
        if (result == Dialup::Success)
            result = command(call, "ATH", &final);
        if (result == Dialup::ErrorFromDevice)
            result = Dialup::ErrorHangUpFailed;
    }
    std::lock_guard<std::mutex> lock(call.mutex);
    call.hangUpResult = result;
    call.hangUpDone = true;
    call.hangUpRequested = false;
    call.changed.notify_all();
}

void run(std::shared_ptr<Call> call)
{
    Thread::SetCurrentName(QStringLiteral("Dialup"));
    Dialup::State reached = Dialup::OpenPort;
    auto fail = [&](uint32_t error) {
        closePort(*call);
        {
            std::lock_guard<std::mutex> lock(call->mutex);
            call->finished = true;
            call->changed.notify_all();
        }
        // Out of the table before the owner hears of it, so that it can dial again at once.
        forget(call->handle);
        report(*call, reached, error);
    };
    report(*call, Dialup::OpenPort, 0);
    if (call->port.isEmpty() || !openPort(*call))
        return fail(Dialup::ErrorPortNotAvailable);
    report(*call, reached = Dialup::PortOpened, 0);
    report(*call, reached = Dialup::ConnectDevice, 0);
    for (const QString& init : call->initStrings) {
        const uint32_t result = command(*call, init.toLatin1());
        if (result != Dialup::Success)
            return fail(result);
    }
    const uint32_t dialed = command(*call, "ATD" + call->number.toLatin1());
    if (dialed != Dialup::Success)
        return fail(dialed);
    report(*call, reached = Dialup::DeviceConnected, 0);
    report(*call, reached = Dialup::AllDevicesConnected, 0);
    if (call->usePpp && !call->abort) {
        report(*call, reached = Dialup::Authenticate, 0);
        if (!startPpp(*call))
            return fail(Dialup::ErrorPortNotAvailable);
        report(*call, reached = Dialup::Authenticated, 0);
    }
    if (call->abort)
        return fail(Dialup::ErrorRemoteDisconnection);
    report(*call, Dialup::Connected, 0);

    // The link: counts what arrives, notices the modem ending the call and serves the hang-up.
    QByteArray tail;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(call->mutex);
            if (call->abort && !call->hangUpRequested)
                break;
        }
        bool hangUp;
        {
            std::lock_guard<std::mutex> lock(call->mutex);
            hangUp = call->hangUpRequested;
        }
        if (hangUp) {
            hangUpOnPort(*call);
            std::lock_guard<std::mutex> lock(call->mutex);
            if (call->hangUpResult == Dialup::Success || call->dropped)
                break;
            continue;
        }
        if (call->dropped || call->ppp) {
            std::unique_lock<std::mutex> lock(call->mutex);
            call->changed.wait_for(lock, std::chrono::milliseconds(100));
            if (call->ppp && call->ppp->state() == QProcess::NotRunning)
                call->dropped = true;
            continue;
        }
        QByteArray data;
        if (!readSome(*call, &data, 100)) {
            std::lock_guard<std::mutex> lock(call->mutex);
            call->dropped = true;
            call->state = Dialup::Disconnected;
            call->changed.notify_all();
            continue;
        }
        if (data.isEmpty())
            continue;
        tail = (tail + data).right(64);
        std::lock_guard<std::mutex> lock(call->mutex);
        call->received += uint32_t(data.size());
        if (tail.contains("\r\nNO CARRIER\r\n")) {
            call->dropped = true;
            call->state = Dialup::Disconnected;
            call->changed.notify_all();
        }
    }
    closePort(*call);
    std::lock_guard<std::mutex> lock(call->mutex);
    call->finished = true;
    call->changed.notify_all();
}

}

QStringList Dialup::Devices()
{
    QStringList names;
    for (const DeviceInterface& device : Devices::Enumerate()) {
        if (device.deviceClass.compare(QLatin1String("Modem"), Qt::CaseInsensitive) == 0 && !device.port.isEmpty())
            names << device.friendlyName;
    }
    return names;
}

uint32_t Dialup::ValidateEntryName(const QString& entryName)
{
    if (entryName.trimmed().isEmpty() || entryName.size() > 256
        || entryName.contains(QRegularExpression("[\\\\/:*?\"<>|]")))
        return ErrorInvalidName;
    Shared& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.entries.contains(key(entryName)) ? ErrorAlreadyExists : Success;
}

uint32_t Dialup::SetEntryProperties(const QString& entryName, const Entry& entry)
{
    const uint32_t valid = ValidateEntryName(entryName);
    if (valid != Success && valid != ErrorAlreadyExists)
        return valid;
    Shared& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.entries[key(entryName)].entry = entry;
    return Success;
}

uint32_t Dialup::GetEntryProperties(const QString& entryName, Entry* entry)
{
    Shared& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.entries.constFind(key(entryName));
    if (it == s.entries.constEnd())
        return ErrorCannotFindPhonebookEntry;
    *entry = it->entry;
    return Success;
}

uint32_t Dialup::GetEntryDialParams(const QString& entryName, DialParams* params)
{
    Shared& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.entries.constFind(key(entryName));
    if (it == s.entries.constEnd())
        return ErrorCannotFindPhonebookEntry;
    *params = DialParams();
    params->entryName = entryName;
    params->userName = it->userName;
    params->password = it->password;
    return Success;
}

uint32_t Dialup::SetEntryDialParams(const QString& entryName, const DialParams& params)
{
    Shared& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.entries.find(key(entryName));
    if (it == s.entries.end())
        return ErrorCannotFindPhonebookEntry;
    it->userName = params.userName;
    it->password = params.password;
    return Success;
}

uint32_t Dialup::Dial(const DialParams& params, const Callback& callback, Handle* handle)
{
    if (handle)
        *handle = 0;
    Entry entry;
    const uint32_t found = GetEntryProperties(params.entryName, &entry);
    if (found != Success)
        return found;
    auto call = std::make_shared<Call>();
    call->entryName = params.entryName;
    call->deviceName = entry.deviceName;
    call->port = portOf(entry.deviceName, &call->hardware);
    call->number = params.phoneNumber.isEmpty() ? entry.phoneNumber : params.phoneNumber;
    call->initStrings = entry.initStrings;
    call->userName = params.userName;
    call->password = params.password;
    call->callbackId = params.callbackId;
    call->callback = callback;
    {
        Shared& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        for (const auto& other : s.calls) {
            if (other->deviceName == entry.deviceName) {
                if (handle)
                    *handle = 0;
                return ErrorPortNotAvailable;
            }
        }
        call->usePpp = s.pppEnabled && call->hardware && !pppdPath().isEmpty();
        call->handle = ++s.nextHandle;
        s.calls.insert(call->handle, call);
    }
    if (handle)
        *handle = call->handle;
    std::lock_guard<std::mutex> lock(call->mutex);
    call->thread = std::thread(run, call);
    return Success;
}

uint32_t Dialup::HangUp(Handle handle)
{
    std::shared_ptr<Call> call = find(handle);
    if (!call)
        return ErrorInvalidHandle;
    {
        std::unique_lock<std::mutex> lock(call->mutex);
        if (call->state != Connected && call->state != Disconnected && !call->dropped) {
            // Still dialling: abandon the dial.
            call->abort = true;
            call->changed.wait(lock, [&] { return call->finished; });
        } else if (!call->finished) {
            call->hangUpDone = false;
            call->hangUpRequested = true;
            call->changed.notify_all();
            call->changed.wait(lock, [&] { return call->hangUpDone || call->finished; });
            if (call->hangUpDone && call->hangUpResult != Success)
                return call->hangUpResult;
        }
    }
    forget(handle);
    return Success;
}

uint32_t Dialup::GetConnectStatus(Handle handle, State* stateOut, QString* deviceName)
{
    std::shared_ptr<Call> call = find(handle);
    if (!call)
        return ErrorInvalidHandle;
    std::lock_guard<std::mutex> lock(call->mutex);
    if (stateOut)
        *stateOut = call->dropped ? Disconnected : call->state;
    if (deviceName)
        *deviceName = call->deviceName;
    return Success;
}

bool Dialup::WaitForState(Handle handle, State wanted, int timeoutMs)
{
    std::shared_ptr<Call> call = find(handle);
    if (!call)
        return false;
    std::unique_lock<std::mutex> lock(call->mutex);
    return call->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
        [&] { return (call->dropped ? Disconnected : call->state) == wanted; });
}

uint32_t Dialup::GetConnectionStatistics(Handle handle, uint32_t* receivedBytes, uint32_t* sentBytes)
{
    std::shared_ptr<Call> call = find(handle);
    if (!call)
        return ErrorInvalidHandle;
    std::lock_guard<std::mutex> lock(call->mutex);
    if (call->dropped || call->state != Connected)
        return ErrorNoConnection;
    *receivedBytes = call->received;
    *sentBytes = call->sent;
    return Success;
}

QList<Dialup::Connection> Dialup::Connections()
{
    QList<Connection> list;
    Shared& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const auto& call : s.calls)
        list.append(Connection{call->handle, call->entryName, call->deviceName});
    return list;
}

void Dialup::SetCommandTimeout(uint32_t ms)
{
    Shared& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.commandTimeoutMs = ms;
}

void Dialup::SetPppEnabled(bool enabled)
{
    Shared& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.pppEnabled = enabled;
}

void Dialup::Reset()
{
    QList<std::shared_ptr<Call>> calls;
    {
        Shared& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        calls = s.calls.values();
        s.calls.clear();
        s.entries.clear();
        s.commandTimeoutMs = 10000;
        s.pppEnabled = true;
    }
    for (const auto& call : calls) {
        {
            std::lock_guard<std::mutex> lock(call->mutex);
            call->abort = true;
            call->changed.notify_all();
        }
        if (call->thread.joinable() && call->thread.get_id() != std::this_thread::get_id())
            call->thread.join();
    }
}

const char* Dialup::StateName(State value)
{
    switch (value) {
    case OpenPort:
        return "RASCS_OpenPort";
    case PortOpened:
        return "RASCS_PortOpened";
    case ConnectDevice:
        return "RASCS_ConnectDevice";
    case DeviceConnected:
        return "RASCS_DeviceConnected";
    case AllDevicesConnected:
        return "RASCS_AllDevicesConnected";
    case Authenticate:
        return "RASCS_Authenticate";
    case Authenticated:
        return "RASCS_Authenticated";
    case Connected:
        return "RASCS_Connected";
    case Disconnected:
        return "RASCS_Disconnected";
    }
    return "unknown";
}

}
