#include "Network/Private/MessageStoreFormat.h"

#include "Communication/ProtocolMessage.h"
#include "System/Assert.h"

#include <memory>
#include <unordered_set>

namespace Tovik {
namespace Network {
namespace Private {

using Communication::ProtocolMessage;
using Communication::SerializationException;

const qint32 kMessageStoreVersion[4] = {10, 0, -1, -1};

namespace {

void WriteMessage(ProtocolMessage& stream, const QSharedPointer<Message>& message) { stream << message; }

template <typename Map> void WriteKeyed(ProtocolMessage& stream, const Map& table)
{
    stream << quint32(table.size());
    for (auto it = table.begin(); it != table.end(); ++it) {
        stream << it.key();
        WriteMessage(stream, it.value());
    }
}

template <typename Map> void WriteMatched(ProtocolMessage& stream, const Map& table)
{
    stream << quint32(table.size());
    for (const auto& entry : table) {
        stream << entry.first.deviceId << entry.first.address << entry.first.reference;
        WriteMessage(stream, entry.second);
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

size_t MessageRecordCache::Size() const
{
    std::unordered_set<const Message*> objects;
    for (const auto& record : records_)
        objects.insert(record.first);
    for (const std::vector<KeyedEntry>& table : keyed_)
        for (const KeyedEntry& entry : table)
            objects.insert(entry.message.data());
    return objects.size();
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
    if (cache) {
        const MessageStorePieces gathered = GatherMessageStore(content, *cache);
        QByteArray bytes;
        bytes.reserve(int(gathered.size));
        for (const QByteArray& piece : gathered.pieces)
            bytes += piece;
        return bytes;
    }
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

namespace {

// The small items between the records (version, counts, the keys of the matched tables) are
// gathered into pieces of their own; each record is a piece shared with the cache.
class PieceGatherer
{
public:
    explicit PieceGatherer(MessageStorePieces& out)
        : out_(out)
    {
    }
    ~PieceGatherer() { Flush(); }
    ProtocolMessage& Head() { return *head_; }
    void Shared(const QByteArray& bytes)
    {
        Flush();
        out_.pieces.push_back(bytes);
        out_.size += bytes.size();
    }
    void Flush()
    {
        if (head_->GetBufferLen() == 0)
            return;
        out_.pieces.emplace_back(head_->GetBuffer(), head_->GetBufferLen());
        out_.size += head_->GetBufferLen();
        head_.reset(new ProtocolMessage());
    }

private:
    MessageStorePieces& out_;
    std::unique_ptr<ProtocolMessage> head_{new ProtocolMessage()};
};

// Which string a key is, without reading it: the same data means the same text, as the entry holds
// its key and so keeps that data alive.
const void* Identity(const QString& key) { return const_cast<QString&>(key).data_ptr(); }

// The last write's entries are in key order as the table is: stepping along them beside the
// table, an entry is found by identity alone where nothing changed, and texts are compared only
// where an id came or went. The bytes are made again where the message changed since.
template <typename Map, typename Entries> void GatherKeyed(PieceGatherer& out, const Map& table, Entries& last)
{
    out.Head() << quint32(table.size());
    Entries next;
    next.reserve(size_t(table.size()));
    auto old = last.begin();
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (!it.value()) {
            next.emplace_back();
            next.back().key = it.key();
            continue;
        }
        while (old != last.end() && Identity(old->key) != Identity(it.key()) && old->key < it.key())
            ++old;
        next.emplace_back();
        auto& entry = next.back();
        if (old != last.end() && old->message.data() == it.value().data()
            && (Identity(old->key) == Identity(it.key()) || old->key == it.key())) {
            entry = std::move(*old);
            ++old;
        } else {
            entry.key = it.key();
            entry.message = it.value();
        }
    }
    // Each message (for its revision) and its bytes (shared, so counted) are fetched ahead of
    // their turn: most are away in memory.
    const size_t ahead = 8;
    for (size_t i = 0; i < next.size(); ++i) {
        if (i + ahead < next.size()) {
            __builtin_prefetch(next[i + ahead].message.data());
            __builtin_prefetch(next[i + ahead].bytes.data_ptr(), 1);
        }
        auto& entry = next[i];
        if (!entry.message) {
            WriteMessage(out.Head() << entry.key, entry.message);
            continue;
        }
        if (entry.bytes.isEmpty() || entry.revision != entry.message->GetRevision()) {
            ProtocolMessage stream;
            stream << entry.key;
            WriteMessage(stream, entry.message);
            entry.bytes = QByteArray(stream.GetBuffer(), stream.GetBufferLen());
            entry.revision = entry.message->GetRevision();
        }
        out.Shared(entry.bytes);
    }
    last.swap(next);
}

template <typename Map> void GatherMatched(PieceGatherer& out, const Map& table, MessageRecordCache& cache)
{
    out.Head() << quint32(table.size());
    for (const auto& entry : table) {
        out.Head() << entry.first.deviceId << entry.first.address << entry.first.reference;
        if (entry.second)
            out.Shared(cache.RecordOf(entry.second));
        else
            WriteMessage(out.Head(), entry.second);
    }
}

}

MessageStorePieces GatherMessageStore(const MessageStoreContent& content, MessageRecordCache& cache)
{
    MessageStorePieces result;
    result.pieces.reserve(size_t(content.messages.size() + content.deletedMessages.size()) + 16);
    {
        PieceGatherer out(result);
        for (qint32 part : kMessageStoreVersion)
            out.Head() << part;
        GatherKeyed(out, content.messages, cache.keyed_[0]);
        GatherKeyed(out, content.pendingParts, cache.keyed_[1]);
        GatherMatched(out, content.awaitingReports, cache);
        GatherMatched(out, content.incompleteSms, cache);
        GatherKeyed(out, content.deletedMessages, cache.keyed_[2]);
    }
    cache.ForgetUnused();
    return result;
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
