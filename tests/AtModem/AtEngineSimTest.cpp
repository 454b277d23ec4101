#include "AtEngineFixture.h"

using namespace AtModemSimulator;
using namespace Tovik::Network;
using namespace Tovik::Network::Private::Facilities;

namespace {

// Codes no identity of the simulated modems contains, so a find in a log can only be a leak.
const char* const Pin = "7391";
const char* const WrongPin = "4826";
const char* const NewPin = "6053";
const char* const Puk = "58260417";
const char* const UnlockCode = "90817263";

struct PinCase
{
    const char* name;
    Profile profile;
    std::function<void(AtModem&)> arrange;
    AT_DEVICE_OPERATION_STATE before;
    int unlockTriesBefore;
    std::function<void(AtCommandController&)> act;
    const char* completion; // the completion event and its result, as the recorder writes it
    AT_DEVICE_OPERATION_STATE after;
    const char* sentPattern; // a command that must (or, for refused codes, must not) reach the modem
    bool sent;
};

void lockSim(AtModem& modem, AtModem::SimState state)
{
    modem.SetPin(Pin, Puk);
    modem.SetCardLockCode(UnlockCode);
    modem.SetSimState(state);
}

const PinCase PinCases[] = {
    {"right PIN", Profile::WqKavo, [](AtModem& m) { lockSim(m, AtModem::SimState::PinRequired); },
        AT_DEVICE_OPERATION_STATE_PinRequired, -1, [](AtCommandController& e) { e.EnterPin(Pin); },
        "EnterPinCompleted:1", AT_DEVICE_OPERATION_STATE_Ready, "AT+CPIN=*", true},
    {"wrong PIN", Profile::Huawei, [](AtModem& m) { lockSim(m, AtModem::SimState::PinRequired); },
        AT_DEVICE_OPERATION_STATE_PinRequired, -1, [](AtCommandController& e) { e.EnterPin(WrongPin); },
        "EnterPinCompleted:0", AT_DEVICE_OPERATION_STATE_PinRequired, "AT+CPIN=*", true},
    {"PIN with a quote is refused unsent", Profile::Dravo,
        [](AtModem& m) { lockSim(m, AtModem::SimState::PinRequired); }, AT_DEVICE_OPERATION_STATE_PinRequired, -1,
        [](AtCommandController& e) { e.EnterPin("12\"4"); }, "EnterPinCompleted:0",
        AT_DEVICE_OPERATION_STATE_PinRequired, "AT+CPIN=*", false},
    {"right PUK", Profile::ArvelleLteBrisk, [](AtModem& m) { lockSim(m, AtModem::SimState::PukRequired); },
        AT_DEVICE_OPERATION_STATE_PukRequired, -1, [](AtCommandController& e) { e.ResetPin(Puk, NewPin); },
        "ResetPinCompleted:1", AT_DEVICE_OPERATION_STATE_Ready, "AT+CPIN=*", true},
    {"wrong PUK", Profile::DravoIcera, [](AtModem& m) { lockSim(m, AtModem::SimState::PukRequired); },
        AT_DEVICE_OPERATION_STATE_PukRequired, -1, [](AtCommandController& e) { e.ResetPin("11112222", NewPin); },
        "ResetPinCompleted:0", AT_DEVICE_OPERATION_STATE_PukRequired, "AT+CPIN=*", true},
    {"PUK of seven digits is refused unsent", Profile::ArvelleBrisk,
        [](AtModem& m) { lockSim(m, AtModem::SimState::PukRequired); }, AT_DEVICE_OPERATION_STATE_PukRequired, -1,
        [](AtCommandController& e) { e.ResetPin("5826041", NewPin); }, "ResetPinCompleted:0",
        AT_DEVICE_OPERATION_STATE_PukRequired, "AT+CPIN=*", false},
    {"Huawei network lock, right code", Profile::Huawei,
        [](AtModem& m) {
            lockSim(m, AtModem::SimState::Ready);
            m.SetCardLock(1, 7);
        },
        AT_DEVICE_OPERATION_STATE_CardUnlockCodeRequired, 7,
        [](AtCommandController& e) { e.EnterCardUnlockCode(UnlockCode); }, "EnterCardUnlockCodeCompleted:1",
        AT_DEVICE_OPERATION_STATE_Ready, "AT^CARDLOCK=*", true},
    {"PH-NET lock, right code", Profile::WqKavo,
        [](AtModem& m) {
            lockSim(m, AtModem::SimState::Ready);
            m.SetCardLock(1, 7);
        },
        AT_DEVICE_OPERATION_STATE_CardUnlockCodeRequired, 0,
        [](AtCommandController& e) { e.EnterCardUnlockCode(UnlockCode); }, "EnterCardUnlockCodeCompleted:1",
        AT_DEVICE_OPERATION_STATE_Ready, "AT^CARDLOCK=*", true},
    {"PH-NET lock, wrong code", Profile::Dravo,
        [](AtModem& m) {
            lockSim(m, AtModem::SimState::Ready);
            m.SetCardLock(1, 7);
        },
        AT_DEVICE_OPERATION_STATE_CardUnlockCodeRequired, 0,
        [](AtCommandController& e) { e.EnterCardUnlockCode("11"); }, "EnterCardUnlockCodeCompleted:0",
        AT_DEVICE_OPERATION_STATE_CardUnlockCodeRequired, "AT^CARDLOCK=*", true},
    {"Huawei network lock without tries", Profile::Huawei,
        [](AtModem& m) {
            lockSim(m, AtModem::SimState::Ready);
            m.SetCardLock(3, 0);
        },
        AT_DEVICE_OPERATION_STATE_CardUnlockCodeRequired, 0,
        [](AtCommandController& e) { e.EnterCardUnlockCode("12ab"); }, "EnterCardUnlockCodeCompleted:0",
        AT_DEVICE_OPERATION_STATE_CardUnlockCodeRequired, "AT^CARDLOCK=*", false},
    {"change PIN", Profile::WqKavo, [](AtModem& m) { lockSim(m, AtModem::SimState::Ready); },
        AT_DEVICE_OPERATION_STATE_Ready, -1, [](AtCommandController& e) { e.ChangePin(Pin, NewPin); },
        "ChangePinCompleted:1", AT_DEVICE_OPERATION_STATE_Ready, "AT+CPWD=*", true},
    {"disable PIN", Profile::ArvelleBrisk, [](AtModem& m) { lockSim(m, AtModem::SimState::Ready); },
        AT_DEVICE_OPERATION_STATE_Ready, -1, [](AtCommandController& e) { e.DisablePin(Pin); }, "DisablePinCompleted:1",
        AT_DEVICE_OPERATION_STATE_Ready, "AT+CLCK=\"SC\",0*", true},
    {"enable PIN with a wrong PIN", Profile::Huawei, [](AtModem& m) { lockSim(m, AtModem::SimState::Ready); },
        AT_DEVICE_OPERATION_STATE_Ready, -1, [](AtCommandController& e) { e.EnablePin(WrongPin); },
        "EnablePinCompleted:0", AT_DEVICE_OPERATION_STATE_Ready, "AT+CLCK=\"SC\",1*", true},
};

void PrintTo(const PinCase& c, std::ostream* os) { *os << c.name; }

class AtEnginePinTest : public AtEngineTest, public ::testing::WithParamInterface<PinCase>
{
};

std::string caseName(const ::testing::TestParamInfo<PinCase>& info)
{
    std::string name;
    for (const char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

} // namespace

TEST_P(AtEnginePinTest, CompletesAndMovesTheState)
{
    const PinCase& c = GetParam();
    ASSERT_TRUE(Open(c.profile, c.arrange));
    ASSERT_EQ(engine_->GetOperationState(), c.before);
    EXPECT_EQ(engine_->GetCardUnlockTries(), c.unlockTriesBefore);
    const int pinTriesBefore = engine_->GetPinTries();

    c.act(*engine_);
    ASSERT_TRUE(events_.events.WaitForPrefix(QString::fromLatin1(c.completion).section(':', 0, 0)));
    EXPECT_TRUE(events_.events.Items().contains(QString::fromLatin1(c.completion)))
        << events_.events.Items().join(", ").toStdString();
    EXPECT_EQ(engine_->GetOperationState(), c.after);
    EXPECT_EQ(CommandCount(c.sentPattern) > 0, c.sent);

    const bool wrongPin = QString::fromLatin1(c.completion).endsWith(":0") && c.sent
        && (std::string(c.sentPattern) == "AT+CPIN=*" || std::string(c.sentPattern).rfind("AT+CLCK", 0) == 0)
        && c.before != AT_DEVICE_OPERATION_STATE_PukRequired;
    if (wrongPin && pinTriesBefore > 0) {
        EXPECT_EQ(engine_->GetPinTries(), pinTriesBefore - 1); // the tries are read again after the entry
    }

    // No code the test used reaches the COM-traffic log or the process log, echoes included.
    const QString comLog = events_.comLog.Items().join(QLatin1Char('\n'));
    const QString processLog = ProcessLog();
    for (const char* code : {Pin, WrongPin, NewPin, Puk, UnlockCode, "5826041", "11112222"}) {
        EXPECT_FALSE(comLog.contains(QLatin1String(code))) << code;
        EXPECT_FALSE(processLog.contains(QLatin1String(code))) << code;
    }
    if (c.sent) {
        EXPECT_TRUE(comLog.contains(QLatin1String("    READ: AT"))) << "the modem's echo was read";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AtEnginePinTest, ::testing::ValuesIn(PinCases), caseName);

TEST_F(AtEngineTest, CodeOperationInTheWrongStateOnlyWarns)
{
    ASSERT_TRUE(Open(Profile::Huawei));
    const int before = CommandCount("AT+CPIN=*") + CommandCount("AT^CARDLOCK=*");
    engine_->EnterPin(Pin);
    engine_->ResetPin(Puk, NewPin);
    engine_->EnterCardUnlockCode(UnlockCode);
    const QString log = ProcessLog();
    for (const char* op : {"EnterPin", "ResetPin", "EnterCardUnlockCode"})
        EXPECT_TRUE(log.contains(
            QStringLiteral("AtCommandController: %0 was called when the device did not expect it").arg(op)))
            << op;
    EXPECT_EQ(CommandCount("AT+CPIN=*") + CommandCount("AT^CARDLOCK=*"), before);
}

// A wrong PUK on the last try blocks the SIM, which then fails every query: the engine shows the
// PUK state with no tries left, for a dialect that reads tries and for one that cannot, and keeps
// showing it on later polls instead of a missing SIM with the tries read before.
TEST_F(AtEngineTest, TheLastWrongPukLeavesTheSimBlocked)
{
    for (Profile profile : {Profile::WqKavo, Profile::Dravo}) {
        SCOPED_TRACE(Dialect(profile).modelName);
        events_.events.Clear();
        ASSERT_TRUE(Open(profile, [](AtModem& m) {
            lockSim(m, AtModem::SimState::PukRequired);
            m.SetPukTries(1);
        }));
        ASSERT_EQ(engine_->GetOperationState(), AT_DEVICE_OPERATION_STATE_PukRequired);
        EXPECT_EQ(engine_->GetPukTries(), profile == Profile::WqKavo ? 1 : -1);

        engine_->ResetPin("11112222", NewPin);
        ASSERT_TRUE(events_.events.WaitForItem(QStringLiteral("ResetPinCompleted:0")));
        ASSERT_EQ(modem_->GetSimState(), AtModem::SimState::Blocked);
        EXPECT_EQ(engine_->GetOperationState(), AT_DEVICE_OPERATION_STATE_PukRequired);
        EXPECT_EQ(engine_->GetPukTries(), 0);
        EXPECT_EQ(engine_->GetPinTries(), 0);

        // Two more SIM checks: when the second is asked, the poll of the first has ended.
        const int checks = CommandCount("AT+CPIN?");
        const auto checked = [checks](int more) {
            return [checks, more](const std::vector<AtModem::TranscriptEntry>& entries) {
                int n = 0;
                for (const auto& e : entries)
                    n += AtModemSimulator::CommandMatches("AT+CPIN?", e.text) ? 1 : 0;
                return n >= checks + more;
            };
        };
        for (int more = 1; more <= 2; ++more) {
            Poll();
            ASSERT_TRUE(modem_->WaitForTranscript(checked(more), 10000));
        }
        EXPECT_EQ(engine_->GetOperationState(), AT_DEVICE_OPERATION_STATE_PukRequired);
        EXPECT_EQ(engine_->GetPukTries(), 0);
        EXPECT_TRUE(ProcessLog().contains(QLatin1String("SIM is blocked")));
        engine_.reset();
        modem_.reset();
    }
}

// A hang-up of the pty while the engine waits for a reply ends in the read-failure event.
TEST_F(AtEngineTest, HangUpTakesTheReadFailurePath)
{
    ASSERT_TRUE(Open(Profile::WqKavo));
    modem_->SetSilent("AT+CPIN?", true);
    const int asked = CommandCount("AT+CPIN?");
    Poll(); // the WqKavo poll checks the SIM
    ASSERT_TRUE(modem_->WaitForTranscript(
        [&](const std::vector<AtModem::TranscriptEntry>& t) {
            int n = 0;
            for (const auto& e : t)
                n += e.text == "AT+CPIN?" ? 1 : 0;
            return n > asked;
        },
        10000));
    modem_->Stop();
    EXPECT_TRUE(events_.events.WaitForItem(QStringLiteral("PortReadFailed")));
    EXPECT_TRUE(ProcessLog().contains(QLatin1String("AtHelper: Error reading from COM port"))
        || ProcessLog().contains(QLatin1String("AtHelper: bytesAvailable returned error")));
}

// A reply that never comes ends the exchange when the clock has moved past its time-out; a reply
// that comes after that is not taken for the answer to the next command.
TEST_F(AtEngineTest, TimeOutRunsOnTheClockAndALateReplyIsNotTheNextAnswer)
{
    ASSERT_TRUE(Open(Profile::ArvelleLteBrisk));
    modem_->SetLateReply("AT+CPIN?", true);
    const auto askedTimes = [&](int times) {
        return [this, times](const std::vector<AtModem::TranscriptEntry>& t) {
            int n = 0;
            for (const auto& e : t)
                n += e.text == "AT+CPIN?" ? 1 : 0;
            return n >= times;
        };
    };
    const int asked = CommandCount("AT+CPIN?");
    Poll();
    ASSERT_TRUE(modem_->WaitForTranscript(askedTimes(asked + 1), 10000));
    // The engine's clock has not moved: the exchange is still waiting.
    EXPECT_EQ(events_.comLog.Items().count(QStringLiteral("<<<RetrieveAllStrings: AT+CPIN?")), asked);
    // The exchange may still be on its way into its read loop, so the clock moves in steps until
    // the time-out has been seen; each step waits for the exchange to end.
    const auto ended = [&](const QStringList& items) {
        return items.count(QStringLiteral("<<<RetrieveAllStrings: AT+CPIN?")) > asked;
    };
    bool timedOut = false;
    for (int step = 0; step < 10 && !timedOut; ++step) {
        Platform::Clock::Advance(3000);
        timedOut = events_.comLog.WaitFor(ended, 2000);
    }
    ASSERT_TRUE(timedOut);

    // The held "+CPIN: READY" arrives now; meanwhile the SIM asks for its PIN.
    modem_->SetLateReply("AT+CPIN?", false);
    modem_->ReleaseLateReplies();
    modem_->SetSimState(AtModem::SimState::PinRequired);
    // The message store answers the locked SIM with +CMS ERROR, which ends no exchange: its
    // time-out runs on the clock too.
    bool changed = false;
    for (int step = 0; step < 10 && !changed; ++step) {
        Poll();
        changed = events_.events.WaitForItem(QStringLiteral("OperationStateChanged"), 2000);
    }
    ASSERT_TRUE(changed);
    EXPECT_EQ(engine_->GetOperationState(), AT_DEVICE_OPERATION_STATE_PinRequired);
}

// After +CDS or +CBM only a hex line is the PDU: the modem's echo of a command is not.
TEST_F(AtEngineTest, ReportPduIsTheNextHexLineOnly)
{
    const struct
    {
        const char* announce;
        const char* event;
    } cases[] = {
        {"+CDS: 6", "SmsReceived:"},
        {"+CBM: 88", "CbsReceived:"},
    };
    const QString pdu = QStringLiteral("0006D60B911326880736F4111011719551401110117195714000");
    ASSERT_TRUE(Open(Profile::WqKavo));
    for (const auto& c : cases) {
        events_.events.Clear();
        modem_->SendUnsolicited(c.announce);
        modem_->SendUnsolicited("AT+CSQ");
        modem_->SendUnsolicited(pdu.toStdString());
        Poll();
        ASSERT_TRUE(events_.events.WaitForPrefix(QString::fromLatin1(c.event)));
        EXPECT_EQ(events_.events.Items(), QStringList{QString::fromLatin1(c.event) + pdu});
    }
}
