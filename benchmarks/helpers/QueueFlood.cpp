// Connections of another user to the service's client pipe, for others-queue.sh:
//   QueueFlood MODE UID COUNT VERSION
// Started by root, it takes the user's ids (and a group of the same number) first. Each of the
// COUNT connections makes the user's handshake with the build VERSION and reads until its answer.
// Then with MODE "unread" every connection writes requests the service answers (calls this user
// may not make, which are refused and answered all the same) as fast as the service takes them,
// and reads nothing; with MODE "silent" they send and read nothing. It prints "ready N" once N
// connections were answered, and runs until it is killed. The pipe is found under LUNETRA_ROOT.
#include "RemoteCallFrames.h"

#include "Platform/Pipes.h"
#include "Platform/Sessions.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

int Connect(const QByteArray& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || size_t(path.size()) >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}

int main(int argc, char** argv)
{
    if (argc != 5 || (std::strcmp(argv[1], "unread") != 0 && std::strcmp(argv[1], "silent") != 0)) {
        std::fprintf(stderr, "usage: QueueFlood unread|silent UID COUNT VERSION\n");
        return 2;
    }
    const bool unread = std::strcmp(argv[1], "unread") == 0;
    const uid_t uid = uid_t(std::strtoul(argv[2], nullptr, 10));
    const int count = std::atoi(argv[3]);
    const QString version = QString::fromLatin1(argv[4]);
    const QByteArray path =
        QFile::encodeName(Platform::Pipes::PathOf(QStringLiteral("Lunetra_LunetraInternet_Service_Vozid_Pipe")));
    const QByteArray hello = RemoteCallFrame(1, 1, QStringLiteral("InitializeConnection"), version,
        quint32(Platform::Sessions::ProcessSessionId()), Platform::Sessions::UserSid(uid), false);
    const gid_t group = gid_t(uid);
    if (::setgroups(1, &group) != 0 || ::setresgid(group, group, group) != 0 || ::setresuid(uid, uid, uid) != 0) {
        std::perror("QueueFlood: cannot become the user");
        return 1;
    }

    std::vector<int> links;
    for (int i = 0; i < count; ++i) {
        const int fd = Connect(path);
        if (fd < 0 || ::write(fd, hello.constData(), size_t(hello.size())) != hello.size()) {
            std::fprintf(stderr, "QueueFlood: connection %d of user %u failed: %s\n", i, unsigned(uid), std::strerror(errno));
            continue;
        }
        Platform::PipeStream stream(::dup(fd));
        RemoteCallHead head;
        while (ReadRemoteCall(stream, &head) && head.kind != 2) { }
        if (head.kind == 2)
            links.push_back(fd);
        else
            ::close(fd);
    }
    std::printf("ready %zu\n", links.size());
    std::fflush(stdout);
    if (!unread) {
        for (;;)
            ::pause();
    }

    QByteArray requests;
    while (requests.size() < (64 << 10))
        requests += RemoteCallFrame(1, 2, QStringLiteral("RestartService"));
    std::vector<pollfd> polls;
    for (const int fd : links) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        polls.push_back(pollfd{fd, POLLOUT, 0});
    }
    // How far into the block of requests each connection has written.
    std::vector<int> offsets(links.size(), 0);
    for (;;) {
        if (::poll(polls.data(), polls.size(), 1000) < 0 && errno != EINTR)
            return 1;
        for (size_t i = 0; i < polls.size(); ++i) {
            if (polls[i].fd < 0 || !(polls[i].revents & (POLLOUT | POLLERR | POLLHUP)))
                continue;
            const long n = ::send(polls[i].fd, requests.constData() + offsets[i], size_t(requests.size() - offsets[i]),
                MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                polls[i].fd = -1;
            else if (n > 0)
                offsets[i] = int((offsets[i] + n) % requests.size());
        }
    }
}
