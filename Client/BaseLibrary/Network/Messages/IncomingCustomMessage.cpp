#include "Network/Messages/IncomingCustomMessage.h"

#include <QByteArray>
#include <QDataStream>

namespace Tovik {
namespace Network {
namespace Messages {

IncomingCustomMessage::IncomingCustomMessage()
    : Message(MESSAGE_KIND_IncomingCustom)
{
}

// The whole map travels as one QDataStream blob in the stream format of the first release, so
// stored messages and older peers keep reading it.
void IncomingCustomMessage::SerializeContent(Communication::ProtocolMessage& stream) const
{
    QByteArray blob;
    QDataStream out(&blob, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_8);
    out << ToVariantMap();
    stream << blob;
}

void IncomingCustomMessage::DeserializeContent(Communication::ProtocolMessage& stream)
{
    QByteArray blob;
    stream >> blob;
    QDataStream in(blob);
    in.setVersion(QDataStream::Qt_4_8);
    QMap<QString, QVariant> map;
    in >> map;
    if (in.status() != QDataStream::Ok)
        map.clear();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        SetPropertyVariant(it.key(), it.value());
}

}
}
}
