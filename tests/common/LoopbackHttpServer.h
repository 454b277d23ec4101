#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

// A scripted HTTP/1.1 server on 127.0.0.1 for tests, plain or over TLS: one request per
// connection, each connection served on its own thread, answered by the handler and then closed.
class LoopbackHttpServer
{
public:
    using HeaderList = QList<QPair<QByteArray, QByteArray>>;

    struct Request
    {
        QByteArray method;
        QByteArray target;
        QByteArray head; // the request line and header lines as received
        HeaderList headers;
        QByteArray body;
        bool complete = false; // the whole body announced by Content-Length arrived
        // Every value of the header, joined by ", "; a null array when absent.
        QByteArray Header(const QByteArray& name) const;
        bool HasHeader(const QByteArray& name) const;
        int Count(const QByteArray& name) const;
    };

    struct Response
    {
        int status = 200;
        QByteArray reason = "OK";
        HeaderList headers;
        QByteArray body;
        // Adds "Content-Length: <body size>" unless headers already hold one.
        bool contentLength = true;
        // Sends this many body bytes, then holds the connection until the peer closes it.
        int stallAfter = -1;
        // Sends this many body bytes, then closes the connection.
        int cutAfter = -1;
        // Sends nothing at all and holds the connection until the peer closes it.
        bool silent = false;
        // Holds the answer until Release(), which gives its status.
        bool hold = false;
        // Sends this many filler bytes in place of the body (-1: the body); the Content-Length
        // added by contentLength is theirs.
        qint64 fillerBytes = -1;
        // Sends filler without end, until the peer closes the connection or the server stops.
        bool endless = false;
        // Sends the body (or the filler) one byte at a time, this many milliseconds apart.
        int trickleMs = 0;
    };

    using Handler = std::function<Response(const Request&)>;

    // What an HTTPS server presents: a PEM certificate and its PEM private key.
    struct Tls
    {
        QByteArray certificatePem;
        QByteArray privateKeyPem;
        QString certificateFile; // where the certificate is kept, for clients that trust a file
        bool IsEmpty() const { return certificatePem.isEmpty(); }
    };
    // A key and a self-signed certificate for "localhost", made by the openssl program in the
    // folder; empty when there is no such program or it failed.
    static Tls MakeLocalhostCertificate(const QString& folder);

    explicit LoopbackHttpServer(Handler handler);
    // HTTPS with the given certificate; not Valid() when the certificate or key cannot be used.
    LoopbackHttpServer(Handler handler, const Tls& tls);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    bool Valid() const { return port_ != 0; }
    quint16 Port() const { return port_; }
    // "http://127.0.0.1:<port>", or "https://localhost:<port>" with TLS, followed by the path.
    QString Url(const QString& path) const;
    std::vector<Request> Requests() const;
    bool WaitForRequests(size_t count, int timeoutMs) const;

    // Lets held answers go out, with this status (it stays for later held answers).
    void Release(int status);
    // Stops reading request bodies after this many bytes until Resume() (-1: never stops).
    void StallBodyAfter(int bytes);
    void Resume();
    bool WaitForStall(int timeoutMs) const;
    // Body bytes sent so far on all connections.
    qint64 SentBodyBytes() const;
    bool WaitForSentBodyBytes(qint64 count, int timeoutMs) const;

private:
    class Connection;

    void Start();
    void Run();
    void Serve(int fd);
    bool ReadRequest(Connection& connection, Request& request);
    void Answer(Connection& connection, const Request& request, Response response);
    void Record(const Request& request);
    bool SendBody(Connection& connection, const QByteArray& body, const Response& response, bool headOnly);
    void CountSent(qint64 bytes);

    Handler handler_;
    void* tlsContext_ = nullptr;
    bool tls_ = false;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    quint16 port_ = 0;
    std::thread thread_;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<Request> requests_;
    std::vector<std::thread> servers_;
    std::set<int> open_;
    bool stopping_ = false;
    int released_ = 0;
    int stallAfter_ = -1;
    bool stalled_ = false;
    bool resumed_ = false;
    qint64 sentBodyBytes_ = 0;
};
