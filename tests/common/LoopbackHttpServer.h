#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A scripted HTTP/1.1 server on 127.0.0.1 for tests: one connection at a time, one request per
// connection, each answered by the handler and then closed.
class LoopbackHttpServer
{
public:
    using HeaderList = QList<QPair<QByteArray, QByteArray>>;

    struct Request
    {
        QByteArray method;
        QByteArray target;
        QByteArray head;      // the request line and header lines as received
        HeaderList headers;
        QByteArray body;
        bool complete = false; // the whole body announced by Content-Length arrived
        QByteArray Header(const QByteArray& name) const;
        bool HasHeader(const QByteArray& name) const;
    };

    struct Response
    {
        int status = 200;
        HeaderList headers;
        QByteArray body;
        // Adds "Content-Length: <body size>" unless headers already hold one.
        bool contentLength = true;
        // Sends this many body bytes, then holds the connection until the peer closes it.
        int stallAfter = -1;
        // Sends this many body bytes, then closes the connection.
        int cutAfter = -1;
    };

    using Handler = std::function<Response(const Request&)>;

    explicit LoopbackHttpServer(Handler handler);
    ~LoopbackHttpServer();

    quint16 Port() const { return port_; }
    QString Url(const QString& path) const;
    std::vector<Request> Requests() const;
    bool WaitForRequests(size_t count, int timeoutMs) const;

private:
    void Run();
    void Serve(int fd);
    bool ReadRequest(int fd, Request& request);
    void Record(const Request& request);

    Handler handler_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    quint16 port_ = 0;
    std::thread thread_;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<Request> requests_;
};
