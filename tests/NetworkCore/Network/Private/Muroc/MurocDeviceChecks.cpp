#include "FakeDevice.h"
#include "TestRoot.h"

#include "Network/DeviceManager.h"
#include "Network/Private/Muroc/MurocDevice.h"
#include "Platform/Clock.h"
#include "Platform/Library.h"
#include "Platform/Network.h"
#include "Platform/Testing.h"
#include "System/RegistryUtils.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>

using namespace Tovik::Network;
using Tovik::Network::Private::MurocDevice;
using Tovik::System::RegistryUtils;

namespace {

const unsigned char kMac[6] = {0x00, 0x1b, 0x21, 0x0a, 0x0b, 0x0c};
const unsigned char kOtherMac[6] = {0x00, 0x1b, 0x21, 0x0a, 0x0b, 0xff};
const uint32_t kFailure = 0x80045202u;

// The stand-in library's control interface, opened on the same file the device loads.
struct MurocControl
{
    void* handle = nullptr;
    void (*Reset)() = nullptr;
    void (*AddAdapter)(int32_t, const unsigned char*, const char*, int) = nullptr;
    void (*SetCounts)(int64_t, int64_t) = nullptr;
    void (*ClearNetworks)() = nullptr;
    void (*AddNetwork)(const char*, int) = nullptr;
    void (*SetResult)(const char*, uint32_t) = nullptr;
    void (*SetStates)(int, int, int) = nullptr;
    void (*SetAssociation)(int, const char*, const unsigned char*) = nullptr;
    void (*SetSignal)(int, int, int) = nullptr;
    int (*Emit)(const unsigned char*, uint32_t) = nullptr;
    int (*Calls)(const char*) = nullptr;
    int (*WaitForCalls)(const char*, int, int) = nullptr;
    int (*OpenLists)() = nullptr;
    int (*IsRegistered)() = nullptr;
    int32_t (*LastRadio)() = nullptr;
    int32_t (*LastAdapter)() = nullptr;

    template <typename F> bool Bind(const char* name, F& function)
    {
        function = reinterpret_cast<F>(Platform::Library::Symbol(handle, name));
        return function != nullptr;
    }
    bool Open()
    {
        handle = Platform::Library::Open(QStringLiteral(MUROC_DIR "/MurocApi.so"));
        return handle && Bind("MurocSim_Reset", Reset) && Bind("MurocSim_AddAdapter", AddAdapter)
            && Bind("MurocSim_SetCounts", SetCounts) && Bind("MurocSim_ClearNetworks", ClearNetworks)
            && Bind("MurocSim_AddNetwork", AddNetwork) && Bind("MurocSim_SetResult", SetResult)
            && Bind("MurocSim_SetStates", SetStates) && Bind("MurocSim_SetAssociation", SetAssociation)
            && Bind("MurocSim_SetSignal", SetSignal) && Bind("MurocSim_Emit", Emit) && Bind("MurocSim_Calls", Calls)
            && Bind("MurocSim_WaitForCalls", WaitForCalls) && Bind("MurocSim_OpenLists", OpenLists)
            && Bind("MurocSim_IsRegistered", IsRegistered) && Bind("MurocSim_LastRadio", LastRadio)
            && Bind("MurocSim_LastAdapter", LastAdapter);
    }
    ~MurocControl()
    {
        if (handle)
            Platform::Library::Close(handle);
    }
};

void RegisterFolder(const QString& folder)
{
    RegistryUtils::WriteStringVariable(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Intel\\Wireless\\"),
        QStringLiteral("PROSetBinDir"), folder, Tovik::System::REGISTRY_REDIRECTION_DEFAULT);
}

QString Short(DEVICE_STATE state)
{
    return DeviceStateHelper::DEVICE_STATE_ToString(state).mid(int(strlen("DEVICE_STATE_")));
}

class MurocDeviceTest : public RootedTest
{
protected:
    void SetUp() override
    {
        Platform::Clock::UseSimulated(1000000);
        Platform::SimulatedNetwork network;
        Platform::NetworkAdapter adapter;
        adapter.index = 4;
        adapter.id = QStringLiteral("{A1}");
        adapter.description = QStringLiteral("Intel(R) Centrino(R) Advanced-N 6205");
        adapter.physicalAddress = QByteArray(reinterpret_cast<const char*>(kMac), 6);
        adapter.up = true;
        adapter.ipv4Addresses << QStringLiteral("127.0.0.20");
        network.adapters.push_back(adapter);
        Platform::Network::UseSimulated(network);
        ASSERT_TRUE(control_.Open());
        control_.Reset();
        RegisterFolder(QStringLiteral(MUROC_DIR));
    }

    void TearDown() override
    {
        delete device_;
        EXPECT_EQ(0, control_.OpenLists());
        Platform::Testing::Reset();
    }

    MurocDevice* Create(DeviceManager* manager = nullptr)
    {
        device_ = MurocDevice::CreateInstance(manager);
        subscriptions_.On(device_->DeviceStateChanged, [this](DEVICE_KIND, DEVICE_STATE s) { journal_.Add(Short(s)); });
        device_->Initialize();
        return device_;
    }

    // The order that lets the first scan see the adapter; the state raised after it.
    QString Start(DeviceManager* manager = nullptr)
    {
        Create(manager);
        EXPECT_TRUE(device_->IsInitialized());
        device_->Refresh(false);
        device_->Start();
        EXPECT_TRUE(journal_.WaitForCount(1));
        return journal_.Entries().value(0);
    }

    // The state raised after the next periodic scan.
    QString Scan()
    {
        const int count = journal_.Entries().size();
        Platform::Clock::Advance(15000);
        EXPECT_TRUE(journal_.WaitForCount(count + 1));
        return journal_.Entries().value(count);
    }

    QString Retrieve()
    {
        const int count = journal_.Entries().size();
        device_->RefreshDeviceState();
        EXPECT_TRUE(journal_.WaitForCount(count + 1));
        return journal_.Entries().value(count);
    }

    MurocControl control_;
    Subscriptions subscriptions_;
    Journal journal_;
    MurocDevice* device_ = nullptr;
};

TEST_F(MurocDeviceTest, LoadsTheLibraryOnlyByFullPath)
{
    struct Case
    {
        const char* name;
        QString folder;
        bool installInPrograms;
        bool initialized;
    };
    const QString programs = root_.Path() + QStringLiteral("/programs/Intel/WiFi/bin");
    const Case cases[] = {{"nothing installed", QString(), false, false},
        {"relative folder ignored", QStringLiteral("../vendor/muroc"), false, false},
        {"registered folder", QStringLiteral(MUROC_DIR), false, true},
        {"one export missing", QStringLiteral(MUROC_MISSING_DIR), false, false},
        {"program files", QString(), true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegisterFolder(c.folder);
        if (c.installInPrograms) {
            ASSERT_TRUE(QDir().mkpath(programs));
            ASSERT_TRUE(QFile::copy(QStringLiteral(MUROC_DIR "/MurocApi.so"), programs + "/MurocApi.so"));
        }
        MurocDevice* device = MurocDevice::CreateInstance(nullptr);
        device->Initialize();
        EXPECT_EQ(c.initialized, device->IsInitialized());
        // Uninitialised, every answer is neutral.
        if (!c.initialized) {
            EXPECT_FALSE(device->TurnOn());
            EXPECT_TRUE(device->GetAvailableNetworks().isEmpty());
            device->Refresh(false);
        }
        delete device;
    }
    // The control reaches the registered folder's copy only; the program files' copy is a library of its own.
    EXPECT_EQ(1, control_.Calls("RegisterIntelCallback"));
    EXPECT_EQ(1, control_.Calls("UninitializeMurocApi"));
    EXPECT_EQ(0, control_.Calls("WifiGetAdapterList"));
}

TEST_F(MurocDeviceTest, StateChain)
{
    control_.AddAdapter(5, kMac, "Intel(R) Centrino(R) Advanced-N 6205", 1);
    const unsigned char bssid[6] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    control_.SetAssociation(1, "home", bssid);
    EXPECT_EQ(QStringLiteral("Connected"), Start());
    EXPECT_EQ(5, control_.LastAdapter());
    const DeviceInfo info = device_->GetDeviceInfo();
    EXPECT_EQ(QStringLiteral("00:1B:21:0A:0B:0C"), info.GetMacAddress());
    EXPECT_EQ(QStringLiteral("21.40.0.3"), info.GetDriverVersion());
    EXPECT_FALSE(info.GetModelName().isEmpty());
    EXPECT_EQ(QStringLiteral("127.0.0.20"), device_->RetrieveIpAddress());

    struct Case
    {
        const char* name;
        int enabled, hardware, software, associated;
        const char* failing; // call that fails, or null
        const char* state;
    };
    const Case cases[] = {{"hardware off", 1, 0, 1, 1, nullptr, "HardwareOff"},
        {"software radio query fails: stored state kept", 1, 1, 0, 1, "GetRadioState", "HardwareOff"},
        {"software off", 1, 1, 0, 1, nullptr, "SoftwareOff"},
        {"hardware query fails: stored state kept", 1, 1, 1, 1, "GetHwRadioState", "SoftwareOff"},
        {"association fails, nothing seen", 1, 1, 1, 1, "WifiGetAssociationInfo", "Scanning"},
        {"not associated", 1, 1, 1, 0, nullptr, "Scanning"}, {"associated", 1, 1, 1, 1, nullptr, "Connected"},
        {"adapter disabled", 0, 1, 1, 1, nullptr, "Absent"},
        {"adapter state fails", 1, 1, 1, 1, "GetAdapterState", "Absent"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control_.SetStates(c.enabled, c.hardware, c.software);
        control_.SetAssociation(c.associated, "home", bssid);
        if (c.failing)
            control_.SetResult(c.failing, kFailure);
        EXPECT_EQ(QString::fromLatin1(c.state), Retrieve());
        if (c.failing)
            control_.SetResult(c.failing, 0);
    }
    // Absent drops the device information; coming back reads it again.
    EXPECT_TRUE(device_->GetDeviceInfo().GetMacAddress().isEmpty());
    control_.SetResult("WifiGetVersionInfo", kFailure);
    EXPECT_EQ(QStringLiteral("Connected"), Retrieve());
    EXPECT_EQ(QStringLiteral("00:1B:21:0A:0B:0C"), device_->GetDeviceInfo().GetMacAddress());
    EXPECT_TRUE(device_->GetDeviceInfo().GetDriverVersion().isEmpty());
}

TEST_F(MurocDeviceTest, ScanReadingsAndSignal)
{
    control_.AddAdapter(5, kMac, "Intel Wireless", 1);
    control_.AddNetwork("strong", -30);
    control_.AddNetwork("", -35);
    control_.AddNetwork("weak", -101);
    control_.AddNetwork("strong", -90);
    EXPECT_EQ(QStringLiteral("Ready"), Start());
    EXPECT_EQ((QStringList{QStringLiteral("strong"), QStringLiteral("weak")}), device_->GetAvailableNetworks());
    NetworkStatistics statistics;
    device_->UpdateNetworkStatisticsSignal(statistics);
    EXPECT_EQ(116, statistics.GetSignalQualityPercent());
    EXPECT_EQ(-30, statistics.GetSignalStrength());

    control_.ClearNetworks();
    control_.AddNetwork("weak", -101);
    EXPECT_EQ(QStringLiteral("Ready"), Scan());
    device_->UpdateNetworkStatisticsSignal(statistics);
    EXPECT_EQ(-1, statistics.GetSignalQualityPercent());
    EXPECT_EQ(-101, statistics.GetSignalStrength());

    // A failing scan keeps what the last one found; an empty one clears it. The failing one raises
    // no state, so it is waited for before the library changes again.
    control_.SetResult("GetScanList", kFailure);
    const int scans = control_.Calls("GetScanList");
    Platform::Clock::Advance(15000);
    ASSERT_TRUE(control_.WaitForCalls("GetScanList", scans + 1, 10000));
    EXPECT_EQ(QStringLiteral("Ready"), Retrieve());
    control_.SetResult("GetScanList", 0);
    control_.ClearNetworks();
    EXPECT_EQ(QStringLiteral("Scanning"), Scan());
    device_->UpdateNetworkStatisticsSignal(statistics);
    EXPECT_EQ(-1, statistics.GetSignalQualityPercent());
    EXPECT_EQ(127, statistics.GetSignalStrength());

    // A list claiming more entries than it holds is read no further than its end.
    control_.AddNetwork("only", -50);
    control_.SetCounts(-1, 100000);
    EXPECT_EQ(QStringLiteral("Ready"), Scan());
    EXPECT_EQ(QStringList{QStringLiteral("only")}, device_->GetAvailableNetworks());

    // Connected: the vendor's range, bounded, and the access point.
    const unsigned char bssid[6] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    control_.SetAssociation(1, "only", bssid);
    EXPECT_EQ(QStringLiteral("Connected"), Retrieve());
    struct Case
    {
        int current, minimum, maximum, percent;
    };
    const Case cases[] = {{-60, -90, -30, 50}, {-10, -90, -30, 100}, {-60, -60, -60, 100}, {-61, -60, -60, 0}};
    for (const Case& c : cases) {
        control_.SetSignal(c.current, c.minimum, c.maximum);
        device_->UpdateNetworkStatisticsSignal(statistics);
        EXPECT_EQ(c.percent, statistics.GetSignalQualityPercent()) << c.current << " " << c.minimum;
        EXPECT_EQ(c.current, statistics.GetSignalStrength());
    }
    EXPECT_EQ(QStringLiteral("10:20:30:40:50:60"), statistics.GetBaseStationId());
    device_->UpdateNetworkStatisticsNetworkName(statistics);
    EXPECT_EQ(QStringLiteral("only"), statistics.GetNetworkName());
}

TEST_F(MurocDeviceTest, AdapterChoice)
{
    Journal managerJournal;
    FakeBackEnds backEnds(&managerJournal);
    backEnds.Add(DEVICE_KIND_Intel);
    DeviceManager manager{DeviceManager::ThresholdsDelegate()};
    manager.RegisterDevice(DEVICE_KIND_Intel);
    manager.Start();
    FakeDevice* wimax = Fake(manager, DEVICE_KIND_Intel);
    ASSERT_NE(nullptr, wimax);
    wimax->conflicts = [](const QString&, const QString& other) { return other.contains(QStringLiteral("Combo")); };

    // The only adapter with a partner is not usable: the first usable one, unpaired.
    control_.AddAdapter(1, kOtherMac, "Plain Wireless", 0);
    control_.AddAdapter(2, kOtherMac, "Combo Wireless", 0);
    control_.AddAdapter(3, kMac, "Second Wireless", 1);
    Create(&manager);
    device_->Refresh(false);
    EXPECT_FALSE(device_->GetExclusivityId().contains(QStringLiteral("Combo")));
    EXPECT_FALSE(device_->GetExclusivityId().isEmpty());
    EXPECT_TRUE(manager.GetExclusiveDevices(device_).isEmpty());

    // A usable one with a partner wins over an earlier usable one and is paired.
    control_.Reset();
    RegisterFolder(QStringLiteral(MUROC_DIR));
    control_.AddAdapter(3, kMac, "Second Wireless", 1);
    control_.AddAdapter(4, kOtherMac, "Combo Wireless", 1);
    device_->Refresh(false);
    EXPECT_TRUE(device_->GetExclusivityId().contains(QStringLiteral("Combo")));
    EXPECT_EQ(QSet<Device*>{wimax}, manager.GetExclusiveDevices(device_));

    // A failing list keeps the choice; a list with nothing usable drops it.
    control_.SetResult("WifiGetAdapterList", kFailure);
    device_->Refresh(false);
    EXPECT_TRUE(device_->GetExclusivityId().contains(QStringLiteral("Combo")));
    control_.Reset();
    control_.AddAdapter(4, kOtherMac, "Combo Wireless", 0);
    device_->Refresh(false);
    EXPECT_TRUE(device_->GetExclusivityId().isEmpty());
    device_->Start();
    EXPECT_EQ(QStringLiteral("Absent"), Retrieve());

    // Twenty entries fit the list, whatever count it claims; the twenty-first is never seen.
    control_.Reset();
    for (int i = 0; i < 20; ++i)
        control_.AddAdapter(10 + i, kOtherMac, "Unusable", 0);
    control_.AddAdapter(99, kMac, "Beyond the buffer", 1);
    device_->Refresh(false);
    EXPECT_TRUE(device_->GetExclusivityId().isEmpty());
    control_.SetCounts(1000000, -1);
    device_->Refresh(false);
    EXPECT_TRUE(device_->GetExclusivityId().isEmpty());

    delete device_;
    device_ = nullptr;
    manager.Stop();
}

TEST_F(MurocDeviceTest, Events)
{
    control_.AddAdapter(5, kMac, "Intel Wireless", 1);
    control_.AddNetwork("home", -50);
    EXPECT_EQ(QStringLiteral("Ready"), Start());
    const auto emitAndCount = [this](const unsigned char* mac, uint32_t type) {
        journal_.Clear();
        const int lists = control_.Calls("WifiGetAdapterList");
        EXPECT_EQ(1, control_.Emit(mac, type));
        // Refreshes the event posted run before this one.
        device_->RefreshDeviceState();
        return std::make_pair(journal_.Entries().size(), control_.Calls("WifiGetAdapterList") - lists);
    };
    struct Case
    {
        const char* name;
        const unsigned char* mac;
        uint32_t type;
        int raised; // the state changes raised, counting the test's own refresh
        int listCalls;
    };
    const Case cases[] = {{"link up of ours", kMac, MurocDevice::INTEL_WIFI_LINK_UP_EVENT, 2, 0},
        {"link down of another adapter", kOtherMac, MurocDevice::INTEL_WIFI_LINK_DOWN_EVENT, 1, 0},
        {"radio toggle of ours", kMac, MurocDevice::INTEL_WIFI_RF_TOGGLE_EVENT, 2, 0},
        {"bind", kOtherMac, MurocDevice::INTEL_WIFI_BIND_EVENT, 3, 1},
        {"unbind of another adapter", kOtherMac, MurocDevice::INTEL_WIFI_UNBIND_EVENT, 3, 1},
        {"adapter state", kMac, MurocDevice::INTEL_WIFI_ADAPTER_STATE_EVENT, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto counts = emitAndCount(c.mac, c.type);
        EXPECT_EQ(c.raised, counts.first) << journal_.Entries().join(' ').toStdString();
        EXPECT_EQ(c.listCalls, counts.second);
    }
    EXPECT_FALSE(device_->GetExclusivityId().isEmpty());
    journal_.Clear();
    control_.Emit(kMac, MurocDevice::INTEL_WIFI_UNBIND_EVENT);
    EXPECT_EQ(QStringLiteral("Absent"), Retrieve());
    EXPECT_TRUE(device_->GetExclusivityId().isEmpty());
}

TEST_F(MurocDeviceTest, RadioAndShutdown)
{
    Create();
    device_->Start();
    // No adapter: refused, but the state is still refreshed.
    EXPECT_FALSE(device_->TurnOff());
    EXPECT_TRUE(journal_.WaitFor(QStringLiteral("Absent")));
    EXPECT_EQ(0, control_.Calls("SetRadioState"));

    control_.AddAdapter(5, kMac, "Intel Wireless", 1);
    device_->Refresh(false);
    journal_.Clear();
    EXPECT_TRUE(device_->TurnOff());
    EXPECT_EQ(0, control_.LastRadio());
    EXPECT_TRUE(journal_.WaitFor(QStringLiteral("SoftwareOff")));
    control_.SetResult("SetRadioState", kFailure);
    EXPECT_FALSE(device_->TurnOn());
    EXPECT_EQ(1, control_.LastRadio());

    EXPECT_EQ(1, control_.IsRegistered());
    device_->Deinitialize();
    EXPECT_EQ(0, control_.IsRegistered());
    EXPECT_EQ(1, control_.Calls("UninitializeMurocApi"));
    // Still loaded; a second shutdown does nothing more.
    EXPECT_TRUE(device_->IsInitialized());
    device_->Deinitialize();
    EXPECT_EQ(1, control_.Calls("UninitializeMurocApi"));
}

}
