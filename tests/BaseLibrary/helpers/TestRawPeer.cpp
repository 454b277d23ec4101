// A peer that speaks the frames by hand to inject one fault, then sends 50 one-way "Sum" calls and a
// valid "Ping" request, all in one write, and reports "alive" when the reply comes, or "closed" when
// the server ends the link.
// With the fault "mid-frame" it sends part of a frame, reports "ready" and waits to be killed.
// Usage: TestRawPeer <root> <pipe|socket> <pipe name or port> <fault>
#include "Communication/ProtocolMessage.h"

#include "../Frames.h"
#include "PeerConnect.h"

#include <QByteArray>
#include <QtEndian>

#include <cstdio>
#include <poll.h>
#include <unistd.h>

using namespace Tovik::Communication;

namespace {

QByteArray Call(quint32 kind, qint32 id, const char* name, const QByteArray& arguments = QByteArray())
{
    ProtocolMessage message;
    message << QStringLiteral("RemoteInvoker") << kind << id << QString::fromLatin1(name);
    message.AppendBuffer(arguments);
    return Frame(QByteArray(message.GetBuffer(), message.GetBufferLen()));
}

QByteArray Fault(const QByteArray& name)
{
    if (name == "oversized")
        return QByteArray::fromHex("ffffff7f") + "more";
    if (name == "garbage-kind")
        return Call(7, 0, "Sum", QByteArray(4, '\0'));
    if (name == "garbage-name")
        return Frame(QByteArray::fromHex("fffffff0deadbeef"));
    if (name == "unknown-operation")
        return Call(0, 0, "NoSuchOperation");
    if (name == "short-arguments")
        return Call(0, 0, "Sum", QByteArray("\x01\x02", 2));
    if (name == "empty")
        return Frame(QByteArray());
    if (name == "unknown-reply")
        return Call(2, 99, "Ping");
    return QByteArray();
}

void Report(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

}

int main(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    const PeerAddress peer(argv);
    const QByteArray fault(argv[4]);
    std::unique_ptr<Platform::PipeStream> stream = peer.ConnectRaw();
    if (!stream) {
        Report("no-connection");
        return 1;
    }

    if (fault == "mid-frame") {
        const QByteArray partial = Call(0, 0, "Sum", QByteArray(4, '\0')).left(20);
        stream->Write(partial.constData(), size_t(partial.size()));
        Report("ready");
        char line[16];
        while (std::fgets(line, sizeof line, stdin)) { }
        return 0;
    }

    const QByteArray injected = Fault(fault);
    if (injected.isEmpty())
        return 2;
    // Calls that must not run once the fault has condemned the link.
    QByteArray sums;
    for (int i = 0; i < 50; ++i)
        sums += Call(0, 0, "Sum", QByteArray::fromHex("01000000"));
    const QByteArray bytes = injected + sums + Call(1, 77, "Ping");
    if (!stream->Write(bytes.constData(), size_t(bytes.size()))) {
        Report("closed");
        return 0;
    }
    // A reply proves the link survived; the end of the stream proves the server closed it.
    char buffer[256];
    const long n = stream->Read(buffer, sizeof buffer);
    Report(n > 0 ? "alive" : "closed");
    return 0;
}
