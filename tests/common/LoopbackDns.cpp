#include "LoopbackDns.h"

#include <QHostAddress>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

const QByteArray LoopbackDns::kAnyName = "*";

LoopbackDns::LoopbackDns()
{
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(a);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0
        || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0 || ::pipe2(wakeFds_, O_CLOEXEC) != 0)
        return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
}

LoopbackDns::~LoopbackDns()
{
    if (thread_.joinable()) {
        (void)!::write(wakeFds_[1], "x", 1);
        thread_.join();
    }
    for (int fd : {fd_, wakeFds_[0], wakeFds_[1]})
        if (fd >= 0)
            ::close(fd);
}

void LoopbackDns::SetAnswer(const QByteArray& name, const QStringList& addresses)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (addresses.isEmpty())
        answers_.remove(name);
    else
        answers_.insert(name, addresses);
}

void LoopbackDns::Run()
{
    for (;;) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0)
            continue;
        if (p[1].revents)
            return;
        unsigned char query[512];
        sockaddr_in from = {};
        socklen_t fromLength = sizeof(from);
        const ssize_t n = ::recvfrom(fd_, query, sizeof(query), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 12)
            continue;
        ++queries_;
        const QByteArray answer = AnswerTo(query, static_cast<size_t>(n));
        if (!answer.isEmpty())
            ::sendto(fd_, answer.constData(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    }
}

QByteArray LoopbackDns::AnswerTo(const unsigned char* query, size_t size)
{
    size_t end = 12;
    QByteArray name;
    while (end < size && query[end] != 0) {
        if (!name.isEmpty())
            name += '.';
        name += QByteArray(reinterpret_cast<const char*>(query + end + 1), qMin<int>(query[end], int(size - end - 1)));
        end += query[end] + 1u;
    }
    end += 5; // zero label, type, class
    if (end > size)
        return QByteArray();
    QStringList addresses;
    {
        std::lock_guard<std::mutex> guard(lock_);
        addresses = answers_.value(name, answers_.value(kAnyName));
    }
    QByteArray answer(reinterpret_cast<const char*>(query), static_cast<int>(end));
    answer[2] = static_cast<char>(0x81);
    answer[3] = static_cast<char>(addresses.isEmpty() ? 0x83 : 0x80);
    answer[6] = 0;
    answer[7] = static_cast<char>(addresses.size());
    answer[8] = answer[9] = answer[10] = answer[11] = 0;
    for (const QString& text : addresses) {
        const quint32 address = QHostAddress(text).toIPv4Address();
        answer.append("\xC0\x0C\x00\x01\x00\x01\x00\x00\x00\x3C\x00\x04", 12);
        const char bytes[] = {char(address >> 24), char(address >> 16), char(address >> 8), char(address)};
        answer.append(bytes, 4);
    }
    return answer;
}
