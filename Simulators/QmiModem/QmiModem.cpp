/*
 * Emulates a QMI modem over local sockets. A caller first asks the control socket for a client and
 * gets the name of a service socket made for it; framed requests on that socket are then unpacked,
 * answered and, when the connection state changes, followed by an indication. Start must run
 * before anything else, since it creates the folder and control server the rest relies on.
 * Connection status and handle are shared by all clients, and Knob changes them or arms faults
 * that later replies pick up.
 */
#include "QmiModem.h"

#include "Platform/Paths.h"
#include "Platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cstdio>

namespace QmiModemSimulator {

namespace {

// Low byte first: 0x1234 is appended as 34 12.
void put16(QByteArray& out, uint16_t value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

// The uint8_t casts keep bytes of 0x80 and above from being sign-extended. There is no bounds
// check, so callers first make sure that at + 1 lies inside the array.
uint16_t get16(const QByteArray& in, int at) { return uint16_t(uint8_t(in[at]) | (uint8_t(in[at + 1]) << 8)); }

// Type byte, 16-bit length, then the value: type 0x01 with the single byte 02 gives 01 01 00 02.
QByteArray tlv(uint8_t type, const QByteArray& value)
{
    QByteArray out(1, char(type));
    put16(out, uint16_t(value.size()));
    return out + value;
}

// Holds two words, a failure flag and the error code, so result(0x47) gives 02 04 00 01 00 47 00.
QByteArray result(uint16_t error)
{
    QByteArray value;
    put16(value, error == 0 ? 0 : 1);
    put16(value, error);
    return tlv(0x02, value);
}

void print(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

const char ClassKey[] = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\0007";

}

QmiModem::QmiModem(const QString& adapterId, const QString& controlName)
    : adapterId_(adapterId)
    , controlName_(controlName)
{
}

// Client records have no Qt parent and must be deleted here; control_ goes with its parent, this
// object.
QmiModem::~QmiModem() { qDeleteAll(clients_); }

bool QmiModem::Start(QString* error)
{
    folder_ = QDir(Platform::Paths::RuntimeDir()).filePath(QStringLiteral("qmi"));
    QDir().mkpath(folder_);
    control_ = new QLocalServer(this);
    const QString path = QDir(folder_).filePath(controlName_);
    // A socket file left by a run that ended abruptly would make listen fail, so it is removed
    // first.
    QLocalServer::removeServer(path);
    if (!control_->listen(path)) {
        *error = control_->errorString();
        return false;
    }
    connect(control_, &QLocalServer::newConnection, this, &QmiModem::OnControl);
    const auto hive = Platform::Registry::LocalMachine;
    // The key is written only after the control server listens, so a reader that finds the name
    // there can connect at once.
    if (!Platform::Registry::SetString(hive, ClassKey, QStringLiteral("NetCfgInstanceId"), adapterId_)
        || !Platform::Registry::SetString(
            hive, ClassKey, QStringLiteral("UWDeviceControlFile"), QStringLiteral("\\\\.\\") + controlName_)) {
        *error = QStringLiteral("cannot write the adapter's driver key");
        return false;
    }
    return true;
}

void QmiModem::OnControl()
{
    // One newConnection signal may stand for several waiting sockets, so the queue is drained.
    while (QLocalSocket* socket = control_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const QByteArray request = socket->readAll();
            if (request.size() != 1 || request[0] != 0x01) {
                socket->disconnectFromServer();
                return;
            }
            auto* client = new Client;
            client->id = ++nextClientId_;
            const QString name = controlName_ + QStringLiteral("-wds-%1").arg(client->id);
            client->server = new QLocalServer(this);
            QLocalServer::removeServer(QDir(folder_).filePath(name));
            // The service server listens before its name is sent, because the caller may connect
            // as soon as it has read it.
            client->server->listen(QDir(folder_).filePath(name));
            connect(client->server, &QLocalServer::newConnection, this, [this, client] {
                QLocalSocket* s = client->server->nextPendingConnection();
                // A client keeps its first connection; later ones get no handler.
                if (!s || client->socket)
                    return;
                client->socket = s;
                print(QStringLiteral("client %1").arg(client->id));
                connect(s, &QLocalSocket::readyRead, this, [this, client] { OnServiceData(client); });
            });
            clients_.append(client);
            socket->write(name.toLatin1());
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}

void QmiModem::OnServiceData(Client* client)
{
    client->pending += client->socket->readAll();
    // A read may bring part of a frame or several, so bytes collect in pending until a frame is
    // whole. The length field counts everything but the leading marker byte: a 7-byte message has
    // length 12 and a frame of 13 bytes, with the client id at offset 5.
    while (client->pending.size() >= 6) {
        const int length = get16(client->pending, 1);
        // With a broken header the next frame's start cannot be found, so everything buffered is
        // dropped.
        if (uint8_t(client->pending[0]) != 0x01 || length < 5) {
            print(QStringLiteral("bad frame"));
            client->pending.clear();
            return;
        }
        if (client->pending.size() < length + 1)
            return;
        const QByteArray message = client->pending.mid(6, length - 5);
        const uint8_t clientId = uint8_t(client->pending[5]);
        client->pending.remove(0, length + 1);
        if (clientId != client->id) {
            print(QStringLiteral("wrong client %1").arg(clientId));
            continue;
        }
        OnRequest(client, message);
    }
}

QByteArray QmiModem::Frame(uint8_t clientId, const QByteArray& message)
{
    QByteArray out(1, char(0x01));
    put16(out, uint16_t(message.size() + 5));
    out.append(char(0x80));
    out.append(char(0x01));
    out.append(char(clientId));
    return out + message;
}

QByteArray QmiModem::Reply(uint16_t messageId, uint16_t txid, const QByteArray& tlvs)
{
    QByteArray out(1, char(0x02));
    // A transaction id set by the "txid" knob stays in force for later replies, whereas malformed_
    // spoils one reply and clears itself.
    put16(out, replyTxid_ ? *replyTxid_ : txid);
    put16(out, messageId);
    if (malformed_) {
        malformed_ = false;
        // The total includes the 3 extra bytes, so the message length itself is right and only the
        // last TLV is wrong: it claims 240 bytes and has none.
        put16(out, uint16_t(tlvs.size() + 3));
        // The last TLV claims far more than the message holds.
        return out + tlvs + QByteArray("\x01\xF0\x00", 3);
    }
    put16(out, uint16_t(tlvs.size()));
    return out + tlvs;
}

// Carries transaction id 0, as it answers no request. It shares message id 0x0022 with the status
// query, but its value has a second byte after the status.
QByteArray QmiModem::Indication()
{
    QByteArray out(1, char(0x04));
    put16(out, 0);
    put16(out, 0x0022);
    const QByteArray body = tlv(0x01, QByteArray(1, char(status_)) + QByteArray(1, '\0'));
    put16(out, uint16_t(body.size()));
    return out + body;
}

void QmiModem::Send(Client* client, const QByteArray& bytes)
{
    if (client->socket && client->socket->state() == QLocalSocket::ConnectedState) {
        client->socket->write(bytes);
        client->socket->flush();
    }
}

void QmiModem::Indicate(Client* client, QByteArray* batch)
{
    const QByteArray frame = Frame(client->id, Indication());
    if (batch)
        *batch += frame;
    else
        Send(client, frame);
}

void QmiModem::OnRequest(Client* client, const QByteArray& message)
{
    // Seven bytes are the type, transaction id, message id and body length; anything shorter gets
    // no reply.
    if (message.size() < 7)
        return;
    const uint16_t txid = get16(message, 1);
    const uint16_t messageId = get16(message, 3);
    const QByteArray body = message.mid(7, get16(message, 5));
    print(QStringLiteral("request 0x%1 txid %2 body %3")
              .arg(messageId, 4, 16, QLatin1Char('0'))
              .arg(txid)
              .arg(QString::fromLatin1(body.toHex())));
    QByteArray batch;
    bool indicate = false;
    if (messageId == 0x0020) {
        // An armed error is used up by one request and leaves status and handle untouched.
        if (startError_) {
            batch = Frame(client->id, Reply(messageId, txid, result(*startError_)));
            startError_.reset();
        } else {
            handle_ = nextHandle_++;
            QByteArray handle;
            // The 32-bit handle goes out low word first, so 0x00012345 becomes 45 23 01 00.
            put16(handle, uint16_t(handle_ & 0xFFFF));
            put16(handle, uint16_t(handle_ >> 16));
            batch = Frame(client->id, Reply(messageId, txid, tlv(0x01, handle) + result(0)));
            status_ = 2;
            indicate = true;
        }
    } else if (messageId == 0x0021) {
        if (stopError_) {
            batch = Frame(client->id, Reply(messageId, txid, result(*stopError_)));
            stopError_.reset();
        } else {
            batch = Frame(client->id, Reply(messageId, txid, result(0)));
            status_ = 1;
            handle_ = 0;
            indicate = true;
        }
    } else if (messageId == 0x0022) {
        batch = Frame(client->id, Reply(messageId, txid, tlv(0x01, QByteArray(1, char(status_))) + result(0)));
    } else {
        batch = Frame(client->id, Reply(messageId, txid, result(0x47)));
    }
    // Puts the reply and its indication into one write, so the client may read both at once. The
    // knob stays armed until a request that raises an indication; the reply comes first either
    // way.
    if (indicate && together_) {
        together_ = false;
        Indicate(client, &batch);
        Send(client, batch);
        return;
    }
    Send(client, batch);
    if (indicate)
        Indicate(client, nullptr);
}

void QmiModem::Knob(const QString& line)
{
    const QStringList words = line.split(' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    const QString& verb = words[0];
    // Base 0 accepts decimal and 0x-prefixed hexadecimal; a missing or unreadable number becomes
    // 0.
    const uint16_t number = words.size() > 1 ? uint16_t(words[1].toUInt(nullptr, 0)) : 0;
    if (verb == "status") {
        status_ = number;
        for (Client* client : clients_)
            Indicate(client, nullptr);
    } else if (verb == "start-error") {
        startError_ = number;
    } else if (verb == "stop-error") {
        stopError_ = number;
    } else if (verb == "malformed") {
        malformed_ = true;
    } else if (verb == "txid") {
        replyTxid_ = number;
    } else if (verb == "together") {
        together_ = true;
    } else if (verb == "garbage") {
        for (Client* client : clients_)
            Send(client, QByteArray("\x55\x55\x55\x55\x55\x55\x55\x55", 8));
    } else if (verb == "close") {
        // Sockets and servers are shut before the records are deleted, since their handlers hold
        // raw Client pointers.
        for (Client* client : clients_) {
            if (client->socket)
                client->socket->abort();
            client->server->close();
        }
        qDeleteAll(clients_);
        clients_.clear();
        // The data call ends with its client.
        status_ = 1;
        handle_ = 0;
    } else {
        print(QStringLiteral("error: unknown knob"));
        return;
    }
    print(QStringLiteral("ok"));
}

}
