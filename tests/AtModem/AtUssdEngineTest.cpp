#include "AtEngineFixture.h"

#include "Network/Private/Facilities/AtUssdReplies.h"

#include <QElapsedTimer>

#include <chrono>
#include <thread>

using namespace Tovik::Network::Private::Facilities;
using AtModemSimulator::AtModem;
using AtModemSimulator::Profile;

namespace {

struct UssdEvents
{
    Recorder events;
    void Received(QString data, AT_USSD_STATUS status, int dcs, QString chatId)
    {
        events.Add(QStringLiteral("UssdReceived:%1:%2:%3:%4").arg(data).arg(int(status)).arg(dcs).arg(chatId));
    }
    void Failed(QString chatId, int code)
    {
        events.Add(QStringLiteral("UssdSendingFailed:%1:%2").arg(chatId).arg(code));
    }
    void Cancelled(QString chatId) { events.Add(QStringLiteral("UssdCancelled:") + chatId); }
};

class AtUssdEngineTest : public AtEngineTest
{
protected:
    bool OpenWithUssd(Profile profile, const std::function<void(AtModem&)>& arrange = {})
    {
        using Tovik::System::Delegate;
        if (!Open(profile, arrange))
            return false;
        engine_->UssdReceived += Delegate<void(QString, AT_USSD_STATUS, int, QString)>(&ussd_, &UssdEvents::Received);
        engine_->UssdSendingFailed += Delegate<void(QString, int)>(&ussd_, &UssdEvents::Failed);
        engine_->UssdCancelled += Delegate<void(QString)>(&ussd_, &UssdEvents::Cancelled);
        return engine_->GetOperationState() == AT_DEVICE_OPERATION_STATE_Ready;
    }

    UssdEvents ussd_;
};

} // namespace

TEST_F(AtUssdEngineTest, RequestReplyAndNetworkInitiated)
{
    ASSERT_TRUE(OpenWithUssd(Profile::Dravo, [](AtModem& modem) {
        modem.SetUssdReply("*100#", {1, "Balance 10,50. 1-more", 15});
    }));
    engine_->SendUssd(QStringLiteral("*100#"), QStringLiteral("chatA"));
    ASSERT_TRUE(ussd_.events.WaitForItem(QStringLiteral("UssdReceived:Balance 10,50. 1-more:1:15:chatA")));
    EXPECT_EQ(CommandCount("AT+CUSD=1,\"*100#\",15"), 1);

    // Unknown request: the modem answers "+CUSD: 4".
    engine_->SendUssd(QStringLiteral("*999#"), QStringLiteral("chatA"));
    ASSERT_TRUE(ussd_.events.WaitForItem(QStringLiteral("UssdReceived::4:0:chatA")));

    modem_->SendUnsolicited("+CUSD: 0,\"Pushed\",15");
    Poll(); // the line is read with the poll's traffic
    ASSERT_TRUE(ussd_.events.WaitForItem(QStringLiteral("UssdReceived:Pushed:0:15:")));
}

TEST_F(AtUssdEngineTest, RefusalsEndInSendingFailed)
{
    ASSERT_TRUE(OpenWithUssd(Profile::WqKavo, [](AtModem& modem) { modem.SetUssdReply("*100#", {0, "ok", 15}); }));
    const int before = CommandCount("AT+CUSD=1,*");

    engine_->SendUssd(QStringLiteral("*100#\",15\rAT+CFUN=0"), QStringLiteral("chatA"));
    ASSERT_TRUE(ussd_.events.WaitForItem(QStringLiteral("UssdSendingFailed:chatA:0")));
    EXPECT_TRUE(ProcessLog().contains(QLatin1String("USSD request refused")));

    engine_->RestrictUssdToChatId(QStringLiteral("chatA"));
    engine_->SendUssd(QStringLiteral("*100#"), QStringLiteral("chatB"));
    ASSERT_TRUE(ussd_.events.WaitForItem(QStringLiteral("UssdSendingFailed:chatB:0")));
    EXPECT_EQ(CommandCount("AT+CUSD=1,*"), before);
    EXPECT_EQ(CommandCount("AT+CFUN=0"), 0);

    modem_->SetCommandError("AT+CUSD=1,*", AtModem::ErrorKind::Plain);
    ussd_.events.Clear();
    engine_->SendUssd(QStringLiteral("*100#"), QStringLiteral("chatA"));
    ASSERT_TRUE(ussd_.events.WaitForItem(QStringLiteral("UssdSendingFailed:chatA:0")));
    EXPECT_EQ(CommandCount("AT+CUSD=1,*"), before + 1);
}

TEST_F(AtUssdEngineTest, CancelOnlyForTheRestrictedChatAndOnClose)
{
    ASSERT_TRUE(OpenWithUssd(Profile::Huawei));
    engine_->RestrictUssdToChatId(QStringLiteral("chatA"));
    engine_->CancelUssd(QStringLiteral("chatB"));
    engine_->CancelUssd(QStringLiteral("chatA"));
    ASSERT_TRUE(ussd_.events.WaitForItem(QStringLiteral("UssdCancelled:chatA")));
    EXPECT_EQ(ussd_.events.Items(), QStringList({QStringLiteral("UssdCancelled:chatA")}));
    EXPECT_EQ(CommandCount("AT+CUSD=2"), 1);

    engine_->CloseDevice(true);
    EXPECT_EQ(ussd_.events.Items().count(QStringLiteral("UssdCancelled:chatA")), 2);
    EXPECT_EQ(CommandCount("AT+CUSD=2"), 1);
    engine_->SendUssd(QStringLiteral("*100#"), QStringLiteral("chatA"));
    EXPECT_TRUE(ussd_.events.Items().contains(QStringLiteral("UssdSendingFailed:chatA:0")));
}

// Operator menus over several lines, a reply without coding scheme, and a release notice of the
// session before that comes ahead of the answer.
TEST_F(AtUssdEngineTest, RepliesAsModemsWriteThem)
{
    ASSERT_TRUE(OpenWithUssd(Profile::Dravo, [](AtModem& modem) {
        modem.SetUssdReply("*100#", {1, "Bal:$100.00 *\r\n1. Top up, now\r\n2. Exit", 15});
        modem.SetUssdReply("*102#", {0, "No scheme", -1});
        modem.SetReply("AT+CUSD=1,\"*101#\",15", {"OK", "+CUSD: 2", "+CUSD: 1,\"Menu\",15"});
    }));
    engine_->SendUssd(QStringLiteral("*100#"), QStringLiteral("chatA"));
    ASSERT_TRUE(
        ussd_.events.WaitForItem(QStringLiteral("UssdReceived:Bal:$100.00 *\n1. Top up, now\n2. Exit:1:15:chatA")));
    engine_->SendUssd(QStringLiteral("*102#"), QStringLiteral("chatA"));
    ASSERT_TRUE(ussd_.events.WaitForItem(QStringLiteral("UssdReceived:No scheme:0:15:chatA")));
    engine_->SendUssd(QStringLiteral("*101#"), QStringLiteral("chatA"));
    ASSERT_TRUE(ussd_.events.WaitForItem(QStringLiteral("UssdReceived:Menu:1:15:chatA")));

    modem_->SendUnsolicited("+CUSD: 0,\"Pushed\r\nover lines\",15");
    Poll(); // the lines are read with the poll's traffic
    ASSERT_TRUE(ussd_.events.WaitForItem(QStringLiteral("UssdReceived:Pushed\nover lines:0:15:")));
    for (const QString& item : ussd_.events.Items())
        EXPECT_FALSE(item.startsWith(QLatin1String("UssdReceived::2:"))) << item.toStdString();
    EXPECT_FALSE(ProcessLog().contains(QLatin1String("str = 1. Top up")));
}

// A modem that pauses between the lines of a text: the read that took the first line waits for the
// rest, so the whole text arrives, not its first line.
TEST_F(AtUssdEngineTest, ATextWithAPauseBetweenItsLinesArrivesWhole)
{
    ASSERT_TRUE(OpenWithUssd(Profile::Dravo));
    const QString first = QStringLiteral("+CUSD: 0,\"You have the following remaining balances:");
    modem_->SendUnsolicited(first.toStdString());
    Poll(); // the lines are read with the poll's traffic
    ASSERT_TRUE(events_.comLog.WaitForItem(QStringLiteral("    READ: ") + first));
    // The modem's line end before the rest is a blank line of the text.
    modem_->SendUnsolicited("Data: 1.2 GB\r\nCalls: 100 min\",15");
    ASSERT_TRUE(ussd_.events.WaitForItem(QStringLiteral(
        "UssdReceived:You have the following remaining balances:\n\nData: 1.2 GB\nCalls: 100 min:0:15:")));
    EXPECT_EQ(ussd_.events.Items().size(), 1) << ussd_.events.Items().join('|').toStdString();
}

// The answer's text is still open when the wait for it ends: its next line has as long again to
// come, and the answer reaches its chat whole.
TEST_F(AtUssdEngineTest, AnswerOpenWhenItsWaitEndsArrivesWhole)
{
    const std::string command = "AT+CUSD=1,\"*100#\",15";
    const std::string ok = "\r\nOK\r\n";
    const std::string head = "+CUSD: 0,\"Balance 42.00";
    ASSERT_TRUE(OpenWithUssd(Profile::Dravo, [&](AtModem& modem) {
        modem.SetUssdReply("*100#", {0, "Balance 42.00\r\n1. Top up", 15});
        // Real pauses, so that the test moves the engine's clock between the lines.
        modem.SetReplyPause(command, ok.size(), 300);
        modem.SetReplyPause(command, ok.size() + 2 + head.size() + 2, 3500);
    }));
    events_.comLog.Clear();
    engine_->SendUssd(QStringLiteral("*100#"), QStringLiteral("chatA"));
    const auto readAfterWrite = [&](const QString& line) {
        return events_.comLog.WaitFor([&](const QStringList& items) {
            const int written = items.indexOf(QStringLiteral("    WRITE: ") + QString::fromStdString(command));
            return written >= 0 && items.indexOf(QStringLiteral("    READ: ") + line, written) > written;
        });
    };
    ASSERT_TRUE(readAfterWrite(QStringLiteral("OK")));
    const int half = UssdAnswerTimeoutSeconds * 1000 / 2;
    Platform::Clock::Advance(half);
    ASSERT_TRUE(readAfterWrite(QString::fromStdString(head)));
    // The wait for the answer is over; the text came half of it ago.
    Platform::Clock::Advance(half);
    ASSERT_TRUE(ussd_.events.WaitForPrefix(QStringLiteral("Ussd")));
    EXPECT_EQ(ussd_.events.Items().join(QLatin1Char('|')).toStdString(),
        "UssdReceived:Balance 42.00\n1. Top up:0:15:chatA");
}

// An error answer ends the request at once, without the 10-second wait.
TEST_F(AtUssdEngineTest, ErrorResultsEndTheRequest)
{
    ASSERT_TRUE(OpenWithUssd(Profile::WqKavo));
    for (const AtModem::ErrorKind kind : {AtModem::ErrorKind::Cme, AtModem::ErrorKind::Cms}) {
        modem_->SetCommandError("AT+CUSD=1,*", kind, 30);
        ussd_.events.Clear();
        engine_->SendUssd(QStringLiteral("*100#"), QStringLiteral("chatA"));
        // The manual clock stands still: only a final result can end the exchange.
        ASSERT_TRUE(ussd_.events.WaitForItem(QStringLiteral("UssdSendingFailed:chatA:0"), 8000));
    }
}

namespace {

// A modem that answers in text writes a quote inside the text as it stands.
const char* const QuotedOffer = "Your 5\" screen offer: 9.99";

// A modem left in phase 2+ by another program, which keeps it: each report wants +CNMA, and none
// comes after one that was not acknowledged.
void KeepPhase2Plus(AtModem& modem)
{
    ModemPort other;
    ASSERT_TRUE(other.Open(modem.PortPath()));
    EXPECT_EQ(other.Command("AT+CSMS=1"), "AT+CSMS=1\r\r\n+CSMS: 1,1,1\r\n\r\nOK\r\n");
    modem.SetCommandError("AT+CSMS=0", AtModem::ErrorKind::Cms, 303);
}

} // namespace

// On the machine clock, as the engine runs: a delivery report that comes after a network text with
// a quote in it is not swallowed into the text, whether the text ends with its coding scheme or
// stays open for want of one, and the report is acknowledged, so the next one comes too.
TEST_F(AtUssdEngineTest, ReportAfterATextWithAQuoteArrivesAndIsAcknowledged)
{
    Platform::Clock::UseMachine();
    ASSERT_TRUE(OpenWithUssd(Profile::Huawei, KeepPhase2Plus));
    const std::string offer = QuotedOffer;
    const struct
    {
        std::string line;
        int delayMs;
    } cases[] = {
        {"+CUSD: 0,\"" + offer + "\",15", 200},
        {"+CUSD: 0,\"" + offer + "\",15", 2500},
        {"+CUSD: 0,\"" + offer + "\"", 200},
        {"+CUSD: 0,\"" + offer + "\"", 2500},
    };
    int reference = 0x40;
    int acknowledged = CommandCount("AT+CNMA");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line + " and a report " + std::to_string(c.delayMs) + " ms later");
        modem_->SendUnsolicited(c.line);
        std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
        const QString report = statusReportPdu(++reference);
        modem_->SendStatusReport(report.toStdString());
        EXPECT_TRUE(events_.events.WaitForItem(QStringLiteral("SmsReceived:") + report));
        EXPECT_TRUE(ussd_.events.WaitForItem(QStringLiteral("UssdReceived:%1:0:15:").arg(QLatin1String(QuotedOffer))));
        ++acknowledged;
        EXPECT_TRUE(modem_->WaitForTranscript(
            [&](const std::vector<AtModem::TranscriptEntry>& t) { return CommandCount("AT+CNMA", t) >= acknowledged; },
            10000));
        ussd_.events.Clear();
    }
    EXPECT_EQ(CommandCount("AT+CNMA"), acknowledged);
}

// The answer to a request with a quote in it arrives whole, and at once when it ends as an answer
// does; without its coding scheme it is whole when the report that follows it ends it.
TEST_F(AtUssdEngineTest, AnswerWithAQuoteArrivesWholeWithoutTheWholeWait)
{
    Platform::Clock::UseMachine();
    ASSERT_TRUE(OpenWithUssd(Profile::Huawei, KeepPhase2Plus));
    const struct
    {
        int dataCodingScheme;
        int reportAfterMs; // below 0: none
    } cases[] = {
        {15, -1},
        {15, 1000},
        {-1, 1000},
    };
    int reference = 0x50;
    for (const auto& c : cases) {
        SCOPED_TRACE("coding scheme " + std::to_string(c.dataCodingScheme) + ", report after "
            + std::to_string(c.reportAfterMs) + " ms");
        modem_->SetUssdReply("*100#", {0, QuotedOffer, c.dataCodingScheme});
        ussd_.events.Clear();
        QElapsedTimer took;
        took.start();
        engine_->SendUssd(QStringLiteral("*100#"), QStringLiteral("chatA"));
        QString report;
        if (c.reportAfterMs >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.reportAfterMs));
            report = statusReportPdu(++reference);
            modem_->SendStatusReport(report.toStdString());
        }
        // Well short of the time the engine gives an answer.
        const int bound = UssdAnswerTimeoutSeconds * 1000 - 3000;
        EXPECT_TRUE(ussd_.events.WaitForItem(
            QStringLiteral("UssdReceived:%1:0:15:chatA").arg(QLatin1String(QuotedOffer)), bound));
        EXPECT_LT(took.elapsed(), bound);
        EXPECT_EQ(ussd_.events.Items().size(), 1) << ussd_.events.Items().join('|').toStdString();
        if (!report.isEmpty()) {
            EXPECT_TRUE(events_.events.WaitForItem(QStringLiteral("SmsReceived:") + report));
        }
    }
}
