/*
 * Runs a SamsungDevice on a simulated clock over the fake Common API library and checks the device
 * facts, states, scan events and library calls that come out. The answers the device reads while
 * starting are set on sim_ first; Open then creates, watches, initializes and starts the device
 * and waits until both the library's thread and the worker have run. Later steps change the fake's
 * answers and either ask the device to read its state again or move the clock. Outcomes are read
 * from the device, from journal_ and from the call lines the library recorded.
 */
#include "WimaxFixture.h"

#include "Network/DeviceManager.h"
#include "Network/NetworkStatistics.h"
#include "Network/Private/Wimax/SamsungDevice.h"

using namespace Tovik::Network;
using namespace Tovik::Network::Private;

namespace {

// Ignores the model. Both limits lie far below the readings used here (quality 30 and 10, strength
// -60 and -53).
SignalThresholds NoThresholds(DEVICE_MODEL)
{
    SignalThresholds t;
    t.signalQuality = -100;
    t.signalStrength = -200;
    return t;
}

class SamsungDeviceTest : public WimaxFixture<SamsungDevice>
{
protected:
    SamsungDeviceTest()
        : manager_(DeviceManager::ThresholdsDelegate(&NoThresholds))
    {
    }

    void SetUp() override
    {
        // The base part goes first, so that the simulated clock and the adapter are in place
        // before the library is loaded.
        WimaxFixture<SamsungDevice>::SetUp();
        sim_.reset(new WimaxSim(QStringLiteral(BIN_DIR "/Samsung/CommonAPI/SECmWiMAX.so")));
        ASSERT_TRUE(sim_->IsOk());
    }

    void Open(const char* hardwareName = "Samsung SWC-E100")
    {
        sim_->SetDeviceInformation(hardwareName, "", "1.2.7", nullptr);
        sim_->SetSoftwareInformation("4.0.1");
        device_ = SamsungDevice::CreateInstance(&manager_, QStringLiteral("4.0.1"));
        // Subscribed before Initialize, so the journal also holds the states raised while
        // starting.
        Watch();
        device_->Initialize();
        // Holds even when the library refuses its software information: that failure shows in the
        // device state, not here.
        ASSERT_TRUE(device_->IsInitialized());
        device_->Start();
        device_->Refresh(false);
        Settle();
    }

    // Open hands its address to the device. TearDown deletes the device before the fixture's
    // members go, so the manager outlives it.
    DeviceManager manager_;
};

TEST_F(SamsungDeviceTest, CardAppearsWithModelLedModeAndFirmwareArguments)
{
    // The model is recognized although the hardware name is partly in lower case.
    Open("Samsung swc-u200");
    const DeviceInfo info = device_->GetDeviceInfo();
    EXPECT_EQ(info.GetDeviceModel(), DEVICE_MODEL_Samsung_U200);
    EXPECT_EQ(info.GetDriverVersion(), QStringLiteral("4.0.1"));
    EXPECT_EQ(info.GetFirmwareVersion(), QStringLiteral("1.2.7"));
    EXPECT_EQ(device_->GetDeviceName(), QStringLiteral("Samsung U200"));
    EXPECT_EQ(device_->GetExternalFirmwareUpdateArguments(),
        QStringLiteral("/update_samsung_firmware \"/samsung_path=" BIN_DIR "/Samsung\" /device=U200"));
    // Open gives the library and CreateInstance the same version, 4.0.1, so there is no difference
    // to log.
    EXPECT_FALSE(LogText().contains(QStringLiteral("versions are different")));
    const QStringList calls = sim_->Calls();
    const int led = calls.indexOf(QStringLiteral("SetLEDMode index=1 privilege=0 perDevice=1 0,1"));
    const int on = calls.indexOf(QStringLiteral("CmdControlPowerManagement index=1 privilege=0 perDevice=1 state=0"));
    const int search = calls.indexOf(QStringLiteral("CmdNetworkSearch index=1 privilege=0 perDevice=1"));
    // indexOf gives -1 for a call that was not made. With led at 0 or more and strict order after
    // it, the other two are proved present as well.
    EXPECT_TRUE(led >= 0 && on > led && search > on) << calls.join(QLatin1Char('\n')).toStdString();

    device_->SetLedMode(false);
    EXPECT_EQ(sim_->Calls(QStringLiteral("SetLEDMode")).last(),
        QStringLiteral("SetLEDMode index=1 privilege=0 perDevice=1 0,0"));
    NetworkStatistics statistics;
    device_->UpdateNetworkStatisticsNetworkName(statistics);
    EXPECT_EQ(statistics.GetNetworkName(), QStringLiteral("Pelko"));
    EXPECT_EQ(statistics.GetNetworkId(), 21u);
}

TEST_F(SamsungDeviceTest, UnreadableSoftwareInformationClosesTheCard)
{
    sim_->SetResult("GetSoftwareInformation", WimaxSim::Failed);
    Open();
    EXPECT_EQ(device_->GetDeviceState(), DEVICE_STATE_Absent);
    EXPECT_TRUE(device_->GetDeviceInfo().GetModelName().isEmpty());
    device_->Deinitialize();
    delete device_;
    device_ = nullptr;
    // Puts the fake back to its defaults, so the second device meets just the result set next.
    sim_->Reset();
    sim_->SetResult("GetSoftwareInformation", WimaxSim::PermissionDenied);
    Open();
    EXPECT_EQ(device_->GetDeviceState(), DEVICE_STATE_PermissionDenied);
}

TEST_F(SamsungDeviceTest, SoftwareOffKeepsTheRadioOn)
{
    Open();
    sim_->SetStatus(7, 7);
    device_->RefreshDeviceState();
    // Starting the device already sends a power command, so the record is emptied here; otherwise
    // the check for no power command below would fail.
    sim_->ClearCalls();
    EXPECT_TRUE(device_->TurnOff());
    EXPECT_EQ(device_->GetDeviceState(), DEVICE_STATE_SoftwareOff);
    EXPECT_EQ(sim_->Calls(QStringLiteral("CmdDisconnectFromNetwork")).size(), 1);
    EXPECT_TRUE(sim_->Calls(QStringLiteral("CmdControlPowerManagement")).isEmpty());
    // Status 4 reads as Ready once the device is turned on, as the end of the test shows, but
    // while it is off by software the same status leaves SoftwareOff standing.
    sim_->SetStatus(4, 7);
    device_->RefreshDeviceState();
    EXPECT_EQ(device_->GetDeviceState(), DEVICE_STATE_SoftwareOff);
    // Status 0 wins over the software switch and gives Absent.
    sim_->SetStatus(0, 7);
    device_->RefreshDeviceState();
    EXPECT_EQ(device_->GetDeviceState(), DEVICE_STATE_Absent);
    sim_->SetStatus(4, 7);
    EXPECT_TRUE(device_->TurnOn());
    EXPECT_EQ(device_->GetDeviceState(), DEVICE_STATE_Ready);
}

TEST_F(SamsungDeviceTest, TimedSearchReadsTheOperatorFromTheBaseStation)
{
    Open();
    // The first three bytes are the operator's number: 0x000015 is 21.
    const uint8_t bs[6] = {0x00, 0x00, 0x15, 0x00, 0x00, 0x01};
    // Raw readings come out shifted: 63 - 123 is the strength -60 and 40 - 10 the quality 30. For
    // the listed network below, 70 gives -53 and 20 gives 10.
    sim_->SetLinkStatus(2496000, 63, 40, 0, bs);
    sim_->SetResult("GetLinkStatus", WimaxSim::LinkNotConnected);
    journal_.Clear();
    // One millisecond short of the 2000 ms search period nothing may happen; the next millisecond
    // starts the search.
    Advance(1999);
    EXPECT_TRUE(journal_.Entries().isEmpty());
    Advance(1);
    EXPECT_EQ(journal_.Entries(), (QStringList{QStringLiteral("Scanning"), QStringLiteral("ScanOk Pelko 30 -60")}));

    // A listed network wins over the base station's operator.
    sim_->AddNsp("Listed", 5, 70, 20);
    journal_.Clear();
    Advance(2000);
    EXPECT_EQ(journal_.Entries(), (QStringList{QStringLiteral("Scanning"), QStringLiteral("ScanOk Listed 10 -53")}));
}

TEST_F(SamsungDeviceTest, SearchFailsOnlySevenSecondsAfterItStarted)
{
    Open();
    const uint8_t bs[6] = {0x00, 0x00, 0x15, 0x00, 0x00, 0x01};
    sim_->SetLinkStatus(2496000, 63, 40, 0, bs);
    // 21 is the number in the base station's bytes, so the one operator within reach does not
    // count as found.
    device_->SetIgnoredWimaxNetworkIds({21});
    journal_.Clear();
    Advance(2000);
    EXPECT_EQ(journal_.Entries(), QStringList{QStringLiteral("Scanning")});
    // Brings the clock to 7000 ms after Open. The search made then finds nothing either, and now
    // the failure is told.
    Advance(5000);
    EXPECT_EQ(journal_.Entries(),
        (QStringList{QStringLiteral("Scanning"), QStringLiteral("Scanning"), QStringLiteral("ScanFailed")}));
}

}
