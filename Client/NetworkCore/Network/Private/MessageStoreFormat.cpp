#include "Network/Private/MessageStoreFormat.h"

#include "Communication/ProtocolMessage.h"
#include "System/Assert.h"

#include <algorithm>
#include <memory>

namespace Tovik {
namespace Network {
namespace Private {

using Communication::ProtocolMessage;
using Communication::SerializationException;

const qint32 kMessageStoreVersion[4] = {10, 0, -1, -1};

namespace {

// The notes follow the tables as their tag, their length (unsigned 32-bit), then that many bytes:
// their version (unsigned 32-bit), the removed texts (a count, then for each the id, the whole
// text's digest, a count of parts and each part's digest) and the devices of older incomplete
// messages' keys (a count, then for each the id and the device id). A later version may add to
// the end.
const quint32 kNotesTag = 0x5345544E; // "NTES"
const quint32 kNotesVersion = 1;

// False, leaving the notes empty, when the bytes are not whole notes.
bool ReadNotes(ProtocolMessage& stream, MessageStoreNotes* notes)
{
    const int headSize = 8;
    if (stream.GetBufferLen() < headSize)
        return false;
    quint32 tag = 0;
    quint32 length = 0;
    stream >> tag >> length;
    if (tag != kNotesTag || length > quint32(stream.GetBufferLen()))
        return false;
    ProtocolMessage body(ProtocolMessage::Borrowed{}, stream.Peek(int(length)), int(length));
    try {
        quint32 version = 0;
        quint32 count = 0;
        body >> version >> count;
        if (version < kNotesVersion)
            return false;
        for (quint32 i = 0; i < count; ++i) {
            QString id;
            RemovedTextDigests digests;
            quint32 parts = 0;
            body >> id >> digests.whole >> parts;
            // Each part takes at least its length's four bytes.
            if (parts > quint32(body.GetBufferLen()) / 4)
                throw SerializationException();
            digests.parts.resize(parts);
            for (QByteArray& part : digests.parts)
                body >> part;
            notes->removedTexts.insert(id, digests);
        }
        body >> count;
        for (quint32 i = 0; i < count; ++i) {
            QString id;
            QString device;
            body >> id >> device;
            notes->keyDevices.insert(id, device);
        }
    } catch (const SerializationException&) {
        *notes = MessageStoreNotes();
        return false;
    }
    return true;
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

void ReadMessages(ProtocolMessage& stream, MessageStoreReadCount& tally, QMap<QString, QSharedPointer<Message>>& table,
    const MessageStoreWatch* watch = nullptr)
{
    // The file holds the ids in ascending order: each goes to the end in constant time.
    ReadKeyed(stream, tally, [&table, watch](const QString& id, const QSharedPointer<Message>& message) {
        table.insert(table.constEnd(), id, message);
        if (watch && watch->read)
            watch->read(id, message);
        return true;
    });
}

}

QByteArray NotesBytes(const MessageStoreNotes& notes)
{
    if (notes.IsEmpty())
        return QByteArray();
    ProtocolMessage body;
    body << kNotesVersion << quint32(notes.removedTexts.size());
    for (auto it = notes.removedTexts.begin(); it != notes.removedTexts.end(); ++it) {
        body << it.key() << it->whole << quint32(it->parts.size());
        for (const QByteArray& part : it->parts)
            body << part;
    }
    body << quint32(notes.keyDevices.size());
    for (auto it = notes.keyDevices.begin(); it != notes.keyDevices.end(); ++it)
        body << it.key() << it.value();
    ProtocolMessage stream;
    stream << kNotesTag << quint32(body.GetBufferLen());
    stream.AppendBuffer(body.GetBuffer(), body.GetBufferLen());
    return QByteArray(stream.GetBuffer(), stream.GetBufferLen());
}

QByteArray EntryBytes(const QString& id, const QSharedPointer<Message>& message)
{
    ProtocolMessage stream;
    stream << id << message;
    return QByteArray(stream.GetBuffer(), stream.GetBufferLen());
}

QByteArray EntryBytes(const SmsMatchKey& key, const QSharedPointer<Message>& message)
{
    ProtocolMessage stream;
    stream << key.deviceId << key.address << key.reference << message;
    return QByteArray(stream.GetBuffer(), stream.GetBufferLen());
}

namespace {

// The small items between the records (version, counts, the keys of the matched tables) are
// gathered into pieces of their own; each record is a piece shared with its table's entry.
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

// Each message (for its revision) and its bytes (shared, so counted) are fetched ahead of their
// turn: most are away in memory.
void GatherEntries(PieceGatherer& out, std::vector<MessageStoreEntry>& entries)
{
    const size_t ahead = 8;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i + ahead < entries.size()) {
            __builtin_prefetch(entries[i + ahead].message.message().data());
            __builtin_prefetch(const_cast<QByteArray&>(entries[i + ahead].message.LastBytes()).data_ptr(), 1);
        }
        MessageStoreEntry& entry = entries[i];
        out.Shared(entry.message.BytesUnder(entry.key));
    }
}

template <typename T> void GatherKeyed(PieceGatherer& out, KeyedTable<T>& table)
{
    out.Head() << quint32(table.size());
    for (auto it = table.begin(); it != table.end(); ++it)
        out.Shared(it.value().BytesUnder(it.key()));
}

template <typename T> void GatherMatched(PieceGatherer& out, MatchedTable<T>& table)
{
    out.Head() << quint32(table.size());
    for (auto& entry : table)
        out.Shared(entry.second.BytesUnder(entry.first));
}

}

MessageStorePieces GatherMessageStore(MessageTable& messages,
    KeyedTable<Messages::OutgoingPartialSmsMessage>& pendingParts, MatchedTable<Message>& awaitingReports,
    MatchedTable<Messages::IncomingIncompleteSmsMessage>& incompleteSms, KeyedTable<Message>& deletedMessages,
    const QByteArray& notes)
{
    const size_t count = messages.count_ + size_t(pendingParts.size()) + awaitingReports.size() + incompleteSms.size()
        + size_t(deletedMessages.size());
    MessageStorePieces result;
    result.pieces.reserve(count + 16);
    PieceGatherer out(result);
    for (qint32 part : kMessageStoreVersion)
        out.Head() << part;
    out.Head() << quint32(messages.count_);
    for (std::vector<MessageStoreEntry>& run : messages.runs_)
        GatherEntries(out, run);
    GatherKeyed(out, pendingParts);
    GatherMatched(out, awaitingReports);
    GatherMatched(out, incompleteSms);
    GatherKeyed(out, deletedMessages);
    if (!notes.isEmpty())
        out.Shared(notes);
    out.Flush();
    return result;
}

// --- the table of stored messages ---

MessageTable::MessageTable(const QMap<QString, QSharedPointer<Message>>& messages)
{
    for (auto it = messages.begin(); it != messages.end(); ++it) {
        if (runs_.empty() || runs_.back().size() == kRunLength) {
            runs_.emplace_back();
            runs_.back().reserve(kRunLength);
        }
        runs_.back().emplace_back();
        runs_.back().back().key = it.key();
        runs_.back().back().message = it.value();
    }
    count_ = size_t(messages.size());
}

std::pair<size_t, size_t> MessageTable::Locate(const QString& id) const
{
    if (runs_.empty())
        return {0, 0};
    // The last run starting at or before id.
    const auto after = std::upper_bound(
        runs_.begin(), runs_.end(), id, [](const QString& key, const Run& run) { return key < run.front().key; });
    const size_t run = after == runs_.begin() ? 0 : size_t(after - runs_.begin()) - 1;
    const Run& entries = runs_[run];
    const auto at = std::lower_bound(entries.begin(), entries.end(), id,
        [](const MessageStoreEntry& entry, const QString& key) { return entry.key < key; });
    return {run, size_t(at - entries.begin())};
}

bool MessageTable::IsAt(std::pair<size_t, size_t> place, const QString& id) const
{
    return place.first < runs_.size() && place.second < runs_[place.first].size()
        && runs_[place.first][place.second].key == id;
}

MessageStoreEntry* MessageTable::Find(const QString& id)
{
    const auto place = Locate(id);
    return IsAt(place, id) ? &runs_[place.first][place.second] : nullptr;
}

QSharedPointer<Message> MessageTable::value(const QString& id) const
{
    const auto place = Locate(id);
    return IsAt(place, id) ? runs_[place.first][place.second].message.message() : QSharedPointer<Message>();
}

bool MessageTable::contains(const QString& id) const { return IsAt(Locate(id), id); }

void MessageTable::insert(const QString& id, const QSharedPointer<Message>& message)
{
    const auto place = Locate(id);
    if (IsAt(place, id)) {
        Replace(runs_[place.first][place.second], message);
        return;
    }
    if (runs_.empty())
        runs_.emplace_back();
    Run& run = runs_[place.first];
    MessageStoreEntry entry;
    entry.key = id;
    entry.message = message;
    run.insert(run.begin() + std::ptrdiff_t(place.second), std::move(entry));
    ++count_;
    if (run.size() > 2 * kRunLength) {
        Run upper(
            std::make_move_iterator(run.begin() + std::ptrdiff_t(kRunLength)), std::make_move_iterator(run.end()));
        run.resize(kRunLength);
        runs_.insert(runs_.begin() + std::ptrdiff_t(place.first) + 1, std::move(upper));
    }
}

void MessageTable::Replace(MessageStoreEntry& entry, const QSharedPointer<Message>& message)
{
    entry.message = message;
}

void MessageTable::remove(const QString& id)
{
    const auto place = Locate(id);
    if (!IsAt(place, id))
        return;
    Run& run = runs_[place.first];
    run.erase(run.begin() + std::ptrdiff_t(place.second));
    --count_;
    if (run.empty())
        runs_.erase(runs_.begin() + std::ptrdiff_t(place.first));
}

bool ReadMessageStore(
    const QByteArray& bytes, MessageStoreContent* content, MessageStoreReadCount* count, const MessageStoreWatch* watch)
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

        ReadMessages(stream, tally, content->messages, watch);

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
            ReadMatched(stream, tally, [content](SmsMatchKey key, const QSharedPointer<Message>& value) {
                if (!value || TOVIK_ALARM_IF(value->GetKind() != MESSAGE_KIND_IncomingIncompleteSms))
                    return false;
                const auto incomplete = value.staticCast<Messages::IncomingIncompleteSmsMessage>();
                key.partsCount = incomplete->GetPartsCount();
                content->incompleteSms[key] = incomplete;
                return true;
            });
        if (!incompleteRead)
            return false;

        ReadMessages(stream, tally, content->deletedMessages);
    } catch (const SerializationException&) {
        return false;
    }
    // What follows the tables is not theirs: bytes that are not notes leave the store as it is.
    ReadNotes(stream, &content->notes);
    return true;
}

}
}
}
