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

void WriteMessage(ProtocolMessage& stream, const QSharedPointer<Message>& message, MessageRecordCache* cache)
{
    if (cache && message)
        stream.AppendBuffer(cache->RecordOf(message));
    else
        stream << message;
}

template <typename Map> void WriteKeyed(ProtocolMessage& stream, const Map& table, MessageRecordCache* cache)
{
    stream << quint32(table.size());
    for (auto it = table.begin(); it != table.end(); ++it) {
        stream << it.key();
        WriteMessage(stream, it.value(), cache);
    }
}

template <typename Map> void WriteMatched(ProtocolMessage& stream, const Map& table, MessageRecordCache* cache)
{
    stream << quint32(table.size());
    for (const auto& entry : table) {
        stream << entry.first.deviceId << entry.first.address << entry.first.reference;
        WriteMessage(stream, entry.second, cache);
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

// The count is only what the writer meant to write: entries are read while whole ones remain,
// so a cut file keeps everything before the cut. Reading stops at the first entry `keep` refuses;
// the entries of the table left unread are counted as lost.
template <typename Keep> bool ReadKeyed(ProtocolMessage& stream, MessageStoreReadCount& tally, Keep keep)
{
    quint32 count = 0;
    stream >> count;
    for (quint32 i = 0; i < count; ++i) {
        tally.lost = count - i;
        QString id;
        stream >> id;
        if (!keep(id, ReadMessage(stream)))
            return false;
        ++tally.kept;
    }
    tally.lost = 0;
    return true;
}

template <typename Keep> bool ReadMatched(ProtocolMessage& stream, MessageStoreReadCount& tally, Keep keep)
{
    quint32 count = 0;
    stream >> count;
    for (quint32 i = 0; i < count; ++i) {
        tally.lost = count - i;
        const SmsMatchKey key = ReadKey(stream);
        if (!keep(key, ReadMessage(stream)))
            return false;
        ++tally.kept;
    }
    tally.lost = 0;
    return true;
}

void ReadMessages(ProtocolMessage& stream, MessageStoreReadCount& tally, QMap<QString, QSharedPointer<Message>>& table)
{
    // The file holds the ids in ascending order: each goes to the end in constant time.
    ReadKeyed(stream, tally, [&table](const QString& id, const QSharedPointer<Message>& message) {
        table.insert(table.constEnd(), id, message);
        return true;
    });
}

}

const QByteArray& MessageRecordCache::RecordOf(const QSharedPointer<Message>& message)
{
    Record& record = records_[message.data()];
    if (record.round != round_) {
        record.round = round_;
        ++usedThisRound_;
    }
    if (!record.message || record.revision != message->GetRevision()) {
        ProtocolMessage stream;
        stream << message;
        record.bytes = QByteArray(stream.GetBuffer(), stream.GetBufferLen());
        record.message = message;
        record.revision = message->GetRevision();
    }
    return record.bytes;
}

void MessageRecordCache::ForgetUnused()
{
    if (usedThisRound_ < records_.size()) {
        for (auto it = records_.begin(); it != records_.end();) {
            if (it->second.round == round_)
                ++it;
            else
                it = records_.erase(it);
        }
    }
    ++round_;
    usedThisRound_ = 0;
}

QByteArray WriteMessageStore(const MessageStoreContent& content, MessageRecordCache* cache)
{
    ProtocolMessage stream;
    for (qint32 part : kMessageStoreVersion)
        stream << part;
    WriteKeyed(stream, content.messages, cache);
    WriteKeyed(stream, content.pendingParts, cache);
    WriteMatched(stream, content.awaitingReports, cache);
    WriteMatched(stream, content.incompleteSms, cache);
    WriteKeyed(stream, content.deletedMessages, cache);
    if (cache)
        cache->ForgetUnused();
    return QByteArray(stream.GetBuffer(), stream.GetBufferLen());
}

bool ReadMessageStore(const QByteArray& bytes, MessageStoreContent* content, MessageStoreReadCount* count)
{
    MessageStoreReadCount local;
    MessageStoreReadCount& tally = count ? *count : local;
    tally = MessageStoreReadCount();
    // Read in place: a large store is not held twice.
    ProtocolMessage stream(ProtocolMessage::Borrowed{}, bytes.constData(), bytes.size());
    try {
        qint32 version[4];
        for (qint32& part : version)
            stream >> part;
        const bool hasAllTables = version[0] > 10 || (version[0] == 10 && version[1] >= 0);

        ReadMessages(stream, tally, content->messages);

        const bool partsRead =
            ReadKeyed(stream, tally, [content](const QString& id, const QSharedPointer<Message>& message) {
                if (!message || message->GetKind() != MESSAGE_KIND_OutgoingPartialSms)
                    return false;
                content->pendingParts.insert(id, message.staticCast<Messages::OutgoingPartialSmsMessage>());
                return true;
            });
        if (!partsRead)
            return false;

        ReadMatched(stream, tally, [content](const SmsMatchKey& key, const QSharedPointer<Message>& message) {
            content->awaitingReports[key] = message;
            return true;
        });

        if (!hasAllTables)
            return true;

        const bool incompleteRead =
            ReadMatched(stream, tally, [content](const SmsMatchKey& key, const QSharedPointer<Message>& value) {
                if (!value || TOVIK_ALARM_IF(value->GetKind() != MESSAGE_KIND_IncomingIncompleteSms))
                    return false;
                content->incompleteSms[key] = value.staticCast<Messages::IncomingIncompleteSmsMessage>();
                return true;
            });
        if (!incompleteRead)
            return false;

        ReadMessages(stream, tally, content->deletedMessages);
        return true;
    } catch (const SerializationException&) {
        return false;
    }
}

}
}
}
