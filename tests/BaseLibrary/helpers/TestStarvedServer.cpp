// A pipe server that can start no more threads once it listens: it runs as user 65534 when started
// by root and caps that user's processes, so every connection's threads fail to start. It reports
// "ready", then "disposed" each time a connection ends; its log goes to <root>/starved.log.
// Usage: TestStarvedServer <root> <pipe name>
#include "Communication/PipeProtocol.h"
#include "System/Logger.h"

#include "Platform/Paths.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>

#include <cstdio>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>

using namespace Tovik::Communication;
using Tovik::System::Delegate;

namespace {

void Report(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

class Holder
{
public:
    void OnConnected(QSharedPointer<Protocol> protocol)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            held_.append(protocol);
        }
        protocol->SetDisposedDelegate(Delegate<void()>(this, &Holder::OnDisposed));
        protocol->Start();
    }
    void OnDisposed() { Report("disposed"); }

private:
    std::mutex lock_;
    QList<QSharedPointer<Protocol>> held_;
};

Holder holder;

}

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    QCoreApplication app(argc, argv);
    Platform::Paths::SetRoot(QString::fromLocal8Bit(argv[1]));
    const QString log = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/starved.log");
    QFile touch(log);
    if (!touch.open(QIODevice::Append)
        || !touch.setPermissions(
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther | QFileDevice::WriteOther))
        return 3;
    touch.close();
    Tovik::System::Logger::GetInstance()->SetFilename(log);
    Tovik::System::Logger::GetInstance()->SetLogEnabled(true);
    PipeProtocol::StartListening(
        QString::fromLocal8Bit(argv[2]), Delegate<void(QSharedPointer<Protocol>)>(&holder, &Holder::OnConnected));

    // The limit does not hold for root; any other user already has this process.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        return 4;
    const rlimit one = {1, 1};
    if (::setrlimit(RLIMIT_NPROC, &one) != 0)
        return 5;
    Report("ready");
    char line[16];
    while (std::fgets(line, sizeof line, stdin)) { }
    // Leaves without exit handlers: a leak check would need a thread of its own.
    std::fflush(stdout);
    ::_exit(0);
}
