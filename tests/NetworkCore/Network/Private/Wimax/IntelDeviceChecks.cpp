#include "WimaxFixture.h"

#include "Network/DeviceManager.h"
#include "Network/Private/Wimax/IntelDevice.h"
#include "System/RegistryUtils.h"

using namespace Tovik::Network;
using namespace Tovik::Network::Private;
using Tovik::System::RegistryUtils;

namespace {

const QString kKey = QStringLiteral("SOFTWARE\\WiMax\\CommonAPI\\Libs\\Intel\\Besor");

SignalThresholds NoThresholds(DEVICE_MODEL)
{
    SignalThresholds t;
    t.signalQuality = -100;
    t.signalStrength = -200;
    return t;
}

class IntelDeviceTest : public WimaxFixture<IntelDevice>
{
protected:
    IntelDeviceTest()
        : manager_(DeviceManager::ThresholdsDelegate(&NoThresholds))
    {
    }

    void SetUp() override
    {
        WimaxFixture<IntelDevice>::SetUp();
        sim_.reset(new WimaxSim(QStringLiteral(WIMAX_DIR "/Intel/iWmxCommonApi.so")));
        ASSERT_TRUE(sim_->IsOk());
        SetLibrary(QStringLiteral(WIMAX_DIR "/Intel"), QStringLiteral("iWmxCommonApi.dll"));
    }

    static void SetLibrary(const QString& path, const QString& extension)
    {
        RegistryUtils::WriteStringVariable(
            HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Path"), path, Tovik::System::REGISTRY_REDIRECTION_DEFAULT);
        RegistryUtils::WriteStringVariable(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Extension"), extension,
            Tovik::System::REGISTRY_REDIRECTION_DEFAULT);
    }

    void Create()
    {
        device_ = IntelDevice::CreateInstance(&manager_, QStringLiteral("12.0.0.1"), QStringLiteral("14.0.0.1"));
        Watch();
        device_->Initialize();
    }

    void Open(const char* hardwareName = "Intel(R) WiMAX/WiFi Link 5150", const char* software = "12.0.0.1")
    {
        sim_->SetDeviceInformation(hardwareName, "3.1", software, nullptr);
        Create();
        ASSERT_TRUE(device_->IsInitialized());
        device_->Start();
        device_->Refresh(false);
        Settle();
    }

    DeviceManager manager_;
};

TEST_F(IntelDeviceTest, LibraryComesFromAnAbsoluteRegistryPathOnly)
{
    SetLibrary(QStringLiteral("vendor/wimax/Intel"), QStringLiteral("iWmxCommonApi.dll"));
    Create();
    EXPECT_FALSE(device_->IsInitialized());
    delete device_;
    device_ = nullptr;
    SetLibrary(QStringLiteral(WIMAX_DIR "/Intel"), QString());
    Create();
    EXPECT_FALSE(device_->IsInitialized());
    delete device_;
    device_ = nullptr;
    SetLibrary(QStringLiteral(WIMAX_DIR "/Intel"), QStringLiteral("iWmxCommonApi.dll"));
    Create();
    EXPECT_TRUE(device_->IsInitialized());
}

TEST_F(IntelDeviceTest, ModelDetectionAndExpectedDriverLine)
{
    struct Case
    {
        const char* hardware;
        const char* model;
        DEVICE_MODEL deviceModel;
        const char* name;
        const char* expected;
    } const cases[] = {
        {"Intel(R) WiMAX/WiFi Link 6250", "Intel 6250", DEVICE_MODEL_Intel_6250, "Intel 6250", "14.0.0.1"},
        {"Intel(R) WiMAX/WiFi Link 5350", "Intel 5350", DEVICE_MODEL_Intel_5350, "Intel 5350", "12.0.0.1"},
        {"Some WiMAX card", "Some WiMAX card", DEVICE_MODEL_Unknown, "Intel", "0.0.0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hardware);
        sim_->Reset();
        Open(c.hardware, "13.0.0.0");
        const DeviceInfo info = device_->GetDeviceInfo();
        EXPECT_EQ(info.GetModelName(), QString::fromLatin1(c.model));
        EXPECT_EQ(info.GetDeviceModel(), c.deviceModel);
        EXPECT_EQ(info.GetDriverVersion(), QStringLiteral("13.0.0.0"));
        EXPECT_EQ(info.GetFirmwareVersion(), QStringLiteral("3.1"));
        EXPECT_EQ(device_->GetDeviceName(), QString::fromLatin1(c.name));
        EXPECT_TRUE(LogText().contains(
            QStringLiteral("IntelDevice: driver versions are different. Installed: 13.0.0.0, expected: %1")
                .arg(QString::fromLatin1(c.expected))));
        device_->Deinitialize();
        delete device_;
        device_ = nullptr;
    }
}

TEST_F(IntelDeviceTest, ModesAreKeptAtXorAndManualConnection)
{
    sim_->SetModes(1, 3);
    Open();
    EXPECT_EQ(sim_->Calls(QStringLiteral("SetCoexistenceMode")),
        QStringList{QStringLiteral("SetCoexistenceMode index=1 privilege=0 perDevice=1 mode=0")});
    EXPECT_EQ(sim_->Calls(QStringLiteral("SetConnectionMode")),
        QStringList{QStringLiteral("SetConnectionMode index=1 privilege=0 perDevice=1 mode=0")});
    sim_->ClearCalls();
    sim_->EmitValue(1, WimaxSim::Coexistence, 1);
    sim_->EmitValue(1, WimaxSim::ConnectionMode, 2);
    sim_->EmitValue(1, WimaxSim::Coexistence, 0);
    Settle();
    EXPECT_EQ(sim_->Calls(),
        (QStringList{QStringLiteral("SetCoexistenceMode index=1 privilege=0 perDevice=1 mode=0"),
            QStringLiteral("SetConnectionMode index=1 privilege=0 perDevice=1 mode=0")}));

    // A refused mode read: PermissionDenied; another failure of the reads: the card still opens.
    for (const char* entry : {"GetCoexistenceMode", "GetConnectionMode"}) {
        device_->Deinitialize();
        delete device_;
        device_ = nullptr;
        sim_->Reset();
        sim_->SetResult(entry, WimaxSim::Failed);
        Open();
        EXPECT_EQ(device_->GetDeviceState(), DEVICE_STATE_Ready) << entry;
        device_->Deinitialize();
        delete device_;
        device_ = nullptr;
        sim_->Reset();
        sim_->SetResult(entry, WimaxSim::PermissionDenied);
        Open();
        EXPECT_EQ(device_->GetDeviceState(), DEVICE_STATE_PermissionDenied) << entry;
    }
}

TEST_F(IntelDeviceTest, SearchFailsOnlyTwoSecondsAfterItStartedAndOnlyWhenReady)
{
    Open();
    sim_->AddNsp("Ignored", 21, 60, 70);
    device_->SetIgnoredWimaxNetworkIds({21});
    device_->StartScanning();
    journal_.Clear();
    Platform::Clock::Advance(1500);
    sim_->EmitSearch(1, 100);
    Settle();
    EXPECT_EQ(journal_.Entries(), QStringList{QStringLiteral("Ready")});
    Platform::Clock::Advance(500);
    sim_->EmitSearch(1, 100);
    Settle();
    EXPECT_EQ(journal_.Entries(),
        (QStringList{QStringLiteral("Ready"), QStringLiteral("Ready"), QStringLiteral("ScanFailed")}));

    // Quality percent saturates at raw CINR 64.
    device_->SetIgnoredWimaxNetworkIds({});
    journal_.Clear();
    sim_->EmitSearch(1, 100);
    Settle();
    EXPECT_EQ(journal_.Entries(), (QStringList{QStringLiteral("Ready"), QStringLiteral("ScanOk Ignored 60 -63")}));

    // While connected a search response changes nothing at all.
    sim_->EmitStatus(1, 7, 0, 7);
    Settle();
    journal_.Clear();
    sim_->EmitSearch(1, 100);
    Settle();
    EXPECT_TRUE(journal_.Entries().isEmpty());
}

TEST_F(IntelDeviceTest, ExclusivityWithTheWifiPartOfTheCard)
{
    Create();
    struct Case
    {
        const char* own;
        const char* other;
        bool exclusive;
    } const cases[] = {
        {"Intel WiMAX/WiFi Link 5150", "Intel WiFi/WiFi Link 5150", true},
        {"Intel Centrino WiMAX 6250", "Intel Centrino Advanced-N 6250 AGN", true},
        {"Intel Centrino WiMAX 6150", "Intel Centrino Wireless-N 6150 x", true},
        {"Intel Centrino WiMAX 6150", "intel centrino wireless-n 6150", false},
        {"Intel Centrino WiMAX 6150", "", false},
        {"", "Intel", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(device_->CheckExclusivity(QString::fromLatin1(c.own), QString::fromLatin1(c.other)), c.exclusive)
            << c.own << " / " << c.other;
    EXPECT_TRUE(device_->GetExclusivityId().isEmpty());
}

}
