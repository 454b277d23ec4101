#pragma once

#include "Network/Private/MessageStoreFormat.h"

#include <QByteArray>

// The store's five tables as the manager keeps them, made from what a read gives, with the bytes
// a save of them writes.
struct MessageStoreTables
{
    explicit MessageStoreTables(const Tovik::Network::Private::MessageStoreContent& content)
        : messages(content.messages)
        , pendingParts(Tovik::Network::Private::ToKeyedTable(content.pendingParts))
        , awaitingReports(Tovik::Network::Private::ToMatchedTable(content.awaitingReports))
        , incompleteSms(Tovik::Network::Private::ToMatchedTable(content.incompleteSms))
        , deletedMessages(Tovik::Network::Private::ToKeyedTable(content.deletedMessages))
    {
    }

    QByteArray Bytes(const QByteArray& notes = QByteArray())
    {
        const Tovik::Network::Private::MessageStorePieces gathered = Tovik::Network::Private::GatherMessageStore(
            messages, pendingParts, awaitingReports, incompleteSms, deletedMessages, notes);
        QByteArray bytes;
        bytes.reserve(int(gathered.size));
        for (const QByteArray& piece : gathered.pieces)
            bytes += piece;
        return bytes;
    }

    Tovik::Network::Private::MessageTable messages;
    Tovik::Network::Private::KeyedTable<Tovik::Network::Messages::OutgoingPartialSmsMessage> pendingParts;
    Tovik::Network::Private::MatchedTable<Tovik::Network::Message> awaitingReports;
    Tovik::Network::Private::MatchedTable<Tovik::Network::Messages::IncomingIncompleteSmsMessage> incompleteSms;
    Tovik::Network::Private::KeyedTable<Tovik::Network::Message> deletedMessages;
};

// What a save writes of these tables, from tables that hold no bytes yet.
inline QByteArray StoreBytesOf(const Tovik::Network::Private::MessageStoreContent& content)
{
    return MessageStoreTables(content).Bytes();
}
