#pragma once

#include "Communication/ProtocolMessage.h"

#include "Platform/Pipes.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

// Calls of the remote invoker as bytes on the pipe, for tests that play the peer by hand.

// One call, its frame header included. kind: 0 one-way, 1 with result, 2 a reply.
template <typename... A> QByteArray RemoteCallFrame(quint32 kind, qint32 id, const QString& name, const A&... args)
{
    Tovik::Communication::ProtocolMessage message;
    message << QStringLiteral("RemoteInvoker") << kind << id << name;
    (void)(message << ... << args);
    QByteArray frame(4, '\0');
    qToLittleEndian<quint32>(quint32(message.GetBufferLen()), frame.data());
    return frame + QByteArray(message.GetBuffer(), message.GetBufferLen());
}

inline bool ReadFully(Platform::PipeStream& stream, char* to, size_t size)
{
    for (size_t got = 0; got < size;) {
        const long n = stream.Read(to + got, size - got);
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    return true;
}

struct RemoteCallHead
{
    quint32 kind = 0;
    qint32 id = 0;
    QString name;
};

// Reads the next whole frame and the kind, id and name of its call; false at the end of the stream.
inline bool ReadRemoteCall(Platform::PipeStream& stream, RemoteCallHead* head)
{
    char header[4];
    if (!ReadFully(stream, header, sizeof header))
        return false;
    QByteArray payload(int(qFromLittleEndian<quint32>(header)), '\0');
    if (!ReadFully(stream, payload.data(), size_t(payload.size())))
        return false;
    Tovik::Communication::ProtocolMessage call(
        Tovik::Communication::ProtocolMessage::Borrowed(), payload.constData(), payload.size());
    QString handler;
    call >> handler >> head->kind >> head->id >> head->name;
    return true;
}
