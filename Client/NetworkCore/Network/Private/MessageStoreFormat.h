#pragma once

#include "Network/Message.h"
#include "Network/Messages/IncomingIncompleteSmsMessage.h"
#include "Network/Messages/OutgoingPartialSmsMessage.h"
#include "Network/Private/SmsMatchKey.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QSharedPointer>
#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace Tovik {
namespace Network {
namespace Private {

// What tells a removed message from another of its sender in its second: digests of its text,
// whole or by part (empty for a part that had not arrived).
struct RemovedTextDigests
{
    QByteArray whole;
    std::vector<QByteArray> parts;
};

// What the store keeps after its five tables, where a reader of version 10.0 reads nothing: the
// digests of removed messages' texts, by the id of their blanked copy in the deleted-messages
// cache; and by id, the device of the key an older incomplete message waits under where the
// message names none (one a device reported as it had joined it): the incomplete table's key holds
// it for the newer one assembled under that key, not for the older.
struct MessageStoreNotes
{
    QHash<QString, RemovedTextDigests> removedTexts;
    QHash<QString, QString> keyDevices;

    bool IsEmpty() const { return removedTexts.isEmpty() && keyDevices.isEmpty(); }
};

// The five tables of the message store as the store file holds them, and the notes after them.
struct MessageStoreContent
{
    QMap<QString, QSharedPointer<Message>> messages;
    QMap<QString, QSharedPointer<Messages::OutgoingPartialSmsMessage>> pendingParts;
    std::map<SmsMatchKey, QSharedPointer<Message>> awaitingReports;
    std::map<SmsMatchKey, QSharedPointer<Messages::IncomingIncompleteSmsMessage>> incompleteSms;
    QMap<QString, QSharedPointer<Message>> deletedMessages;
    MessageStoreNotes notes;
};

// The bytes of the notes after the tables: nothing for empty notes.
QByteArray NotesBytes(const MessageStoreNotes& notes);

// The version the store is written in: 10.0.
extern const qint32 kMessageStoreVersion[4];

// The key's bytes, then the message's, as an entry of the store file holds them.
QByteArray EntryBytes(const QString& id, const QSharedPointer<Message>& message);
QByteArray EntryBytes(const SmsMatchKey& key, const QSharedPointer<Message>& message);

// A message beside its bytes in the store file as the last save made them: its key's, then its
// own. They are made again when the message changed since (its revision) or another was put in
// its place; a copy, which may go under another key, makes its own. Every table the store keeps
// holds its messages so, whatever its key.
template <typename T> class StoredRecord
{
public:
    StoredRecord() = default;
    StoredRecord(const QSharedPointer<T>& message)
        : message_(message)
    {
    }
    StoredRecord(const StoredRecord& other)
        : message_(other.message_)
    {
    }
    StoredRecord(StoredRecord&&) = default;
    StoredRecord& operator=(const StoredRecord& other) { return *this = other.message_; }
    StoredRecord& operator=(StoredRecord&&) = default;
    StoredRecord& operator=(const QSharedPointer<T>& message)
    {
        message_ = message;
        bytes_.clear();
        return *this;
    }
    operator const QSharedPointer<T>&() const { return message_; }
    explicit operator bool() const { return !message_.isNull(); }
    T* operator->() const { return message_.data(); }
    const QSharedPointer<T>& message() const { return message_; }
    // The bytes of the last write, to be fetched ahead; empty before the first.
    const QByteArray& LastBytes() const { return bytes_; }
    // The bytes of the entry under key (an id, or an SMS key).
    template <typename Key> const QByteArray& BytesUnder(const Key& key)
    {
        const quint64 revision = message_ ? message_->GetRevision() : 0;
        if (bytes_.isEmpty() || revision_ != revision) {
            bytes_ = EntryBytes(key, message_);
            revision_ = revision;
        }
        return bytes_;
    }

private:
    QSharedPointer<T> message_;
    quint64 revision_ = 0;
    QByteArray bytes_;
};

// A table keyed by id, and one keyed by SMS, as the store keeps them.
template <typename T> using KeyedTable = QMap<QString, StoredRecord<T>>;
template <typename T> using MatchedTable = std::map<SmsMatchKey, StoredRecord<T>>;

template <typename T> KeyedTable<T> ToKeyedTable(const QMap<QString, QSharedPointer<T>>& table)
{
    KeyedTable<T> keyed;
    for (auto it = table.begin(); it != table.end(); ++it)
        keyed.insert(keyed.end(), it.key(), it.value());
    return keyed;
}

template <typename T> MatchedTable<T> ToMatchedTable(const std::map<SmsMatchKey, QSharedPointer<T>>& table)
{
    MatchedTable<T> matched;
    for (const auto& entry : table)
        matched.emplace_hint(matched.end(), entry.first, entry.second);
    return matched;
}

// An entry of the stored messages' table.
struct MessageStoreEntry
{
    QString key;
    StoredRecord<Message> message;
};

// The bytes of a save, in file order, and their sum.
struct MessageStorePieces
{
    std::vector<QByteArray> pieces;
    qint64 size = 0;
};

class MessageTable;

// The bytes of "Messages.bin" (version 10.0) for the tables, every table in key order, then the
// notes' bytes (NotesBytes), in pieces in file order. A message whose entry holds its bytes is not
// turned into bytes again; the pieces share those bytes instead of copying them, so they stay whole
// whatever changes in the tables afterwards.
MessageStorePieces GatherMessageStore(MessageTable& messages,
    KeyedTable<Messages::OutgoingPartialSmsMessage>& pendingParts, MatchedTable<Message>& awaitingReports,
    MatchedTable<Messages::IncomingIncompleteSmsMessage>& incompleteSms, KeyedTable<Message>& deletedMessages,
    const QByteArray& notes = QByteArray());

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
        KeyedTable<Messages::OutgoingPartialSmsMessage>& pendingParts, MatchedTable<Message>& awaitingReports,
        MatchedTable<Messages::IncomingIncompleteSmsMessage>& incompleteSms, KeyedTable<Message>& deletedMessages,
        const QByteArray& notes);
    static const size_t kRunLength = 512;
    // The run where id stands or would stand, and the place in it.
    std::pair<size_t, size_t> Locate(const QString& id) const;
    bool IsAt(std::pair<size_t, size_t> place, const QString& id) const;

    std::vector<Run> runs_;
    size_t count_ = 0;
};

// How far a read came: the entries read whole, and the entries that the table where reading
// stopped announced but did not hold whole (the tables after it are never reached).
struct MessageStoreReadCount
{
    quint64 kept = 0;
    quint64 lost = 0;
};

// Reads a store of any version: before 10.0 the first three tables only. False when the bytes end
// early or hold something else than the format allows; the tables then keep every entry read
// whole before the fault. After the last table only the notes are read: bytes that are not whole
// notes are left unread, as a reader of 10.0 leaves them.
// Told of each message of the stored messages' table that a read keeps, while it is fresh in memory.
struct MessageStoreWatch
{
    std::function<void(const QString& id, const QSharedPointer<Message>& message)> read;
};

bool ReadMessageStore(const QByteArray& bytes, MessageStoreContent* content, MessageStoreReadCount* count = nullptr,
    const MessageStoreWatch* watch = nullptr);

}
}
}
