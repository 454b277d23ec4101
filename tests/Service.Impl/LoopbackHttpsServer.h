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

// An HTTPS/1.1 server on 127.0.0.1 for tests, with a certificate made for "localhost": one
// connection at a time, one request per connection, each answered by the handler's status.
class LoopbackHttpsServer
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray target;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray Header(const QByteArray& name) const;
    };
    // The status to answer with; a status of 0 holds the answer until Release().
    using Handler = std::function<int(const Request&)>;

    // Makes a key and a self-signed certificate in the folder; Valid() tells whether that worked.
    LoopbackHttpsServer(const QString& folder, Handler handler);
    ~LoopbackHttpsServer();

    bool Valid() const { return port_ != 0; }
    QString CertificateFile() const { return certificate_; }
    QString Url() const;
    std::vector<Request> Requests() const;
    bool WaitForRequests(size_t count, int timeoutMs) const;
    // Lets a held answer go out, with this status.
    void Release(int status);
    // Stops reading request bodies after this many bytes until Resume() (-1: never stops).
    void StallBodyAfter(int bytes);
    void Resume();
    bool WaitForStall(int timeoutMs) const;
    // The body of every later answer.
    void SetAnswerBody(const QByteArray& body);

private:
    void Run();
    void Serve(int fd);

    Handler handler_;
    QString certificate_;
    QString key_;
    void* context_ = nullptr;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    quint16 port_ = 0;
    std::thread thread_;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<Request> requests_;
    int released_ = 0;
    QByteArray answerBody_;
    int stallAfter_ = -1;
    bool stalled_ = false;
    bool resumed_ = false;
    bool stopping_ = false;
};
