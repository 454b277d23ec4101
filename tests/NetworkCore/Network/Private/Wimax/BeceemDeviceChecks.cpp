/*
 * Runs BeceemDevice against a simulated vendor library and checks the exact messages it sends, the
 * events it raises and the lines it logs. Open brings a device up with its card found; the tests
 * then emit search, status or proprietary notifications and wait before reading the results. Two
 * queues have to be drained: Settle covers the notifications, and BlinkOf::Sync covers the worker
 * that drives the LEDs. Time moves by Blink, which advances the simulated clock.
 */
#include "WimaxFixture.h"

#include "Network/DeviceManager.h"
#include "Network/NetworkStatistics.h"
#include "Network/Private/Wimax/BeceemDevice.h"
#include "Network/Private/Wimax/BeceemMessages.h"
#include "Platform/Paths.h"

#include <QDir>
#include <QFile>

using namespace Tovik::Network;
using namespace Tovik::Network::Private;

namespace {

// Both limits lie far below the readings used here, whose weakest network has 10 dB and -73 dBm,
// so no network is dropped for a poor signal.
SignalThresholds NoThresholds(DEVICE_MODEL)
{
    SignalThresholds t;
    t.signalQuality = -100;
    t.signalStrength = -200;
    return t;
}

// Returns once everything posted to the device's LED worker before it has run.
struct BlinkOf : BeceemDevice
{
    static void Sync(BeceemDevice* d)
    {
        // Naming the member through the derived struct gives access to it even where it is
        // protected, and the resulting pointer works on a plain BeceemDevice. The worker may be
        // absent, and then there is nothing to wait for. Otherwise the empty job runs behind all
        // jobs queued earlier.
        if (const auto blink = (d->*(&BlinkOf::GetBlinkWorker))())
            blink->Invoke(Tovik::System::Delegate<void()>(&WimaxWorker::Nothing));
    }
};

QString Hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex().toUpper()); }

class BeceemDeviceTest : public WimaxFixture<BeceemDevice>
{
protected:
    BeceemDeviceTest()
        : manager_(DeviceManager::ThresholdsDelegate(&NoThresholds))
    {
    }

    void SetUp() override
    {
        WimaxFixture<BeceemDevice>::SetUp();
        sim_.reset(new WimaxSim(QStringLiteral(BIN_DIR "/Beceem/libxvi010.so")));
        ASSERT_TRUE(sim_->IsOk());
    }

    // The two arguments are the versions the device should expect, not those the card reports; the
    // latter come from the simulator.
    void Open(const QString& driver = QStringLiteral("5.2.0.1"), const QString& firmware = QStringLiteral("1.2.3"))
    {
        device_ = BeceemDevice::CreateInstance(&manager_, driver, firmware);
        Watch();
        device_->Initialize();
        ASSERT_TRUE(device_->IsInitialized());
        device_->Start();
        device_->Refresh(false);
        Settle();
        // The LED set-up runs on its own worker, so it needs its own wait after Settle. Without
        // it, a test that clears the calls next could still receive set-up messages.
        BlinkOf::Sync(device_);
    }

    // The proprietary messages sent since the last ClearCalls, as hex.
    QStringList Sent() const
    {
        QStringList sent;
        for (const QString& line : sim_->Calls(QStringLiteral("SendBeceemProprietaryMessage ")))
            sent << line.mid(int(strlen("SendBeceemProprietaryMessage ")));
        return sent;
    }

    // Advances the clock in one jump, then waits for the LED worker to finish the tick. Tests that
    // expect several flips call it once per interval.
    void Blink(int ms)
    {
        Platform::Clock::Advance(uint64_t(ms));
        BlinkOf::Sync(device_);
    }

    DeviceManager manager_;
};

const QString kLed13On = Hex(BeceemMessages::LedValue(13, 1));
const QString kLed13Off = Hex(BeceemMessages::LedValue(13, 0));
const QString kLed15On = Hex(BeceemMessages::LedValue(15, 1));
const QString kLed15Off = Hex(BeceemMessages::LedValue(15, 0));

TEST_F(BeceemDeviceTest, MessagesAreByteExact)
{
    EXPECT_EQ(Hex(BeceemMessages::DeviceInformationRequest()), QStringLiteral("07000100"));
    EXPECT_EQ(Hex(BeceemMessages::SplitEapSupplicantModeOn()), QStringLiteral("1D0001001001000000"));
    // The counter's number goes least significant byte first: 1670 is 0x0686 and appears as
    // 86060000. Thirty zero bytes follow it.
    EXPECT_EQ(
        Hex(BeceemMessages::CounterRequest(1670)), QStringLiteral("1800020086060000") + QString(60, QLatin1Char('0')));
    EXPECT_EQ(kLed13On, QStringLiteral("160001000D00000001000000"));
    EXPECT_EQ(Hex(BeceemMessages::LedConfiguration(true)), QStringLiteral("16000300000000008104027F00007F00007F0000"));
    EXPECT_EQ(Hex(BeceemMessages::LedConfiguration(false)), QStringLiteral("1600030000000000810000820000830000840000"));
}

TEST_F(BeceemDeviceTest, CardAppearsWithItsInformationAndVersionsChecked)
{
    sim_->SetBeceemAnswers(1, 2, 3, "5.2.0.0", 0);
    Open(QStringLiteral("5.2.0.1"), QStringLiteral("1.2.3"));
    const DeviceInfo info = device_->GetDeviceInfo();
    EXPECT_EQ(info.GetFirmwareVersion(), QStringLiteral("1.2.3"));
    EXPECT_EQ(info.GetDriverVersion(), QStringLiteral("5.2.0.0"));
    EXPECT_EQ(info.GetModelName(), QStringLiteral("Marlo"));
    EXPECT_EQ(info.GetDeviceModel(), DEVICE_MODEL_Beceem);
    EXPECT_EQ(info.GetMacAddress(), QStringLiteral("00:1D:E1:01:02:03"));
    EXPECT_EQ(device_->GetDeviceName(), QStringLiteral("Pelko Marlo"));
    const QString log = LogText();
    EXPECT_TRUE(log.contains(
        QStringLiteral("BeceemDevice: driver versions are different. Installed: 5.2.0.0, expected: 5.2.0.1")));
    EXPECT_FALSE(log.contains(QStringLiteral("firmware versions are different")));
    EXPECT_TRUE(log.contains(QStringLiteral("BeceemDevice: Supplicant started")));

    const QStringList calls = sim_->Calls();
    EXPECT_TRUE(calls.contains(QStringLiteral("SetSearchThreshold -92,3")));
    EXPECT_TRUE(calls.contains(QStringLiteral("CmdControlPowerManagement index=1 privilege=0 perDevice=1 state=0")));
    // Looking for the card starts from no blinking; then the information request and the LED set-up.
    EXPECT_EQ(Sent(),
        (QStringList{kLed13On, kLed15On, QStringLiteral("07000100"), Hex(BeceemMessages::LedConfiguration(true))}));
    EXPECT_EQ(sim_->Calls(QStringLiteral("SubscribeNetworkSearch")).size(), 1);
}

TEST_F(BeceemDeviceTest, SupplicantStartsBesideTheProgramWithItsLogSwitch)
{
    // Creates the instance ahead of Open so that the log switch is set before the device starts.
    // This relies on Open's own CreateInstance call giving the same instance back.
    device_ = BeceemDevice::CreateInstance(&manager_, QString(), QString());
    device_->SetSupplicantLogEnabled(true);
    Open();
    const QString toolLog = QDir(Platform::Paths::LogDir()).filePath(QStringLiteral("VendorTools.log"));
    QString started;
    // The tool is a separate process, so its output arrives at some later moment. The loop polls
    // until a whole line is there, at most 200 times with up to 50 ms each; waiting for a journal
    // entry that need not come serves as the pause.
    for (int i = 0; i < 200 && !started.contains(QLatin1Char('\n')); ++i) {
        journal_.WaitForCount(journal_.Entries().size() + 1, 50);
        QFile f(toolLog);
        if (f.open(QIODevice::ReadOnly))
            started = QString::fromUtf8(f.readAll());
    }
    EXPECT_EQ(started, QStringLiteral("eap_supplicant LOGON\n"));
}

TEST_F(BeceemDeviceTest, SearchPasses)
{
    Open();
    device_->SetPreferredWimaxNetworkIds({7});
    device_->SetIgnoredWimaxNetworkIds({21});
    sim_->AddNsp("Ignored", 21, 60, 30);
    sim_->AddNsp("Other", 5, 50, 20);
    // The raw values are offset: 70 - 123 gives -53 dBm and 40 - 10 gives 30 dB, which is the "30
    // -53" expected below.
    sim_->AddNsp("Preferred", 7, 70, 40);
    journal_.Clear();
    // The search is at 30 percent. A preferred network is reported as soon as it is heard, without
    // waiting for the end of the pass.
    sim_->EmitSearch(1, 30);
    Settle();
    EXPECT_EQ(journal_.Entries(), QStringList{QStringLiteral("ScanOk Preferred 30 -53")});

    device_->SetPreferredWimaxNetworkIds({});
    journal_.Clear();
    // With no preference, a partial pass gives no result, because a later part could still change
    // the choice.
    sim_->EmitSearch(1, 30);
    sim_->EmitSearch(2, 100); // another card
    Settle();
    EXPECT_TRUE(journal_.Entries().isEmpty());
    sim_->EmitSearch(1, 100);
    Settle();
    // Strength does not decide here. Network 21 is ignored, and Other is taken ahead of the
    // stronger Preferred, which was added after it.
    EXPECT_EQ(journal_.Entries(), QStringList{QStringLiteral("ScanOk Other 10 -73")});

    device_->SetIgnoredWimaxNetworkIds({21, 5, 7});
    journal_.Clear();
    sim_->ClearCalls();
    sim_->EmitSearch(1, 100);
    Settle();
    // The log line checked below is written by the LED worker, so that worker must be done first.
    BlinkOf::Sync(device_);
    EXPECT_EQ(journal_.Entries(), QStringList{QStringLiteral("ScanFailed")});
    EXPECT_TRUE(LogText().contains(
        QStringLiteral("BeceemDevice::BlinkInvoker_SetState(state = BLINK_INVOKER_STATE_NoNetwork)")));

    // A network heard at 0 dB and 0 dBm is no result.
    device_->SetIgnoredWimaxNetworkIds({21, 5});
    // Raw 123 and 10 become 0 dBm and 0 dB. Network 7 is not ignored and has a good signal, but
    // the silent preferred one ends the pass: there is neither a fallback to 7 nor a ScanFailed.
    device_->SetPreferredWimaxNetworkIds({8});
    sim_->AddNsp("Silent", 8, 123, 10);
    journal_.Clear();
    sim_->EmitSearch(1, 100);
    Settle();
    EXPECT_TRUE(journal_.Entries().isEmpty());
    EXPECT_TRUE(LogText().contains(QStringLiteral("BeceemDevice: RSSI and CINR are 0. Skipping the scan response")));
}

TEST_F(BeceemDeviceTest, BlinkStatesFollowTheConnection)
{
    Open();
    sim_->ClearCalls();
    device_->StartConnecting(QStringLiteral("Pelko"));
    BlinkOf::Sync(device_);
    sim_->WaitIdle(10000);
    // The LED worker and the caller send at the same time: the order between them is free.
    QStringList sent = Sent();
    sent.sort();
    EXPECT_EQ(sent, (QStringList{kLed13On, kLed15On, QStringLiteral("1D0001001001000000")}));
    EXPECT_TRUE(LogText().contains(QStringLiteral("Switching to Split EAP Supplicant mode succeeded")));

    // Connecting: LED 13 blinks every 500 ms.
    sim_->ClearCalls();
    Blink(500);
    Blink(500);
    Blink(500);
    // The first tick sends "on" although starting to connect had already lit LED 13, so the
    // sequence begins with on rather than off.
    EXPECT_EQ(Sent(), (QStringList{kLed13On, kLed13Off, kLed13On}));

    // Connected: LED 15 flips while the counters grow, and rests on when they stop.
    sim_->EmitStatus(1, 7, 0, 7);
    Settle();
    BlinkOf::Sync(device_);
    sim_->ClearCalls();
    // The counter jumps once and then stands still. Of the four ticks, one turns LED 15 off for
    // the growth, one turns it back on, and the others send no LED value. WaitIdle lets the
    // library's answer arrive before the next tick compares counters.
    sim_->SetCounter(1669, 1000);
    Blink(50);
    sim_->WaitIdle(10000);
    Blink(50);
    sim_->WaitIdle(10000);
    Blink(50);
    Blink(50);
    // Keeps the messages that set a single LED. Counter requests, which begin with 18, are sent by
    // the same ticks and would otherwise be in the list.
    const QStringList leds = Sent().filter(QStringLiteral("16000100"));
    EXPECT_EQ(leds, (QStringList{kLed15Off, kLed15On})) << Sent().join(QLatin1Char(' ')).toStdString();

    // LED mode off: ticks send nothing, state changes still light both LEDs.
    device_->SetLedMode(false);
    BlinkOf::Sync(device_);
    EXPECT_TRUE(Sent().contains(Hex(BeceemMessages::LedConfiguration(false))));
    // Back to connecting, where LED 13 would blink every 500 ms if LED mode were on.
    sim_->EmitStatus(1, 6, 0, 1);
    Settle();
    BlinkOf::Sync(device_);
    sim_->ClearCalls();
    Blink(500);
    Blink(500);
    EXPECT_TRUE(Sent().isEmpty());
    device_->TurnOff();
    // Read without a Sync, so TurnOff must have sent both messages by the time it returns.
    EXPECT_EQ(Sent(), (QStringList{kLed13On, kLed15On}));
}

TEST_F(BeceemDeviceTest, NetworkNameCarriesTheBaseStationOperatorAndConnectionTime)
{
    Open();
    sim_->SetConnectedNsp("Pelko", 99);
    // The first three bytes name the operator: 0x000015 is 21. This id replaces the 99 that the
    // library reports for the connected network.
    const uint8_t bs[6] = {0x00, 0x00, 0x15, 0x00, 0x00, 0x01};
    sim_->SetLinkStatus(2496000, 60, 30, 0, bs);
    NetworkStatistics statistics;
    device_->UpdateNetworkStatisticsNetworkName(statistics);
    EXPECT_EQ(statistics.GetNetworkName(), QStringLiteral("Pelko"));
    EXPECT_EQ(statistics.GetNetworkId(), 21u);

    sim_->SetConnectionTime(3600.7);
    const Tovik::System::DateTime since = device_->GetConnectedTime();
    // The library gives a duration, which the device turns into a start time by counting back from
    // now. The margin of five seconds absorbs the time between the two clock readings.
    EXPECT_NEAR(double((Tovik::System::DateTime::Now() - since).GetTotalSeconds()), 3600.0, 5.0);
    sim_->SetConnectionTime(0.5);
    EXPECT_NEAR(double((Tovik::System::DateTime::Now() - device_->GetConnectedTime()).GetTotalSeconds()), 0.0, 5.0);
}

TEST_F(BeceemDeviceTest, ShortOrUnknownProprietaryMessagesAreIgnored)
{
    Open();
    const DeviceInfo before = device_->GetDeviceInfo();
    const uint8_t unknown[4] = {99, 0, 1, 0};
    sim_->EmitProprietary(unknown, 4);
    // Well formed and of full length, but for counter 1234 instead of one the device asks for.
    QByteArray counter = BeceemMessages::CounterRequest(1234);
    sim_->EmitProprietary(reinterpret_cast<const uint8_t*>(counter.constData()), counter.size());
    Settle();
    EXPECT_EQ(device_->GetDeviceInfo().GetModelName(), before.GetModelName());
    // The length is given explicitly because the bytes contain zeros; as a plain C string the
    // array would end after the first byte. The message is a bare information header without its
    // data, so it must be ignored rather than read.
    EXPECT_TRUE(BeceemMessages::Parse(QByteArray("\x07\x00\x01\x00", 4)).kind == BeceemMessages::Received::Ignored);
}

}
