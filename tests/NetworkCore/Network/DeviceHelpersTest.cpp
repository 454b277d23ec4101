#include "FakeDevice.h"

#include "../../BaseLibrary/LoggedTest.h"

#include "Network/WimaxApiDeviceStatus.h"
#include "Platform/Paths.h"
#include "Platform/Volumes.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Tovik::Network;
using Tovik::System::Version;

namespace {

// The helpers are the base's protected statics; a back-end reaches them as this one does.
struct Helpers : FakeDevice
{
    using Device::CalculateSignalQualityPercentBySignalQuality;
    using Device::CalculateSignalQualityPercentBySignalStrength;
    using Device::FindCdromVolumes;
    using Device::FormatMacAddress;
    using Device::IsGoodIpAddress;
    using Device::NormalizeAdapterId;
    using Device::NormalizeAdapterName;
    using Device::TryExtractFirmwareVersion;
    using FakeDevice::FakeDevice;
};

TEST(DeviceHelpersTest, SignalPercentages)
{
    const int byStrength[][2] = {
        {-20, 100}, {-29, 100}, {-30, 100}, {-60, 67}, {-76, 50}, {-100, 24}, {-122, 1}, {-123, 0}, {-124, 0}};
    for (const auto& c : byStrength)
        EXPECT_EQ(c[1], Helpers::CalculateSignalQualityPercentBySignalStrength(c[0])) << c[0];
    const int byQuality[][2] = {{54, 100}, {53, 100}, {20, 47}, {0, 15}, {-9, 1}, {-10, 0}, {-11, 0}};
    for (const auto& c : byQuality)
        EXPECT_EQ(c[1], Helpers::CalculateSignalQualityPercentBySignalQuality(c[0])) << c[0];
}

TEST(DeviceHelpersTest, AddressesAndAdapterNames)
{
    struct Ip
    {
        const char* address;
        bool good;
    };
    DeviceManager manager{DeviceManager::ThresholdsDelegate()};
    Helpers device(&manager, DEVICE_KIND_Ethernet, nullptr);
    Helpers* helpers = &device;
    for (const Ip& c : {Ip{"", false}, Ip{"169.254.1.1", false}, Ip{"10.0.0.1", true}, Ip{"192.169.254.1", true}})
        EXPECT_EQ(c.good, helpers->IsGoodIpAddress(QString::fromLatin1(c.address))) << c.address;

    EXPECT_EQ(QStringLiteral("4d36e972-e325-11ce-bfc1-08002be10318"),
        Helpers::NormalizeAdapterId(QStringLiteral("{4D36E972-E325-11CE-BFC1-08002BE10318}")));

    const char* names[][2] = {
        {"Wireless Network Adapter #2", "Wireless Network Adapter"},
        {"Card X - Miniport", "Card X"},
        {"Adapter #2a", "Adapter #2a"},
        {"Adapter #", "Adapter"},
        {"Adapter #1", "Adapter"},
        {"A - B - C", "A - B"},
        {"#5", ""},
        {"Plain", "Plain"},
    };
    for (const auto& c : names)
        EXPECT_EQ(QString::fromLatin1(c[1]), Helpers::NormalizeAdapterName(QString::fromLatin1(c[0]))) << c[0];

    const unsigned char mac[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    EXPECT_EQ(QStringLiteral("00:1A:2B:3C:4D:5E"), Helpers::FormatMacAddress(mac));
}

TEST(DeviceHelpersTest, FirmwareVersionsFromText)
{
    struct Case
    {
        const char* text;
        const char* pattern;
        bool ok;
        Version expected;
    };
    const Version unchanged(9, 9, 9, 9);
    const Case cases[] = {
        {"11.608.12.01", "(\\d+)\\.(\\d+)\\.(\\d+)\\.(\\d+)", true, Version(11, 608, 12, 1)},
        {"FW 1.2", "(\\d+)\\.(\\d+)", true, Version(1, 2, 0, 0)},
        {"no digits", "(\\d+)\\.(\\d+)", true, Version()},
        {"1.2", "(\\d+)\\.(\\d+)(?:\\.(\\d+))?", false, unchanged},
        {"1.2", "\\d+\\.\\d+", false, unchanged},
        {"1.2.3.4.5", "(\\d)\\.(\\d)\\.(\\d)\\.(\\d)\\.(\\d)", false, unchanged},
        {"1.2", "", false, unchanged},
    };
    for (const Case& c : cases) {
        Version version = unchanged;
        EXPECT_EQ(c.ok,
            Helpers::TryExtractFirmwareVersion(
                QString::fromLatin1(c.text), version, QRegExp(QString::fromLatin1(c.pattern))))
            << c.text << " " << c.pattern;
        EXPECT_EQ(c.expected, version) << c.text << " " << c.pattern;
    }
}

TEST(DeviceHelpersTest, WimaxStatusTexts)
{
    EXPECT_EQ(QStringLiteral("WIMAX_API_DEVICE_STATUS_UnInitialized"), WIMAX_API_DEVICE_STATUS_ToString(0));
    EXPECT_EQ(QStringLiteral("WIMAX_API_DEVICE_STATUS_RF_OFF_HW_SW"), WIMAX_API_DEVICE_STATUS_ToString(1));
    EXPECT_EQ(QStringLiteral("WIMAX_API_DEVICE_STATUS_Data_Connected"), WIMAX_API_DEVICE_STATUS_ToString(7));
    EXPECT_EQ(QStringLiteral("WIMAX_API_DEVICE_STATUS_8"), WIMAX_API_DEVICE_STATUS_ToString(8));
}

class CdromVolumesTest : public RootedTest
{
protected:
    void Volume(char letter, const QByteArray& text)
    {
        ASSERT_TRUE(QDir().mkpath(Platform::Volumes::SimulatedDir()));
        QFile file(Platform::Volumes::SimulatedDir() + QLatin1Char('/') + QLatin1Char(letter));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
};

TEST_F(CdromVolumesTest, PresentCdromsOfTheDeviceByParentIdAndDriveName)
{
    const QString modemCd = root_.File(QStringLiteral("modem-cd"));
    Volume('E',
        "type=cdrom\nready=1\nmount=" + modemCd.toUtf8()
            + "\nparent=USB\\VID_0408&PID_EA42&REV_0000&MI_00\nparent=USB\\VID_0408&PID_EA42&MI_00\n"
              "vendor=Lunetra\nproduct=modem CD-ROM\n");
    Volume('F',
        "type=cdrom\nready=1\nmount=/media/other\nparent=USB\\VID_12D1&PID_1506\nvendor=HUAWEI\nproduct=Mass "
        "Storage\n");
    Volume('G',
        "type=cdrom\nready=0\nmount=/media/empty\nparent=USB\\VID_0408&PID_EA42\nvendor=Lunetra\nproduct=modem "
        "CD-ROM\n");
    Volume('H', "type=removable\nready=1\nmount=/media/stick\nparent=USB\\VID_0408&PID_EA42\n");
    Volume('I', "type=cdrom\nready=1\nparent=USB\\VID_0408&PID_EA42\nvendor=Lunetra\nproduct=modem CD-ROM\n");

    struct Case
    {
        const char* prefix;
        const char* vendor;
        const char* product;
        QStringList expected;
    };
    const Case cases[] = {
        {"usb\\vid_0408&pid_ea42", "Lunetra", "modem CD-ROM", {modemCd}},
        {"USB\\VID_0408&PID_EA42", "Lunetra", "", {modemCd}}, // no drive name: any drive
        {"USB\\VID_0408&PID_EA42", "Other", "modem CD-ROM", {}},
        {"", "HUAWEI", "Mass Storage", {QStringLiteral("/media/other")}},
        {"", "", "", {modemCd, QStringLiteral("/media/other")}},
        {"USB\\VID_FFFF", "", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected,
            Helpers::FindCdromVolumes(
                QString::fromLatin1(c.prefix), QString::fromLatin1(c.vendor), QString::fromLatin1(c.product)))
            << c.prefix << " " << c.vendor;
}

}
