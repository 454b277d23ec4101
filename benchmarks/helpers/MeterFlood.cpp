// One connection to the service's client pipe, for meter-flood.sh:
//   MeterFlood UID COUNT VERSION [PIN]
// Started by root, it takes the user's ids (and a group of the same number) first; 0 stays root.
// After the handshake, with a PIN it turns connecting on its own on, enters the PIN and waits until
// the service says since when it is connected, and prints "connected". Then it sends COUNT one-way
// NotifyUserDiscardsServiceMeter calls and an unknown call, which the service answers by closing the
// connection once it has run all before it, reads (and drops) what the service sends until then,
// and prints "sent COUNT in <seconds> s". The pipe is found under LUNETRA_ROOT.
#include "RemoteCallFrames.h"

#include "Platform/Pipes.h"
#include "Platform/Sessions.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <grp.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: MeterFlood UID COUNT VERSION [PIN]\n");
        return 2;
    }
    const uid_t uid = uid_t(std::strtoul(argv[1], nullptr, 10));
    const int count = std::atoi(argv[2]);
    const QString version = QString::fromLatin1(argv[3]);
    const QString pin = argc == 5 ? QString::fromLatin1(argv[4]) : QString();
    if (uid != 0) {
        const gid_t group = gid_t(uid);
        if (::setgroups(1, &group) != 0 || ::setresgid(group, group, group) != 0 || ::setresuid(uid, uid, uid) != 0) {
            std::perror("MeterFlood: cannot become the user");
            return 1;
        }
    }
    const std::unique_ptr<Platform::PipeStream> stream =
        Platform::Pipes::Connect(QStringLiteral("Lunetra_LunetraInternet_Service_Vozid_Pipe"));
    const auto send = [&stream](
                          const QByteArray& bytes) { return stream->Write(bytes.constData(), size_t(bytes.size())); };
    if (!stream
        || !send(RemoteCallFrame(1, 1, QStringLiteral("InitializeConnection"), version,
            quint32(Platform::Sessions::ProcessSessionId()), Platform::Sessions::UserSid(uid), false))) {
        std::fprintf(stderr, "MeterFlood: no connection\n");
        return 1;
    }
    RemoteCallHead head;
    while (ReadRemoteCall(*stream, &head) && head.kind != 2) { }
    if (head.kind != 2) {
        std::fprintf(stderr, "MeterFlood: no answer to the handshake\n");
        return 1;
    }
    if (!pin.isEmpty()) {
        // The handshake's state told the connected time already; the next one is the connection's.
        send(RemoteCallFrame(0, 0, QStringLiteral("SetAutoConnect"), true));
        send(RemoteCallFrame(0, 0, QStringLiteral("EnterDevicePassword"), pin));
        do {
            if (!ReadRemoteCall(*stream, &head)) {
                std::fprintf(stderr, "MeterFlood: closed before connected\n");
                return 1;
            }
        } while (head.name != QLatin1String("SetConnectedTime"));
        std::printf("connected\n");
        std::fflush(stdout);
    }

    // What the service pushes meanwhile is read and dropped, so that it never waits for this end.
    std::thread drain([&stream] {
        RemoteCallHead any;
        while (ReadRemoteCall(*stream, &any)) { }
    });
    const QByteArray call = RemoteCallFrame(0, 0, QStringLiteral("NotifyUserDiscardsServiceMeter"));
    QByteArray block;
    for (int i = 0; i < 1000; ++i)
        block += call;
    const auto start = std::chrono::steady_clock::now();
    bool sent = true;
    for (int left = count; left > 0 && sent; left -= 1000)
        sent = send(left >= 1000 ? block : block.left(call.size() * left));
    sent = sent && send(RemoteCallFrame(0, 0, QStringLiteral("End")));
    drain.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s %d in %.1f s\n", sent ? "sent" : "cut off after", count, seconds);
    return sent ? 0 : 1;
}
