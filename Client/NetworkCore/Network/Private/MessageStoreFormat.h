#pragma once

#include "Network/Message.h"
#include "Network/Messages/IncomingIncompleteSmsMessage.h"
#include "Network/Messages/OutgoingPartialSmsMessage.h"
#include "Network/Private/SmsMatchKey.h"

#include <QByteArray>
#include <QMap>
#include <QSharedPointer>
#include <QString>

#include <map>
#include <vector>

namespace Tovik {
namespace Network {
namespace Private {

// The five tables of the message store as the store file holds them.
struct MessageStoreContent
{
    QMap<QString, QSharedPointer<Message>> messages;
    QMap<QString, QSharedPointer<Messages::OutgoingPartialSmsMessage>> pendingParts;
    std::map<SmsMatchKey, QSharedPointer<Message>> awaitingReports;
    std::map<SmsMatchKey, QSharedPointer<Messages::IncomingIncompleteSmsMessage>> incompleteSms;
    QMap<QString, QSharedPointer<Message>> deletedMessages;
};

// The version the store is written in: 10.0.
extern const qint32 kMessageStoreVersion[4];

struct MessageStorePieces;
class MessageTable;
class MessageRecordCache;

// An entry of a table keyed by id with its bytes as the last write made them: the key's, then the
// message's. Made again when the message changed since (its revision) or another took its place.
struct MessageStoreEntry
{
    QString key;
    QSharedPointer<Message> message;
    quint64 revision = 0;
    QByteArray bytes;
};

// The key's bytes, then the message's, as a table keyed by SMS holds them in the file.
QByteArray MatchedEntryBytes(const SmsMatchKey& key, const QSharedPointer<Message>& message);

// An entry of a table keyed by SMS, beside its bytes as the last write made them: the key's, then
// the message's. The key of a map entry never changes; the bytes are made again when the message
// changed since (its revision) or another was put in its place.
template <typename T> class MatchedEntry
{
public:
    MatchedEntry() = default;
    MatchedEntry(const QSharedPointer<T>& message)
        : message_(message)
    {
    }
    // Bytes are made under a key: a copy, which may go under another, makes its own.
    MatchedEntry(const MatchedEntry& other)
        : message_(other.message_)
    {
    }
    MatchedEntry& operator=(const MatchedEntry& other) { return *this = other.message_; }
    MatchedEntry& operator=(const QSharedPointer<T>& message)
    {
        message_ = message;
        bytes_.clear();
        return *this;
    }
    operator const QSharedPointer<T>&() const { return message_; }
    T* operator->() const { return message_.data(); }
    const QSharedPointer<T>& message() const { return message_; }
    // The bytes of the entry under key, of a message that is not null.
    const QByteArray& BytesUnder(const SmsMatchKey& key)
    {
        if (bytes_.isEmpty() || revision_ != message_->GetRevision()) {
            bytes_ = MatchedEntryBytes(key, message_);
            revision_ = message_->GetRevision();
        }
        return bytes_;
    }

private:
    QSharedPointer<T> message_;
    quint64 revision_ = 0;
    QByteArray bytes_;
};

template <typename T> using MatchedTable = std::map<SmsMatchKey, MatchedEntry<T>>;

template <typename T> MatchedTable<T> ToMatchedTable(const std::map<SmsMatchKey, QSharedPointer<T>>& table)
{
    MatchedTable<T> matched;
    for (const auto& entry : table)
        matched.emplace_hint(matched.end(), entry.first, entry.second);
    return matched;
}

// The stored messages by id, in id order, each kept beside its bytes in the store file: a save
// steps along them without a look-up, and only the messages that changed are turned into bytes.
// Held in runs of neighbouring ids, so that an id coming or going moves only its run.
class MessageTable
{
    using Run = std::vector<MessageStoreEntry>;

public:
    class const_iterator
    {
    public:
        const MessageStoreEntry& operator*() const { return (*runs_)[run_][at_]; }
        const MessageStoreEntry* operator->() const { return &**this; }
        const_iterator& operator++()
        {
            if (++at_ == (*runs_)[run_].size()) {
                ++run_;
                at_ = 0;
            }
            return *this;
        }
        bool operator==(const const_iterator& other) const { return run_ == other.run_ && at_ == other.at_; }
        bool operator!=(const const_iterator& other) const { return !(*this == other); }

    private:
        friend class MessageTable;
        const_iterator(const std::vector<Run>* runs, size_t run)
            : runs_(runs)
            , run_(run)
        {
        }
        const std::vector<Run>* runs_;
        size_t run_;
        size_t at_ = 0;
    };

    MessageTable() = default;
    explicit MessageTable(const QMap<QString, QSharedPointer<Message>>& messages);

    const_iterator begin() const { return const_iterator(&runs_, 0); }
    const_iterator end() const { return const_iterator(&runs_, runs_.size()); }
    int size() const { return int(count_); }

    // The entry stored under id, or null; good until the table next changes.
    MessageStoreEntry* Find(const QString& id);
    QSharedPointer<Message> value(const QString& id) const;
    bool contains(const QString& id) const;
    // Stores the message under id, in place of any stored there.
    void insert(const QString& id, const QSharedPointer<Message>& message);
    // Puts the message in place of the entry's.
    static void Replace(MessageStoreEntry& entry, const QSharedPointer<Message>& message);
    void remove(const QString& id);

private:
    friend MessageStorePieces GatherMessageStore(MessageTable& messages,
        const QMap<QString, QSharedPointer<Messages::OutgoingPartialSmsMessage>>& pendingParts,
        MatchedTable<Message>& awaitingReports, MatchedTable<Messages::IncomingIncompleteSmsMessage>& incompleteSms,
        const QMap<QString, QSharedPointer<Message>>& deletedMessages, MessageRecordCache& cache);
    static const size_t kRunLength = 512;
    // The run where id stands or would stand, and the place in it.
    std::pair<size_t, size_t> Locate(const QString& id) const;
    bool IsAt(std::pair<size_t, size_t> place, const QString& id) const;

    std::vector<Run> runs_;
    size_t count_ = 0;
};

// What the last write made of the tables that a save is not handed beside their bytes, so that a
// save turns into bytes only the messages that changed since.
class MessageRecordCache
{
public:
    // The messages it holds bytes of, each once whatever tables it stands in.
    size_t Size() const;

private:
    friend MessageStorePieces GatherMessageStore(const MessageStoreContent& content, MessageRecordCache& cache);
    friend MessageStorePieces GatherMessageStore(MessageTable& messages,
        const QMap<QString, QSharedPointer<Messages::OutgoingPartialSmsMessage>>& pendingParts,
        MatchedTable<Message>& awaitingReports, MatchedTable<Messages::IncomingIncompleteSmsMessage>& incompleteSms,
        const QMap<QString, QSharedPointer<Message>>& deletedMessages, MessageRecordCache& cache);

    // The messages, the pending parts and the deleted messages.
    std::vector<MessageStoreEntry> keyed_[3];
    MatchedTable<Message> awaitingReports_;
    MatchedTable<Messages::IncomingIncompleteSmsMessage> incompleteSms_;
};

// The bytes of "Messages.bin" (version 10.0) for the tables, every table in key order. With a
// cache, a message whose bytes it holds is not turned into bytes again.
QByteArray WriteMessageStore(const MessageStoreContent& content, MessageRecordCache* cache = nullptr);

// The same bytes in pieces, in file order: the pieces share the cache's records instead of copying
// them, so they stay whole whatever changes in the tables or the cache afterwards.
struct MessageStorePieces
{
    std::vector<QByteArray> pieces;
    qint64 size = 0;
};
MessageStorePieces GatherMessageStore(const MessageStoreContent& content, MessageRecordCache& cache);
// The same from the tables as the manager keeps them: the entries of the messages' table and of the
// tables keyed by SMS keep their bytes for the next write.
MessageStorePieces GatherMessageStore(MessageTable& messages,
    const QMap<QString, QSharedPointer<Messages::OutgoingPartialSmsMessage>>& pendingParts,
    MatchedTable<Message>& awaitingReports, MatchedTable<Messages::IncomingIncompleteSmsMessage>& incompleteSms,
    const QMap<QString, QSharedPointer<Message>>& deletedMessages, MessageRecordCache& cache);

// How far a read came: the entries read whole, and the entries that the table where reading
// stopped announced but did not hold whole (the tables after it are never reached).
struct MessageStoreReadCount
{
    quint64 kept = 0;
    quint64 lost = 0;
};

// Reads a store of any version: before 10.0 the first three tables only. False when the bytes end
// early or hold something else than the format allows; the tables then keep every entry read
// whole before the fault. Nothing after the last table is read.
bool ReadMessageStore(const QByteArray& bytes, MessageStoreContent* content, MessageStoreReadCount* count = nullptr);

}
}
}
