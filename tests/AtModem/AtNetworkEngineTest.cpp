#include "AtEngineFixture.h"

#include <QMap>

using namespace Tovik::Network;
using namespace Tovik::Network::Private::Facilities;
using AtModemSimulator::AtModem;
using AtModemSimulator::Profile;

namespace {

struct NetworkEvents
{
    Recorder events;
    QMap<unsigned int, QString> lastList;
    std::mutex mutex;

    void List(bool ok, QMap<unsigned int, QString> networks)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            lastList = networks;
        }
        events.Add(QStringLiteral("NetworkListRetrievalCompleted:%0").arg(ok));
    }
    void Selected(bool ok) { events.Add(QStringLiteral("NetworkSelectionCompleted:%0").arg(ok)); }
};

class AtNetworkEngineTest : public AtEngineTest
{
protected:
    bool OpenWithEvents(Profile profile, const std::function<void(AtModem&)>& arrange = {})
    {
        using Tovik::System::Delegate;
        if (!Open(profile, arrange))
            return false;
        engine_->NetworkListRetrievalCompleted +=
            Delegate<void(bool, QMap<unsigned int, QString>)>(&network_, &NetworkEvents::List);
        engine_->NetworkSelectionCompleted += Delegate<void(bool)>(&network_, &NetworkEvents::Selected);
        return engine_->GetOperationState() == AT_DEVICE_OPERATION_STATE_Ready;
    }

    // One poll, run to its end: the worker takes work in order, so a request posted once the
    // poll's last reads have started completes only after the poll.
    bool PollToEnd()
    {
        const int before = CommandCount("AT+COPS=3,2");
        Poll();
        if (!modem_->WaitForTranscript(
                [&](const std::vector<AtModem::TranscriptEntry>& entries) {
                    int count = 0;
                    for (const auto& e : entries)
                        count += e.kind == AtModem::TranscriptEntry::Kind::Command
                                && AtModemSimulator::CommandMatches("AT+COPS=3,2", e.text)
                            ? 1
                            : 0;
                    return count > before;
                },
                10000))
            return false;
        const int lists = network_.events.Items().size();
        engine_->RetrieveNetworkList();
        return network_.events.WaitFor([&](const QStringList& items) { return items.size() > lists; });
    }

    NetworkEvents network_;
};

} // namespace

// The poll fills registration, location, signal and operator from the modem's answers.
TEST_F(AtNetworkEngineTest, PollReadsRegistrationSignalAndOperator)
{
    ASSERT_TRUE(OpenWithEvents(Profile::Huawei, [](AtModem& modem) {
        modem.SetTechnology(AtModemSimulator::Technology::Umts); // outside LTE the LAC is read
        modem.SetRegistration(5, "2B", "3C4D");
        modem.SetSignal(31);
        modem.SetOperator("64011", "Long Op @roam", "LOP");
    }));
    ASSERT_TRUE(PollToEnd());
    EXPECT_EQ(engine_->GetRegistrationStatus(), DEVICE_REGISTRATION_STATUS_RegisteredRoaming);
    EXPECT_EQ(engine_->GetLac(), QStringLiteral("002B"));
    EXPECT_EQ(engine_->GetBsid(), QStringLiteral("3C4D"));
    EXPECT_EQ(engine_->GetRssi(), -51);
    EXPECT_EQ(engine_->GetNetworkId(), 64011u);
    EXPECT_EQ(engine_->GetNetworkName(), QStringLiteral("Long Op"));
    EXPECT_TRUE(engine_->IsAutoNetworkSelection());
    EXPECT_EQ(CommandCount("AT+CREG?"), 0); // +CGREG already said registered

    // 99 leaves the strength as it was; a searching +CGREG defers to +CREG.
    modem_->SetSignal(99);
    modem_->SetReply("AT+CGREG?", {"+CGREG: 2,2", "OK"});
    modem_->SetReply("AT+CREG?", {"+CREG: 2,3", "OK"});
    ASSERT_TRUE(PollToEnd());
    EXPECT_EQ(engine_->GetRssi(), -51);
    EXPECT_EQ(engine_->GetRegistrationStatus(), DEVICE_REGISTRATION_STATUS_Denied);
    EXPECT_TRUE(engine_->GetLac().isEmpty());
    EXPECT_GE(CommandCount("AT+CREG?"), 1);
}

// Operator names fall back from the long name to the short name to the number.
TEST_F(AtNetworkEngineTest, OperatorNameFallsBack)
{
    const struct
    {
        const char* longName;
        const char* shortName;
        const char* shown;
    } cases[] = {
        {"", "SHORT", "SHORT"},
        {"", "", "64012"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(OpenWithEvents(
            Profile::Dravo, [&](AtModem& modem) { modem.SetOperator("64012", c.longName, c.shortName); }));
        ASSERT_TRUE(PollToEnd());
        EXPECT_EQ(engine_->GetNetworkName(), QLatin1String(c.shown));
        EXPECT_EQ(engine_->GetNetworkId(), 64012u);
        engine_.reset();
        modem_.reset();
    }
}

// A failing registration query runs the SIM check and keeps what was stored.
TEST_F(AtNetworkEngineTest, FailingQueryRunsTheSimCheck)
{
    ASSERT_TRUE(OpenWithEvents(Profile::Huawei, [](AtModem& modem) { modem.SetSignal(10); }));
    ASSERT_TRUE(PollToEnd());
    const DEVICE_REGISTRATION_STATUS status = engine_->GetRegistrationStatus();
    const int cpinBefore = CommandCount("AT+CPIN?");
    modem_->SetCommandError("AT+CGREG?", AtModem::ErrorKind::Cme, 100);
    modem_->SetSignal(20);
    ASSERT_TRUE(PollToEnd());
    EXPECT_EQ(engine_->GetRegistrationStatus(), status);
    EXPECT_EQ(engine_->GetRssi(), -73);
    EXPECT_GT(CommandCount("AT+CPIN?"), cpinBefore);
}

// Listing and selecting networks, and the refusal outside the ready state.
TEST_F(AtNetworkEngineTest, ListsAndSelectsNetworks)
{
    ASSERT_TRUE(OpenWithEvents(Profile::WqKavo, [](AtModem& modem) { modem.SetOperator("64013", "Home@x", "H"); }));
    engine_->RetrieveNetworkList();
    ASSERT_TRUE(network_.events.WaitForItem(QStringLiteral("NetworkListRetrievalCompleted:1")));
    {
        std::lock_guard<std::mutex> lock(network_.mutex);
        EXPECT_EQ(network_.lastList.value(64013), QStringLiteral("Home"));
        EXPECT_EQ(network_.lastList.value(25098), QStringLiteral("Rival Mobile"));
    }

    engine_->SelectNetwork(64013);
    ASSERT_TRUE(network_.events.WaitForItem(QStringLiteral("NetworkSelectionCompleted:1")));
    EXPECT_EQ(CommandCount("AT+COPS=1,2,\"64013\""), 1);
    ASSERT_TRUE(PollToEnd());
    EXPECT_FALSE(engine_->IsAutoNetworkSelection());

    engine_->SelectNetwork(25098);
    ASSERT_TRUE(network_.events.WaitForItem(QStringLiteral("NetworkSelectionCompleted:0")));

    engine_->SetAutoNetworkSelection();
    ASSERT_TRUE(PollToEnd());
    EXPECT_EQ(CommandCount("AT+COPS=0"), 1);
    EXPECT_TRUE(engine_->IsAutoNetworkSelection());

    engine_->CloseDevice(true);
    network_.events.Clear();
    engine_->RetrieveNetworkList();
    engine_->SelectNetwork(64013);
    EXPECT_EQ(network_.events.Items(),
        QStringList(
            {QStringLiteral("NetworkListRetrievalCompleted:0"), QStringLiteral("NetworkSelectionCompleted:0")}));
}

// Unsolicited LTE measurements update the values; a report of another technology changes nothing.
// (A dialect whose poll reads no LTE values, so the order of poll and report does not matter.)
TEST_F(AtNetworkEngineTest, UnsolicitedLteReports)
{
    ASSERT_TRUE(OpenWithEvents(Profile::Dravo));
    modem_->SendUnsolicited("^HCSQ: \"LTE\",50,60,120,20");
    modem_->SendUnsolicited("^HCSQ: \"WCDMA\",50,40,30");
    modem_->SendUnsolicited("^LTERSRP: -90,-11.5");
    ASSERT_TRUE(PollToEnd());
    EXPECT_EQ(engine_->GetRsrp(), -90);
    EXPECT_DOUBLE_EQ(engine_->GetRsrq(), -11.5);
    EXPECT_EQ(engine_->GetSinr(), 3);
    EXPECT_TRUE(ProcessLog().contains(QLatin1String("LTE RSRP = -81, SINR = 3, RSRQ = -10")));
}

// A network list as real modems write it: a bare empty short name, a comma inside a quoted name,
// entries over several lines.
TEST_F(AtNetworkEngineTest, ListOverSeveralLines)
{
    ASSERT_TRUE(OpenWithEvents(Profile::Dravo, [](AtModem& modem) {
        modem.SetReply("AT+COPS=?",
            {"+COPS: (2,\"Home\",,\"64041\",7),", "(1,\"Op, Inc.\",\"OP\",\"64042\",2)",
                "(3,\"Third\",\"T\",\"64043\",0)", ",,(0-4),(0-2)", "OK"});
    }));
    engine_->RetrieveNetworkList();
    ASSERT_TRUE(network_.events.WaitForItem(QStringLiteral("NetworkListRetrievalCompleted:1")));
    std::lock_guard<std::mutex> lock(network_.mutex);
    EXPECT_EQ(network_.lastList,
        (QMap<unsigned int, QString>{
            {64041, QStringLiteral("Home")}, {64042, QStringLiteral("Op, Inc.")}, {64043, QStringLiteral("Third")}}));
}

// Error results a modem gives instead of an answer end the exchange at once with a code, so the
// poll runs the SIM check instead of reading an empty answer.
TEST_F(AtNetworkEngineTest, ErrorResultsAreFinalWithACode)
{
    const struct
    {
        const char* name;
        std::function<void(AtModem&)> arrange;
    } cases[] = {
        {"+CMS ERROR", [](AtModem& m) { m.SetCommandError("AT+CPMS?", AtModem::ErrorKind::Cms, 310); }},
        {"COMMAND NOT SUPPORT", [](AtModem& m) { m.SetReply("AT+CGREG?", {"COMMAND NOT SUPPORT"}); }},
        {"TOO MANY PARAMETERS", [](AtModem& m) { m.SetReply("AT+CGREG?", {"TOO MANY PARAMETERS"}); }},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(OpenWithEvents(Profile::Dravo)) << c.name;
        c.arrange(*modem_);
        const int cpin = CommandCount("AT+CPIN?");
        Poll();
        // The manual clock stands still: an exchange waiting for its time-out would never end.
        EXPECT_TRUE(modem_->WaitForTranscript(
            [&](const std::vector<AtModem::TranscriptEntry>& entries) {
                int count = 0;
                for (const auto& e : entries)
                    count += e.kind == AtModem::TranscriptEntry::Kind::Command && e.text == "AT+CPIN?" ? 1 : 0;
                return count > cpin;
            },
            8000))
            << c.name;
        EXPECT_EQ(CommandCount("AT+CREG?"), 0) << c.name;
        engine_.reset();
        modem_.reset();
    }
}

// Registration: an unsolicited report inside the query is not its answer; an LTE-only
// registration is seen through +CEREG.
TEST_F(AtNetworkEngineTest, RegistrationAsModemsReportIt)
{
    ASSERT_TRUE(OpenWithEvents(Profile::Dravo));
    modem_->SetReply("AT+CGREG?", {"+CGREG: 1,\"1A2B\",\"00C0FFE\",7", "+CGREG: 2,5,\"2B\",\"3C4D\"", "OK"});
    ASSERT_TRUE(PollToEnd());
    EXPECT_EQ(engine_->GetRegistrationStatus(), DEVICE_REGISTRATION_STATUS_RegisteredRoaming);
    EXPECT_EQ(engine_->GetBsid(), QStringLiteral("3C4D"));

    modem_->SetReply("AT+CGREG?", {"+CGREG: 2,0", "OK"});
    modem_->SetReply("AT+CREG?", {"+CREG: 2,0", "OK"});
    modem_->SetReply("AT+CEREG?", {"+CEREG: 2,1,\"1A2B\",\"01C0FFE\",7", "OK"});
    ASSERT_TRUE(PollToEnd());
    EXPECT_EQ(engine_->GetRegistrationStatus(), DEVICE_REGISTRATION_STATUS_RegisteredHome);
    EXPECT_EQ(engine_->GetBsid(), QStringLiteral("01C0FFE"));
}
