#include "LoopbackHttpServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace {

const int kIoWaitMs = 30000;

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}

// One accepted connection, plain or TLS. Reads wait until data comes, the peer goes, the server
// stops or kIoWaitMs pass.
class LoopbackHttpServer::Connection
{
public:
    Connection(int fd, int wakeFd, SSL_CTX* context)
        : fd_(fd)
        , wakeFd_(wakeFd)
    {
        if (context) {
            ssl_ = SSL_new(context);
            SSL_set_fd(ssl_, fd);
        }
    }
    ~Connection()
    {
        if (ssl_) {
            if (handshaken_)
                SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
    }

    bool Handshake()
    {
        // A peer that never finishes its handshake must not hold the server thread.
        timeval limit = {kIoWaitMs / 1000, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        handshaken_ = !ssl_ || SSL_accept(ssl_) == 1;
        return handshaken_;
    }

    int Read(char* buffer, int size)
    {
        if (!(ssl_ && SSL_pending(ssl_) > 0)) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
            if (::poll(fds, 2, kIoWaitMs) <= 0 || (fds[1].revents & POLLIN))
                return -1;
        }
        if (ssl_)
            return SSL_read(ssl_, buffer, size);
        return static_cast<int>(::recv(fd_, buffer, static_cast<size_t>(size), 0));
    }

    bool Write(const char* data, int size)
    {
        while (size > 0) {
            const int n = ssl_ ? SSL_write(ssl_, data, size)
                               : static_cast<int>(::send(fd_, data, static_cast<size_t>(size), MSG_NOSIGNAL));
            if (n <= 0)
                return false;
            data += n;
            size -= n;
        }
        return true;
    }

    // False when the server stops within the time.
    bool Pause(int ms)
    {
        pollfd fds[1] = {{wakeFd_, POLLIN, 0}};
        return ::poll(fds, 1, ms) == 0;
    }

    // Until the peer closes the connection or the server stops.
    void HoldUntilClosed()
    {
        char buffer[4096];
        while (Read(buffer, sizeof buffer) > 0) { }
    }

private:
    int fd_;
    int wakeFd_;
    SSL* ssl_ = nullptr;
    bool handshaken_ = false;
};

QByteArray LoopbackHttpServer::Request::Header(const QByteArray& name) const
{
    QList<QByteArray> values;
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            values.append(header.second);
    }
    return values.isEmpty() ? QByteArray() : values.join(", ");
}

bool LoopbackHttpServer::Request::HasHeader(const QByteArray& name) const { return Count(name) > 0; }

int LoopbackHttpServer::Request::Count(const QByteArray& name) const
{
    int count = 0;
    for (const auto& header : headers)
        count += header.first.compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return count;
}

LoopbackHttpServer::Tls LoopbackHttpServer::MakeLocalhostCertificate(const QString& folder)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        return Tls();
    const QString key = QDir(folder).filePath(QStringLiteral("server-key.pem"));
    const QString certificate = QDir(folder).filePath(QStringLiteral("server-cert.pem"));
    QProcess make;
    make.start(openssl,
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out",
            certificate, "-days", "1", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"});
    if (!make.waitForFinished(30000) || make.exitStatus() != QProcess::NormalExit || make.exitCode() != 0)
        return Tls();
    Tls tls;
    tls.certificatePem = ReadAll(certificate);
    tls.privateKeyPem = ReadAll(key);
    tls.certificateFile = certificate;
    return tls.privateKeyPem.isEmpty() ? Tls() : tls;
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler)
    : handler_(std::move(handler))
{
    Start();
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler, const Tls& tls)
    : handler_(std::move(handler))
    , tls_(true)
{
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    BIO* certificateBio = BIO_new_mem_buf(tls.certificatePem.constData(), tls.certificatePem.size());
    BIO* keyBio = BIO_new_mem_buf(tls.privateKeyPem.constData(), tls.privateKeyPem.size());
    X509* certificate = certificateBio ? PEM_read_bio_X509(certificateBio, nullptr, nullptr, nullptr) : nullptr;
    EVP_PKEY* key = keyBio ? PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr) : nullptr;
    const bool usable = context && certificate && key && SSL_CTX_use_certificate(context, certificate) == 1
        && SSL_CTX_use_PrivateKey(context, key) == 1;
    X509_free(certificate);
    EVP_PKEY_free(key);
    BIO_free(certificateBio);
    BIO_free(keyBio);
    if (!usable) {
        SSL_CTX_free(context);
        ERR_clear_error();
        return;
    }
    tlsContext_ = context;
    Start();
}

void LoopbackHttpServer::Start()
{
    // SSL_write has no MSG_NOSIGNAL: a client that gave up must not end the test program.
    ::signal(SIGPIPE, SIG_IGN);
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address;
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::listen(listenFd_, 16) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0
        || ::pipe2(wakeFds_, O_CLOEXEC) != 0)
        return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    std::vector<std::thread> servers;
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
        // Wakes servers blocked in a handshake or a write as well as those waiting to read.
        for (int fd : open_)
            ::shutdown(fd, SHUT_RDWR);
        changed_.notify_all();
    }
    if (wakeFds_[1] >= 0) {
        char byte = 1;
        (void)!::write(wakeFds_[1], &byte, 1);
    }
    if (thread_.joinable())
        thread_.join();
    {
        std::lock_guard<std::mutex> guard(lock_);
        servers.swap(servers_);
    }
    for (std::thread& server : servers)
        server.join();
    for (int fd : {listenFd_, wakeFds_[0], wakeFds_[1]})
        if (fd >= 0)
            ::close(fd);
    SSL_CTX_free(static_cast<SSL_CTX*>(tlsContext_));
}

QString LoopbackHttpServer::Url(const QString& path) const
{
    return (tls_ ? QStringLiteral("https://localhost:%1%2") : QStringLiteral("http://127.0.0.1:%1%2"))
        .arg(port_)
        .arg(path);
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

void LoopbackHttpServer::Release(int status)
{
    std::lock_guard<std::mutex> guard(lock_);
    released_ = status;
    changed_.notify_all();
}

void LoopbackHttpServer::StallBodyAfter(int bytes)
{
    std::lock_guard<std::mutex> guard(lock_);
    stallAfter_ = bytes;
}

void LoopbackHttpServer::Resume()
{
    std::lock_guard<std::mutex> guard(lock_);
    resumed_ = true;
    changed_.notify_all();
}

bool LoopbackHttpServer::WaitForStall(int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return stalled_; });
}

qint64 LoopbackHttpServer::SentBodyBytes() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return sentBodyBytes_;
}

bool LoopbackHttpServer::WaitForSentBodyBytes(qint64 count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return sentBodyBytes_ >= count; });
}

void LoopbackHttpServer::CountSent(qint64 bytes)
{
    std::lock_guard<std::mutex> guard(lock_);
    sentBodyBytes_ += bytes;
    changed_.notify_all();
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
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> guard(lock_);
        if (stopping_) {
            ::close(fd);
            return;
        }
        open_.insert(fd);
        servers_.emplace_back([this, fd] { Serve(fd); });
    }
}

void LoopbackHttpServer::Serve(int fd)
{
    {
        Connection connection(fd, wakeFds_[0], static_cast<SSL_CTX*>(tlsContext_));
        Request request;
        if (connection.Handshake()) {
            const bool read = ReadRequest(connection, request);
            if (read)
                Answer(connection, request, handler_(request));
            else if (!request.method.isEmpty())
                Record(request);
        }
    }
    std::lock_guard<std::mutex> guard(lock_);
    open_.erase(fd);
    ::close(fd);
}

bool LoopbackHttpServer::ReadRequest(Connection& connection, Request& request)
{
    QByteArray data;
    int headEnd = -1;
    char buffer[16384];
    while ((headEnd = data.indexOf("\r\n\r\n")) < 0) {
        const int n = connection.Read(buffer, sizeof(buffer));
        if (n <= 0)
            return false;
        data.append(buffer, n);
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
        {
            std::unique_lock<std::mutex> guard(lock_);
            if (stallAfter_ >= 0 && request.body.size() >= stallAfter_ && !resumed_) {
                stalled_ = true;
                changed_.notify_all();
                changed_.wait(guard, [&] { return resumed_ || stopping_; });
            }
        }
        const int n = connection.Read(buffer, sizeof(buffer));
        if (n <= 0)
            return false;
        request.body.append(buffer, n);
    }
    request.complete = true;
    return true;
}

void LoopbackHttpServer::Answer(Connection& connection, const Request& request, Response response)
{
    Record(request);
    if (response.silent) {
        connection.HoldUntilClosed();
        return;
    }
    if (response.hold) {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [&] { return released_ != 0 || stopping_; });
        response.status = released_ ? released_ : 500;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " " + response.reason + "\r\n";
    bool hasLength = false;
    for (const auto& header : response.headers) {
        head += header.first + ": " + header.second + "\r\n";
        hasLength = hasLength || header.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
    }
    if (response.contentLength && !hasLength && !response.endless)
        head += "Content-Length: "
            + QByteArray::number(response.fillerBytes >= 0 ? response.fillerBytes : response.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";

    const QByteArray body = request.method == "HEAD" ? QByteArray() : response.body;
    if (!connection.Write(head.constData(), head.size()))
        return;
    if (!SendBody(connection, body, response, request.method == "HEAD"))
        return;
    if (response.stallAfter >= 0 && response.cutAfter < 0)
        connection.HoldUntilClosed();
}

bool LoopbackHttpServer::SendBody(
    Connection& connection, const QByteArray& body, const Response& response, bool headOnly)
{
    const bool filler = !headOnly && (response.endless || response.fillerBytes >= 0);
    qint64 limit = headOnly ? 0 : response.endless ? -1 : filler ? response.fillerBytes : body.size();
    for (int cap : {response.cutAfter, response.stallAfter})
        if (cap >= 0)
            limit = limit < 0 ? cap : qMin<qint64>(limit, cap);
    const QByteArray chunk = filler ? QByteArray(64 * 1024, 'x') : body;
    for (qint64 sent = 0; limit < 0 || sent < limit;) {
        qint64 size = response.trickleMs > 0 ? 1 : filler ? chunk.size() : limit - sent;
        if (limit >= 0)
            size = qMin(size, limit - sent);
        if (response.trickleMs > 0 && !connection.Pause(response.trickleMs))
            return false;
        const char* data = filler ? chunk.constData() : body.constData() + sent;
        if (!connection.Write(data, static_cast<int>(size)))
            return false;
        sent += size;
        CountSent(size);
    }
    return true;
}
