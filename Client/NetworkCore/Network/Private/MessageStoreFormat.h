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

// The bytes of "Messages.bin" (version 10.0) for the tables, every table in key order.
QByteArray WriteMessageStore(const MessageStoreContent& content);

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
