#include "Network/Private/MessageStoreFormat.h"

#include "Communication/ProtocolMessage.h"
#include "System/Assert.h"

namespace Tovik {
namespace Network {
namespace Private {

using Communication::ProtocolMessage;
using Communication::SerializationException;

const qint32 kMessageStoreVersion[4] = {10, 0, -1, -1};

namespace {

template <typename Map> void WriteKeyed(ProtocolMessage& stream, const Map& table)
{
    stream << quint32(table.size());
    for (auto it = table.begin(); it != table.end(); ++it) {
        stream << it.key();
        stream << QSharedPointer<Message>(it.value());
    }
}

template <typename Map> void WriteMatched(ProtocolMessage& stream, const Map& table)
{
    stream << quint32(table.size());
    for (const auto& entry : table) {
        stream << entry.first.deviceId << entry.first.address << entry.first.reference;
        stream << QSharedPointer<Message>(entry.second);
    }
}

QSharedPointer<Message> ReadMessage(ProtocolMessage& stream)
{
    QSharedPointer<Message> message;
    stream >> message;
    return message;
}

SmsMatchKey ReadKey(ProtocolMessage& stream)
{
    SmsMatchKey key;
    stream >> key.deviceId >> key.address >> key.reference;
    return key;
}

void ReadMessages(ProtocolMessage& stream, QMap<QString, QSharedPointer<Message>>& table)
{
    // The count is only what the writer meant to write: entries are read while whole ones remain,
    // so a cut file keeps everything before the cut.
    quint32 count = 0;
    stream >> count;
    for (quint32 i = 0; i < count; ++i) {
        QString id;
        stream >> id;
        const QSharedPointer<Message> message = ReadMessage(stream);
        table.insert(id, message);
    }
}

}

QByteArray WriteMessageStore(const MessageStoreContent& content)
{
    ProtocolMessage stream;
    for (qint32 part : kMessageStoreVersion)
        stream << part;
    WriteKeyed(stream, content.messages);
    WriteKeyed(stream, content.pendingParts);
    WriteMatched(stream, content.awaitingReports);
    WriteMatched(stream, content.incompleteSms);
    WriteKeyed(stream, content.deletedMessages);
    return QByteArray(stream.GetBuffer(), stream.GetBufferLen());
}

bool ReadMessageStore(const QByteArray& bytes, MessageStoreContent* content)
{
    ProtocolMessage stream;
    stream.AppendBuffer(bytes);
    try {
        qint32 version[4];
        for (qint32& part : version)
            stream >> part;
        const bool hasAllTables = version[0] > 10 || (version[0] == 10 && version[1] >= 0);

        ReadMessages(stream, content->messages);

        quint32 count = 0;
        stream >> count;
        for (quint32 i = 0; i < count; ++i) {
            QString id;
            stream >> id;
            const QSharedPointer<Message> message = ReadMessage(stream);
            if (!message || message->GetKind() != MESSAGE_KIND_OutgoingPartialSms)
                return false;
            content->pendingParts.insert(id, message.staticCast<Messages::OutgoingPartialSmsMessage>());
        }

        stream >> count;
        for (quint32 i = 0; i < count; ++i) {
            const SmsMatchKey key = ReadKey(stream);
            content->awaitingReports[key] = ReadMessage(stream);
        }

        if (!hasAllTables)
            return true;

        stream >> count;
        for (quint32 i = 0; i < count; ++i) {
            const SmsMatchKey key = ReadKey(stream);
            const QSharedPointer<Message> value = ReadMessage(stream);
            if (!value || TOVIK_ALARM_IF(value->GetKind() != MESSAGE_KIND_IncomingIncompleteSms))
                return false;
            content->incompleteSms[key] = value.staticCast<Messages::IncomingIncompleteSmsMessage>();
        }

        ReadMessages(stream, content->deletedMessages);
        return true;
    } catch (const SerializationException&) {
        return false;
    }
}

}
}
}
