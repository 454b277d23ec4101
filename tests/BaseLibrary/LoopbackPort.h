#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A port on 127.0.0.1 held for a listener that takes a port number rather than port 0: a socket
// bound there with SO_REUSEADDR but not listening keeps every other bind and outgoing connection
// off the port, while a listener that also sets SO_REUSEADDR may still bind and listen on it.
class ReservedLoopbackPort
{
public:
    ReservedLoopbackPort()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (fd_ >= 0 && ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0
            && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0
            && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
            port_ = ntohs(addr.sin_port);
    }
    ~ReservedLoopbackPort()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ReservedLoopbackPort(const ReservedLoopbackPort&) = delete;
    ReservedLoopbackPort& operator=(const ReservedLoopbackPort&) = delete;

    // 0 when no port could be held.
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};
