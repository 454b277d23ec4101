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
#include <unordered_map>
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

// Each message's bytes as the store last wrote them, so that a save turns into bytes only the
// messages that changed since. A message is known by its object and its revision; the entry holds
// the object, so no other message can come to stand at its address while the entry lives.
class MessageRecordCache
{
public:
    // The message's bytes as the store holds them: the ones kept while its revision stays.
    const QByteArray& RecordOf(const QSharedPointer<Message>& message);
    // Forgets the messages not asked for since the last call.
    void ForgetUnused();
    // The messages it holds bytes of, each once whatever tables it stands in.
    size_t Size() const;

private:
    friend MessageStorePieces GatherMessageStore(const MessageStoreContent& content, MessageRecordCache& cache);

    struct Record
    {
        QSharedPointer<Message> message;
        quint64 revision = 0;
        quint64 round = 0;
        QByteArray bytes;
    };
    std::unordered_map<const Message*, Record> records_;
    quint64 round_ = 1;
    size_t usedThisRound_ = 0;

    // An entry of a table keyed by id as the last write made it: the key's bytes, then the
    // message's. The tables keyed by id are kept as the write walks them, in key order, so that
    // the next write finds each entry by stepping along beside the table, not by a look-up.
    struct KeyedEntry
    {
        QString key;
        QSharedPointer<Message> message;
        quint64 revision = 0;
        QByteArray bytes;
    };
    // The messages, the pending parts and the deleted messages.
    std::vector<KeyedEntry> keyed_[3];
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
