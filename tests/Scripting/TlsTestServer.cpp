/*
 * Accepts TLS connections on a loopback port, gathers bytes until one whole HTTP request is in,
 * and lets the handler decide the reply. Parsing state lives on each socket in the dynamic
 * properties "buffer" and "answered", so Serve can start over from the collected bytes with every
 * readyRead. A parsed request goes into requests_ before the handler runs, so tests can inspect it
 * even when the reply is held back.
 */
#include "TlsTestServer.h"

#include <QSslKey>
#include <QSslSocket>

QByteArray TlsTestServer::Request::Header(const QByteArray& name) const
{
    QList<QByteArray> values;
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            values.append(header.second);
    }
    return values.isEmpty() ? QByteArray() : values.join(", ");
}

int TlsTestServer::Request::Count(const QByteArray& name) const
{
    int count = 0;
    for (const auto& header : headers)
        count += header.first.compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return count;
}

TlsTestServer::TlsTestServer(const SigningTool::Credential& credential, Handler handler)
    : credential_(credential), handler_(std::move(handler))
{
    // Port 0 lets the system pick a free port, which Port() and Url() report afterwards.
    listen(QHostAddress::LocalHost, 0);
}

TlsTestServer::~TlsTestServer() = default;

QString TlsTestServer::Url(const QString& path) const
{
    return QStringLiteral("https://localhost:%1%2").arg(Port()).arg(path);
}

void TlsTestServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Certificate and key must be in place before startServerEncryption() begins the handshake.
    socket->setLocalCertificate(QSslCertificate(credential_.certificatePem));
    socket->setPrivateKey(QSslKey(credential_.privateKeyPem, QSsl::Rsa));
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { Serve(socket); });
    // The server is the socket's parent, so a connection held open is still freed with the server
    // if it never disconnects.
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    socket->startServerEncryption();
}

void TlsTestServer::Serve(QSslSocket* socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    if (socket->property("answered").toBool())
        return;
    const int headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    Request request;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    // Splitting at '\n' leaves a '\r' on each line, which trimmed() removes; value() yields an
    // empty array where a part is missing.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    int contentLength = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = lines.at(i).left(colon).trimmed();
        const QByteArray value = lines.at(i).mid(colon + 1).trimmed();
        request.headers.append(qMakePair(name, value));
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toInt();
    }
    // The 4 is the blank line's "\r\n\r\n". With headEnd 14 and a Content-Length of 5, the request
    // is complete at 23 bytes; until then the next readyRead tries again.
    if (buffer.size() - headEnd - 4 < contentLength)
        return;
    request.body = buffer.mid(headEnd + 4, contentLength);
    // Marked before the handler is called, so bytes arriving later cannot produce a second answer.
    socket->setProperty("answered", true);
    requests_.append(request);

    const Response response = handler_(request);
    if (response.silent)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
    bool hasLength = false;
    for (const auto& header : response.headers) {
        head += header.first + ": " + header.second + "\r\n";
        // A length given by the handler stands, even if it differs from the body's size.
        hasLength = hasLength || header.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
    }
    if (!hasLength)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    // Zero sends the head alone. The Content-Length added above still counts the whole body, so
    // the client keeps waiting for the rest.
    if (response.stallAfter >= 0) {
        socket->write(head + response.body.left(response.stallAfter));
        return;
    }
    socket->write(head + response.body);
    // Closes after the pending bytes have been written.
    socket->disconnectFromHost();
}
