#include "UpdateServer.h"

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

#include <chrono>

namespace {

bool WriteAll(SSL* ssl, const char* data, int size)
{
    while (size > 0) {
        const int written = SSL_write(ssl, data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

}

UpdateServer::UpdateServer(const QString& folder)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        return;
    key_ = QDir(folder).filePath(QStringLiteral("update-server-key.pem"));
    certificate_ = QDir(folder).filePath(QStringLiteral("update-server-cert.pem"));
    QProcess make;
    make.start(openssl,
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key_, "-out",
            certificate_, "-days", "1", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"});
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
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(listenFd_, 16) != 0
        || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &length) != 0 || ::pipe(wakeFds_) != 0)
        return;
    port_ = ntohs(a.sin_port);
    ::signal(SIGPIPE, SIG_IGN);
    thread_ = std::thread([this] { Run(); });
}

UpdateServer::~UpdateServer()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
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

QString UpdateServer::Url() const { return QStringLiteral("https://localhost:%1/").arg(port_); }

void UpdateServer::SetFile(const QString& path, const QByteArray& content)
{
    std::lock_guard<std::mutex> guard(lock_);
    files_.insert(path, content);
}

QByteArray UpdateServer::File(const QString& path) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return files_.value(path);
}

void UpdateServer::CutNextAfter(const QString& path, int bytes)
{
    std::lock_guard<std::mutex> guard(lock_);
    cuts_.insert(path, bytes);
}

void UpdateServer::SetPace(int blockBytes, int pauseMs)
{
    std::lock_guard<std::mutex> guard(lock_);
    paceBytes_ = blockBytes;
    pauseMs_ = pauseMs;
}

void UpdateServer::Tamper(const QString& path)
{
    std::lock_guard<std::mutex> guard(lock_);
    QByteArray& content = files_[path];
    if (content.isEmpty())
        return;
    content[content.size() / 2] = static_cast<char>(content[content.size() / 2] ^ 0x5A);
}

void UpdateServer::FailWith(const QString& path, int status)
{
    std::lock_guard<std::mutex> guard(lock_);
    failures_.insert(path, status);
}

std::vector<UpdateServer::Request> UpdateServer::Requests() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

bool UpdateServer::WaitForRequests(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= count; });
}

void UpdateServer::Run()
{
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents != 0)
            return;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        Serve(fd);
        ::close(fd);
        std::lock_guard<std::mutex> guard(lock_);
        if (stopping_)
            return;
    }
}

void UpdateServer::Serve(int fd)
{
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
    SSL_set_fd(ssl, fd);
    timeval timeout = {10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        return;
    }
    QByteArray head;
    char buffer[4096];
    while (!head.contains("\r\n\r\n") && head.size() < 65536) {
        const int read = SSL_read(ssl, buffer, sizeof(buffer));
        if (read <= 0)
            break;
        head.append(buffer, read);
    }
    const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    Request request;
    request.method = requestLine.value(0);
    const QByteArray target = requestLine.value(1);
    const int question = target.indexOf('?');
    request.path = question < 0 ? target : target.left(question);
    request.query = question < 0 ? QByteArray() : target.mid(question + 1);
    for (const QByteArray& line : lines.mid(1)) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "range")
            request.range = line.mid(colon + 1).trimmed();
    }

    const QString path = QString::fromUtf8(request.path);
    bool known = false;
    QByteArray body;
    int cut = -1;
    int failure = 0;
    int paceBytes = 0;
    int pauseMs = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        known = files_.contains(path);
        body = files_.value(path);
        failure = failures_.value(path, 0);
        if (request.method == "GET" && cuts_.contains(path))
            cut = cuts_.take(path);
        paceBytes = paceBytes_;
        pauseMs = pauseMs_;
    }

    QByteArray answer;
    qint64 start = 0;
    if (failure != 0 || !known) {
        answer = "HTTP/1.1 " + QByteArray::number(failure != 0 ? failure : 404)
            + " Failed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        body.clear();
    } else if (request.range.startsWith("bytes=") && request.range.endsWith('-')) {
        start = request.range.mid(6, request.range.size() - 7).toLongLong();
        if (start >= body.size()) {
            answer = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + QByteArray::number(body.size())
                + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            body.clear();
        } else {
            answer = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(start) + "-"
                + QByteArray::number(body.size() - 1) + "/" + QByteArray::number(body.size())
                + "\r\nContent-Length: " + QByteArray::number(body.size() - start) + "\r\nConnection: close\r\n\r\n";
            body = body.mid(static_cast<int>(start));
        }
    } else {
        answer =
            "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    }
    if (request.method == "HEAD")
        body.clear();
    {
        std::lock_guard<std::mutex> guard(lock_);
        requests_.push_back(request);
        changed_.notify_all();
    }
    if (WriteAll(ssl, answer.constData(), answer.size())) {
        if (cut >= 0 && cut < body.size())
            body.truncate(cut);
        const int block = paceBytes > 0 ? paceBytes : (body.isEmpty() ? 1 : body.size());
        for (int offset = 0; offset < body.size(); offset += block) {
            if (!WriteAll(ssl, body.constData() + offset, qMin(block, body.size() - offset)))
                break;
            if (pauseMs > 0 && offset + block < body.size())
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
    }
    if (cut < 0)
        SSL_shutdown(ssl);
    SSL_free(ssl);
}
