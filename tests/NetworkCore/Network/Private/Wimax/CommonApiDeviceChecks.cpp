/*
 * Exercises the shared WiMAX device logic through CommonDevice, a minimal subclass, over a
 * simulated vendor library. Open creates the device, starts it and refreshes it, which finds a
 * card; the tests then emit notifications or call the device directly. They read the outcome from
 * the library's recorded calls, the event journal, the statistics and the log. SetResult makes an
 * entry point answer the same way until it is changed, while PushResult affects one call. Settle
 * must come between an emitted notification and the checks on it.
 */
#include "WimaxFixture.h"

#include "Network/NetworkStatistics.h"
#include "Network/Private/Wimax/CommonApiDeviceImpl.h"
#include "System/Assert.h"

#include <atomic>

using namespace Tovik::Network;
using namespace Tovik::Network::Private;

namespace {

const QString kLibrary = QStringLiteral(WIMAX_DIR "/Intel/iWmxCommonApi.so");
// This copy lacks GetDeviceStatus, one of the exports the common part requires.
const QString kIncompleteLibrary = QStringLiteral(WIMAX_INCOMPLETE_DIR "/Intel/iWmxCommonApi.so");

// The common part alone, over the fake library; it counts the vendor hook's runs.
class CommonDevice : public CommonApiDeviceImpl<CommonDevice>
{
public:
    // The base is constructed before library_ and before this class's overrides take effect, so
    // the library path can't be used in the base constructor. Loading waits for Initialize.
    explicit CommonDevice(const QString& library)
        : CommonApiDeviceImpl<CommonDevice>(nullptr)
        , library_(library)
    {
        // There is one slot for the live device. A second device would take it over, and
        // destroying either would clear it, so tests delete the old device before they create the
        // next.
        instance_ = this;
    }
    ~CommonDevice() override { instance_ = nullptr; }
    static CommonDevice* GetInstance() { return instance_; }

    DEVICE_KIND GetKind() const override { return DEVICE_KIND_Intel; }
    void StartScanning() override { }
    Tovik::System::DateTime GetConnectedTime() override { return Tovik::System::DateTime::Now(); }

    using CommonApiDevice::CheckVersion;
    using CommonApiDevice::CheckVersionText;
    using Device::GetCurrentConnectionId;
    using Device::SetDeviceInfo;

    std::atomic<int> appeared{0};

protected:
    QString GetLibraryPath() const override { return library_; }
    QString GetLibraryRegistryKey() const override { return QString(); }
    void ProcessDeviceAppeared() override { ++appeared; }
    void CheckVersions(const DeviceInfo&) override { }

private:
    QString library_;
    // Null while no device exists, so users of GetInstance have to allow for null. It is atomic
    // because notifications may look the device up from another thread.
    static std::atomic<CommonDevice*> instance_;
};

std::atomic<CommonDevice*> CommonDevice::instance_{nullptr};

class CommonApiDeviceTest : public WimaxFixture<CommonDevice>
{
protected:
    void SetUp() override
    {
        WimaxFixture<CommonDevice>::SetUp();
        sim_.reset(new WimaxSim(kLibrary));
        ASSERT_TRUE(sim_->IsOk());
    }

    // Stops short of Start, so tests can check or prepare a device that has not opened the API.
    // Watch comes before Initialize so that no early event is missed. An earlier device must
    // already be deleted, since device_ is simply overwritten.
    void Create(const QString& library = kLibrary)
    {
        device_ = new CommonDevice(library);
        Watch();
        device_->Initialize();
    }

    // Started, the card found and open with the status the library reports.
    void Open(int status = 4)
    {
        Create();
        ASSERT_TRUE(device_->IsInitialized());
        // Set before Refresh, which reads the status as it opens the card.
        sim_->SetStatus(status, 7);
        device_->Start();
        device_->Refresh(false);
        Settle();
    }

    // The vendor hook of CommonDevice fills in no device information, so tests that depend on the
    // adapter's IP address supply the MAC address themselves.
    void GiveMac()
    {
        DeviceInfo info;
        info.SetMacAddress(QStringLiteral("00:1D:E1:01:02:03"));
        device_->SetDeviceInfo(info);
    }
};

TEST_F(CommonApiDeviceTest, OpensTheApiReadWriteThenReadOnlyAndSubscribesOnlyReadWrite)
{
    Open();
    EXPECT_EQ(sim_->Calls(QStringLiteral("WiMaxAPIOpen")),
        QStringList{QStringLiteral("WiMaxAPIOpen index=0 privilege=0 perDevice=0")});
    EXPECT_EQ(sim_->Calls(QStringLiteral("SubscribeDeviceInsertRemove")).size(), 1);
    EXPECT_EQ(journal_.Entries(), QStringList{QStringLiteral("Ready")});
    // Ends the first round by hand. device_ is set to null so that no stale pointer remains before
    // Open creates the next device.
    device_->Deinitialize();
    delete device_;
    device_ = nullptr;

    // Refused read-write, granted read-only: the card works, without insert/remove notifications.
    sim_->Reset();
    journal_.Clear();
    // One refusal hits the first attempt, with privilege 0. The second attempt, with privilege 1,
    // gets the normal answer.
    sim_->PushResult("WiMaxAPIOpen", WimaxSim::PermissionDenied);
    Open();
    EXPECT_EQ(sim_->Calls(QStringLiteral("WiMaxAPIOpen")),
        (QStringList{QStringLiteral("WiMaxAPIOpen index=0 privilege=0 perDevice=0"),
            QStringLiteral("WiMaxAPIOpen index=0 privilege=1 perDevice=0")}));
    EXPECT_TRUE(sim_->Calls(QStringLiteral("SubscribeDeviceInsertRemove")).isEmpty());
    EXPECT_EQ(journal_.Entries(), QStringList{QStringLiteral("Ready")});
    // The privilege that was granted is kept for later calls: the card is addressed by its own
    // index with perDevice=1, and still with privilege=1.
    EXPECT_EQ(sim_->Calls(QStringLiteral("GetDeviceStatus")).value(0),
        QStringLiteral("GetDeviceStatus index=1 privilege=1 perDevice=1"));
}

TEST_F(CommonApiDeviceTest, PermissionRefusedTwiceLeavesTheDeviceDeniedForGood)
{
    // SetResult lasts, so the read-write and the read-only attempt are both refused.
    sim_->SetResult("WiMaxAPIOpen", WimaxSim::PermissionDenied);
    Open();
    EXPECT_EQ(journal_.Entries(), QStringList{QStringLiteral("PermissionDenied")});
    EXPECT_EQ(device_->GetDeviceState(), DEVICE_STATE_PermissionDenied);
    // Two refused attempts still lead to exactly one close.
    EXPECT_EQ(sim_->Calls(QStringLiteral("WiMaxAPIClose")).size(), 1);
    EXPECT_TRUE(sim_->Calls(QStringLiteral("GetListDevice")).isEmpty());
    device_->StartConnecting(QStringLiteral("net"));
    EXPECT_FALSE(device_->StartDisconnecting());
    // "Cmd" is a prefix, so this covers the connect, disconnect and power commands together.
    EXPECT_TRUE(sim_->Calls(QStringLiteral("Cmd")).isEmpty());
    // Deinitialize closes nothing more.
    device_->Deinitialize();
    EXPECT_EQ(sim_->Calls(QStringLiteral("WiMaxAPIClose")).size(), 1);
}

TEST_F(CommonApiDeviceTest, CardListGrowsToTheReportedCountAndRefusesACountPastTheBuffer)
{
    // Seven cards don't fit the first list, which has room for five. The second call asks again
    // with room for the reported seven.
    sim_->SetDevices({9, 8, 7, 6, 5, 4, 3});
    Open();
    EXPECT_EQ(sim_->Calls(QStringLiteral("GetListDevice")),
        (QStringList{QStringLiteral("GetListDevice index=0 privilege=0 perDevice=0 room=5"),
            QStringLiteral("GetListDevice index=0 privilege=0 perDevice=0 room=7")}));
    // The first card listed is tried first; the indexes are not sorted.
    EXPECT_EQ(sim_->Calls(QStringLiteral("WiMaxDeviceOpen")).value(0),
        QStringLiteral("WiMaxDeviceOpen index=9 privilege=0 perDevice=0"));
    device_->Deinitialize();
    delete device_;
    device_ = nullptr;

    // A library claiming more cards than the list it filled: nothing is read past the list.
    sim_->Reset();
    // The library now claims six entries, one more than the first list has room for. The device
    // must drop the whole answer, so no card is opened and the state stays Absent.
    sim_->SetListCount(6);
    Open();
    EXPECT_TRUE(sim_->Calls(QStringLiteral("WiMaxDeviceOpen")).isEmpty());
    EXPECT_EQ(device_->GetDeviceState(), DEVICE_STATE_Absent);
    EXPECT_TRUE(LogText().contains(QStringLiteral("GetListDevice() count 6 exceeds the list")));
}

TEST_F(CommonApiDeviceTest, SkipsCardsThatFailToOpenOrToReport)
{
    // Card 3 uses up the failed open. Card 5 opens but uses up the failed status, so it is closed
    // again. Card 6 gets normal answers and is kept.
    sim_->SetDevices({3, 5, 6});
    sim_->PushResult("WiMaxDeviceOpen", WimaxSim::Failed);
    sim_->PushResult("GetDeviceStatus", WimaxSim::Failed);
    Open();
    EXPECT_EQ(sim_->Calls(QStringLiteral("WiMaxDeviceOpen")).size(), 3);
    // The card whose status could not be read is closed again.
    EXPECT_EQ(sim_->Calls(QStringLiteral("WiMaxDeviceClose")),
        QStringList{QStringLiteral("WiMaxDeviceClose index=5 privilege=0 perDevice=1")});
    EXPECT_EQ(journal_.Entries(), QStringList{QStringLiteral("Ready")});
    sim_->ClearCalls();
    EXPECT_TRUE(device_->TurnOff());
    // The command goes to card 6, which shows that neither skipped card was left behind as the
    // current one.
    EXPECT_EQ(sim_->Calls(),
        QStringList{QStringLiteral("CmdControlPowerManagement index=6 privilege=0 perDevice=1 state=1")});
    // The hook ran for the kept card alone, not for card 5, which had been open for a moment.
    EXPECT_EQ(device_->appeared.load(), 1);
}

// Status 7 is not enough for Connected: the adapter also needs a usable address. With none, or
// with a link-local one from 169.254, the device is still ObtainingIp.
TEST_F(CommonApiDeviceTest, DeviceStatusMapsToStates)
{
    struct Case
    {
        int status;
        const char* address;
        DEVICE_STATE state;
    } const cases[] = {
        {0, "", DEVICE_STATE_Absent},
        {1, "", DEVICE_STATE_HardwareOff},
        {2, "", DEVICE_STATE_HardwareOff},
        {3, "", DEVICE_STATE_SoftwareOff},
        {4, "", DEVICE_STATE_Ready},
        {5, "", DEVICE_STATE_Scanning},
        {6, "", DEVICE_STATE_Connecting},
        {7, "", DEVICE_STATE_ObtainingIp},
        {7, "169.254.3.4", DEVICE_STATE_ObtainingIp},
        {7, "10.1.2.3", DEVICE_STATE_Connected},
    };
    Open();
    GiveMac();
    for (const Case& c : cases) {
        // The address is set before the refresh because the state is derived from status and
        // address together.
        SetAddress(QString::fromLatin1(c.address));
        sim_->SetStatus(c.status, 7);
        device_->RefreshDeviceState();
        EXPECT_EQ(device_->GetDeviceState(), c.state) << c.status << " " << c.address;
    }
}

TEST_F(CommonApiDeviceTest, StatusNotificationsForTheOpenCardOnly)
{
    Open();
    GiveMac();
    SetAddress(QStringLiteral("10.1.2.3"));
    journal_.Clear();
    // The first argument is the card's index. Card 1 is the open one, so indexes 2 and 0 must
    // leave no trace.
    sim_->EmitStatus(2, 7, 0, 7); // another card
    sim_->EmitStatus(0, 7, 0, 7); // no card
    Settle();
    EXPECT_TRUE(journal_.Entries().isEmpty());

    sim_->EmitStatus(1, 7, 0, 7);
    Settle();
    const quint32 id = device_->GetCurrentConnectionId();
    sim_->EmitStatus(1, 4, 0, 7);
    Settle();
    EXPECT_EQ(journal_.Entries(), (QStringList{QStringLiteral("Connected"), QStringLiteral("Ready")}));
    // Leaving the connected state moves the id on by one, so work that belongs to the old
    // connection can be told from the new.
    EXPECT_EQ(device_->GetCurrentConnectionId(), id + 1);

    // A failure reason is reported as the failed phase instead of the state.
    journal_.Clear();
    // The third argument is the failure reason: 5 gives Auth, 8 gives DSx, and 1 gives Unknown.
    // Status 4 alone would have been reported as Ready, but a reason takes its place.
    sim_->EmitStatus(1, 4, 5, 7);
    sim_->EmitStatus(1, 4, 8, 7);
    sim_->EmitStatus(1, 4, 1, 7);
    Settle();
    EXPECT_EQ(journal_.Entries(),
        (QStringList{QStringLiteral("Failed ") + Device::CONNECTING_PHASE_Auth,
            QStringLiteral("Failed ") + Device::CONNECTING_PHASE_DSx,
            QStringLiteral("Failed ") + Device::CONNECTING_PHASE_Unknown}));
}

TEST_F(CommonApiDeviceTest, ConnectResponseReportsThePhaseOfTheLastProgressAndTakesTheBaseline)
{
    Open();
    journal_.Clear();
    // A failed response before any progress notification is reported as phase Init.
    sim_->EmitValue(1, WimaxSim::ConnectResponse, 1);
    Settle();
    // Progress 5 is remembered, so the next failed response is reported as Registration. The
    // status itself also raises Connecting.
    sim_->EmitStatus(1, 6, 0, 5);
    sim_->EmitValue(1, WimaxSim::ConnectResponse, 1);
    Settle();
    EXPECT_EQ(journal_.Entries(),
        (QStringList{QStringLiteral("Failed ") + Device::CONNECTING_PHASE_Init, QStringLiteral("Connecting"),
            QStringLiteral("Failed ") + Device::CONNECTING_PHASE_Registration}));

    // On success the totals at connection time become the baseline.
    sim_->SetStatistics(400, 100);
    sim_->EmitValue(1, WimaxSim::ConnectResponse, 0);
    Settle();
    // The baseline is 400 received and 100 sent, so the sample counts 1000 - 400 = 600 and 500 -
    // 100 = 400.
    sim_->SetStatistics(1000, 500);
    NetworkStatistics statistics;
    device_->UpdateNetworkStatisticsTraffic(statistics);
    EXPECT_EQ(statistics.GetTotalBytesReceived(), 600);
    EXPECT_EQ(statistics.GetTotalBytesSent(), 400);
}

TEST_F(CommonApiDeviceTest, CardRemovalClosesAndInsertionRetriesEveryThreeSeconds)
{
    Open();
    DeviceInfo info;
    // A marker in the device information. It must be gone after the removal, or the next card
    // would show the old one's details.
    info.SetModelName(QStringLiteral("card"));
    device_->SetDeviceInfo(info);
    journal_.Clear();
    sim_->EmitInsertRemove(1, 0);
    Settle();
    EXPECT_EQ(journal_.Entries(), QStringList{QStringLiteral("Absent")});
    EXPECT_TRUE(device_->GetDeviceInfo().GetModelName().isEmpty());
    EXPECT_EQ(sim_->Calls(QStringLiteral("UnsubscribeConnectToNetwork")).size(), 1);

    // With an empty list the first retry finds nothing, so a second one is needed.
    sim_->SetDevices({});
    sim_->ClearCalls();
    sim_->EmitInsertRemove(1, 1);
    Settle();
    // The insertion does not search at once; the first search comes when three seconds have
    // passed.
    EXPECT_TRUE(sim_->Calls(QStringLiteral("GetListDevice")).isEmpty());
    Advance(3000);
    EXPECT_EQ(sim_->Calls(QStringLiteral("GetListDevice")).size(), 1);
    sim_->SetDevices({1});
    Advance(3000);
    EXPECT_EQ(sim_->Calls(QStringLiteral("GetListDevice")).size(), 2);
    EXPECT_TRUE(journal_.WaitFor(QStringLiteral("Ready")));
    // Two more intervals without a new search show that finding the card ended the retries.
    Advance(3000);
    Advance(3000);
    EXPECT_EQ(sim_->Calls(QStringLiteral("GetListDevice")).size(), 2);
}

TEST_F(CommonApiDeviceTest, InsertionGivesUpAfterTenRefreshes)
{
    Open();
    sim_->SetDevices({});
    sim_->EmitInsertRemove(1, 0);
    sim_->EmitInsertRemove(1, 1);
    Settle();
    sim_->ClearCalls();
    // Twelve intervals pass but ten searches are made; the last two intervals show that the
    // retries have stopped.
    for (int i = 0; i < 12; ++i)
        Advance(3000);
    EXPECT_EQ(sim_->Calls(QStringLiteral("GetListDevice")).size(), 10);
}

TEST_F(CommonApiDeviceTest, ConnectCommandResults)
{
    Open();
    sim_->ClearCalls();
    device_->StartConnecting(QStringLiteral("Pelko"));
    EXPECT_EQ(sim_->Calls(),
        QStringList{
            QStringLiteral("CmdConnectToNetwork index=1 privilege=0 perDevice=1 name=Pelko profile=0 password=empty")});

    journal_.Clear();
    // The command itself fails, so there is no response to wait for and the failure is reported at
    // once, as phase Init.
    sim_->PushResult("CmdConnectToNetwork", WimaxSim::Failed);
    device_->StartConnecting(QStringLiteral("Pelko"));
    Settle();
    EXPECT_EQ(journal_.Entries(), QStringList{QStringLiteral("Failed ") + Device::CONNECTING_PHASE_Init});

    // A card the library no longer knows is closed and looked for again.
    journal_.Clear();
    sim_->ClearCalls();
    sim_->PushResult("CmdConnectToNetwork", WimaxSim::DeviceMissing);
    // The card must not be found again, or the new search would bring the device back to Ready
    // instead of leaving it Absent.
    sim_->SetDevices({});
    device_->StartConnecting(QStringLiteral("Pelko"));
    Settle();
    EXPECT_EQ(journal_.Entries(), QStringList{QStringLiteral("Absent")});
    EXPECT_EQ(sim_->Calls(QStringLiteral("GetListDevice")).size(), 1);

    // No second connect while one is under way.
    sim_->SetDevices({1});
    // Status 6 maps to Connecting. The refresh has to pick it up before the call, because the
    // device decides by its own state.
    sim_->SetStatus(6, 0);
    device_->Refresh(false);
    sim_->ClearCalls();
    device_->StartConnecting(QStringLiteral("Pelko"));
    EXPECT_TRUE(sim_->Calls().isEmpty());
}

// Every entry point that answers PERMISSION_DENIED puts the device in PermissionDenied and closes the
// card and the API.
TEST_F(CommonApiDeviceTest, PermissionDeniedFromAnyEntryPoint)
{
    // Each action drives the device to the entry point named beside it. The return value does not
    // always reveal the refusal: TurnOn still gives true, while StartDisconnecting gives false.
    // The state is what the test relies on.
    struct Case
    {
        const char* entry;
        std::function<void(CommonDevice*)> action;
    } const cases[] = {
        {"GetListDevice", [](CommonDevice* d) { d->Refresh(false); }},
        {"WiMaxDeviceOpen", [](CommonDevice* d) { d->Refresh(false); }},
        {"GetDeviceStatus", [](CommonDevice* d) { d->Refresh(false); }},
        {"SubscribeConnectToNetwork", [](CommonDevice* d) { d->Refresh(false); }},
        {"SubscribeDeviceStatusChange", [](CommonDevice* d) { d->Refresh(false); }},
        {"SubscribeControlPowerManagement", [](CommonDevice* d) { d->Refresh(false); }},
        {"SubscribeDeviceInsertRemove", [](CommonDevice*) {}},
        {"CmdConnectToNetwork", [](CommonDevice* d) { d->StartConnecting(QStringLiteral("n")); }},
        {"CmdDisconnectFromNetwork", [](CommonDevice* d) { EXPECT_FALSE(d->StartDisconnecting()); }},
        {"CmdControlPowerManagement", [](CommonDevice* d) { EXPECT_TRUE(d->TurnOn()); }},
        {"GetLinkStatus",
            [](CommonDevice* d) {
                NetworkStatistics s;
                d->UpdateNetworkStatisticsSignal(s);
            }},
        {"GetStatistics",
            [](CommonDevice* d) {
                NetworkStatistics s;
                d->UpdateNetworkStatisticsTraffic(s);
            }},
        {"GetConnectedNSP",
            [](CommonDevice* d) {
                NetworkStatistics s;
                d->UpdateNetworkStatisticsNetworkName(s);
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        sim_->Reset();
        // These entry points are already called while the device starts or opens its card, so
        // their refusal must be in place before Create. For the others, an early refusal would be
        // pointless: they need an open card to be reached.
        const bool early = QByteArray(c.entry).startsWith("Subscribe") || QByteArray(c.entry) == "GetListDevice"
            || QByteArray(c.entry) == "WiMaxDeviceOpen" || QByteArray(c.entry) == "GetDeviceStatus";
        if (early)
            sim_->SetResult(c.entry, WimaxSim::PermissionDenied);
        Create();
        device_->Start();
        // The insert/remove subscription is made by Start, so its refusal has to show without any
        // refresh.
        if (QByteArray(c.entry) != "SubscribeDeviceInsertRemove")
            device_->Refresh(false);
        sim_->SetResult(c.entry, WimaxSim::PermissionDenied);
        c.action(device_);
        Settle();
        EXPECT_EQ(device_->GetDeviceState(), DEVICE_STATE_PermissionDenied);
        // The early cases are refused before their action runs and then refresh again, yet the API
        // must be closed exactly once.
        EXPECT_EQ(sim_->Calls(QStringLiteral("WiMaxAPIClose")).size(), 1);
        // Each round ends with no device, so the next Create starts fresh and nothing is left over
        // after the last round.
        device_->Deinitialize();
        delete device_;
        device_ = nullptr;
    }
}

TEST_F(CommonApiDeviceTest, LibraryWithoutACommonExportIsNeverUsed)
{
    // Calls are recorded per library, so this copy needs a simulator of its own; sim_ belongs to
    // the complete one.
    WimaxSim incomplete(kIncompleteLibrary);
    ASSERT_TRUE(incomplete.IsOk());
    Create(kIncompleteLibrary);
    EXPECT_FALSE(device_->IsInitialized());
    device_->Start();
    device_->Refresh(true);
    // Not even the exports that are present may be called, and neither Start nor a forced refresh
    // changes that.
    EXPECT_TRUE(incomplete.Calls().isEmpty());
    EXPECT_EQ(device_->GetDeviceState(), DEVICE_STATE_Absent);
    EXPECT_TRUE(LogText().contains(QStringLiteral("iWmxCommonApi.so lacks GetDeviceStatus")));
}

TEST_F(CommonApiDeviceTest, SignalReadingsOutsideTheirRangesKeepThePreviousValues)
{
    Open();
    NetworkStatistics statistics;
    const uint8_t bs[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    // The raw record is converted: 2496000 / 1000 gives 2496, 93 - 123 gives -30 dBm, 63 - 10
    // gives 53 dB, and 100 / 2 - 84 gives a transmit power of -34.
    sim_->SetLinkStatus(2496000, 93, 63, 100, bs);
    device_->UpdateNetworkStatisticsSignal(statistics);
    EXPECT_EQ(statistics.GetSignalQuality(), 53);
    EXPECT_EQ(statistics.GetSignalStrength(), -30);
    EXPECT_EQ(statistics.GetSignalQualityPercent(), 100);
    EXPECT_EQ(statistics.GetCenterFrequency(), 2496);
    EXPECT_EQ(statistics.GetBaseStationId(), QStringLiteral("00:1A:2B:3C:4D:5E"));
    EXPECT_DOUBLE_EQ(statistics.GetTransmitPower(), -34.0);

    const uint8_t zero[6] = {};
    // Raw 94 becomes -29 dBm, just past the accepted -30. Its CINR of 10 would be fine, but the
    // two are dropped together. 999 / 1000 is 0 in whole numbers, so the frequency is dropped too,
    // as is the all-zero station id.
    sim_->SetLinkStatus(999, 94, 20, 0, zero);
    device_->UpdateNetworkStatisticsSignal(statistics);
    EXPECT_EQ(statistics.GetSignalQuality(), 53);
    EXPECT_EQ(statistics.GetSignalStrength(), -30);
    EXPECT_EQ(statistics.GetCenterFrequency(), 2496);
    EXPECT_EQ(statistics.GetBaseStationId(), QStringLiteral("00:1A:2B:3C:4D:5E"));
    // Transmit power is judged apart from the rest: 0 / 2 - 84 is accepted even though the other
    // readings were refused.
    EXPECT_DOUBLE_EQ(statistics.GetTransmitPower(), -84.0);
    const QString log = LogText();
    EXPECT_TRUE(log.contains(QStringLiteral("CommonDevice: RSSI = -29 and CINR = 10. Skipping incorrect values")));
    EXPECT_TRUE(log.contains(QStringLiteral("CommonDevice: centerFrequency = 0. Skipping incorrect value")));
    EXPECT_TRUE(log.contains(QStringLiteral("CommonDevice: baseStationId = 00:00:00:00:00:00. Skipping")));

    // Failures and records of a size other than asked leave the sample as it was.
    sim_->SetLinkStatus(3500000, 50, 20, 0, bs);
    // The expected record has 20 bytes. One byte less or more is refused, so a record of another
    // layout is never interpreted.
    for (uint32_t size : {19u, 21u}) {
        sim_->SetRecordSize("GetLinkStatus", size);
        device_->UpdateNetworkStatisticsSignal(statistics);
        EXPECT_EQ(statistics.GetCenterFrequency(), 2496) << size;
    }
    sim_->SetRecordSize("GetLinkStatus", 20);
    // Affects one call. The next one succeeds and takes the 3500 that has been waiting since
    // SetLinkStatus.
    sim_->PushResult("GetLinkStatus", WimaxSim::BufferTooSmall);
    device_->UpdateNetworkStatisticsSignal(statistics);
    EXPECT_EQ(statistics.GetCenterFrequency(), 2496);
    device_->UpdateNetworkStatisticsSignal(statistics);
    EXPECT_EQ(statistics.GetCenterFrequency(), 3500);
}

TEST_F(CommonApiDeviceTest, TrafficCountsFromTheBaselineAndRebasesOnACounterRestart)
{
    Open();
    NetworkStatistics statistics;
    // Zero totals right after connecting: nothing added, nothing logged.
    device_->UpdateNetworkStatisticsTraffic(statistics);
    EXPECT_EQ(statistics.GetTotalBytesReceived(), 0);
    EXPECT_FALSE(LogText().contains(QStringLiteral("Incorrect zero values")));

    // The baseline is zero at first, so 400 and 100 are counted in full. The next reading adds the
    // differences, 600 and 400, which makes 1000 and 500.
    sim_->SetStatistics(400, 100);
    device_->UpdateNetworkStatisticsTraffic(statistics);
    sim_->SetStatistics(1000, 500);
    device_->UpdateNetworkStatisticsTraffic(statistics);
    EXPECT_EQ(statistics.GetTotalBytesReceived(), 1000);
    EXPECT_EQ(statistics.GetTotalBytesSent(), 500);

    // Zero totals after others: logged, ignored, the baseline stays.
    sim_->SetStatistics(0, 0);
    device_->UpdateNetworkStatisticsTraffic(statistics);
    EXPECT_TRUE(LogText().contains(QStringLiteral("Incorrect zero values received from GetStatistics()")));
    EXPECT_EQ(statistics.GetTotalBytesReceived(), 1000);

    // The card counted again from scratch: no wrapped difference, counting goes on from there.
    sim_->SetStatistics(300, 0x100000200ull);
    // Each direction is handled by itself. Received fell from 1000 to 300, so nothing is added and
    // 300 becomes the new baseline. Sent rose to 0x100000200, which is past 32 bits, and its
    // difference is added as usual.
    device_->UpdateNetworkStatisticsTraffic(statistics);
    EXPECT_EQ(statistics.GetTotalBytesReceived(), 1000);
    EXPECT_EQ(statistics.GetTotalBytesSent(), qint64(500 + 0x100000200ull - 500));
    sim_->SetStatistics(350, 0x100000200ull);
    device_->UpdateNetworkStatisticsTraffic(statistics);
    // 350 - 300 adds 50 to the 1000 already counted.
    EXPECT_EQ(statistics.GetTotalBytesReceived(), 1050);

    // A record the library sized wrongly is not read.
    sim_->SetStatistics(5000, 0x100000200ull);
    // The right size is 36. Had one of these records been read, the total would have jumped by
    // 4650, from 1050 to 5700.
    for (uint32_t size : {35u, 37u, 0u}) {
        sim_->SetRecordSize("GetStatistics", size);
        device_->UpdateNetworkStatisticsTraffic(statistics);
        EXPECT_EQ(statistics.GetTotalBytesReceived(), 1050) << size;
    }
    sim_->SetRecordSize("GetStatistics", 36);
    // The size is right again, so it is the failed result alone that keeps the 5000 from being
    // counted.
    sim_->PushResult("GetStatistics", WimaxSim::Failed);
    device_->UpdateNetworkStatisticsTraffic(statistics);
    EXPECT_EQ(statistics.GetTotalBytesReceived(), 1050);
    EXPECT_TRUE(LogText().contains(QStringLiteral("CommonDevice: GetStatistics() returned WIMAX_API_RET_FAILED")));
}

TEST_F(CommonApiDeviceTest, ConnectionModeAndNetworkName)
{
    Create();
    NetworkStatistics statistics;
    device_->UpdateNetworkStatisticsConnectionMode(statistics);
    EXPECT_EQ(statistics.GetConnectionMode(), DEVICE_CONNECTION_MODE_Unknown);
    device_->Start();
    // Status 1 means that the radio is off. The mode is still Wimax, so it depends on a card being
    // open and not on a connection.
    sim_->SetStatus(1, 7);
    device_->Refresh(false);
    device_->UpdateNetworkStatisticsConnectionMode(statistics);
    EXPECT_EQ(statistics.GetConnectionMode(), DEVICE_CONNECTION_MODE_Wimax);

    sim_->SetConnectedNsp("Pelko", 21);
    device_->UpdateNetworkStatisticsNetworkName(statistics);
    EXPECT_EQ(statistics.GetNetworkName(), QStringLiteral("Pelko"));
    EXPECT_EQ(statistics.GetNetworkId(), 21u);
    // A name filling its whole field is read up to the field's end, not beyond.
    sim_->SetConnectedNsp(QByteArray(300, 'x').constData(), 22);
    device_->UpdateNetworkStatisticsNetworkName(statistics);
    EXPECT_EQ(statistics.GetNetworkName(), QString(258, QLatin1Char('x')));
    sim_->PushResult("GetConnectedNSP", WimaxSim::Failed);
    // Unlike the signal values, name and id are cleared on a failure instead of keeping the
    // previous ones.
    device_->UpdateNetworkStatisticsNetworkName(statistics);
    EXPECT_TRUE(statistics.GetNetworkName().isEmpty());
    EXPECT_EQ(statistics.GetNetworkId(), 0u);
}

TEST_F(CommonApiDeviceTest, GlobalIpChangeIsReportedWhenConnectedAndRefreshesOnlyWithAGoodAddress)
{
    // Status 7 without an address leaves the device waiting for one, so a usable address is what
    // it needs to become Connected.
    Open(7);
    GiveMac();
    SetAddress(QStringLiteral("169.254.1.1"));
    journal_.Clear();
    sim_->ClearCalls();
    device_->ProcessGlobalIpAddressChanged();
    Settle();
    EXPECT_EQ(journal_.Entries(), QStringList{QStringLiteral("IP 169.254.1.1")});
    // The link-local address is announced, but it can't complete the connection, so the library is
    // not asked for the status.
    EXPECT_TRUE(sim_->Calls(QStringLiteral("GetDeviceStatus")).isEmpty());

    SetAddress(QStringLiteral("10.0.0.9"));
    device_->ProcessGlobalIpAddressChanged();
    Settle();
    EXPECT_TRUE(journal_.Entries().contains(QStringLiteral("IP 10.0.0.9")));
    // The good address makes the device read the status again, and status 7 together with that
    // address gives Connected.
    EXPECT_TRUE(journal_.Entries().contains(QStringLiteral("Connected")));
    EXPECT_EQ(device_->RetrieveIpAddress(), QStringLiteral("10.0.0.9"));
}

TEST_F(CommonApiDeviceTest, VersionChecks)
{
    Create();
    struct Case
    {
        const char* installed;
        // An installed version newer than the expected one is a warning, an older one is an error,
        // and an equal one logs nothing, which null stands for. "WARN " has a trailing space
        // because it is searched for as the padded level name.
        const char* level;
    } const cases[] = {{"1.2.3.5", "WARN "}, {"1.2.3.3", "ERROR"}, {"1.2.3.4", nullptr}};
    for (const Case& c : cases) {
        // The log keeps growing over the test, so each check looks at the text added since this
        // point.
        const int before = LogText().size();
        device_->CheckVersion(QStringLiteral("driver"), Tovik::System::Version(QString::fromLatin1(c.installed)),
            Tovik::System::Version(QStringLiteral("1.2.3.4")));
        const QString added = LogText().mid(before);
        const QString line =
            QStringLiteral("CommonDevice: driver versions are different. Installed: %1, expected: 1.2.3.4")
                .arg(QString::fromLatin1(c.installed));
        if (c.level)
            EXPECT_TRUE(added.contains(QString::fromLatin1(c.level)) && added.contains(line)) << added.toStdString();
        else
            EXPECT_FALSE(added.contains(QStringLiteral("versions are different"))) << added.toStdString();
    }
    const int before = LogText().size();
    // Versions are compared number by number: 2 is less than 10, so the installed one is older and
    // the result is an error. Compared as plain text, "2.0" would come after "10.0" and give a
    // warning.
    device_->CheckVersionText(QStringLiteral("driver"), QStringLiteral("2.0"), QStringLiteral("10.0"));
    EXPECT_TRUE(LogText().mid(before).contains(QStringLiteral("ERROR")));
}

}
