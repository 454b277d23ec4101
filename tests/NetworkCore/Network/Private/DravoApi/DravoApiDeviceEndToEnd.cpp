// The vendor-SDK device end to end: its own interface, the SDK libraries it binds at run time,
// HTTP, and the loopback modem simulator. The SDK libraries stay resident for the whole process
// (as in the service); each case attaches and detaches them again. They are the real SDK with one
// more export, which makes the SDK's pauses inside an operation take no time.
#include "SdkTestRoot.h"
#include "TestPrograms.h"

#include "FakeDevice.h"
#include "ModemDevice.h"
#include "SavingStore.h"
#include "SmallDisk.h"

#include "Network/MessageManager.h"
#include "Network/Messages/IncomingIncompleteSmsMessage.h"
#include "Network/Messages/IncomingUssdMessage.h"
#include "Network/Messages/OutgoingSmsMessage.h"
#include "Network/Messages/OutgoingUssdMessage.h"
#include "Network/Private/DeviceFactories.h"
#include "Network/Private/DravoApi/DravoApiDevice.h"
#include "Platform/Clock.h"
#include "System/Logger.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <condition_variable>
#include <dlfcn.h>
#include <iostream>
#include <set>

using namespace Tovik::Network;
using Lunetra::Simulators::ModemDevice;
using Tovik::Network::Private::DravoApiDevice;

namespace {

class Resident : public ::testing::Environment
{
public:
    void SetUp() override
    {
        void* sdk = dlopen(CLOCKEDSDK_DIR "/DravoSeamless/ModemSdk.so", RTLD_NOW);
        ASSERT_NE(sdk, nullptr) << dlerror();
        ASSERT_NE(dlopen(CLOCKEDSDK_DIR "/DravoSeamless/ModemSdkDevices.so", RTLD_NOW), nullptr) << dlerror();
        auto instantPauses = reinterpret_cast<void (*)(int)>(dlsym(sdk, "DravoTestSdkInstantPauses"));
        ASSERT_NE(instantPauses, nullptr);
        instantPauses(1);
    }
};

const auto* const kRoot = ::testing::AddGlobalTestEnvironment(new SdkTest::Environment);
const auto* const kResident = ::testing::AddGlobalTestEnvironment(new Resident);

QString Text(const std::string& s) { return QString::fromStdString(s); }

class DravoApiDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        logFile_ = Text(SdkTest::root()) + QStringLiteral("/device.log");
        QFile::remove(logFile_);
        Tovik::System::Logger::GetInstance()->SetFilename(logFile_);
        Tovik::System::Logger::GetInstance()->SetLogEnabled(true);
        Platform::Clock::UseSimulated(5000000);
        sim_ = std::make_shared<ModemDevice>();
        auto sim = sim_;
        SdkTest::modem().setHandler([sim](const Lunetra::Simulators::HttpModem::Request& r) { return sim->answer(r); });
        SdkTest::writeFile(SdkTest::vendorDir() + "config.ini",
            "[HTTPSERVER]\nSERVER_URL=" + SdkTest::modem().baseUrl() + "\n[FEATURE]\nWriteLog=1\nSdkType=2\n");
        DravoApiDevice::SetLibraryFolder(QStringLiteral(CLOCKEDSDK_DIR));
    }

    void TearDown() override
    {
        if (device_) {
            device_->Deinitialize();
            delete device_;
        }
        SdkTest::modem().setHandler(nullptr);
        SdkTest::modem().setObserver(nullptr);
        if (HasFailure())
            std::cerr << Log().toStdString() << journal_.Entries().join(QStringLiteral("\n")).toStdString() << "\n";
        Platform::Clock::UseMachine();
        Tovik::System::Logger::GetInstance()->SetLogEnabled(false);
    }

    void Create()
    {
        device_ = static_cast<DravoApiDevice*>(DravoApiDevice::CreateInstance(nullptr));
        subscriptions_.On(device_->DeviceStateChanged, [this](DEVICE_KIND, DEVICE_STATE s) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                stateClock_[s] = Platform::Clock::TickCount64();
            }
            Note("State %1", s);
        });
        subscriptions_.On(device_->ScanningSucceeded,
            [this](DEVICE_KIND, QString name, QString station, int, int strength, double, int, int) {
                journal_.Add(QStringLiteral("ScanningSucceeded %1 %2 %3").arg(name, station).arg(strength));
            });
        subscriptions_.On(
            device_->ScanningFailed, [this](DEVICE_KIND) { journal_.Add(QStringLiteral("ScanningFailed")); });
        subscriptions_.On(
            device_->ConnectionFailed, [this](DEVICE_KIND, QString p) { journal_.Add("ConnectionFailed " + p); });
        subscriptions_.On(
            device_->EnterPasswordCompleted, [this](DEVICE_KIND, bool ok) { Note("EnterPassword %1", ok); });
        subscriptions_.On(
            device_->EnablePasswordCompleted, [this](DEVICE_KIND, bool ok) { Note("EnablePassword %1", ok); });
        subscriptions_.On(
            device_->DisablePasswordCompleted, [this](DEVICE_KIND, bool ok) { Note("DisablePassword %1", ok); });
        subscriptions_.On(device_->MessageSendingStarted,
            [this](DEVICE_KIND, MessagePointer m) { journal_.Add("SendingStarted " + m->GetMessageId()); });
        subscriptions_.On(
            device_->MessageSendingSucceeded, [this](DEVICE_KIND, QString id, int) { journal_.Add("Sent " + id); });
        subscriptions_.On(device_->MessageSendingFailed, [this](DEVICE_KIND, QString id, int code) {
            journal_.Add(QStringLiteral("SendingFailed %1 %2").arg(id).arg(code));
        });
        subscriptions_.On(device_->MessageReceived, [this](DEVICE_KIND, MessagePointer m, MessageReceipt receipt) {
            // Kept at once, unless the case keeps messages in a store of its own.
            if (keep_)
                keep_(m, receipt);
            else
                receipt.Release();
            std::lock_guard<std::mutex> guard(lock_);
            received_ << m;
            QString line = QStringLiteral("Received %1 %2").arg(int(m->GetKind())).arg(m->GetContent());
            if (auto ussd = m.dynamicCast<Messages::IncomingUssdMessage>())
                line += QStringLiteral(" status %1").arg(int(ussd->GetUssdStatus()));
            journal_.Add(line);
        });
        subscriptions_.On(
            device_->NetworkSelectionCompleted, [this](DEVICE_KIND, bool ok) { Note("Selection %1", ok); });
        subscriptions_.On(device_->ConnectionModePreferenceChangeCompleted,
            [this](DEVICE_KIND, bool ok) { Note("Preference %1", ok); });
        subscriptions_.On(device_->NetworkListRetrievalCompleted, [this](DEVICE_KIND, bool ok, Device::NetworkMap map) {
            std::lock_guard<std::mutex> guard(lock_);
            networks_ = map;
            Note("NetworkList %1", ok);
        });
    }

    void Attach()
    {
        Create();
        device_->Initialize();
        ASSERT_TRUE(device_->IsInitialized());
        device_->Start();
    }

    size_t SimMessages() const
    {
        size_t count = 0;
        for (const auto& m : sim_->messages())
            count += m.memStore == 0;
        return count;
    }

    void Note(const char* format, int value) { journal_.Add(QString::fromLatin1(format).arg(value)); }

    // One round of the device's poll.
    void Poll() { Platform::Clock::Advance(1000); }

    // Waits for an event that starts with prefix, without polling. Only events after the one the
    // last wait found count: an earlier event of the same kind does not answer a new wait.
    bool WaitFor(const QString& prefix, int timeoutMs = ScaledWait(20000))
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const QStringList entries = journal_.Entries();
            for (int i = waited_; i < entries.size(); ++i) {
                if (entries[i].startsWith(prefix)) {
                    waited_ = i + 1;
                    return true;
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !journal_.WaitForCount(entries.size() + 1, int(left.count())))
                return false;
        }
    }

    // Waits until count events start with prefix.
    bool WaitForEvents(const QString& prefix, int count, int timeoutMs = ScaledWait(30000))
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const int all = journal_.Entries().size();
            if (Events(prefix).size() >= count)
                return true;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !journal_.WaitForCount(all + 1, int(left.count())))
                return false;
        }
    }

    // Polls until an event that starts with prefix is raised (the modem answers over HTTP in real time).
    bool PollUntil(const QString& prefix, int rounds = 20)
    {
        for (int i = 0; i < rounds; ++i) {
            Poll();
            if (WaitFor(prefix, ScaledWait(1500)))
                return true;
        }
        return false;
    }

    // The events that start with prefix; without one, all but the messages the modem had stored.
    QStringList Events(const QString& prefix = QString()) const
    {
        QStringList out;
        for (const QString& e : journal_.Entries())
            if (prefix.isEmpty() ? !e.startsWith(QStringLiteral("Received 2")) : e.startsWith(prefix))
                out << e;
        return out;
    }

    QString Log()
    {
        Tovik::System::Logger::GetInstance()->Flush(5000);
        QFile f(logFile_);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }

    using Request = Lunetra::Simulators::HttpModem::Request;
    using RequestMatch = std::function<bool(const Request&)>;

    static RequestMatch FormIs(const char* key, const std::string& value)
    {
        return [key, value](const Request& r) {
            auto it = r.form.find(key);
            return it != r.form.end() && it->second == value;
        };
    }

    // The first request that matches, seen by the modem: when (on the test clock) and what.
    struct Seen
    {
        std::mutex lock;
        std::condition_variable arrived;
        bool seen = false;
        uint64_t at = 0;
        Request request;
    };

    std::shared_ptr<Seen> Watch(RequestMatch match)
    {
        auto seen = std::make_shared<Seen>();
        SdkTest::modem().setObserver([seen, match](const Request& r) {
            if (!match(r))
                return;
            {
                std::lock_guard<std::mutex> guard(seen->lock);
                if (seen->seen)
                    return;
                seen->seen = true;
                seen->at = Platform::Clock::TickCount64();
                seen->request = r;
            }
            seen->arrived.notify_all();
        });
        return seen;
    }

    static bool WaitSeen(Seen& seen, int timeoutMs)
    {
        std::unique_lock<std::mutex> guard(seen.lock);
        return seen.arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&seen] { return seen.seen; });
    }

    // Moves the clock on in steps of 250 ms until the modem sees a matching request; the clock
    // when it came, or 0 when none came within limitMs of clock time. Near dueMs, each step
    // waits long enough for a busy machine to get the request out before the clock moves again.
    uint64_t AdvanceUntilRequest(const std::shared_ptr<Seen>& seen, int dueMs, int limitMs)
    {
        for (int moved = 0;; moved += 250) {
            if (WaitSeen(*seen, moved + 500 >= dueMs ? ScaledWait(1000) : 200))
                return seen->at;
            if (moved >= limitMs)
                return 0;
            Platform::Clock::Advance(250);
        }
    }

    uint64_t StateClock(DEVICE_STATE state)
    {
        std::lock_guard<std::mutex> guard(lock_);
        return stateClock_.value(state);
    }

    bool IsAutoNetworkSelection()
    {
        NetworkStatistics statistics;
        statistics.UpdateAutoNetworkSelection(false);
        device_->UpdateNetworkStatisticsNetworkName(statistics);
        return statistics.IsAutoNetworkSelection();
    }

    void ClearJournal()
    {
        journal_.Clear();
        waited_ = 0;
    }
    // Polls until the poll rounds before have ended: the worker runs one round at a time, so a
    // round's first request to the modem comes only after the round before it.
    void PollRounds(int rounds)
    {
        for (int i = 0; i <= rounds; ++i) {
            SdkTest::modem().clearRequests();
            Poll();
            ASSERT_TRUE(SdkTest::modem().waitForRequests(1, 10000));
        }
    }

    Subscriptions subscriptions_;
    Journal journal_;
    int waited_ = 0;
    QMap<int, uint64_t> stateClock_;
    std::mutex lock_;
    QList<MessagePointer> received_;
    std::function<void(MessagePointer, MessageReceipt)> keep_;
    Device::NetworkMap networks_;
    std::shared_ptr<ModemDevice> sim_;
    DravoApiDevice* device_ = nullptr;
    QString logFile_;
};

TEST_F(DravoApiDeviceTest, AttachReadsIdentityScansAndCloseOnRemoval)
{
    Attach();
    ASSERT_TRUE(PollUntil(QStringLiteral("State 8")));
    const DeviceInfo info = device_->GetDeviceInfo();
    EXPECT_EQ(info.GetImei(), QStringLiteral("350000000000001"));
    EXPECT_EQ(info.GetImsi(), QStringLiteral("001010000000001"));
    EXPECT_EQ(info.GetIccid(), QStringLiteral("8900100000000000001"));
    EXPECT_FALSE(info.GetModelName().isEmpty());

    // Found only once the SIM has been usable for 3 s.
    ASSERT_TRUE(PollUntil(QStringLiteral("ScanningSucceeded"), 6));
    NetworkStatistics statistics;
    device_->UpdateNetworkStatisticsSignal(statistics);
    device_->UpdateNetworkStatisticsNetworkName(statistics);
    device_->UpdateNetworkStatisticsPasswordProtectionMode(statistics);
    EXPECT_EQ(statistics.GetPasswordProtectionMode(), PASSWORD_PROTECTION_MODE_Disabled);

    SdkTest::writeAdapters("");
    ASSERT_TRUE(PollUntil(QStringLiteral("State 0")));
    const QStringList states = Events(QStringLiteral("State"));
    EXPECT_EQ(states, (QStringList{"State 8", "State 0"}));
    EXPECT_EQ(device_->GetDeviceInfo().GetImsi(), QString());
    SdkTest::writeAdapters("127.0.0.1");
}

// With no modem of the SDK ever attached, stopping the device leaves no warning in the log: the
// SDK's services it never started cannot be stopped, and the user can do nothing about it.
TEST_F(DravoApiDeviceTest, StopWithoutAModemWarnsOfNothing)
{
    SdkTest::writeAdapters("");
    Attach();
    Poll();
    device_->Deinitialize();
    delete device_;
    device_ = nullptr;
    SdkTest::writeAdapters("127.0.0.1");
    EXPECT_FALSE(Log().contains(QStringLiteral("WARN"))) << Log().toStdString();
}

TEST_F(DravoApiDeviceTest, WrongPinKeepsThePinStateAndTheRightOneBringsTheSimUp)
{
    sim_->setPin("4711");
    Attach();
    ASSERT_TRUE(PollUntil(QStringLiteral("State 2")));
    EXPECT_TRUE(device_->GetDeviceInfo().GetImsi().isEmpty());

    device_->EnterPassword(QStringLiteral("9876"));
    ASSERT_TRUE(WaitFor(QStringLiteral("EnterPassword 0")));
    NetworkStatistics afterWrong;
    device_->UpdateNetworkStatisticsPasswordsTriesRemained(afterWrong);
    EXPECT_EQ(afterWrong.GetPinTriesRemained(), 2);
    device_->EnterPassword(QStringLiteral("4711"));
    ASSERT_TRUE(WaitFor(QStringLiteral("State 8")));
    EXPECT_EQ(Events().join('|').toStdString(), "State 2|EnterPassword 0|EnterPassword 1|State 8");
    EXPECT_EQ(device_->GetDeviceInfo().GetImsi(), QStringLiteral("001010000000001"));
    NetworkStatistics statistics;
    device_->UpdateNetworkStatisticsPasswordsTriesRemained(statistics);
    EXPECT_EQ(statistics.GetPinTriesRemained(), 3);
    // The PIN never reaches the log.
    EXPECT_FALSE(Log().contains(QStringLiteral("4711")));
}

TEST_F(DravoApiDeviceTest, PinRequestIsSwitchedWithTheRightPinOnly)
{
    sim_->setPin("4711");
    Attach();
    ASSERT_TRUE(PollUntil(QStringLiteral("State 2")));
    device_->EnterPassword(QStringLiteral("4711"));
    ASSERT_TRUE(WaitFor(QStringLiteral("State 8")));
    auto protection = [this] {
        NetworkStatistics statistics;
        device_->UpdateNetworkStatisticsPasswordProtectionMode(statistics);
        return statistics.GetPasswordProtectionMode();
    };
    EXPECT_EQ(protection(), PASSWORD_PROTECTION_MODE_Enabled);

    device_->DisablePassword(QStringLiteral("4711"));
    ASSERT_TRUE(WaitFor(QStringLiteral("DisablePassword")));
    EXPECT_EQ(protection(), PASSWORD_PROTECTION_MODE_Disabled);
    device_->EnablePassword(QStringLiteral("0000"));
    ASSERT_TRUE(WaitFor(QStringLiteral("EnablePassword")));
    EXPECT_EQ(protection(), PASSWORD_PROTECTION_MODE_Disabled);
    device_->EnablePassword(QStringLiteral("4711"));
    ASSERT_TRUE(WaitForEvents(QStringLiteral("EnablePassword"), 2));
    EXPECT_EQ(protection(), PASSWORD_PROTECTION_MODE_Enabled);
    EXPECT_EQ(Events(QStringLiteral("Disable")).join('|').toStdString(), "DisablePassword 1");
    EXPECT_EQ(Events(QStringLiteral("Enable")).join('|').toStdString(), "EnablePassword 0|EnablePassword 1");
}

TEST_F(DravoApiDeviceTest, SimStatesOnAttach)
{
    const struct
    {
        const char* modemState;
        int pinStatus;
        const char* expected;
    } cases[] = {
        {"modem_sim_undetected", 1, "State 1"},
        {"modem_waitpuk", 1, "State 3"},
        {"modem_waitpin", 0, "State 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.modemState);
        sim_->setValue("modem_main_state", std::string("\"") + c.modemState + "\"");
        sim_->setValue("pin_status", std::to_string(c.pinStatus));
        ClearJournal();
        Attach();
        EXPECT_TRUE(PollUntil(QString::fromLatin1(c.expected)));
        EXPECT_EQ(Events(QStringLiteral("State")).join('|').toStdString(), c.expected);
        device_->Deinitialize();
        delete device_;
        device_ = nullptr;
    }
}

// The poll's SIM re-read races StartConnecting, which runs on this thread: Connecting must stand
// (it was once overwritten by Scanning: "State 8|State 10|State 8|State 12").
TEST_F(DravoApiDeviceTest, DataSessionFollowsTheSdkCallbacks)
{
    // The modem reports a session on its way up until the test brings it up or down.
    sim_->setValue("ppp_status", "\"ppp_connecting\"");
    Attach();
    ASSERT_TRUE(PollUntil(QStringLiteral("State 8")));
    device_->StartConnecting(QString());
    ASSERT_TRUE(WaitFor(QStringLiteral("State 10")));
    sim_->setValue("wan_ipaddr", "\"10.64.0.2\"");
    sim_->setValue("ppp_status", "\"ppp_connected\"");
    ASSERT_TRUE(WaitFor(QStringLiteral("State 12")));
    EXPECT_EQ(device_->RetrieveIpAddress(), QStringLiteral("10.64.0.2"));

    EXPECT_TRUE(device_->StartDisconnecting());
    sim_->setValue("ppp_status", "\"ppp_disconnected\"");
    ASSERT_TRUE(WaitForEvents(QStringLiteral("State"), 4));
    EXPECT_EQ(Events().join('|').toStdString(), "State 8|State 10|State 12|State 8");
}

// A reply that cannot be read tells nothing about the SIM: the device keeps its state instead of
// taking it for a blocked PIN.
TEST_F(DravoApiDeviceTest, UnreadableRepliesKeepTheLastState)
{
    Attach();
    ASSERT_TRUE(PollUntil(QStringLiteral("State 8")));
    for (const std::string knob : {"raw", "drop", "empty"}) {
        SCOPED_TRACE(knob);
        if (knob == "raw")
            SdkTest::modem().setRawReply("<html>502 Bad Gateway</html>");
        else if (knob == "drop")
            SdkTest::modem().setDropConnections(true);
        else
            SdkTest::modem().setEmptyReplies(true);
        PollRounds(3);
        EXPECT_EQ(device_->GetDeviceState(), DEVICE_STATE_Scanning);
        SdkTest::modem().setRawReply("");
        SdkTest::modem().setDropConnections(false);
        SdkTest::modem().setEmptyReplies(false);
    }
    EXPECT_EQ(Events(QStringLiteral("State")).join('|').toStdString(), "State 8");
}

// A modem that stops answering during a session: the session is given up once, and the device
// does not come back to it or fail again while the modem stays silent.
TEST_F(DravoApiDeviceTest, SilentModemEndsTheSessionOnce)
{
    sim_->setValue("ppp_status", "\"ppp_connecting\"");
    Attach();
    ASSERT_TRUE(PollUntil(QStringLiteral("State 8")));
    device_->StartConnecting(QString());
    ASSERT_TRUE(WaitFor(QStringLiteral("State 10")));
    sim_->setValue("wan_ipaddr", "\"10.64.0.2\"");
    sim_->setValue("ppp_status", "\"ppp_connected\"");
    ASSERT_TRUE(WaitFor(QStringLiteral("State 12")));

    SdkTest::modem().setDropConnections(true);
    ASSERT_TRUE(PollUntil(QStringLiteral("ConnectionFailed"), DravoApiDevice::SilentPollsBeforeFailure + 3))
        << Events().join('|').toStdString();
    ASSERT_TRUE(WaitFor(QStringLiteral("State 8")));
    PollRounds(2 * DravoApiDevice::SilentPollsBeforeFailure);
    SdkTest::modem().setDropConnections(false);
    sim_->setValue("ppp_status", "\"ppp_disconnected\"");
    PollRounds(2);
    EXPECT_EQ(Events(QStringLiteral("ConnectionFailed")).size(), 1);
    EXPECT_EQ(Events(QStringLiteral("State")).join('|').toStdString(), "State 8|State 10|State 12|State 8");
}

TEST_F(DravoApiDeviceTest, StoredMessagesAreReportedAndOnlyCompleteOnesDeleted)
{
    sim_->addPartialSms("+4915100000003", "First part", 2, 3);
    Attach();
    ASSERT_TRUE(PollUntil(QStringLiteral("State 8")));
    ASSERT_TRUE(WaitForEvents(QStringLiteral("Received"), 3));
    QList<MessagePointer> received;
    {
        std::lock_guard<std::mutex> guard(lock_);
        received = received_;
    }
    int simple = 0;
    QSharedPointer<Messages::IncomingIncompleteSmsMessage> partial;
    for (const auto& m : received) {
        simple += m->GetKind() == MESSAGE_KIND_IncomingSimpleSms;
        if (m->GetKind() == MESSAGE_KIND_IncomingIncompleteSms)
            partial = m.dynamicCast<Messages::IncomingIncompleteSmsMessage>();
    }
    EXPECT_EQ(simple, 2);
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->GetContent(), QStringLiteral("First part???"));
    EXPECT_EQ(partial->GetAddress(), QStringLiteral("+4915100000003"));
    EXPECT_EQ(partial->GetPartsCount(), 3);
    EXPECT_EQ(partial->GetReadyPartsCount(), 2);
    // The complete messages are gone from the modem, the incomplete one stays.
    ASSERT_TRUE(SdkTest::waitFor([this] { return sim_->messages().size() == 1; }));
    EXPECT_EQ(sim_->messages().front().number, "+4915100000003");
}

TEST_F(DravoApiDeviceTest, SmsIsSentAfterItsDeliveryReportSetting)
{
    Attach();
    ASSERT_TRUE(PollUntil(QStringLiteral("State 8")));
    SdkTest::modem().clearRequests();
    for (bool report : {true, false}) {
        QSharedPointer<Messages::OutgoingSmsMessage> sms(new Messages::OutgoingSmsMessage);
        sms->SetMessageId(report ? QStringLiteral("m1") : QStringLiteral("m2"));
        sms->SetAddress(QStringLiteral("+4915100000009"));
        sms->SetContent(QStringLiteral("Hello there"));
        sms->SetStatusReportRequired(report);
        device_->SendMessageW(sms);
    }
    ASSERT_TRUE(WaitFor(QStringLiteral("Sent m2")));
    EXPECT_EQ(Events(QStringLiteral("S")).mid(1).join('|').toStdString(),
        "SendingStarted m1|SendingStarted m2|Sent m1|Sent m2");
    // Each message goes to the modem right after its own setting.
    QStringList order;
    for (const auto& r : SdkTest::modem().requests()) {
        auto id = r.form.find("webformId");
        if (id == r.form.end())
            continue;
        if (id->second == "SET_MESSAGE_CENTER")
            order << QStringLiteral("report=") + Text(r.form.at("status_save"));
        else if (id->second == "SEND_SMS")
            order << QStringLiteral("send");
    }
    EXPECT_EQ(order.join('|').toStdString(), "report=1|send|report=0|send");
}

TEST_F(DravoApiDeviceTest, UssdRequestsGoToTheModemOneAtATime)
{
    sim_->setUssdAnswer("*100#", "Balance 7.50");
    sim_->setUssdAnswer("*101#", "Minutes 42");
    Attach();
    ASSERT_TRUE(PollUntil(QStringLiteral("State 8")));
    SdkTest::modem().clearRequests();
    for (const char* code : {"*100#", "*101#"}) {
        QSharedPointer<Messages::OutgoingUssdMessage> ussd(new Messages::OutgoingUssdMessage);
        ussd->SetMessageId(QString::fromLatin1(code));
        ussd->SetContent(QString::fromLatin1(code));
        ussd->SetChatId(QStringLiteral("chat ") + QString::fromLatin1(code));
        device_->SendMessageW(ussd);
    }
    ASSERT_TRUE(WaitForEvents(QStringLiteral("Received 7"), 2));
    const QStringList answers = Events(QStringLiteral("Received 7"));
    EXPECT_TRUE(answers[0].contains(QStringLiteral("Balance 7.50"))) << answers[0].toStdString();
    EXPECT_TRUE(answers[1].contains(QStringLiteral("Minutes 42"))) << answers[1].toStdString();
    // The second request left only after the first answer was read.
    int firstAnswerRead = -1, secondSent = -1, i = 0;
    for (const auto& r : SdkTest::modem().requests()) {
        auto cmd = r.form.find("cmd");
        if (firstAnswerRead < 0 && cmd != r.form.end() && cmd->second == "ussd_data_info")
            firstAnswerRead = i;
        auto number = r.form.find("USSD_send_number");
        if (number != r.form.end() && number->second == "*101#")
            secondSent = i;
        ++i;
    }
    EXPECT_GE(firstAnswerRead, 0);
    EXPECT_GT(secondSent, firstAnswerRead);
}

TEST_F(DravoApiDeviceTest, NetworkListIsClampedToItsRoom)
{
    // More networks than the list has room for.
    std::string list;
    for (int i = 0; i < 60; ++i)
        list += (i ? ";" : "") + std::string("1,Net") + std::to_string(i) + "," + std::to_string(26200 + i) + ",2";
    list += ";1,Lunetra,00101,7";
    sim_->setValue("m_netselect_contents", "\"" + list + "\"");
    sim_->setValue("m_netselect_status", "\"manual_selected\"");
    Attach();
    ASSERT_TRUE(PollUntil(QStringLiteral("State 8")));
    EXPECT_TRUE(device_->StartNetworkListRetrieval());
    ASSERT_TRUE(WaitFor(QStringLiteral("NetworkList"), 60000));
    EXPECT_EQ(Events(QStringLiteral("NetworkList")), QStringList{"NetworkList 1"});
    std::lock_guard<std::mutex> guard(lock_);
    EXPECT_EQ(networks_.size(), 50);
    EXPECT_EQ(networks_.value((26200u << 8) + 2), QStringLiteral("Net0, 3G"));
}

TEST_F(DravoApiDeviceTest, RefusedUssdHoldsTheQueueForThreeSeconds)
{
    sim_->setUssdFailure("*100#", 4);
    sim_->setUssdAnswer("*101#", "Minutes 42");
    Attach();
    ASSERT_TRUE(PollUntil(QStringLiteral("State 8")));
    const auto second = Watch(FormIs("USSD_send_number", "*101#"));
    for (const char* code : {"*100#", "*101#"}) {
        QSharedPointer<Messages::OutgoingUssdMessage> ussd(new Messages::OutgoingUssdMessage);
        ussd->SetMessageId(QString::fromLatin1(code));
        ussd->SetContent(QString::fromLatin1(code));
        ussd->SetChatId(QString::fromLatin1(code));
        device_->SendMessageW(ussd);
    }
    ASSERT_TRUE(WaitFor(QStringLiteral("Received 7")));
    const uint64_t refused = Platform::Clock::TickCount64();
    const QString refusal = Events(QStringLiteral("Received 7")).value(0);
    EXPECT_TRUE(refusal.endsWith(QStringLiteral("status 3"))) << refusal.toStdString();

    const uint64_t sent = AdvanceUntilRequest(second, 3000, 6000);
    ASSERT_NE(sent, 0u);
    EXPECT_GE(sent - refused, 3000u);
    EXPECT_LE(sent - refused, 4000u);
    ASSERT_TRUE(WaitForEvents(QStringLiteral("Received 7"), 2));
    EXPECT_TRUE(Events(QStringLiteral("Received 7")).value(1).contains(QStringLiteral("Minutes 42")));
}

TEST_F(DravoApiDeviceTest, TechnologyPreferenceWaitsUntilTheModemHasBeenUpForSixAndAHalfSeconds)
{
    Attach();
    ASSERT_TRUE(PollUntil(QStringLiteral("State 8")));
    const uint64_t attached = StateClock(DEVICE_STATE_Scanning);
    const auto first = Watch(FormIs("webformId", "SET_BEARER_PREFERENCE"));
    device_->SetConnectionModePreference(DEVICE_CONNECTION_MODE_PREFERENCE_3gOnly);
    const uint64_t sent = AdvanceUntilRequest(first, 6500, 9000);
    ASSERT_NE(sent, 0u);
    EXPECT_GE(sent - attached, 6500u);
    EXPECT_LE(sent - attached, 7500u);
    EXPECT_EQ(first->request.form.at("BearerPreference"), "Only_WCDMA");
    ASSERT_TRUE(WaitFor(QStringLiteral("Preference 1")));

    // Later changes go at once, with no time passing.
    const auto second = Watch(FormIs("BearerPreference", "Only_LTE"));
    device_->SetConnectionModePreference(DEVICE_CONNECTION_MODE_PREFERENCE_LteOnly);
    ASSERT_TRUE(WaitSeen(*second, 20000));
    EXPECT_EQ(second->at, Platform::Clock::TickCount64());
    ASSERT_TRUE(WaitForEvents(QStringLiteral("Preference"), 2));
    EXPECT_EQ(Events(QStringLiteral("Preference")).join('|').toStdString(), "Preference 1|Preference 1");
}

TEST_F(DravoApiDeviceTest, ManualSelectionSwitchesOffAutomaticOnlyWhenItSucceeds)
{
    Attach();
    ASSERT_TRUE(PollUntil(QStringLiteral("State 8")));
    ASSERT_TRUE(IsAutoNetworkSelection());
    const quint32 network = (26201u << 8) + 2;

    sim_->setSelectionResult("manual_fail");
    const auto failed = Watch(FormIs("webformId", "SET_NETWORK"));
    EXPECT_TRUE(device_->StartNetworkSelection(network));
    ASSERT_TRUE(WaitFor(QStringLiteral("Selection 0")));
    EXPECT_EQ(failed->request.form.at("NetworkNumber"), "26201");
    EXPECT_EQ(failed->request.form.at("Rat"), "2");
    EXPECT_TRUE(IsAutoNetworkSelection());

    sim_->setSelectionResult("manual_success");
    EXPECT_TRUE(device_->StartNetworkSelection(network));
    ASSERT_TRUE(WaitFor(QStringLiteral("Selection 1")));
    EXPECT_FALSE(IsAutoNetworkSelection());

    // Back to automatic; a failed selection queued behind it shows when it is done, and keeps it.
    const auto automatic = Watch(FormIs("BearerPreference", "NETWORK_auto"));
    sim_->setSelectionResult("manual_fail");
    device_->SetAutoNetworkSelection();
    EXPECT_TRUE(device_->StartNetworkSelection(network));
    ASSERT_TRUE(WaitForEvents(QStringLiteral("Selection"), 3));
    EXPECT_TRUE(WaitSeen(*automatic, 0));
    EXPECT_TRUE(IsAutoNetworkSelection());
    EXPECT_EQ(Events(QStringLiteral("Selection")).join('|').toStdString(), "Selection 0|Selection 1|Selection 0");
}

// A message that arrives while the disk is full is shown, but the modem keeps it: after a restart it
// is read again, and it leaves the modem once the store holding it is on disk.
TEST_F(DravoApiDeviceTest, AMessageTheDiskDidNotTakeStaysOnTheModem)
{
    SmallDisk disk;
    MOUNT_SMALL_DISK_OR_SKIP(disk, Text(SdkTest::root()) + QStringLiteral("/disk"), 128);
    const QString path = Text(SdkTest::root()) + QStringLiteral("/disk/Messages.bin");
    QFile::remove(path);
    std::unique_ptr<MessageManager> store;
    Subscriptions storeSubscriptions;
    const auto open = [&] { OpenSavingStore(store, storeSubscriptions, path); };
    const auto contents = [&] {
        QStringList texts;
        for (const MessagePointer& m : store->GetMessages())
            texts << m->GetContent();
        texts.sort();
        return texts;
    };
    keep_ = [&](MessagePointer m, MessageReceipt receipt) { store->AddMessage(m, receipt); };

    // Messages kept on the SIM: the SDK itself deletes one of the device's memory as it reads it.
    sim_->setValue("sms_para_mem_store", "0");
    const size_t onTheModem = 1;
    sim_->addSimSms("+4915100000020", "Arrived on a full disk");
    open();
    ASSERT_TRUE(store->Save());
    ASSERT_TRUE(disk.Fill());
    Attach();
    ASSERT_TRUE(PollUntil(QStringLiteral("State 8")));
    ASSERT_TRUE(WaitForEvents(QStringLiteral("Received"), int(onTheModem)));
    EXPECT_TRUE(contents().contains(QStringLiteral("Arrived on a full disk")));
    // A deletion would have been asked for before these rounds.
    PollRounds(2);
    EXPECT_EQ(onTheModem, SimMessages());

    // The restart: the store on disk never held the message; the disk has room again.
    device_->Deinitialize();
    delete device_;
    device_ = nullptr;
    open();
    EXPECT_EQ(QStringList(), contents());
    disk.Free();
    ClearJournal();
    Attach();
    ASSERT_TRUE(PollUntil(QStringLiteral("State 8")));
    ASSERT_TRUE(WaitForEvents(QStringLiteral("Received"), int(onTheModem)));
    EXPECT_TRUE(contents().contains(QStringLiteral("Arrived on a full disk")));
    EXPECT_EQ(int(onTheModem), contents().size());
    ASSERT_TRUE(SdkTest::waitFor([this] { return SimMessages() == 0; }));
    MessageManager reloaded;
    reloaded.Load(path);
    EXPECT_EQ(onTheModem, reloaded.GetMessages().size());

    device_->Deinitialize();
    delete device_;
    device_ = nullptr;
    keep_ = nullptr;
}

// The way out of a full disk hands a message the modem kept over again: the device opens again
// while the saves still fail, or a stop-time save reaches the disk after the device has stopped (so
// the modem never heard) and the next start reads it again. The store keeps one copy, on disk as
// well, and the modem lets the message go once that copy is on disk.
TEST_F(DravoApiDeviceTest, AMessageHandedOverAgainIsStoredOnce)
{
    SmallDisk disk;
    MOUNT_SMALL_DISK_OR_SKIP(disk, Text(SdkTest::root()) + QStringLiteral("/disk"), 128);
    const QString path = Text(SdkTest::root()) + QStringLiteral("/disk/Messages.bin");
    std::unique_ptr<MessageManager> store;
    Subscriptions storeSubscriptions;
    const auto open = [&] { OpenSavingStore(store, storeSubscriptions, path); };
    const auto copies = [](MessageManager& messages, const QString& text) {
        int n = 0;
        for (const MessagePointer& m : messages.GetMessages())
            n += m->GetContent() == text ? 1 : 0;
        return n;
    };
    const auto stop = [this] {
        device_->Deinitialize();
        delete device_;
        device_ = nullptr;
    };
    keep_ = [&](MessagePointer m, MessageReceipt receipt) { store->AddMessage(m, receipt); };
    sim_->setValue("sms_para_mem_store", "0");

    for (const bool stopTimeSave : {false, true}) {
        const QString text = stopTimeSave ? QStringLiteral("Saved as the service stopped")
                                           : QStringLiteral("Read again while the disk is full");
        SCOPED_TRACE(text.toStdString());
        QFile::remove(path);
        open();
        sim_->addSimSms("+4915100000021", text.toStdString());
        ASSERT_TRUE(store->Save());
        ASSERT_TRUE(disk.Fill());
        ClearJournal();
        Attach();
        ASSERT_TRUE(PollUntil(QStringLiteral("State 8")));
        ASSERT_TRUE(WaitForEvents(QStringLiteral("Received 2 ") + text, 1));
        stop();
        if (stopTimeSave) {
            disk.Free();
            ASSERT_TRUE(store->Save());
            open();
        }

        ClearJournal();
        Attach();
        ASSERT_TRUE(PollUntil(QStringLiteral("State 8")));
        ASSERT_TRUE(WaitForEvents(QStringLiteral("Received 2 ") + text, 1));
        EXPECT_EQ(1, copies(*store, text));
        if (!stopTimeSave) {
            disk.Free();
            ASSERT_TRUE(store->Save());
        }
        ASSERT_TRUE(SdkTest::waitFor([this] { return SimMessages() == 0; }));
        MessageManager reloaded;
        reloaded.Load(path);
        EXPECT_EQ(1, copies(reloaded, text));
        stop();
    }
    keep_ = nullptr;
}

TEST_F(DravoApiDeviceTest, ClassZeroMessageIsReportedOnceAndRemovedFromTheModem)
{
    Attach();
    ASSERT_TRUE(PollUntil(QStringLiteral("State 8")));
    ASSERT_TRUE(WaitForEvents(QStringLiteral("Received"), 2));
    const int id = sim_->addSms("+4915100000007", "Flash news", 0);
    const auto removed = Watch(FormIs("msg_id", std::to_string(id) + ";"));
    sim_->setValue("sms_received_flag", "1");
    ASSERT_TRUE(WaitFor(QStringLiteral("Received 2 Flash news")));
    ASSERT_TRUE(WaitSeen(*removed, 20000));
    EXPECT_EQ(removed->request.form.at("webformId"), "DELETE_SMS");
    std::lock_guard<std::mutex> guard(lock_);
    EXPECT_EQ(received_.size(), 3);
    EXPECT_EQ(received_.last()->GetAddress(), QStringLiteral("+4915100000007"));
}

// More stored messages than one identifier list holds: the list is filled to its 255 entries and
// not past them (the sanitizers watch the array), and no message is read twice or lost.
TEST_F(DravoApiDeviceTest, FullMessageListIsReadWithinItsRoom)
{
    std::set<std::string> all;
    for (const auto& m : sim_->messages())
        all.insert(m.text);
    for (int i = 0; i < 298; ++i) {
        const std::string text = "Stored " + std::to_string(i);
        sim_->addSms("+4915100000010", text);
        all.insert(text);
    }
    Attach();
    // Reading 300 stored messages comes first; on a loaded machine that takes a while.
    ASSERT_TRUE(PollUntil(QStringLiteral("State 8"), 80));
    ASSERT_TRUE(WaitForEvents(QStringLiteral("Received"), 255, 120000));
    // Destroyed, the device has finished the round it was in (each read reports and deletes).
    device_->Deinitialize();
    delete device_;
    device_ = nullptr;
    std::multiset<std::string> received;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto& m : received_)
            received.insert(m->GetContent().toStdString());
    }
    std::set<std::string> seen(received.begin(), received.end());
    EXPECT_EQ(seen.size(), received.size()) << "a message was read twice";
    std::set<std::string> left;
    for (const auto& m : sim_->messages())
        left.insert(m.text);
    std::set<std::string> both = seen;
    both.insert(left.begin(), left.end());
    EXPECT_EQ(both, all);
    EXPECT_EQ(seen.size() + left.size(), all.size()) << "a message was reported and kept";
    EXPECT_GE(seen.size(), 255u);
}

TEST_F(DravoApiDeviceTest, CdromBurstEjectsTheMakersVolumesOnlyWhileNoModemIsAttached)
{
    const QString volumes = Text(SdkTest::devicesDir()) + QStringLiteral("volumes");
    QDir().mkpath(volumes);
    auto writeVolume = [&](const char* letter, const char* vendor) {
        QFile f(volumes + "/" + letter);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("type=cdrom\nready=1\nmount=/media/"
                               "cd%1\nparent=USB\\VID_F9D2&PID_1403\\1\nvendor=%2\nproduct=USB_SCSI_CD-ROM\n")
                    .arg(QString::fromLatin1(letter), QString::fromLatin1(vendor))
                    .toUtf8());
    };
    auto ejected = [&](const char* letter) {
        QFile f(volumes + "/" + letter);
        f.open(QIODevice::ReadOnly);
        return f.readAll().contains("ejected=1");
    };
    writeVolume("E", "DRVO");
    writeVolume("F", "DRVO");
    writeVolume("G", "OTHER");
    SdkTest::writeAdapters("");
    Attach();
    // Start finds the present CD-ROMs; the first round runs at once.
    ASSERT_TRUE(SdkTest::waitFor([&] { return ejected("E") && ejected("F"); }));
    EXPECT_EQ(Log().count(QStringLiteral("Detected CD-ROM for Dravo as drive \"/media/cd")), 2);
    EXPECT_FALSE(ejected("G"));

    // With a modem attached, an arriving CD-ROM is left alone.
    SdkTest::writeAdapters("127.0.0.1");
    ASSERT_TRUE(PollUntil(QStringLiteral("State 8")));
    writeVolume("E", "DRVO");
    device_->ProcessGlobalDeviceInserted(QStringLiteral("USB\\VID_F9D2&PID_1403\\1\\CDROM"));
    Poll();
    Poll();
    EXPECT_FALSE(ejected("E"));
    QDir(volumes).removeRecursively();
}

TEST_F(DravoApiDeviceTest, MissingLibraryOrExportLeavesTheDeviceUninitialised)
{
    const struct
    {
        const char* folder;
        const char* line;
    } cases[] = {
        {"/nonexistent-sdk-folder", ": Could not load DravoApi dll"},
        {STUBSDK_DIR, ": Could not load all DravoApi functions"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        DravoApiDevice::SetLibraryFolder(QString::fromLatin1(c.folder));
        Create();
        device_->Initialize();
        EXPECT_FALSE(device_->IsInitialized());
        device_->Start();
        EXPECT_FALSE(device_->IsStarted());
        EXPECT_EQ(device_->GetDeviceState(), DEVICE_STATE_Absent);
        EXPECT_EQ(Log().count(QString::fromLatin1(c.line)), 1);
        void* stub = dlopen(STUBSDK_DIR "/DravoSeamless/ModemSdk.so", RTLD_NOW | RTLD_NOLOAD);
        if (stub) {
            auto calls = reinterpret_cast<int (*)()>(dlsym(stub, "StubSdkCalls"));
            ASSERT_NE(calls, nullptr);
            EXPECT_EQ(calls(), 0);
            dlclose(stub);
        }
        delete device_;
        device_ = nullptr;
        Tovik::System::Logger::GetInstance()->Flush(5000);
        QFile::resize(logFile_, 0);
    }
}

TEST_F(DravoApiDeviceTest, FactoryMakesTheOneDevice)
{
    const Private::DeviceFactories::Factory factory = Private::DeviceFactories::Find(DEVICE_KIND_Dravo);
    ASSERT_TRUE(bool(factory));
    device_ = static_cast<DravoApiDevice*>(factory(nullptr));
    EXPECT_EQ(device_->GetKind(), DEVICE_KIND_Dravo);
    EXPECT_EQ(factory(nullptr), device_);
    EXPECT_EQ(device_->GetSupportedDevicePaths(), (QStringList{"USB\\VID_F9D2&PID_1225", "USB\\VID_F9D2&PID_1403"}));
}

// Against a scripted SDK: what the device makes of the SDK's traffic totals, and how it calls it.
class DravoApiDeviceScriptedTest : public DravoApiDeviceTest
{
protected:
    void SetUp() override
    {
        DravoApiDeviceTest::SetUp();
        DravoApiDevice::SetLibraryFolder(QStringLiteral(SCRIPTEDSDK_DIR));
        Create();
        device_->Initialize();
        ASSERT_TRUE(device_->IsInitialized());
        sdk_ = dlopen(SCRIPTEDSDK_DIR "/DravoSeamless/ModemSdk.so", RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(sdk_, nullptr);
        setTotals_ = reinterpret_cast<void (*)(uint64_t, uint64_t)>(dlsym(sdk_, "StubSdkSetByteTotals"));
        overlaps_ = reinterpret_cast<int (*)()>(dlsym(sdk_, "StubSdkOverlaps"));
        ASSERT_TRUE(setTotals_ && overlaps_);
    }
    void TearDown() override
    {
        if (sdk_)
            dlclose(sdk_);
        DravoApiDeviceTest::TearDown();
    }

    void* sdk_ = nullptr;
    void (*setTotals_)(uint64_t, uint64_t) = nullptr;
    int (*overlaps_)() = nullptr;
};

TEST_F(DravoApiDeviceScriptedTest, TrafficTotalBelowItsBaselineIsARestartNotAWrap)
{
    const struct
    {
        uint64_t rx, tx;
        qint64 received, sent;
    } steps[] = {
        {1000, 100, 1000, 100},
        {3000, 400, 3000, 400},
        {500, 50, 3500, 450}, // the counters restarted
        {800, 50, 3800, 450},
        {800, 50, 3800, 450},
    };
    NetworkStatistics statistics;
    for (const auto& step : steps) {
        setTotals_(step.tx, step.rx);
        device_->UpdateNetworkStatisticsTraffic(statistics);
        EXPECT_EQ(statistics.GetTotalBytesReceived(), step.received) << step.rx;
        EXPECT_EQ(statistics.GetTotalBytesSent(), step.sent) << step.tx;
    }
}

TEST_F(DravoApiDeviceScriptedTest, SdkCallsFromManyThreadsNeverOverlap)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this] {
            for (int i = 0; i < 50; ++i) {
                NetworkStatistics statistics;
                device_->UpdateNetworkStatisticsTraffic(statistics);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(overlaps_(), 0);
}

}
