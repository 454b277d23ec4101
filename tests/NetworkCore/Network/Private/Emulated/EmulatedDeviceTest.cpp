/*
 * Drives the emulated modem and Wi-Fi device against a real emulator object over a named pipe, all
 * in one process. A test scripts the emulator with text commands, moves a simulated clock, and
 * then waits for lines in three logs: the modem's events, the Wi-Fi device's events and what the
 * emulator prints. Work runs on other threads, so a test waits for a line or syncs with the worker
 * before it reads a state or claims that nothing happened. Settings that must hold from the first
 * moment of the link go through Restart; later ones go through Run, or through Set when the
 * devices must have taken them before the next step.
 */
#include "EmulatedFixture.h"

#include <algorithm>
#include <functional>

#include "DeviceEmulator.h"

#include "Network/Messages/CancelUssdMessage.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"
#include "Network/Messages/OutgoingSmsMessage.h"
#include "Network/Messages/OutgoingUssdMessage.h"
#include "Network/Private/Facilities/DeviceEmulatorProxy.h"

using namespace Tovik::Network;
using Tovik::Network::Private::Facilities::DeviceEmulatorProxy;

namespace {

// The emulator listens under this name and the devices dial it, so both sides, and the test that
// builds its own DeviceManager, must use the same one.
const QString kPipe = QStringLiteral("EmulatorTestPipe");

// Holds one emulator and one pair of devices per test. Nothing links until the clock reaches the
// link timer's period, which leaves a test time to configure the emulator or take a mark first.
class EmulatedDeviceTest : public RootedTest
{
protected:
    // Gives the test a default emulator; a test that needs other settings throws it away with
    // Restart. If a fatal assertion fails in here, GoogleTest skips the test body and still runs
    // TearDown.
    void SetUp() override { Begin({}); }
    void TearDown() override { End(); }

    // A fresh emulator with the commands run before anything links, and fresh devices.
    void Begin(const QStringList& commands)
    {
        // The log comes first because the emulator's callback keeps a raw pointer to it. The log
        // may be replaced only while no emulator exists, which holds in SetUp and, through End, in
        // Restart.
        emulatorLines_.reset(new LineLog());
        LineLog* lines = emulatorLines_.get();
        emulator_.reset(
            new DeviceEmulatorSimulator::DeviceEmulator([lines](const QString& line) { lines->Add(line); }));
        // Commands run before Start, so a device that links finds these values already there. With
        // "set ScanningDuration 0", for instance, the very first search already takes no time.
        for (const QString& command : commands)
            ASSERT_TRUE(emulator_->Execute(command)) << command.toStdString();
        QString error;
        // A fatal assertion leaves only this helper. If Start fails, devices_ is not created here,
        // and the error text from the emulator goes into the failure message.
        ASSERT_TRUE(emulator_->Start(kPipe, &error)) << error.toStdString();
        devices_.reset(new EmulatedDevices(kPipe));
    }
    void End()
    {
        // The devices go first, while the emulator they are linked to still exists. The line log
        // is kept, so the emulator can still print while it is destroyed. Where a test has already
        // dropped the devices, this reset does nothing.
        devices_.reset();
        emulator_.reset();
    }
    void Restart(const QStringList& commands)
    {
        // A full teardown, not a relink: pointers from Dev() and Wifi() and marks taken earlier
        // are void afterwards, and counts in the emulator's log start from zero.
        End();
        Begin(commands);
    }

    // Checks that the emulator accepted the command but does not wait for the devices. Use it when
    // the test then waits for an event the command causes; when the change raises no event, use
    // Set.
    void Run(const QString& command) { ASSERT_TRUE(emulator_->Execute(command)) << command.toStdString(); }
    // Runs the command and waits until the devices have taken what it pushed: the link delivers in
    // order, and the hard reset is answered with the SIM reports.
    void Set(const QString& command)
    {
        // Older output is passed over first, or a SetCardUnlockTries line from before would end
        // the wait below too early. The hard reset also puts the SIM codes and their tries back,
        // so Set does not suit a test that is in the middle of counting wrong PINs.
        Emulator().SkipToEnd();
        Run(command);
        Run(QStringLiteral("event DoHardReset"));
        // Matched by its start, since the number behind it varies and is empty for a device
        // without SIM features.
        ASSERT_TRUE(Emulator().WaitForStart(QStringLiteral("<< SetCardUnlockTries")));
    }
    // The link timer's first period; the devices then take what the emulator pushes.
    void Link(const QString& restingState)
    {
        // restingState is the state the emulator's settings lead to, such as HardwareOff or Ready.
        // An emulator with DeviceAvailable false raises no such event, so tests of an absent
        // device advance the clock themselves.
        devices_->Advance(5000);
        ASSERT_TRUE(Log().WaitFor(QStringLiteral("State ") + restingState));
        // The open's SIM reports reach the emulator after the state event: a Set right after must
        // not take them for the answer to its own reset.
        ASSERT_TRUE(Emulator().WaitUntilSeen(QStringLiteral("<< SetCardUnlockTries")));
    }
    // The default modem asks for its PIN; with it the device is Ready and searches.
    void LinkAndUnlock()
    {
        // Fits an emulator with a protected SIM. With Supports3gpp false the device rests in Ready
        // and never asks for a PIN, so those tests use Link alone. 6284 is the PIN the emulator
        // starts with. On return a search has begun, and a long ScanningDuration such as 600 keeps
        // it running while the test does something else.
        Link(QStringLiteral("PasswordRequired"));
        Dev()->EnterPassword(QStringLiteral("6284"));
        ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Ready")));
        ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Scanning")));
    }
    void Advance(int ms) { devices_->Advance(ms); }
    // Runs a download that has told 0 on the clock to its installation, with the call made halfway.
    void RunTheDownload(const std::function<void()>& halfway)
    {
        // Needs FirmwareDownloadingDuration 5. The loop takes 19 steps, 5 to 95 percent, and the
        // step after it is the twentieth: 20 times 250 ms is the 5 seconds. The assertions leave
        // only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as
        // well.
        for (int percent = 5; percent < 100; percent += 5) {
            Advance(250);
            ASSERT_TRUE(Log().WaitFor(QStringLiteral("Downloading %1").arg(percent)));
            // Reached after ten steps, 2.5 seconds in. The Sync lets the worker take the call
            // before the clock moves on, so a download that it restarted or stopped would miss the
            // next expected percentage.
            if (percent == 50) {
                halfway();
                devices_->Sync();
            }
        }
        // The step that would read 100 percent is told as the start of the installation instead.
        Advance(250);
        ASSERT_TRUE(Log().WaitFor(QStringLiteral("Installing 0")));
    }
    // The events raised after the mark, less the battery reports, which the link delivers on its
    // own thread and can land anywhere between the events a case is about.
    QStringList Events(int mark)
    {
        QStringList events = Log().Since(mark);
        // remove_if only moves the kept lines to the front and returns where they end; erase then
        // cuts off the rest. The order of the kept lines stays, which the comparisons with an
        // expected list rely on.
        events.erase(std::remove_if(events.begin(), events.end(),
                         [](const QString& line) { return line.startsWith(QLatin1String("Battery ")); }),
            events.end());
        return events;
    }

    // True when nothing new was raised once the worker has caught up.
    ::testing::AssertionResult Quiet()
    {
        // The mark is taken before the Sync, so events raised while the worker catches up are
        // counted. What came before the mark is not looked at, so a test first waits for the
        // events it does expect.
        const int mark = Log().Mark();
        devices_->Sync();
        const QStringList raised = Events(mark);
        if (raised.isEmpty())
            return ::testing::AssertionSuccess();
        // An AssertionResult instead of a bool puts the unexpected events into the failure
        // message.
        return ::testing::AssertionFailure() << "raised: " << raised.join(QStringLiteral(", ")).toStdString();
    }

    // These accessors hand out what devices_ owns. Ask again after a Restart instead of keeping a
    // pointer across it.
    Private::EmulatedDevice* Dev() { return devices_->device; }
    Private::EmulatedWifiDevice* Wifi() { return devices_->wifi; }
    LineLog& Log() { return devices_->events->log; }
    LineLog& WifiLog() { return devices_->wifiEvents->log; }
    LineLog& Emulator() { return *emulatorLines_; }

    // The id comes back in the events: "Sent a 1" is message a with reference 1, and "NotSent b
    // 50" is a failure of b. Address and text are fixed because the expected emulator lines spell
    // them out. With report set, a successful delivery is followed by an IncomingSmsStatusReport.
    void SendSms(const QString& id, bool report)
    {
        QSharedPointer<Messages::OutgoingSmsMessage> sms(new Messages::OutgoingSmsMessage());
        sms->SetMessageId(id);
        sms->SetAddress(QStringLiteral("+4912345"));
        sms->SetContent(QStringLiteral("hello"));
        sms->SetStatusReportRequired(report);
        Dev()->SendMessageW(sms);
    }
    // The chat id decides whether a request belongs to the conversation that is open; the tests
    // use c1 and c2 to tell the two cases apart.
    void SendUssd(const QString& id, const QString& chat)
    {
        QSharedPointer<Messages::OutgoingUssdMessage> ussd(new Messages::OutgoingUssdMessage());
        ussd->SetMessageId(id);
        ussd->SetContent(QStringLiteral("*100#"));
        ussd->SetChatId(chat);
        Dev()->SendMessageW(ussd);
    }

    // Members are destroyed in reverse order of declaration, so this order gives the same sequence
    // as End: devices, then emulator, then the log its callback writes to. Keep it when adding
    // members.
    std::unique_ptr<LineLog> emulatorLines_;
    std::unique_ptr<DeviceEmulatorSimulator::DeviceEmulator> emulator_;
    std::unique_ptr<EmulatedDevices> devices_;
};

// --- the link ---

TEST_F(EmulatedDeviceTest, LinkAnnouncesItselfThenReportsAndAsksForTheValues)
{
    // The clock has not moved yet, so the link timer has not fired and no link object exists.
    EXPECT_FALSE(DeviceEmulatorProxy::GetInstance());
    Link(QStringLiteral("PasswordRequired"));
    // The text after InitializeConnection is the product version; the manager test sets 7.0 and
    // finds it in the same place. The lines that follow up to RefreshConfiguration are told while
    // both devices are still absent, so the LED state is empty.
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< InitializeConnection 5.1.0")));
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< SetMainState Absent")));
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< SetLedState ")));
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< SetWifiState Absent")));
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< RefreshConfiguration true")));
    // Presence: the state, then the six SIM and LED reports.
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< SetMainState PasswordRequired")));
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< SetLedState On")));
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< SetPasswordProtectionEnabled Enabled")));
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< SetPin 6284")));
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< SetPinTries 3")));
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< SetPukTries 10")));
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< SetCardUnlockTries 10")));
    ASSERT_TRUE(WifiLog().WaitFor(QStringLiteral("State Ready")));
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< SetWifiState Ready")));
    // The greeting belongs to the opening of the link and is not repeated when the device becomes
    // present.
    EXPECT_EQ(1, Emulator().Count(QStringLiteral("<< InitializeConnection 5.1.0")));

    // None of these values is set by the test: they are the emulator's defaults, so finding them
    // here shows that they travelled over the link into both devices.
    const DeviceInfo info = Dev()->GetDeviceInfo();
    EXPECT_EQ(QStringLiteral("Emulated Modem"), info.GetModelName());
    EXPECT_EQ(QStringLiteral("356938035643809"), info.GetImei());
    EXPECT_TRUE(info.IsEmulated());
    EXPECT_EQ(QStringLiteral("Emulated Modem"), Dev()->GetDeviceName());
    EXPECT_EQ(QStringLiteral("02:00:00:00:00:02"), Wifi()->GetDeviceInfo().GetMacAddress());
    // A second attempt while linked opens nothing and sends nothing.
    EXPECT_TRUE(DeviceEmulatorProxy::TryConnect(kPipe, QStringLiteral("x"), Tovik::System::Delegate<void()>()));
    // TryConnect answered true, yet the emulator still counts one link: true here means that a
    // link exists, not that a new one was made.
    EXPECT_EQ(1, emulator_->LinkCount());
}

TEST_F(EmulatedDeviceTest, TheManagerMakesBothDevicesWithItsPipeNameAndVersion)
{
    // The devices of the fixture must go before the manager makes its own, because GetInstance is
    // expected to return the manager's device. The emulator that SetUp started stays and is the
    // one being dialled.
    devices_.reset();
    // The test moves time itself, from an arbitrary start of 1000000; UseMachine at the end gives
    // the tests after it the normal clock again.
    Platform::Clock::UseSimulated(1000000);
    {
        // The inner block ends the manager's life before the GetInstance checks below, so they
        // show that its devices and the link are gone with it.
        DeviceManager manager{DeviceManager::ThresholdsDelegate(&NoThresholds)};
        manager.SetDeviceEmulatorPipeName(kPipe);
        manager.SetProductVersion(QStringLiteral("7.0"));
        manager.RegisterDevice(DEVICE_KIND_Emulated);
        manager.RegisterDevice(DEVICE_KIND_EmulatedWifi);
        Device* device = manager.GetDevice(DEVICE_KIND_Emulated);
        ASSERT_TRUE(device);
        EXPECT_EQ(Private::EmulatedDevice::GetInstance(), device);
        EXPECT_EQ(DEVICE_KIND_EmulatedWifi, manager.GetDevice(DEVICE_KIND_EmulatedWifi)->GetKind());
        manager.Start();
        // Start leaves work for the device's worker. Letting it catch up first means the link
        // timer is waiting when the clock jumps; otherwise the 5 seconds could pass before there
        // was a timer to fire.
        EmulatedDevices::Sync(device);
        Platform::Clock::Advance(5000);
        ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< InitializeConnection 7.0")));
        manager.Stop();
    }
    EXPECT_FALSE(Private::EmulatedDevice::GetInstance());
    EXPECT_FALSE(Private::EmulatedWifiDevice::GetInstance());
    EXPECT_FALSE(DeviceEmulatorProxy::GetInstance());
    Platform::Clock::UseMachine();
}

TEST_F(EmulatedDeviceTest, WithoutAnEmulatorTheDeviceStaysAbsentAndRetriesEveryFiveSeconds)
{
    // Stopped before the first period, so the first attempt already finds nobody. Three rounds of
    // 5 seconds each end without a link object, which shows that one failed attempt leaves nothing
    // half open.
    emulator_->Stop();
    for (int i = 0; i < 3; ++i) {
        Advance(5000);
        devices_->Sync();
        EXPECT_FALSE(DeviceEmulatorProxy::GetInstance());
    }
    EXPECT_EQ(DEVICE_STATE_Absent, Dev()->GetDeviceState());
    QString error;
    // The same emulator listens again under the same name. Link moves the clock one more period,
    // and the retry that falls due then succeeds.
    ASSERT_TRUE(emulator_->Start(kPipe, &error));
    Link(QStringLiteral("PasswordRequired"));
}

TEST_F(EmulatedDeviceTest, EveryValueAndEventOfTheEmulatorIsUnderstood)
{
    // An exact count, so it fails as soon as the emulator gains or loses something it can push.
    // Whoever changes that set has to see that the link knows the name, then adjust the number.
    EXPECT_EQ(88, emulator_->PushableCount());
    Link(QStringLiteral("PasswordRequired"));
    // A name the link did not know would drop it; a second round of all values and every event keeps it.
    Run(QStringLiteral("push"));
    // One event of each sort. In SmsReceived the first word is the sender and the rest, spaces
    // included, is the text.
    Run(QStringLiteral("event DoHardReset"));
    Run(QStringLiteral("event UssdReceived"));
    Run(QStringLiteral("event SmsReceived +100 two words"));
    Run(QStringLiteral(
        "event RawSmsPduReceived 07 911326040000F0 040B911346610089F60000208062917314080CC8329BFD065DDF72363904"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("Received IncomingSimpleSms")));
    // Used as a barrier: the link delivers in order, so once Set returns, everything pushed before
    // it has been read too. Only then do the checks below prove that nothing broke the link.
    Set(QStringLiteral("set SignalQuality 33"));
    devices_->Sync();
    EXPECT_EQ(1, emulator_->LinkCount());
    EXPECT_TRUE(DeviceEmulatorProxy::GetInstance());
    EXPECT_EQ(DEVICE_STATE_PasswordRequired, Dev()->GetDeviceState());
}

TEST_F(EmulatedDeviceTest, LostLinkMakesBothDevicesAbsentOnceAndTheLinkIsRetried)
{
    // The SMS is left unfinished: the emulator has printed that it is being sent, but the clock
    // has not moved since. The link is then lost with that work still pending.
    LinkAndUnlock();
    SendSms(QStringLiteral("m1"), false);
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< MessagesLog Sending SMS: address = +4912345, content = hello")));
    emulator_->Stop();
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Absent")));
    ASSERT_TRUE(WifiLog().WaitFor(QStringLiteral("State Absent")));
    EXPECT_FALSE(DeviceEmulatorProxy::GetInstance());
    // The queued SMS goes without an event.
    Advance(5000);
    devices_->Sync();
    // "NotSent m1 50" is what an ordinary sending failure would have raised. The single State
    // Absent shows in addition that the retry 5 seconds later, which found no emulator, did not
    // announce the absence again.
    EXPECT_EQ(0, Log().Count(QStringLiteral("NotSent m1 50")));
    EXPECT_EQ(1, Log().Count(QStringLiteral("State Absent")));
    QString error;
    ASSERT_TRUE(emulator_->Start(kPipe, &error));
    Link(QStringLiteral("PasswordRequired"));
    ASSERT_TRUE(WifiLog().WaitFor(QStringLiteral("State Ready")));
}

// --- the resting state ---

TEST_F(EmulatedDeviceTest, RestingStateFollowsTheSwitchAndTheSim)
{
    // The commands run before the link opens, so each row tests the state a device arrives in, not
    // a change made while it is linked.
    struct Row
    {
        QStringList commands;
        const char* state;
    };
    // The rows also fix the precedence. A missing SIM wins over a locked one, a lock wins over the
    // PIN, and without 3GPP the SIM is not looked at, so the device is Ready even with
    // SimCardAbsent. The hardware switch wins with or without 3GPP.
    const Row rows[] = {
        {{QStringLiteral("set HardwareOff true")}, "HardwareOff"},
        {{QStringLiteral("set SimCardAbsent true"), QStringLiteral("set SimCardLocked true")}, "SimAbsent"},
        {{QStringLiteral("set SimCardLocked true")}, "CardUnlockCodeRequired"},
        {{}, "PasswordRequired"},
        {{QStringLiteral("set Supports3gpp false"), QStringLiteral("set SimCardAbsent true")}, "Ready"},
        {{QStringLiteral("set Supports3gpp false"), QStringLiteral("set HardwareOff true")}, "HardwareOff"},
    };
    // A fresh emulator and fresh devices for each row, so no setting of one row leaks into the
    // next. The state is checked on both sides: as an event, and as told to the emulator.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        Restart(row.commands);
        Link(QString::fromLatin1(row.state));
        ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< SetMainState ") + QLatin1String(row.state)));
    }
}

TEST_F(EmulatedDeviceTest, WithoutSimFeaturesTheSimReportsAreEmptyAndTheDeviceSearches)
{
    Restart({QStringLiteral("set Supports3gpp false"), QStringLiteral("set SupportsLed false")});
    Link(QStringLiteral("Ready"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Scanning")));
    // The six reports are sent even without the features, each with nothing after the trailing
    // space.
    for (const char* report : {"<< SetLedState ", "<< SetPasswordProtectionEnabled ", "<< SetPin ", "<< SetPinTries ",
             "<< SetPukTries ", "<< SetCardUnlockTries "})
        ASSERT_TRUE(Emulator().WaitFor(QString::fromLatin1(report)));
    NetworkStatistics statistics;
    Dev()->UpdateNetworkStatisticsPasswordProtectionMode(statistics);
    // Unknown, not Disabled: a device without SIM features makes no statement about PIN
    // protection.
    EXPECT_EQ(PASSWORD_PROTECTION_MODE_Unknown, statistics.GetPasswordProtectionMode());
}

TEST_F(EmulatedDeviceTest, HardwareSwitchBringsBackTheStateBeforeIt)
{
    // The device arrives with its switch off, so there is no earlier state to return to. Releasing
    // the switch therefore gives SoftwareOff, and TurnOn with its 2 seconds is needed. The second
    // time the device was searching when the switch went off, and it comes back without TurnOn.
    Restart({QStringLiteral("set Supports3gpp false"), QStringLiteral("set HardwareOff true")});
    Link(QStringLiteral("HardwareOff"));
    Run(QStringLiteral("set HardwareOff false"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State SoftwareOff")));
    EXPECT_TRUE(Dev()->TurnOn());
    Advance(2000);
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Ready")));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Scanning")));
    Run(QStringLiteral("set HardwareOff true"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State HardwareOff")));
    Run(QStringLiteral("set HardwareOff false"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Ready")));
    // Back to the search it was in, which follows the return on the device's own thread.
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Scanning")));
    // Presence sent twice counts once.
    Run(QStringLiteral("set DeviceAvailable true"));
    // The name itself does not matter. Set makes sure that the repeated DeviceAvailable has been
    // taken before Quiet looks for events.
    Set(QStringLiteral("set NetworkName x"));
    EXPECT_TRUE(Quiet());
}

// --- scanning, connecting and power ---

TEST_F(EmulatedDeviceTest, ZeroDurationsConnectAtOnceWithoutAnAddressEvent)
{
    // With SupportsReadyToConnect false the device goes on to connect by itself once a search has
    // found the network; otherwise it waits for StartConnecting. With the three durations at 0 a
    // single clock step then carries it from absent to connected.
    Restart({QStringLiteral("set Supports3gpp false"), QStringLiteral("set SupportsReadyToConnect false"),
        QStringLiteral("set ScanningDuration 0"), QStringLiteral("set ConnectingDuration 0"),
        QStringLiteral("set ObtainingIpDuration 0")});
    // The mark is set before the link opens, and Advance is used instead of Link, so the whole
    // sequence from the first event can be compared.
    const int mark = Log().Mark();
    devices_->Advance(5000);
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Connected")));
    // Compared through Since and not Events, so the battery report counts here, between Ready and
    // Scanning. There is no ObtainingIp state and no "Ip" line, which the next test does get with
    // ObtainingIpDuration 1.
    const QStringList expected = {QStringLiteral("State Ready"), QStringLiteral("Battery false 100"),
        QStringLiteral("State Scanning"), QStringLiteral("State Connecting"), QStringLiteral("State Connected")};
    EXPECT_EQ(expected, Log().Since(mark));
    EXPECT_TRUE(Quiet());
    // The address is there to be asked for although no event announced it.
    EXPECT_EQ(QStringLiteral("10.64.64.64"), Dev()->RetrieveIpAddress());
    EXPECT_EQ(QStringLiteral("10.64.64.1"), Dev()->RetrieveDefaultGateway());
}

TEST_F(EmulatedDeviceTest, DurationsAboveZeroRunOnTheClock)
{
    // Durations are in seconds and the clock is in milliseconds: ScanningDuration 2 falls due at
    // 2000. Checking for silence at 1999 and then adding 1 shows that the step comes neither early
    // nor late.
    Restart({QStringLiteral("set Supports3gpp false"), QStringLiteral("set SupportsReadyToConnect false"),
        QStringLiteral("set ScanningDuration 2"), QStringLiteral("set ConnectingDuration 3"),
        QStringLiteral("set ObtainingIpDuration 1")});
    Link(QStringLiteral("Ready"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Scanning")));
    Advance(1999);
    EXPECT_TRUE(Quiet());
    Advance(1);
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Connecting")));
    Advance(3000);
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State ObtainingIp")));
    // While the address is still being obtained, asking for it gives an empty string rather than
    // the emulator's value.
    EXPECT_EQ(QString(), Dev()->RetrieveIpAddress());
    Advance(1000);
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Connected")));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("Ip 10.64.64.64")));
    // A new address while connected is told at once.
    Run(QStringLiteral("set IpAddress 10.0.0.9"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("Ip 10.0.0.9")));
}

TEST_F(EmulatedDeviceTest, FailedConnectionsNameThePhase)
{
    // SupportsReadyToConnect is left on, so after a search the device waits and the test chooses
    // the network. Phase index 1 is the one told as "Registration".
    Restart({QStringLiteral("set Supports3gpp false"), QStringLiteral("set ScanningDuration 0"),
        QStringLiteral("set ConnectingDuration 1"), QStringLiteral("set ConnectingSucceeds false"),
        QStringLiteral("set LastConnectingPhaseIndex 1"), QStringLiteral("set NoNetworkDuration 7")});
    Link(QStringLiteral("Ready"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("Scanned Emulated Operator 1A2B 20 -70 47")));
    // Another network is refused at once, without a new search.
    Dev()->StartConnecting(QStringLiteral("Elsewhere"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Connecting")));
    // The clock has not moved, so the 1 second of ConnectingDuration does not apply to a network
    // the device did not find. The quiet check after it covers the missing search: no Scanning
    // follows here, unlike in the second failure.
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("ConnectionFailed Registration")));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Ready")));
    EXPECT_TRUE(Quiet());
    // The operator's network fails after the connecting delay, and a search follows after the pause.
    Dev()->StartConnecting(QStringLiteral("Emulated Operator"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Connecting")));
    Advance(1000);
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("ConnectionFailed Registration")));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Ready")));
    // NoNetworkDuration 7 is the pause before the new search, hence 7000 ms.
    Advance(7000);
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Scanning")));
    // An index outside the list gives an empty reason.
    Set(QStringLiteral("set LastConnectingPhaseIndex 9"));
    Dev()->StartConnecting(QStringLiteral("Emulated Operator"));
    Advance(1000);
    // The line ends after the space: the event is still raised, only its reason is empty.
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("ConnectionFailed ")));
}

TEST_F(EmulatedDeviceTest, ClientRequestsFollowTheDeviceAbilities)
{
    // One round of the failing search is 1 second of scanning and 3 seconds of pause, which the
    // clock steps below follow. Neither ability is there, so a client can start neither a search
    // nor a connection.
    Restart({QStringLiteral("set Supports3gpp false"), QStringLiteral("set SupportsReadyToConnect false"),
        QStringLiteral("set SupportsManualScan false"), QStringLiteral("set NetworkAvailable false"),
        QStringLiteral("set ScanningDuration 1"), QStringLiteral("set NoNetworkDuration 3")});
    Link(QStringLiteral("Ready"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Scanning")));
    Dev()->StartScanning();
    Dev()->StartConnecting(QStringLiteral("Emulated Operator"));
    // The two requests above raise nothing, not even a failure event.
    EXPECT_TRUE(Quiet());
    // The ignored requests leave the device's own search running.
    Advance(1000);
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("ScanningFailed")));
    Advance(3000);
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Scanning")));
    Advance(1000);
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("ScanningFailed")));
    // The emulator hears of the search once, not of every round of it.
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< SetMainState Scanning")));
    // The device's own log has seen a second State Scanning by now, so this count of 1 shows that
    // repeats are held back from the emulator only.
    EXPECT_EQ(1, Emulator().Count(QStringLiteral("<< SetMainState Scanning")));
    // A locked device refuses a connection and stays locked.
    Restart({});
    Link(QStringLiteral("PasswordRequired"));
    Set(QStringLiteral("set SupportsReadyToConnect true"));
    Dev()->StartConnecting(QStringLiteral("Emulated Operator"));
    // A device that waits for its PIN answers the request with a failure in the phase
    // "Initiating". No clock step is needed, and no Connecting state comes in between.
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("ConnectionFailed Initiating")));
    EXPECT_EQ(DEVICE_STATE_PasswordRequired, Dev()->GetDeviceState());
}

TEST_F(EmulatedDeviceTest, LosingTheNetworkWhileConnectedSearchesAgain)
{
    // The search that follows the loss takes no time and fails at once. The 30 seconds of
    // NoNetworkDuration then hold off the next round, so the event list below contains exactly one
    // search.
    Restart({QStringLiteral("set Supports3gpp false"), QStringLiteral("set ScanningDuration 0"),
        QStringLiteral("set ConnectingDuration 0"), QStringLiteral("set ObtainingIpDuration 0"),
        QStringLiteral("set SupportsReadyToConnect false"), QStringLiteral("set NoNetworkDuration 30")});
    Link(QStringLiteral("Ready"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Connected")));
    const int mark = Log().Mark();
    Run(QStringLiteral("set NetworkAvailable false"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("ScanningFailed")));
    // Ready is told to the emulator only; subscribers see the search.
    EXPECT_EQ((QStringList{QStringLiteral("State Scanning"), QStringLiteral("ScanningFailed")}), Events(mark));
    // The emulator is told of a step through Ready that is missing from the events compared above,
    // so the two sides need separate checks.
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< SetMainState Ready")));
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< SetMainState Scanning")));
}

TEST_F(EmulatedDeviceTest, PowerChangesTakeTheirDelaysAndOneTimerServesThem)
{
    Restart({QStringLiteral("set Supports3gpp false"), QStringLiteral("set ScanningDuration 0"),
        QStringLiteral("set ConnectingDuration 0"), QStringLiteral("set ObtainingIpDuration 0"),
        QStringLiteral("set SupportsReadyToConnect false"), QStringLiteral("set TurningOffDuration 4"),
        QStringLiteral("set TurningOnDuration 2")});
    Link(QStringLiteral("Ready"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Connected")));
    // The mark is set once the device is connected, so the comparison shows that turning off
    // raises just the final state: no event when the delay starts and none in between.
    const int mark = Log().Mark();
    EXPECT_TRUE(Dev()->TurnOff());
    Advance(4000);
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State SoftwareOff")));
    EXPECT_EQ(QStringList{QStringLiteral("State SoftwareOff")}, Events(mark));
    // Turning off a device that is already off is accepted. It must not lead to a second State
    // SoftwareOff, which the count at the end checks.
    EXPECT_TRUE(Dev()->TurnOff());
    EXPECT_TRUE(Dev()->TurnOn());
    Advance(2000);
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Ready")));
    // Long enough for the 4 seconds of the repeated TurnOff to have run out. If that request had
    // kept a timer of its own next to TurnOn's, the device would have gone off again here; it
    // connects instead.
    Advance(4000);
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Connected")));
    EXPECT_EQ(1, Log().Count(QStringLiteral("State SoftwareOff")));
}

TEST_F(EmulatedDeviceTest, ConnectionModeFollowsThePreference)
{
    // preference is what the client asks for, mode is the number the emulator is given, and
    // reported is what the statistics must then say.
    struct Row
    {
        DEVICE_CONNECTION_MODE_PREFERENCE preference;
        int mode;
        DEVICE_CONNECTION_MODE reported;
    };
    // An "Only" preference turns a mode that does not suit it into NoService, as with 9 under
    // 2gOnly, while 11 under 3gOnly is still told as Lte. A "Preferred" one gives another usable
    // mode instead: 7 becomes Edge under 2gPreferred, and 11 becomes HspaPlus under 3gPreferred. A
    // slower mode is not raised: 3 stays Gsm under LtePreferred. Mode 14 is told as Wifi whatever
    // is preferred.
    const Row rows[] = {
        {DEVICE_CONNECTION_MODE_PREFERENCE_Unknown, 9, DEVICE_CONNECTION_MODE_Hspa},
        {DEVICE_CONNECTION_MODE_PREFERENCE_2gOnly, 9, DEVICE_CONNECTION_MODE_NoService},
        {DEVICE_CONNECTION_MODE_PREFERENCE_2gOnly, 5, DEVICE_CONNECTION_MODE_Edge},
        {DEVICE_CONNECTION_MODE_PREFERENCE_3gOnly, 11, DEVICE_CONNECTION_MODE_Lte},
        {DEVICE_CONNECTION_MODE_PREFERENCE_3gOnly, 4, DEVICE_CONNECTION_MODE_NoService},
        {DEVICE_CONNECTION_MODE_PREFERENCE_LteOnly, 10, DEVICE_CONNECTION_MODE_NoService},
        {DEVICE_CONNECTION_MODE_PREFERENCE_2gPreferred, 7, DEVICE_CONNECTION_MODE_Edge},
        {DEVICE_CONNECTION_MODE_PREFERENCE_3gPreferred, 11, DEVICE_CONNECTION_MODE_HspaPlus},
        {DEVICE_CONNECTION_MODE_PREFERENCE_LtePreferred, 3, DEVICE_CONNECTION_MODE_Gsm},
        {DEVICE_CONNECTION_MODE_PREFERENCE_2gOnly, 14, DEVICE_CONNECTION_MODE_Wifi},
    };
    // The clock stands still during the rows, so the 30 second search never ends and the state is
    // the same for all of them.
    Restart({QStringLiteral("set Supports3gpp false"), QStringLiteral("set ScanningDuration 30")});
    Link(QStringLiteral("Ready"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mode);
        // Two different waits: Set makes sure the mode has come over the link, and the Sync below
        // lets the worker catch up after the preference was set. Reading the statistics earlier
        // could still show the previous row.
        Set(QStringLiteral("set ConnectionMode %1").arg(row.mode));
        Dev()->SetConnectionModePreference(row.preference);
        NetworkStatistics statistics;
        devices_->Sync();
        Dev()->UpdateNetworkStatisticsConnectionMode(statistics);
        EXPECT_EQ(row.reported, statistics.GetConnectionMode());
    }
}

// The emulator may send what no device could report: the link holds values to a device's ranges
// and refuses a mode that does not exist, keeping the last good one.
TEST_F(EmulatedDeviceTest, OutOfRangeValuesAreClampedOrRefusedAtTheLink)
{
    Restart({QStringLiteral("set Supports3gpp false"), QStringLiteral("set ScanningDuration 30")});
    Link(QStringLiteral("Ready"));
    // Sets the last good mode that the refused values below must leave in place; 9 reads as Hspa.
    Set(QStringLiteral("set ConnectionMode 9"));
    struct Row
    {
        const char* command;
        int strength;
        int quality;
        DEVICE_CONNECTION_MODE mode;
    };
    // The rows run on one device and build on each other. The strength is held at -150 by the
    // second row and stays so until the last one; the quality goes from 33 to 100 in the third.
    // Modes 99 and -1 change nothing. Reordering the rows means working out the expected columns
    // again.
    const Row rows[] = {
        {"set SignalStrength 99999", 0, 33, DEVICE_CONNECTION_MODE_Hspa},
        {"set SignalStrength -99999", -150, 33, DEVICE_CONNECTION_MODE_Hspa},
        {"set SignalQuality 5000", -150, 100, DEVICE_CONNECTION_MODE_Hspa},
        {"set ConnectionMode 99", -150, 100, DEVICE_CONNECTION_MODE_Hspa},
        {"set ConnectionMode -1", -150, 100, DEVICE_CONNECTION_MODE_Hspa},
        {"set SignalStrength -70", -70, 100, DEVICE_CONNECTION_MODE_Hspa},
    };
    // The starting quality for the first two rows.
    Set(QStringLiteral("set SignalQuality 33"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        Set(QLatin1String(row.command));
        devices_->Sync();
        NetworkStatistics statistics;
        Dev()->UpdateNetworkStatisticsSignal(statistics);
        Dev()->UpdateNetworkStatisticsConnectionMode(statistics);
        EXPECT_EQ(row.strength, statistics.GetSignalStrength());
        EXPECT_EQ(row.quality, statistics.GetSignalQuality());
        EXPECT_EQ(row.mode, statistics.GetConnectionMode());
    }
    // Still the first link: a refused value is dropped by itself and does not cost the connection.
    EXPECT_EQ(1, emulator_->LinkCount());
}

TEST_F(EmulatedDeviceTest, SearchesWithoutDelaysRepeatUntilTheDeviceIsTurnedOff)
{
    // With both durations at 0 a failed search leads straight to the next one, and the clock never
    // has to move. The endless chain must still leave the worker room for other calls, or the
    // TurnOff below would not be carried out.
    Restart({QStringLiteral("set Supports3gpp false"), QStringLiteral("set NetworkAvailable false"),
        QStringLiteral("set ScanningDuration 0"), QStringLiteral("set NoNetworkDuration 0"),
        QStringLiteral("set TurningOffDuration 0")});
    Link(QStringLiteral("Ready"));
    // 200 rounds show that the search keeps going by itself; each wait needs a further failure.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(Log().WaitFor(QStringLiteral("ScanningFailed")));
    EXPECT_TRUE(Dev()->TurnOff());
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State SoftwareOff")));
    // The second Sync covers a step that was put in the queue while the first one ran, so a late
    // round of the search would show up in Quiet.
    devices_->Sync();
    devices_->Sync();
    EXPECT_TRUE(Quiet());
}

TEST_F(EmulatedDeviceTest, UnusableNetworksFailTheSearch)
{
    // The network is available in all three runs; the registration status alone makes the search
    // fail. Restart gives each status its own device, and the 60 seconds before the next round
    // keep the run to one failure.
    for (const char* status : {"1", "3", "4"}) {
        SCOPED_TRACE(status);
        Restart({QStringLiteral("set RegistrationStatus ") + QLatin1String(status),
            QStringLiteral("set ScanningDuration 0"), QStringLiteral("set NoNetworkDuration 60")});
        Link(QStringLiteral("PasswordRequired"));
        Dev()->EnterPassword(QStringLiteral("6284"));
        ASSERT_TRUE(Log().WaitFor(QStringLiteral("ScanningFailed")));
    }
}

// --- SMS and USSD ---

TEST_F(EmulatedDeviceTest, QueuedSmsTakeTheirTurnsAndReferences)
{
    // The 600 second search outlasts the test, so connection events do not mix with the SMS events
    // compared below.
    Restart({QStringLiteral("set ScanningDuration 600"), QStringLiteral("set SmsSendingDuration 2"),
        QStringLiteral("set SmsDeliveringDuration 0")});
    LinkAndUnlock();
    SendSms(QStringLiteral("a"), true);
    SendSms(QStringLiteral("b"), false);
    SendSms(QStringLiteral("c"), true);
    // All three are with the emulator before the clock moves. Sending them one by one between
    // clock steps would not show that they queue.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(
            Emulator().WaitFor(QStringLiteral("<< MessagesLog Sending SMS: address = +4912345, content = hello")));
    devices_->Sync();
    const int mark = Log().Mark();
    // One message leaves every 2 seconds, in the order given. With a shared delay all three would
    // come out at the first step, and the event list below would have another order.
    for (const char* expected : {"Sent a 1", "Sent b 2", "Sent c 3"}) {
        Advance(2000);
        ASSERT_TRUE(Log().WaitFor(QString::fromLatin1(expected)));
    }
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("Received IncomingSmsStatusReport 3")));
    // Delivery takes no time, so each report stands right behind its Sent line. Message b asked
    // for none, yet it used reference 2, so c has 3.
    const QStringList expected = {QStringLiteral("Sent a 1"), QStringLiteral("Received IncomingSmsStatusReport 1"),
        QStringLiteral("Sent b 2"), QStringLiteral("Sent c 3"), QStringLiteral("Received IncomingSmsStatusReport 3")};
    EXPECT_EQ(expected, Events(mark));
    ASSERT_TRUE(Emulator().WaitFor(
        QStringLiteral("<< MessagesLog Succeeded SMS sending: address = +4912345, messageReference = 1")));
    ASSERT_TRUE(
        Emulator().WaitFor(QStringLiteral("<< MessagesLog Delivered SMS: address = +4912345, messageReference = 1")));
}

TEST_F(EmulatedDeviceTest, ZeroSmsDurationsReportInsideTheSendingCallAndFailuresUseAReference)
{
    // No clock step follows in this test: sending, failing and delivering all happen within the
    // call when their durations are 0.
    Restart({QStringLiteral("set ScanningDuration 600"), QStringLiteral("set SmsSendingDuration 0"),
        QStringLiteral("set SmsDeliveringDuration 0")});
    LinkAndUnlock();
    SendSms(QStringLiteral("a"), true);
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("Sent a 1")));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("Received IncomingSmsStatusReport 1")));
    Set(QStringLiteral("set SmsSendingSucceeds false"));
    SendSms(QStringLiteral("b"), true);
    // The event carries no reference, but the emulator's line shows that the failed message used
    // number 2. That is why the next message, c, is sent as 3.
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("NotSent b 50")));
    ASSERT_TRUE(Emulator().WaitFor(
        QStringLiteral("<< MessagesLog Failed SMS sending: address = +4912345, messageReference = 2")));
    // A failed delivery gives no report at all.
    Run(QStringLiteral("set SmsSendingSucceeds true"));
    Set(QStringLiteral("set SmsDeliveringSucceeds false"));
    SendSms(QStringLiteral("c"), true);
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("Sent c 3")));
    // Message c asked for a report and was sent, so the silence here is the failed delivery.
    EXPECT_TRUE(Quiet());
}

TEST_F(EmulatedDeviceTest, IncomingSmsArriveOnlyWhilePresent)
{
    // Sent before anything has linked. The count of 1 at the end shows that it was dropped and not
    // kept for the time after the link.
    Run(QStringLiteral("event SmsReceived +100 dropped"));
    LinkAndUnlock();
    Run(QStringLiteral("event SmsReceived +100 two words"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("Received IncomingSimpleSms")));
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< MessagesLog Received SMS: address = +100, content = two words")));
    // The cast relies on the wait above: the newest message is the simple SMS just received. The
    // text keeps its space, so only the first word of the command was taken as the sender.
    const auto sms = devices_->events->messages.last().staticCast<Messages::IncomingSimpleSmsMessage>();
    EXPECT_EQ(QStringLiteral("two words"), sms->GetContent());
    EXPECT_EQ(1, sms->GetPartsCount());
    Run(QStringLiteral("set DeviceAvailable false"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Absent")));
    Run(QStringLiteral("event SmsReceived +100 late"));
    Run(QStringLiteral("event UssdReceived"));
    // The link stays up while the device is absent and the hard reset is still answered, so Set
    // also works as a barrier here: the late SMS and USSD have been read before Quiet looks.
    Set(QStringLiteral("set NetworkName y"));
    EXPECT_TRUE(Quiet());
    EXPECT_EQ(1, Log().Count(QStringLiteral("Received IncomingSimpleSms")));
}

// A removed message of the emulated modem is deleted from its memory at once (it keeps none), so
// the store stops asking for it; another device's message is left to that device.
TEST_F(EmulatedDeviceTest, RemovingAMessageOfThisModemDeletesItAtOnce)
{
    LinkAndUnlock();
    Run(QStringLiteral("event SmsReceived +100 mine"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("Received IncomingSimpleSms")));
    const MessagePointer mine = devices_->events->messages.last();
    // An incoming message carries the id of the modem that received it; removal goes by that id,
    // so it must not be empty.
    ASSERT_FALSE(mine->GetDeviceId().isEmpty());
    QSharedPointer<Messages::IncomingSimpleSmsMessage> other(new Messages::IncomingSimpleSmsMessage());
    other->SetDeviceId(QStringLiteral("another modem"));
    other->SetContent(QStringLiteral("theirs"));
    // The other modem's message goes first. Had it raised an event, that would already be in the
    // log when the one for "mine" arrives, so the count at the end does not come too soon.
    Dev()->DeleteMessageFromCache(other);
    Dev()->DeleteMessageFromCache(mine);
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("DeletedFromCache mine")));
    EXPECT_TRUE(Quiet());
    EXPECT_EQ(0, Log().Count(QStringLiteral("DeletedFromCache theirs")));
}

TEST_F(EmulatedDeviceTest, UssdChatsKeepOneConversation)
{
    // Result 1 keeps the conversation open after the answer, result 0 ends it. The two spaces in
    // "Menu:  1 2" must come back unchanged, so the command's argument may not be split and joined
    // again.
    Restart({QStringLiteral("set ScanningDuration 600"), QStringLiteral("set UssdSendingDuration 0"),
        QStringLiteral("set UssdSendingResult 1"), QStringLiteral("set IncomingUssdAnswer Menu:  1 2")});
    LinkAndUnlock();
    SendUssd(QStringLiteral("u1"), QStringLiteral("c1"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("Received IncomingUssd [Menu:  1 2] 1 chat=c1")));
    SendUssd(QStringLiteral("u2"), QStringLiteral("c2"));
    // While chat c1 is open a request for c2 is refused, and the event names the chat, not the
    // message id u2.
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("NotSent c2 0")));
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< MessagesLog Failed USSD sending")));
    Run(QStringLiteral("set UssdSendingResult 0"));
    Run(QStringLiteral("set IncomingUssdAnswerEncoding 72"));
    // The answer is now given as hex codes: 0048 is H and 0069 is i, which gives "Hi". The raw log
    // prints the same digits without the space. Set comes last, so that all three changes have
    // arrived before u3 is sent.
    Set(QStringLiteral("set IncomingUssdAnswer 0048 0069"));
    SendUssd(QStringLiteral("u3"), QStringLiteral("c1"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("Received IncomingUssd [Hi] 0 chat=c1")));
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< MessagesRawLog Received USSD: content = 00480069")));
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< MessagesLog Finished USSD chat")));
    // The chat is over: another chat id is taken now, and an answer from the network has no chat.
    SendUssd(QStringLiteral("u4"), QStringLiteral("c2"));
    // The same chat id that was refused above is accepted once result 0 has closed c1.
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("Received IncomingUssd [Hi] 0 chat=c2")));
    Run(QStringLiteral("event UssdReceived"));
    // Only the start is matched, because the chat id behind it is made up by the device and not
    // known to the test.
    ASSERT_TRUE(Log().WaitForStart(QStringLiteral("Received IncomingUssd [Hi] 0 chat=")));
    // Outside a chat the answer opens a conversation of its own.
    const auto answer = devices_->events->messages.last().staticCast<Messages::IncomingUssdMessage>();
    EXPECT_EQ(answer->GetMessageId(), answer->GetChatId());
    // A USSD request that succeeds raises no Sent event; the answer is what the client gets.
    EXPECT_EQ(0, Log().Count(QStringLiteral("Sent u1 0")));
}

TEST_F(EmulatedDeviceTest, UssdAnswersWaitForTheirDelayAndCancelledChatsGetNone)
{
    Restart({QStringLiteral("set ScanningDuration 600"), QStringLiteral("set UssdSendingDuration 3")});
    LinkAndUnlock();
    SendUssd(QStringLiteral("u1"), QStringLiteral("c1"));
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< MessagesLog Sending USSD: content = *100#")));
    // The cancel message needs just the chat id to find the request. After it the full 3 seconds
    // pass, and the answer that was due then must not come.
    QSharedPointer<Messages::CancelUssdMessage> cancel(new Messages::CancelUssdMessage());
    cancel->SetChatId(QStringLiteral("c1"));
    Dev()->SendMessageW(cancel);
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< MessagesLog Canceling USSD")));
    Advance(3000);
    EXPECT_TRUE(Quiet());
    // An unset result answers with an empty text of its status.
    Restart({QStringLiteral("set ScanningDuration 600"), QStringLiteral("set UssdSendingDuration 3"),
        QStringLiteral("set UssdSendingResult 6")});
    LinkAndUnlock();
    SendUssd(QStringLiteral("u1"), QStringLiteral("c1"));
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< MessagesLog Sending USSD: content = *100#")));
    // One millisecond short of the 3 seconds nothing may come; the next one brings the answer. The
    // 6 in the event is the configured result passed on.
    Advance(2999);
    EXPECT_TRUE(Quiet());
    Advance(1);
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("Received IncomingUssd [] 6 chat=c1")));
}

// --- manual network selection ---

// The list answers after its delay; the emulator decides between the list, an error and no answer,
// and a lost request does not hold up the next one.
TEST_F(EmulatedDeviceTest, NetworkListFollowsTheEmulatorsAnswer)
{
    Restart({QStringLiteral("set ScanningDuration 600"), QStringLiteral("set NetworkListDuration 3")});
    Link(QStringLiteral("PasswordRequired"));
    // A SIM that holds the radio back refuses the request, so the service answers at once.
    EXPECT_FALSE(Dev()->StartNetworkListRetrieval());
    // Both requests report refusal through their return value, so a caller must not wait for an
    // event after false.
    EXPECT_FALSE(Dev()->StartNetworkSelection(25002));
    Dev()->EnterPassword(QStringLiteral("6284"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Scanning")));

    // Entries read id=name. The barred network is in the list as well: retrieval shows what is
    // there, and only the selection refuses it.
    const QString fullList =
        QStringLiteral("NetworkList true 25001=Barred Operator;25002=Neighbour Operator;25099=Emulated Operator");
    // True means that the request was taken; the list itself comes as an event after
    // NetworkListDuration.
    ASSERT_TRUE(Dev()->StartNetworkListRetrieval());
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< MessagesLog Retrieving network list")));
    Advance(2999);
    EXPECT_TRUE(Quiet());
    Advance(1);
    ASSERT_TRUE(Log().WaitFor(fullList));

    Set(QStringLiteral("set NetworkListResult 1"));
    ASSERT_TRUE(Dev()->StartNetworkListRetrieval());
    Advance(3000);
    // An error is an event with false and an empty list, as opposed to result 2 below, where no
    // event comes at all.
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("NetworkList false ")));

    Set(QStringLiteral("set NetworkListResult 2"));
    ASSERT_TRUE(Dev()->StartNetworkListRetrieval());
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< MessagesLog Retrieving network list")));
    // The delay passes, then another minute, and still no answer: the device does not make one up
    // after a time of its own.
    Advance(3000);
    Advance(60000);
    EXPECT_TRUE(Quiet());

    // Entries without an id or a name are left out.
    Set(QStringLiteral("set NetworkListResult 0"));
    Set(QStringLiteral("set NetworkList 26201:available:Alpha: One,junk,x:home:Beta,26202:forbidden:"));
    // The first request after the one that was never answered, so its success shows that the lost
    // one blocks nothing. Of the four entries just the first survives: "junk" has no fields, "x"
    // is no id, and 26202 has no name. In "Alpha: One" the later colon belongs to the name.
    ASSERT_TRUE(Dev()->StartNetworkListRetrieval());
    Advance(3000);
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("NetworkList true 26201=Alpha: One")));
    EXPECT_EQ(1, Log().Count(fullList));
}

// Registration succeeds on a listed network that is not forbidden, and that network is then the
// one the device names.
TEST_F(EmulatedDeviceTest, SelectionRegistersOnlyOnAllowedListedNetworks)
{
    Restart({QStringLiteral("set ScanningDuration 600"), QStringLiteral("set NetworkSelectionDuration 0")});
    LinkAndUnlock();
    // 25001 is listed but barred, 12345 is not listed, and the other two are usable. 25099 stands
    // last so that the device ends on Emulated Operator, which the check after the loop needs.
    const struct
    {
        quint32 id;
        bool success;
    } cases[] = {{25001, false}, {12345, false}, {25002, true}, {25099, true}};
    for (const auto& c : cases) {
        // The call is accepted even for a network that will be refused; the verdict is in the
        // NetworkSelection event.
        ASSERT_TRUE(Dev()->StartNetworkSelection(c.id));
        ASSERT_TRUE(Log().WaitFor(QStringLiteral("NetworkSelection ") + (c.success ? "true" : "false"))) << c.id;
        // Checked for 25002 because it is not the network the device starts on, so a name that had
        // simply not changed would be noticed.
        if (c.id == 25002) {
            NetworkStatistics statistics;
            Dev()->UpdateNetworkStatisticsNetworkName(statistics);
            EXPECT_EQ(QStringLiteral("Neighbour Operator"), statistics.GetNetworkName());
            EXPECT_EQ(25002u, statistics.GetNetworkId());
        }
    }
    // A failed selection keeps the network the device was on.
    ASSERT_TRUE(Dev()->StartNetworkSelection(25001));
    // The refusal must have arrived before the name is read, or an unchanged name would prove
    // nothing.
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("NetworkSelection false")));
    NetworkStatistics statistics;
    Dev()->UpdateNetworkStatisticsNetworkName(statistics);
    EXPECT_EQ(QStringLiteral("Emulated Operator"), statistics.GetNetworkName());
}

// The modem reports the mode a selection left it in: manual after a successful selection, until
// automatic selection is asked for again; the emulator's output says so too.
TEST_F(EmulatedDeviceTest, ASuccessfulSelectionIsReportedAsManualUntilAutomaticIsAsked)
{
    Restart({QStringLiteral("set ScanningDuration 600"), QStringLiteral("set NetworkSelectionDuration 0")});
    LinkAndUnlock();
    // Fills a new statistics object on each call, so an answer from an earlier call cannot be left
    // in it.
    const auto automatic = [this] {
        NetworkStatistics statistics;
        Dev()->UpdateNetworkStatisticsNetworkName(statistics);
        return statistics.IsAutoNetworkSelection();
    };
    EXPECT_TRUE(automatic());
    ASSERT_TRUE(Dev()->StartNetworkSelection(25001));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("NetworkSelection false")));
    EXPECT_TRUE(automatic()) << "a refused selection changes nothing";
    ASSERT_TRUE(Dev()->StartNetworkSelection(25002));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("NetworkSelection true")));
    EXPECT_FALSE(automatic());
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< MessagesLog Network 25002 selected manually")));
    Dev()->SetAutoNetworkSelection();
    // SetAutoNetworkSelection raises no event that the test waits for; the emulator's line shows
    // that the request was carried out before the mode is read.
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< MessagesLog Selecting networks automatically")));
    EXPECT_TRUE(automatic());
}

// --- SIM codes ---

TEST_F(EmulatedDeviceTest, WrongPinsCountDownToThePukAndTheRightPukRestoresAll)
{
    // The PIN has 3 tries and the PUK 10, as the first test sees them reported. The two wrong PINs
    // here leave 1, the third leaves 0 and brings the PUK state.
    Restart({QStringLiteral("set ScanningDuration 600")});
    Link(QStringLiteral("PasswordRequired"));
    Dev()->EnterPassword(QStringLiteral("0000"));
    Dev()->EnterPassword(QStringLiteral("0000"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("EnterPassword false")));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("EnterPassword false")));
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< SetPinTries 1")));
    EXPECT_EQ(DEVICE_STATE_PasswordRequired, Dev()->GetDeviceState());
    Dev()->EnterPassword(QStringLiteral("0000"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("EnterPassword false")));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State PasswordResetRequired")));
    // The right PIN, but too late: in the PUK state EnterPassword is ignored and does not even
    // answer with false.
    Dev()->EnterPassword(QStringLiteral("6284"));
    EXPECT_TRUE(Quiet());

    NetworkStatistics statistics;
    Dev()->UpdateNetworkStatisticsPasswordsTriesRemained(statistics);
    EXPECT_EQ(0, statistics.GetPinTriesRemained());
    // A wrong PUK costs one of the 10 tries and leaves the state alone; the new PIN given with it
    // is not taken.
    Dev()->ResetPassword(QStringLiteral("1"), QStringLiteral("1111"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("ResetPassword false")));
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< SetPukTries 9")));
    // The right PUK does several things at once: it makes 1111 the PIN, fills up both counters and
    // lets the device go on to its search without asking for the new PIN.
    Dev()->ResetPassword(QStringLiteral("12345678"), QStringLiteral("1111"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("ResetPassword true")));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Ready")));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Scanning")));
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< SetPin 1111")));
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< SetPinTries 3")));
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< SetPukTries 10")));
}

TEST_F(EmulatedDeviceTest, CodeChangesWhileWorkingKeepTheState)
{
    Restart({QStringLiteral("set ScanningDuration 0"), QStringLiteral("set ConnectingDuration 0"),
        QStringLiteral("set ObtainingIpDuration 0"), QStringLiteral("set SupportsReadyToConnect false")});
    LinkAndUnlock();
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Connected")));
    // Turning protection off, and changing the PIN afterwards, are both possible on a connected
    // device and are told by their result events.
    Dev()->DisablePassword(QStringLiteral("6284"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("DisablePassword true")));
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< SetPasswordProtectionEnabled Disabled")));
    Dev()->ChangePassword(QStringLiteral("6284"), QStringLiteral("4321"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("ChangePassword true")));
    // The PIN is 4321 by now, so 0000 is wrong three times. That uses up the tries and takes even
    // a connected device to the PUK state.
    for (int i = 0; i < 3; ++i)
        Dev()->ChangePassword(QStringLiteral("0000"), QStringLiteral("1"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State PasswordResetRequired")));
    EXPECT_EQ(DEVICE_STATE_PasswordResetRequired, Dev()->GetDeviceState());
    // The hard reset restores the codes without changing the state.
    Run(QStringLiteral("event DoHardReset"));
    // The reset brings back the original 6284, not the 4321 set above, and the protection that was
    // turned off is on again. The device nevertheless keeps asking for the PUK.
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< SetPin 6284")));
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< SetPinTries 3")));
    EXPECT_EQ(DEVICE_STATE_PasswordResetRequired, Dev()->GetDeviceState());
    NetworkStatistics statistics;
    Dev()->UpdateNetworkStatisticsPasswordProtectionMode(statistics);
    EXPECT_EQ(PASSWORD_PROTECTION_MODE_Enabled, statistics.GetPasswordProtectionMode());
}

TEST_F(EmulatedDeviceTest, ChangingThePinWithNoTriesLeftChangesNothing)
{
    // Without 3GPP the device starts Ready and never asks for a PIN, yet the codes are still
    // checked when a client changes them.
    Restart({QStringLiteral("set Supports3gpp false"), QStringLiteral("set ScanningDuration 600")});
    Link(QStringLiteral("Ready"));
    // Wrong codes given to EnablePassword draw on the same 3 tries as the PIN entry.
    for (int i = 0; i < 3; ++i)
        Dev()->EnablePassword(QStringLiteral("0"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State PasswordResetRequired")));
    // Only ResetPassword applies now; a correct PUK and a working state again.
    Dev()->ResetPassword(QStringLiteral("12345678"), QStringLiteral("2222"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Ready")));
    // Three wrong changes are needed again, so the reset before must have filled up the tries.
    // With fewer restored, the calls left over would fall into the PUK state.
    for (int i = 0; i < 3; ++i)
        Dev()->ChangePassword(QStringLiteral("0"), QStringLiteral("1"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State PasswordResetRequired")));
    Dev()->ResetPassword(QStringLiteral("12345678"), QStringLiteral("2222"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Ready")));
}

TEST_F(EmulatedDeviceTest, UnlockCodeLeadsToThePinWhenProtected)
{
    // The SIM is locked to start with, so the unlock code is asked for before the PIN.
    Restart({QStringLiteral("set SimCardLocked true"), QStringLiteral("set ScanningDuration 600")});
    Link(QStringLiteral("CardUnlockCodeRequired"));
    // One wrong code takes the tries from 10 to 9; the right one, 1234, fills them up again. The
    // device then asks for the PIN and is not Ready yet, because protection is on.
    Dev()->EnterCardUnlockCode(QStringLiteral("9"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("EnterCardUnlockCode false")));
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< SetCardUnlockTries 9")));
    Dev()->EnterCardUnlockCode(QStringLiteral("1234"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("EnterCardUnlockCode true")));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State PasswordRequired")));
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< SetCardUnlockTries 10")));
    // Removing the SIM is seen at once.
    Run(QStringLiteral("set SimCardAbsent true"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State SimAbsent")));
}

TEST_F(EmulatedDeviceTest, HardResetWhileAbsentResetsTheCodesWithEmptyReports)
{
    // Link cannot be used here: an absent device raises no state event. The test waits for the
    // emulator to be asked for its values instead.
    Restart({QStringLiteral("set DeviceAvailable false"), QStringLiteral("set Supports3gpp false"),
        QStringLiteral("set ScanningDuration 600")});
    devices_->Advance(5000);
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< RefreshConfiguration true")));
    Run(QStringLiteral("event DoHardReset"));
    // The reset is answered even though no device is present, but the PIN report is empty.
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< SetPin ")));
    Run(QStringLiteral("set DeviceAvailable true"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Ready")));
    // Uses up the tries, so that there is something for the next reset to restore.
    for (int i = 0; i < 3; ++i)
        Dev()->EnablePassword(QStringLiteral("0"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State PasswordResetRequired")));
    Run(QStringLiteral("set DeviceAvailable false"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Absent")));
    // The reset happens while the device is away. That it returns as Ready and not in the PUK
    // state shows that the codes were restored meanwhile.
    Run(QStringLiteral("event DoHardReset"));
    Run(QStringLiteral("set DeviceAvailable true"));
    // Protection is on again after the reset, with the tries restored.
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Ready")));
    // 6284 is accepted, so the original PIN is valid and there are tries left.
    Dev()->EnablePassword(QStringLiteral("6284"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("EnablePassword true")));
}

// --- firmware update and battery ---

TEST_F(EmulatedDeviceTest, FirmwareUpdateWithZeroDurationsRunsAtOnce)
{
    Restart({QStringLiteral("set Supports3gpp false"), QStringLiteral("set ScanningDuration 600"),
        QStringLiteral("set FirmwareDownloadingDuration 0"), QStringLiteral("set FirmwareInstallingDuration 0"),
        QStringLiteral("set FirmwareUpdateAvailable true")});
    Link(QStringLiteral("Ready"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("UpdateDetected")));
    EXPECT_TRUE(Dev()->IsFirmwareUpdateAvailable());
    // Lets the events of linking and of the offered update settle, so that none of them slips in
    // behind the mark.
    devices_->Sync();
    const int mark = Log().Mark();
    Dev()->StartFirmwareUpdate();
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Scanning")));
    // The clock does not move, so the whole flash runs through at once. Each stage still tells its
    // start, and 0 is the result of a successful update. Afterwards the device comes back as Ready
    // and searches again.
    const QStringList expected = {QStringLiteral("Downloading 0"), QStringLiteral("Installing 0"),
        QStringLiteral("UpdateCompleted 0"), QStringLiteral("State Ready"), QStringLiteral("State Scanning")};
    EXPECT_EQ(expected, Events(mark));
}

TEST_F(EmulatedDeviceTest, FirmwareProgressRunsOnTheClock)
{
    // The installation is set to fail, which shows at its end as "UpdateCompleted 2". The device
    // must return to its search all the same.
    Restart({QStringLiteral("set Supports3gpp false"), QStringLiteral("set ScanningDuration 600"),
        QStringLiteral("set FirmwareDownloadingDuration 5"), QStringLiteral("set FirmwareInstallingDuration 10"),
        QStringLiteral("set FirmwareInstallingSucceeds false"), QStringLiteral("set FirmwareUpdateAvailable true")});
    Link(QStringLiteral("Ready"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Scanning")));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("UpdateDetected")));
    devices_->Sync();
    const int mark = Log().Mark();
    Dev()->StartFirmwareUpdate();
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("Downloading 0")));
    // A start while the flash runs, in either stage, leaves it alone.
    ASSERT_NO_FATAL_FAILURE(RunTheDownload([this] { Dev()->StartFirmwareUpdate(); }));
    // The 10 seconds of installing are told in five parts of 2 seconds: 0 was told when the
    // download ended, then 20, 40, 60 and 80, and at 100 comes the result. The 1999 and 1 check
    // each part to the millisecond.
    for (int percent = 20; percent < 100; percent += 20) {
        // Comes after 20 percent was told. A restart would lead back to Downloading 0, and 40
        // would not follow in time.
        if (percent == 40) {
            Dev()->StartFirmwareUpdate();
            devices_->Sync();
        }
        Advance(1999);
        EXPECT_TRUE(Quiet());
        Advance(1);
        ASSERT_TRUE(Log().WaitFor(QStringLiteral("Installing %1").arg(percent)));
    }
    Advance(2000);
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("UpdateCompleted 2")));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Ready")));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Scanning")));
    // 20 download lines from 0 to 95, 5 installation lines from 0 to 80, then UpdateCompleted,
    // Ready and Scanning: 28 in all. An extra progress line from the repeated starts would change
    // the sum.
    EXPECT_EQ(20 + 5 + 3, Events(mark).size());
}

// An update offered by a device that is not there yet is flashed only once it is; the flash then runs
// on through a search asked for meanwhile, to its end.
TEST_F(EmulatedDeviceTest, OnlyAPresentDeviceFlashesAndItsOwnStepsLeaveTheFlashRunning)
{
    // The clock is advanced directly, because an absent device raises no resting state for Link to
    // wait for. The offer of an update does arrive without a device.
    Restart({QStringLiteral("set Supports3gpp false"), QStringLiteral("set ScanningDuration 600"),
        QStringLiteral("set FirmwareDownloadingDuration 5"), QStringLiteral("set FirmwareInstallingDuration 0"),
        QStringLiteral("set DeviceAvailable false"), QStringLiteral("set FirmwareUpdateAvailable true")});
    Advance(5000);
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("UpdateDetected")));
    devices_->Sync();
    Dev()->StartFirmwareUpdate();
    EXPECT_TRUE(Quiet()) << "an absent device flashes nothing";
    Run(QStringLiteral("set DeviceAvailable true"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Scanning")));
    Dev()->StartFirmwareUpdate();
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("Downloading 0")));
    ASSERT_NO_FATAL_FAILURE(RunTheDownload([this] { Dev()->StartScanning(); }));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("UpdateCompleted 0")));
    // One start in the whole test: neither the request made while absent nor the search in the
    // middle of the download began another.
    EXPECT_EQ(1, Log().Count(QStringLiteral("Downloading 0")));
}

TEST_F(EmulatedDeviceTest, LosingTheDeviceDuringTheDownloadIsReportedOnce)
{
    // The flash durations keep their defaults, and the clock stands still after the start, so the
    // device is lost at 0 percent.
    Restart({QStringLiteral("set Supports3gpp false"), QStringLiteral("set ScanningDuration 600"),
        QStringLiteral("set FirmwareUpdateAvailable true")});
    Link(QStringLiteral("Ready"));
    Dev()->StartFirmwareUpdate();
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("Downloading 0")));
    Run(QStringLiteral("set DeviceAvailable false"));
    // The loss ends the flash with its own result, 3, as opposed to 0 for success and 2 for a
    // failed installation.
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("UpdateCompleted 3")));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Absent")));
    Run(QStringLiteral("set DeviceAvailable true"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Ready")));
    // A second loss, this time without a flash under way. It must not report a failed update
    // again, which the count checks.
    Run(QStringLiteral("set DeviceAvailable false"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Absent")));
    EXPECT_EQ(1, Log().Count(QStringLiteral("UpdateCompleted 3")));
    // Without the ability nothing is offered or started.
    Run(QStringLiteral("set SupportsFirmwareUpdate false"));
    Run(QStringLiteral("set DeviceAvailable true"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Ready")));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("State Scanning")));
    Dev()->StartFirmwareUpdate();
    EXPECT_TRUE(Quiet());
    // The emulator still has FirmwareUpdateAvailable set; without the ability the device does not
    // pass it on.
    EXPECT_FALSE(Dev()->IsFirmwareUpdateAvailable());
}

TEST_F(EmulatedDeviceTest, BatteryIsToldOnPresenceAndOnEachChange)
{
    Restart({QStringLiteral("set Supports3gpp false"), QStringLiteral("set ScanningDuration 600"),
        QStringLiteral("set BatteryLevel 80"), QStringLiteral("set SupportsBattery true")});
    Link(QStringLiteral("Ready"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("Battery false 80")));
    // Remembers how often the report has come so far instead of assuming once, because a report
    // may come both on presence and with the pushed values.
    const int told = Log().Count(QStringLiteral("Battery false 80"));
    Run(QStringLiteral("set BatteryLevel 80"));
    Run(QStringLiteral("set BatteryDischarging true"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("Battery true 80")));
    Run(QStringLiteral("set BatteryLevel 79"));
    ASSERT_TRUE(Log().WaitFor(QStringLiteral("Battery true 79")));
    // The repeated "BatteryLevel 80" must not have raised anything. The link delivers in order and
    // the later changes have already been seen, so a report for it would be in the log by now.
    EXPECT_EQ(told, Log().Count(QStringLiteral("Battery false 80")));
}

// --- the Wi-Fi device ---

TEST_F(EmulatedDeviceTest, WifiStateFollowsTheSwitchAndTheNetwork)
{
    // The modem keeps asking for its PIN through this whole test; the Wi-Fi device changes its
    // state independently of that.
    Restart({QStringLiteral("set WifiHardwareOff true"), QStringLiteral("set WifiTurningOnDuration 5"),
        QStringLiteral("set WifiTurningOffDuration 0"), QStringLiteral("set AvailableWifiNetworks a,,b"),
        QStringLiteral("set WifiSignalStrength -60")});
    Link(QStringLiteral("PasswordRequired"));
    ASSERT_TRUE(WifiLog().WaitFor(QStringLiteral("State HardwareOff")));
    Run(QStringLiteral("set WifiHardwareOff false"));
    // As with the modem, a switch that was off from the start leads to SoftwareOff when released,
    // and TurnOn is needed. Its 5 seconds are run by the clock step below.
    ASSERT_TRUE(WifiLog().WaitFor(QStringLiteral("State SoftwareOff")));
    EXPECT_TRUE(Wifi()->TurnOn());
    Advance(5000);
    ASSERT_TRUE(WifiLog().WaitFor(QStringLiteral("State Ready")));
    Run(QStringLiteral("set WifiConnected true"));
    ASSERT_TRUE(WifiLog().WaitFor(QStringLiteral("State Connected")));
    ASSERT_TRUE(Emulator().WaitFor(QStringLiteral("<< SetWifiState Connected")));
    EXPECT_EQ(QStringLiteral("192.168.1.20"), Wifi()->RetrieveIpAddress());
    Run(QStringLiteral("set WifiNetworkAvailable false"));
    ASSERT_TRUE(WifiLog().WaitFor(QStringLiteral("State Scanning")));
    // The address is given out only while connected; with the network lost it is empty, although
    // the emulator's setting has not changed.
    EXPECT_EQ(QString(), Wifi()->RetrieveIpAddress());
    // "a,,b" gives three entries: the empty name in the middle is kept, not skipped.
    EXPECT_EQ((QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}), Wifi()->GetAvailableNetworks());
    NetworkStatistics statistics;
    Wifi()->UpdateNetworkStatisticsSignal(statistics);
    // A signal strength of -60 reads as 80 percent.
    EXPECT_EQ(80, statistics.GetSignalQualityPercent());
    // Turning off at once, then on: the pending step of one timer is replaced.
    EXPECT_TRUE(Wifi()->TurnOn());
    // TurnOff has no delay and takes effect at once, while TurnOn still waits for its 5 seconds.
    EXPECT_TRUE(Wifi()->TurnOff());
    ASSERT_TRUE(WifiLog().WaitFor(QStringLiteral("State SoftwareOff")));
    Advance(5000);
    // The clock has now passed the moment the abandoned TurnOn was due. Syncing with the Wi-Fi
    // device before reading the state gives a leftover step the chance to show itself.
    devices_->SyncWifi();
    EXPECT_EQ(DEVICE_STATE_SoftwareOff, Wifi()->GetDeviceState());
    EXPECT_FALSE(Wifi()->StartDisconnecting());
}

}
