#include "AtEngineFixture.h"

using namespace AtModemSimulator;
using namespace Tovik::Network;
using namespace Tovik::Network::Private::Facilities;

namespace {

class AtEngineDialectTest : public AtEngineTest, public ::testing::WithParamInterface<Profile>
{
};

std::string profileName(const ::testing::TestParamInfo<Profile>& info)
{
    std::string name = GetProfileInfo(info.param).name;
    name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

bool isErrorLine(const QString& comLine)
{
    return comLine.startsWith(QLatin1String("    READ: ")) && (comLine.contains(QLatin1String("ERROR")));
}

} // namespace

TEST_P(AtEngineDialectTest, ReachesReadyWithTheModemsIdentityAndClosesClean)
{
    const DialectInfo& dialect = Dialect(GetParam());
    ASSERT_TRUE(Open(GetParam()));
    const ProfileInfo& info = modem_->Info();

    EXPECT_EQ(engine_->GetOperationState(), AT_DEVICE_OPERATION_STATE_Ready);
    EXPECT_TRUE(engine_->IsInitialized());
    EXPECT_EQ(engine_->GetModel(), dialect.model);
    EXPECT_EQ(engine_->GetModelName(), QString::fromLatin1(dialect.modelName));
    EXPECT_EQ(engine_->GetImsi().toStdString(), info.imsi);
    EXPECT_EQ(engine_->GetImei().toStdString(), info.imei);
    EXPECT_EQ(engine_->GetFirmwareVersion().toStdString(), info.firmware);
    EXPECT_EQ(engine_->GetIccid().toStdString(), info.iccid);
    EXPECT_EQ(engine_->GetPinEnabled(), PASSWORD_PROTECTION_MODE_Enabled);
    EXPECT_EQ(engine_->GetPinTries(), dialect.pinTries);
    EXPECT_EQ(engine_->GetPukTries(), dialect.pukTries);
    EXPECT_EQ(engine_->GetCardUnlockTries(), -1);
    // The modem understood everything the engine said to it in its dialect.
    for (const QString& line : events_.comLog.Items())
        EXPECT_FALSE(isErrorLine(line)) << line.toStdString();
    for (const char* setup : {"AT+CMGF=0", "AT+CREG=2", "AT+CGREG=2", "AT+CNMI=1,0,0,1,0"})
        EXPECT_EQ(CommandCount(setup), 1) << setup;

    EXPECT_FALSE(engine_->OpenDevice(FindAtPort(dialect.deviceModel), dialect.model));
    EXPECT_EQ(engine_->GetOperationState(), AT_DEVICE_OPERATION_STATE_Ready);
    EXPECT_TRUE(ProcessLog().contains(QLatin1String("AtCommandController: Opening an already opened device")));

    engine_->CloseDevice(true);
    EXPECT_EQ(engine_->GetOperationState(), AT_DEVICE_OPERATION_STATE_Closed);
    EXPECT_EQ(engine_->GetModel(), Unknown);
    EXPECT_TRUE(engine_->GetModelName().isEmpty());
    EXPECT_TRUE(engine_->GetImsi().isEmpty());
    EXPECT_TRUE(engine_->GetIccid().isEmpty());
    EXPECT_EQ(engine_->GetPinTries(), -1);
    EXPECT_EQ(engine_->GetPinEnabled(), PASSWORD_PROTECTION_MODE_Unknown);
    EXPECT_FALSE(engine_->IsInitialized());
}

INSTANTIATE_TEST_SUITE_P(EveryDialect, AtEngineDialectTest,
    ::testing::Values(Profile::Huawei, Profile::Dravo, Profile::DravoIcera, Profile::WqKavo, Profile::ArvelleLteBrisk,
        Profile::ArvelleBrisk),
    profileName);

TEST_F(AtEngineTest, PortThatDoesNotOpenLeavesTheEngineClosed)
{
    CreateEngine();
    EXPECT_FALSE(engine_->OpenDevice(root_.File(QStringLiteral("no-such-port")), Huawei));
    EXPECT_EQ(engine_->GetOperationState(), AT_DEVICE_OPERATION_STATE_Closed);
    const QString log = ProcessLog();
    EXPECT_TRUE(log.contains(QLatin1String("AtCommandController: AtHelper did not open COM port: ")));
    EXPECT_TRUE(log.contains(QLatin1String("AtCommandController: COM port initialization failed")));
}

// Replies that the initialisation cannot use close the engine instead of leaving it half open.
TEST_F(AtEngineTest, UnusableSimRepliesCloseTheEngine)
{
    const struct
    {
        const char* name;
        Profile profile;
        const char* command;
        std::vector<std::string> reply;
        const char* logged;
    } cases[] = {
        {"unknown card-lock status", Profile::Huawei, "AT^CARDLOCK?", {"^CARDLOCK: 4,0,0", "OK"},
            "Unknown ^CARDLOCK status value: 4"},
        {"bad SIM-file status", Profile::Dravo, "AT+CRSM=176,12258,0,0,10", {"+CRSM: 148,0,\"98\"", "OK"},
            "Can't get ICCID, size: 3"},
        {"strange +CPIN", Profile::DravoIcera, "AT+CPIN?", {"+CPIN: MAYBE", "OK"}, "Strange response for +CPIN: MAYBE"},
        {"unknown +CPIN error", Profile::WqKavo, "AT+CPIN?", {"+CME ERROR: 100"}, "Unknown CPIN failure: 100"},
        {"PIN tries missing", Profile::ArvelleLteBrisk, "AT+PNNM?", {"+PNNM: 3", "OK"}, "Could not retrieve PIN tries"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Open(c.profile, [&](AtModem& modem) { modem.SetReply(c.command, c.reply); }));
        EXPECT_EQ(engine_->GetOperationState(), AT_DEVICE_OPERATION_STATE_Closed);
        EXPECT_TRUE(ProcessLog().contains(QLatin1String(c.logged)));
        engine_.reset();
        modem_.reset();
    }
}

// SIM absent or busy keeps the engine open; the poll retries until the SIM answers.
TEST_F(AtEngineTest, PollReinitialisesUntilTheSimIsReady)
{
    const struct
    {
        AtModem::SimState sim;
        AT_DEVICE_OPERATION_STATE state;
    } cases[] = {
        {AtModem::SimState::Absent, AT_DEVICE_OPERATION_STATE_SimAbsent},
        {AtModem::SimState::Busy, AT_DEVICE_OPERATION_STATE_SimBusy},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Open(Profile::WqKavo, [&](AtModem& modem) { modem.SetSimState(c.sim); }));
        EXPECT_EQ(engine_->GetOperationState(), c.state);
        modem_->SetSimState(AtModem::SimState::Ready);
        Poll();
        ASSERT_TRUE(events_.events.WaitForItem(QStringLiteral("OperationStateChanged")));
        EXPECT_EQ(engine_->GetOperationState(), AT_DEVICE_OPERATION_STATE_Ready);
        EXPECT_EQ(engine_->GetIccid().toStdString(), modem_->Info().iccid);
        engine_.reset();
        modem_.reset();
        events_.events.Clear();
    }
}

namespace {

struct ConnectorEvents
{
    Recorder events;
    void Connected() { events.Add(QStringLiteral("Connected")); }
    void Disconnected() { events.Add(QStringLiteral("Disconnected")); }
    void Failed() { events.Add(QStringLiteral("ConnectionFailed")); }
};

} // namespace

// As a connector the engine brings the data call up only for the dialect whose modem starts it on
// an AT command, and reports it from the modem's own status line.
TEST_F(AtEngineTest, ConnectsByAtCommandsOnlyForItsDialect)
{
    using Tovik::System::Delegate;
    ASSERT_TRUE(Open(Profile::Huawei));
    unsigned int received = 7;
    unsigned int sent = 9;
    EXPECT_FALSE(engine_->TryGetConnectionStatistics(received, sent));
    EXPECT_EQ(received, 7u);
    EXPECT_EQ(sent, 9u);
    EXPECT_TRUE(engine_->GetAdapterId().isEmpty());
    EXPECT_FALSE(engine_->Connect());
    EXPECT_TRUE(ProcessLog().contains(
        QLatin1String("AtCommandController: Connect() function was called for non-supported device")));
    engine_.reset();
    modem_.reset();

    ConnectorEvents connector;
    ASSERT_TRUE(Open(Profile::WqKavo));
    engine_->Connected += Delegate<void()>(&connector, &ConnectorEvents::Connected);
    engine_->Disconnected += Delegate<void()>(&connector, &ConnectorEvents::Disconnected);
    engine_->ConnectionFailed += Delegate<void()>(&connector, &ConnectorEvents::Failed);
    EXPECT_FALSE(engine_->IsConnected());
    ASSERT_TRUE(engine_->Connect());
    ASSERT_TRUE(connector.events.WaitForItem(QStringLiteral("Connected")));
    EXPECT_TRUE(engine_->IsConnected());
    ASSERT_TRUE(engine_->Disconnect());
    ASSERT_TRUE(connector.events.WaitForItem(QStringLiteral("Disconnected")));
    EXPECT_FALSE(engine_->IsConnected());

    modem_->SetCommandError("AT*QRMNET=1", AtModem::ErrorKind::Cme, 30);
    ASSERT_TRUE(engine_->Connect());
    ASSERT_TRUE(connector.events.WaitForItem(QStringLiteral("ConnectionFailed")));
    EXPECT_FALSE(engine_->IsConnected());
}
