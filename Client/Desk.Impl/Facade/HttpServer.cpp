#include "Facade/HttpServer.h"

#include <QDateTime>
#include <QIODevice>
#include <QLocale>
#include <QTcpServer>
#include <QTcpSocket>

#include <http_parser.h>
#include <sys/socket.h>

namespace Tovik {
namespace Facade {

namespace {

// Requests beyond these sizes are refused rather than buffered.
const int kMaxHeaderBytes = 65536;
const int kMaxBodyBytes = 1048576;
const int kPieceBytes = 4096;
const qint64 kSocketBacklog = 65536;

QByteArray ReasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    default:
        return "Unknown";
    }
}

}

HttpRequest::HttpRequest(HttpConnection* connection)
    : QObject(connection)
{
}

HttpResponse::HttpResponse(HttpConnection* connection)
    : QObject(connection)
    , connection_(connection)
{
}

void HttpResponse::setHeader(const QByteArray& name, const QByteArray& value)
{
    for (auto& header : headers_) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    headers_.append(qMakePair(name, value));
}

void HttpResponse::writeHead(int status)
{
    if (headWritten_ || !connection_)
        return;
    headWritten_ = true;
    bool hasConnection = false;
    bool hasDate = false;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + ReasonPhrase(status) + "\r\n";
    for (const auto& header : headers_) {
        hasConnection |= header.first.compare("Connection", Qt::CaseInsensitive) == 0;
        hasDate |= header.first.compare("Date", Qt::CaseInsensitive) == 0;
        head += header.first + ": " + header.second + "\r\n";
    }
    if (!hasConnection)
        head += connection_->closeAfter_ ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    if (!hasDate)
        head += "Date: "
            + QLocale::c()
                  .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
                  .toLatin1()
            + "\r\n";
    head += "\r\n";
    connection_->write(head);
}

void HttpResponse::write(const QByteArray& data)
{
    if (connection_ && !ended_)
        connection_->write(data);
}

void HttpResponse::writeFrom(QIODevice* device)
{
    source_.reset(device);
    pump();
}

void HttpResponse::pump()
{
    if (!source_ || !connection_)
        return;
    char piece[kPieceBytes];
    while (connection_->socket_->bytesToWrite() < kSocketBacklog) {
        qint64 read = source_->read(piece, sizeof piece);
        if (read <= 0) {
            source_.reset();
            end();
            return;
        }
        connection_->write(QByteArray(piece, static_cast<int>(read)));
    }
}

void HttpResponse::end()
{
    if (ended_)
        return;
    ended_ = true;
    source_.reset();
    if (connection_)
        connection_->responseEnded(connection_->closeAfter_);
    deleteLater();
}

struct HttpConnection::Parser
{
    http_parser parser;
    http_parser_settings settings;
    HttpConnection* owner = nullptr;
    QByteArray field;
    QByteArray value;
    bool inValue = false;
    int headerBytes = 0;
    bool tooLarge = false;
    bool completed = false;

    void FlushHeader()
    {
        if (owner->request_ && !field.isEmpty())
            owner->request_->headers_.insert(field.toLower(), value.trimmed());
        field.clear();
        value.clear();
        inValue = false;
    }
};

HttpConnection::HttpConnection(QTcpSocket* socket, QObject* parent)
    : QObject(parent)
    , socket_(socket)
    , parser_(new Parser)
{
    socket_->setParent(this);
    parser_->owner = this;
    http_parser_init(&parser_->parser, HTTP_REQUEST);
    parser_->parser.data = parser_.get();
    http_parser_settings_init(&parser_->settings);
    parser_->settings.on_message_begin = [](http_parser* p) {
        auto* self = static_cast<Parser*>(p->data);
        self->owner->request_ = new HttpRequest(self->owner);
        self->headerBytes = 0;
        return 0;
    };
    parser_->settings.on_url = [](http_parser* p, const char* at, size_t length) {
        auto* self = static_cast<Parser*>(p->data);
        self->headerBytes += static_cast<int>(length);
        self->owner->request_->target_.append(at, static_cast<int>(length));
        return self->headerBytes > kMaxHeaderBytes ? 1 : 0;
    };
    parser_->settings.on_header_field = [](http_parser* p, const char* at, size_t length) {
        auto* self = static_cast<Parser*>(p->data);
        if (self->inValue)
            self->FlushHeader();
        self->headerBytes += static_cast<int>(length);
        self->field.append(at, static_cast<int>(length));
        return self->headerBytes > kMaxHeaderBytes ? 1 : 0;
    };
    parser_->settings.on_header_value = [](http_parser* p, const char* at, size_t length) {
        auto* self = static_cast<Parser*>(p->data);
        self->inValue = true;
        self->headerBytes += static_cast<int>(length);
        self->value.append(at, static_cast<int>(length));
        return self->headerBytes > kMaxHeaderBytes ? 1 : 0;
    };
    parser_->settings.on_headers_complete = [](http_parser* p) {
        auto* self = static_cast<Parser*>(p->data);
        self->FlushHeader();
        self->owner->request_->method_ = static_cast<int>(p->method);
        return 0;
    };
    parser_->settings.on_body = [](http_parser* p, const char* at, size_t length) {
        auto* self = static_cast<Parser*>(p->data);
        QByteArray& body = self->owner->request_->body_;
        if (body.size() + static_cast<qint64>(length) > kMaxBodyBytes) {
            self->tooLarge = true;
            return 1;
        }
        body.append(at, static_cast<int>(length));
        return 0;
    };
    parser_->settings.on_message_complete = [](http_parser* p) {
        auto* self = static_cast<Parser*>(p->data);
        self->completed = true;
        // One request at a time: the next waits until this one is answered.
        http_parser_pause(p, 1);
        return 0;
    };
    connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::readyRead);
    connect(socket_, &QTcpSocket::bytesWritten, this, &HttpConnection::bytesWritten);
    connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::write(const QByteArray& data)
{
    if (socket_->state() == QAbstractSocket::ConnectedState)
        socket_->write(data);
}

void HttpConnection::flush() { socket_->flush(); }

void HttpConnection::readyRead()
{
    if (draining_) {
        drained_ += socket_->readAll().size();
        if (drained_ > kMaxHeaderBytes + kMaxBodyBytes) {
            socket_->abort();
            deleteLater();
        }
        return;
    }
    pending_.append(socket_->readAll());
    // A peer that keeps sending while its answer is open (an event stream) is not buffered without end.
    if (pending_.size() > kMaxHeaderBytes + kMaxBodyBytes) {
        pending_.clear();
        socket_->abort();
        deleteLater();
        return;
    }
    parse();
}

void HttpConnection::bytesWritten()
{
    if (response_)
        response_->pump();
}

void HttpConnection::parse()
{
    while (!busy_ && !pending_.isEmpty()) {
        http_parser* p = &parser_->parser;
        size_t used = http_parser_execute(p, &parser_->settings, pending_.constData(), pending_.size());
        pending_.remove(0, static_cast<int>(used));
        const http_errno error = HTTP_PARSER_ERRNO(p);
        if (error == HPE_PAUSED)
            http_parser_pause(p, 0);
        else if (error != HPE_OK) {
            closeAfter_ = true;
            HttpResponse response(this);
            response.setHeader("Content-Length", "0");
            response.writeHead(parser_->tooLarge ? 413 : 400);
            pending_.clear();
            // Half-closed: the peer reads the answer before it sees the end, and what it still
            // sends is read and dropped, so the close does not reset the answer away.
            socket_->flush();
            ::shutdown(static_cast<int>(socket_->socketDescriptor()), SHUT_WR);
            draining_ = true;
            return;
        }
        if (!parser_->completed)
            continue;
        parser_->completed = false;
        closeAfter_ = !http_should_keep_alive(p);
        busy_ = true;
        response_ = new HttpResponse(this);
        emit newRequest(request_, response_);
    }
}

void HttpConnection::responseEnded(bool close)
{
    busy_ = false;
    if (request_)
        request_->deleteLater();
    if (close) {
        socket_->disconnectFromHost();
        return;
    }
    QMetaObject::invokeMethod(
        this, [this]() { parse(); }, Qt::QueuedConnection);
}

HttpServer::HttpServer(QObject* parent)
    : QObject(parent)
    , server_(new QTcpServer(this))
{
    connect(server_, &QTcpServer::newConnection, this, &HttpServer::newConnection);
}

bool HttpServer::listen(quint16 port) { return server_->listen(QHostAddress::LocalHost, port); }

void HttpServer::newConnection()
{
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        auto* connection = new HttpConnection(socket, this);
        connect(connection, &HttpConnection::newRequest, this, &HttpServer::newRequest);
    }
}

}
}
