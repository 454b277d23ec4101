/*
 * Talks to a simulated AT modem through its port, compares the replies with the expected text,
 * then runs the stand-alone modem program and checks the profile table. A fixture test works from
 * two sides: calls on modem_ set the modem's state or inspect what it recorded, while port_ sends
 * commands and reads the answers. Steps within a test build on each other, because commands change
 * the SIM, message store and call state that later replies show. Reading order matters too:
 * unexpected text in front of a reply breaks the next exact comparison, and several tests use this
 * to show that a command stayed silent.
 */
#include "AtModem.h"
#include "ModemPort.h"
#include "lunetra_paths.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegExp>
#include <QTemporaryDir>

using namespace AtModemSimulator;

namespace {

// A three-octet SMS-SUBMIT of "abc" to 0123 without a service-centre address.
const QByteArray SubmitPdu = "0001000481103200000361F118";
// 23 octets in all. The length reported with it leaves out the leading service-centre octet 00,
// hence the 22 in the +CMGR and +CMGL headers below.
const QByteArray DeliverPdu = "0004"
                              "0B919799214365F7"
                              "0000"
                              "62217031850321"
                              "0361F118";

// What differs between dialects in the shared session test. An empty triesCommand skips both the
// query and its entry in the expected command log, so the two uses must stay in step.
struct DialectSession
{
    Profile profile;
    QByteArray triesCommand; // empty when the dialect has none
    // Start of the reply line after exactly one wrong PIN. For example, "+CPINR: SIM PIN,2,3"
    // shows two of three tries left, so a second wrong entry in the test would invalidate each of
    // these rows.
    QByteArray triesAfterWrongPin;
    QByteArray technologyCommand;
    // Depends on the technology the test sets: HSDPA for DravoIcera, LTE for the other rows.
    QByteArray technologyReply;
};

// A new row runs the whole session test for its profile. Its replies are matched as the beginning
// of a line, so trailing fields may be left out.
const DialectSession Sessions[] = {
    {Profile::Huawei, "AT^CPIN?", "^CPIN: SIM PIN,,10,2,10,3", "AT^SYSINFOEX", "^SYSINFOEX: 2,3,0,1,,6,\"LTE\",101"},
    {Profile::Dravo, "", "", "AT+XPAS?", "+XPAS: LTE"},
    {Profile::DravoIcera, "", "", "AT%NWSTATE=1", "%NWSTATE: 0,25099,3G-HSDPA"},
    {Profile::WqKavo, "AT+CPINR", "+CPINR: SIM PIN,2,3", "AT^QCNST?", "^QCNST: 11"},
    {Profile::ArvelleLteBrisk, "AT+PNNM?", "+PNNM: 2,10", "AT+SSND?", "+SSND: LTE"},
    {Profile::ArvelleBrisk, "AT+PNNM?", "+PNNM: 2,10", "AT+SSND?", "+SSND: LTE"},
};

// Test names carry the dialect's name, not the bytes of the parameter.
void PrintTo(const DialectSession& session, std::ostream* out) { *out << GetProfileInfo(session.profile).name; }

// Holds one modem, the port connected to it and the temporary root that receives its device files.
// The modem is created by StartModem rather than in SetUp because each test chooses its own
// profile.
class AtModemTest : public ::testing::Test
{
protected:
    // Returns void because the ASSERT macros can only be used in functions without a return value.
    void StartModem(Profile profile)
    {
        EnsureApplication();
        // Must come before Start, which registers the modem's interfaces as files in the devices
        // directory under this root.
        lunetra_set_root(root_.path().toLocal8Bit().constData());
        modem_ = std::make_unique<AtModem>(profile);
        std::string error;
        ASSERT_TRUE(modem_->Start(&error)) << error;
        ASSERT_TRUE(port_.Open(modem_->PortPath()));
    }

    void TearDown() override
    {
        // The modem goes first, while the root is still set and its directory still exists; root_
        // itself is deleted only when the fixture is destroyed.
        modem_.reset();
        lunetra_set_root(nullptr);
    }

    QTemporaryDir root_;
    std::unique_ptr<AtModem> modem_;
    ModemPort port_;
};

// Adds the dialect parameter to the common fixture, so parameterised and plain tests share the
// same start and teardown.
class AtModemDialectTest : public AtModemTest, public ::testing::WithParamInterface<DialectSession>
{
};

} // namespace

// Takes each dialect through identification, PIN entry, registration, sending a message and a USSD
// dialogue. The order counts: the tries query needs the one wrong PIN before it, and the command
// log at the end is compared as an exact sequence.
TEST_P(AtModemDialectTest, RunsAShortSession)
{
    const DialectSession& s = GetParam();
    StartModem(s.profile);
    const ProfileInfo& info = modem_->Info();
    modem_->SetSimState(AtModem::SimState::PinRequired);
    // DravoIcera's row expects "3G-HSDPA" in the technology reply, so LTE would not match there.
    modem_->SetTechnology(s.profile == Profile::DravoIcera ? Technology::Hsdpa : Technology::Lte);
    // Comes back as "+CMGS: 17" once the message is accepted.
    modem_->SetNextMessageReference(17);
    // The three values reappear in "+CUSD: 1,"Balance 10",15". The leading 1 says that the network
    // expects an answer, so the session stays open until AT+CUSD=2.
    modem_->SetUssdReply("*100#", {1, "Balance 10", 15});

    // Echo is on here: the command returns with its own carriage return, and the result follows
    // inside its own pair of line ends. That is why two \r stand side by side. The command also
    // switches on the numeric +CME ERROR codes expected below.
    EXPECT_EQ(port_.Command("AT+CMEE=1"), "AT+CMEE=1\r\r\nOK\r\n");
    EXPECT_EQ(
        port_.Command("AT+GMI"), "AT+GMI\r\r\n" + QByteArray::fromStdString(info.manufacturer) + "\r\n\r\nOK\r\n");
    EXPECT_EQ(port_.Command("AT+CGSN"), "AT+CGSN\r\r\n" + QByteArray::fromStdString(info.imei) + "\r\n\r\nOK\r\n");

    EXPECT_EQ(port_.Command("AT+CPIN?"), "AT+CPIN?\r\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n");
    // Reading the subscriber number needs an unlocked SIM; code 11 means that the PIN is required.
    EXPECT_EQ(port_.Command("AT+CIMI", "\r\n+CME ERROR: 11\r\n"), "AT+CIMI\r\r\n+CME ERROR: 11\r\n");
    // The single wrong entry that uses up one try. Code 16 is an incorrect password.
    EXPECT_EQ(port_.Command("AT+CPIN=\"0000\"", "ERROR: 16\r\n"), "AT+CPIN=\"0000\"\r\r\n+CME ERROR: 16\r\n");
    if (!s.triesCommand.isEmpty()) {
        EXPECT_TRUE(port_.Command(s.triesCommand).contains("\r\n" + s.triesAfterWrongPin));
    }
    EXPECT_EQ(port_.Command("AT+CPIN=\"1234\""), "AT+CPIN=\"1234\"\r\r\nOK\r\n");
    EXPECT_EQ(port_.Command("AT+CPIN?"), "AT+CPIN?\r\r\n+CPIN: READY\r\n\r\nOK\r\n");

    // Mode 2 adds the area and cell codes to the +CREG answer.
    port_.Command("AT+CREG=2");
    EXPECT_EQ(port_.Command("AT+CREG?"), "AT+CREG?\r\r\n+CREG: 2,1,\"1A2B\",\"00C0FFE\"\r\n\r\nOK\r\n");
    // Selects the numeric operator format, so the next query returns 25099 instead of a name.
    port_.Command("AT+COPS=3,2");
    EXPECT_TRUE(port_.Command("AT+COPS?").contains("\r\n+COPS: 0,2,\"25099\","));
    EXPECT_TRUE(port_.Command(s.technologyCommand).contains("\r\n" + s.technologyReply))
        << s.technologyCommand.constData();

    // Counts octets without the service-centre part: 26 hex digits are 13 octets, less the leading
    // 00 makes 12.
    const QByteArray length = QByteArray::number(SubmitPdu.size() / 2 - 1);
    EXPECT_EQ(port_.Command("AT+CMGS=" + length, "> "), "AT+CMGS=" + length + "\r\r\n> ");
    // Ctrl-Z ends the PDU. The modem echoes the PDU but not this byte, as the next comparison
    // shows.
    port_.Write(SubmitPdu + "\x1A");
    EXPECT_EQ(port_.ReadUntil("\r\nOK\r\n"), SubmitPdu + "\r\n+CMGS: 17\r\n\r\nOK\r\n");

    // The network's answer arrives after OK, so the read has to go on to the end of the +CUSD
    // line.
    EXPECT_EQ(port_.Command("AT+CUSD=1,\"*100#\",15", "\",15\r\n"),
        "AT+CUSD=1,\"*100#\",15\r\r\nOK\r\n\r\n+CUSD: 1,\"Balance 10\",15\r\n");
    EXPECT_TRUE(modem_->IsUssdSessionOpen());
    port_.Command("AT+CUSD=2");
    EXPECT_FALSE(modem_->IsUssdSessionOpen());

    EXPECT_EQ(modem_->SentPdus(), std::vector<std::string>{SubmitPdu.toStdString()});
    // Commands are logged without their carriage return, and failed ones count as well. The PDU is
    // missing here because it is recorded as an entry of its own kind.
    std::vector<std::string> expected = {"AT+CMEE=1", "AT+GMI", "AT+CGSN", "AT+CPIN?", "AT+CIMI", "AT+CPIN=\"0000\""};
    if (!s.triesCommand.isEmpty())
        expected.push_back(s.triesCommand.toStdString());
    for (const char* c : {"AT+CPIN=\"1234\"", "AT+CPIN?", "AT+CREG=2", "AT+CREG?", "AT+COPS=3,2", "AT+COPS?"})
        expected.push_back(c);
    expected.push_back(s.technologyCommand.toStdString());
    for (const std::string& c :
        {"AT+CMGS=" + length.toStdString(), std::string("AT+CUSD=1,\"*100#\",15"), std::string("AT+CUSD=2")})
        expected.push_back(c);
    EXPECT_EQ(modem_->Commands(), expected);
    const auto transcript = modem_->Transcript();
    const auto pdu = std::find_if(transcript.begin(), transcript.end(),
        [](const AtModem::TranscriptEntry& e) { return e.kind == AtModem::TranscriptEntry::Kind::Pdu; });
    // Must be an ASSERT: the next line dereferences the iterator.
    ASSERT_NE(pdu, transcript.end());
    EXPECT_EQ(pdu->text, SubmitPdu.toStdString());
}

// Uses the profile names as test name suffixes. GoogleTest requires these to be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(EveryDialect, AtModemDialectTest, ::testing::ValuesIn(Sessions),
    [](const ::testing::TestParamInfo<DialectSession>& p) { return GetProfileInfo(p.param.profile).name; });

TEST_F(AtModemTest, RegistersItsInterfacesWhileRunning)
{
    StartModem(Profile::Huawei);
    const auto files = modem_->DeviceFiles();
    // One file for the modem interface and one for the port interface, in that order; the indexes
    // into contents rely on it.
    ASSERT_EQ(files.size(), 2u);
    QStringList contents;
    for (const std::string& path : files) {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        contents << QString::fromUtf8(file.readAll());
    }
    const QString port = QString::fromStdString(modem_->PortPath());
    // The COM number in the friendly name is the last part of the port path: a path ending in /7
    // gives COM7.
    const QString number = port.mid(port.lastIndexOf('/') + 1);
    EXPECT_TRUE(contents[1].contains("class=Ports\nvid=12D1\npid=1506\nmi=02\n"));
    EXPECT_TRUE(contents[1].contains("friendlyName=HUAWEI Mobile Connect - 3G PC UI Interface (COM" + number + ")\n"));
    EXPECT_TRUE(contents[1].contains("port=" + port + "\n"));
    EXPECT_TRUE(contents[0].contains("class=Modem\n"));
    // No temporary files may remain beside the finished device files.
    EXPECT_TRUE(QDir(root_.path() + "/devices").entryList({"*.tmp"}, QDir::Files).isEmpty());

    modem_->Stop();
    EXPECT_TRUE(QDir(root_.path() + "/devices").entryList(QDir::Files).isEmpty());
}

TEST_F(AtModemTest, KeepsAnSmsStoreInPduMode)
{
    StartModem(Profile::Huawei);
    port_.Command("AT+CMEE=1");
    modem_->SetStoreCapacity(3);
    // Takes index 0 with status 1, already read. The message delivered next therefore gets index
    // 1.
    modem_->StoreSms(DeliverPdu.toStdString(), 1);

    const int index = modem_->DeliverSms(DeliverPdu.toStdString());
    EXPECT_EQ(port_.ReadUntil("\r\n+CMTI: \"SM\",1\r\n"), "\r\n+CMTI: \"SM\",1\r\n");
    EXPECT_EQ(index, 1);
    // Two of three places are used, repeated for each of the three memories that +CPMS reports.
    EXPECT_TRUE(port_.Command("AT+CPMS?").contains("+CPMS: \"SM\",2,3,\"SM\",2,3,\"SM\",2,3\r\n"));
    // TS 27.005 3.4.3 and 3.4.2: the PDU on the line right after its header, no blank line between.
    EXPECT_EQ(port_.Command("AT+CMGR=1"), "AT+CMGR=1\r\r\n+CMGR: 0,,22\r\n" + DeliverPdu + "\r\n\r\nOK\r\n");
    // The first read returned status 0, unread, and marked the message as read, so the same
    // command now returns 1.
    EXPECT_TRUE(port_.Command("AT+CMGR=1").contains("+CMGR: 1,,22\r\n"));
    // Status 4 asks for all messages, whatever their state.
    EXPECT_EQ(port_.Command("AT+CMGL=4"),
        "AT+CMGL=4\r\r\n+CMGL: 0,1,,22\r\n" + DeliverPdu + "\r\n+CMGL: 1,1,,22\r\n" + DeliverPdu + "\r\n\r\nOK\r\n");
    port_.Command("AT+CMGD=0");
    // Index 0 was just emptied; 321 is the code for an invalid memory index.
    EXPECT_EQ(port_.Command("AT+CMGR=0", "321\r\n"), "AT+CMGR=0\r\r\n+CMS ERROR: 321\r\n");
    EXPECT_EQ(modem_->StoredMessages().size(), 1u);

    // The engine's indication settings turn +CMTI off and keep +CDS on.
    port_.Command("AT+CNMI=1,0,0,1,0");
    // Fills the store to two messages without a +CMTI. Had one been sent, it would stand in front
    // of the +CDS text in the exact comparison below.
    modem_->DeliverSms(DeliverPdu.toStdString());
    const QByteArray report = "0006"
                              "2A"
                              "0B919799214365F7"
                              "62217031850321"
                              "62217031950321"
                              "00";
    modem_->SendStatusReport(report.toStdString());
    // The report has 26 octets, and the header gives 25 because the service-centre octet is again
    // not counted.
    EXPECT_EQ(port_.ReadUntil(report + "\r\n"), "\r\n+CDS: 25\r\n" + report + "\r\n");
    // Two messages are stored at this point, so a capacity of two makes the store full and the
    // next delivery returns -1.
    modem_->SetStoreCapacity(2);
    EXPECT_EQ(modem_->DeliverSms(DeliverPdu.toStdString()), -1);
}

TEST_F(AtModemTest, RejectsAPduOfTheWrongLength)
{
    StartModem(Profile::Dravo);
    modem_->SetEcho(false);
    // Announces 20 octets, while SubmitPdu has only 12 after its service-centre octet. The
    // mismatch shows only when the PDU ends, so the prompt still appears.
    EXPECT_EQ(port_.Command("AT+CMGS=20", "> "), "\r\n> ");
    port_.Write(SubmitPdu + "\x1A");
    EXPECT_EQ(port_.ReadUntil("304\r\n"), "\r\n+CMS ERROR: 304\r\n");
    EXPECT_TRUE(modem_->SentPdus().empty());
    EXPECT_EQ(port_.Command("AT"), "\r\nOK\r\n"); // back in command mode
}

TEST_F(AtModemTest, LocksThePinAndUnblocksWithThePuk)
{
    StartModem(Profile::ArvelleLteBrisk);
    port_.Command("AT+CMEE=1");
    modem_->SetSimState(AtModem::SimState::PinRequired);
    // Three wrong entries use up the PIN tries and move the SIM from PIN to PUK.
    for (int i = 0; i < 3; ++i)
        port_.Command("AT+CPIN=\"9999\"", "ERROR: 16\r\n");
    EXPECT_TRUE(port_.Command("AT+CPIN?").contains("+CPIN: SIM PUK\r\n"));
    // A PIN alone is no longer accepted; code 12 asks for the PUK.
    EXPECT_TRUE(port_.Command("AT+CPIN=\"1111\"", "ERROR: 12\r\n").endsWith("\r\n+CME ERROR: 12\r\n"));
    // The PUK followed by a new PIN. This both unlocks the SIM and replaces the PIN, which the
    // +CLCK command then proves by using 4321.
    port_.Command("AT+CPIN=\"12345678\",\"4321\"");
    EXPECT_EQ(modem_->GetSimState(), AtModem::SimState::Ready);
    EXPECT_TRUE(port_.Command("AT+CLCK=\"SC\",0,\"4321\"").endsWith("\r\nOK\r\n"));
    // Mode 2 queries the lock; 0 confirms that the PIN request was switched off.
    EXPECT_TRUE(port_.Command("AT+CLCK=\"SC\",2").contains("+CLCK: 0\r\n"));

    modem_->SetSimState(AtModem::SimState::Absent);
    EXPECT_TRUE(port_.Command("AT+CPIN?", "\r\n+CME ERROR: 10\r\n").endsWith("+CME ERROR: 10\r\n"));
    // Message commands report a missing SIM with their own error family: CMS 310, where +CPIN?
    // gives CME 10.
    EXPECT_TRUE(port_.Command("AT+CPMS?", "\r\n+CMS ERROR: 310\r\n").endsWith("+CMS ERROR: 310\r\n"));
}

TEST_F(AtModemTest, KnobsShapeTheReplies)
{
    StartModem(Profile::WqKavo);
    port_.Command("AT+CMEE=1");
    modem_->SetEcho(false);
    modem_->SetCommandError("AT+CSQ", AtModem::ErrorKind::Cme, 10);
    // The trailing asterisk matches any ending, so this entry also covers "AT+CPMS?".
    modem_->SetCommandError("AT+CPMS*", AtModem::ErrorKind::Cms, 500);
    modem_->SetCommandError("AT+GMR", AtModem::ErrorKind::Plain);
    EXPECT_EQ(port_.Command("AT+CSQ", "10\r\n"), "\r\n+CME ERROR: 10\r\n");
    EXPECT_EQ(port_.Command("AT+CPMS?", "500\r\n"), "\r\n+CMS ERROR: 500\r\n");
    EXPECT_EQ(port_.Command("AT+GMR", "ERROR\r\n"), "\r\nERROR\r\n");
    modem_->ClearCommandError("AT+CSQ");
    EXPECT_EQ(port_.Command("AT+CSQ"), "\r\n+CSQ: 20,99\r\n\r\nOK\r\n");

    // A silent command gets nothing: the next command's reply is the first thing to arrive.
    modem_->SetSilent("AT+CGSN", true);
    // Written without waiting for a reply, since none will come. WaitForCommand then confirms that
    // the modem has received it.
    port_.Write("AT+CGSN\r");
    ASSERT_TRUE(modem_->WaitForCommand("AT+CGSN", ModemPort::TimeoutMs));
    EXPECT_EQ(port_.Command("AT+GMM"), "\r\nLM-400\r\n\r\nOK\r\n");

    // The three placements put a line ahead of the reply, between its two +CPINR lines, and after
    // OK. Each injection is used once: the second AT+CPINR below gets the plain reply again.
    modem_->InjectUnsolicited("AT+CPINR", "^HCSQ: \"LTE\",1,2,3,4", AtModem::Placement::Before);
    modem_->InjectUnsolicited("AT+CPINR", "+CUSD: 2", AtModem::Placement::Inside);
    modem_->InjectUnsolicited("AT+CPINR", "*QRMNET: DISCONNECTED", AtModem::Placement::After);
    EXPECT_EQ(port_.Command("AT+CPINR", "DISCONNECTED\r\n"),
        "\r\n^HCSQ: \"LTE\",1,2,3,4\r\n\r\n+CPINR: SIM PIN,3,3\r\n\r\n+CUSD: 2\r\n"
        "\r\n+CPINR: SIM PUK,10,10\r\n\r\nOK\r\n\r\n*QRMNET: DISCONNECTED\r\n");
    // The lines of one response follow one another with one line end (V.250 5.7.1).
    EXPECT_EQ(port_.Command("AT+CPINR"), "\r\n+CPINR: SIM PIN,3,3\r\n+CPINR: SIM PUK,10,10\r\n\r\nOK\r\n");

    // Sends replies in pieces of three bytes; the reader must still put them together. Zero turns
    // splitting off.
    modem_->SetSplitReplies(3);
    EXPECT_EQ(port_.Command("AT^QCNCFG?"), "\r\n^QCNCFG: \"030201\"\r\n\r\nOK\r\n");
    port_.Command("AT^QCNCFG=\"02\"");
    EXPECT_EQ(port_.Command("AT^QCNCFG?"), "\r\n^QCNCFG: \"02\"\r\n\r\nOK\r\n");
    modem_->SetSplitReplies(0);

    EXPECT_EQ(port_.Command("AT*QRMNET=1", "CONNECTED\r\n"), "\r\nOK\r\n\r\n*QRMNET: CONNECTED\r\n");
    modem_->SetAllSilent(true);
    port_.Write("AT\r");
    // Silence may be lifted only after the modem has taken the command, otherwise this AT could be
    // answered and the next comparison would find a second OK.
    ASSERT_TRUE(modem_->WaitForCommand("AT", ModemPort::TimeoutMs));
    modem_->SetAllSilent(false);
    EXPECT_EQ(port_.Command("AT"), "\r\nOK\r\n");
}

// A reply goes quiet after any number of its bytes, on top of the split into pieces, and still
// arrives whole and in order; a paused reply held back until released keeps its pauses.
TEST_F(AtModemTest, PausesAReplyBetweenAnyTwoBytes)
{
    StartModem(Profile::Huawei);
    modem_->SetEcho(false);
    modem_->StoreSms(DeliverPdu.toStdString(), 1);
    // 70 bytes: a 16-byte header line, 46 hex digits and 8 bytes for the line ends and OK. Offset
    // 16 is therefore both the first piece boundary and the start of the PDU, and the last offset,
    // 69, lies just before the final line feed.
    const QByteArray reply = "\r\n+CMGR: 1,,22\r\n" + DeliverPdu + "\r\n\r\nOK\r\n";
    modem_->SetSplitReplies(16);
    // Inside a piece, on a piece boundary, and before the last byte.
    for (const size_t offset : {size_t(13), size_t(16), size_t(reply.size() - 1)})
        modem_->SetReplyPause("AT+CMGR=*", offset, 150);
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "held back" : "at once");
        modem_->SetLateReply("AT+CMGR=0", late);
        QElapsedTimer timer;
        timer.start();
        port_.Write("AT+CMGR=0\r");
        if (late) {
            // The modem serves one command after the other: once AT is answered, the reply is held.
            ASSERT_EQ(port_.Command("AT"), "\r\nOK\r\n");
            // Restarted so that the time spent held back does not count: the pauses have to show
            // up after the release.
            timer.start();
            modem_->ReleaseLateReplies();
        }
        EXPECT_EQ(port_.ReadUntil("\r\nOK\r\n"), reply);
        // Three pauses of 150 ms give at least 450 ms. Only a lower bound is checked, since a busy
        // machine may take longer.
        EXPECT_GE(timer.elapsed(), 3 * 150);
    }

    // Removed one by one; other commands never pause.
    modem_->SetLateReply("AT+CMGR=0", false);
    modem_->SetSplitReplies(0);
    // A duration of zero removes the pause at that offset, so each offset must be named again.
    for (const size_t offset : {size_t(13), size_t(16), size_t(reply.size() - 1)})
        modem_->SetReplyPause("AT+CMGR=*", offset, 0);
    modem_->SetReplyPause("AT+CSQ", 5, 150);
    EXPECT_EQ(port_.Command("AT+CMGR=0"), reply);
    EXPECT_EQ(port_.Command("AT+CSQ"), "\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
}

TEST_F(AtModemTest, DialsAndHangsUp)
{
    StartModem(Profile::Dravo);
    modem_->SetEcho(false);
    port_.Command("AT+CGDCONT=1,\"IP\",\"internet.lnt\"");
    EXPECT_EQ(modem_->Apn(), "internet.lnt");
    EXPECT_EQ(port_.Command("ATD*99#", "CONNECT\r\n"), "\r\nCONNECT\r\n");
    port_.Write("payload");
    // Data sent during a call is logged like other input. The transcript is not empty here because
    // the earlier commands are already in it, so back() is valid.
    ASSERT_TRUE(modem_->WaitForTranscript(
        [](const std::vector<AtModem::TranscriptEntry>& t) { return t.back().text == "payload"; },
        ModemPort::TimeoutMs));
    // Ends the call from the modem's side, which the port sees as NO CARRIER. It adds nothing to
    // the transcript, so "payload" remains the last entry.
    modem_->HangUp();
    EXPECT_EQ(port_.ReadUntil("NO CARRIER\r\n"), "\r\nNO CARRIER\r\n");
    EXPECT_FALSE(modem_->IsDataCallUp());
    EXPECT_EQ(modem_->Transcript().back().text, "payload");

    EXPECT_EQ(port_.Command("ATD*99#", "CONNECT\r\n"), "\r\nCONNECT\r\n");
    // The escape sequence returns to command mode but keeps the call up; only the following ATH
    // ends it.
    port_.Write("+++");
    EXPECT_EQ(port_.ReadUntil("OK\r\n"), "\r\nOK\r\n");
    EXPECT_TRUE(modem_->IsDataCallUp());
    EXPECT_EQ(port_.Command("ATH"), "\r\nOK\r\n");
    EXPECT_FALSE(modem_->IsDataCallUp());

    // Status 2 means searching, not registered, so dialling fails at once with NO CARRIER.
    modem_->SetRegistration(2, "", "");
    EXPECT_EQ(port_.Command("ATD*99#", "NO CARRIER\r\n"), "\r\nNO CARRIER\r\n");
}

TEST_F(AtModemTest, ScenarioRepliesComeFirst)
{
    StartModem(Profile::Huawei);
    modem_->SetEcho(false);
    std::string error;
    // Each line maps a command to reply lines separated by "|". A line starting with # is a
    // comment, "\|" stands for a literal bar, an asterisk matches any ending, and an empty reply
    // means that the command gets no answer.
    ASSERT_TRUE(modem_->LoadScenario("# NDIS-capable firmware\n"
                                     "AT^DIALMODE? -> ^DIALMODE: 1,0 | OK\n"
                                     "AT+CSQ -> +CSQ: 31,99 | +CSQ: 1\\|2 | OK\n"
                                     "AT^VENDOR* -> \n",
        &error))
        << error;
    EXPECT_EQ(port_.Command("AT^DIALMODE?"), "\r\n^DIALMODE: 1,0\r\n\r\nOK\r\n");
    // The scenario overrides the built-in +CSQ answer. Its lines each carry their own pair of line
    // ends, unlike the lines of a built-in response, which are separated by one.
    EXPECT_EQ(port_.Command("AT+CSQ"), "\r\n+CSQ: 31,99\r\n\r\n+CSQ: 1|2\r\n\r\nOK\r\n");
    port_.Write("AT^VENDOR=1\r");
    ASSERT_TRUE(modem_->WaitForCommand("AT^VENDOR=1", ModemPort::TimeoutMs));
    EXPECT_EQ(port_.Command("AT"), "\r\nOK\r\n");

    // Lacks the arrow, so loading fails and the message names the line, counted from one.
    EXPECT_FALSE(modem_->LoadScenario("AT+CSQ +CSQ: 1,1\n", &error));
    EXPECT_EQ(error, "line 1: expected \"command -> reply\"");
}

TEST(AtModemProgram, ServesItsPtyUntilTerminated)
{
    EnsureApplication();
    QTemporaryDir root;
    QFile scenario(root.filePath("scenario.txt"));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
    scenario.write("AT+CSQ -> +CSQ: 9,99 | OK\n");
    scenario.close();

    QProcess modem;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The modem runs in a separate process, so the root is passed through the environment;
    // lunetra_set_root would affect only the test process.
    env.insert("LUNETRA_ROOT", root.path());
    modem.setProcessEnvironment(env);
    modem.start(AT_MODEM_PROGRAM, {"--profile", "DravoIcera", "--scenario", scenario.fileName()});
    ASSERT_TRUE(modem.waitForStarted(ModemPort::TimeoutMs));
    QByteArray path;
    // The program prints its port path as one line, which may arrive in several parts, so reading
    // goes on until the line feed or a time-out.
    while (!path.endsWith('\n') && modem.waitForReadyRead(ModemPort::TimeoutMs))
        path += modem.readAllStandardOutput();
    path = path.trimmed();
    ASSERT_FALSE(path.isEmpty());

    const QStringList devices = QDir(root.path() + "/devices").entryList({"*.dev"}, QDir::Files);
    EXPECT_EQ(devices.size(), 2);
    ModemPort port;
    ASSERT_TRUE(port.Open(path.toStdString()));
    EXPECT_EQ(port.Command("AT+CSQ"), "AT+CSQ\r\r\n+CSQ: 9,99\r\n\r\nOK\r\n");
    // Not in the scenario, so the answer comes from the profile's own replies.
    EXPECT_EQ(port.Command("AT%IPSYS?"), "AT%IPSYS?\r\r\n%IPSYS: 3,2\r\n\r\nOK\r\n");

    // On Unix this sends SIGTERM. A normal exit with code 0 and an empty devices directory show
    // that the program handles the signal and cleans up instead of being killed by it.
    modem.terminate();
    ASSERT_TRUE(modem.waitForFinished(ModemPort::TimeoutMs));
    EXPECT_EQ(modem.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(modem.exitCode(), 0);
    EXPECT_TRUE(QDir(root.path() + "/devices").entryList(QDir::Files).isEmpty());
}

TEST(AtModemProgram, AnswersHelpAndRefusesWhatItDoesNotKnow)
{
    EnsureApplication();
    struct Case
    {
        QStringList arguments;
        int exitCode;
        const char* output; // on standard output for help, on standard error otherwise
    };
    // Covers help, an unknown option, an unknown profile, an option without its value, and no
    // arguments at all. Usage errors exit with 2.
    const Case cases[] = {
        {{"--help"}, 0, "usage: AtModem --profile"},
        {{"--verbose"}, 2, "unknown option --verbose"},
        {{"--profile", "nokia"}, 2, "unknown profile nokia"},
        {{"--profile"}, 2, "--profile needs a value"},
        {{}, 2, "--profile is required"},
    };
    for (const Case& c : cases) {
        QProcess modem;
        modem.start(AT_MODEM_PROGRAM, c.arguments);
        ASSERT_TRUE(modem.waitForFinished(ModemPort::TimeoutMs)) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(modem.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(modem.exitCode(), c.exitCode) << c.arguments.join(' ').toStdString();
        const QByteArray output = c.exitCode == 0 ? modem.readAllStandardOutput() : modem.readAllStandardError();
        EXPECT_TRUE(output.contains(c.output)) << output.toStdString();
    }
}

TEST(AtModemProfiles, NamesAndIdsMatchTheSupportedDeviceTable)
{
    struct Row
    {
        Profile profile;
        QString hardwareIdPrefix;
        QString modemPattern;
        QString portPattern;
    };
    // The patterns are searched for within the friendly names, ignoring case; only those starting
    // with ^ must match from the beginning.
    const Row rows[] = {
        {Profile::Huawei, "USB\\VID_12d1&PID_15", "^HUAWEI Mobile Connect",
            "HUAWEI Mobile Connect - .*PC UI Interface"},
        {Profile::Dravo, "USB\\VID_f9d2&PID_0031", "^Dravo Proprietary USB Modem", "Dravo NMEA Device"},
        {Profile::DravoIcera, "USB\\VID_f9d2&PID_1217", "^Dravo Mobile Connect HSPA+ Modem",
            "Dravo Mobile Connect AT Port"},
        {Profile::WqKavo, "USB\\VID_0408&PID_ea42", "^Lunetra Mobile Modem", "Lunetra Mobile AP Control"},
        {Profile::ArvelleLteBrisk, "USB\\VID_fbbb&PID_011e", "^Modem Interface", "Application2 interface"},
        {Profile::ArvelleBrisk, "USB\\VID_fbbb&PID_0017", "^3GModem port", "Application4 port"},
    };
    for (const Row& row : rows) {
        const ProfileInfo& info = GetProfileInfo(row.profile);
        SCOPED_TRACE(info.name);
        // Huawei's 12D1 and 1506 give USB\VID_12D1&PID_1506, which begins with the row's prefix
        // once case is ignored.
        const QString hardwareId =
            QString("USB\\VID_%1&PID_%2").arg(QString::fromStdString(info.vid), QString::fromStdString(info.pid));
        EXPECT_TRUE(hardwareId.startsWith(row.hardwareIdPrefix, Qt::CaseInsensitive)) << hardwareId.toStdString();
        int modems = 0, ports = 0;
        for (const DeviceInterface& iface : info.interfaces) {
            const QString name = QString::fromStdString(iface.friendlyName);
            if (iface.deviceClass == "Modem")
                modems += QRegExp(row.modemPattern, Qt::CaseInsensitive).indexIn(name) >= 0;
            if (iface.deviceClass == "Ports")
                ports += QRegExp(row.portPattern, Qt::CaseInsensitive).indexIn(name) >= 0;
        }
        // Exactly one, not at least one: a second matching interface would leave open which one is
        // meant.
        EXPECT_EQ(modems, 1);
        EXPECT_EQ(ports, 1);
    }
}
