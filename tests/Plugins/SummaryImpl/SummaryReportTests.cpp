// The diagnostics report text: layout, sections, number and duration forms, from a property set.
#include "GuiTest.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Network/NetworkTechnology.h"
#include "Platform/SysInfo.h"
#include "Platform/Testing.h"
#include "ServiceProxy.h"
#include "Support/SummaryReport.h"

#include "TestRoot.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QDateTime>
#include <QStringList>

#include <ctime>

using namespace Tovik;
using Tovik::Support::SummarySnapshot;

namespace {

// 2026-03-05 07:08:09 UTC; local time three hours ahead.
const System::DateTime kNow(false, 2026, 3, 5, 7, 8, 9);

class SummaryReportTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        savedTz_ = qgetenv("TZ");
        qputenv("TZ", "MSK-3");
        tzset();
    }
    void TearDown() override
    {
        if (savedTz_.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", savedTz_);
        tzset();
        GuiTest::TearDown();
    }

    // The machine's values and the three states.
    static SummarySnapshot Base(int appState, int mainState, int wifiState)
    {
        SummarySnapshot s;
        s.now = kNow;
        s.osVersion = QStringLiteral("6.1.7601 Service Pack 1");
        s.properties = {{"OsFullName", "Debian GNU/Linux 12 (bookworm)"}, {"ComputerManufacturer", "Acme"},
            {"ComputerModel", "Box 9"}, {"AppState", appState}, {"MainState", mainState}, {"WifiState", wifiState}};
        return s;
    }
    static QString Write(const SummarySnapshot& s)
    {
        System::StringBuilder builder;
        Support::WriteSummary(builder, s);
        return builder.ToString();
    }
    static QStringList Lines(const SummarySnapshot& s)
    {
        QString text = Write(s);
        EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
        text.chop(2);
        return text.split(QStringLiteral("\r\n"));
    }
    // The value column of the line with this label prefix (" 33.  State:" style), or a null text.
    static QString Value(const QStringList& lines, const QString& head)
    {
        for (const QString& line : lines)
            if (line.startsWith(head))
                return line.mid(38);
        return QString();
    }

    QByteArray savedTz_;
};

const char* const kHeader = " 1.   Report Generation Time (Local): 05.03.2026, 10:08:09\r\n"
                            " 2.   Report Generation Time (UTC):   05.03.2026, 07:08:09\r\n"
                            "\r\n"
                            " 15.  Lunetra Internet Version:       LNT2.3.5\r\n"
                            " 17.  Operating System:               Debian GNU/Linux 12 (bookworm)\r\n"
                            " 18.  Operating System Version:       6.1.7601 Service Pack 1\r\n"
                            " 19.  Computer Manufacturer:          Acme\r\n"
                            " 20.  Computer Model:                 Box 9\r\n";
const char* const kFooter = "\r\n"
                            "Lunetra Internet Full Version:        2.3.5.4210 (LNT)\r\n";

TEST_F(SummaryReportTest, HeaderAndFooterOnlyWithoutAConnectedServiceOrADevice)
{
    for (const auto& states : {std::make_pair(1, 0), std::make_pair(0, 3), std::make_pair(3, 0)}) {
        const SummarySnapshot s = Base(states.first, 0, states.second);
        EXPECT_EQ(Write(s), QLatin1String(kHeader) + QLatin1String(kFooter)) << states.first << states.second;
    }
}

TEST_F(SummaryReportTest, ConnectedLteAndWifiGolden)
{
    SummarySnapshot s = Base(3, 8, 3);
    auto& p = s.properties;
    p["SupportedNetworkTechnologies"] =
        QVariant::fromValue(Network::NetworkTechnologies(Network::NETWORK_TECHNOLOGY_Lte));
    p["NetworkTechnology"] = 2;
    p["PhoneNumber"] = "+79001234567";
    p["Imsi"] = "250011234567890";
    p["Iccid"] = "8970101";
    p["Imei"] = "356000000000001";
    p["BaseStationId"] = "";
    p["NetworkName"] = "Lunetra";
    p["CenterFrequency"] = 2600;
    p["SignalQuality"] = 12;
    p["SignalStrength"] = -71;
    p["ReferenceSignalQuality"] = -10.5;
    p["ReferenceSignalStrength"] = -95;
    p["TransmitPower"] = 23.0;
    p["WifiMacAddress"] = "00:11:22:33:44:55";
    p["WifiNetworkName"] = "Home";
    p["WifiBaseStationId"] = "aa:bb:cc:dd:ee:ff";
    p["WifiSignalStrength"] = -40;
    p["WifiSignalQualityPercent"] = 80;
    // The values both devices have, under the mobile device's names and with "Wifi" before them.
    struct Device
    {
        const char* prefix;
        const char *model, *firmware, *driver, *ipAddress;
        long long secondsConnected;
        double currentIn, maxIn, currentOut, maxOut;
        qlonglong sent, received;
    };
    const Device devices[] = {{"", "E3372", "22.1", "1.0", "10.0.0.7", 3725, 1.5, 20.25, 0.0, 5.0, 1234567, 1005},
        {"Wifi", "iwlwifi", "77", "6.1", "192.168.1.5", 360000, 54.0, 54.0, 1.0, 2.0, 0, 999}};
    for (const Device& d : devices) {
        const auto set = [&p, &d](const char* name, const QVariant& value) {
            p[QLatin1String(d.prefix) + QLatin1String(name)] = value;
        };
        set("ModelName", d.model);
        set("FirmwareVersion", d.firmware);
        set("DriverVersion", d.driver);
        set("IpAddress", d.ipAddress);
        set("ConnectedTime", QDateTime(kNow - System::TimeSpan(d.secondsConnected)));
        set("CurrentIncomingSpeed", d.currentIn);
        set("MaxIncomingSpeed", d.maxIn);
        set("CurrentOutgoingSpeed", d.currentOut);
        set("MaxOutgoingSpeed", d.maxOut);
        set("TotalBytesSent", d.sent);
        set("TotalBytesReceived", d.received);
    }

    const QString expected = QLatin1String(kHeader)
        + QLatin1String("\r\n"
                        "=== Mobile Broadband\r\n"
                        "\r\n"
                        " 30.  Device Name:                    E3372\r\n"
                        " 31.  Firmware Version:               22.1\r\n"
                        " 32.  Driver Version:                 1.0\r\n"
                        " 33.  State:                          Connected\r\n"
                        "\r\n"
                        " 40.  Phone Number (MSISDN):          +79001234567\r\n"
                        " 42.  IMSI:                           250011234567890\r\n"
                        " 43.  ICCID:                          8970101\r\n"
                        " 44.  IMEI:                           356000000000001\r\n"
                        "\r\n"
                        " 50.  WWAN Technology:                LTE\r\n"
                        " 51.  Network:                        Lunetra\r\n"
                        " 52.  ECGI:                           --:--:--:--:--:--\r\n"
                        " 53.  Frequency:                      2600 MHz\r\n"
                        " 54.  Signal Level (RSSI):            -71 dBm\r\n"
                        " 55.  Signal Quality (SINR):          12 dB\r\n"
                        " 56.  Transmit Power (TX Power):      23.0 dBm\r\n"
                        " 57.  Ref Signal Level (RSRP):        -95 dBm\r\n"
                        " 58.  Ref Signal Quality (RSRQ):      -10.5\r\n"
                        "\r\n"
                        " 60.  Connection Duration:            01:02:05\r\n"
                        " 61.  IP Address:                     10.0.0.7\r\n"
                        " 62.  Current Incoming Speed:         1.500 Mbps\r\n"
                        " 63.  Max Incoming Speed:             20.250 Mbps\r\n"
                        " 64.  Current Outgoing Speed:         0.000 Mbps\r\n"
                        " 65.  Max Outgoing Speed:             5.000 Mbps\r\n"
                        " 66.  Sent Data:                      1 234 567 bytes\r\n"
                        " 67.  Received Data:                  1 005 bytes\r\n"
                        "\r\n"
                        "=== Wi-Fi\r\n"
                        "\r\n"
                        " 110. Device Name:                    iwlwifi\r\n"
                        " 111. Firmware Version:               77\r\n"
                        " 112. Driver Version:                 6.1\r\n"
                        " 113. State:                          Connected\r\n"
                        "\r\n"
                        " 120. Device MAC Address:             00:11:22:33:44:55\r\n"
                        "\r\n"
                        " 130. WWAN Technology:                Wi-Fi\r\n"
                        " 131. Network:                        Home\r\n"
                        " 132. BSSID:                          aa:bb:cc:dd:ee:ff\r\n"
                        " 133. Signal Level (RSSI):            -40 dBm\r\n"
                        " 134. Signal Quality:                 80%\r\n"
                        "\r\n"
                        " 140. Connection Duration:            100:00:00\r\n"
                        " 141. IP Address:                     192.168.1.5\r\n"
                        " 142. Current Incoming Speed:         54.000 Mbps\r\n"
                        " 143. Max Incoming Speed:             54.000 Mbps\r\n"
                        " 144. Current Outgoing Speed:         1.000 Mbps\r\n"
                        " 145. Max Outgoing Speed:             2.000 Mbps\r\n"
                        " 146. Sent Data:                      0 bytes\r\n"
                        " 147. Received Data:                  999 bytes\r\n")
        + QLatin1String(kFooter);
    EXPECT_EQ(Write(s), expected);
}

TEST_F(SummaryReportTest, SectionsFollowStatesAndTechnologies)
{
    struct Case
    {
        const char* name;
        int mainState, wifiState, supported, technology;
        const char* head;
        const char* value; // null: no such line
    };
    const Case cases[] = {
        {"no network leaves the radio values empty", 3, 0, 8, 8, " 52.  CGI:", ""},
        {"no network has no dashes either", 3, 0, 8, 8, " 60.  Connection Duration:", ""},
        {"ready to connect: only the connected values stay empty", 2, 0, 8, 8, " 61.  IP Address:", ""},
        {"LTE alone names the technology", 10, 0, 2, 2, " 33.  State:", "LTE Turning Off"},
        {"two technologies are the device", 12, 0, 3, 1, " 33.  State:", "Device Off"},
        {"WiMAX and LTE show the MAC address", 12, 0, 3, 1, " 41.  Device MAC Address:", "00:aa"},
        {"WiMAX and LTE show the SIM identity", 12, 0, 3, 1, " 44.  IMEI:", "35"},
        {"WiMAX alone hides the SIM identity", 8, 0, 1, 1, " 42.  IMSI:", nullptr},
        {"WiMAX block", 8, 0, 1, 1, " 55.  Signal Quality (CINR):", "12 dB"},
        {"no LTE lines for 3G", 8, 0, 8, 8, " 57.", nullptr},
        {"other technology: no block", 8, 0, 8, 0, " 50.", nullptr},
        {"main state 0 skips to Wi-Fi", 0, 2, 8, 8, " 30.", nullptr},
        {"Wi-Fi without a network", 0, 2, 8, 8, " 113. State:", "No Network"},
        {"Wi-Fi ready: no RSSI for 127", 0, 1, 8, 8, " 133. Signal Level (RSSI):", ""},
        {"Wi-Fi ready: quality kept", 0, 1, 8, 8, " 134. Signal Quality:", "80%"},
        {"Wi-Fi ready: no network name", 0, 1, 8, 8, " 131. Network:", ""},
        {"unknown Wi-Fi state: empty text", 0, 9, 8, 8, " 113. State:", ""},
    };
    for (const Case& c : cases) {
        SummarySnapshot s = Base(3, c.mainState, c.wifiState);
        auto& p = s.properties;
        p["SupportedNetworkTechnologies"] = c.supported;
        p["NetworkTechnology"] = c.technology;
        p["MacAddress"] = "00:aa";
        p["Imei"] = "35";
        p["SignalQuality"] = 12;
        p["WifiSignalStrength"] = 127;
        p["WifiSignalQualityPercent"] = 80;
        p["WifiNetworkName"] = "Home";
        const QStringList lines = Lines(s);
        const QString value = Value(lines, QLatin1String(c.head));
        if (c.value == nullptr)
            EXPECT_TRUE(value.isNull()) << c.name << ": " << value.toStdString();
        else
            EXPECT_EQ(value, QLatin1String(c.value)) << c.name;
    }
}

TEST_F(SummaryReportTest, OtherTechnologyLeavesTwoBlankLinesBetweenIdentityAndLink)
{
    SummarySnapshot s = Base(3, 8, 0);
    s.properties["SupportedNetworkTechnologies"] = 8;
    s.properties["NetworkTechnology"] = 16;
    EXPECT_TRUE(Write(s).contains(QStringLiteral("\r\n\r\n\r\n 60.  Connection Duration:")));
}

TEST_F(SummaryReportTest, MainStateOutOfRangeAssertsAndLeavesTheStateEmpty)
{
    const QStringList lines = Lines(Base(3, 20, 0));
    EXPECT_EQ(Value(lines, QStringLiteral(" 33.  State:")), QString());
    EXPECT_EQ(asserts_.Count(QStringLiteral("Unexpected switch value: 20")), 1);
    asserts_.Take();
}

TEST(SummaryFormatTest, Durations)
{
    const std::pair<long long, const char*> cases[] = {
        {3725, "01:02:05"}, {360000, "100:00:00"}, {0, "00:00:00"}, {-65, "-00:01:05"}, {59, "00:00:59"}};
    for (const auto& c : cases)
        EXPECT_EQ(Support::FormatDuration(System::TimeSpan(c.first)), QLatin1String(c.second)) << c.first;
}

TEST(SummaryFormatTest, GroupedNumbers)
{
    const std::pair<qint64, const char*> cases[] = {{0, "0"}, {999, "999"}, {1000, "1 000"}, {1234567, "1 234 567"},
        {1005, "1 005"}, {-1234567, "-1234567"}, {std::numeric_limits<qint64>::max(), "9 223 372 036 854 775 807"}};
    for (const auto& c : cases)
        EXPECT_EQ(Support::FormatGroupedNumber(c.first), QLatin1String(c.second)) << c.first;
}

TEST(SummaryFormatTest, CredentialsInUrlsAndProxyVariablesAreHidden)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http_proxy=http://alice:S3cret@proxy:3128", "http_proxy=***@proxy:3128"},
        {"HTTPS_PROXY=bob:pw@10.0.0.1:8080\r\nnext", "HTTPS_PROXY=***@10.0.0.1:8080\r\nnext"},
        {"Proxy Server(s) :  ftp://u:p@ss@ftp.example/x", "Proxy Server(s) :  ftp://***@ftp.example/x"},
        {"\"socks5h://user:pa/ss@h:1080\" and https://x:y@z", "\"socks5h://***@h:1080\" and https://***@z"},
        // Nothing to hide: left as it is.
        {"http://proxy.example:3128/path no_proxy=localhost", "http://proxy.example:3128/path no_proxy=localhost"},
        {"mail me at someone@example.com", "mail me at someone@example.com"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Support::HideCredentials(QLatin1String(c.first)), QLatin1String(c.second)) << c.first;
}

}

namespace {

class SummarySnapshotTest : public GuiTest
{
protected:
    TestRoot root_;
};

// The snapshot copies the client's properties on the GUI thread and adds the machine's version,
// which comes from the system's files (here those of the test root).
TEST_F(SummarySnapshotTest, CopiesPropertiesAndReadsTheMachineVersion)
{
    Platform::SysInfo::UseSimulated();
    for (const auto& file : {std::make_pair("system/etc/os-release", "PRETTY_NAME=\"Test OS 12\"\n"),
             std::make_pair("system/proc/sys/kernel/osrelease", "6.3.9600-amd64\n")}) {
        QFile f(root_.File(QLatin1String(file.first)));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(f).path()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file.second);
    }
    auto* properties = new GuiUnits::GuiPropertiesUnit(QStringLiteral("Properties"));
    GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App")].AddChildUnit(properties);
    properties->SetPropertyVariant(QStringLiteral("ComputerModel"), QStringLiteral("Box 9"));

    const SummarySnapshot snapshot = Support::TakeSummarySnapshot();
    properties->SetPropertyVariant(QStringLiteral("ComputerModel"), QStringLiteral("changed"));
    Platform::Testing::Reset();

    EXPECT_EQ(snapshot.osVersion, QStringLiteral("6.3.9600"));
    EXPECT_EQ(snapshot.properties.value(QStringLiteral("ComputerModel")).toString(), QStringLiteral("Box 9"));
    EXPECT_LE(System::DateTime::Now() - snapshot.now, System::TimeSpan(5));
}

}
