#include "AtEngineFixture.h"

#include <algorithm>
#include <map>
#include <thread>

#include "Network/Messages/IncomingSimpleSmsMessage.h"
#include "Network/Private/Facilities/GsmUtils.h"

using namespace Tovik::Network;
using namespace Tovik::Network::Private::Facilities;
using AtModemSimulator::AtModem;
using AtModemSimulator::Profile;

namespace {

const QString Sender = QStringLiteral("0B919799214365F7"); // +79991234567

// An SMS-DELIVER with no service-centre address, "abc" in the 7-bit alphabet, received at 13:mm:30.
QString deliverPdu(int minute, const QString& firstOctet = QStringLiteral("04"),
    const QString& userData = QStringLiteral("03"
                                             "61F118"))
{
    const QString stamp = QStringLiteral("62217031") + QString::number(minute % 10) + QString::number(minute / 10)
        + QStringLiteral("0321");
    return QStringLiteral("00") + firstOctet + Sender + QStringLiteral("0000") + stamp + userData;
}

// Part `part` of a three-part message with reference A7.
QString partPdu(int minute, int part)
{
    return deliverPdu(minute, QStringLiteral("44"),
        QStringLiteral("0A"
                       "050003A7030")
            + QString::number(part) + QStringLiteral("C2E231"));
}

struct SmsEvents
{
    Recorder events;
    void Sent(QString id, int reference) { events.Add(QStringLiteral("Sent:%1:%2").arg(id).arg(reference)); }
    void Failed(QString id, int code) { events.Add(QStringLiteral("Failed:%1:%2").arg(id).arg(code)); }
    HeldReceipts held;
    void CacheInitialized(QStringList pdus, Tovik::Network::MessageReceipt receipt)
    {
        held.Take(receipt);
        events.Add(QStringLiteral("CacheInitialized:") + pdus.join(QLatin1Char(',')));
    }
    void Deleted(QSharedPointer<Message> message) { events.Add(QStringLiteral("Deleted:") + message->GetAddress()); }
};

class AtSmsEngineTest : public AtEngineTest
{
protected:
    bool OpenWithSms(Profile profile, const std::function<void(AtModem&)>& arrange = {}, bool cacheSubscriber = true)
    {
        using Tovik::System::Delegate;
        if (!Open(profile, arrange))
            return false;
        engine_->SmsSendingSucceeded += Delegate<void(QString, int)>(&sms_, &SmsEvents::Sent);
        engine_->SmsSendingFailed += Delegate<void(QString, int)>(&sms_, &SmsEvents::Failed);
        engine_->MessageDeletedFromCache += Delegate<void(QSharedPointer<Message>)>(&sms_, &SmsEvents::Deleted);
        if (cacheSubscriber)
            engine_->DeviceSmsCacheInitialized +=
                Delegate<void(QStringList, Tovik::Network::MessageReceipt)>(&sms_, &SmsEvents::CacheInitialized);
        return engine_->GetOperationState() == AT_DEVICE_OPERATION_STATE_Ready;
    }

    // Moves the clock until the recorder shows `text`: an exchange may be waiting out a time-out.
    bool AdvanceUntil(Recorder& recorder, const QString& prefix)
    {
        for (int step = 0; step < 40; ++step) {
            if (recorder.WaitForPrefix(prefix, 500))
                return true;
            Platform::Clock::Advance(5000);
        }
        return false;
    }

    // Returns once a whole poll that began after the call has passed its store step. A poll may be
    // running already (the first one starts right after the initialisation), so that takes two
    // polls reaching the operator query, which follows the store.
    // An exchange that waits out its time-out holds the poll until the clock has moved past it:
    // `waitMs` is how long each step waits for the poll before it moves the clock again.
    void PollStore(int waitMs = 10000, int steps = 10)
    {
        const auto count = [this] { return CommandCount("AT+COPS=3,2"); };
        const int before = count();
        for (int i = 0; i < steps && count() < before + 2; ++i) {
            const int now = count();
            Poll();
            modem_->WaitForTranscript(
                [now](const std::vector<AtModem::TranscriptEntry>& entries) {
                    int n = 0;
                    for (const auto& e : entries)
                        n += AtModemSimulator::CommandMatches("AT+COPS=3,2", e.text) ? 1 : 0;
                    return n > now;
                },
                waitMs);
        }
        ASSERT_GE(count(), before + 2);
    }

    // The sending events among the recorded ones (a poll may announce the store meanwhile).
    static QStringList OutcomesOf(const QStringList& items)
    {
        QStringList outcomes;
        for (const QString& item : items) {
            if (item.startsWith(QLatin1String("Sent:")) || item.startsWith(QLatin1String("Failed:")))
                outcomes << item;
        }
        return outcomes;
    }
    QStringList Outcomes() const { return OutcomesOf(sms_.events.Items()); }

    int PduCount() const
    {
        int n = 0;
        for (const auto& entry : modem_->Transcript())
            n += entry.kind == AtModem::TranscriptEntry::Kind::Pdu ? 1 : 0;
        return n;
    }

    SmsEvents sms_;
};

} // namespace

// Encode, +CMGS with the octet length and the prompt, the reference back, then the delivery report
// of that reference arriving as +CDS.
TEST_F(AtSmsEngineTest, SendsOneAndThreePartsAndTakesTheirReports)
{
    ASSERT_TRUE(OpenWithSms(Profile::Huawei, [](AtModem& m) { m.SetNextMessageReference(17); }));
    const QStringList single =
        GsmUtils::EncodeSubmit({QStringLiteral("+79991234567"), QStringLiteral("hello"), 5, true});
    const QStringList three =
        GsmUtils::EncodeSubmit({QStringLiteral("+79991234567"), QString(400, QLatin1Char('x')), 6, true});
    ASSERT_EQ(single.size(), 1);
    ASSERT_EQ(three.size(), 3);

    QStringList sent = single + three;
    for (int i = 0; i < sent.size(); ++i)
        engine_->SendSms(sent[i], QStringLiteral("m%1").arg(i));
    ASSERT_TRUE(sms_.events.WaitFor([](const QStringList& items) { return OutcomesOf(items).size() == 4; }));
    EXPECT_EQ(Outcomes(), QStringList({"Sent:m0:17", "Sent:m1:18", "Sent:m2:19", "Sent:m3:20"}));
    std::vector<std::string> expected;
    // The length announced is the PDU's octets without the service-centre length octet.
    std::map<int, int> lengths;
    for (const QString& pdu : sent) {
        expected.push_back(pdu.toStdString());
        ++lengths[pdu.size() / 2 - 1];
    }
    for (const auto& length : lengths)
        EXPECT_EQ(CommandCount("AT+CMGS=" + std::to_string(length.first)), length.second);
    EXPECT_EQ(CommandCount("AT+CMGS=*"), sent.size());
    EXPECT_EQ(modem_->SentPdus(), expected);

    for (int reference : {17, 20}) {
        const QString report = statusReportPdu(reference);
        modem_->SendStatusReport(report.toStdString());
        Poll();
        ASSERT_TRUE(events_.events.WaitForItem(QStringLiteral("SmsReceived:") + report));
        const auto decoded = GsmUtils::DecodeSmsPdu(report);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->type, GsmUtils::MESSAGE_TYPE_StatusReport);
        EXPECT_EQ(decoded->reference, reference);
    }
}

// A modem that another program left in phase 2+ (+CSMS=1) routes no more delivery reports after
// one that was not acknowledged: the engine sets phase 2, or, where the modem refuses it,
// acknowledges each report; a modem in phase 2 gets no acknowledgement it does not expect.
TEST_F(AtSmsEngineTest, DeliveryReportsKeepComingWhateverPhaseTheModemWasLeftIn)
{
    const struct
    {
        const char* name;
        bool leftInPhase2Plus;
        bool refusesPhase2;
        int acknowledgements;
    } cases[] = {
        {"left in phase 2+", true, false, 0},
        {"keeps phase 2+", true, true, 3},
        {"in phase 2", false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(OpenWithSms(Profile::Huawei, [&c](AtModem& m) {
            ModemPort other;
            ASSERT_TRUE(other.Open(m.PortPath()));
            if (c.leftInPhase2Plus) {
                EXPECT_EQ(other.Command("AT+CSMS=1"), "AT+CSMS=1\r\r\n+CSMS: 1,1,1\r\n\r\nOK\r\n");
            }
            if (c.refusesPhase2)
                m.SetCommandError("AT+CSMS=0", AtModem::ErrorKind::Cms, 303);
        }));
        PollStore(); // the store as it was at the start is announced
        // Received messages are read from the store, which routing does not touch.
        for (int reference : {21, 22, 23}) {
            const QString report = statusReportPdu(reference);
            const QString message = deliverPdu(reference);
            modem_->SendStatusReport(report.toStdString());
            modem_->DeliverSms(message.toStdString());
            Poll();
            EXPECT_TRUE(events_.events.WaitForItem(QStringLiteral("SmsReceived:") + report)) << reference;
            EXPECT_TRUE(events_.events.WaitForItem(QStringLiteral("SmsReceived:") + message)) << reference;
        }
        // An acknowledgement follows its report's event; anything the engine writes later comes
        // after it.
        const size_t written = modem_->Transcript().size();
        Poll();
        EXPECT_TRUE(modem_->WaitForTranscript(
            [&](const std::vector<AtModem::TranscriptEntry>& t) {
                const auto acknowledgements = std::count_if(
                    t.begin(), t.end(), [](const AtModem::TranscriptEntry& e) { return e.text == "AT+CNMA"; });
                return t.size() > written && acknowledgements >= c.acknowledgements;
            },
            10000));
        EXPECT_EQ(CommandCount("AT+CSMS=0"), 1);
        EXPECT_EQ(CommandCount("AT+CNMA"), c.acknowledgements);
        engine_.reset();
        modem_.reset();
        events_.events.Clear();
    }
}

// Every way a send can go wrong ends in the sending-failed event, and the next send is not
// confused by what the modem said too late.
TEST_F(AtSmsEngineTest, FailedSendsEndInSendingFailed)
{
    const struct
    {
        const char* name;
        std::function<void(AtModem&)> arrange;
        QString pdu;
        const char* event;
        bool pduWritten;
        bool commandWritten;
    } cases[] = {
        {"+CMS ERROR instead of the prompt",
            [](AtModem& m) { m.SetCommandError("AT+CMGS=*", AtModem::ErrorKind::Cms, 330); }, QString(),
            "Failed:id:330", false, true},
        {"+CMS ERROR after Ctrl-Z", [](AtModem& m) { m.SetSubmitOutcome(AtModem::SubmitOutcome::CmsError, 38); },
            QString(), "Failed:id:38", true, true},
        {"+CMGS after the time-out", [](AtModem& m) { m.SetSubmitOutcome(AtModem::SubmitOutcome::Late); }, QString(),
            "Failed:id:500", true, true},
        {"no prompt", [](AtModem& m) { m.SetSilent("AT+CMGS=*", true); }, QString(), "Failed:id:500", false, true},
        {"a PDU that could carry a command", [](AtModem&) {},
            QStringLiteral("0011\x1a"
                           "AT+CFUN=0\r"),
            "Failed:id:500", false, false},
    };
    const QString good = GsmUtils::EncodeSubmit({QStringLiteral("0123"), QStringLiteral("abc"), 7, false})[0];
    ASSERT_TRUE(OpenWithSms(Profile::WqKavo, [](AtModem& m) { m.SetNextMessageReference(40); }));
    int reference = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*modem_);
        sms_.events.Clear();
        const int commands = CommandCount("AT+CMGS=*");
        const int pdus = PduCount();
        engine_->SendSms(c.pdu.isEmpty() ? good : c.pdu, QStringLiteral("id"));
        ASSERT_TRUE(AdvanceUntil(sms_.events, QStringLiteral("Failed:")));
        EXPECT_EQ(Outcomes(), QStringList{QString::fromLatin1(c.event)});
        EXPECT_EQ(PduCount() > pdus, c.pduWritten);
        EXPECT_EQ(CommandCount("AT+CMGS=*") > commands, c.commandWritten);
        EXPECT_EQ(CommandCount("AT+CFUN=0"), 0);
        if (c.pduWritten)
            reference += QString::fromLatin1(c.event).endsWith(QLatin1String(":500")) ? 1 : 0;

        // The modem works again; whatever it held back arrives before the next send.
        modem_->SetSubmitOutcome(AtModem::SubmitOutcome::Accept);
        modem_->ClearCommandError("AT+CMGS=*");
        modem_->SetSilent("AT+CMGS=*", false);
        modem_->ReleaseLateReplies();
        sms_.events.Clear();
        engine_->SendSms(good, QStringLiteral("next"));
        ASSERT_TRUE(AdvanceUntil(sms_.events, QStringLiteral("Sent:")));
        EXPECT_EQ(Outcomes(), QStringList{QStringLiteral("Sent:next:%1").arg(reference)});
        ++reference;
    }
}

// The first poll announces the read messages as the cache and each unread one as received, then
// trims the store to min(total - 3, 10) by deleting the oldest; unless nobody took the messages.
TEST_F(AtSmsEngineTest, FirstPollAnnouncesTheStoreAndTrimsIt)
{
    const struct
    {
        const char* name;
        int total;
        int stored;
        bool cacheSubscriber;
        int left;
    } cases[] = {
        {"store of 20", 20, 12, true, 10},
        {"store of 8", 8, 7, true, 5},
        {"nobody takes the cache", 8, 7, false, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sms_.events.Clear();
        events_.events.Clear();
        // Stored newest first, so that store order is not key order; every third one is unread.
        QStringList read;
        QStringList unread;
        ASSERT_TRUE(OpenWithSms(
            Profile::Dravo,
            [&](AtModem& m) {
                m.SetStoreCapacity(c.total);
                for (int minute = c.stored; minute >= 1; --minute) {
                    const bool isUnread = minute % 3 == 0;
                    m.StoreSms(deliverPdu(minute).toStdString(), isUnread ? 0 : 1);
                    (isUnread ? unread : read).prepend(deliverPdu(minute));
                }
            },
            c.cacheSubscriber));
        PollStore();
        if (c.cacheSubscriber) {
            EXPECT_EQ(
                sms_.events.Items(), QStringList{QStringLiteral("CacheInitialized:") + read.join(QLatin1Char(','))});
        }
        QStringList received;
        for (const QString& pdu : unread)
            received << QStringLiteral("SmsReceived:") + pdu;
        EXPECT_EQ(events_.events.Items().filter(QStringLiteral("SmsReceived:")), received);

        const auto store = modem_->StoredMessages();
        ASSERT_EQ(int(store.size()), c.left);
        // What is left are the newest, in store order.
        std::vector<std::string> newest;
        for (int minute = c.stored; minute > c.stored - c.left; --minute)
            newest.push_back(deliverPdu(minute).toStdString());
        std::vector<std::string> kept;
        for (const auto& sms : store)
            kept.push_back(sms.pdu);
        EXPECT_EQ(kept, newest);
        if (!c.cacheSubscriber) {
            EXPECT_TRUE(ProcessLog().contains(QLatin1String("the SMS store is not trimmed")));
        }
        engine_.reset();
        modem_.reset();
    }
}

// Trimming deletes only what was kept: messages read while they could not be saved stay on the
// modem, and the oldest of them go on the first poll after they were kept.
TEST_F(AtSmsEngineTest, TrimmingWaitsUntilTheMessagesAreKept)
{
    sms_.held.hold = true;
    events_.held.hold = true;
    ASSERT_TRUE(OpenWithSms(Profile::Dravo, [&](AtModem& m) {
        m.SetStoreCapacity(20); // keeps 10
        for (int minute = 12; minute >= 1; --minute)
            m.StoreSms(deliverPdu(minute).toStdString(), minute % 3 == 0 ? 0 : 1);
    }));
    PollStore();
    ASSERT_EQ(sms_.events.Items().size(), 1u);
    EXPECT_EQ(modem_->StoredMessages().size(), 12u);
    EXPECT_EQ(CommandCount("AT+CMGD=*"), 0);

    sms_.held.ReleaseAll();
    events_.held.ReleaseAll();
    PollStore();
    std::vector<std::string> left;
    for (const auto& sms : modem_->StoredMessages())
        left.push_back(sms.pdu);
    std::vector<std::string> newest;
    for (int minute = 12; minute >= 3; --minute)
        newest.push_back(deliverPdu(minute).toStdString());
    EXPECT_EQ(left, newest);
    EXPECT_EQ(CommandCount("AT+CMGD=*"), 2);
}

// A full store is read whatever its first index (SIM records are numbered from 1), so that it
// is announced and trimmed and takes new messages again.
TEST_F(AtSmsEngineTest, FullStoreIsReadWhateverItsFirstIndex)
{
    for (const int first : {0, 1}) {
        SCOPED_TRACE(first);
        sms_.events.Clear();
        events_.events.Clear();
        ASSERT_TRUE(OpenWithSms(Profile::Dravo, [&](AtModem& m) {
            m.SetStoreFirstIndex(first);
            m.SetStoreCapacity(2);
            m.StoreSms(deliverPdu(1).toStdString(), 1);
            m.StoreSms(deliverPdu(2).toStdString(), 0);
        }));
        PollStore();
        EXPECT_EQ(sms_.events.Items(), QStringList{QStringLiteral("CacheInitialized:") + deliverPdu(1)});
        EXPECT_EQ(
            events_.events.Items().filter(QStringLiteral("SmsReceived:")), QStringList{"SmsReceived:" + deliverPdu(2)});
        EXPECT_FALSE(ProcessLog().contains(QLatin1String("the read SMS count is different")));
        // A store of two keeps none: both went, by the indexes the modem gave them.
        EXPECT_TRUE(modem_->StoredMessages().empty());
        EXPECT_EQ(CommandCount(QStringLiteral("AT+CMGD=%1").arg(first).toStdString()), 1);
        EXPECT_EQ(CommandCount(QStringLiteral("AT+CMGD=%1").arg(first + 1).toStdString()), 1);
        EXPECT_EQ(modem_->DeliverSms(deliverPdu(3).toStdString()), first);
        engine_.reset();
        modem_.reset();
    }
}

// "hello" from +79991234567 received 2026-12-28 13:05:30 +03:00, as TS 23.040 codes an
// SMS-DELIVER (7-bit alphabet), behind a service-centre address; 24 octets after it.
const std::string HelloPdu = "07919761989901F0"
                             "04"
                             "0B919799214365F7"
                             "00"
                             "00"
                             "62218231500321"
                             "05"
                             "E8329BFD06";
// The modem's whole reply to AT+CMGR for it, unread (TS 27.005 3.4.3, V.250 framing).
const std::string HelloReply = "\r\n+CMGR: 0,,24\r\n" + HelloPdu + "\r\n\r\nOK\r\n";
// A delivered-status report of message 42 and its +CDS header (25 octets).
const std::string Report = "00062A0B919799214365F7622170318503216221703195032100";

// A modem may go quiet anywhere in a reply, between the header and its PDU above all, for as long
// as it likes: the stored SMS is read whole all the same, and the read ends at its final result.
TEST_F(AtSmsEngineTest, StoredSmsIsReadWhereverItsReplyPauses)
{
    const auto message = GsmUtils::DecodeSms(QString::fromStdString(HelloPdu));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->GetContent(), QStringLiteral("hello"));
    EXPECT_EQ(message->GetAddress(), QStringLiteral("+79991234567"));

    const size_t headerCr = HelloReply.find("\r\n0791");
    const size_t pduCr = HelloReply.find("\r\n\r\nOK");
    const struct
    {
        const char* name;
        size_t offset; // the pause falls after this many bytes of the reply
    } positions[] = {
        {"before the header's last character", headerCr - 1},
        {"before the header's CR", headerCr},
        {"between the header's CR and LF", headerCr + 1},
        {"before the first PDU byte", headerCr + 2},
        {"after the first PDU byte", headerCr + 3},
        {"before the PDU's CR", pduCr},
        {"before the final result", pduCr + 2},
    };
    // Shorter than the engine's wait for the rest of a line, and long enough to span several reads.
    for (const int pauseMs : {100, 1200}) {
        for (const auto& p : positions) {
            SCOPED_TRACE(std::string(p.name) + ", " + std::to_string(pauseMs) + " ms");
            events_.events.Clear();
            const int logFrom = ProcessLog().size();
            ASSERT_TRUE(OpenWithSms(Profile::Huawei, [&](AtModem& m) {
                m.StoreSms(HelloPdu, 0);
                m.SetReplyPause("AT+CMGR=*", p.offset, pauseMs);
            }));
            PollStore();
            EXPECT_EQ(events_.events.Items().filter(QStringLiteral("SmsReceived:")),
                QStringList{QStringLiteral("SmsReceived:") + QString::fromStdString(HelloPdu)});
            const QString log = ProcessLog().mid(logFrom);
            EXPECT_FALSE(log.contains(QLatin1String("the read SMS count is different"))) << log.toStdString();
            EXPECT_FALSE(log.contains(QLatin1String("AT+CMGR=0: no OK reply"))) << log.toStdString();
            EXPECT_EQ(CommandCount("AT+CMGR=*"), 1);
            engine_.reset();
            modem_.reset();
        }
    }
}

// A header whose PDU never comes, before a final result or a time-out, makes no message: the
// poll goes on, the modem keeps its copy, what follows the final result is what it is (a status
// report whose PDU comes late), and once the modem answers whole the slot reads as it should.
TEST_F(AtSmsEngineTest, HeaderWithoutItsPduMakesNoMessage)
{
    const struct
    {
        const char* name;
        std::vector<std::string> reply;
    } cases[] = {
        {"OK", {"+CMGR: 0,,24", "OK", "+CDS: 25", Report}},
        {"ERROR", {"+CMGR: 0,,24", "ERROR", "+CDS: 25", Report}},
        {"+CMS ERROR", {"+CMGR: 0,,24", "+CMS ERROR: 500", "+CDS: 25", Report}},
        {"time-out", {"+CMGR: 0,,24"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events_.events.Clear();
        const int logFrom = ProcessLog().size();
        const bool withReport = c.reply.size() > 1;
        // Between the report's header and its PDU, longer than the engine waits for a line.
        std::string bytes;
        for (const std::string& line : c.reply)
            bytes += "\r\n" + line + "\r\n";
        ASSERT_TRUE(OpenWithSms(Profile::Huawei, [&](AtModem& m) {
            m.StoreSms(HelloPdu, 0);
            m.SetReply("AT+CMGR=0", c.reply);
            if (withReport)
                m.SetReplyPause("AT+CMGR=0", bytes.find(Report) - 2, 700);
        }));
        PollStore(300, 60);
        QStringList received = events_.events.Items().filter(QStringLiteral("SmsReceived:"));
        if (withReport) {
            ASSERT_TRUE(AdvanceUntil(events_.events, QStringLiteral("SmsReceived:")));
            // Every read of the slot brings the report again.
            received = events_.events.Items().filter(QStringLiteral("SmsReceived:"));
            EXPECT_EQ(received.count(QStringLiteral("SmsReceived:") + QString::fromStdString(Report)), received.size())
                << received.join(QLatin1Char(' ')).toStdString();
        } else {
            EXPECT_EQ(received, QStringList());
        }
        EXPECT_FALSE(ProcessLog().mid(logFrom).contains(QLatin1String("cannot be decoded")));
        ASSERT_EQ(modem_->StoredMessages().size(), 1u);
        EXPECT_EQ(modem_->StoredMessages()[0].pdu, HelloPdu);

        events_.events.Clear();
        modem_->SetReplyPause("AT+CMGR=0", bytes.find(Report) - 2, 0);
        modem_->SetReply("AT+CMGR=0", {"+CMGR: 0,,24", HelloPdu, "OK"});
        ASSERT_TRUE(AdvanceUntil(events_.events, QStringLiteral("SmsReceived:") + QString::fromStdString(HelloPdu)));
        engine_.reset();
        modem_.reset();
    }
}

// A modem that stops inside the PDU of a delivery report for longer than a read lasts, while the
// engine is idle between its polls: the report arrives once and whole.
TEST_F(AtSmsEngineTest, StatusReportThatPausesInsideItsPduArrivesWhole)
{
    ASSERT_TRUE(OpenWithSms(Profile::Huawei));
    events_.events.Clear();
    // After "\r\n+CDS: 25\r\n" and 18 characters of the PDU.
    modem_->SetUnsolicitedPause(30, 1200);
    std::atomic<bool> sent{false};
    std::thread writer([&] {
        modem_->SendStatusReport(Report);
        sent = true;
    });
    // Polls a second apart on the engine's clock, well inside the life of a piece.
    for (int step = 0; step < 40; ++step) {
        Poll();
        if (events_.events.WaitForPrefix(QStringLiteral("SmsReceived:"), 200) && sent)
            break;
    }
    writer.join();
    PollStore();
    EXPECT_EQ(events_.events.Items().filter(QStringLiteral("SmsReceived:")).join(QLatin1Char(' ')).toStdString(),
        "SmsReceived:" + Report);
}

// Later polls read the store only when its count moved and announce only what is new.
TEST_F(AtSmsEngineTest, LaterPollsAnnounceOnlyNewMessages)
{
    ASSERT_TRUE(OpenWithSms(Profile::ArvelleLteBrisk, [](AtModem& m) {
        m.StoreSms(deliverPdu(1).toStdString(), 1);
        m.StoreSms(deliverPdu(2).toStdString(), 0);
    }));
    PollStore();
    ASSERT_EQ(sms_.events.Items(), QStringList{QStringLiteral("CacheInitialized:") + deliverPdu(1)});
    ASSERT_EQ(
        events_.events.Items().filter(QStringLiteral("SmsReceived:")), QStringList{"SmsReceived:" + deliverPdu(2)});

    const int reads = CommandCount("AT+CMGR=*");
    PollStore();
    EXPECT_EQ(CommandCount("AT+CMGR=*"), reads);

    // A message read elsewhere and one new unread one.
    modem_->StoreSms(deliverPdu(3).toStdString(), 1);
    modem_->DeliverSms(deliverPdu(4).toStdString());
    events_.events.Clear();
    PollStore();
    EXPECT_EQ(events_.events.Items().filter(QStringLiteral("SmsReceived:")),
        QStringList({"SmsReceived:" + deliverPdu(4), "SmsReceived:" + deliverPdu(3)}));
    EXPECT_EQ(sms_.events.Items().size(), 1);
}

// A PDU that does not decode and an SMS-SUBMIT left in the store are remembered by index and left
// alone: the first poll completes, later polls do not read the store again, and trimming runs.
TEST_F(AtSmsEngineTest, UndecodableStoredPdusAreSkippedOnce)
{
    const QString submit = GsmUtils::EncodeSubmit({QStringLiteral("0123"), QStringLiteral("abc"), 7, false})[0];
    ASSERT_TRUE(OpenWithSms(Profile::Huawei, [&](AtModem& m) {
        m.SetStoreCapacity(7); // keeps 4
        m.StoreSms(deliverPdu(1).toStdString(), 1);
        m.StoreSms(submit.toStdString(), 3);
        m.StoreSms("0004AB", 1);
        m.StoreSms(deliverPdu(2).toStdString(), 1);
        m.StoreSms(deliverPdu(3).toStdString(), 1);
    }));
    PollStore();
    EXPECT_EQ(sms_.events.Items(),
        QStringList{QStringLiteral("CacheInitialized:%1,%2,%3").arg(deliverPdu(1), deliverPdu(2), deliverPdu(3))});
    std::vector<std::string> left;
    for (const auto& sms : modem_->StoredMessages())
        left.push_back(sms.pdu);
    EXPECT_EQ(left,
        std::vector<std::string>(
            {submit.toStdString(), "0004AB", deliverPdu(2).toStdString(), deliverPdu(3).toStdString()}));

    const int reads = CommandCount("AT+CMGR=*");
    PollStore();
    PollStore();
    EXPECT_EQ(CommandCount("AT+CMGR=*"), reads);
    EXPECT_EQ(ProcessLog().count(QLatin1String("cannot be decoded")), 2);
}

// Deleting a three-part message deletes each cached part from the modem.
TEST_F(AtSmsEngineTest, DeletesEveryStoredPartOfAMessage)
{
    ASSERT_TRUE(OpenWithSms(Profile::DravoIcera, [](AtModem& m) {
        m.StoreSms(deliverPdu(9).toStdString(), 1);
        for (int part = 1; part <= 3; ++part)
            m.StoreSms(partPdu(part, part).toStdString(), 1);
    }));
    PollStore();
    ASSERT_EQ(sms_.events.Items().size(), 1);

    auto message = QSharedPointer<Messages::IncomingSimpleSmsMessage>::create();
    message->SetAddress(QStringLiteral("+79991234567"));
    message->SetMessageReference(0xA7);
    message->SetPartsCount(3);
    for (int part = 1; part <= 3; ++part)
        message->SetPartTimeStamp(quint8(part - 1), GsmUtils::DecodeSms(partPdu(part, part))->GetTimeStamp());
    message->SetTimeStamp(message->GetPartTimeStamp(0));
    engine_->DeleteMessageFromCache(message);
    ASSERT_TRUE(sms_.events.WaitForItem(QStringLiteral("Deleted:+79991234567")));
    EXPECT_EQ(CommandCount("AT+CMGD=*"), 3);
    ASSERT_EQ(modem_->StoredMessages().size(), 1u);
    EXPECT_EQ(modem_->StoredMessages()[0].pdu, deliverPdu(9).toStdString());

    // The cache no longer holds them: a second deletion sends nothing.
    sms_.events.Clear();
    engine_->DeleteMessageFromCache(message);
    ASSERT_TRUE(sms_.events.WaitForItem(QStringLiteral("Deleted:+79991234567")));
    EXPECT_EQ(CommandCount("AT+CMGD=*"), 3);
}

// A message's key (sender, second, reference, part) is all the engine knows of a message to delete:
// the store hands it over without its text. A slot under that key whose message is not on disk yet
// may be another message of the same second, so it stays until it is kept; the deletion is done,
// and announced, once no slot under its keys is left.
TEST_F(AtSmsEngineTest, DeletingAMessageLeavesSlotsUnderItsKeyUntilTheyAreKept)
{
    const auto text = [](const char* t) {
        const QString content = QString::fromLatin1(t);
        return deliverPdu(7, QStringLiteral("04"),
            GsmUtils::GetOctet(quint8(GsmUtils::GetTextLengthFor7Bit(content))) + GsmUtils::Encode7Bit(content, 0));
    };
    const QString purchase = text("Purchase 100.00");
    const QString balance = text("Balance 900.00");
    const QString other = deliverPdu(9);
    // As the store hands a removed message over: blanked.
    const auto removed = [](const QString& pdu) {
        const QSharedPointer<Message> message = GsmUtils::DecodeSms(pdu);
        message->SetContent(QString());
        return message;
    };
    const auto longMessage = [] {
        auto message = QSharedPointer<Messages::IncomingSimpleSmsMessage>::create();
        message->SetAddress(QStringLiteral("+79991234567"));
        message->SetMessageReference(0xA7);
        message->SetPartsCount(3);
        for (int part = 1; part <= 3; ++part)
            message->SetPartTimeStamp(quint8(part - 1), GsmUtils::DecodeSms(partPdu(part, part))->GetTimeStamp());
        message->SetTimeStamp(message->GetPartTimeStamp(0));
        return QSharedPointer<Message>(message);
    };
    const struct
    {
        const char* name;
        QStringList kept;    // on disk when the deletion comes
        QStringList waiting; // not yet
        QSharedPointer<Message> message;
        QStringList leftAtOnce; // on the SIM after the deletion, before the waiting ones are kept
    } cases[] = {
        {"another message of its second waits", {purchase, other}, {balance}, removed(purchase), {balance, other}},
        {"the message itself waits", {balance, other}, {purchase}, removed(purchase), {purchase, other}},
        {"a part of a long message waits", {partPdu(1, 1), partPdu(2, 2), other}, {partPdu(3, 3)}, longMessage(),
            {partPdu(3, 3), other}},
        {"a copy in a second slot waits", {purchase, other}, {purchase}, removed(purchase), {purchase, other}},
        {"a status report", {statusReportPdu(0x21), other}, {}, GsmUtils::DecodeSms(statusReportPdu(0x21)), {other}},
        {"nothing of it on the SIM", {other}, {}, removed(purchase), {other}},
    };
    const auto sorted = [](QStringList list) {
        list.sort();
        return list.join(QLatin1Char(' ')).toStdString();
    };
    const auto sim = [this, &sorted] {
        QStringList pdus;
        for (const auto& sms : modem_->StoredMessages())
            pdus << QString::fromStdString(sms.pdu);
        return sorted(pdus);
    };
    const QString deleted = QStringLiteral("Deleted:+79991234567");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sms_.events.Clear();
        events_.events.Clear();
        events_.held.hold = false;
        ASSERT_TRUE(OpenWithSms(Profile::Huawei, [&](AtModem& m) {
            m.SetStoreCapacity(20);
            for (const QString& pdu : c.kept)
                m.StoreSms(pdu.toStdString(), 1);
        }));
        PollStore();
        events_.held.hold = true;
        for (const QString& pdu : c.waiting)
            ASSERT_GE(modem_->DeliverSms(pdu.toStdString()), 0);
        PollStore();
        ASSERT_EQ(events_.events.Items().filter(QStringLiteral("SmsReceived:")).size(), c.waiting.size());

        engine_->DeleteMessageFromCache(c.message);
        PollStore(); // the deletion runs before the poll on the worker
        EXPECT_EQ(sim(), sorted(c.leftAtOnce));
        EXPECT_EQ(sms_.events.Items().contains(deleted), c.waiting.isEmpty());

        // Once kept, the waiting slots go too, and the deletion is announced once.
        events_.held.ReleaseAll();
        PollStore();
        EXPECT_EQ(sim(), other.toStdString());
        EXPECT_EQ(sms_.events.Items().count(deleted), 1);
        PollStore();
        EXPECT_EQ(sms_.events.Items().count(deleted), 1);
        engine_.reset();
        modem_.reset();
    }
}

// One PDU in two slots of the store is two messages: the store still reads whole, so later
// messages are announced, and deleting the message clears both slots.
TEST_F(AtSmsEngineTest, TheSamePduInTwoSlotsIsTwoMessages)
{
    ASSERT_TRUE(OpenWithSms(Profile::Huawei, [](AtModem& m) {
        m.StoreSms(deliverPdu(1).toStdString(), 1);
        m.StoreSms(deliverPdu(1).toStdString(), 1);
    }));
    PollStore();
    EXPECT_EQ(sms_.events.Items(), QStringList{QStringLiteral("CacheInitialized:%1,%1").arg(deliverPdu(1))});

    modem_->DeliverSms(deliverPdu(2).toStdString());
    PollStore();
    EXPECT_EQ(events_.events.Items().filter(QStringLiteral("SmsReceived:")),
        QStringList{QStringLiteral("SmsReceived:") + deliverPdu(2)});
    EXPECT_FALSE(ProcessLog().contains(QLatin1String("the read SMS count is different")));

    sms_.events.Clear();
    engine_->DeleteMessageFromCache(GsmUtils::DecodeSms(deliverPdu(1)));
    ASSERT_TRUE(sms_.events.WaitForItem(QStringLiteral("Deleted:+79991234567")));
    ASSERT_EQ(modem_->StoredMessages().size(), 1u);
    EXPECT_EQ(modem_->StoredMessages()[0].pdu, deliverPdu(2).toStdString());
}

TEST_F(AtSmsEngineTest, CellBroadcastPagesArriveInOrder)
{
    ASSERT_TRUE(OpenWithSms(Profile::WqKavo));
    QStringList pages;
    for (int page = 1; page <= 3; ++page) {
        // Serial, message id 0x0032, DCS 0x0F, page p of 3, then 82 octets of text.
        pages << QStringLiteral("40000032"
                                "0F%1")
                     .arg(0x10 * page + 3, 2, 16, QLatin1Char('0'))
                     .toUpper()
                + QString(164, QLatin1Char('A'));
        modem_->SendCellBroadcast(pages.last().toStdString());
    }
    Poll();
    ASSERT_TRUE(
        events_.events.WaitFor([](const QStringList& items) { return items.filter("CbsReceived:").size() == 3; }));
    QStringList expected;
    for (const QString& page : pages)
        expected << QStringLiteral("CbsReceived:") + page;
    EXPECT_EQ(events_.events.Items().filter(QStringLiteral("CbsReceived:")), expected);
}

// A modem that never answers AT+CSMS=0 is waited for once: a later open of the engine on it sends
// it no more and waits for nothing (the manual clock stands still), and its reports are
// acknowledged, as it may be left in phase 2+. A modem that answers is asked at each open.
TEST_F(AtSmsEngineTest, AModemSilentToThePhaseChoiceIsWaitedForOnce)
{
    StartModem(Profile::Huawei);
    {
        ModemPort other;
        ASSERT_TRUE(other.Open(modem_->PortPath()));
        EXPECT_EQ(other.Command("AT+CSMS=1"), "AT+CSMS=1\r\r\n+CSMS: 1,1,1\r\n\r\nOK\r\n");
    }
    modem_->SetSilent("AT+CSMS=0", true);
    CreateEngine();
    // Opens the engine on its worker; the clock moves only while `moveClock` says so, and, should
    // the open not end by itself, afterwards to let it end.
    const auto open = [this](Profile profile, const std::function<bool()>& moveClock) {
        std::atomic<bool> done{false};
        bool opened = false;
        const QString port = FindAtPort(Dialect(profile).deviceModel);
        std::thread opener([&] {
            opened = engine_->OpenDevice(port, Dialect(profile).model);
            done = true;
        });
        QDeadlineTimer deadline(20000);
        while (!done && !deadline.hasExpired()) {
            if (moveClock())
                Platform::Clock::Advance(1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const bool ended = done;
        while (!done) {
            Platform::Clock::Advance(1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        opener.join();
        return ended && opened && engine_->GetOperationState() == AT_DEVICE_OPERATION_STATE_Ready;
    };
    // The first open waits out the silence, and only that: the clock moves once the command is
    // sent, until the modem sees the next one.
    ASSERT_TRUE(open(Profile::Huawei, [this] {
        const auto commands = modem_->Commands();
        const auto sent = std::find(commands.begin(), commands.end(), "AT+CSMS=0");
        return sent != commands.end() && sent + 1 == commands.end();
    }));
    EXPECT_EQ(CommandCount("AT+CSMS=0"), 1);
    engine_->CloseDevice(true);
    EXPECT_TRUE(open(Profile::Huawei, [] { return false; }));
    EXPECT_EQ(CommandCount("AT+CSMS=0"), 1);
    for (int reference : {0x31, 0x32}) {
        const QString report = statusReportPdu(reference);
        modem_->SendStatusReport(report.toStdString());
        Poll();
        EXPECT_TRUE(events_.events.WaitForItem(QStringLiteral("SmsReceived:") + report)) << reference;
    }
    EXPECT_TRUE(modem_->WaitForTranscript(
        [](const std::vector<AtModem::TranscriptEntry>& t) { return CommandCount("AT+CNMA", t) >= 2; }, 10000));

    // Another modem on the same engine answers, and is asked again at its next open.
    engine_->CloseDevice(true);
    modem_.reset();
    StartModem(Profile::WqKavo);
    for (int opens = 1; opens <= 2; ++opens) {
        ASSERT_TRUE(open(Profile::WqKavo, [] { return false; }));
        EXPECT_EQ(CommandCount("AT+CSMS=0"), opens);
        engine_->CloseDevice(true);
    }
}
