/*
 * Checks the byte format of the message store and the tables that hold it in memory. Fixed hex
 * strings pin the layout, RichContent supplies a store with entries in each of the five tables,
 * and the reading tests feed ReadMessageStore whole, cut, older and malformed bytes. The later
 * tests keep a plain MessageStoreContent beside a MessageStoreTables, make the same changes to
 * both, and demand that the tables' kept bytes equal what StoreBytesOf writes afresh. Both sides
 * share the same message objects, so a change made through one pointer must show in both.
 */
#include "MessageStoreTables.h"

#include "Network/Private/MessageStoreFormat.h"

#include "Communication/ProtocolMessage.h"
#include "Network/Messages/ChatUssdMessage.h"
#include "Network/Messages/IncomingCustomMessage.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"
#include "Network/Messages/OutgoingSmsMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace Tovik::Network;
using namespace Tovik::Network::Messages;
using namespace Tovik::Network::Private;

namespace {

// Spaces only group the digits for the eye. Two digits give one byte, in file order, so a 32-bit
// count of 1 reads 01000000, lowest byte first.
QByteArray Hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// Messages read back are new objects, so the tests compare them by their serialized form and not
// by pointer.
QByteArray BytesOf(const QSharedPointer<Message>& message)
{
    Tovik::Communication::ProtocolMessage stream;
    stream << message;
    // This constructor copies the buffer, which matters because the stream that owns it goes away
    // on return.
    return QByteArray(stream.GetBuffer(), stream.GetBufferLen());
}

SmsMatchKey Key(const char* device, const char* address, quint16 reference)
{
    SmsMatchKey key;
    key.deviceId = QString::fromLatin1(device);
    key.address = QString::fromLatin1(address);
    key.reference = reference;
    return key;
}

// One of each kind the store keeps, in every table.
MessageStoreContent RichContent()
{
    MessageStoreContent content;
    QSharedPointer<OutgoingSmsMessage> sent(new OutgoingSmsMessage());
    sent->SetAddress(QStringLiteral("+79991234567"));
    sent->SetContent(QStringLiteral("long text"));
    sent->SetPartsCount(2);
    sent->SetStatusReportRequired(true);
    content.messages.insert(sent->GetMessageId(), sent);

    QSharedPointer<IncomingSimpleSmsMessage> received(new IncomingSimpleSmsMessage());
    received->SetContent(QStringLiteral("Привет"));
    received->SetDeviceId(QStringLiteral("imei"));
    received->SetPartsCount(2);
    content.messages.insert(received->GetMessageId(), received);

    QSharedPointer<IncomingIncompleteSmsMessage> incomplete(new IncomingIncompleteSmsMessage());
    incomplete->SetPartsCount(3);
    incomplete->SetPart(1, QStringLiteral("middle"));
    incomplete->SetMessageReference(0x4242);
    content.messages.insert(incomplete->GetMessageId(), incomplete);
    // The same object also sits in messages, and the key carries the reference set on it, 0x4242.
    // A change to it has to reach both entries.
    content.incompleteSms[Key("imei", "9991234567", 0x4242)] = incomplete;

    QSharedPointer<ChatUssdMessage> chat(new ChatUssdMessage());
    chat->AddMessage(QStringLiteral("*100#"));
    content.messages.insert(chat->GetMessageId(), chat);
    QSharedPointer<IncomingCustomMessage> custom(new IncomingCustomMessage());
    custom->SetContent(QStringLiteral("custom"));
    content.messages.insert(custom->GetMessageId(), custom);

    QSharedPointer<OutgoingPartialSmsMessage> part(new OutgoingPartialSmsMessage());
    part->SetParentMessageId(sent->GetMessageId());
    part->SetStatusReportRequired(true);
    content.pendingParts.insert(part->GetMessageId(), part);
    // The part is shared with pendingParts, and the next line shares the sent message with
    // messages. The later tests use this sharing to check that one change refreshes entries in two
    // tables.
    content.awaitingReports[Key("imei", "9991234567", 17)] = part;
    content.awaitingReports[Key("", "1", 18)] = sent;

    QSharedPointer<IncomingSimpleSmsMessage> deleted(new IncomingSimpleSmsMessage());
    deleted->SetDeviceId(QStringLiteral("imei"));
    content.deletedMessages.insert(deleted->GetMessageId(), deleted);
    return content;
}

TEST(MessageStoreFormatTest, GoldenBytesOfVersion10)
{
    // An empty store takes 36 bytes: four 32-bit version fields (10, 0, -1, -1) and then five zero
    // counts of four bytes each.
    EXPECT_EQ(Hex("0A000000 00000000 FFFFFFFF FFFFFFFF 00000000 00000000 00000000 00000000 00000000"),
        StoreBytesOf(MessageStoreContent()));

    MessageStoreContent content;
    // A null message is written as the single byte 00, so the expected bytes hold no message body
    // and no generated id.
    content.messages.insert(QStringLiteral("a"), QSharedPointer<Message>());
    content.awaitingReports[Key("d", "+1", 0x1234)] = QSharedPointer<Message>();
    // Strings are a length in bytes followed by UTF-16 with the low byte first: "a" is 02000000
    // 6100 and "+1" is 04000000 2B003100. The second table is empty. The report's key follows as
    // device, address and the 16-bit reference 0x1234 stored as 3412, then 00 for its null
    // message. The two last counts are zero.
    const QByteArray golden = Hex("0A000000 00000000 FFFFFFFF FFFFFFFF"
                                  "01000000 02000000 6100 00"
                                  "00000000"
                                  "01000000 02000000 6400 04000000 2B003100 3412 00"
                                  "00000000 00000000");
    EXPECT_EQ(golden, StoreBytesOf(content));

    MessageStoreContent read;
    ASSERT_TRUE(ReadMessageStore(golden, &read));
    ASSERT_EQ(1, read.messages.size());
    // Entries with a null message must still be kept on reading, with their keys intact.
    EXPECT_TRUE(read.messages.contains(QStringLiteral("a")));
    ASSERT_EQ(1u, read.awaitingReports.size());
    EXPECT_TRUE(read.awaitingReports.begin()->first == Key("d", "+1", 0x1234));
}

TEST(MessageStoreFormatTest, EveryTableReadsBackAsWritten)
{
    const QByteArray bytes = StoreBytesOf(RichContent());
    MessageStoreContent read;
    // The extra text stands where notes may follow the tables. It does not start with their tag,
    // so it must neither fail the read nor alter the tables.
    ASSERT_TRUE(ReadMessageStore(bytes + "trailing bytes are not read", &read));
    EXPECT_EQ(5, read.messages.size());
    EXPECT_EQ(1, read.pendingParts.size());
    EXPECT_EQ(2u, read.awaitingReports.size());
    EXPECT_EQ(1u, read.incompleteSms.size());
    EXPECT_EQ(1, read.deletedMessages.size());
    // Writing what was read must give the first bytes again, which covers the message fields that
    // the counts above do not look at.
    EXPECT_EQ(bytes, StoreBytesOf(read));
}

// After its five tables the store keeps notes, where a reader of 10.0 reads nothing: the tables
// read as they are whatever follows them, and only whole notes are taken.
TEST(MessageStoreFormatTest, NotesFollowTheTablesAndAreTakenOnlyWhole)
{
    MessageStoreNotes notes;
    // The first of the two part digests is empty. It must keep its place in the list, written as a
    // bare zero length, so that the second stays second.
    notes.removedTexts.insert(QStringLiteral("a"), RemovedTextDigests{Hex("01"), {QByteArray(), Hex("02")}});
    notes.keyDevices.insert(QStringLiteral("b"), QStringLiteral("d"));
    // The notes open with a four-byte tag and the size of what follows the size field: 0x30 is 48
    // bytes, made of 4 for the notes' version, 28 for the removed texts and 16 for the key
    // devices. Each of the two maps starts with its own count.
    const QByteArray golden = Hex("4E544553 30000000"
                                  "01000000"
                                  "01000000 02000000 6100 01000000 01 02000000 00000000 01000000 02"
                                  "01000000 02000000 6200 02000000 6400");
    EXPECT_EQ(golden, NotesBytes(notes));
    // Empty notes add no bytes, so a store without notes ends right after its fifth table.
    EXPECT_TRUE(NotesBytes(MessageStoreNotes()).isEmpty());
    const MessageStoreContent content = RichContent();
    const QByteArray tables = StoreBytesOf(content);
    EXPECT_EQ(tables + golden, MessageStoreTables(content).Bytes(golden));

    // Whatever state the notes are in, the read must succeed and the tables must arrive complete.
    // The callers then check only the notes.
    const auto readsWhole = [](const QByteArray& bytes, MessageStoreContent* read) {
        EXPECT_TRUE(ReadMessageStore(bytes, read));
        EXPECT_EQ(5, read->messages.size());
        EXPECT_EQ(1, read->deletedMessages.size());
    };
    MessageStoreContent read;
    readsWhole(tables + golden, &read);
    ASSERT_EQ(1, read.notes.removedTexts.size());
    const RemovedTextDigests digests = read.notes.removedTexts.value(QStringLiteral("a"));
    EXPECT_EQ(Hex("01"), digests.whole);
    EXPECT_EQ((std::vector<QByteArray>{QByteArray(), Hex("02")}), digests.parts);
    EXPECT_EQ(notes.keyDevices, read.notes.keyDevices);

    // A later version may say more at the end of its notes.
    QByteArray later = golden + Hex("FFFF");
    // Two bytes are added at the end, so the size grows from 48 to 50 (0x32) and the notes'
    // version goes from 1 to 2. The fields known here must still be read and the rest passed over.
    later.replace(4, 8, Hex("32000000 02000000"));
    MessageStoreContent readLater;
    readsWhole(tables + later, &readLater);
    EXPECT_EQ(notes.keyDevices, readLater.notes.keyDevices);
    EXPECT_EQ(1, readLater.notes.removedTexts.size());

    QByteArray otherTag = golden;
    otherTag[0] = 'X';
    QByteArray tooManyParts = golden;
    // Offset 27 is the count of part digests: 4 tag, 4 size, 4 version, 4 map count, 6 for the
    // string "a" and 5 for the first digest come before it. The count becomes 0x7FFFFFFF, far more
    // than the bytes left can hold.
    tooManyParts.replace(27, 4, Hex("FFFFFF7F"));
    for (const QByteArray& damaged : {otherTag, tooManyParts}) {
        MessageStoreContent none;
        readsWhole(tables + damaged, &none);
        EXPECT_TRUE(none.notes.IsEmpty());
    }
    // Cut 0 is a store with no notes and cut 55 lacks just the last byte. No proper prefix of the
    // 56 bytes may yield part of the notes.
    for (int cut = 0; cut < golden.size(); ++cut) {
        SCOPED_TRACE(cut);
        MessageStoreContent none;
        readsWhole(tables + golden.left(cut), &none);
        EXPECT_TRUE(none.notes.IsEmpty());
    }
}

TEST(MessageStoreFormatTest, EarlierVersionsHoldTheFirstThreeTables)
{
    MessageStoreContent content = RichContent();
    // These two tables must be emptied first, so that each is just a four-byte count and chopping
    // 8 bytes removes exactly both.
    content.incompleteSms.clear();
    content.deletedMessages.clear();
    QByteArray bytes = StoreBytesOf(content);
    bytes.chop(8); // the two tables of 10.0
    // Overwrites the first two version fields, turning 10.0 into 9.5, and leaves the two fields of
    // -1 alone.
    bytes.replace(0, 8, Hex("09000000 05000000"));
    MessageStoreContent read;
    // The four FF bytes lie where a fourth table's count would be. A reader that went on past the
    // third table would take them for a count.
    ASSERT_TRUE(ReadMessageStore(bytes + Hex("FFFFFFFF"), &read));
    EXPECT_EQ(5, read.messages.size());
    EXPECT_EQ(2u, read.awaitingReports.size());
    EXPECT_TRUE(read.incompleteSms.empty());
    EXPECT_TRUE(read.deletedMessages.isEmpty());
}

TEST(MessageStoreFormatTest, ATruncatedStoreKeepsOnlyWholeEntries)
{
    const MessageStoreContent original = RichContent();
    const QByteArray bytes = StoreBytesOf(original);
    // Starts below zero so that the first prefix, which is empty and yields no entries, passes the
    // comparison.
    int previousTotal = -1;
    for (int size = 0; size < bytes.size(); ++size) {
        MessageStoreContent read;
        // Each proper prefix must report failure, even one that ends exactly between two entries
        // or tables, while still handing over the entries read so far.
        ASSERT_FALSE(ReadMessageStore(bytes.left(size), &read)) << size;
        for (auto it = read.messages.cbegin(); it != read.messages.cend(); ++it)
            ASSERT_EQ(BytesOf(original.messages.value(it.key())), BytesOf(it.value())) << size;
        for (auto it = read.deletedMessages.cbegin(); it != read.deletedMessages.cend(); ++it)
            ASSERT_EQ(BytesOf(original.deletedMessages.value(it.key())), BytesOf(it.value())) << size;
        const int total = read.messages.size() + read.pendingParts.size() + int(read.awaitingReports.size())
            + int(read.incompleteSms.size()) + read.deletedMessages.size();
        ASSERT_GE(total, previousTotal) << size; // a longer prefix never loses an entry
        previousTotal = total;
    }
    EXPECT_EQ(9, previousTotal); // all but the cache entry, which ends the file
}

// A store of 2 000 messages cut anywhere keeps every entry that lies wholly before the cut,
// however many entries the cut table announced. Most entries are empty records under one-letter
// ids; every hundredth is a whole message. The cuts fall on every byte of the header and of
// entries of both kinds at the start, in the middle and at the end, and on both sides of every
// entry's end: each prefix is read whole, so every byte of the file would cost a quadratic time.
TEST(MessageStoreFormatTest, ALargeStoreCutAnywhereKeepsEveryWholeEntry)
{
    const int count = 2000;
    MessageStoreContent content;
    QList<int> entryEnds; // offset just past each entry, in file order
    int offset = 20;      // the version and the table's count
    for (int i = 0; i < count; ++i) {
        // One character per id, rising with i, makes the map's order the order of insertion. That
        // is what lets entryEnds be filled in file order.
        const QString id(QChar(0x4E00 + i));
        QSharedPointer<Message> message;
        if (i % 100 == 0) {
            QSharedPointer<IncomingSimpleSmsMessage> sms(new IncomingSimpleSmsMessage());
            sms->SetMessageId(id);
            sms->SetContent(QStringLiteral("message %1").arg(i));
            message = sms;
        }
        content.messages.insert(id, message);
        Tovik::Communication::ProtocolMessage entry;
        entry << id << message;
        // Measured by streaming the entry alone. An entry with a null message takes 7 bytes: 4 for
        // the id's length, 2 for its one character and 1 for the null.
        offset += entry.GetBufferLen();
        entryEnds << offset;
    }
    const QByteArray bytes = StoreBytesOf(content);
    ASSERT_EQ(bytes.size(), offset + 16); // the four empty tables after it

    std::set<int> sizes;
    // Starts from the end of the entry before first, or from 0 for the first entry, which brings
    // in the header's bytes too.
    const auto everyByteOf = [&](int first, int last) {
        for (int size = first == 0 ? 0 : entryEnds[first - 1]; size <= entryEnds[last]; ++size)
            sizes.insert(size);
    };
    everyByteOf(0, 2);
    // Entry 100 is a whole message with an empty record on either side. The next call does the
    // same around entry 1900.
    everyByteOf(99, 101);
    everyByteOf(1899, 1901);
    everyByteOf(count - 2, count - 1);
    for (int end : qAsConst(entryEnds)) {
        // One byte short of its end an entry must be missing, and at its end it must be there.
        sizes.insert(end - 1);
        sizes.insert(end);
    }
    int whole = 0;
    for (int size : sizes) {
        // The set is walked in rising order, so this count only moves forward. At size 20 the
        // table has announced 2000 entries but none is complete, so the expected number is 0.
        while (whole < count && entryEnds[whole] <= size)
            ++whole;
        MessageStoreContent read;
        // The largest cut is the end of the last message, 16 bytes short of the file. The four
        // later counts are missing there, so the read still fails with 2000 messages kept.
        EXPECT_FALSE(ReadMessageStore(bytes.left(size), &read)) << size;
        ASSERT_EQ(read.messages.size(), whole) << size;
        if (whole > 0) {
            ASSERT_EQ(read.messages.lastKey(), QString(QChar(0x4E00 + whole - 1))) << size;
        }
    }
    MessageStoreContent read;
    ASSERT_TRUE(ReadMessageStore(bytes, &read));
    ASSERT_EQ(read.messages.size(), count);
    EXPECT_EQ(BytesOf(read.messages.value(QString(QChar(0x4E00 + 1900)))),
        BytesOf(content.messages.value(QString(QChar(0x4E00 + 1900)))));
}

// A message is turned into bytes once and kept: however it changes afterwards, the next save of the
// tables must give the bytes of a save from nothing. Each step changes the tables the way the
// store's callers can, and a plain copy of them follows it.
TEST(MessageStoreFormatTest, SavingTheKeptBytesGivesTheBytesOfAFreshSave)
{
    MessageStoreContent content = RichContent();
    MessageStoreTables tables(content);
    // Looks the message up anew at each call, because the steps replace and remove entries. It
    // returns the first of that kind in id order, or null if there is none.
    const auto first = [&content](MESSAGE_KIND kind) {
        for (const QSharedPointer<Message>& message : content.messages)
            if (message->GetKind() == kind)
                return message;
        return QSharedPointer<Message>();
    };
    const QSharedPointer<Message> sent = first(MESSAGE_KIND_OutgoingSms);
    const QSharedPointer<Message> received = first(MESSAGE_KIND_IncomingSimpleSms);
    struct TableChange
    {
        const char* name;
        std::function<void()> change;
    };
    // The steps run in this order on the same tables, and later ones rely on earlier ones. A step
    // that changes a message object does so once, since both sides point to it; one that changes
    // an entry must do it on both sides.
    const TableChange steps[] = {
        {"nothing changed", [] {}},
        {"added", [&] {
             QSharedPointer<IncomingSimpleSmsMessage> sms(new IncomingSimpleSmsMessage());
             sms->SetContent(QStringLiteral("new"));
             content.messages.insert(sms->GetMessageId(), sms);
             tables.messages.insert(sms->GetMessageId(), sms);
         }},
        {"marked read", [&] { received->SetUnread(false); }},
        // The same object is also in the reports table: both entries follow it.
        {"status of a message in two tables", [&] { sent->SetSendingStatus(MESSAGE_SENDING_STATUS_Sent); }},
        {"a part's text", [&] { first(MESSAGE_KIND_IncomingIncompleteSms).staticCast<IncomingIncompleteSmsMessage>()
                                     ->SetPart(0, QStringLiteral("start")); }},
        {"a conversation's reply", [&] { first(MESSAGE_KIND_ChatUssd).staticCast<ChatUssdMessage>()->AddMessage(
                                             QStringLiteral("Balance: 10")); }},
        {"replaced under its id by another object", [&] {
             // From here on, received is no longer in messages: its id leads to the copy. Bytes
             // kept for the old object must not be written for the new one.
             const QSharedPointer<Message> copy = received->Clone();
             copy->SetContent(QStringLiteral("edited copy"));
             content.messages[received->GetMessageId()] = copy;
             tables.messages.insert(received->GetMessageId(), copy);
         }},
        {"assigned over by another", [&] {
             // The assignment goes through the base reference and keeps the object's address, so a
             // check for the same pointer alone would miss the change.
             IncomingCustomMessage other;
             other.SetContent(QStringLiteral("other"));
             *first(MESSAGE_KIND_IncomingCustom) = other;
         }},
        {"removed", [&] {
             // The message leaves messages but stays in awaitingReports, which the next step uses
             // to change it there.
             content.messages.remove(sent->GetMessageId());
             tables.messages.remove(sent->GetMessageId());
         }},
        {"left only in the reports table", [&] { sent->SetContent(QStringLiteral("still waiting")); }},
        {"moved to the deleted table", [&] {
             // Both sides must file the message under the same new key, so the id is taken from
             // the message for each insert.
             const QString id = content.messages.firstKey();
             const QSharedPointer<Message> message = content.messages.take(id);
             tables.messages.remove(id);
             message->SetContent(QString());
             content.deletedMessages.insert(message->GetMessageId(), message);
             tables.deletedMessages.insert(message->GetMessageId(), message);
         }},
        {"a pending part's status", [&] {
             // This part is also the message of an awaited report, so two tables have to refresh
             // their bytes.
             content.pendingParts.first()->SetSendingStatus(MESSAGE_SENDING_STATUS_Failed);
         }},
    };
    for (const TableChange& step : steps) {
        step.change();
        // The fresh bytes are taken after each step, so a stale entry is reported under the name
        // of the step that caused it.
        const QByteArray fresh = StoreBytesOf(content);
        EXPECT_EQ(fresh, tables.Bytes()) << step.name;
        MessageStoreContent read;
        EXPECT_TRUE(ReadMessageStore(fresh, &read)) << step.name;
    }
}

// The manager's tables keyed by SMS keep each entry's bytes, the key's with the message's: whatever
// is put into an entry, or changes in its message, the next write must give a fresh write's bytes.
TEST(MessageStoreFormatTest, TheTablesKeyedBySmsKeepTheBytesOfWhatTheyHold)
{
    MessageStoreContent mirror = RichContent();
    MessageStoreTables tables(mirror);
    MatchedTable<Message>& reports = tables.awaitingReports;
    MatchedTable<IncomingIncompleteSmsMessage>& incomplete = tables.incompleteSms;
    // The key is copied, not referred to, because the last step erases the entry it came from.
    const SmsMatchKey first = mirror.awaitingReports.begin()->first;
    const SmsMatchKey other = Key("imei", "5550000", 99);
    QSharedPointer<Message> sent = mirror.awaitingReports.rbegin()->second;
    struct TableChange
    {
        const char* name;
        std::function<void()> change;
    };
    const TableChange steps[] = {
        {"nothing changed", [] {}},
        {"another message put in an entry",
            [&] {
                // Writes through a reference returned by operator[], so the table gets no separate
                // call telling it that the entry changed. The bytes kept for the entry must still
                // follow.
                reports[first] = sent;
                mirror.awaitingReports[first] = sent;
            }},
        {"an entry copied under another key",
            [&] {
                // Copies an entry inside the table. If kept bytes travel with it, the key's part
                // must not, since this entry has a different key. Afterwards one message stands
                // under three keys: first, other and the one it was taken from.
                reports[other] = reports[first];
                mirror.awaitingReports[other] = sent;
            }},
        {"a message in two entries changed", [&] { sent->SetSendingStatus(MESSAGE_SENDING_STATUS_Sent); }},
        {"an incomplete message's part arrived",
            [&] { incomplete.begin()->second->SetPart(2, QStringLiteral("end")); }},
        {"an entry erased",
            [&] {
                reports.erase(first);
                mirror.awaitingReports.erase(first);
            }},
    };
    for (const TableChange& step : steps) {
        step.change();
        EXPECT_EQ(StoreBytesOf(mirror), tables.Bytes()) << step.name;
    }
}

TEST(MessageStoreFormatTest, MalformedTablesAreRefused)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    // A message of the wrong kind for pendingParts. It is also used as a valid entry of messages,
    // to show what survives the refusal.
    QSharedPointer<IncomingSimpleSmsMessage> notAPart(new IncomingSimpleSmsMessage());
    MessageStoreContent wrongPart;
    wrongPart.messages.insert(QStringLiteral("kept"), notAPart);
    QByteArray wrongPartBytes = StoreBytesOf(wrongPart);
    // The pending-parts table with one entry holding a message of kind 2.
    QByteArray entry = Hex("01000000 02000000 7800") + BytesOf(notAPart);
    // With messages the only filled table, the file ends in four empty ones of 4 bytes each, so
    // the pending parts' count begins 16 bytes from the end. The replacement puts a count of 1 and
    // an entry with id "x" in its place.
    const int pendingAt = wrongPartBytes.size() - 16;
    wrongPartBytes.replace(pendingAt, 4, entry);

    const Case cases[] = {
        {"huge message count", Hex("0A000000 00000000 FFFFFFFF FFFFFFFF FFFFFF7F")},
        {"string longer than the file", Hex("0A000000 00000000 FFFFFFFF FFFFFFFF 01000000 FFFFFF7F 61")},
        {"unknown message kind", Hex("0A000000 00000000 FFFFFFFF FFFFFFFF 01000000 00000000 01 2A000000")},
        {"wrong kind in pending parts", wrongPartBytes},
        {"empty", QByteArray()},
    };
    for (const Case& c : cases) {
        MessageStoreContent read;
        EXPECT_FALSE(ReadMessageStore(c.bytes, &read)) << c.name;
    }
    MessageStoreContent read;
    // The failure was checked above. This read looks at what is left behind: the table before the
    // bad entry stays, and the bad entry is not added.
    ReadMessageStore(wrongPartBytes, &read);
    EXPECT_TRUE(read.messages.contains(QStringLiteral("kept")));
    EXPECT_TRUE(read.pendingParts.isEmpty());
}

}

// The manager's table holds its messages in runs of ids that split as they fill and go as they
// empty: through thousands of ids coming, changing and going in no order, it must keep the order,
// the look-ups and the file of a plain ordered map, and its kept bytes must follow every change.
TEST(MessageStoreFormatTest, TheMessageTableStaysTheOrderedMapItStandsFor)
{
    MessageStoreContent mirror = RichContent();
    MessageStoreTables tables(mirror);
    MessageTable& table = tables.messages;
    const auto sms = [](int i) {
        QSharedPointer<IncomingSimpleSmsMessage> message(new IncomingSimpleSmsMessage());
        message->SetContent(QString::number(i));
        return message;
    };
    // Joins the gathered pieces into the file they stand for and checks that the size announced
    // with them is the sum of their lengths.
    const auto fileOf = [&] {
        const MessageStorePieces gathered = GatherMessageStore(table, tables.pendingParts, tables.awaitingReports,
            tables.incompleteSms, tables.deletedMessages);
        QByteArray bytes;
        for (const QByteArray& piece : gathered.pieces)
            bytes += piece;
        EXPECT_EQ(gathered.size, bytes.size());
        return bytes;
    };
    // Ids are added to this list and never taken out, so later rounds also remove, change and look
    // up ids that are already gone.
    QStringList ids = mirror.messages.keys();
    for (int round = 0; round < 6; ++round) {
        // Ids are GUIDs: each lands anywhere in the order.
        for (int i = 0; i < 700; ++i) {
            const QSharedPointer<Message> message = sms(round * 1000 + i);
            table.insert(message->GetMessageId(), message);
            mirror.messages.insert(message->GetMessageId(), message);
            ids << message->GetMessageId();
        }
        // Steps of 3 alternate between odd and even, so round 0 changes 0, 6, 12 and removes 3, 9,
        // 15. Round 3 starts at 3 and removes the same ones again, which must do no harm.
        for (int i = round; i < ids.size(); i += 3) {
            if (i % 2) {
                table.remove(ids[i]);
                mirror.messages.remove(ids[i]);
            } else if (const QSharedPointer<Message> message = mirror.messages.value(ids[i])) {
                // The toggle goes through the mirror's pointer alone. The table holds the same
                // object and is not told.
                message->SetUnread(!message->IsUnread());
            }
        }
        // Replaced under its id by another object of the same revision.
        const QString replaced = mirror.messages.lastKey();
        const QSharedPointer<Message> copy = mirror.messages.value(replaced)->Clone();
        copy->SetContent(QStringLiteral("replaced %1").arg(round));
        table.insert(replaced, copy);
        mirror.messages.insert(replaced, copy);

        SCOPED_TRACE(round);
        ASSERT_EQ(mirror.messages.size(), table.size());
        QStringList order;
        for (const MessageStoreEntry& entry : table)
            order << entry.key;
        ASSERT_EQ(mirror.messages.keys(), order);
        // A sample of one id in 97, present and removed ones alike: contains, value and Find must
        // agree with the plain map on both.
        for (int i = 0; i < ids.size(); i += 97) {
            EXPECT_EQ(mirror.messages.contains(ids[i]), table.contains(ids[i]));
            EXPECT_EQ(mirror.messages.value(ids[i]), table.value(ids[i]));
            EXPECT_EQ(mirror.messages.contains(ids[i]), table.Find(ids[i]) != nullptr);
        }
        EXPECT_EQ(StoreBytesOf(mirror), fileOf());
    }
    // Whole runs emptied, from the front.
    for (const QString& id : mirror.messages.keys().mid(0, mirror.messages.size() - 5)) {
        table.remove(id);
        mirror.messages.remove(id);
    }
    QStringList order;
    for (const MessageStoreEntry& entry : table)
        order << entry.key;
    EXPECT_EQ(mirror.messages.keys(), order);
    EXPECT_EQ(StoreBytesOf(mirror), fileOf());
}
