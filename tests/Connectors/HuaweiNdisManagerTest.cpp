#include "ConnectorEvents.h"
#include "LogCapture.h"
#include "TestRoot.h"

#include "Network/Private/Facilities/HuaweiNdisManager.h"
#include "Platform/Library.h"
#include "Platform/Network.h"
#include "Platform/Testing.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using Tovik::Network::Private::Facilities::HuaweiNdisManager;

namespace {

const char DeviceName[] = "HUAWEI Mobile Connect - Network Adapter";
const char AdapterId[] = "{7C3F2E33-0000-4000-8000-00000000C003}";

// The stand-in library's control interface, opened on the same file the connector loads.
struct NdisControl
{
    void* handle = nullptr;
    void (*Reset)() = nullptr;
    void (*SetDevices)(int, const char*) = nullptr;
    void (*SetResult)(const char*, unsigned) = nullptr;
    void (*SetOutcomes)(int, int, unsigned) = nullptr;
    void (*EmitConnState)(unsigned, int, unsigned) = nullptr;
    void (*EmitDeviceEvent)(int) = nullptr;
    int (*WaitIdle)(int) = nullptr;
    int (*GetRequest)(unsigned char*) = nullptr;
    int (*InitCount)() = nullptr;
    int (*UninitCount)() = nullptr;
    int (*LogName)(char*, int) = nullptr;
    unsigned (*LastPowerEvent)() = nullptr;

    template <typename F> bool Bind(const char* name, F& function)
    {
        function = reinterpret_cast<F>(Platform::Library::Symbol(handle, name));
        return function != nullptr;
    }
    bool Open()
    {
        handle = Platform::Library::Open(QStringLiteral(NDIS_DIR "/Huawei/NDISAPI.so"));
        return handle && Bind("NdisSim_Reset", Reset) && Bind("NdisSim_SetDevices", SetDevices)
            && Bind("NdisSim_SetResult", SetResult) && Bind("NdisSim_SetOutcomes", SetOutcomes)
            && Bind("NdisSim_EmitConnState", EmitConnState) && Bind("NdisSim_EmitDeviceEvent", EmitDeviceEvent)
            && Bind("NdisSim_WaitIdle", WaitIdle) && Bind("NdisSim_GetRequest", GetRequest)
            && Bind("NdisSim_InitCount", InitCount) && Bind("NdisSim_UninitCount", UninitCount)
            && Bind("NdisSim_LogName", LogName) && Bind("NdisSim_LastPowerEvent", LastPowerEvent);
    }
    ~NdisControl()
    {
        if (handle)
            Platform::Library::Close(handle);
    }
};

class HuaweiNdisManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Platform::Testing::Reset();
        Platform::Paths::SetRoot(root_.Path());
        Platform::SimulatedNetwork network;
        Platform::NetworkAdapter adapter;
        adapter.index = 9;
        adapter.id = AdapterId;
        adapter.description = DeviceName;
        network.adapters.push_back(adapter);
        Platform::Network::UseSimulated(network);
        ASSERT_TRUE(control_.Open());
        control_.Reset();
        HuaweiNdisManager::LoadHuaweiNdisLibrary(NDIS_DIR);
    }
    void TearDown() override
    {
        manager_.reset();
        // A folder without the library: the shared instance lets the stand-in go.
        HuaweiNdisManager::LoadHuaweiNdisLibrary(root_.Path());
        Platform::Testing::Reset();
    }

    void Make()
    {
        manager_ = std::make_unique<HuaweiNdisManager>();
        events_.Attach(*manager_);
    }

    QByteArray Request()
    {
        QByteArray bytes(HuaweiNdisManager::RequestSize, '\0');
        control_.GetRequest(reinterpret_cast<unsigned char*>(bytes.data()));
        return bytes;
    }

    TestRoot root_;
    LogCapture log_{root_.File("process.log")};
    NdisControl control_;
    std::unique_ptr<HuaweiNdisManager> manager_;
    EventLog events_;
};

TEST_F(HuaweiNdisManagerTest, SelectsTheDeviceConnectsAndDisconnectsThroughCallbacks)
{
    Make();
    ASSERT_TRUE(manager_->IsInitialized());
    EXPECT_EQ(AdapterId, manager_->GetAdapterId());
    char logName[128] = {};
    control_.LogName(logName, sizeof logName);
    EXPECT_TRUE(
        QRegularExpression("^HuaweiNdisApi_\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d\\.log$").match(logName).hasMatch())
        << logName;

    manager_->SetPdpContextParameters("IP", "internet");
    manager_->SetDialParams("*99#", "user", "pa55word");
    ASSERT_TRUE(manager_->Connect());
    ASSERT_TRUE(events_.WaitFor("Connected"));
    EXPECT_TRUE(manager_->IsConnected());
    EXPECT_NE(std::this_thread::get_id(), events_.LastThread()); // the library's own thread

    const QByteArray request = Request();
    EXPECT_EQ(QByteArray("internet"), request.mid(1028, 9).constData());
    EXPECT_EQ(QByteArray("user"), request.mid(1542, 5).constData());
    EXPECT_EQ(QByteArray("pa55word"), request.mid(1799, 9).constData());

    ASSERT_TRUE(manager_->Disconnect());
    ASSERT_TRUE(events_.WaitFor("Disconnected"));
    EXPECT_FALSE(manager_->IsConnected());
    EXPECT_EQ(QStringList({"Connected", "Disconnected"}), events_.Items()); // connecting, disconnecting: nothing

    const QString text = log_.Text();
    EXPECT_TRUE(text.contains(
        QRegularExpression("HuaweiNDIS API: NdisSelectDevice returned SUCCESS, invocation time: \\d+ ms")));
    EXPECT_TRUE(text.contains("HuaweiNDIS API: NdisConnectAsync returned SUCCESS"));
    EXPECT_FALSE(text.contains("pa55word"));
}

TEST_F(HuaweiNdisManagerTest, RequestRecordFields)
{
    const QByteArray empty = HuaweiNdisManager::BuildConnectRequest("", "", "");
    ASSERT_EQ(2064, empty.size());
    QByteArray expected(2064, '\0');
    expected[2060] = char(0xFF);
    EXPECT_EQ(expected, empty);

    // Longer text is cut so that its field keeps a terminating zero.
    const QByteArray longText = HuaweiNdisManager::BuildConnectRequest(QString(300, 'a'), "", QString(300, 'p'));
    EXPECT_EQ(QByteArray(256, 'a'), longText.mid(1028, 256));
    EXPECT_EQ('\0', longText[1028 + 256]);
    EXPECT_EQ(QByteArray(256, 'p'), longText.mid(1799, 256));
    EXPECT_EQ('\0', longText[1799 + 256]);
    EXPECT_EQ(char(0xFF), longText[2060]);
}

TEST_F(HuaweiNdisManagerTest, FailuresReportedByTheLibrary)
{
    Make();
    control_.SetOutcomes(4, 5, 14);
    ASSERT_TRUE(manager_->Connect());
    ASSERT_TRUE(events_.WaitFor("ConnectionFailed"));
    ASSERT_TRUE(manager_->Disconnect());
    ASSERT_TRUE(events_.WaitFor("DisconnectionFailed"));
    control_.EmitConnState(0, 9, 0); // no such state
    ASSERT_EQ(1, control_.WaitIdle(10000));
    EXPECT_EQ(QStringList({"ConnectionFailed", "DisconnectionFailed"}), events_.Items());

    control_.SetResult("NdisConnectAsync", 23);
    control_.SetResult("NdisOnPowerbroadcast", 0xFFFFFFFFu);
    EXPECT_FALSE(manager_->Connect());
    HuaweiNdisManager::OnPowerEvent(7);
    EXPECT_EQ(7u, control_.LastPowerEvent());
    const QString text = log_.Text();
    EXPECT_TRUE(text.contains(
        "ProcessNdisConnectCallback(uMsg = 0, ndisconnstate = NDISCS_ConnectFailed, dwError = ERROR_Call_Failed)"));
    EXPECT_TRUE(text.contains("NdisConnectAsync returned ERROR_Device_In_Use"));
    EXPECT_TRUE(text.contains("NdisOnPowerbroadcast returned an error: 4294967295"));
}

TEST_F(HuaweiNdisManagerTest, NoUsableDeviceLeavesTheConnectorUninitialised)
{
    struct Case
    {
        const char* name;
        int devices;
        unsigned selectResult;
    };
    for (const Case& c : {Case{"no device", 0, 0}, Case{"selection refused", 1, 40}}) {
        SCOPED_TRACE(c.name);
        control_.SetDevices(c.devices, nullptr);
        control_.SetResult("NdisSelectDevice", c.selectResult);
        HuaweiNdisManager manager;
        EXPECT_FALSE(manager.IsInitialized());
        EXPECT_TRUE(manager.GetAdapterId().isEmpty());
    }
    EXPECT_TRUE(log_.Text().contains("NdisSelectDevice returned ERROR_DEVICE_SELECT_FAILED"));
}

TEST_F(HuaweiNdisManagerTest, CallbacksWithoutAConnectorAreDropped)
{
    Make();
    manager_.reset();
    control_.EmitConnState(0, 1, 0);
    control_.EmitDeviceEvent(2);
    ASSERT_EQ(1, control_.WaitIdle(10000));
    const QString text = log_.Text();
    EXPECT_TRUE(text.contains("NdisConnectCallback is called when no instance of HuaweiNdisManager is available"));
    EXPECT_TRUE(text.contains("NdisDeviceEventCallback is called when no instance of HuaweiNdisManager is available"));
    EXPECT_TRUE(events_.Items().isEmpty());
}

TEST_F(HuaweiNdisManagerTest, AdoptsAConnectionTheLibraryAlreadyHas)
{
    Make();
    ASSERT_TRUE(manager_->Connect());
    ASSERT_TRUE(events_.WaitFor("Connected"));
    auto second = std::make_unique<HuaweiNdisManager>();
    EventLog secondEvents;
    secondEvents.Attach(*second);
    EXPECT_FALSE(second->IsConnected());
    second->CheckExternalConnection();
    EXPECT_TRUE(second->IsConnected());
    EXPECT_TRUE(secondEvents.Items().isEmpty());

    control_.EmitDeviceEvent(1);
    ASSERT_EQ(1, control_.WaitIdle(10000));
    EXPECT_TRUE(log_.Text().contains("ProcessNdisDeviceEventCallback(ndisdevstate = NDIS_DISABLE)"));
}

TEST_F(HuaweiNdisManagerTest, IncompleteOrMissingLibraryIsNeverInitialised)
{
    for (const char* folder : {NDIS_MISSING_DIR, "/nonexistent-ndis-folder"}) {
        SCOPED_TRACE(folder);
        HuaweiNdisManager::LoadHuaweiNdisLibrary(folder);
        HuaweiNdisManager manager;
        EXPECT_FALSE(manager.IsInitialized());
        EXPECT_FALSE(manager.Connect());
        EXPECT_FALSE(manager.Disconnect());
        manager.CheckExternalConnection();
        EXPECT_FALSE(manager.IsConnected());
    }
    const QString text = log_.Text();
    EXPECT_EQ(2, text.count("HuaweiNdisManager::Connect when Huawei NDIS API is not initialized"));
    EXPECT_EQ(2, text.count("HuaweiNdisManager::CheckExternalConnection when Huawei NDIS API is not initialized"));
    // A library that is not there is said once, as a fact; one that is there but broken is an error.
    EXPECT_EQ(1,
        text.count(
            QStringLiteral("]       The vendor NDIS library is not installed: /nonexistent-ndis-folder/Huawei/")));
    EXPECT_FALSE(text.contains(QStringLiteral("Failed to load: /nonexistent-ndis-folder")));
}

TEST_F(HuaweiNdisManagerTest, ReloadingReplacesTheSharedLibrary)
{
    Make();
    EXPECT_EQ(1, control_.InitCount());
    HuaweiNdisManager::LoadHuaweiNdisLibrary(NDIS_DIR);
    EXPECT_EQ(2, control_.InitCount());
    EXPECT_EQ(1, control_.UninitCount()); // the first instance, released at once

    // The new instance serves a new connector; the old one's callbacks were taken over.
    manager_.reset();
    Make();
    ASSERT_TRUE(manager_->IsInitialized());
    ASSERT_TRUE(manager_->Connect());
    EXPECT_TRUE(events_.WaitFor("Connected"));
}

TEST(HuaweiNdisNames, ResultsAndStatesByName)
{
    const std::pair<unsigned, const char*> results[] = {{0, "SUCCESS"}, {1, "ERROR_Malformed_Message"},
        {17, "ERROR_Missing_Arguement"}, {18, "unknown (0x12)"}, {19, "ERROR_Arguement_Too_Long"},
        {22, "ERROR_Invalid_Transaction_ID"}, {41, "ERROR_Invalid_Arguement"}, {42, "unknown (0x2a)"},
        {0x1000, "CALL_END_REASON_BASE"}, {0x1002, "CALL_END_REASON_WEB_DISCONNECTED"}, {0xFFFFFFFFu, "FAILURE"}};
    for (const auto& r : results)
        EXPECT_EQ(r.second, HuaweiNdisManager::NdisApiErrorToString(r.first)) << r.first;
    EXPECT_EQ("NDISCS_DisconnectFailed", HuaweiNdisManager::ConnStateName(5));
    EXPECT_EQ("unknown", HuaweiNdisManager::ConnStateName(6));
    EXPECT_EQ("NDIS_REMOVE", HuaweiNdisManager::DeviceStateName(2));
}

}
