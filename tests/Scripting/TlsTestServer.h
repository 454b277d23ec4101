#pragma once

#include "Credential.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QTcpServer>

#include <functional>

// An HTTPS/1.1 server on 127.0.0.1 for tests, run by the test thread's event loop: one request per
// connection, answered by the handler, then closed.
class TlsTestServer : public QTcpServer
{
    Q_OBJECT
public:
    using HeaderList = QList<QPair<QByteArray, QByteArray>>;

    struct Request
    {
        QByteArray method;
        QByteArray target;
        HeaderList headers;
        QByteArray body;
        // Every value of the header, joined by ", ", or a null array when absent.
        QByteArray Header(const QByteArray& name) const;
        int Count(const QByteArray& name) const;
    };

    struct Response
    {
        int status = 200;
        QByteArray reason = "OK";
        HeaderList headers;
        QByteArray body;
        // Sends the head and this many body bytes, then holds the connection open.
        int stallAfter = -1;
        // Sends nothing at all and holds the connection open.
        bool silent = false;
    };

    using Handler = std::function<Response(const Request&)>;

    TlsTestServer(const SigningTool::Credential& credential, Handler handler);
    ~TlsTestServer() override;

    quint16 Port() const { return serverPort(); }
    // "https://localhost:<port>" followed by the path.
    QString Url(const QString& path) const;
    const QList<Request>& Requests() const { return requests_; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void Serve(class QSslSocket* socket);

    SigningTool::Credential credential_;
    Handler handler_;
    QList<Request> requests_;
};
