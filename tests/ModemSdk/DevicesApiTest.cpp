// The device manager: discovery exports, unsupported exports and the router
// conflict check, with and without the network-card monitor.
#include "SdkTestRoot.h"

#include <cstring>

#include "ModemSdk.h"
#include "ModemSdkDevices.h"

namespace {

const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new SdkTest::Environment);

const char *kWifi = "[Adapter]\nHardwareId=PCI\\VEN_8086\nFriendlyName=Wi-Fi\nDescription=Wi-Fi\nGateway=";

class SdkDevices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SdkTest::writeConfig("WriteLog=1\n");
        SdkTest::writeAdapters("127.0.0.1");
    }
    void TearDown() override { DV_UninitDeviceManager(); }
};

TEST_F(SdkDevices, NameFollowsTheLastCount)
{
    char name[256];
    EXPECT_EQ(DV_GetDeviceName(0, name, sizeof name), MSDK_ERROR_DEVICE_NOT_EXIST);
    int32_t count = -1;
    EXPECT_EQ(DV_GetDeviceCount(nullptr), MSDK_ERROR_INVALID_PARAMETER);
    ASSERT_EQ(DV_GetDeviceCount(&count), MSDK_ERROR_SUCCESS);
    ASSERT_EQ(count, 1);
    memset(name, 'z', sizeof name);
    ASSERT_EQ(DV_GetDeviceName(0, name, sizeof name), MSDK_ERROR_SUCCESS);
    EXPECT_STREQ(name, "RNDIS");
    EXPECT_EQ(std::string(name + 5, 251), std::string(251, '\0'));
    EXPECT_EQ(DV_GetDeviceName(1, name, sizeof name), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_GetDeviceName(-1, name, sizeof name), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_GetDeviceName(0, nullptr, 256), MSDK_ERROR_INVALID_PARAMETER);
    char small[4] = {'z', 'z', 'z', 'z'};
    ASSERT_EQ(DV_GetDeviceName(0, small, 3), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(std::string(small, 4), "RNDz");

    SdkTest::writeAdapters("");
    ASSERT_EQ(DV_GetDeviceCount(&count), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(DV_GetDeviceName(0, name, sizeof name), MSDK_ERROR_DEVICE_NOT_EXIST);
}

TEST_F(SdkDevices, FlagsAndUnsupportedExports)
{
    EXPECT_EQ(DV_UninitDeviceManager(), MSDK_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(DV_InitDeviceManager(), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_InitDeviceManager(), MSDK_ERROR_INITIALIZED);
    EXPECT_EQ(DV_UninitDeviceManager(), MSDK_ERROR_SUCCESS);

    uint8_t opened = 9;
    int dummy = 0;
    EXPECT_EQ(DV_OpenDeviceManager(nullptr), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_OpenDeviceManager(&dummy), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_DeviceManagerIsOpened(&opened), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(DV_CloseDeviceManager(), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_DeviceManagerIsOpened(&opened), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(DV_DeviceManagerIsOpened(nullptr), MSDK_ERROR_INVALID_PARAMETER);

    int32_t count = 5;
    EXPECT_EQ(DV_GetDeviceCount_Modem(&count), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(DV_GetDeviceCount_VoUSB(nullptr), MSDK_ERROR_INVALID_PARAMETER);
    char buf[8] = "keep";
    EXPECT_EQ(DV_GetDeviceName_Modem(0, buf, 8), MSDK_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(DV_GetDeviceName_VoUSB(0, nullptr, 8), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_GetDriverVersion(0, buf, 8), MSDK_ERROR_NOT_SUPPORTED);
    EXPECT_STREQ(buf, "keep");
    EXPECT_EQ(DV_SendData(nullptr, 4), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_SendData(buf, 4), MSDK_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(DV_ReadDataWaiting(nullptr), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_ReadDataWaiting(buf), MSDK_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(DV_SetReadDataCallback(nullptr), MSDK_ERROR_NOT_SUPPORTED);
}

TEST_F(SdkDevices, ConflictWhenAnotherAdapterUsesTheModemGateway)
{
    struct Case
    {
        const char *modemGateway;
        const char *wifiGateway;
        uint8_t conflict;
    } cases[] = {
        {"192.0.2.1", "192.0.2.1", 1}, {"192.0.2.1", "198.51.100.1", 0},
        {"", "", 0}, // no modem gateway: no modem, no conflict
    };
    for (const auto &c : cases) {
        SdkTest::writeAdapters(c.modemGateway, std::string(kWifi) + c.wifiGateway + "\n");
        uint8_t flag = 9;
        EXPECT_EQ(DV_CheckIPRouterConflict(&flag), MSDK_ERROR_SUCCESS);
        EXPECT_EQ(flag, c.conflict) << c.modemGateway << " / " << c.wifiGateway;
    }
    EXPECT_EQ(DV_CheckIPRouterConflict(nullptr), MSDK_ERROR_INVALID_PARAMETER);
}

TEST_F(SdkDevices, MonitorRechecksWhenTheNetworkChangesAndStopsOnUninit)
{
    SdkTest::writeServerKey(1, "FriendlyName=Remote NDIS Modem\n");
    SdkTest::writeAdapters("192.0.2.1", std::string(kWifi) + "198.51.100.1\n");
    uint8_t flag = 9;
    ASSERT_EQ(DV_InitDeviceManager(), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_CheckIPRouterConflict(&flag), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(flag, 0);

    SdkTest::writeAdapters("192.0.2.1", std::string(kWifi) + "192.0.2.1\n");
    EXPECT_TRUE(SdkTest::waitFor([] {
        uint8_t f = 0;
        return DV_CheckIPRouterConflict(&f) == 0 && f == 1;
    }));
    SdkTest::writeAdapters("192.0.2.1", std::string(kWifi) + "198.51.100.1\n");
    EXPECT_TRUE(SdkTest::waitFor([] {
        uint8_t f = 1;
        return DV_CheckIPRouterConflict(&f) == 0 && f == 0;
    }));
    EXPECT_EQ(DV_UninitDeviceManager(), MSDK_ERROR_SUCCESS);
    std::string log = SdkTest::readFile(SdkTest::vendorDir() + "ModemSdkDevices.debug.log");
    EXPECT_NE(log.find("MoniterNetCard_Thread end"), std::string::npos) << "monitor ended before uninit returned";
    SdkTest::removeServerKey();
}

} // namespace
