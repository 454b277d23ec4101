#include "AtModem.h"
#include "AtModemControl.h"
#include "ModemPort.h"

#include "Platform/Network.h"
#include "Platform/Paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace AtModemSimulator;

namespace {

class AtModemFeatureTest : public ::testing::Test
{
protected:
    void StartModem(Profile profile)
    {
        EnsureApplication();
        Platform::Paths::SetRoot(root_.path());
        modem_ = std::make_unique<AtModem>(profile);
        std::string error;
        ASSERT_TRUE(modem_->Start(&error)) << error;
        ASSERT_TRUE(at_.Open(modem_->PortPath()));
    }

    void TearDown() override
    {
        modem_.reset();
        Platform::Paths::SetRoot(QString());
    }

    QTemporaryDir root_;
    std::unique_ptr<AtModem> modem_;
    ModemPort at_;
};

} // namespace

// A dial on the data port is answered there; the AT port stays in command mode.
TEST_F(AtModemFeatureTest, DataPortIsItsOwnPty)
{
    StartModem(Profile::Huawei);
    ASSERT_NE(modem_->DataPortPath(), modem_->PortPath());
    QStringList ports;
    for (const std::string& path : modem_->DeviceFiles()) {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString content = QString::fromUtf8(file.readAll());
        ports << content.section("port=", 1).trimmed() + (content.contains("class=Modem") ? " modem" : " ports");
    }
    EXPECT_TRUE(ports.contains(QString::fromStdString(modem_->DataPortPath()) + " modem"))
        << ports.join(", ").toStdString();
    EXPECT_TRUE(ports.contains(QString::fromStdString(modem_->PortPath()) + " ports"))
        << ports.join(", ").toStdString();

    ModemPort data;
    ASSERT_TRUE(data.Open(modem_->DataPortPath()));
    modem_->SetEcho(false);
    EXPECT_EQ(data.Command("ATD*99#", "CONNECT\r\n"), "\r\nCONNECT\r\n");
    EXPECT_EQ(at_.Command("AT+CSQ"), "\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
    data.Write("ppp");
    ASSERT_TRUE(modem_->WaitForTranscript(
        [](const std::vector<AtModem::TranscriptEntry>& t) { return t.back().text == "ppp"; }, ModemPort::TimeoutMs));
    modem_->HangUp();
    EXPECT_EQ(data.ReadUntil("NO CARRIER\r\n"), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(at_.Command("AT"), "\r\nOK\r\n"); // no NO CARRIER here
}

// With a guard time "+++" is an escape only after silence; glued to data it is data.
TEST_F(AtModemFeatureTest, EscapeNeedsItsGuardTime)
{
    StartModem(Profile::Dravo);
    modem_->SetEcho(false);
    modem_->SetEscapeGuardTime(300);
    EXPECT_EQ(at_.Command("ATD*99#", "CONNECT\r\n"), "\r\nCONNECT\r\n");
    at_.Write("+++");
    EXPECT_EQ(at_.ReadUntil("OK\r\n"), "\r\nOK\r\n");
    EXPECT_EQ(at_.Command("ATO", "CONNECT\r\n"), "\r\nCONNECT\r\n");
    at_.Write("abc+++def");
    ASSERT_TRUE(modem_->WaitForTranscript(
        [](const std::vector<AtModem::TranscriptEntry>& t) { return t.back().text == "abc+++def"; },
        ModemPort::TimeoutMs));
    EXPECT_EQ(at_.Pending(), "");
}

TEST_F(AtModemFeatureTest, ChainsTextModeAndRegistrationReports)
{
    StartModem(Profile::WqKavo);
    const struct
    {
        const char* command;
        const char* reply;
    } cases[] = {
        {"ATE0V1", "ATE0V1\r\r\nOK\r\n"}, // echoed, since echo was on when it came
        {"AT+CMEE=1;+CPIN?", "\r\n+CPIN: READY\r\n\r\nOK\r\n"},
        {"AT+CPIN?;+NOPE;+CSQ", "\r\n+CPIN: READY\r\n\r\nERROR\r\n"},
        {"AT+CMGF=1", "\r\nOK\r\n"},
        {"AT+CMGF?", "\r\n+CMGF: 1\r\n\r\nOK\r\n"},
        {"AT+CMGS=\"+123\"", "\r\n+CMS ERROR: 302\r\n"}, // text mode opens no PDU prompt
        {"AT+CNMI=1,0,0,1,0", "\r\nOK\r\n"},
        {"AT+CNMI?", "\r\n+CNMI: 1,0,0,1,0\r\n\r\nOK\r\n"},
        {"AT+CGREG=2", "\r\nOK\r\n"},
    };
    for (const auto& c : cases) {
        const QByteArray reply = c.reply;
        EXPECT_EQ(
            at_.Command(c.command, reply.right(reply.size() - reply.lastIndexOf("\r\n", reply.size() - 3))), reply)
            << c.command;
    }
    modem_->SetRegistration(5, "00AA", "0000BEEF");
    EXPECT_EQ(at_.ReadUntil("BEEF\"\r\n"), "\r\n+CGREG: 5,\"00AA\",\"0000BEEF\"\r\n");
    modem_->SetTechnology(Technology::Umts);
    modem_->SetTechnology(Technology::Lte);
    EXPECT_EQ(at_.ReadUntil("-9\r\n"), "\r\n^LTERSRP: -85,-9\r\n");
}

// V.250: numeric results (V0) are the number and CR, information text then has no leading line
// end; Q1 shows no results; S3 and S4 read as three digits; AT&F brings the factory framing back;
// only S3 ends a command line.
TEST_F(AtModemFeatureTest, AnswersTheV250Basics)
{
    StartModem(Profile::WqKavo);
    const struct
    {
        const char* command;
        const char* reply;
    } cases[] = {
        {"ATE0", "ATE0\r\r\nOK\r\n"},              // echoed, since echo was on when it came
        {"ATS3?", "\r\n013\r\n\r\nOK\r\n"},        // the line end is CR
        {"ATS4?", "\r\n010\r\n\r\nOK\r\n"},        // and LF
        {"ATV0", "0\r"},                           // answered in the new form
        {"AT+CSQ", "+CSQ: 20,99\r\n0\r"},          // text without the leading line end
        {"AT+NOPE", "4\r"},                        // ERROR
        {"AT+CMEE=1", "0\r"},                      // OK
        {"AT+CPIN=\"0000\"", "+CME ERROR: 3\r\n"}, // an extended result stays text
        {"ATV1", "\r\nOK\r\n"},                    // verbose again
        {"ATQ1", ""},                              // quiet: no result at all
        {"AT+CSQ", "\r\n+CSQ: 20,99\r\n"},         // the text only
        {"ATQ0", "\r\nOK\r\n"},                    // results again
        {"ATV0", "0\r"},                           // numeric for AT&F to undo
        {"AT&F", "\r\nOK\r\n"},                    // the factory framing
        {"AT", "AT\r\r\nOK\r\n"},                  // the factory profile echoes
    };
    for (const auto& c : cases) {
        at_.Write(QByteArray(c.command) + "\r");
        ASSERT_TRUE(modem_->WaitForTranscript(
            [&](const std::vector<AtModem::TranscriptEntry>& t) { return t.back().text == c.command; },
            ModemPort::TimeoutMs));
        // A quiet modem sends nothing: the next reply is the first to arrive.
        if (*c.reply != '\0') {
            EXPECT_EQ(at_.ReadUntil(c.reply), QByteArray(c.reply)) << c.command;
        }
    }
    EXPECT_EQ(at_.Pending(), "");

    // A line feed ends no command: the line goes on to the CR.
    at_.Command("ATE0");
    at_.Write("AT+CSQ\n");
    EXPECT_EQ(at_.Command("AT", "ERROR\r\n"), "\r\nERROR\r\n");
    EXPECT_EQ(modem_->Commands().back(), "AT+CSQAT");
}

// TS 27.005 3.2.1 and 3.4.4: phase 2 (service 0) routes each message and report as it comes; in
// phase 2+ (service 1) each one routed waits for +CNMA before the next goes out.
TEST_F(AtModemFeatureTest, PhaseTwoPlusRoutesOneAtATimeUntilAcknowledged)
{
    StartModem(Profile::Huawei);
    at_.Command("ATE0");
    const struct
    {
        const char* command;
        const char* reply;
    } settings[] = {
        {"AT+CSMS?", "\r\n+CSMS: 0,1,1,1\r\n\r\nOK\r\n"},
        {"AT+CSMS=?", "\r\n+CSMS: (0,1)\r\n\r\nOK\r\n"},
        {"AT+CSMS=2", "\r\n+CMS ERROR: 303\r\n"},
        {"AT+CNMA", "\r\n+CMS ERROR: 340\r\n"}, // nothing to acknowledge in phase 2
        {"AT+CSMS=1", "\r\n+CSMS: 1,1,1\r\n\r\nOK\r\n"},
        {"AT+CSMS?", "\r\n+CSMS: 1,1,1,1\r\n\r\nOK\r\n"},
        {"AT+CNMI=1,2,0,1,0", "\r\nOK\r\n"},
    };
    for (const auto& c : settings) {
        const QByteArray reply = c.reply;
        EXPECT_EQ(at_.Command(c.command, reply.mid(reply.lastIndexOf("\r\n", reply.size() - 3))), reply) << c.command;
    }
    const std::string report = "00062A0B919799214365F7622170318503216221703195032100";
    const std::string deliver = "00040B919799214365F70000622170318503210361F118";
    const QByteArray routedReport = QByteArray("\r\n+CDS: 25\r\n") + report.c_str() + "\r\n";
    const QByteArray routedDeliver = QByteArray("\r\n+CMT: ,22\r\n") + deliver.c_str() + "\r\n";
    modem_->SendStatusReport(report);
    EXPECT_EQ(modem_->DeliverSms(deliver), 0);
    modem_->SendStatusReport(report);
    EXPECT_EQ(at_.ReadUntil(routedReport), routedReport);
    // The rest waits for the acknowledgement of the one before, in the order it came.
    EXPECT_EQ(at_.Command("AT+CSQ"), "\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
    EXPECT_EQ(at_.Command("AT+CNMA", routedDeliver), "\r\nOK\r\n" + routedDeliver);
    // Phase 2 sends what waited without one.
    EXPECT_EQ(at_.Command("AT+CSMS=0", routedReport), "\r\n+CSMS: 1,1,1\r\n\r\nOK\r\n" + routedReport);
    EXPECT_EQ(at_.Command("AT+CNMA", "340\r\n"), "\r\n+CMS ERROR: 340\r\n");
    EXPECT_TRUE(modem_->StoredMessages().empty());
}

// TS 27.005: a store numbered from 1 refuses index 0; AT+CPMS=? lists the memories, AT+CMGD=?
// the occupied indexes; the delete flags go by status.
TEST_F(AtModemFeatureTest, KeepsAStoreNumberedFromOne)
{
    StartModem(Profile::DravoIcera);
    at_.Command("ATE0");
    at_.Command("AT+CMEE=1");
    const std::string deliver = "00040B919799214365F70000622170318503210361F118";
    const std::string submit = "0001000481103200000361F118";
    EXPECT_EQ(modem_->StoreSms(deliver, 1), 1);
    EXPECT_EQ(modem_->DeliverSms(deliver), 2);
    EXPECT_EQ(at_.ReadUntil("\r\n+CMTI: \"SM\",2\r\n"), "\r\n+CMTI: \"SM\",2\r\n");
    EXPECT_EQ(at_.Command("AT+CMGR=0", "321\r\n"), "\r\n+CMS ERROR: 321\r\n");
    EXPECT_EQ(at_.Command("AT+CPMS=?"), "\r\n+CPMS: (\"SM\"),(\"SM\"),(\"SM\")\r\n\r\nOK\r\n");
    EXPECT_EQ(at_.Command("AT+CPMS=\"ME\"", "302\r\n"), "\r\n+CMS ERROR: 302\r\n");
    EXPECT_EQ(at_.Command("AT+CMGD=?"), "\r\n+CMGD: (1,2),(0-4)\r\n\r\nOK\r\n");

    modem_->StoreSms(submit, 2); // stored unsent: 3
    modem_->StoreSms(submit, 3); // stored sent: 4
    const auto indexes = [&] {
        std::vector<int> left;
        for (const AtModem::StoredSms& sms : modem_->StoredMessages())
            left.push_back(sms.index);
        return left;
    };
    const struct
    {
        const char* command;
        std::vector<int> left;
    } deletions[] = {
        {"AT+CMGD=1,1", {2, 3, 4}}, // the read one; the index is not looked at
        {"AT+CMGD=9,2", {2, 3}},    // read and sent
        {"AT+CMGD=0,3", {2}},       // read, sent and unsent: the unread one stays
        {"AT+CMGD=1,4", {}},
    };
    for (const auto& d : deletions) {
        EXPECT_EQ(at_.Command(d.command), "\r\nOK\r\n") << d.command;
        EXPECT_EQ(indexes(), d.left) << d.command;
    }
    EXPECT_EQ(at_.Command("AT+CMGD=1,5", "302\r\n"), "\r\n+CMS ERROR: 302\r\n");
    EXPECT_EQ(at_.Command("AT+CMGD=1", "321\r\n"), "\r\n+CMS ERROR: 321\r\n");
}

// Dialects with a network interface list it in the simulated adapter table, with an address while
// their data call is up.
TEST_F(AtModemFeatureTest, NetworkAdapterFollowsTheDataCall)
{
    StartModem(Profile::WqKavo);
    modem_->SetEcho(false);
    const QString table = Platform::Network::SimulatedTableFile();
    Platform::SimulatedNetwork network;
    ASSERT_TRUE(Platform::Network::ReadSimulatedTable(table, network));
    ASSERT_EQ(network.adapters.size(), 1u);
    EXPECT_EQ(network.adapters[0].description, "Lunetra Mobile Ethernet Adapter");
    EXPECT_FALSE(network.adapters[0].up);
    EXPECT_TRUE(network.adapters[0].ipv4Addresses.isEmpty());

    EXPECT_TRUE(at_.Command("AT*QRMNET=1", "CONNECTED\r\n").contains("*QRMNET: CONNECTED"));
    at_.Command("AT"); // the table is written before the next reply
    ASSERT_TRUE(Platform::Network::ReadSimulatedTable(table, network));
    EXPECT_TRUE(network.adapters[0].up);
    EXPECT_EQ(network.adapters[0].ipv4Addresses, QStringList{"10.64.64.2"});

    modem_->Stop();
    ASSERT_TRUE(Platform::Network::ReadSimulatedTable(table, network));
    EXPECT_TRUE(network.adapters.empty()) << "taken out when the modem stops";
}

TEST(AtModemControl, ConsoleCommands)
{
    AtModem modem(Profile::Huawei);
    const struct
    {
        const char* line;
        const char* reply;
    } cases[] = {
        {"sim pin", "ok"},
        {"sim sideways", "error: sim ready|pin|puk|absent|busy|blocked"},
        {"netlock 1 5", "ok"},
        {"netlock 9 5", "error: netlock <status 1|2|3> <tries>"},
        {"ussd *100# 1 Balance is 10", "ok"},
        {"sms 0G", "error: sms <pdu in hex>"},
        {"registration x", "error: registration <stat> [<lac> <cell>]"},
        {"pause AT+CMGR=* 16 300", "ok"},
        {"pause AT+CMGR=* 16", "error: pause <command> <offset> <ms>"},
        {"frobnicate", "error: unknown command frobnicate"},
        {"", "error: empty command"},
        {"quit", "bye"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunControlCommand(modem, c.line), c.reply) << c.line;
    EXPECT_EQ(modem.GetSimState(), AtModem::SimState::PinRequired);
    EXPECT_EQ(modem.CardLockStatus(), 1);
    EXPECT_EQ(modem.CardLockTries(), 5);
}

// The running program takes control commands on its standard input.
TEST(AtModemControl, RunningProgramObeysItsConsole)
{
    EnsureApplication();
    QTemporaryDir root;
    QProcess modem;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LUNETRA_ROOT", root.path());
    modem.setProcessEnvironment(env);
    modem.start(AT_MODEM_PROGRAM, {"--profile", "wqkavo", "--control"});
    ASSERT_TRUE(modem.waitForStarted(ModemPort::TimeoutMs));
    QByteArray out;
    const auto readLine = [&]() {
        while (!out.contains('\n') && modem.waitForReadyRead(ModemPort::TimeoutMs))
            out += modem.readAllStandardOutput();
        const int end = out.indexOf('\n');
        const QByteArray line = out.left(end).trimmed();
        out.remove(0, end + 1);
        return line;
    };
    const QByteArray path = readLine();
    ASSERT_FALSE(path.isEmpty());
    ModemPort port;
    ASSERT_TRUE(port.Open(path.toStdString()));
    port.Command("ATE0");

    modem.write("sim absent\n");
    EXPECT_EQ(readLine(), "ok");
    EXPECT_EQ(port.Command("AT+CPIN?", "ERROR\r\n"), "\r\nERROR\r\n");
    modem.write("unsolicited +CUSD: 0,\"Hello\",15\n");
    EXPECT_EQ(readLine(), "ok");
    EXPECT_EQ(port.ReadUntil("15\r\n"), "\r\n+CUSD: 0,\"Hello\",15\r\n");

    modem.write("quit\n");
    EXPECT_EQ(readLine(), "bye");
    ASSERT_TRUE(modem.waitForFinished(ModemPort::TimeoutMs));
    EXPECT_EQ(modem.exitCode(), 0);
}
