// A client process of the remote invoker. It calls "Hello" with its pid and reports the outcome,
// answers "Add" by calling "Sum" back, and blocks its receive thread in "Hold". Standard input
// "quit" (or its end) makes it leave.
// Usage: TestRemotePeer <root> <pipe|socket> <pipe name or port>
#include "Communication/RemoteInvoker.h"
#include "System/EventHandle.h"
#include "System/SingleThreadSynchronizeInvoke.h"

#include "PeerConnect.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

using namespace Tovik::Communication;
using namespace Tovik::System;

namespace {

EventHandle done = EventHandle::CreateManualResetEvent();

void Report(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

class PeerLink : public RemoteInvoker
{
public:
    explicit PeerLink(QSharedPointer<Protocol> connection)
        : worker_(QStringLiteral("PeerLink::Invoker"))
    {
        connection->SetDisposedDelegate(Delegate<void()>(this, &PeerLink::OnDisposed));
        SetProtocol(connection);
        connection->Start();
    }

protected:
    void InitCallbacks() override
    {
        RegisterCallback(QStringLiteral("Add"), &worker_, &PeerLink::Add);
        RegisterCallback(QStringLiteral("Hold"), nullptr, &PeerLink::Hold);
    }

private:
    void Add(qint32 a, qint32 b) { InvokeAsync(QStringLiteral("Sum"), qint32(a + b)); }
    void Hold() { EventHandle::CreateManualResetEvent().WaitOne(); }
    void OnDisposed()
    {
        Report("disposed");
        done.Set();
    }

    SingleThreadSynchronizeInvoke worker_;
};

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const PeerAddress peer(argv);
    QSharedPointer<Protocol> protocol = peer.Connect();
    if (!protocol) {
        Report("no-connection");
        return 1;
    }
    PeerLink link(protocol);
    protocol.reset();

    QSharedPointer<RemoteResult<void>> hello = link.Invoke<void>(QStringLiteral("Hello"), qint32(::getpid()));
    std::printf("hello %d %d\n", int(hello->sent), int(hello->succeeded));
    std::fflush(stdout);

    std::thread([] {
        char line[64];
        while (std::fgets(line, sizeof line, stdin) && std::strncmp(line, "quit", 4) != 0) { }
        done.Set();
    }).detach();
    done.WaitOne();
    // Threads may still be blocked in "Hold": leave without tearing anything down.
    std::fflush(stdout);
    ::_exit(0);
}
