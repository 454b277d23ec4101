#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// An update server on 127.0.0.1 over HTTPS (port 0, a key and certificate for "localhost" made at
// start): GET and HEAD of the files put into it, "Range: bytes=N-" answered with 206, one request
// per connection. Knobs break, slow or tamper with later answers.
class UpdateServer
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray path; // without the query
        QByteArray query;
        QByteArray range; // the Range header, empty when none
    };

    // folder: where the key and the certificate are written.
    explicit UpdateServer(const QString& folder);
    ~UpdateServer();

    bool Valid() const { return port_ != 0; }
    quint16 Port() const { return port_; }
    // "https://localhost:<port>/".
    QString Url() const;
    // The PEM certificate a client pins the server with.
    QString CertificateFile() const { return certificate_; }

    // path: as requested, starting with "/".
    void SetFile(const QString& path, const QByteArray& content);
    QByteArray File(const QString& path) const;
    // The next GET of the path sends this many bytes of the body and closes the connection.
    void CutNextAfter(const QString& path, int bytes);
    // Every body goes out in blocks of this size with this pause between them (0: at once).
    void SetPace(int blockBytes, int pauseMs);
    // Later answers carry these bytes in place of the file's, with the same length.
    void Tamper(const QString& path);
    // Answers every request of the path with this status and no body.
    void FailWith(const QString& path, int status);

    std::vector<Request> Requests() const;
    bool WaitForRequests(size_t count, int timeoutMs) const;

private:
    void Run();
    void Serve(int fd);

    QString certificate_;
    QString key_;
    void* context_ = nullptr;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    quint16 port_ = 0;
    std::thread thread_;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    QMap<QString, QByteArray> files_;
    QMap<QString, int> cuts_;
    QMap<QString, int> failures_;
    int paceBytes_ = 0;
    int pauseMs_ = 0;
    std::vector<Request> requests_;
    bool stopping_ = false;
};
