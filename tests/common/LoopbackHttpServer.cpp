#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace {

const int kIoWaitMs = 30000;

// Waits until fd is readable or the server is told to stop; false on stop or time-out.
bool WaitReadable(int fd, int wakeFd)
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    int ready = ::poll(fds, 2, kIoWaitMs);
    return ready > 0 && !(fds[1].revents & POLLIN);
}

bool SendAll(int fd, const char* data, int size)
{
    while (size > 0) {
        ssize_t n = ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<int>(n);
    }
    return true;
}

QByteArray FindHeader(const LoopbackHttpServer::HeaderList& headers, const QByteArray& name, bool* found)
{
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            *found = true;
            return header.second;
        }
    }
    *found = false;
    return QByteArray();
}

}

QByteArray LoopbackHttpServer::Request::Header(const QByteArray& name) const
{
    bool found = false;
    return FindHeader(headers, name, &found);
}

bool LoopbackHttpServer::Request::HasHeader(const QByteArray& name) const
{
    bool found = false;
    FindHeader(headers, name, &found);
    return found;
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : handler_(std::move(handler))
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address;
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listenFd_, 16) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(wakeFds_, O_CLOEXEC) != 0)
        return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    if (wakeFds_[1] >= 0) {
        char byte = 1;
        (void)::write(wakeFds_[1], &byte, 1);
    }
    if (thread_.joinable())
        thread_.join();
    for (int fd : {listenFd_, wakeFds_[0], wakeFds_[1]})
        if (fd >= 0)
            ::close(fd);
}

QString LoopbackHttpServer::Url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::Requests() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

bool LoopbackHttpServer::WaitForRequests(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= count; });
}

void LoopbackHttpServer::Record(const Request& request)
{
    std::lock_guard<std::mutex> guard(lock_);
    requests_.push_back(request);
    changed_.notify_all();
}

void LoopbackHttpServer::Run()
{
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
            return;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        Serve(fd);
        ::close(fd);
    }
}

bool LoopbackHttpServer::ReadRequest(int fd, Request& request)
{
    QByteArray data;
    int headEnd = -1;
    char buffer[16384];
    while ((headEnd = data.indexOf("\r\n\r\n")) < 0) {
        if (!WaitReadable(fd, wakeFds_[0]))
            return false;
        ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return false;
        data.append(buffer, static_cast<int>(n));
    }
    request.head = data.left(headEnd + 2);
    QList<QByteArray> lines = request.head.split('\n');
    QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i].trimmed();
        int colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append(qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
    }
    request.body = data.mid(headEnd + 4);
    const qint64 length = request.Header("Content-Length").toLongLong();
    while (request.body.size() < length) {
        if (!WaitReadable(fd, wakeFds_[0]))
            return false;
        ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return false;
        request.body.append(buffer, static_cast<int>(n));
    }
    request.complete = true;
    return true;
}

void LoopbackHttpServer::Serve(int fd)
{
    Request request;
    bool ok = ReadRequest(fd, request);
    if (request.method.isEmpty())
        return;
    if (!ok) {
        Record(request);
        return;
    }
    Response response = handler_(request);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Answer\r\n";
    bool hasLength = false;
    for (const auto& header : response.headers) {
        head += header.first + ": " + header.second + "\r\n";
        hasLength = hasLength || header.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
    }
    if (response.contentLength && !hasLength)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    Record(request);

    QByteArray body = request.method == "HEAD" ? QByteArray() : response.body;
    int limit = body.size();
    if (response.cutAfter >= 0)
        limit = qMin(limit, response.cutAfter);
    if (response.stallAfter >= 0)
        limit = qMin(limit, response.stallAfter);
    if (!SendAll(fd, head.constData(), head.size()) || !SendAll(fd, body.constData(), limit))
        return;
    if (response.stallAfter >= 0 && response.cutAfter < 0) {
        // Hold the connection until the client gives up on it.
        char buffer[4096];
        while (WaitReadable(fd, wakeFds_[0]) && ::recv(fd, buffer, sizeof(buffer), 0) > 0) {
        }
    }
}
