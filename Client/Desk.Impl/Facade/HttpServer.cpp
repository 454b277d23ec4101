/*
 * Serves HTTP on the loopback address. HttpServer wraps each accepted socket in an HttpConnection,
 * which buffers the incoming bytes, parses one request at a time and emits it with a response
 * object. The receiver sets headers, calls writeHead, then write, and finishes with end, or lets
 * writeFrom stream a device that ends the answer by itself. The end of an answer leads back to the
 * connection, which closes or goes on to the next buffered request.
 */
#include "Facade/HttpServer.h"

#include "Platform/Network.h"

#include <QDateTime>
#include <QIODevice>
#include <QLocale>
#include <QTcpServer>
#include <QTcpSocket>

namespace Tovik {
namespace Facade {

namespace {

const int kMaxHeaderBytes = HttpRequestParser::kMaxHeaderBytes;
const int kMaxBodyBytes = HttpRequestParser::kMaxBodyBytes;
const int kPieceBytes = 4096;
// Streaming rests while this much waits in the socket, so a large file is not read into memory
// whole. The check comes before each piece, so up to 65535 + 4096 = 69631 bytes can be queued.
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
    // A name set twice, in whatever case, keeps its first spelling and place and takes the new
    // value.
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
    // Only the first call sends a head; headers set after it no longer reach the peer.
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
    // The default follows closeAfter_, so the peer is told what end will do with the connection.
    if (!hasConnection)
        head += connection_->closeAfter_ ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    // The C locale keeps the day and month names English, as HTTP wants them, whatever the user's
    // language.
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
    // Data written after end is dropped, as it could land in the answer to the next request.
    if (connection_ && !ended_)
        connection_->write(data);
}

void HttpResponse::writeFrom(QIODevice* device)
{
    // Takes ownership of the device, which has to be open for reading.
    source_.reset(device);
    pump();
}

void HttpResponse::pump()
{
    if (!source_ || !connection_)
        return;
    char piece[kPieceBytes];
    // Fills the socket's queue up to the limit and returns; bytesWritten calls again when there is
    // room.
    while (connection_->socket_->bytesToWrite() < kSocketBacklog) {
        qint64 read = source_->read(piece, sizeof piece);
        // Zero at the end and -1 on failure both finish the answer, so a device with nothing to
        // give for the moment counts as finished too.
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
    // A second call would clear busy_ while the next request is being answered.
    if (ended_)
        return;
    ended_ = true;
    source_.reset();
    if (connection_)
        connection_->responseEnded(connection_->closeAfter_);
    // Deferred, as callers such as pump are still running inside this object.
    deleteLater();
}

HttpConnection::HttpConnection(QTcpSocket* socket, QObject* parent)
    : QObject(parent)
    , socket_(socket)
    , parser_(RequestParser::Create())
{
    // The socket comes as a child of the QTcpServer; from here on it lives as long as the
    // connection.
    socket_->setParent(this);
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
        // The limit is 65536 + 1048576 = 1114112 bytes, after which a peer that does not stop is
        // cut off.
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
    // While a request is being answered, pipelined bytes stay in pending_ until responseEnded
    // parses again.
    if (busy_ || pending_.isEmpty())
        return;
    // Without its parser library the server cannot read any request.
    const HttpRequestParser::Result result = parser_ ? parser_->Parse(pending_) : HttpRequestParser::Result::Error;
    if (result == HttpRequestParser::Result::Error) {
        // Set before the head is written, so that it says "Connection: close".
        closeAfter_ = true;
        HttpResponse response(this);
        response.setHeader("Content-Length", "0");
        response.writeHead(!parser_ ? 500 : parser_->TooLarge() ? 413 : 400);
        pending_.clear();
        // Half-closed: the peer reads the answer before it sees the end, and what it still
        // sends is read and dropped, so the close does not reset the answer away.
        socket_->flush();
        Platform::ShutdownSocketWrite(socket_->socketDescriptor());
        draining_ = true;
        return;
    }
    if (result != HttpRequestParser::Result::Request)
        return;
    HttpRequestParser::Request parsed = parser_->TakeRequest();
    closeAfter_ = !parsed.keepAlive;
    // Set before the signal, because a receiver may end the answer while still inside it.
    busy_ = true;
    request_ = new HttpRequest(this);
    request_->method_ = parsed.method;
    request_->target_ = std::move(parsed.target);
    request_->headers_ = std::move(parsed.headers);
    request_->body_ = std::move(parsed.body);
    response_ = new HttpResponse(this);
    emit newRequest(request_, response_);
}

void HttpConnection::responseEnded(bool close)
{
    busy_ = false;
    if (request_)
        request_->deleteLater();
    if (close) {
        // Qt first sends what is still queued and then closes, so the end of the answer is not
        // lost.
        socket_->disconnectFromHost();
        return;
    }
    // Queued rather than called: pipelined requests answered at once would otherwise nest parse,
    // newRequest and end ever deeper.
    QMetaObject::invokeMethod(
        this, [this]() { parse(); }, Qt::QueuedConnection);
}

HttpServer::HttpServer(QObject* parent)
    : QObject(parent)
    , server_(new QTcpServer(this))
{
    connect(server_, &QTcpServer::newConnection, this, &HttpServer::newConnection);
}

// False when the port cannot be bound; port 0 lets the system choose one.
bool HttpServer::listen(quint16 port) { return server_->listen(QHostAddress::LocalHost, port); }

void HttpServer::newConnection()
{
    // One signal can stand for several waiting connections, so all are taken.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        auto* connection = new HttpConnection(socket, this);
        connect(connection, &HttpConnection::newRequest, this, &HttpServer::newRequest);
    }
}

}
}
