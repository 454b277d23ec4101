// A service program on Service. Options come from <root>/test-service.conf ("capabilities=0x6B";
// "gate=1": the start waits until <root>/start-gate exists; "conflicting=A,B"). Every handler
// writes a line naming the thread it ran on to <root>/service-events.log. The custom control 250
// makes three address changes at once.
// Usage: TestService [/install | /uninstall | /start | /stop | /disable_conflicting_services]
#include "System/Service.h"

#include "Platform/NetworkWatch.h"
#include "Platform/Paths.h"
#include "Platform/Thread.h"

#include <QCoreApplication>
#include <QFile>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>

using namespace Tovik::System;

namespace {

QString RootFile(const char* name) { return Platform::Paths::Root() + QLatin1Char('/') + QLatin1String(name); }

// The file is opened and closed again for each line, so a line is on disk before the handler that
// wrote it goes on. If the file cannot be opened, the line is dropped without notice.
void Log(const QString& line)
{
    QFile file(RootFile("service-events.log"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write((line + QStringLiteral(" thread=") + Platform::Thread::CurrentName() + QLatin1Char('\n')).toUtf8());
}

// Reads the file anew on each call and returns the value of the first matching line. A missing
// file or key gives a null string, which callers turn into 0 or an empty list.
QString Option(const char* key)
{
    QFile file(RootFile("test-service.conf"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The "=" belongs to the prefix, so "gate" does not match a line "gates=1". For "gate=1"
        // the cut is 4 + 1 = 5 bytes, which leaves "1".
        if (line.startsWith(QByteArray(key) + '='))
            return QString::fromUtf8(line.mid(static_cast<int>(qstrlen(key)) + 1)).trimmed();
    }
    return QString();
}

void WaitForGate()
{
    const QString gate = RootFile("start-gate");
    // The watch is in place before the first look for the file, so a gate made between the look
    // and the poll still wakes the poll.
    int fd = ::inotify_init1(IN_CLOEXEC);
    ::inotify_add_watch(fd, QFile::encodeName(Platform::Paths::Root()).constData(), IN_CREATE | IN_MOVED_TO);
    while (!QFile::exists(gate)) {
        pollfd pfd{fd, POLLIN, 0};
        // Thirty seconds without an event, or a failed poll, ends the wait and lets the start go
        // on without the gate.
        if (::poll(&pfd, 1, 30000) <= 0)
            break;
        // Takes the pending events off the queue, or the next poll would return at once. Their
        // content does not matter: other new files in the root raise them too, so the loop looks
        // for the gate itself.
        char buffer[4096];
        (void)!::read(fd, buffer, sizeof buffer);
    }
    ::close(fd);
}

class TestService : public Service
{
public:
    static TestService* GetInstance()
    {
        static TestService instance;
        return &instance;
    }

protected:
    void Invoker_OnStart() override
    {
        // Logged before the wait, so the log shows that the start has begun while the gate still
        // holds it.
        Log(QStringLiteral("OnStart"));
        if (Option("gate") == QLatin1String("1"))
            WaitForGate();
    }
    void Invoker_OnStop() override { Log(QStringLiteral("OnStop")); }
    void Invoker_OnPause() override { Log(QStringLiteral("OnPause")); }
    void Invoker_OnContinue() override { Log(QStringLiteral("OnContinue")); }
    void Invoker_OnShutdown() override { Log(QStringLiteral("OnShutdown")); }
    void Invoker_OnPowerEvent(unsigned long eventType) override
    {
        Log(QStringLiteral("OnPowerEvent %1").arg(eventType));
    }
    void Invoker_OnSessionChange(unsigned long eventType, unsigned long sessionId) override
    {
        Log(QStringLiteral("OnSessionChange %1 %2").arg(eventType).arg(sessionId));
    }
    void Invoker_OnGlobalDeviceInserted(QString devicePath) override
    {
        Log(QStringLiteral("OnGlobalDeviceInserted ") + devicePath);
    }
    void Invoker_OnGlobalDeviceRemoved(QString devicePath) override
    {
        Log(QStringLiteral("OnGlobalDeviceRemoved ") + devicePath);
    }
    void Invoker_OnGlobalIpAddressChanged() override { Log(QStringLiteral("OnGlobalIpAddressChanged")); }
    void Invoker_OnCustomCommand(unsigned int controlCode) override
    {
        Log(QStringLiteral("OnCustomCommand %1").arg(controlCode));
        if (controlCode == 250) {
            for (int i = 0; i < 3; ++i)
                Platform::NetworkWatch::ChangeSimulatedAddresses();
        }
    }

private:
    // Base 0 lets the prefix choose the number system: "0x6B" gives 107, and a missing option
    // gives 0. Skipping empty parts makes a missing "conflicting" an empty list instead of a list
    // with one empty name.
    TestService()
        : Service(QStringLiteral("LunetraTestService"),
            static_cast<CAPABILITIES>(Option("capabilities").toUInt(nullptr, 0)), QStringLiteral("Test service"), 2,
            TimeSpan(3600), TimeSpan(30), Option("conflicting").split(QLatin1Char(','), Qt::SkipEmptyParts))
    {
    }
};

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Address changes come from the tests (custom control 250), never from the machine.
    Platform::NetworkWatch::UseSimulated();
    const QString command = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // The instance is built here, so the option file is read for every command, /install included.
    TestService* service = TestService::GetInstance();
    unsigned int result;
    if (command == QLatin1String("/install"))
        result = service->Install();
    else if (command == QLatin1String("/uninstall"))
        result = service->Uninstall();
    else if (command == QLatin1String("/start"))
        result = service->Start();
    else if (command == QLatin1String("/stop"))
        result = service->Stop();
    else if (command == QLatin1String("/disable_conflicting_services"))
        result = service->DisableConflictingServices();
    else
        result = Service::RunService<TestService>();
    // The result goes to standard output only. The exit code stays 0 even when the command fails,
    // so a caller has to read the number.
    std::printf("%u\n", result);
    return 0;
}
