#include "FakeDevice.h"
#include "Private/MessageStoreTables.h"

#include "../../BaseLibrary/LoggedTest.h"
#include "../../BaseLibrary/ThreadTestSupport.h"

#include "Network/MessageManager.h"
#include "Network/Messages/CancelUssdMessage.h"
#include "Network/Messages/ChatUssdMessage.h"
#include "Network/Messages/IncomingCustomMessage.h"
#include "Network/Messages/IncomingPartialSmsMessage.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"
#include "Network/Messages/IncomingSmsStatusReportMessage.h"
#include "Network/Messages/IncomingUssdMessage.h"
#include "Network/Messages/OutgoingSmsMessage.h"
#include "Network/Messages/OutgoingUssdMessage.h"
#include "Network/Private/Facilities/GsmUtils.h"
#include "Network/Private/MessageStoreFormat.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>

#include "SmallDisk.h"
#include "TestPrograms.h"

#include "lunetra_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace Tovik {
namespace Network {
struct MessageStoreSaveAccess
{
    static void BeforeCommit(MessageManager& manager, std::function<void()> hook)
    {
        manager.beforeCommit_ = std::move(hook);
    }
    // The next save opens `written` once its file is written, and commits once `resume` opens.
    static void HoldNextCommit(MessageManager& manager, Gate& written, Gate& resume)
    {
        auto saves = std::make_shared<std::atomic<int>>(0);
        BeforeCommit(manager, [saves, &written, &resume] {
            if ((*saves)++ == 0) {
                written.Open();
                resume.Wait();
            }
        });
    }
};
}
}

using namespace Tovik::Network;
using namespace Tovik::Network::Messages;
using Tovik::System::DateTime;

namespace {

DateTime At(int minute) { return DateTime::MinValue + Tovik::System::TimeSpan(1000000LL + minute * 60); }

MessagePointer PartAt(const char* device, int reference, int number, int count, const char* text, DateTime at)
{
    QSharedPointer<IncomingPartialSmsMessage> part(new IncomingPartialSmsMessage());
    part->SetDeviceId(QString::fromLatin1(device));
    part->SetAddress(QStringLiteral("+79991234567"));
    part->SetMessageReference(quint16(reference));
    part->SetPartNumber(quint8(number));
    part->SetPartsCount(quint8(count));
    part->SetContent(QString::fromLatin1(text));
    part->SetTimeStamp(at);
    return part;
}

MessagePointer Part(const char* device, int reference, int number, int count, const char* text, int minute = 0)
{
    return PartAt(device, reference, number, count, text, At(minute));
}

// A single SMS from +79991234567 as the modem "dev" reads it: its reference is 0.
MessagePointer DeviceSms(const char* text, int minute)
{
    QSharedPointer<IncomingSimpleSmsMessage> m(new IncomingSimpleSmsMessage());
    m->SetDeviceId(QStringLiteral("dev"));
    m->SetAddress(QStringLiteral("+79991234567"));
    m->SetContent(QString::fromUtf8(text));
    m->SetTimeStamp(At(minute));
    return m;
}

// An incomplete SMS as a device that joins the parts itself reports it: the text so far, of three parts.
MessagePointer Joined(int reference, int ready, const char* text)
{
    QSharedPointer<IncomingIncompleteSmsMessage> m(new IncomingIncompleteSmsMessage());
    m->SetDeviceId(QStringLiteral("dev"));
    m->SetAddress(QStringLiteral("+79991234567"));
    m->SetMessageReference(quint16(reference));
    m->SetPartsCount(3);
    m->SetReadyPartsCount(quint8(ready));
    m->SetContent(QString::fromLatin1(text));
    return m;
}

class MessageManagerTest : public LoggedTest
{
protected:
    void SetUp() override
    {
        LoggedTest::SetUp();
        path_ = root_.File(QStringLiteral("Messages.bin"));
        manager_.SetUpdateDeliveredMessageState(false);
        Listen(manager_);
    }
    void Listen(MessageManager& manager)
    {
        const auto note = [this](const char* what) {
            return [this, what](MessagePointer m) {
                events_ << QStringLiteral("%1 %2 %3").arg(QLatin1String(what)).arg(int(m->GetKind())).arg(Describe(m));
                last_ = m;
            };
        };
        subscriptions_.On(manager.MessageAdded, note("Added"));
        subscriptions_.On(manager.MessageUpdated, note("Updated"));
        subscriptions_.On(manager.MessageRemoved, note("Removed"));
    }
    void ListenToCache(MessageManager& manager)
    {
        subscriptions_.On(manager.DeletedMessagesCacheUpdated,
            [this](MessageList list) { events_ << QStringLiteral("Cache %1").arg(list.size()); });
    }
    static QString Describe(const MessagePointer& m)
    {
        switch (m->GetKind()) {
        case MESSAGE_KIND_OutgoingSms:
            return QStringLiteral("status=%1").arg(int(m->GetSendingStatus()));
        case MESSAGE_KIND_ChatUssd:
            return QStringLiteral("reply=%1 ").arg(m.staticCast<ChatUssdMessage>()->IsReplyRequired())
                + m->GetContent()
                      .replace(QLatin1String("\r\n"), QLatin1String("|"))
                      .replace(QLatin1Char('\n'), QLatin1Char('|'));
        default:
            return m->GetContent();
        }
    }

    QSharedPointer<OutgoingSmsMessage> Outgoing(int parts, bool report)
    {
        QSharedPointer<OutgoingSmsMessage> sms(new OutgoingSmsMessage());
        sms->SetDeviceId(QStringLiteral("dev"));
        sms->SetAddress(QStringLiteral("+79991234567"));
        sms->SetPartsCount(quint8(parts));
        sms->SetStatusReportRequired(report);
        sms->SetSendingStatus(MESSAGE_SENDING_STATUS_Sending);
        sms->SetTimeStamp(At(1));
        return sms;
    }
    QSharedPointer<OutgoingPartialSmsMessage> OutgoingPart(const QSharedPointer<OutgoingSmsMessage>& parent)
    {
        QSharedPointer<OutgoingPartialSmsMessage> part(new OutgoingPartialSmsMessage());
        part->SetParentMessageId(parent->GetMessageId());
        part->SetDeviceId(parent->GetDeviceId());
        part->SetAddress(parent->GetAddress());
        part->SetStatusReportRequired(parent->IsStatusReportRequired());
        return part;
    }
    // The long message and its parts, stored as the service stores them before sending.
    QList<QSharedPointer<OutgoingPartialSmsMessage>> AddWithParts(const QSharedPointer<OutgoingSmsMessage>& sms)
    {
        manager_.AddMessage(sms);
        QList<QSharedPointer<OutgoingPartialSmsMessage>> parts;
        for (int i = 0; i < sms->GetPartsCount(); ++i) {
            parts << OutgoingPart(sms);
            manager_.AddMessage(parts.last());
        }
        return parts;
    }
    static MessagePointer Report(int reference, int status, int minute = 9)
    {
        QSharedPointer<IncomingSmsStatusReportMessage> report(new IncomingSmsStatusReportMessage());
        report->SetDeviceId(QStringLiteral("dev"));
        report->SetAddress(QStringLiteral("89991234567")); // the same number, written nationally
        report->SetMessageReference(quint16(reference));
        report->SetStatusCode(quint8(status));
        report->SetTimeStamp(At(minute));
        return report;
    }

    Subscriptions subscriptions_;
    MessageManager manager_;
    QString path_;
    QStringList events_;
    MessagePointer last_;
};

struct AssemblyCase
{
    const char* name;
    std::vector<MessagePointer> parts;
    QStringList events;
};

TEST_F(MessageManagerTest, SmsPartsBecomeOneMessage)
{
    const AssemblyCase cases[] = {
        {"parts out of order", {Part("d", 7, 2, 3, "b"), Part("d", 7, 1, 3, "a"), Part("d", 7, 3, 3, "c")},
            {"Added 4 ???b???", "Updated 4 ab???", "Updated 2 abc"}},
        {"one-part concatenated SMS", {Part("d", 8, 1, 1, "whole")}, {"Added 2 whole"}},
        {"a repeated part does not stand in for a missing one",
            {Part("d", 9, 1, 3, "a"), Part("d", 9, 1, 3, "a"), Part("d", 9, 2, 3, "b"), Part("d", 9, 3, 3, "c")},
            {"Added 4 a??????", "Updated 4 a??????", "Updated 4 ab???", "Updated 2 abc"}},
        {"part numbers outside the message are dropped",
            {Part("d", 10, 0, 2, "zero"), Part("d", 10, 3, 2, "three"), Part("d", 10, 2, 2, "b")}, {"Added 4 ???b"}},
        {"the same reference from two devices makes two messages",
            {Part("d1", 11, 1, 2, "x"), Part("d2", 11, 1, 2, "y"), Part("d1", 11, 2, 2, "z")},
            {"Added 4 x???", "Added 4 y???", "Updated 2 xz"}},
        {"a part with empty text counts once, so the message waits for the others",
            {Part("d", 12, 1, 3, ""), Part("d", 12, 1, 3, ""), Part("d", 12, 2, 3, "b"), Part("d", 12, 3, 3, "c")},
            {"Added 4 ?????????", "Updated 4 ?????????", "Updated 4 ???b???", "Updated 2 bc"}},
        {"a part delivered again after its message completed leaves no ghost",
            {Part("d", 13, 1, 2, "a", 1), Part("d", 13, 2, 2, "b", 2), Part("d", 13, 2, 2, "b", 2)},
            {"Added 4 a???", "Updated 2 ab"}},
        {"a new message under a used reference still assembles",
            {Part("d", 14, 1, 2, "a", 1), Part("d", 14, 2, 2, "b", 1), Part("d", 14, 1, 2, "c", 5),
                Part("d", 14, 2, 2, "d", 5)},
            {"Added 4 a???", "Updated 2 ab", "Added 4 c???", "Updated 2 cd"}},
    };
    for (const AssemblyCase& c : cases) {
        events_.clear();
        QString id;
        for (const MessagePointer& part : c.parts)
            manager_.AddMessage(part);
        EXPECT_EQ(c.events, events_) << c.name;
    }
    EXPECT_TRUE(Log().contains(QStringLiteral("MessageManager: dropping SMS part 0 of 2")));
    EXPECT_TRUE(Log().contains(QStringLiteral("MessageManager: dropping SMS part 3 of 2")));

    // The whole message replaced the incomplete one under its id.
    int whole = 0;
    for (const MessagePointer& m : manager_.GetMessages())
        whole += m->GetKind() == MESSAGE_KIND_IncomingSimpleSms;
    EXPECT_EQ(8, whole);
    EXPECT_EQ(10u, manager_.GetMessages().size()); // and two still waiting for parts
}

// A sender's 8-bit reference comes round again: parts join a message only when they have its
// reference and its count of parts, and were sent close to its own (their service-centre time
// stamps); what arrived of a message that lost a part stays, shown as incomplete.
TEST_F(MessageManagerTest, PartsJoinOnlyTheMessageTheyBelongTo)
{
    const int march = 0;
    const int december = 270 * 24 * 60; // minutes later
    const int hours = 60;
    // A part whose service-centre time stamp could not be read was sent when it arrived, or before.
    const DateTime now = DateTime::Now();
    const DateTime unreadable = DateTime::MinValue;
    const struct
    {
        const char* name;
        std::vector<MessagePointer> parts;
        QStringList events;
        QStringList leftIncomplete; // what stays incomplete of the case's messages
    } cases[] = {
        {"a message from March that lost its third part, then a new one under its reference",
            {Part("d", 30, 1, 3, "OLD one, ", march), Part("d", 30, 2, 3, "OLD two, ", march + 1),
                Part("d", 30, 3, 3, "NEW three.", december + 2), Part("d", 30, 1, 3, "NEW one, ", december),
                Part("d", 30, 2, 3, "NEW two, ", december + 1)},
            {"Added 4 OLD one, ??????", "Updated 4 OLD one, OLD two, ???", "Added 4 ??????NEW three.",
                "Updated 4 NEW one, ???NEW three.", "Updated 2 NEW one, NEW two, NEW three."},
            {"OLD one, OLD two, ???"}},
        {"a late part of the old message does not take the new one's place",
            {Part("d", 31, 1, 2, "new ", december), Part("d", 31, 2, 2, "old", march),
                Part("d", 31, 2, 2, "message", december + 1)},
            {"Added 4 new ???", "Added 4 ???old", "Updated 2 new message"}, {"???old"}},
        {"two messages under one reference with different part counts",
            {Part("d", 32, 1, 2, "a"), Part("d", 32, 1, 3, "x"), Part("d", 32, 2, 2, "b"), Part("d", 32, 2, 3, "y"),
                Part("d", 32, 3, 3, "z")},
            {"Added 4 a???", "Added 4 x??????", "Updated 2 ab", "Updated 4 xy???", "Updated 2 xyz"}, {}},
        {"parts 23 hours apart join", {Part("d", 33, 1, 2, "a", 0), Part("d", 33, 2, 2, "b", 23 * hours)},
            {"Added 4 a???", "Updated 2 ab"}, {}},
        {"a part 23 hours older joins", {Part("d", 34, 2, 2, "b", 23 * hours), Part("d", 34, 1, 2, "a", 0)},
            {"Added 4 ???b", "Updated 2 ab"}, {}},
        {"parts 25 hours apart do not", {Part("d", 35, 1, 2, "a", 0), Part("d", 35, 2, 2, "b", 25 * hours)},
            {"Added 4 a???", "Added 4 ???b"}, {"a???", "???b"}},
        {"a part 25 hours older does not", {Part("d", 36, 2, 2, "b", 25 * hours), Part("d", 36, 1, 2, "a", 0)},
            {"Added 4 ???b", "Added 4 a???"}, {"???b", "a???"}},
        {"two late parts of an old message stay together",
            {Part("d", 37, 1, 3, "NEW one", december), Part("d", 37, 2, 3, "old two", march),
                Part("d", 37, 3, 3, "old three", march + 1)},
            {"Added 4 NEW one??????", "Added 4 ???old two???", "Updated 4 ???old twoold three"},
            {"NEW one??????", "???old twoold three"}},
        {"a message pushed aside by a newer one still takes its late parts",
            {Part("d", 38, 1, 3, "old one", march), Part("d", 38, 1, 3, "NEW one", december),
                Part("d", 38, 2, 3, "old two", march + 1), Part("d", 38, 2, 3, "NEW two", december + 1)},
            {"Added 4 old one??????", "Added 4 NEW one??????", "Updated 4 old oneold two???",
                "Updated 4 NEW oneNEW two???"},
            {"old oneold two???", "NEW oneNEW two???"}},
        {"a part without a readable time stamp does not join a message of months before",
            {Part("d", 39, 1, 2, "a", march), PartAt("d", 39, 2, 2, "b", unreadable)}, {"Added 4 a???", "Added 4 ???b"},
            {"a???", "???b"}},
        {"a part without a readable time stamp joins a message sent 23 hours before it arrived",
            {PartAt("d", 40, 1, 2, "a", now - Tovik::System::TimeSpan(23 * 3600)),
                PartAt("d", 40, 2, 2, "b", unreadable)},
            {"Added 4 a???", "Updated 2 ab"}, {}},
        {"but not one sent 25 hours before",
            {PartAt("d", 41, 1, 2, "a", now - Tovik::System::TimeSpan(25 * 3600)),
                PartAt("d", 41, 2, 2, "b", unreadable)},
            {"Added 4 a???", "Added 4 ???b"}, {"a???", "???b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events_.clear();
        const int reference = c.parts.front().staticCast<IncomingPartialSmsMessage>()->GetMessageReference();
        for (const MessagePointer& part : c.parts)
            manager_.AddMessage(part);
        EXPECT_EQ(c.events.join(QLatin1Char('\n')).toStdString(), events_.join(QLatin1Char('\n')).toStdString());
        QStringList left;
        for (const MessagePointer& m : manager_.GetMessages()) {
            if (m->GetKind() == MESSAGE_KIND_IncomingIncompleteSms
                && m.staticCast<IncomingIncompleteSmsMessage>()->GetMessageReference() == reference)
                left << m->GetContent();
        }
        QStringList expected = c.leftIncomplete;
        expected.sort();
        left.sort();
        EXPECT_EQ(expected.join(QLatin1Char('\n')).toStdString(), left.join(QLatin1Char('\n')).toStdString());
    }
}

TEST_F(MessageManagerTest, GeneralOperations)
{
    // A subscriber to MessageAdding changes the caller's own message before it is stored.
    subscriptions_.On(manager_.MessageAdding, [](MessagePointer m) { m->SetLabel(QStringLiteral("balance")); });
    QSharedPointer<IncomingSimpleSmsMessage> sms(new IncomingSimpleSmsMessage());
    sms->SetContent(QStringLiteral("first"));
    manager_.AddMessage(sms);
    EXPECT_EQ(QStringLiteral("balance"), sms->GetLabel());
    EXPECT_NE(sms.data(), last_.data()); // subscribers get clones

    QSharedPointer<IncomingSimpleSmsMessage> again(new IncomingSimpleSmsMessage());
    again->SetMessageId(sms->GetMessageId());
    again->SetContent(QStringLiteral("second"));
    manager_.AddMessage(again); // same id: replaced, and still announced as added

    manager_.UpdateMessageUnread(sms->GetMessageId(), true); // unchanged: nothing
    manager_.UpdateMessageUnread(sms->GetMessageId(), false);
    QSharedPointer<IncomingSimpleSmsMessage> unknown(new IncomingSimpleSmsMessage());
    manager_.UpdateMessage(unknown);
    manager_.AddMessage(QSharedPointer<Message>(new ChatUssdMessage())); // refused
    EXPECT_EQ((QStringList{"Added 2 first", "Added 2 second", "Updated 2 second"}), events_);
    ASSERT_EQ(1u, manager_.GetMessages().size());
    EXPECT_FALSE(manager_.GetMessages()[0]->IsUnread());
}

TEST_F(MessageManagerTest, IncompleteSmsReportedByTheDeviceIsCompletedByItsCounts)
{
    manager_.AddMessage(Joined(21, 2, "ab???"));
    const QString id = last_->GetMessageId();
    EXPECT_TRUE(last_->GetDeviceId().isEmpty()); // made without the device id
    manager_.AddMessage(Joined(21, 3, "abc"));
    EXPECT_EQ((QStringList{"Added 4 ab???", "Updated 2 abc"}), events_);
    EXPECT_EQ(id, last_->GetMessageId());
    EXPECT_EQ(QStringLiteral("dev"), last_->GetDeviceId());
}

TEST_F(MessageManagerTest, ThreePartSmsIsDeliveredOnlyAfterTheLastReportOnceSent)
{
    const auto parts = AddWithParts(Outgoing(3, true));
    events_.clear();
    manager_.AddMessage(Report(10, 0)); // nothing waits for it yet
    manager_.ProcessMessageSendingSucceeded(parts[0]->GetMessageId(), 10);
    manager_.AddMessage(Report(10, 0)); // one of three reports: the message is not even sent yet
    manager_.ProcessMessageSendingSucceeded(parts[1]->GetMessageId(), 11);
    manager_.ProcessMessageSendingSucceeded(parts[2]->GetMessageId(), 12);
    manager_.AddMessage(Report(11, 0x30)); // not a delivery: the part keeps waiting
    manager_.AddMessage(Report(11, 0));
    manager_.AddMessage(Report(12, 1));
    EXPECT_EQ((QStringList{"Updated 0 status=3", "Updated 0 status=4"}), events_);
    EXPECT_NE(At(9), last_->GetTimeStamp()); // only the status changes
}

// A delivery report's TP-Status (TS 23.040 9.2.3.15) decides what becomes of the sent message:
// delivered; still waiting while the service centre keeps trying; failed once it has given up.
TEST_F(MessageManagerTest, DeliveryReportsDeliverWaitOrFailByTheirStatus)
{
    // Status reports of message reference 2A to +79991234567 (TS 23.040 9.2.2.3): no service
    // centre address, first octet 06, TP-MR, TP-RA, TP-SCTS, TP-DT and the TP-Status octet last.
    const struct
    {
        const char* pdu;
        const char* meaning;
        MESSAGE_SENDING_STATUS status;
    } cases[] = {
        {"00062A0B919799214365F7622170318503216221703195032100", "received by the SME",
            MESSAGE_SENDING_STATUS_Delivered},
        {"00062A0B919799214365F7622170318503216221703195032102", "replaced by the SC",
            MESSAGE_SENDING_STATUS_Delivered},
        {"00062A0B919799214365F7622170318503216221703195032120", "congestion, SC still trying",
            MESSAGE_SENDING_STATUS_Sent},
        {"00062A0B919799214365F7622170318503216221703195032125", "error in SME, SC still trying",
            MESSAGE_SENDING_STATUS_Sent},
        {"00062A0B919799214365F7622170318503216221703195032140", "remote procedure error",
            MESSAGE_SENDING_STATUS_Failed},
        {"00062A0B919799214365F7622170318503216221703195032141", "incompatible destination",
            MESSAGE_SENDING_STATUS_Failed},
        {"00062A0B919799214365F7622170318503216221703195032146", "validity period expired",
            MESSAGE_SENDING_STATUS_Failed},
        {"00062A0B919799214365F7622170318503216221703195032149", "SM does not exist",
            MESSAGE_SENDING_STATUS_Failed},
        {"00062A0B919799214365F762217031850321622170319503214F", "reserved, permanent error",
            MESSAGE_SENDING_STATUS_Failed},
        {"00062A0B919799214365F7622170318503216221703195032160", "congestion, SC no longer trying",
            MESSAGE_SENDING_STATUS_Failed},
        {"00062A0B919799214365F7622170318503216221703195032162", "no response from SME, SC no longer trying",
            MESSAGE_SENDING_STATUS_Failed},
        {"00062A0B919799214365F7622170318503216221703195032165", "error in SME, SC no longer trying",
            MESSAGE_SENDING_STATUS_Failed},
    };
    const auto report = [](const char* pdu) {
        const MessagePointer decoded = Tovik::Network::Private::Facilities::GsmUtils::DecodeSms(QString::fromLatin1(pdu));
        if (decoded)
            decoded->SetDeviceId(QStringLiteral("dev"));
        return decoded;
    };
    const auto statusOf = [this](const QString& id) {
        for (const MessagePointer& m : manager_.GetMessages()) {
            if (m->GetMessageId() == id)
                return m->GetSendingStatus();
        }
        return MESSAGE_SENDING_STATUS_None;
    };
    const char* const delivered = cases[0].pdu;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meaning);
        const MessagePointer decoded = report(c.pdu);
        ASSERT_TRUE(decoded);
        ASSERT_EQ(MESSAGE_KIND_IncomingSmsStatusReport, decoded->GetKind());

        const auto single = Outgoing(1, true);
        manager_.AddMessage(single);
        manager_.ProcessMessageSendingSucceeded(single->GetMessageId(), 0x2A);
        manager_.AddMessage(decoded);
        EXPECT_EQ(c.status, statusOf(single->GetMessageId()));
        // A message still being tried is delivered by its next report; one given up stays failed.
        manager_.AddMessage(report(delivered));
        EXPECT_EQ(c.status == MESSAGE_SENDING_STATUS_Failed ? MESSAGE_SENDING_STATUS_Failed
                                                            : MESSAGE_SENDING_STATUS_Delivered,
            statusOf(single->GetMessageId()));
    }

    // Each part of a long message has its report: one part lost is the message failed, whatever
    // the others say. The reports of parts 2A, 2B and 2C, the second with status 41.
    events_.clear();
    const auto sms = Outgoing(3, true);
    const auto parts = AddWithParts(sms);
    for (int i = 0; i < parts.size(); ++i)
        manager_.ProcessMessageSendingSucceeded(parts[i]->GetMessageId(), 0x2A + i);
    manager_.AddMessage(report("00062A0B919799214365F7622170318503216221703195032100"));
    manager_.AddMessage(report("00062B0B919799214365F7622170318503216221703195032141"));
    manager_.AddMessage(report("00062C0B919799214365F7622170318503216221703195032100"));
    EXPECT_EQ((QStringList{"Added 0 status=1", "Updated 0 status=3", "Updated 0 status=2"}), events_);
    EXPECT_EQ(MESSAGE_SENDING_STATUS_Failed, statusOf(sms->GetMessageId()));
}

// Every value of the TP-Status octet, against the table of TS 23.040 9.2.3.15 as it reads: "the
// MS shall interpret any reserved values as 'Service Rejected' (01100011)", a temporary error the
// service centre no longer tries. A message still tried stays sent and waits for the next report.
TEST_F(MessageManagerTest, EveryDeliveryStatusValueEndsAsTheStandardsTableSays)
{
    const struct
    {
        int first;
        int last;
        const char* rows;
        MESSAGE_SENDING_STATUS status;
    } table[] = {
        {0x00, 0x02, "received by the SME, forwarded unconfirmed, replaced", MESSAGE_SENDING_STATUS_Delivered},
        {0x03, 0x0F, "reserved (transaction completed)", MESSAGE_SENDING_STATUS_Failed},
        {0x10, 0x1F, "specific to each SC (transaction completed)", MESSAGE_SENDING_STATUS_Delivered},
        {0x20, 0x25, "congestion ... error in SME, SC still trying", MESSAGE_SENDING_STATUS_Sent},
        {0x26, 0x2F, "reserved (SC still trying)", MESSAGE_SENDING_STATUS_Failed},
        {0x30, 0x3F, "specific to each SC (SC still trying)", MESSAGE_SENDING_STATUS_Sent},
        {0x40, 0x49, "remote procedure error ... SM does not exist", MESSAGE_SENDING_STATUS_Failed},
        {0x4A, 0x4F, "reserved (permanent error)", MESSAGE_SENDING_STATUS_Failed},
        {0x50, 0x5F, "specific to each SC (permanent error)", MESSAGE_SENDING_STATUS_Failed},
        {0x60, 0x65, "congestion ... error in SME, SC no longer trying", MESSAGE_SENDING_STATUS_Failed},
        {0x66, 0x6F, "reserved (SC no longer trying)", MESSAGE_SENDING_STATUS_Failed},
        {0x70, 0x7F, "specific to each SC (SC no longer trying)", MESSAGE_SENDING_STATUS_Failed},
        {0x80, 0xFF, "bit 7, reserved", MESSAGE_SENDING_STATUS_Failed},
    };
    const auto statusOf = [this](const QString& id) {
        for (const MessagePointer& m : manager_.GetMessages()) {
            if (m->GetMessageId() == id)
                return m->GetSendingStatus();
        }
        return MESSAGE_SENDING_STATUS_None;
    };
    int covered = 0;
    for (const auto& row : table) {
        for (int status = row.first; status <= row.last; ++status, ++covered) {
            SCOPED_TRACE(QStringLiteral("TP-Status 0x%1: %2")
                             .arg(status, 2, 16, QLatin1Char('0'))
                             .arg(QLatin1String(row.rows))
                             .toStdString());
            ASSERT_EQ(covered, status); // the rows follow one another
            const int reference = 3 * status;
            const auto single = Outgoing(1, true);
            manager_.AddMessage(single);
            manager_.ProcessMessageSendingSucceeded(single->GetMessageId(), reference);
            manager_.AddMessage(Report(reference, status));
            EXPECT_EQ(row.status, statusOf(single->GetMessageId()));

            // The second part's report decides for the long message once the first is delivered.
            const auto sms = Outgoing(2, true);
            const auto parts = AddWithParts(sms);
            manager_.ProcessMessageSendingSucceeded(parts[0]->GetMessageId(), reference + 1);
            manager_.ProcessMessageSendingSucceeded(parts[1]->GetMessageId(), reference + 2);
            manager_.AddMessage(Report(reference + 1, 0));
            manager_.AddMessage(Report(reference + 2, status));
            EXPECT_EQ(row.status, statusOf(sms->GetMessageId()));
        }
    }
    EXPECT_EQ(256, covered);
}

TEST_F(MessageManagerTest, SendingResultsOfSingleMessagesAndParts)
{
    manager_.SetUpdateDeliveredMessageState(true);
    const auto single = Outgoing(1, true);
    single->SetUnread(false);
    manager_.AddMessage(single);
    manager_.ProcessMessageSendingSucceeded(single->GetMessageId(), 77);
    manager_.ProcessMessageSendingSucceeded(single->GetMessageId(), 78); // already sent: nothing
    manager_.AddMessage(Report(77, 0, 42));
    ASSERT_TRUE(last_);
    EXPECT_EQ(At(42), last_->GetTimeStamp());
    EXPECT_TRUE(last_->IsUnread());

    const auto split = Outgoing(2, false);
    manager_.AddMessage(split);
    const auto part = OutgoingPart(split);
    manager_.AddMessage(part);
    manager_.ProcessMessageSendingFailed(part->GetMessageId(), 0);
    manager_.ProcessMessageSendingFailed(QStringLiteral("unknown"), 0);
    EXPECT_EQ((QStringList{"Added 0 status=1", "Updated 0 status=3", "Updated 0 status=4", "Added 0 status=1",
                  "Updated 0 status=2"}),
        events_);
}

TEST_F(MessageManagerTest, UssdConversations)
{
    QSharedPointer<OutgoingUssdMessage> request(new OutgoingUssdMessage());
    request->SetContent(QStringLiteral("*100#"));
    request->SetSendingStatus(MESSAGE_SENDING_STATUS_Sending);
    const QString chat = request->GetChatId();
    auto reply = [&chat](const char* text, USSD_STATUS status, const QString& chatId) {
        QSharedPointer<IncomingUssdMessage> m(new IncomingUssdMessage());
        m->SetContent(QString::fromLatin1(text));
        m->SetUssdStatus(status);
        m->SetChatId(chatId);
        return m;
    };
    QSharedPointer<CancelUssdMessage> cancel(new CancelUssdMessage());
    cancel->SetChatId(chat);

    manager_.AddMessage(request);
    manager_.AddMessage(reply("Balance 5. 1-more", USSD_STATUS_FurtherActionRequired, chat));
    manager_.AddMessage(reply("", USSD_STATUS_TerminatedByNetwork, chat));
    manager_.AddMessage(reply("", USSD_STATUS_TerminatedByNetwork, QStringLiteral("other"))); // dropped
    manager_.AddMessage(cancel);
    manager_.ProcessMessageSendingFailed(chat, 0);
    manager_.AddMessage(reply("Pushed", USSD_STATUS_NoFurtherAction, QStringLiteral("network")));

    ASSERT_EQ(6, events_.size());
    EXPECT_EQ(QStringLiteral("Added 8 reply=1 *100#"), events_[0]);
    EXPECT_EQ(QStringLiteral("Updated 8 reply=1 *100#||Balance 5. 1-more"), events_[1]);
    EXPECT_TRUE(events_[2].startsWith(QStringLiteral("Updated 8 reply=0 ")));
    EXPECT_TRUE(events_[2].endsWith(QStringLiteral("||Network: Terminated By Network")));
    EXPECT_TRUE(events_[3].startsWith(QStringLiteral("Updated 8 reply=0 ")));
    EXPECT_TRUE(events_[4].endsWith(QStringLiteral("||Network: Sending failed")));
    EXPECT_EQ(QStringLiteral("Added 8 reply=0 Pushed"), events_[5]);
    EXPECT_EQ(QStringLiteral("network"), last_->GetMessageId());
}

TEST_F(MessageManagerTest, RemovingDeviceMessagesKeepsRecognisableBlankCopies)
{
    QSharedPointer<IncomingSimpleSmsMessage> onDevice(new IncomingSimpleSmsMessage());
    onDevice->SetDeviceId(QStringLiteral("dev"));
    onDevice->SetContent(QStringLiteral("secret"));
    QSharedPointer<IncomingSimpleSmsMessage> local(new IncomingSimpleSmsMessage());
    local->SetContent(QStringLiteral("local"));
    manager_.AddMessage(onDevice);
    manager_.AddMessage(local);
    manager_.AddMessage(Part("dev", 5, 1, 3, "one"));
    manager_.AddMessage(Part("dev", 5, 3, 3, "three"));
    const QString incompleteId = last_->GetMessageId();

    manager_.RemoveMessage(onDevice->GetMessageId()); // no cache subscriber yet: a warning
    EXPECT_TRUE(
        Log().contains(QStringLiteral("MessageManager: no recepient for the DeletedMessagesCacheUpdated event")));
    ListenToCache(manager_);
    events_.clear();
    manager_.RemoveMessage(local->GetMessageId());
    manager_.RemoveMessage(incompleteId);
    manager_.RemoveMessage(QStringLiteral("unknown"));
    EXPECT_EQ((QStringList{"Removed 2 local", "Removed 4 X???X", "Cache 2"}), events_);

    // The device lists them again, with their texts: nothing comes back.
    events_.clear();
    const MessagePointer listed = onDevice->Clone();
    listed->SetContent(QStringLiteral("secret"));
    manager_.ProcessDeviceMessageCacheInitialized(
        {listed, Part("dev", 5, 3, 3, "three"), Part("dev", 5, 2, 3, "two", 5)});
    EXPECT_EQ((QStringList{"Added 4 ???two???", "Cache 2"}), events_);
}

// A message removed while its modem still holds it stands for that copy only. A single SMS's
// reference is 0, so another message of its sender in its second has its key: the removed text,
// kept as a digest, tells them apart, whether the modem hands the message over alone or in its list.
TEST_F(MessageManagerTest, ARemovedMessageStandsOnlyForItsOwnCopy)
{
    manager_.Load(path_);
    ListenToCache(manager_);
    bool saveOnAdd = true;
    subscriptions_.On(manager_.MessageAdded, [&](MessagePointer) {
        if (saveOnAdd)
            manager_.Save();
    });
    QStringList released;
    const auto receipt = [&released](const char* name) {
        return MessageReceipt([&released, name] { released << QString::fromLatin1(name); });
    };
    const MessagePointer purchase = DeviceSms("Purchase 100.00", 1);
    EXPECT_TRUE(manager_.AddMessage(purchase, receipt("purchase")));
    manager_.RemoveMessage(purchase->GetMessageId()); // as the balance manager does with its replies
    ASSERT_TRUE(manager_.Save());
    events_.clear();

    EXPECT_TRUE(manager_.AddMessage(DeviceSms("Purchase 100.00", 1), receipt("purchase read again")));
    EXPECT_EQ(QStringList(), events_);
    // Another message: stored, and its receipt waits for a save that holds it.
    saveOnAdd = false;
    EXPECT_FALSE(manager_.AddMessage(DeviceSms("Balance 900.00", 1), receipt("balance")));
    EXPECT_EQ(QStringList{"Added 2 Balance 900.00"}, events_);
    EXPECT_EQ(QStringList({"purchase", "purchase read again"}), released);
    ASSERT_TRUE(manager_.Save());
    EXPECT_EQ(QStringList({"purchase", "purchase read again", "balance"}), released);

    // The same in the modem's list: the removed message's copy stays out, the others come in.
    events_.clear();
    manager_.ProcessDeviceMessageCacheInitialized(
        {DeviceSms("Purchase 100.00", 1), DeviceSms("Balance 900.00", 1), DeviceSms("Refund 5.00", 1)});
    EXPECT_EQ((QStringList{"Added 2 Refund 5.00", "Cache 1"}), events_);
}

// The store keeps a removed message's text as a digest in notes after its tables, so after a
// restart (or a crash) the removed message still stands for its copy on the modem, and for nothing
// else: not for another text of its sender in its second, nor, for a part, for another text under
// its key. A store written without the notes knows no removed text: a removed single SMS cannot be
// told from another message of its sender in its second, so none is taken for it (the removed one
// comes back, nothing is lost); a removed part's key, which holds its message's own reference,
// count and number, tells.
TEST_F(MessageManagerTest, AfterARestartARemovedMessageStandsOnlyForItsOwnCopy)
{
    manager_.Load(path_);
    const MessagePointer purchase = DeviceSms("Purchase 100.00", 1);
    manager_.AddMessage(purchase);
    manager_.RemoveMessage(purchase->GetMessageId());
    manager_.AddMessage(Part("dev", 7, 1, 2, "half ", 1));
    manager_.RemoveMessage(last_->GetMessageId());
    ASSERT_TRUE(manager_.Save());
    QFile file(path_);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    file.close();
    // The same store as a build without the notes writes it; the notes only follow its tables.
    Private::MessageStoreContent content;
    ASSERT_TRUE(Private::ReadMessageStore(saved, &content));
    const QByteArray withoutNotes = StoreBytesOf(content);
    ASSERT_LT(withoutNotes.size(), saved.size());
    EXPECT_TRUE(saved.startsWith(withoutNotes));

    const struct
    {
        const char* name;
        bool notes;
        MessageList list;
        bool asList; // else handed over one by one, as received
        QStringList events;
    } cases[] = {
        {"its copy in the list", true, {DeviceSms("Purchase 100.00", 1)}, true, {}},
        {"its copy received", true, {DeviceSms("Purchase 100.00", 1)}, false, {}},
        {"another text in the list", true, {DeviceSms("Balance 900.00", 1)}, true, {"Added 2 Balance 900.00"}},
        {"both in the list", true, {DeviceSms("Purchase 100.00", 1), DeviceSms("Balance 900.00", 1)}, true,
            {"Added 2 Balance 900.00"}},
        {"another text received", true, {DeviceSms("Balance 900.00", 1)}, false, {"Added 2 Balance 900.00"}},
        {"the removed part's copy", true, {Part("dev", 7, 1, 2, "half ", 1)}, true, {}},
        {"the removed part's copy received", true, {Part("dev", 7, 1, 2, "half ", 1)}, false, {}},
        {"another text under the removed part's key", true, {Part("dev", 7, 1, 2, "other", 1)}, false,
            {"Added 4 other???"}},
        {"the other part of its message", true, {Part("dev", 7, 2, 2, "whole", 1)}, true, {"Added 4 ???whole"}},
        {"without notes, its copy in the list", false, {DeviceSms("Purchase 100.00", 1)}, true,
            {"Added 2 Purchase 100.00"}},
        {"without notes, another text received", false, {DeviceSms("Balance 900.00", 1)}, false,
            {"Added 2 Balance 900.00"}},
        {"without notes, the removed part's copy", false, {Part("dev", 7, 1, 2, "half ", 1)}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSaveFile again(path_); // the store as saved before the restart
        ASSERT_TRUE(again.open(QIODevice::WriteOnly));
        again.write(c.notes ? saved : withoutNotes);
        ASSERT_TRUE(again.commit());
        MessageManager restarted;
        Listen(restarted);
        restarted.Load(path_);
        events_.clear();
        if (c.asList) {
            restarted.ProcessDeviceMessageCacheInitialized(c.list);
        } else {
            for (const MessagePointer& m : c.list)
                restarted.AddMessage(m, MessageReceipt([] {}));
        }
        EXPECT_EQ(c.events, events_);
    }

    // The notes go on from save to save, and go with the removed message once its modem let it go.
    QSaveFile again(path_);
    ASSERT_TRUE(again.open(QIODevice::WriteOnly));
    again.write(saved);
    ASSERT_TRUE(again.commit());
    MessageManager restarted;
    restarted.Load(path_);
    ASSERT_TRUE(restarted.Save());
    MessageManager reloaded;
    Listen(reloaded);
    reloaded.Load(path_);
    events_.clear();
    reloaded.AddMessage(DeviceSms("Purchase 100.00", 1), MessageReceipt([] {}));
    EXPECT_EQ(QStringList(), events_);
    for (const MessagePointer& removed : content.deletedMessages)
        reloaded.ProcessMessageDeletedFromDeviceCache(removed);
    QFile last(path_);
    ASSERT_TRUE(last.open(QIODevice::ReadOnly));
    Private::MessageStoreContent left;
    ASSERT_TRUE(Private::ReadMessageStore(last.readAll(), &left));
    EXPECT_TRUE(left.deletedMessages.isEmpty());
    EXPECT_TRUE(left.notes.IsEmpty());
}

// Two messages of one sender in one second are two messages in a modem's list too, at a start
// and after a restart, where the stored one is read again beside a new one.
TEST_F(MessageManagerTest, ADeviceListTellsMessagesOfOneSecondApartByTheirText)
{
    manager_.Load(path_);
    manager_.ProcessDeviceMessageCacheInitialized(
        {DeviceSms("Code 1234", 1), DeviceSms("Code 5678", 1), DeviceSms("Code 1234", 1)});
    EXPECT_EQ((QStringList{"Added 2 Code 1234", "Added 2 Code 5678"}), events_);

    MessageManager restarted;
    Listen(restarted);
    restarted.Load(path_);
    events_.clear();
    // The list's own save holds the new one: the modem may let the list go at once.
    EXPECT_TRUE(restarted.ProcessDeviceMessageCacheInitialized(
        {DeviceSms("Code 5678", 1), DeviceSms("Code 9012", 1), DeviceSms("Code 1234", 1)}, MessageReceipt([] {})));
    EXPECT_EQ(QStringList{"Added 2 Code 9012"}, events_);
    MessageManager reloaded;
    reloaded.Load(path_);
    EXPECT_EQ(3u, reloaded.GetMessages().size());
}

// One text may reach two modems in one second (a notice sent to both SIMs of one person): each
// modem's copy is a message of its own, whether the other's is stored or was removed, while a
// modem's own copy read again is still one message.
TEST_F(MessageManagerTest, OneTextOnTwoModemsIsTwoMessages)
{
    const struct
    {
        const char* name;
        std::function<MessagePointer(const char* device)> make;
        const char* added;
    } kinds[] = {
        {"a single SMS",
            [](const char* device) {
                const MessagePointer sms = DeviceSms("Card blocked", 1);
                sms->SetDeviceId(QString::fromLatin1(device));
                return sms;
            },
            "Added 2 Card blocked"},
        {"a part of a long SMS", [](const char* device) { return Part(device, 60, 1, 2, "Card ", 1); },
            "Added 4 Card ???"},
    };
    for (const auto& kind : kinds) {
        for (const bool removedFirst : {false, true}) {
            for (const bool asList : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1, the first copy %2, %3")
                                 .arg(QLatin1String(kind.name))
                                 .arg(QLatin1String(removedFirst ? "removed" : "stored"))
                                 .arg(QLatin1String(asList ? "in the second modem's list" : "received"))
                                 .toStdString());
                MessageManager store;
                Listen(store);
                const auto deliver = [&](const MessagePointer& message) {
                    if (asList)
                        store.ProcessDeviceMessageCacheInitialized({message});
                    else
                        store.AddMessage(message, MessageReceipt([] {}));
                };
                store.AddMessage(kind.make("sim1"), MessageReceipt([] {}));
                if (removedFirst)
                    store.RemoveMessage(last_->GetMessageId());
                events_.clear();
                deliver(kind.make("sim2"));
                EXPECT_EQ(QStringList{QString::fromLatin1(kind.added)}, events_);
                EXPECT_EQ(QStringLiteral("sim2"), last_->GetDeviceId());
                // Each modem's own copy read again is the message it stands for.
                events_.clear();
                deliver(kind.make("sim2"));
                deliver(kind.make("sim1"));
                EXPECT_EQ(QStringList(), events_);
                EXPECT_EQ(removedFirst ? 1u : 2u, store.GetMessages().size());
            }
        }
    }
}

// An older incomplete message that a newer one under its reference pushed aside still takes its
// own late parts after a restart, whether its parts come one by one or as its device joined them
// (such a message is kept without the device, but waits under the device's key); and the newer
// one, removed after the restart, takes no more.
TEST_F(MessageManagerTest, AMessagePushedAsideTakesItsLatePartsAfterARestart)
{
    const int december = 270 * 24 * 60;
    const auto joined = [](int minute, int ready, const char* text) {
        const MessagePointer m = Joined(22, ready, text);
        m->SetTimeStamp(At(minute));
        return m;
    };
    const struct
    {
        const char* name;
        std::vector<MessagePointer> before; // A of March, then B of December
        std::vector<MessagePointer> late;   // A's later parts, after the restart
        MessagePointer newerAgain;          // B once more, after it was removed
        QString newerAdded;
    } cases[] = {
        {"parts one by one", {Part("dev", 22, 1, 3, "A1", 0), Part("dev", 22, 1, 3, "B1", december)},
            {Part("dev", 22, 2, 3, "A2", 1), Part("dev", 22, 3, 3, "A3", 2)}, Part("dev", 22, 2, 3, "B2", december + 1),
            QStringLiteral("Added 4 ???B2???")},
        {"joined by the device", {joined(0, 1, "A1??????"), joined(december, 1, "B1??????")}, {joined(1, 3, "A1A2A3")},
            joined(december + 1, 2, "B1B2???"), QStringLiteral("Added 4 B1B2???")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = root_.File(QString::fromLatin1(c.name) + QStringLiteral(".bin"));
        QString olderId;
        {
            MessageManager store;
            store.Load(path);
            for (const MessagePointer& m : c.before) {
                store.AddMessage(m);
                if (olderId.isEmpty())
                    olderId = store.GetMessages().front()->GetMessageId();
            }
            ASSERT_TRUE(store.Save());
        }
        MessageManager restarted;
        Listen(restarted);
        restarted.Load(path);
        for (const MessagePointer& m : c.late)
            restarted.AddMessage(m);
        QStringList contents;
        QString newerId;
        for (const MessagePointer& m : restarted.GetMessages()) {
            contents << QStringLiteral("%1 %2").arg(int(m->GetKind())).arg(m->GetContent());
            if (m->GetMessageId() == olderId)
                EXPECT_EQ(MESSAGE_KIND_IncomingSimpleSms, m->GetKind());
            else
                newerId = m->GetMessageId();
        }
        contents.sort();
        EXPECT_EQ((QStringList{"2 A1A2A3", "4 B1??????"}), contents);

        restarted.RemoveMessage(newerId);
        events_.clear();
        restarted.AddMessage(c.newerAgain);
        EXPECT_EQ(QStringList{c.newerAdded}, events_);
        EXPECT_EQ(2u, restarted.GetMessages().size());
    }
}

// Removing an incomplete message whose reference a newer one took leaves the newer one assembling;
// removing the newer one leaves the older one taking its own late parts.
TEST_F(MessageManagerTest, RemovingOneOfTwoMessagesUnderAReferenceLeavesTheOther)
{
    const int december = 270 * 24 * 60;
    const auto idOf = [this](const char* content) {
        for (const MessagePointer& m : manager_.GetMessages())
            if (m->GetContent() == QLatin1String(content))
                return m->GetMessageId();
        return QString();
    };
    manager_.AddMessage(Part("dev", 50, 1, 2, "old ", 0));
    manager_.AddMessage(Part("dev", 50, 1, 2, "new ", december));
    manager_.RemoveMessage(idOf("old ???"));
    events_.clear();
    manager_.AddMessage(Part("dev", 50, 2, 2, "message", december + 1));
    EXPECT_EQ(QStringList{"Updated 2 new message"}, events_);

    manager_.AddMessage(Part("dev", 51, 1, 2, "old ", 0));
    manager_.AddMessage(Part("dev", 51, 1, 2, "new ", december));
    manager_.RemoveMessage(idOf("new ???"));
    events_.clear();
    manager_.AddMessage(Part("dev", 51, 2, 2, "message", 1));
    EXPECT_EQ(QStringList{"Updated 2 old message"}, events_);
}

TEST_F(MessageManagerTest, DeviceListIsSavedOnceMergedAndDuplicatesAreSkipped)
{
    manager_.Load(path_);                                                        // first start: no file yet
    EXPECT_FALSE(Log().contains(QStringLiteral("Incorrect message data file"))); // an empty store, not a damaged one
    QSharedPointer<IncomingSimpleSmsMessage> sms(new IncomingSimpleSmsMessage());
    sms->SetDeviceId(QStringLiteral("dev"));
    sms->SetContent(QStringLiteral("only on the modem"));
    sms->SetTimeStamp(At(3));
    int adding = 0;
    subscriptions_.On(manager_.MessageAdding, [&adding](MessagePointer) { ++adding; });
    manager_.ProcessDeviceMessageCacheInitialized(
        {sms, sms->Clone(), Part("dev", 1, 1, 2, "a", 4), Part("dev", 1, 1, 2, "a", 4)});
    EXPECT_EQ((QStringList{"Added 2 only on the modem", "Added 4 a???"}), events_);
    EXPECT_EQ(0, adding);

    MessageManager reloaded;
    reloaded.Load(path_);
    EXPECT_EQ(2u, reloaded.GetMessages().size());
}

TEST_F(MessageManagerTest, AStoreReloadsAndAssemblyGoesOnWhereItStopped)
{
    manager_.Load(path_);
    manager_.AddMessage(Part("dev", 3, 1, 2, "first "));
    // Another message under the same reference, with another count of parts.
    manager_.AddMessage(Part("dev", 3, 1, 3, "one "));
    manager_.Save();

    MessageManager reloaded;
    Listen(reloaded);
    reloaded.Load(path_);
    events_.clear();
    reloaded.AddMessage(Part("dev", 3, 2, 2, "second"));
    reloaded.AddMessage(Part("dev", 3, 2, 3, "two "));
    reloaded.AddMessage(Part("dev", 3, 3, 3, "three"));
    EXPECT_EQ((QStringList{"Updated 2 first second", "Updated 4 one two ???", "Updated 2 one two three"}), events_);
    const auto messages = reloaded.GetMessages();
    ASSERT_EQ(2u, messages.size());
    for (const MessagePointer& m : messages)
        EXPECT_EQ(MESSAGE_KIND_IncomingSimpleSms, m->GetKind()); // not a stale incomplete copy
}

// The next save drops what could not be read: the damaged file is kept beside the store, and the
// log says where and how much was lost.
TEST_F(MessageManagerTest, ADamagedStoreLoadsWhatIsWholeAndIsKeptAside)
{
    manager_.Load(path_);
    for (int i = 0; i < 3; ++i) {
        QSharedPointer<IncomingSimpleSmsMessage> sms(new IncomingSimpleSmsMessage());
        sms->SetContent(QStringLiteral("message %1").arg(i));
        manager_.AddMessage(sms);
    }
    ASSERT_TRUE(manager_.Save());
    QFile file(path_);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray damaged = file.readAll().chopped(30); // into the last message
    ASSERT_TRUE(file.resize(damaged.size()));
    file.close();

    MessageManager reloaded;
    reloaded.Load(path_);
    EXPECT_EQ(2u, reloaded.GetMessages().size());
    EXPECT_EQ(1, Log().count(QStringLiteral("Incorrect message data file")));
    EXPECT_TRUE(Log().contains(QStringLiteral("Incorrect message data file %1 (%2 bytes): 2 records kept, 1 or more lost; "
                                              "the file is kept as %1.bad")
                                   .arg(path_)
                                   .arg(damaged.size())))
        << Log().toStdString();
    QFile copy(path_ + QStringLiteral(".bad"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(damaged, copy.readAll());
    EXPECT_EQ(QFileDevice::ReadOwner | QFileDevice::WriteOwner,
        copy.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser));

    // Saving the two that were read leaves the copy as it was.
    ASSERT_TRUE(reloaded.Save());
    copy.seek(0);
    EXPECT_EQ(damaged, copy.readAll());
}

// The store a full disk could not take stays as it was saved last, and the caller hears of it.
TEST_F(MessageManagerTest, AFullDiskKeepsTheLastSavedStore)
{
    SmallDisk disk;
    MOUNT_SMALL_DISK_OR_SKIP(disk, root_.File(QStringLiteral("disk")), 128);
    const QString path = root_.File(QStringLiteral("disk/Messages.bin"));
    manager_.Load(path);
    for (int i = 0; i < 10; ++i) {
        QSharedPointer<IncomingSimpleSmsMessage> sms(new IncomingSimpleSmsMessage());
        sms->SetContent(QStringLiteral("saved %1").arg(i));
        manager_.AddMessage(sms);
    }
    ASSERT_TRUE(manager_.Save());
    ASSERT_TRUE(disk.Fill());
    QSharedPointer<IncomingSimpleSmsMessage> late(new IncomingSimpleSmsMessage());
    late->SetContent(QStringLiteral("after the disk filled"));
    manager_.AddMessage(late);
    EXPECT_FALSE(manager_.Save());
    EXPECT_TRUE(Log().contains(QStringLiteral("MessageManager: could not save %1").arg(path))) << Log().toStdString();

    MessageManager reloaded;
    reloaded.Load(path);
    EXPECT_EQ(10u, reloaded.GetMessages().size());
    disk.Free();
    EXPECT_TRUE(manager_.Save());
    reloaded.Load(path);
    EXPECT_EQ(11u, reloaded.GetMessages().size());
}

// A message the store no longer holds is let go: what a save kept of it goes with it.
TEST_F(MessageManagerTest, ASavedMessageIsLetGoOnceRemoved)
{
    manager_.Load(path_);
    QSharedPointer<IncomingCustomMessage> custom(new IncomingCustomMessage());
    custom->SetContent(QStringLiteral("custom"));
    const QWeakPointer<IncomingCustomMessage> removed = custom;
    manager_.AddMessage(custom);
    ASSERT_TRUE(manager_.Save());
    manager_.RemoveMessage(custom->GetMessageId());
    custom.reset();
    ASSERT_TRUE(manager_.Save());
    EXPECT_TRUE(removed.isNull());
}

// A device's receipt is released only by a save that holds its message and reached the disk: the
// one its own event makes, else the next one that gets through.
TEST_F(MessageManagerTest, AReceiptWaitsForTheSaveThatHoldsItsMessage)
{
    SmallDisk disk;
    MOUNT_SMALL_DISK_OR_SKIP(disk, root_.File(QStringLiteral("disk")), 128);
    manager_.Load(root_.File(QStringLiteral("disk/Messages.bin")));
    bool saveOnAdd = true;
    subscriptions_.On(manager_.MessageAdded, [&](MessagePointer) {
        if (saveOnAdd)
            manager_.Save();
    });
    QStringList released;
    const auto add = [&](const QString& text) {
        QSharedPointer<IncomingSimpleSmsMessage> sms(new IncomingSimpleSmsMessage());
        sms->SetContent(text);
        return manager_.AddMessage(sms, MessageReceipt([&released, text] { released << text; }));
    };

    EXPECT_TRUE(add(QStringLiteral("saved at once")));
    EXPECT_EQ(QStringList{"saved at once"}, released);

    ASSERT_TRUE(disk.Fill());
    EXPECT_FALSE(add(QStringLiteral("full disk")));
    EXPECT_FALSE(manager_.Save());
    // Without a save of its own, a save made before it was stored does not count.
    saveOnAdd = false;
    disk.Free();
    EXPECT_FALSE(add(QStringLiteral("not saved yet")));
    EXPECT_EQ(QStringList{"saved at once"}, released);

    ASSERT_TRUE(manager_.Save());
    EXPECT_EQ((QStringList{"saved at once", "full disk", "not saved yet"}), released);
    ASSERT_TRUE(manager_.Save());
    EXPECT_EQ(3, released.size());
}

// Only a save whose snapshot was taken after the message was stored counts for its receipt: not
// one made before it (even in the adding event), nor an older one that commits after it.
TEST_F(MessageManagerTest, AReceiptCountsOnlyASaveTakenAfterItsMessage)
{
    manager_.Load(path_);
    QStringList released;
    const auto add = [&](const QString& text) {
        QSharedPointer<IncomingSimpleSmsMessage> sms(new IncomingSimpleSmsMessage());
        sms->SetContent(text);
        return manager_.AddMessage(sms, MessageReceipt([&released, text] { released << text; }));
    };

    ASSERT_TRUE(manager_.Save());
    EXPECT_FALSE(add(QStringLiteral("after a save")));

    bool saveWhileAdding = true;
    subscriptions_.On(manager_.MessageAdding, [&](MessagePointer) {
        if (saveWhileAdding) {
            EXPECT_TRUE(manager_.Save());
        }
    });
    EXPECT_FALSE(add(QStringLiteral("saved while adding")));
    saveWhileAdding = false;
    // The adding event's save put the first one on disk.
    EXPECT_EQ(QStringList{"after a save"}, released);

    Gate written, added;
    Tovik::Network::MessageStoreSaveAccess::HoldNextCommit(manager_, written, added);
    std::thread older([&] { EXPECT_TRUE(manager_.Save()); });
    ASSERT_TRUE(written.Wait());
    EXPECT_FALSE(add(QStringLiteral("while an older save commits")));
    added.Open();
    older.join();
    EXPECT_EQ((QStringList{"after a save", "saved while adding"}), released);

    ASSERT_TRUE(manager_.Save());
    EXPECT_EQ((QStringList{"after a save", "saved while adding", "while an older save commits"}), released);
}

// A modem hands a message over again when it kept it (a full disk, a deletion that did not reach
// it before it stopped, a restart): the store keeps one copy, raises nothing for the other, and
// releases the second receipt as soon as the stored copy is on disk.
TEST_F(MessageManagerTest, AMessageReadAgainIsStoredOnceAndItsReceiptFollowsTheStoredCopy)
{
    const QString blocked = root_.File(QStringLiteral("blocked/Messages.bin"));
    ASSERT_TRUE(QDir().mkpath(blocked)); // no save can put its file in place of a folder
    manager_.Load(blocked);
    subscriptions_.On(manager_.MessageAdded, [this](MessagePointer) { manager_.Save(); });
    subscriptions_.On(manager_.MessageUpdated, [this](MessagePointer) { manager_.Save(); });
    int adding = 0;
    subscriptions_.On(manager_.MessageAdding, [&adding](MessagePointer) { ++adding; });
    const auto sms = [](const char* text, int minute) {
        QSharedPointer<IncomingSimpleSmsMessage> m(new IncomingSimpleSmsMessage());
        m->SetDeviceId(QStringLiteral("dev"));
        m->SetAddress(QStringLiteral("+79991234567"));
        m->SetContent(QString::fromLatin1(text));
        m->SetTimeStamp(At(minute));
        return MessagePointer(m);
    };
    QStringList released;
    const auto receipt = [&released](const QString& name) {
        return MessageReceipt([&released, name] { released << name; });
    };

    // Read twice while the disk takes nothing: one copy, and both wait for it to reach the disk.
    EXPECT_FALSE(manager_.AddMessage(sms("held", 1), receipt(QStringLiteral("held"))));
    EXPECT_FALSE(manager_.AddMessage(sms("held", 1), receipt(QStringLiteral("held again"))));
    EXPECT_FALSE(manager_.AddMessage(Part("dev", 7, 1, 2, "part", 2), receipt(QStringLiteral("part"))));
    EXPECT_FALSE(manager_.AddMessage(Part("dev", 7, 1, 2, "part", 2), receipt(QStringLiteral("part again"))));
    EXPECT_EQ((QStringList{"Added 2 held", "Added 4 part???"}), events_);
    EXPECT_EQ(2, adding);
    EXPECT_EQ(QStringList(), released);

    ASSERT_TRUE(QDir().rmdir(blocked));
    ASSERT_TRUE(manager_.Save());
    EXPECT_EQ((QStringList{"held", "held again", "part", "part again"}), released);

    // Read again after a restart: released at once, by the message and by the device's list.
    MessageManager restarted;
    restarted.Load(blocked);
    Listen(restarted);
    events_.clear();
    released.clear();
    EXPECT_TRUE(restarted.AddMessage(sms("held", 1), receipt(QStringLiteral("after the restart"))));
    EXPECT_TRUE(restarted.ProcessDeviceMessageCacheInitialized(
        {sms("held", 1), Part("dev", 7, 1, 2, "part", 2)}, receipt(QStringLiteral("the list"))));
    EXPECT_EQ((QStringList{"after the restart", "the list"}), released);
    // Another text from the same sender in the same second is another message.
    EXPECT_FALSE(restarted.AddMessage(sms("other", 1), receipt(QStringLiteral("other"))));
    EXPECT_EQ(QStringList{"Added 2 other"}, events_);
    EXPECT_EQ(3u, restarted.GetMessages().size());

    // A loaded message removed stands for its own copy, and for no other text, as one stored since.
    for (const MessagePointer& m : restarted.GetMessages())
        if (m->GetContent() == QLatin1String("held"))
            restarted.RemoveMessage(m->GetMessageId());
    events_.clear();
    restarted.AddMessage(sms("held", 1), receipt(QStringLiteral("removed, read again")));
    restarted.AddMessage(sms("new", 1), receipt(QStringLiteral("new")));
    EXPECT_EQ(QStringList{"Added 2 new"}, events_);
}

// A long message's part read again before any save got through keeps its receipt until one does,
// as does a part of a message that is whole by now.
TEST_F(MessageManagerTest, APartReadAgainOnAFullDiskWaitsForTheSaveOfItsMessage)
{
    const QString blocked = root_.File(QStringLiteral("blocked/Messages.bin"));
    ASSERT_TRUE(QDir().mkpath(blocked));
    manager_.Load(blocked);
    subscriptions_.On(manager_.MessageAdded, [this](MessagePointer) { manager_.Save(); });
    subscriptions_.On(manager_.MessageUpdated, [this](MessagePointer) { manager_.Save(); });
    QStringList released;
    const auto receipt = [&released](const char* name) {
        return MessageReceipt([&released, name] { released << QString::fromLatin1(name); });
    };
    EXPECT_FALSE(manager_.AddMessage(Part("dev", 9, 1, 2, "one ", 1), receipt("part 1")));
    EXPECT_FALSE(manager_.AddMessage(Part("dev", 9, 1, 2, "one ", 1), receipt("part 1 again")));
    EXPECT_FALSE(manager_.AddMessage(Part("dev", 9, 2, 2, "two", 2), receipt("part 2")));
    EXPECT_FALSE(manager_.AddMessage(Part("dev", 9, 1, 2, "one ", 1), receipt("part 1 of the whole message")));
    EXPECT_EQ((QStringList{"Added 4 one ???", "Updated 2 one two"}), events_);
    EXPECT_EQ(QStringList(), released);

    ASSERT_TRUE(QDir().rmdir(blocked));
    ASSERT_TRUE(manager_.Save());
    EXPECT_EQ(4, released.size());
}

// Saves turn into bytes only what changed since the last one. Whatever changes a stored message
// (the manager's own paths, or a caller holding the object GetMessages handed out), the file must
// be what a write from nothing makes of the messages as they are.
TEST_F(MessageManagerTest, EverySaveWritesTheStoreAsItIsNow)
{
    manager_.Load(path_);
    QStringList ids;
    for (int i = 0; i < 3; ++i) {
        QSharedPointer<IncomingSimpleSmsMessage> sms(new IncomingSimpleSmsMessage());
        sms->SetContent(QStringLiteral("message %1").arg(i));
        ids << sms->GetMessageId();
        manager_.AddMessage(sms);
    }
    QSharedPointer<OutgoingSmsMessage> sent(new OutgoingSmsMessage());
    sent->SetSendingStatus(MESSAGE_SENDING_STATUS_Sending);
    sent->SetPartsCount(1);
    manager_.AddMessage(sent);
    const auto stored = [this](const QString& id) {
        for (const MessagePointer& m : manager_.GetMessages())
            if (m->GetMessageId() == id)
                return m;
        return MessagePointer();
    };
    struct StoreChange
    {
        const char* name;
        std::function<void()> change;
    };
    const StoreChange steps[] = {
        {"added", [] {}},
        {"marked read", [&] { manager_.UpdateMessageUnread(ids[0], false); }},
        {"sent", [&] { manager_.ProcessMessageSendingSucceeded(sent->GetMessageId(), 7); }},
        {"changed by a caller", [&] { stored(ids[1])->SetLabel(QStringLiteral("work")); }},
        {"updated with a new object", [&] {
             const MessagePointer copy = stored(ids[1])->Clone();
             copy->SetContent(QStringLiteral("edited"));
             manager_.UpdateMessage(copy);
         }},
        {"removed", [&] { manager_.RemoveMessage(ids[2]); }},
    };
    for (const StoreChange& step : steps) {
        step.change();
        ASSERT_TRUE(manager_.Save()) << step.name;
        Tovik::Network::Private::MessageStoreContent now;
        for (const MessagePointer& m : manager_.GetMessages())
            now.messages.insert(m->GetMessageId(), m);
        QFile file(path_);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << step.name;
        EXPECT_EQ(StoreBytesOf(now), file.readAll()) << step.name;
    }
}

// The store holds every message in clear: it is written for its owner only, also over a store
// that others could read.
TEST_F(MessageManagerTest, TheStoreIsWrittenForItsOwnerOnly)
{
    QFile old(path_);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    ASSERT_TRUE(old.setPermissions(
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    manager_.Load(path_);
    QSharedPointer<IncomingSimpleSmsMessage> sms(new IncomingSimpleSmsMessage());
    sms->SetContent(QStringLiteral("private"));
    manager_.AddMessage(sms);
    manager_.Save();
    EXPECT_EQ(QFile::permissions(path_) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(path_);
    manager_.Save();
    EXPECT_EQ(QFile::permissions(path_) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(MessageManagerTest, DeletionFromTheDeviceSavesAndAFailedSaveIsReported)
{
    manager_.Load(path_);
    manager_.ProcessMessageDeletedFromDeviceCache(Part("dev", 1, 1, 1, "gone"));
    EXPECT_TRUE(QFile::exists(path_));

    MessageManager elsewhere;
    elsewhere.Load(root_.File(QStringLiteral("no/such/folder/Messages.bin")));
    elsewhere.Save();
    EXPECT_TRUE(Log().contains(QStringLiteral("MessageManager: could not save")));
}

// A received message is saved on the device thread while a user's change is saved on another:
// whichever save puts its file in place last, the store on disk must keep the newer snapshot.
TEST_F(MessageManagerTest, AnOlderSaveFinishingLastDoesNotUndoANewerOne)
{
    manager_.Load(path_);
    QSharedPointer<IncomingSimpleSmsMessage> first(new IncomingSimpleSmsMessage());
    first->SetContent(QStringLiteral("first"));
    manager_.AddMessage(first);

    Gate olderWritten, newerDone;
    Tovik::Network::MessageStoreSaveAccess::HoldNextCommit(manager_, olderWritten, newerDone);
    bool olderSaved = false;
    std::thread older([&] { olderSaved = manager_.Save(); });
    ASSERT_TRUE(olderWritten.Wait());
    QSharedPointer<IncomingSimpleSmsMessage> second(new IncomingSimpleSmsMessage());
    second->SetContent(QStringLiteral("second"));
    manager_.AddMessage(second);
    const bool newerSaved = manager_.Save();
    newerDone.Open();
    older.join();
    EXPECT_TRUE(newerSaved);
    EXPECT_TRUE(olderSaved);

    MessageManager reloaded;
    reloaded.Load(path_);
    ASSERT_EQ(2u, reloaded.GetMessages().size());
    Tovik::Network::Private::MessageStoreContent both;
    for (const MessagePointer& m : manager_.GetMessages())
        both.messages.insert(m->GetMessageId(), m);
    ASSERT_EQ(2, both.messages.size());
    QFile file(path_);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(StoreBytesOf(both), file.readAll());
    // The older save's own file is gone, not left beside the store.
    lunetra_file_wait_released();
    EXPECT_EQ(
        QStringList(), QDir(root_.Path()).entryList({QStringLiteral("Messages.bin.*")}, QDir::Files | QDir::Hidden));
}

TEST(MessageStoreKillTest, SaveKilledMidwayLeavesAWholeStore)
{
    TestRoot root;
    const QString path = root.File(QStringLiteral("Messages.bin"));
    for (int attempt = 0; attempt < 5; ++attempt) {
        QProcess child;
        child.start(TestProgramPath(QStringLiteral("MessageStoreSaver")), {path});
        ASSERT_TRUE(child.waitForStarted(10000));
        // Let it get through a few saves (more on each attempt), then kill it wherever it is.
        QByteArray output;
        while (output.count("saved") < 2 + attempt * 3 && child.waitForReadyRead(20000))
            output += child.readAllStandardOutput();
        child.kill();
        ASSERT_TRUE(child.waitForFinished(20000));

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        Private::MessageStoreContent content;
        ASSERT_TRUE(Private::ReadMessageStore(file.readAll(), &content)) << "attempt " << attempt;
        EXPECT_TRUE(content.messages.isEmpty() || content.messages.size() == 200) << content.messages.size();
        // Whatever else a kill leaves (a write that did not end, an old store not yet released)
        // has the form the start-up removes.
        lunetra_file_remove_leftovers(QFile::encodeName(path).constData());
        EXPECT_EQ(QStringList({QStringLiteral("Messages.bin")}), QDir(root.Path()).entryList(QDir::Files | QDir::Hidden))
            << "attempt " << attempt;
    }
}

}
