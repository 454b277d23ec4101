#pragma once

#include "Facade/HttpRequestParser.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QUrl>

#include <memory>

class QTcpServer;
class QTcpSocket;

namespace Tovik {
namespace Facade {

class HttpConnection;

// One parsed request. Header names are lower case.
class HttpRequest : public QObject
{
    Q_OBJECT
public:
    enum Method
    {
        DELETE = 0,
        GET = 1,
        HEAD = 2,
        POST = 3,
        PUT = 4
    };

    HttpRequest(HttpConnection* connection);

    int method() const { return method_; }
    QByteArray target() const { return target_; }
    QUrl url() const { return QUrl(QString::fromLatin1(target_)); }
    const QMap<QByteArray, QByteArray>& headers() const { return headers_; }
    QByteArray header(const QByteArray& lowerName) const { return headers_.value(lowerName); }
    const QByteArray& body() const { return body_; }

private:
    friend class HttpConnection;
    int method_ = -1;
    QByteArray target_;
    QMap<QByteArray, QByteArray> headers_;
    QByteArray body_;
};

// The answer to one request. end() finishes it and frees it; the connection stays open unless the
// request asked to close it.
class HttpResponse : public QObject
{
    Q_OBJECT
public:
    explicit HttpResponse(HttpConnection* connection);

    void setHeader(const QByteArray& name, const QByteArray& value);
    // The status line, the headers set so far, "Connection" and "Date" when not set, the empty line.
    void writeHead(int status);
    void write(const QByteArray& data);
    // Streams the device in pieces as the socket drains, then ends; the response takes the device.
    void writeFrom(QIODevice* device);
    void end();
    HttpConnection* connection() const { return connection_; }

private:
    friend class HttpConnection;
    void pump();

    QPointer<HttpConnection> connection_;
    QList<QPair<QByteArray, QByteArray>> headers_;
    bool headWritten_ = false;
    bool ended_ = false;
    std::unique_ptr<QIODevice> source_;
};

// One client connection: parses requests one after another (keep-alive) and answers them in order.
class HttpConnection : public QObject
{
    Q_OBJECT
public:
    HttpConnection(QTcpSocket* socket, QObject* parent);
    ~HttpConnection() override;

    void write(const QByteArray& data);
    void flush();

signals:
    void newRequest(Tovik::Facade::HttpRequest* request, Tovik::Facade::HttpResponse* response);

private slots:
    void readyRead();
    void bytesWritten();

private:
    friend class HttpResponse;
    void parse();
    void responseEnded(bool close);

    QTcpSocket* socket_;
    std::unique_ptr<RequestParser> parser_;
    QByteArray pending_;
    QPointer<HttpRequest> request_;
    QPointer<HttpResponse> response_;
    bool busy_ = false; // a response is still open; later requests wait for it
    bool closeAfter_ = false;
    bool draining_ = false;
    qint64 drained_ = 0;
};

// Listens on one address and port and reports each request with its response.
class HttpServer : public QObject
{
    Q_OBJECT
public:
    explicit HttpServer(QObject* parent = nullptr);
    bool listen(quint16 port);

signals:
    void newRequest(Tovik::Facade::HttpRequest* request, Tovik::Facade::HttpResponse* response);

private slots:
    void newConnection();

private:
    QTcpServer* server_;
};

}
}
