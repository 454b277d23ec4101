#include "LoopbackHttpsServer.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

QByteArray LoopbackHttpsServer::Request::Header(const QByteArray& name) const
{
    for (const auto& header : headers)
        if (header.first.toLower() == name.toLower())
            return header.second;
    return QByteArray();
}

LoopbackHttpsServer::LoopbackHttpsServer(const QString& folder, Handler handler) : handler_(std::move(handler))
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        return;
    key_ = QDir(folder).filePath(QStringLiteral("server-key.pem"));
    certificate_ = QDir(folder).filePath(QStringLiteral("server-cert.pem"));
    QProcess make;
    make.start(openssl, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key_,
                         "-out", certificate_, "-days", "1", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"});
    if (!make.waitForFinished(30000) || make.exitCode() != 0)
        return;
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context || SSL_CTX_use_certificate_file(context, certificate_.toLocal8Bit().constData(), SSL_FILETYPE_PEM) != 1
        || SSL_CTX_use_PrivateKey_file(context, key_.toLocal8Bit().constData(), SSL_FILETYPE_PEM) != 1) {
        SSL_CTX_free(context);
        return;
    }
    context_ = context;
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(a);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(listenFd_, 8) != 0
        || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &length) != 0 || ::pipe(wakeFds_) != 0)
        return;
    port_ = ntohs(a.sin_port);
    // A client that gave up closes first: writing the answer then must not end the test program.
    ::signal(SIGPIPE, SIG_IGN);
    thread_ = std::thread([this] { Run(); });
}

LoopbackHttpsServer::~LoopbackHttpsServer()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable()) {
        (void)!::write(wakeFds_[1], "x", 1);
        thread_.join();
    }
    for (int fd : {listenFd_, wakeFds_[0], wakeFds_[1]})
        if (fd >= 0)
            ::close(fd);
    SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

void LoopbackHttpsServer::SetAnswerBody(const QByteArray& body)
{
    std::unique_lock<std::mutex> guard(lock_);
    answerBody_ = body;
}

QString LoopbackHttpsServer::Url() const
{
    return QStringLiteral("https://localhost:%1/").arg(port_);
}

std::vector<LoopbackHttpsServer::Request> LoopbackHttpsServer::Requests() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

bool LoopbackHttpsServer::WaitForRequests(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= count; });
}

void LoopbackHttpsServer::Release(int status)
{
    std::lock_guard<std::mutex> guard(lock_);
    released_ = status;
    changed_.notify_all();
}

void LoopbackHttpsServer::StallBodyAfter(int bytes)
{
    std::lock_guard<std::mutex> guard(lock_);
    stallAfter_ = bytes;
}

void LoopbackHttpsServer::Resume()
{
    std::lock_guard<std::mutex> guard(lock_);
    resumed_ = true;
    changed_.notify_all();
}

bool LoopbackHttpsServer::WaitForStall(int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return stalled_; });
}

void LoopbackHttpsServer::Run()
{
    for (;;) {
        pollfd p[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0)
            continue;
        if (p[1].revents)
            return;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            Serve(fd);
            ::close(fd);
        }
    }
}

void LoopbackHttpsServer::Serve(int fd)
{
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        return;
    }
    QByteArray data;
    char buffer[4096];
    int headEnd = -1;
    while ((headEnd = data.indexOf("\r\n\r\n")) < 0) {
        const int n = SSL_read(ssl, buffer, sizeof(buffer));
        if (n <= 0) {
            SSL_free(ssl);
            return;
        }
        data.append(buffer, n);
    }
    Request request;
    const QList<QByteArray> lines = data.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    int contentLength = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed(), value = lines[i].mid(colon + 1).trimmed();
        request.headers.append(qMakePair(name, value));
        if (name.toLower() == "content-length")
            contentLength = value.toInt();
    }
    request.body = data.mid(headEnd + 4);
    while (request.body.size() < contentLength) {
        {
            std::unique_lock<std::mutex> guard(lock_);
            if (stallAfter_ >= 0 && request.body.size() >= stallAfter_ && !resumed_) {
                stalled_ = true;
                changed_.notify_all();
                changed_.wait(guard, [&] { return resumed_ || stopping_; });
            }
        }
        const int n = SSL_read(ssl, buffer, sizeof(buffer));
        if (n <= 0)
            break;
        request.body.append(buffer, n);
    }
    int status = handler_(request);
    {
        std::unique_lock<std::mutex> guard(lock_);
        requests_.push_back(request);
        changed_.notify_all();
        if (status == 0) {
            changed_.wait(guard, [&] { return released_ != 0 || stopping_; });
            status = released_ ? released_ : 500;
        }
    }
    QByteArray body;
    {
        std::unique_lock<std::mutex> guard(lock_);
        body = answerBody_;
    }
    const QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + " Answer\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    SSL_write(ssl, answer.constData(), answer.size());
    SSL_shutdown(ssl);
    SSL_free(ssl);
}
