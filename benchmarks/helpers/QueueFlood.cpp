// Connections of another user to the service's client pipe, for others-queue.sh:
//   QueueFlood MODE UID COUNT VERSION [reopen]
// Started by root, it takes the user's ids (and a group of the same number) first. Each of the
// COUNT connections makes the user's handshake with the build VERSION and reads until its answer.
// Then with MODE "unread" every connection writes requests the service answers (calls this user
// may not make, which are refused and answered all the same) as fast as the service takes them,
// and reads nothing; with MODE "silent" they send and read nothing. It prints "ready N" once N
// connections were answered, and runs until it is killed. With "reopen", a connection the service
// closes is made again (at most once a second each), and "reopened N" is printed whenever the
// count of those made again has grown. The pipe is found under LUNETRA_ROOT.
#include "RemoteCallFrames.h"

#include "Platform/Pipes.h"
#include "Platform/Sessions.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

// A connection that has made its handshake, or -1.
int Open(const QByteArray& path, const QByteArray& hello, unsigned uid)
{
    const int fd = Connect(path);
    if (fd < 0 || ::write(fd, hello.constData(), size_t(hello.size())) != hello.size()) {
        std::fprintf(stderr, "QueueFlood: a connection of user %u failed: %s\n", uid, std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    Platform::PipeStream stream(::dup(fd));
    RemoteCallHead head;
    while (ReadRemoteCall(stream, &head) && head.kind != 2) { }
    if (head.kind == 2)
        return fd;
    ::close(fd);
    return -1;
}
}

int main(int argc, char** argv)
{
    if ((argc != 5 && (argc != 6 || std::strcmp(argv[5], "reopen") != 0))
        || (std::strcmp(argv[1], "unread") != 0 && std::strcmp(argv[1], "silent") != 0)) {
        std::fprintf(stderr, "usage: QueueFlood unread|silent UID COUNT VERSION [reopen]\n");
        return 2;
    }
    const bool reopen = argc == 6;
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
        const int fd = Open(path, hello, unsigned(uid));
        if (fd >= 0)
            links.push_back(fd);
    }
    std::printf("ready %zu\n", links.size());
    std::fflush(stdout);
    if (!unread && !reopen) {
        for (;;)
            ::pause();
    }

    QByteArray requests;
    while (requests.size() < (64 << 10))
        requests += RemoteCallFrame(1, 2, QStringLiteral("RestartService"));
    // A silent connection waits only for its end.
    const short events = unread ? POLLOUT : 0;
    std::vector<pollfd> polls;
    for (const int fd : links) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        polls.push_back(pollfd{fd, events, 0});
    }
    // How far into the block of requests each connection has written; when an ended one may be
    // made again.
    std::vector<int> offsets(links.size(), 0);
    std::vector<time_t> retryAt(links.size(), 0);
    unsigned long reopened = 0;
    unsigned long told = 0;
    for (;;) {
        if (::poll(polls.data(), polls.size(), 1000) < 0 && errno != EINTR)
            return 1;
        const time_t now = ::time(nullptr);
        for (size_t i = 0; i < polls.size(); ++i) {
            if (polls[i].fd < 0) {
                if (!reopen || now < retryAt[i])
                    continue;
                retryAt[i] = now + 1;
                const int fd = Open(path, hello, unsigned(uid));
                if (fd < 0)
                    continue;
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
                polls[i] = pollfd{fd, events, 0};
                offsets[i] = 0;
                ++reopened;
                continue;
            }
            if (!(polls[i].revents & (POLLOUT | POLLERR | POLLHUP)))
                continue;
            // A silent connection wakes only at its end.
            long n = -1;
            if (unread)
                n = ::send(polls[i].fd, requests.constData() + offsets[i], size_t(requests.size() - offsets[i]),
                    MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (!unread || (errno != EAGAIN && errno != EINTR))) {
                ::close(polls[i].fd);
                polls[i].fd = -1;
                retryAt[i] = now + 1;
            } else if (n > 0) {
                offsets[i] = int((offsets[i] + n) % requests.size());
            }
        }
        if (reopened != told) {
            told = reopened;
            std::printf("reopened %lu\n", reopened);
            std::fflush(stdout);
        }
    }
}
