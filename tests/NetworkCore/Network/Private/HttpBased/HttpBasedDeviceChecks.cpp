// The HTTP-controlled device against the loopback modem simulator, its timers on the manual clock.
#include "HttpSimFixture.h"

#include "FakeDevice.h"
#include "SavingStore.h"

#include "Network/Messages/OutgoingSmsMessage.h"
#include "Network/Messages/OutgoingUssdMessage.h"
#include "Network/Private/HttpBased/HttpBasedDevice.h"
#include "Platform/Clock.h"
#include "Platform/Volumes.h"
#include "System/Environment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <functional>

using namespace Tovik::Network;
using Tovik::Network::Private::HttpBasedDevice;

namespace {

// The device with a hook to wait until its worker has run what was posted before.
class ProbedDevice : public HttpBasedDevice
{
public:
    explicit ProbedDevice(DeviceManager* manager = nullptr)
        : HttpBasedDevice(manager)
    {
    }
    // Invoke queues an empty call behind the work already posted, so its return means that the
    // earlier work is done. With no worker it returns at once, which makes it usable on a device
    // that is not running.
    void Sync()
    {
        if (auto worker = GetWorker())
            worker->Invoke(Tovik::System::Delegate<void()>(this, &ProbedDevice::Nothing));
    }

private:
    void Nothing() { }
};

// Base for the tests that drive one device over HTTP against the simulated routers. A test sets
// the simulator's answers, moves the clock with Tick, and compares the journal entries that
// follow. Time passes for the device only through Tick, so schedules can be counted exactly.
class HttpBasedDeviceTest : public HttpSimTest
{
protected:
    void SetUp() override
    {
        // The base class comes first because it provides the servers and the log that the tests
        // use.
        HttpSimTest::SetUp();
        Platform::Clock::UseSimulated(1000000);
    }

    void TearDown() override
    {
        // The device goes before the servers and the simulated clock it works with, the reverse of
        // how they were set up. A test may have reset it already.
        if (device_) {
            device_->Deinitialize();
            device_.reset();
        }
        Platform::Clock::UseMachine();
        if (HasFailure())
            std::cerr << journal_.Entries().join(QStringLiteral("\n")).toStdString() << "\n";
        HttpSimTest::TearDown();
    }

    // Builds a device, subscribes before it runs so that no event is lost, then starts it. Models
    // are enabled before Start, so the first look already knows them. A test may call it again for
    // a simulated restart, once it has reset the earlier device.
    void Start(std::initializer_list<DEVICE_MODEL> models, DeviceManager* manager = nullptr)
    {
        device_ = std::make_unique<ProbedDevice>(manager);
        auto* d = device_.get();
        subscriptions_.On(
            d->DeviceStateChanged, [this](DEVICE_KIND, DEVICE_STATE s) { Add(QStringLiteral("State %1").arg(s)); });
        subscriptions_.On(d->ScanningSucceeded,
            [this](DEVICE_KIND, QString name, QString station, int quality, int strength, double, int, int percent) {
                Add(QStringLiteral("Found %1 %2 %3 %4 %5").arg(name, station).arg(quality).arg(strength).arg(percent));
            });
        subscriptions_.On(d->ScanningFailed, [this](DEVICE_KIND) { Add(QStringLiteral("ScanningFailed")); });
        subscriptions_.On(
            d->ConnectionFailed, [this](DEVICE_KIND, QString phase) { Add("ConnectionFailed " + phase); });
        subscriptions_.On(d->IpAddressChanged, [this](DEVICE_KIND, QString ip) { Add("Ip " + ip); });
        subscriptions_.On(d->BatteryStatusChanged, [this](DEVICE_KIND, bool discharging, int level) {
            Add(QStringLiteral("Battery %1 %2").arg(discharging).arg(level));
        });
        subscriptions_.On(d->EnterPasswordCompleted,
            [this](DEVICE_KIND, bool ok) { Add(QStringLiteral("EnterPassword %1").arg(ok)); });
        subscriptions_.On(d->EnterCardUnlockCodeCompleted,
            [this](DEVICE_KIND, bool ok) { Add(QStringLiteral("Unlock %1").arg(ok)); });
        subscriptions_.On(d->ConnectionModePreferenceChangeCompleted,
            [this](DEVICE_KIND, bool ok) { Add(QStringLiteral("Preference %1").arg(ok)); });
        subscriptions_.On(d->MessageReceived, [this](DEVICE_KIND, MessagePointer m, MessageReceipt receipt) {
            // Kept at once, unless the case keeps messages in a store of its own.
            if (keep_)
                keep_(m, receipt);
            else
                receipt.Release();
            // Journalled after the receipt has been dealt with, so a test that sees "Received"
            // knows the message was already released or handed to the store.
            Add("Received " + m->GetContent());
        });
        subscriptions_.On(d->MessageSendingStarted,
            [this](DEVICE_KIND, MessagePointer m) { Add("Sending " + m->GetMessageId()); });
        subscriptions_.On(d->MessageSendingSucceeded, [this](DEVICE_KIND, QString id, int) { Add("Sent " + id); });
        subscriptions_.On(d->MessageSendingFailed,
            [this](DEVICE_KIND, QString id, int code) { Add(QStringLiteral("SendFailed %1 %2").arg(id).arg(code)); });
        subscriptions_.On(d->FirmwareUpdateDetected, [this](DEVICE_KIND) { Add(QStringLiteral("UpdateDetected")); });
        subscriptions_.On(
            d->FirmwareUpdateDownloading, [this](DEVICE_KIND, int p) { Add(QStringLiteral("Downloading %1").arg(p)); });
        subscriptions_.On(
            d->FirmwareUpdateInstalling, [this](DEVICE_KIND, int p) { Add(QStringLiteral("Installing %1").arg(p)); });
        subscriptions_.On(d->NetworkListRetrievalCompleted, [this](DEVICE_KIND, bool ok, Device::NetworkMap map) {
            QStringList items;
            for (auto it = map.begin(); it != map.end(); ++it)
                items << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
            Add(QStringLiteral("Networks %1 %2").arg(ok).arg(items.join(QStringLiteral("; "))));
        });
        subscriptions_.On(
            d->NetworkSelectionCompleted, [this](DEVICE_KIND, bool ok) { Add(QStringLiteral("Selected %1").arg(ok)); });
        subscriptions_.On(d->FirmwareUpdateCompleted,
            [this](DEVICE_KIND, FIRMWARE_UPDATE_RESULT r) { Add(QStringLiteral("UpdateCompleted %1").arg(int(r))); });
        for (DEVICE_MODEL model : models)
            d->EnableDeviceModel(model);
        d->Start();
        // When Start returns, the worker has finished its start-up work; the CD-ROM test reads the
        // log and the volume straight afterwards.
        d->Sync();
    }

    void Add(const QString& entry) { journal_.Add(entry); }

    // One second of the device's clock, and what its worker did in it.
    void Tick(int ms = 1000)
    {
        Platform::Clock::Advance(ms);
        // Advance makes the timers due, but their work runs on the worker. Without the wait a test
        // could count requests before they had been sent.
        device_->Sync();
    }

    // Waits until the journal holds at least n entries past `from`, then returns those past `from`.
    QStringList WaitEvents(int from, int n, int timeoutMs = 10000)
    {
        // The journal's count covers the whole test, so the wait is for from + n entries. If they
        // do not come in time, the entries present are returned. Entries beyond n are returned
        // too, which makes an unexpected event fail the comparison.
        journal_.WaitForCount(from + n, timeoutMs);
        return journal_.Entries().mid(from);
    }

    // Ticks once and returns the events it raised, waiting for `expected` of them.
    QStringList TickEvents(int expected, int ms = 1000)
    {
        // Taken before the tick, or events raised during it would fall outside the returned part.
        const int from = journal_.Entries().size();
        Tick(ms);
        return WaitEvents(from, expected);
    }

    Subscriptions subscriptions_;
    Journal journal_;
    // Empty by default, in which case the fixture releases each receipt itself. A test that sets
    // it to a lambda over its own locals must end the device and clear it before those locals go.
    std::function<void(MessagePointer, MessageReceipt)> keep_;
    // Declared last and so destroyed first, while the journal and the subscriptions its events use
    // still exist.
    std::unique_ptr<ProbedDevice> device_;
};

size_t StatusRequests(const Lunetra::Simulators::HttpModem& server)
{
    size_t n = 0;
    // rfind with position 0 is a prefix test, and the bool adds 0 or 1. A prefix is needed because
    // each poll appends a counter, as in "/status?0" and "/status?1"; commands under "/cmd" are
    // not counted.
    for (const auto& r : server.requests())
        n += r.path.rfind("/status", 0) == 0;
    return n;
}

}

TEST_F(HttpBasedDeviceTest, WithoutModelsNothingIsEverAdopted)
{
    Start({});
    for (int i = 0; i < 3; ++i)
        Tick();
    EXPECT_EQ(0u, statusServer_.requestCount());
    EXPECT_EQ(0u, hilinkServer_.requestCount());
    EXPECT_EQ(DEVICE_STATE_Absent, device_->GetDeviceState());
}

TEST_F(HttpBasedDeviceTest, LooksEverySecondForTwentySecondsThenEveryFifteen)
{
    // Dropped connections are still counted by the server, so each look can be counted although
    // none finds a router.
    statusServer_.setDropConnections(true);
    Start({DEVICE_MODEL_Gct});
    for (int i = 0; i < 20; ++i)
        Tick();
    EXPECT_EQ(20u, StatusRequests(statusServer_));
    Tick(); // the 21st tick switches to the slow schedule and still looks once
    EXPECT_EQ(21u, StatusRequests(statusServer_));
    // After the 21st look the next 14 seconds stay quiet. The tick that follows is the fifteenth,
    // and the server answers again just in time for it.
    for (int i = 0; i < 14; ++i)
        Tick();
    EXPECT_EQ(21u, StatusRequests(statusServer_));

    statusServer_.setDropConnections(false);
    const QStringList events = TickEvents(3);
    // The Found entry holds network name, base station, CINR 20, RSSI -60 and 47 percent. "Battery
    // 0 -1" means not discharging, with no level known.
    EXPECT_EQ((QStringList{"State 8", "Found Lunetra 00:00:01:02:03:04 20 -60 47", "Battery 0 -1"}), events);
    const DeviceInfo info = device_->GetDeviceInfo();
    EXPECT_EQ(DEVICE_MODEL_Gct, info.GetDeviceModel());
    EXPECT_EQ(QStringLiteral("00:11:22:33:44:55"), info.GetMacAddress());
    EXPECT_EQ(QStringLiteral("RNDIS"), info.GetDriverVersion());
    // Adoption asks the router to relax, then the device polls every second.
    EXPECT_EQ((std::vector<std::string>{"enable-relaxation"}), status_->actions());
    const size_t before = StatusRequests(statusServer_);
    Tick();
    Tick();
    EXPECT_EQ(before + 2, StatusRequests(statusServer_));
}

TEST_F(HttpBasedDeviceTest, MakerSetIsTriedFirstAndAnUnknownInterfaceTypeIsRefused)
{
    // The known value is the lower-case "wimax", as the polling log test shows, so this spelling
    // is refused. The router interface is asked once, logs the error, and the other enabled model
    // is adopted within the same tick.
    status_->set("InterfaceType", "WiMAX");
    Start({DEVICE_MODEL_Huawei, DEVICE_MODEL_Gct});
    const QStringList events = TickEvents(3);
    // ASSERT, because indexing an empty list below would be invalid.
    ASSERT_GE(events.size(), 1);
    EXPECT_EQ(QStringLiteral("State 8"), events[0]);
    EXPECT_EQ(DEVICE_MODEL_Huawei, device_->GetDeviceInfo().GetDeviceModel());
    EXPECT_EQ(QStringLiteral("Huawei E3372"), device_->GetDeviceName());
    EXPECT_EQ(1u, StatusRequests(statusServer_));
    EXPECT_TRUE(log_.Text().contains("ERROR HttpBasedDevice: Unknown value for InterfaceType property: WiMAX"));
}

TEST_F(HttpBasedDeviceTest, StatusesBecomeStatesAndEventsInOrder)
{
    status_->set("IP", "10.0.0.2");
    Start({DEVICE_MODEL_Gct});
    EXPECT_EQ((QStringList{"State 8", "Found Lunetra 00:00:01:02:03:04 20 -60 47", "Battery 0 -1"}), TickEvents(3));

    // A row sets only the keys it names, and the others keep their values from earlier rows. That
    // is why the Connecting row still reports CINR -20 and 0 percent, set two steps before. Moving
    // a row therefore changes what the rows after it should expect.
    const struct
    {
        std::vector<std::pair<std::string, std::string>> set;
        QStringList events;
    } steps[] = {
        {{{"State", "NoNetwork"}}, {"ScanningFailed"}},
        {{{"State", "NoNetwork"}}, {}},
        // Found again: the state stays Scanning but is raised once more.
        {{{"State", "Ready"}}, {"State 8", "Found Lunetra 00:00:01:02:03:04 20 -60 47"}},
        {{{"State", "Scanning"}}, {}},
        {{{"State", "Ready"}, {"CINR", "-20"}}, {"Found Lunetra 00:00:01:02:03:04 -20 -60 0"}},
        {{{"State", "Connecting"}, {"ConnectingPhase", "RNG"}},
            {"State 10", "Found Lunetra 00:00:01:02:03:04 -20 -60 0"}},
        {{{"State", "Connecting"}, {"ConnectingPhase", "ObtainingIP"}}, {"State 11"}},
        {{{"State", "Connected"}, {"SessionID", "5"}}, {"State 12"}},
        {{{"IP", "10.0.0.3"}}, {"Ip 10.0.0.3"}},
        {{{"State", "ConnectError"}, {"ConnectingPhase", "EAP"}}, {"State 7", "ConnectionFailed Auth"}},
        {{{"State", "ConnectError"}}, {}},
        {{{"State", "PinRequired"}}, {"State 2"}},
        {{{"State", "Off"}}, {"State 6"}},
        {{{"BatteryState", "Discharging"}, {"BatteryLevel", "80"}}, {"Battery 1 80"}},
    };
    for (const auto& step : steps) {
        for (const auto& kv : step.set)
            status_->set(kv.first, kv.second);
        const int from = journal_.Entries().size();
        Tick();
        // Where no event is expected, waiting could only cost time: Tick has already let the
        // worker finish, so a timeout of 0 just takes what is there.
        QStringList events = WaitEvents(from, step.events.size(), step.events.isEmpty() ? 0 : 10000);
        EXPECT_EQ(step.events, events) << step.set.front().first << "=" << step.set.front().second;
    }
    // The address outlives the connection: the router is off by now, but its status still carries
    // the IP.
    EXPECT_EQ(QStringLiteral("10.0.0.3"), device_->RetrieveIpAddress());

    // A state text nobody knows: Absent, the error line and the response traced.
    status_->set("State", "Sleeping");
    EXPECT_EQ((QStringList{"State 0", "Battery 1 80"}), TickEvents(2));
    const QString text = log_.Text();
    EXPECT_TRUE(text.contains("ERROR HttpBasedDevice: Unknown state: Sleeping"));
    EXPECT_TRUE(text.contains("TovikHttpCommandController: State=Sleeping"));
}

TEST_F(HttpBasedDeviceTest, ConnectedCountersFeedTheTrafficAndARestartIsNotAWrap)
{
    status_->set("State", "Connected");
    status_->set("SessionID", "1");
    status_->set("ReceivedBytes", "5000");
    status_->set("SentBytes", "100");
    Start({DEVICE_MODEL_Gct});
    EXPECT_EQ((QStringList{"State 12", "Battery 0 -1"}), TickEvents(2));
    NetworkStatistics statistics;
    device_->UpdateNetworkStatisticsTraffic(statistics);
    EXPECT_EQ(5000, statistics.GetTotalBytesReceived());
    status_->set("ReceivedBytes", "300");
    status_->set("SentBytes", "150");
    Tick();
    device_->UpdateNetworkStatisticsTraffic(statistics);
    // 300 is below the earlier 5000, so it counts as a fresh counter and is added whole: 5000 +
    // 300 = 5300. The sent counter only grew from 100 to 150, so just the 50 is added.
    EXPECT_EQ(5300, statistics.GetTotalBytesReceived());
    EXPECT_EQ(150, statistics.GetTotalBytesSent());
    EXPECT_FALSE(log_.Text().contains("Incorrect traffic values"));

    // Counters no modem could show start a new count and add nothing.
    for (const char* absurd : {"1000000000000000000", "-7"}) {
        SCOPED_TRACE(absurd);
        status_->set("ReceivedBytes", absurd);
        Tick();
        device_->UpdateNetworkStatisticsTraffic(statistics);
        EXPECT_EQ(5300, statistics.GetTotalBytesReceived());
        EXPECT_EQ(150, statistics.GetTotalBytesSent());
    }
    // After the absurd values the count starts afresh, so the 40 is added whole: 5300 + 40 = 5340.
    status_->set("ReceivedBytes", "40");
    Tick();
    device_->UpdateNetworkStatisticsTraffic(statistics);
    EXPECT_EQ(5340, statistics.GetTotalBytesReceived());
    EXPECT_TRUE(log_.Text().contains("Incorrect traffic values"));
}

TEST_F(HttpBasedDeviceTest, AnotherDeviceAtTheAddressClosesAndIsDetectedAgain)
{
    Start({DEVICE_MODEL_Gct});
    TickEvents(3);
    status_->set("MAC", "66:77:88:99:AA:BB");
    // The tick that notices the other MAC only closes the old device. The new one is adopted on
    // the following tick, with all its events raised anew, even the unchanged battery entry.
    EXPECT_EQ((QStringList{"State 0"}), TickEvents(1));
    EXPECT_EQ(DEVICE_STATE_Absent, device_->GetDeviceState());
    // Aggressive detection: the next second finds the new device.
    EXPECT_EQ((QStringList{"State 8", "Found Lunetra 00:00:01:02:03:04 20 -60 47", "Battery 0 -1"}), TickEvents(3));
    EXPECT_EQ(QStringLiteral("66:77:88:99:AA:BB"), device_->GetDeviceInfo().GetMacAddress());
}

TEST_F(HttpBasedDeviceTest, AStoppedServerGivesAbsentAndFastDetection)
{
    Start({DEVICE_MODEL_Gct});
    TickEvents(3);
    statusServer_.stop();
    EXPECT_EQ((QStringList{"State 0"}), TickEvents(1));
    EXPECT_TRUE(log_.Text().contains("WARN  TovikHttpCommandController: Status request failed. Reason: "));
    // Back on the one-second schedule: every tick looks, silently.
    for (int i = 0; i < 3; ++i)
        Tick();
    EXPECT_TRUE(log_.Text().contains(
        "HttpBasedDevice::Invoker_SetDetectionState(detectionState = DETECTION_STATE_AggressiveDetection)"));
    EXPECT_EQ(DEVICE_STATE_Absent, device_->GetDeviceState());
}

TEST_F(HttpBasedDeviceTest, PinCommandPollsAtOnceBeforeReportingItsResult)
{
    hilink_->setLoginRequired(true);
    hilink_->setPin("1234");
    hilink_->set("SimState", "260");
    Start({DEVICE_MODEL_Huawei});
    EXPECT_EQ((QStringList{"State 2", "Battery 0 -1"}), TickEvents(2));

    int from = journal_.Entries().size();
    device_->EnterPassword(QStringLiteral("0000"));
    // A refused PIN raises the completion alone. The SIM state has not changed, so no state entry
    // comes with it.
    EXPECT_EQ((QStringList{"EnterPassword 0"}), WaitEvents(from, 1));
    EXPECT_TRUE(log_.Text().contains("ERROR HttpBasedDevice: EnterPassword() failed"));

    from = journal_.Entries().size();
    device_->EnterPassword(QStringLiteral("1234"));
    // No clock tick: the poll after the command finds the SIM ready before the completion.
    const QStringList events = WaitEvents(from, 3);
    // The state must be first and the completion last, so whoever handles the completion already
    // sees the new state. What lies between them is left open.
    ASSERT_GE(events.size(), 3);
    EXPECT_EQ(QStringLiteral("State 8"), events[0]);
    EXPECT_EQ(QStringLiteral("EnterPassword 1"), events.last());
    // One login and one logout for each of the two PIN commands, so no session stays open on the
    // modem between commands.
    EXPECT_EQ(2, hilink_->logins());
    EXPECT_EQ(2, hilink_->logouts());
    EXPECT_FALSE(log_.Text().contains("1234"));
}

TEST_F(HttpBasedDeviceTest, NewMessagesAreReadMarkedAndSent)
{
    Lunetra::Simulators::HiLinkDevice::Sms sms;
    sms.phone = "+200";
    sms.content = "hello";
    hilink_->addSms(sms);
    Start({DEVICE_MODEL_Huawei});
    // Only the presence of the message is checked, since its place among the state, signal and
    // battery entries is not part of this test.
    const QStringList events = TickEvents(4);
    EXPECT_TRUE(events.contains(QStringLiteral("Received hello"))) << events.join(", ").toStdString();
    // The fixture has released the receipt, but marking the message as read is the worker's job,
    // so it needs this wait.
    device_->Sync();
    EXPECT_FALSE(hilink_->messages().front().unread);

    auto message = QSharedPointer<Messages::OutgoingSmsMessage>::create();
    message->SetMessageId(QStringLiteral("m1"));
    message->SetAddress(QStringLiteral("+1 (200) 300"));
    message->SetContent(QStringLiteral("hi"));
    int from = journal_.Entries().size();
    device_->SendMessageW(message);
    EXPECT_EQ((QStringList{"Sending m1", "Sent m1"}), WaitEvents(from, 2));
    // The address "+1 (200) 300" has to reach the modem as "+1200300", without spaces and
    // brackets. All recorded requests are searched because polls are mixed in with the sending.
    bool normalized = false;
    for (const auto& r : hilinkServer_.requests())
        normalized |= r.path == "/api/sms/send-sms" && r.body.find("<Phone>+1200300</Phone>") != std::string::npos;
    EXPECT_TRUE(normalized);

    auto ussd = QSharedPointer<Messages::OutgoingUssdMessage>::create();
    ussd->SetMessageId(QStringLiteral("u1"));
    from = journal_.Entries().size();
    device_->SendMessageW(ussd);
    // This modem sends no USSD message: the failure comes without a "Sending" entry before it, and
    // with code 0.
    EXPECT_EQ((QStringList{"SendFailed u1 0"}), WaitEvents(from, 1));
}

// A message the store could not save stays unread on the modem, which lists it on every poll: it
// is handed over once meanwhile, read again after a restart, and marked read once the store that
// holds it is on disk.
TEST_F(HttpBasedDeviceTest, AMessageTheStoreCouldNotSaveStaysUnreadOnTheModem)
{
    Lunetra::Simulators::HiLinkDevice::Sms sms;
    sms.phone = "+200";
    sms.content = "kept on the modem";
    hilink_->addSms(sms);
    const QString path = root_.File(QStringLiteral("Messages.bin"));
    ASSERT_TRUE(QDir().mkpath(path)); // no save can put its file in place of a folder
    std::unique_ptr<MessageManager> store;
    Subscriptions storeSubscriptions;
    // Captures by reference, so the second call replaces the store that keep_ uses and keep_ need
    // not be set again.
    const auto open = [&] { OpenSavingStore(store, storeSubscriptions, path); };
    const auto readsOfTheList = [this] {
        size_t n = 0;
        for (const auto& r : hilinkServer_.requests())
            n += r.path == "/api/sms/sms-list";
        return n;
    };
    // The receipt goes to the store, which alone decides when to release it. The fixture's own
    // release is bypassed here.
    keep_ = [&](MessagePointer m, MessageReceipt receipt) { store->AddMessage(m, receipt); };

    open();
    Start({DEVICE_MODEL_Huawei});
    ASSERT_TRUE(TickEvents(4).contains(QStringLiteral("Received kept on the modem")));
    // Counted before the extra ticks; the greater number afterwards proves that the modem was
    // asked again and that the single "Received" entry is not due to missing polls.
    const size_t lists = readsOfTheList();
    for (int i = 0; i < 3; ++i)
        Tick();
    device_->Sync();
    EXPECT_GT(readsOfTheList(), lists);
    EXPECT_EQ(1, journal_.Entries().count(QStringLiteral("Received kept on the modem")));
    EXPECT_TRUE(hilink_->messages().front().unread);

    // The restart: the store on disk never held it; the disk takes the save now.
    device_->Deinitialize();
    device_.reset();
    ASSERT_TRUE(QDir().rmdir(path));
    open();
    journal_.Clear();
    Start({DEVICE_MODEL_Huawei});
    ASSERT_TRUE(TickEvents(4).contains(QStringLiteral("Received kept on the modem")));
    device_->Sync();
    EXPECT_FALSE(hilink_->messages().front().unread);
    // A separate manager reads the file, so the check covers what is on disk and not what the open
    // store holds in memory.
    MessageManager reloaded;
    reloaded.Load(path);
    ASSERT_EQ(1u, reloaded.GetMessages().size());
    EXPECT_EQ(QStringLiteral("kept on the modem"), reloaded.GetMessages().front()->GetContent());
    // keep_ refers to locals of this test, while device_ belongs to the fixture and would outlive
    // them. So the device ends here and the function is cleared before the store is destroyed.
    device_->Deinitialize();
    device_.reset();
    keep_ = nullptr;
}

TEST_F(HttpBasedDeviceTest, PollingLogIsEscapedHtmlInTheLogFolder)
{
    status_->set("DeviceName", "<b>Router & co</b>");
    Start({DEVICE_MODEL_Gct});
    // Enabled after Start but before the first tick, so the record begins with the poll that
    // detects the router.
    device_->SetPollingLogEnabled(true);
    TickEvents(3);
    device_->ProcessGlobalDeviceRemoved(QStringLiteral("USB\\VID_1076&PID_7F00\\1"));
    // Not one of the device's own: no record.
    device_->ProcessGlobalDeviceRemoved(QStringLiteral("USB\\VID_12D1&PID_1F01\\1"));
    device_->Sync();
    // The tick that follows polls again with the record switched off; the expected text below has
    // no entry for it.
    device_->SetPollingLogEnabled(false);
    Tick();

    const QString path = device_->GetPollingLogFileName();
    EXPECT_EQ(QDir(Tovik::System::Environment::GetGlobalLogsDirectory()).absolutePath(),
        QFileInfo(path).absoluteDir().absolutePath());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Polling_\\d{4}_\\d{2}_\\d{2}_\\d{2}_\\d{2}_\\d{2}\\.html$"))
                    .match(QFileInfo(path).fileName())
                    .hasMatch());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString html = QString::fromUtf8(file.readAll());
    // Time, element id and server address differ on each run and are replaced by fixed words,
    // which allows one exact comparison of the whole document.
    html.replace(QRegularExpression(QStringLiteral("<li><i>[^<]*</i>")), QStringLiteral("<li><i>T</i>"));
    html.replace(QRegularExpression(QStringLiteral("es\\d+")), QStringLiteral("esID"));
    html.replace(StatusAddress(), QStringLiteral("ROUTER"));
    const auto entry = [](const QString& title, const QString& lines) {
        return QStringLiteral("<li><i>T</i>: ") + title
            + QStringLiteral(
                " &nbsp;&nbsp;<input type=\"button\" value=\"...\" onclick=\"javascript: toggle('esID')\">"
                "<table id=\"esID\" border=\"1\" cellpadding=\"1\" cellspacing=\"1\" style=\"display:none\"><tr><td>"
                "<div style=\"font-family:courier;font-size:8;background-color:#EEEEEE;margin:0;padding:5\">")
            + lines + QStringLiteral("</div></td></tr></table></li>\n");
    };
    // The properties appear in order of their character codes, so CINR comes before CenterFreq.
    // Only the values are escaped; the line breaks between properties are real markup. A property
    // added to the simulator's default status has to be added here as well.
    const QString status = QStringLiteral("BSID=00:00:01:02:03:04<br/>CINR=20<br/>CenterFreq=2600000<br/"
                                          ">DeviceName=&lt;b&gt;Router &amp; co&lt;/b&gt;<br/>"
                                          "FirmwareVersion=1.2.3<br/>InterfaceType=wimax<br/>MAC=00:11:22:33:44:55<br/"
                                          ">NSPID=7<br/>NetworkName=Lunetra<br/>"
                                          "RSSI=-60<br/>State=Ready<br/>SupportsConnectDisabling=1");
    // The removal polls once more at once; the device is still there, so that poll succeeds.
    const QString golden =
        QStringLiteral("<script language='javascript'>function toggle(id){el=document.getElementById(id);"
                       "el.style.display=(el.style.display=='none')?'table':'none';}</script>")
        + entry(QStringLiteral("http://ROUTER/status?0 succeeded"), status)
        + entry(QStringLiteral("http://ROUTER/cmd?action=enable-relaxation succeeded"), QStringLiteral("OK"))
        + QStringLiteral("<li><i>T</i>: Device removed</li>\n")
        + entry(QStringLiteral("http://ROUTER/status?1 succeeded"), status);
    EXPECT_EQ(golden.toStdString(), html.toStdString());
}

TEST_F(HttpBasedDeviceTest, CommandsWithoutADeviceReportFailure)
{
    Start({DEVICE_MODEL_Gct});
    // With no router adopted, disconnecting reports success while switching off reports failure.
    // An adopted router refuses both in the command test below.
    EXPECT_TRUE(device_->StartDisconnecting());
    EXPECT_FALSE(device_->TurnOff());
    int from = journal_.Entries().size();
    device_->StartFirmwareUpdate();
    EXPECT_EQ((QStringList{QStringLiteral("UpdateCompleted %1").arg(int(FIRMWARE_UPDATE_RESULT_DownloadFail))}),
        WaitEvents(from, 1));
    from = journal_.Entries().size();
    device_->EnterPassword(QStringLiteral("1"));
    EXPECT_EQ((QStringList{"EnterPassword 0"}), WaitEvents(from, 1));
    // The failed commands did not reach for the network: no tick has passed, so the server has
    // seen no request at all.
    EXPECT_EQ(0u, statusServer_.requestCount());
}

TEST_F(HttpBasedDeviceTest, WimaxFiguresComeFromTheStoredStatus)
{
    status_->set("SupportsConnectDisabling", "0");
    status_->set("NextConnectTime", "45");
    Start({DEVICE_MODEL_Gct});
    TickEvents(3);
    NetworkStatistics statistics;
    device_->UpdateNetworkStatisticsConnectionMode(statistics);
    EXPECT_EQ(DEVICE_CONNECTION_MODE_Wimax, statistics.GetConnectionMode());
    device_->UpdateNetworkStatisticsSignal(statistics);
    EXPECT_EQ(QStringLiteral("00:00:01:02:03:04"), statistics.GetBaseStationId());
    // The router reports 2600000 and the statistics hold a thousandth of that.
    EXPECT_EQ(2600, statistics.GetCenterFrequency());
    EXPECT_EQ(47, statistics.GetSignalQualityPercent());
    EXPECT_EQ(127, statistics.GetReferenceSignalStrength());

    status_->set("CINR", "0");
    status_->set("RSSI", "0");
    // Both figures at 0 are taken as no reading, so the quality stays at the earlier 20. Once RSSI
    // is -70, a CINR of 0 counts as a real value and the percentage drops from 47 to 15.
    Tick();
    device_->UpdateNetworkStatisticsSignal(statistics);
    EXPECT_EQ(20, statistics.GetSignalQuality());
    EXPECT_TRUE(log_.Text().contains("ERROR HttpBasedDevice: RSSI and CINR are 0. Skipping incorrect values"));
    status_->set("RSSI", "-70");
    Tick();
    device_->UpdateNetworkStatisticsSignal(statistics);
    EXPECT_EQ(15, statistics.GetSignalQualityPercent());

    device_->UpdateNetworkStatisticsNetworkName(statistics);
    EXPECT_EQ(QStringLiteral("Lunetra"), statistics.GetNetworkName());
    EXPECT_EQ(7u, statistics.GetNetworkId());
    EXPECT_EQ(45, device_->RetrieveWaitAutoconnectDelay().GetTotalSeconds());

    // A router that cannot disable its connection is not asked to.
    status_->setActionReply("disable-connect", "OK");
    const auto before = status_->actions().size();
    EXPECT_FALSE(device_->TurnOff());
    EXPECT_EQ(before, status_->actions().size());
}

TEST_F(HttpBasedDeviceTest, LteFiguresComeFromTheStoredStatus)
{
    hilink_->set("Rat", "2");
    Start({DEVICE_MODEL_Huawei});
    TickEvents(3);
    EXPECT_EQ(NetworkTechnologies(NETWORK_TECHNOLOGY_2g | NETWORK_TECHNOLOGY_3g),
        device_->GetDeviceInfo().GetSupportedNetworkTechnologies());
    EXPECT_EQ(QStringLiteral("8970199000000000001"), device_->GetDeviceInfo().GetIccid());
    NetworkStatistics statistics;
    device_->UpdateNetworkStatisticsConnectionMode(statistics);
    EXPECT_EQ(DEVICE_CONNECTION_MODE(6), statistics.GetConnectionMode());
    EXPECT_EQ(DEVICE_CONNECTION_MODE_PREFERENCE(6), statistics.GetConnectionModePreference());
    EXPECT_EQ(DEVICE_REGISTRATION_STATUS(0), statistics.GetRegistrationStatus());
    device_->UpdateNetworkStatisticsSignal(statistics);
    EXPECT_EQ(-81, statistics.GetSignalStrength());
    EXPECT_EQ(45, statistics.GetSignalQualityPercent()); // by strength on a 3G connection
    // The station is the network id followed by seven zeros: 25099, checked below, gives
    // 250990000000.
    EXPECT_EQ(QStringLiteral("250990000000"), statistics.GetBaseStationId());
    device_->UpdateNetworkStatisticsPasswordProtectionMode(statistics);
    EXPECT_EQ(PASSWORD_PROTECTION_MODE(2), statistics.GetPasswordProtectionMode());
    device_->UpdateNetworkStatisticsPasswordsTriesRemained(statistics);
    EXPECT_EQ(3, statistics.GetPinTriesRemained());
    EXPECT_EQ(10, statistics.GetPukTriesRemained());
    device_->UpdateNetworkStatisticsNetworkName(statistics);
    EXPECT_EQ(QStringLiteral("Lunetra Mobile"), statistics.GetNetworkName());
    EXPECT_EQ(25099u, statistics.GetNetworkId());
    EXPECT_TRUE(device_->IsReadyToConnectSupported());
}

TEST_F(HttpBasedDeviceTest, NetworkListKeysCarryIdAndTechnologyBackToTheSelection)
{
    hilink_->setNetworks({{"25001", "One", "1", 2}, {"25002", "Two", "2", 0}});
    Start({DEVICE_MODEL_Huawei});
    TickEvents(3);
    int from = journal_.Entries().size();
    EXPECT_TRUE(device_->StartNetworkListRetrieval());
    // A key is the network id shifted left by 8 bits plus the technology: 25001 x 256 + 2 =
    // 6400258 and 25002 x 256 + 0 = 6400512. The same network under two technologies thus gets two
    // keys.
    EXPECT_EQ((QStringList{"Networks 1 6400258=One, 3G; 6400512=Two, 2G"}), WaitEvents(from, 1));
    from = journal_.Entries().size();
    // This is the key 6400258 from the list. The request must carry it split again, as network
    // 25001 and technology 2.
    EXPECT_TRUE(device_->StartNetworkSelection((25001u << 8) | 2u));
    EXPECT_EQ((QStringList{"Selected 1"}), WaitEvents(from, 1));
    bool sent = false;
    for (const auto& r : hilinkServer_.requests())
        sent |= r.body.find("<Mode>1</Mode><Plmn>25001</Plmn><Rat>2</Rat>") != std::string::npos;
    EXPECT_TRUE(sent);
}

TEST_F(HttpBasedDeviceTest, RouterFirmwareUpdateIsFollowedThroughTheStatus)
{
    status_->set("IsReadyForUpdate", "1");
    Start({DEVICE_MODEL_Gct});
    EXPECT_EQ((QStringList{"State 8", "Found Lunetra 00:00:01:02:03:04 20 -60 47", "UpdateDetected", "Battery 0 -1"}),
        TickEvents(4));
    device_->StartFirmwareUpdate();
    EXPECT_EQ("start-update", status_->actions().back());
    // Each row is one poll. An unchanged state and progress raises nothing, and a finished update
    // is reported once. The last row repeats OK to show that.
    const struct
    {
        const char* state;
        const char* progress;
        QStringList events;
    } steps[] = {
        {"Downloading", "10", {"Downloading 10"}},
        {"Downloading", "10", {}},
        {"Installing", "10", {"Installing 10"}},
        {"InstallFail", "10", {QStringLiteral("UpdateCompleted %1").arg(int(FIRMWARE_UPDATE_RESULT_InstallFail))}},
        {"OK", "100", {QStringLiteral("UpdateCompleted %1").arg(int(FIRMWARE_UPDATE_RESULT_Success))}},
        {"OK", "100", {}},
    };
    const auto starts = [this] {
        // Kept in a local so that begin and end belong to the same list.
        const std::vector<std::string> actions = status_->actions();
        return std::count(actions.begin(), actions.end(), std::string("start-update"));
    };
    for (const auto& step : steps) {
        status_->set("UpdateState", step.state);
        status_->set("UpdateProgress", step.progress);
        const int from = journal_.Entries().size();
        Tick();
        EXPECT_EQ(step.events, WaitEvents(from, step.events.size(), step.events.isEmpty() ? 0 : 10000)) << step.state;
        // Asked again while the router flashes, the device does not begin the flash anew.
        if (step.events.size() == 1 && !step.events[0].startsWith(QStringLiteral("UpdateCompleted"))) {
            device_->StartFirmwareUpdate();
            EXPECT_EQ(1, starts()) << step.state;
        }
    }

    // The router lost while it downloads: the update ends with that result.
    device_->StartFirmwareUpdate();
    EXPECT_EQ(2, starts()) << "a new flash after the last one ended";
    status_->set("UpdateState", "Downloading");
    status_->set("UpdateProgress", "5");
    TickEvents(1);
    statusServer_.stop();
    // The update's result comes before the state change, so a listener learns of the lost download
    // before the device is Absent.
    EXPECT_EQ((QStringList{QStringLiteral("UpdateCompleted %1").arg(int(FIRMWARE_UPDATE_RESULT_DeviceLostOnDownload)),
                  "State 0"}),
        TickEvents(2));
}

namespace {

// A CD-ROM volume of the router in the simulated volume table; returns its file.
QString AddRouterCdrom(const QString& mount)
{
    const QString folder = Platform::Volumes::SimulatedDir();
    QDir().mkpath(folder);
    QDir().mkpath(mount);
    const QString file = folder + QStringLiteral("/E");
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral(
        "type=cdrom\nready=1\nmount=%1\nparent=USB\\VID_0408&PID_F000&MI_00\nvendor=QDL\nproduct=Mass storage\n")
                .arg(mount)
                .toUtf8());
    return file;
}

QString ReadAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

}

TEST_F(HttpBasedDeviceTest, RouterCdromIsEjectedAndAnUnsignedInstallerNeverRuns)
{
    const QString mount = root_.File(QStringLiteral("cdrom"));
    const QString volume = AddRouterCdrom(mount);
    QFile installer(mount + QStringLiteral("/AutoInstall.exe"));
    ASSERT_TRUE(installer.open(QIODevice::WriteOnly));
    installer.write("#!/bin/sh\ntouch started\n");
    installer.close();
    // Executable on purpose: a missing permission would otherwise be reason enough for the
    // installer not to start, and the signature check would not be what is tested.
    installer.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Without the router's model the drive is left alone.
    Start({DEVICE_MODEL_Gct});
    EXPECT_FALSE(ReadAll(volume).contains(QStringLiteral("ejected=1")));
    device_->Deinitialize();
    device_.reset();

    Start({DEVICE_MODEL_WqQdl});
    EXPECT_TRUE(log_.Text().contains("AutoInstall.exe is not signed; not started"));
    // An installer on the drive keeps it from being ejected, even though the installer was not
    // started.
    EXPECT_FALSE(ReadAll(volume).contains(QStringLiteral("ejected=1")));

    // Without an installer the first check ejects the drive.
    ASSERT_TRUE(QFile::remove(installer.fileName()));
    // The inserted device id begins with the parent id of the volume. The file is read straight
    // after the call, without a Sync, so the eject has to be done by the time the call returns.
    device_->ProcessGlobalDeviceInserted(QStringLiteral("USB\\VID_0408&PID_F000&MI_00\\6&1"));
    EXPECT_TRUE(ReadAll(volume).contains(QStringLiteral("ejected=1")));
    EXPECT_TRUE(log_.Text().contains("HttpBasedDevice: Detected CD-ROM for WQ QDL as drive \"" + mount + "\""));
}

TEST_F(HttpBasedDeviceTest, RouterCommandsAnswerOnTheCallersThread)
{
    status_->setActionReply("disable-connect", "ERROR");
    Start({DEVICE_MODEL_Gct});
    TickEvents(3);
    EXPECT_TRUE(device_->TurnOn());
    // Taken after TurnOn, so the comparison holds only what the refused TurnOff raises.
    const int from = journal_.Entries().size();
    // A refused command re-raises the unchanged state so that views drop their pending switch.
    EXPECT_FALSE(device_->TurnOff());
    EXPECT_EQ((QStringList{"State 8"}), WaitEvents(from, 1));
    device_->StartConnecting(QString());
    // The routers cannot disconnect on request; the SIM commands complete with false after a poll.
    EXPECT_FALSE(device_->StartDisconnecting());
    // The exact list shows that StartDisconnecting sent nothing, while the refused disable-connect
    // did reach the router.
    EXPECT_EQ((std::vector<std::string>{"enable-relaxation", "enable-connect", "disable-connect", "connect"}),
        status_->actions());
    const size_t polls = StatusRequests(statusServer_);
    const int before = journal_.Entries().size();
    device_->EnterPassword(QStringLiteral("1234"));
    device_->EnterCardUnlockCode(QStringLiteral("1"));
    EXPECT_EQ((QStringList{"EnterPassword 0", "Unlock 0"}), WaitEvents(before, 2));
    // The two SIM commands together add exactly one status request.
    EXPECT_EQ(polls + 1, StatusRequests(statusServer_));
    EXPECT_TRUE(log_.Text().contains("ERROR HttpBasedDevice: EnterPassword() failed"));
}

TEST_F(HttpBasedDeviceTest, PreferenceChangePollsBeforeItCompletes)
{
    Start({DEVICE_MODEL_Huawei});
    TickEvents(3);
    const int from = journal_.Entries().size();
    device_->SetConnectionModePreference(DEVICE_CONNECTION_MODE_PREFERENCE(2));
    EXPECT_EQ((QStringList{"Preference 1"}), WaitEvents(from, 1));
    // The modem itself holds the new mode. The statistics are then read without a tick, so they
    // can show the new value only because the poll ran before the completion was raised.
    EXPECT_EQ("2", hilink_->get("NetworkMode"));
    NetworkStatistics statistics;
    device_->UpdateNetworkStatisticsConnectionMode(statistics);
    EXPECT_EQ(DEVICE_CONNECTION_MODE_PREFERENCE(2), statistics.GetConnectionModePreference());
}

// A modem whose every reply is an error document or unreadable is let go, and another modem takes
// over as the main device; once the first answers properly again it is found again, without a new
// plug-in.
TEST_F(HttpBasedDeviceTest, AModemThatAnsweredOnlyFaultsIsFoundAgainWhenItRecovers)
{
    const struct
    {
        const char* name;
        // Called with true to start the fault and false to end it, so the loop can treat both
        // kinds alike. An empty raw reply brings back the simulator's normal answers.
        std::function<void(bool)> fault;
    } cases[] = {
        {"error document",
            [this](bool on) {
                hilinkServer_.setRawReply(on ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                               "<error><code>125002</code><message></message></error>"
                                             : "");
            }},
        {"unreadable XML", [this](bool on) { hilink_->setBadXml(on); }},
    };
    FakeBackEnds backEnds(nullptr);
    backEnds.Add(DEVICE_KIND_ComPort);
    DeviceManager manager{DeviceManager::ThresholdsDelegate()};
    manager.RegisterDevice(DEVICE_KIND_ComPort);
    FakeDevice* other = Fake(manager, DEVICE_KIND_ComPort);
    // Absent at first, so the other modem does not compete until a case brings it up.
    other->SetDeviceState(DEVICE_STATE_Absent);
    manager.Start();
    const auto otherModem = [&](DEVICE_STATE state) {
        other->SetDeviceState(state);
        manager.ProcessPossibleWakeup(); // chooses the main device again, on this thread
    };

    Start({DEVICE_MODEL_Huawei}, &manager);
    TickEvents(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round relies on the previous one having found the modem again; otherwise the "State
        // 0" expected next could not be raised.
        ASSERT_EQ(DEVICE_MODEL_Huawei, device_->GetDeviceInfo().GetDeviceModel());
        c.fault(true);
        EXPECT_EQ((QStringList{"State 0"}), TickEvents(1));
        otherModem(DEVICE_STATE_Scanning);
        ASSERT_EQ(other, manager.GetCurrentMainDevice());
        // Past the fast looks, into the slow ones.
        for (int i = 0; i < 30; ++i)
            Tick();
        EXPECT_EQ(DEVICE_STATE_Absent, device_->GetDeviceState());
        c.fault(false);
        const int from = journal_.Entries().size();
        // A slow look comes within 15 seconds, so 16 ticks are enough to reach one. The loop ends
        // as soon as the modem is found.
        for (int i = 0; i < 16 && device_->GetDeviceState() == DEVICE_STATE_Absent; ++i)
            Tick();
        EXPECT_NE(DEVICE_STATE_Absent, device_->GetDeviceState())
            << journal_.Entries().mid(from).join(' ').toStdString();
        // Found, it does not take the place of the other modem while that one stays.
        EXPECT_EQ(other, manager.GetCurrentMainDevice());
        // Takes the other modem away again, so the next case starts with the same situation as the
        // first.
        otherModem(DEVICE_STATE_Absent);
    }
    EXPECT_EQ(DEVICE_MODEL_Huawei, device_->GetDeviceInfo().GetDeviceModel());
    // The device was given a pointer to the manager, a local of this test, while device_ itself
    // belongs to the fixture. It therefore has to go before the manager stops and is destroyed.
    device_->Deinitialize();
    device_.reset();
    manager.Stop();
}
