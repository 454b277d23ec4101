#pragma once

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>

// Answers A queries on 127.0.0.1: "localhost" is 127.0.0.1, every other name is unknown.
class LoopbackDns
{
public:
    LoopbackDns()
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(a);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~LoopbackDns()
    {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    uint16_t Port() const { return port_; }

private:
    void Run()
    {
        while (!stop_) {
            pollfd p = {fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            unsigned char query[512];
            sockaddr_in from = {};
            socklen_t fromLength = sizeof(from);
            const ssize_t n = ::recvfrom(fd_, query, sizeof(query), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 12)
                continue;
            size_t end = 12;
            QByteArray name;
            while (end < static_cast<size_t>(n) && query[end] != 0) {
                if (!name.isEmpty())
                    name += '.';
                name += QByteArray(reinterpret_cast<const char*>(query + end + 1), query[end]);
                end += query[end] + 1u;
            }
            end += 5;
            if (end > static_cast<size_t>(n))
                continue;
            const bool known = name == "localhost";
            QByteArray answer(reinterpret_cast<const char*>(query), static_cast<int>(end));
            answer[2] = static_cast<char>(0x81);
            answer[3] = static_cast<char>(known ? 0x80 : 0x83);
            answer[6] = 0;
            answer[7] = known ? 1 : 0;
            answer[8] = answer[9] = answer[10] = answer[11] = 0;
            if (known) {
                answer.append("\xC0\x0C\x00\x01\x00\x01\x00\x00\x00\x3C\x00\x04", 12);
                answer.append("\x7F\x00\x00\x01", 4);
            }
            ::sendto(fd_, answer.constData(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
        }
    }

    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
