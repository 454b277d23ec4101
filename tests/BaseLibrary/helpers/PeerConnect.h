#pragma once

#include "Communication/PipeProtocol.h"
#include "Communication/SocketProtocol.h"

#include "Platform/Paths.h"
#include "Platform/Pipes.h"

#include <QString>

// Shared by the peer programs: <root> <pipe|socket> <pipe name or port> are their first arguments.
struct PeerAddress
{
    PeerAddress(char** argv)
        : pipe(QString::fromLocal8Bit(argv[2]) == QLatin1String("pipe"))
        , address(QString::fromLocal8Bit(argv[3]))
    {
        Platform::Paths::SetRoot(QString::fromLocal8Bit(argv[1]));
    }
    QSharedPointer<Tovik::Communication::Protocol> Connect() const
    {
        return pipe ? Tovik::Communication::PipeProtocol::Connect(address)
                    : Tovik::Communication::SocketProtocol::Connect(address.toInt());
    }
    std::unique_ptr<Platform::PipeStream> ConnectRaw() const
    {
        return pipe ? Platform::Pipes::Connect(address) : Platform::Pipes::ConnectLoopback(address.toInt());
    }

    bool pipe;
    QString address;
};
