// Floods a pipe server with connections from user 65534 (when started by root): opens <count>
// connections, announces the longest frame allowed on each and sends nothing more, then reports
// "closed" for each connection the server ends. It leaves when its standard input ends.
// Usage: TestFlooder <root> <pipe name> <count>
#include "Platform/Paths.h"
#include "Platform/Pipes.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

void Report(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

}

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    Platform::Paths::SetRoot(QString::fromLocal8Bit(argv[1]));
    const QByteArray path = QFile::encodeName(Platform::Pipes::PathOf(QString::fromLocal8Bit(argv[2])));
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= int(sizeof address.sun_path))
        return 3;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        return 4;

    std::vector<pollfd> fds = {{STDIN_FILENO, POLLIN, 0}};
    const unsigned char announce[4] = {0x00, 0x00, 0x00, 0x01}; // 16 MiB
    for (int i = std::atoi(argv[3]); i > 0; --i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return 5;
        // A refused connection may be closed before its announcement goes out.
        if (::send(fd, announce, sizeof announce, MSG_NOSIGNAL) != sizeof announce) {
            ::close(fd);
            Report("closed");
            continue;
        }
        fds.push_back({fd, POLLIN, 0});
    }
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0)
            return 7;
        char buffer[64];
        if (fds[0].revents && ::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            return 0;
        for (size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].fd >= 0 && fds[i].revents && ::recv(fds[i].fd, buffer, sizeof buffer, 0) <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                Report("closed");
            }
        }
    }
}
