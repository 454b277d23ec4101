/*
 * Pins down how messages are written to and read from a ProtocolMessage buffer, and how they
 * behave as typed objects and variant maps. Bytes() and ReadBack() carry a message through the
 * buffer, while EmptyBase() supplies the common part of encodings written by hand. Fixed byte
 * strings hold the format in place, including forms without a list of part times. Later cases feed
 * malformed blobs to custom messages, which must still yield a message, and cut a list of all
 * kinds short, which must throw.
 */
#include "Communication/ProtocolMessage.h"
#include "Network/Message.h"
#include "Network/Messages/CancelUssdMessage.h"
#include "Network/Messages/ChatUssdMessage.h"
#include "Network/Messages/IncomingCustomMessage.h"
#include "Network/Messages/IncomingIncompleteSmsMessage.h"
#include "Network/Messages/IncomingPartialSmsMessage.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"
#include "Network/Messages/IncomingSmsStatusReportMessage.h"
#include "Network/Messages/IncomingUssdMessage.h"
#include "Network/Messages/OutgoingPartialSmsMessage.h"
#include "Network/Messages/OutgoingSmsMessage.h"
#include "Network/Messages/OutgoingUssdMessage.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QDateTime>

#include <functional>

using namespace Tovik;
using namespace Tovik::Network;
using namespace Tovik::Network::Messages;
using Communication::ProtocolMessage;
using Communication::SerializationException;
using System::DateTime;

namespace {

// What is streamed is the pointer: a presence byte, then for a message its kind in four bytes and
// its content. Messages built on the stack are therefore passed in through Clone().
QByteArray Bytes(const QSharedPointer<Message>& message)
{
    ProtocolMessage m;
    m << message;
    return QByteArray(m.GetBuffer(), m.GetBufferLen());
}

// Reading takes bytes off the buffer, so its length afterwards is what the message did not use,
// and left reports that count. A SerializationException passes through to the caller, and left is
// then not set.
QSharedPointer<Message> ReadBack(const QByteArray& bytes, int* left = nullptr)
{
    ProtocolMessage m;
    m.AppendBuffer(bytes);
    QSharedPointer<Message> message;
    m >> message;
    if (left)
        *left = m.GetBufferLen();
    return message;
}

// Base content of a message with every base property empty: ids, flags, status, texts, MinValue.
QByteArray EmptyBase(bool unread)
{
    // 33 bytes in all. An empty text is just its four-byte zero length, which puts the time stamp
    // at offset 21, where LegacyFlagBitsFillTimeStamps writes another one over it.
    QByteArray b;
    b += QByteArray(8, '\0');                     // messageId, deviceId
    b += char(unread ? 1 : 0);                    // isUnread
    b += QByteArray(4, '\0');                     // sendingStatus
    b += QByteArray(8, '\0');                     // address, content
    b += QByteArray::fromHex("81f4030000000000"); // timeStamp = MinValue
    b += QByteArray(4, '\0');                     // label
    return b;
}

template <typename T> QSharedPointer<T> Make() { return QSharedPointer<T>(new T()); }

}

// The unread default does not follow from the direction: OutgoingUssd starts unread although it is
// outgoing, while the other outgoing kinds start read.
TEST(MessageTest, KindsDirectionsAndDefaults)
{
    struct Case
    {
        QSharedPointer<Message> message;
        MESSAGE_KIND kind;
        MESSAGE_DIRECTION direction;
        bool unread;
    } cases[] = {
        {Make<OutgoingSmsMessage>(), MESSAGE_KIND_OutgoingSms, MESSAGE_DIRECTION_Outgoing, false},
        {Make<OutgoingPartialSmsMessage>(), MESSAGE_KIND_OutgoingPartialSms, MESSAGE_DIRECTION_Outgoing, false},
        {Make<IncomingSimpleSmsMessage>(), MESSAGE_KIND_IncomingSimpleSms, MESSAGE_DIRECTION_Incoming, true},
        {Make<IncomingPartialSmsMessage>(), MESSAGE_KIND_IncomingPartialSms, MESSAGE_DIRECTION_Incoming, true},
        {Make<IncomingIncompleteSmsMessage>(), MESSAGE_KIND_IncomingIncompleteSms, MESSAGE_DIRECTION_Incoming, true},
        {Make<IncomingSmsStatusReportMessage>(), MESSAGE_KIND_IncomingSmsStatusReport, MESSAGE_DIRECTION_Incoming,
            true},
        {Make<OutgoingUssdMessage>(), MESSAGE_KIND_OutgoingUssd, MESSAGE_DIRECTION_Outgoing, true},
        {Make<IncomingUssdMessage>(), MESSAGE_KIND_IncomingUssd, MESSAGE_DIRECTION_Incoming, true},
        {Make<ChatUssdMessage>(), MESSAGE_KIND_ChatUssd, MESSAGE_DIRECTION_Both, false},
        {Make<CancelUssdMessage>(), MESSAGE_KIND_CancelUssd, MESSAGE_DIRECTION_Outgoing, false},
        {Make<IncomingCustomMessage>(), MESSAGE_KIND_IncomingCustom, MESSAGE_DIRECTION_Incoming, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.kind, c.message->GetKind());
        EXPECT_EQ(c.direction, c.message->GetDirection());
        EXPECT_EQ(c.unread, c.message->IsUnread()) << MESSAGE_KIND_ToString(c.kind).toStdString();
        EXPECT_EQ(36, c.message->GetMessageId().size());
        EXPECT_EQ(QStringLiteral("MESSAGE_KIND_"), MESSAGE_KIND_ToString(c.kind).left(13));
    }
    EXPECT_EQ(QStringLiteral("MESSAGE_KIND_IncomingCustom"), MESSAGE_KIND_ToString(MESSAGE_KIND_IncomingCustom));

    // A map lists only properties that hold a value, so address and content are absent until set.
    // QVariantMap returns its keys sorted, so the expected list has to be in alphabetical order.
    const QVariantMap fresh = OutgoingSmsMessage().ToVariantMap();
    EXPECT_EQ((QStringList{"direction", "isUnread", "kind", "messageId", "sendingStatus"}), fresh.keys());

    // A new incoming USSD message uses its own message id as its chat id. Whether a reply is
    // required follows the current status, so a later status takes it back.
    IncomingUssdMessage ussd;
    EXPECT_EQ(ussd.GetMessageId(), ussd.GetChatId());
    EXPECT_FALSE(ussd.IsReplyRequired());
    ussd.SetUssdStatus(USSD_STATUS_FurtherActionRequired);
    EXPECT_TRUE(ussd.IsReplyRequired());
    ussd.SetUssdStatus(USSD_STATUS_TerminatedByNetwork);
    EXPECT_FALSE(ussd.IsReplyRequired());
}

TEST(MessageTest, NullPointerIsOneByteAndUnknownKindIsCorrupt)
{
    EXPECT_EQ(QByteArray(1, '\0'), Bytes(QSharedPointer<Message>()));
    int left = -1;
    EXPECT_TRUE(ReadBack(QByteArray(1, '\0'), &left).isNull());
    EXPECT_EQ(0, left);

    // Kind 0x0b is 11, one past IncomingCustom at 10. A valid base follows, so the kind alone is
    // the reason for the exception.
    ProtocolMessage m;
    m.AppendBuffer(QByteArray::fromHex("01"
                                       "0b000000")
        + EmptyBase(true));
    QSharedPointer<Message> target = Make<OutgoingSmsMessage>();
    EXPECT_THROW(m >> target, SerializationException);
    EXPECT_TRUE(target.isNull()) << "the target is cleared before reading";
}

TEST(MessageTest, GoldenSmsEncodings)
{
    OutgoingSmsMessage out;
    // The constructor generates an id, which would spoil a fixed encoding.
    out.SetMessageId(QString());
    EXPECT_EQ(QByteArray::fromHex("01"
                                  "00000000")
            + EmptyBase(false) + QByteArray(8, '\0'),
        Bytes(out.Clone()));

    IncomingSimpleSmsMessage in;
    in.SetMessageId(QString());
    in.SetMessageReference(5);
    in.SetPartsCount(2);
    in.SetPartTimeStamp(1, DateTime(1000000));
    // The reference goes out as 0x8005, low byte first: 5 in the low 15 bits, while the top bit
    // says that a list of part times follows. The list holds its count of 2, MinValue for part 0,
    // which was not set, and 0x0f4240 = 1000000 for part 1.
    const QByteArray expected = QByteArray::fromHex("01"
                                                    "02000000")
        + EmptyBase(true)
        + QByteArray::fromHex("0580"
                              "02000000"
                              "81f4030000000000"
                              "40420f0000000000");
    const QByteArray bytes = Bytes(in.Clone());
    EXPECT_EQ(expected, bytes);
    auto back = ReadBack(bytes).dynamicCast<IncomingSimpleSmsMessage>();
    ASSERT_TRUE(back);
    EXPECT_EQ(5, back->GetMessageReference());
    EXPECT_EQ(2, back->GetPartsCount());
    EXPECT_EQ(DateTime(1000000), back->GetPartTimeStamp(1));
}

TEST(MessageTest, LegacyFlagBitsFillTimeStamps)
{
    // Kind 2 without the list: one part stamped with the message's own time.
    QByteArray base = EmptyBase(true);
    base.replace(21, 8, QByteArray::fromHex("40420f0000000000"));
    int left = -1;
    // 0500 has the top bit clear, so the reader stops after the reference and gives the single
    // part the message's own time. The four bytes of text behind it belong to whatever comes next
    // in the buffer and have to remain.
    auto simple = ReadBack(QByteArray::fromHex("01"
                                               "02000000")
            + base + QByteArray::fromHex("0500") + "rest",
        &left)
                      .dynamicCast<IncomingSimpleSmsMessage>();
    ASSERT_TRUE(simple);
    EXPECT_EQ(4, left) << "nothing more is read for the kind";
    EXPECT_EQ(5, simple->GetMessageReference());
    ASSERT_EQ(1, simple->GetPartsCount());
    EXPECT_EQ(DateTime(1000000), simple->GetPartTimeStamp(0));

    IncomingSimpleSmsMessage high;
    high.SetMessageReference(0x9234);
    // 0x9234 is 0x8000 + 0x1234. The top bit is the list flag in the encoding, so only the low 15
    // bits of a reference survive a round trip.
    EXPECT_EQ(0x1234, ReadBack(Bytes(high.Clone())).dynamicCast<IncomingSimpleSmsMessage>()->GetMessageReference());

    // Kind 4 without the list: one MinValue per part.
    QByteArray kind4 = QByteArray::fromHex("01"
                                           "04000000")
        + EmptyBase(true)
        + QByteArray::fromHex("0700"
                              "03000000");
    // Each part is an empty text, four zero bytes. The byte after them is the ready count, taken
    // as it stands: 2 is reported though all three texts are empty.
    for (int i = 0; i < 3; ++i)
        kind4 += QByteArray::fromHex("00000000");
    kind4 += char(0x02);
    auto incomplete = ReadBack(kind4, &left).dynamicCast<IncomingIncompleteSmsMessage>();
    ASSERT_TRUE(incomplete);
    EXPECT_EQ(0, left);
    EXPECT_EQ(2, incomplete->GetReadyPartsCount());
    EXPECT_EQ(3, incomplete->GetPartsCount());
    EXPECT_EQ(DateTime::MinValue, incomplete->GetPartTimeStamp(2));
}

TEST(MessageTest, IncompleteSmsCollectsParts)
{
    IncomingIncompleteSmsMessage m;
    m.SetPartsCount(3);
    m.SetReadyPartsCount(1);
    m.SetPart(1, QStringLiteral("T"));
    EXPECT_EQ(QStringLiteral("???T???"), m.GetContent());
    EXPECT_FALSE(m.IsPartReady(0));
    EXPECT_TRUE(m.IsPartReady(1));
    EXPECT_FALSE(m.IsPartReady(2));
    EXPECT_EQ(1, m.GetReadyPartsCount());

    // Part numbers come from received SMS: out-of-range indexes change nothing.
    m.SetPart(3, QStringLiteral("X"));
    m.SetPartTimeStamp(200, DateTime(5000000));
    EXPECT_EQ(QStringLiteral("???T???"), m.GetContent());
    EXPECT_TRUE(m.GetPart(7).isEmpty());
    EXPECT_FALSE(m.IsPartReady(255));
    EXPECT_EQ(DateTime::MinValue, m.GetPartTimeStamp(9));

    m.SetPartsCount(2);
    EXPECT_FALSE(m.IsPartReady(1)) << "a new count drops the parts held";

    auto back = ReadBack(Bytes(m.Clone())).dynamicCast<IncomingIncompleteSmsMessage>();
    ASSERT_TRUE(back);
    EXPECT_EQ(2, back->GetPartsCount());
    EXPECT_EQ(m.ToVariantMap().value(QStringLiteral("readyPartsCount")),
        back->ToVariantMap().value(QStringLiteral("readyPartsCount")));
}

TEST(MessageTest, VariantMapsAndTypedAccess)
{
    // Defaults come from the getters and are not stored: an empty map reads as an OutgoingSms and
    // gives an empty map again. No id is generated, unlike in a message made by its constructor.
    const auto empty = Message::FromVariantMap({});
    EXPECT_EQ(MESSAGE_KIND_OutgoingSms, empty->GetKind());
    EXPECT_FALSE(empty->IsUnread());
    EXPECT_TRUE(empty->GetMessageId().isEmpty());
    EXPECT_TRUE(empty->ToVariantMap().isEmpty());

    QVariantMap map;
    // The kind arrives as text and still selects IncomingUssd. That kind is unread by default, so
    // the integer 0 has to override the default.
    map.insert(QStringLiteral("kind"), QStringLiteral("7"));
    map.insert(QStringLiteral("isUnread"), 0);
    map.insert(QStringLiteral("messageReference"), QStringLiteral("12"));
    auto ussd = Message::FromVariantMap(map);
    EXPECT_EQ(MESSAGE_KIND_IncomingUssd, ussd->GetKind());
    EXPECT_FALSE(ussd->IsUnread()) << "an Int 0 converts";
    ussd->SetUnread(false);
    EXPECT_EQ(QMetaType::Bool, int(ussd->ToVariantMap().value(QStringLiteral("isUnread")).userType()))
        << "the typed setter replaces a value of another type";

    OutgoingSmsMessage sms;
    sms.SetContent(QStringLiteral("one"));
    // The clone has its own values but keeps the id, so two objects can carry the same message id.
    auto clone = sms.Clone();
    clone->SetContent(QStringLiteral("two"));
    EXPECT_EQ(QStringLiteral("one"), sms.GetContent());
    EXPECT_EQ(sms.GetMessageId(), clone->GetMessageId());
}

TEST(MessageTest, UssdIdsAndChat)
{
    // Reading replaces an empty message id of an outgoing USSD message with a new one and gives an
    // empty chat id the same value. A cancel message, below, keeps both empty.
    auto outgoing = Make<OutgoingUssdMessage>();
    outgoing->SetMessageId(QString());
    outgoing->SetChatId(QString());
    auto back = ReadBack(Bytes(outgoing)).dynamicCast<OutgoingUssdMessage>();
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->GetMessageId().isEmpty());
    EXPECT_EQ(back->GetMessageId(), back->GetChatId());

    auto cancel = Make<CancelUssdMessage>();
    cancel->SetMessageId(QString());
    cancel->SetChatId(QString());
    auto cancelBack = ReadBack(Bytes(cancel)).dynamicCast<CancelUssdMessage>();
    EXPECT_TRUE(cancelBack->GetMessageId().isEmpty());
    EXPECT_TRUE(cancelBack->GetChatId().isEmpty());

    ChatUssdMessage chat;
    chat.AddMessage(QStringLiteral("A"));
    chat.AddMessage(QStringLiteral("B"));
    EXPECT_EQ(QStringLiteral("A\n\nB"), chat.GetContent());
}

TEST(MessageTest, CustomMessageCarriesItsWholeMapAsQt48Stream)
{
    QVariantMap map;
    map.insert(QStringLiteral("kind"), 10);
    map.insert(QStringLiteral("content"), QStringLiteral("hello"));
    map.insert(QStringLiteral("extra"), 42);
    auto custom = Message::FromVariantMap(map);
    const QByteArray bytes = Bytes(custom);
    ASSERT_GE(bytes.size(), 9);
    EXPECT_EQ(QByteArray::fromHex("01"
                                  "0a000000"),
        bytes.left(5));

    // Skips the presence byte, the kind and the length of the blob: 1 + 4 + 4 = 9. What remains is
    // a plain QDataStream map, its entry count first.
    QByteArray blob = bytes.mid(9);
    QDataStream in(blob);
    in.setVersion(QDataStream::Qt_4_8);
    quint32 count = 0;
    in >> count;
    QString firstKey;
    in >> firstKey;
    EXPECT_EQ(3u, count);
    EXPECT_EQ(QStringLiteral("kind"), firstKey) << "greatest key first";

    auto back = ReadBack(bytes);
    const QVariantMap got = back->ToVariantMap();
    EXPECT_EQ(QStringLiteral("hello"), got.value(QStringLiteral("content")).toString());
    EXPECT_EQ(42, got.value(QStringLiteral("extra")).toInt());
    // Neither a direction nor an id was in the map that was sent. The constructor's values remain
    // wherever the blob has no key for them.
    EXPECT_TRUE(got.contains(QStringLiteral("direction")));
    EXPECT_FALSE(back->GetMessageId().isEmpty());

    // A blob Qt cannot read leaves the constructor's values.
    const QByteArray garbage = QByteArray::fromHex("01"
                                                   "0a000000"
                                                   "03000000"
                                                   "ffffff");
    // Three bytes are too few even for the map's four-byte entry count. The damage stays inside
    // the blob: a message is still returned and nothing is thrown.
    auto odd = ReadBack(garbage);
    ASSERT_TRUE(odd);
    EXPECT_EQ(MESSAGE_KIND_IncomingCustom, odd->GetKind());
}

// A custom message as a peer could send it: kind 10 and a blob written by hand.
static QByteArray CustomWithBlob(const std::function<void(QDataStream&)>& write)
{
    // The callback writes to the stream directly, so it can give counts and types with no matching
    // data. The blob then goes out with its true length first, which keeps the outer message well
    // formed however broken the blob is.
    QByteArray blob;
    QDataStream out(&blob, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_8);
    write(out);
    ProtocolMessage m;
    m << quint8(1) << quint32(MESSAGE_KIND_IncomingCustom) << blob;
    return QByteArray(m.GetBuffer(), m.GetBufferLen());
}

TEST(MessageTest, CustomMessageKeepsEveryValueTypeItCarries)
{
    QVariantMap nested;
    // A list inside a map, and further down a time inside a list, check that nested values survive
    // as well as those at the top.
    nested.insert(QStringLiteral("inner"), QVariantList{1, QStringLiteral("two")});
    QVariantMap map;
    map.insert(QStringLiteral("kind"), int(MESSAGE_KIND_IncomingCustom));
    map.insert(QStringLiteral("int"), -5);
    map.insert(QStringLiteral("bool"), true);
    map.insert(QStringLiteral("uchar"), QVariant::fromValue<uchar>(200));
    map.insert(QStringLiteral("ushort"), QVariant::fromValue<ushort>(60000));
    map.insert(QStringLiteral("long"), qlonglong(1) << 40);
    map.insert(QStringLiteral("double"), 2.5);
    map.insert(QStringLiteral("text"), QStringLiteral("hello"));
    map.insert(QStringLiteral("null text"), QString());
    // The size is given because the first byte is zero, where a C string would end.
    map.insert(QStringLiteral("bytes"), QByteArray("\x00\x01", 2));
    map.insert(QStringLiteral("stamp"), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    map.insert(QStringLiteral("stamps"), QVariantList{QDateTime::fromSecsSinceEpoch(1, Qt::UTC)});
    map.insert(QStringLiteral("list"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
    map.insert(QStringLiteral("nested"), nested);
    auto back = ReadBack(Bytes(Message::FromVariantMap(map)));
    ASSERT_TRUE(back);
    const QVariantMap got = back->ToVariantMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        EXPECT_EQ(it.value(), got.value(it.key())) << it.key().toStdString();
}

TEST(MessageTest, CustomMessageFromOutsideIsCheckedBeforeItIsRead)
{
    const auto key = QStringLiteral("a");
    // Each blob starts with the map's entry count and a key; a value is its type number, a null
    // flag byte and its data. The big counts have next to no data behind them, so a reader that
    // reserved memory by the count alone would ask for gigabytes: 0x7ffffffe is 2147483646 list
    // entries.
    const struct
    {
        const char* what;
        std::function<void(QDataStream&)> write;
    } cases[] = {
        {"list of two billion",
            [&](QDataStream& o) { o << quint32(1) << key << quint32(9) << qint8(0) << quint32(0x7ffffffe); }},
        {"string list of a billion",
            [&](QDataStream& o) { o << quint32(1) << key << quint32(11) << qint8(0) << quint32(0x3fffffff); }},
        {"map of a billion", [&](QDataStream& o) { o << quint32(0x3fffffff) << key; }},
        {"text of a gigabyte",
            [&](QDataStream& o) { o << quint32(1) << key << quint32(10) << qint8(0) << quint32(0x3ffffffe); }},
        {"type by name",
            [&](QDataStream& o) { o << quint32(1) << key << quint32(127) << qint8(0) << QByteArray("QRegExp"); }},
        {"lists nested past reason",
            [&](QDataStream& o) {
                // Well formed to the last byte: a hundred lists of one entry each, with an int in
                // the innermost. Only a limit on depth can turn it down.
                o << quint32(1) << key;
                for (int i = 0; i < 100; ++i)
                    o << quint32(9) << qint8(0) << quint32(1);
                o << quint32(2) << qint8(0) << qint32(1);
            }},
    };
    for (const auto& c : cases) {
        QSharedPointer<Message> message;
        ASSERT_NO_THROW(message = ReadBack(CustomWithBlob(c.write))) << c.what;
        ASSERT_TRUE(message) << c.what;
        EXPECT_EQ(MESSAGE_KIND_IncomingCustom, message->GetKind()) << c.what;
        // The key was in each of these blobs, so its absence shows that a refused map leaves
        // nothing of itself in the message.
        EXPECT_FALSE(message->ToVariantMap().contains(key)) << c.what;
    }

    // The blob names another kind: the message stays what it is, so it can be copied and written.
    QVariantMap forged;
    forged.insert(QStringLiteral("kind"), int(MESSAGE_KIND_OutgoingSms));
    // Only the kind is overruled; the content from the same map is still taken over.
    forged.insert(QStringLiteral("content"), QStringLiteral("text"));
    auto message = ReadBack(CustomWithBlob([&](QDataStream& o) { o << forged; }));
    ASSERT_TRUE(message);
    EXPECT_EQ(MESSAGE_KIND_IncomingCustom, message->GetKind());
    EXPECT_EQ(QStringLiteral("text"), message->GetContent());
    ASSERT_TRUE(message->Clone());
    auto again = ReadBack(Bytes(message));
    ASSERT_TRUE(again);
    EXPECT_EQ(QStringLiteral("text"), again->GetContent());
}

TEST(MessageTest, EveryKindRoundTripsAndEveryCutFails)
{
    // One message of each kind, some with values set away from their defaults, so that a field
    // lost on the way changes the bytes compared below.
    QList<QSharedPointer<Message>> all;
    auto sms = Make<OutgoingSmsMessage>();
    sms->SetPartsCount(3);
    sms->SetStatusReportRequired(true);
    sms->SetAddress(QStringLiteral("+79001234567"));
    sms->SetTimeStamp(DateTime(1700000000));
    all << sms;
    auto part = Make<OutgoingPartialSmsMessage>();
    part->SetParentMessageId(sms->GetMessageId());
    all << part;
    auto report = Make<IncomingSmsStatusReportMessage>();
    report->SetDischargeTime(DateTime(1700000100));
    report->SetStatusCode(0x41);
    all << report;
    auto partial = Make<IncomingPartialSmsMessage>();
    partial->SetPartNumber(2);
    partial->SetPartsCount(3);
    all << partial << Make<IncomingSimpleSmsMessage>() << Make<IncomingIncompleteSmsMessage>()
        << Make<OutgoingUssdMessage>() << Make<IncomingUssdMessage>() << Make<ChatUssdMessage>()
        << Make<CancelUssdMessage>() << Make<IncomingCustomMessage>();

    ProtocolMessage list;
    list << all;
    // Copied before the list is read back, because reading uses up the buffer that GetBuffer()
    // points into.
    const QByteArray bytes(list.GetBuffer(), list.GetBufferLen());
    QList<QSharedPointer<Message>> back;
    list >> back;
    ASSERT_EQ(all.size(), back.size());
    for (int i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]->GetKind(), back[i]->GetKind());
        EXPECT_EQ(all[i]->GetMessageId(), back[i]->GetMessageId());
        EXPECT_EQ(Bytes(all[i]), Bytes(back[i]));
    }
    // Tries every proper prefix, from no bytes at all to one byte short of the end. Each must
    // throw, so a cut between two messages is not taken for a shorter list.
    for (int cut = 0; cut < bytes.size(); ++cut) {
        ProtocolMessage m;
        m.AppendBuffer(bytes.constData(), cut);
        QList<QSharedPointer<Message>> partialList;
        EXPECT_THROW(m >> partialList, SerializationException) << "cut at " << cut;
    }
}

TEST(MessageTest, MessagesConvertThroughVariants)
{
    // Declared as a pointer to the base class because QVariant::fromValue() goes by the static
    // type, and the conversions tested here are those of QSharedPointer<Message>.
    QSharedPointer<Message> sms(new OutgoingSmsMessage());
    sms->SetContent(QStringLiteral("hi"));
    const QVariant asVariant = QVariant::fromValue(sms);
    EXPECT_EQ(sms->ToVariantMap(), asVariant.toMap());
    const auto back = QVariant(sms->ToVariantMap()).value<QSharedPointer<Message>>();
    ASSERT_TRUE(back);
    EXPECT_EQ(QStringLiteral("hi"), back->GetContent());
}
