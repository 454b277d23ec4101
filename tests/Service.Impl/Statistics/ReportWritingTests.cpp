#include "Statistics/ValueLists.h"
#include "Statistics/XmlElement.h"

#include "StatisticsTestSupport.h"

#include "System/Environment.h"
#include "System/RegistryUtils.h"

#include "Platform/Registry.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Tovik::Statistics;
using Tovik::System::DateTime;
using Tovik::System::StringBuilder;

TEST(XmlElementTest, ElementsWithoutContentCollapseAndChildrenAreIndented)
{
    StringBuilder b;
    b.SetIndentationUnit(QStringLiteral(" "));
    {
        XmlElement root(b, "Root", true);
        {
            XmlElement empty(b, "EmptyList", true);
        }
        {
            XmlElement value(b, "Empty", false);
            b << QString();
        }
        {
            XmlElement list(b, "List", true);
            XmlElement child(b, "Child", false);
            b << XmlElement::Escape(QStringLiteral("a<b&c>d"));
        }
    }
    EXPECT_EQ(QStringLiteral("<Root>\r\n <EmptyList/>\r\n <Empty/>\r\n <List>\r\n  "
                             "<Child>a&lt;b&amp;c&gt;d</Child>\r\n </List>\r\n</Root>\r\n"),
        b.ToString());

    StringBuilder lone;
    {
        XmlElement root(lone, "Root", true);
    }
    EXPECT_EQ(QStringLiteral("<Root/>\r\n"), lone.ToString());
}

TEST(ValueListsTest, SlotsKeepTheirPlacesBetweenCommas)
{
    struct Case
    {
        QString actual;
        const char* expected;
    } cases[] = {
        {FormatValueList(QVector<qint8>{-71, 127, -69}), "-71,,-69"},
        {FormatValueList(QVector<qint8>{127}), ""},
        {FormatValueList(QVector<qint8>{127, -70}), ",-70"},
        {FormatValueList(QVector<qint16>{-100, 127}), "-100,"},
        {FormatValueList(QVector<double>{44.0, -3.25, 1000000.0}, 44.0), ",-3.25,1e+06"},
        {FormatValueList(QVector<quint16>{65535, 12}, 65535), ",12"},
        {FormatValueList(QVector<quint16>{0, 65535}), "0,65535"},
        {FormatValueList(QVector<qint64>{-5, 5000000000LL}), "-5,5000000000"},
        {FormatAverageList(QVector<qint32>{7, 4, 9}, QVector<quint32>{2, 0, 3}), "3.5,,3"},
        {FormatAverageList(QVector<double>{0.375}, QVector<quint32>{3}), "0.125"},
        {FormatAverageList(QVector<quint32>{10, 20, 30}, QVector<quint32>{1, 2}), ""},
        {FormatMaskedValueList(QVector<quint8>{5, 6, 7}, QVector<bool>{false, true, false}), ",6,"},
        {FormatMaskedValueList(QVector<qint8>{-5, 6}, QVector<bool>{true, true}), "-5,6"},
        {FormatMaskedValueList(QVector<quint16>{1}, QVector<bool>{}), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QString::fromLatin1(c.expected), c.actual);
}

TEST(ValueListsTest, TechnologyNames)
{
    const char* names[] = {"", "WiMAX", "LTE", "2G", "3G", "CDMA2000", "Wi-Fi", "Ethernet"};
    EXPECT_EQ(QString(), ServiceStatisticsManager::GetNetworkTechnologyName(Tovik::Network::NETWORK_TECHNOLOGY(0)));
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(QString::fromLatin1(names[i]),
            ServiceStatisticsManager::GetNetworkTechnologyName(Tovik::Network::NETWORK_TECHNOLOGY(1 << (i - 1))));
}

namespace {

// The machine the reports describe, and the identity settings.
class ReportTest : public StatisticsTest
{
protected:
    void SetUp() override
    {
        StatisticsTest::SetUp();
        QDir(root_.Path()).mkpath("system/etc");
        QDir(root_.Path()).mkpath("system/proc/sys/kernel");
        QDir(root_.Path()).mkpath("system/sys/class/dmi/id");
        Write("system/etc/os-release", "NAME=Testix\nPRETTY_NAME=\"Testix 7 <lts>\"\n");
        Write("system/proc/sys/kernel/osrelease", "5.10.7-test\n");
        Write("system/sys/class/dmi/id/sys_vendor", "Acme & Sons\n");
        Write("system/sys/class/dmi/id/product_name", "Box 3\n");
        Tovik::System::Settings::SetGlobalString("InstallationId", "inst-1");
        Tovik::System::RegistryUtils::WriteStringVariable(
            HKEY_LOCAL_MACHINE, "Software\\Tovik", "MachineId", "machine-1", Tovik::System::REGISTRY_REDIRECTION_64);
        Tovik::System::Settings::SetGlobalQword(
            "FirstStartTime", quint64(DateTime::Now().AddDays(true, -3).GetValue()));
        Tovik::System::Settings::SetGlobalBoolean("AutoConnect", true);
    }
    void Write(const char* name, const char* text)
    {
        QFile f(root_.File(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QString SystemBlock(const QString& dotNet)
    {
        return QStringLiteral("<OSVersion>5.10.7</OSVersion>\r\n<OSBitness>%1</"
                              "OSBitness>\r\n<OSServicePackVersion>0.0</OSServicePackVersion>\r\n"
                              "<OSEdition>Testix 7 &lt;lts&gt;</OSEdition>\r\n<ComputerManufacturer>Acme &amp; "
                              "Sons</ComputerManufacturer>\r\n"
                              "<ComputerModel>Box 3</ComputerModel>\r\n")
                   .arg(Tovik::System::Environment::Is64BitOperatingSystem ? 64 : 32)
            + dotNet;
    }
};

}

TEST_F(ReportTest, UpdateStatisticsReportWritesThePropertyMapIndented)
{
    QVariantMap item{{"Id", "pkg&1"}, {"Type", "Package"}, {"IsNew", true}, {"Md5", "abc"}, {"Version", "1.2"}};
    QVariantList items{QVariantMap{{"Item", item}}, 42};
    QVariantMap properties{{"Items", items}, {"Count", 1}};
    StringBuilder b;
    ServiceStatisticsManager::BuildUpdateStatisticsReport(
        b, "LocalRegistryChange", properties, DateTime(false, 2026, 3, 10, 11, 0, 0));
    const QString time = DateTime(false, 2026, 3, 10, 11, 0, 0).FormatIso(true);
    EXPECT_EQ(
        QStringLiteral(
            "<UpdateStatisticsReport>\r\n <ReportTime>%1</ReportTime>\r\n <MachineId>machine-1</MachineId>\r\n"
            " <InstallationId>inst-1</InstallationId>\r\n <ProductVersion>2.3.5.4210</ProductVersion>\r\n"
            " <LocalRegistryChangeProperties>\r\n  <Count>1</Count>\r\n  <Items>\r\n   <Item>\r\n"
            "    <Id>pkg&amp;1</Id>\r\n    <IsNew>true</IsNew>\r\n    <Md5>abc</Md5>\r\n    <Type>Package</Type>\r\n"
            "    <Version>1.2</Version>\r\n   </Item>\r\n  </Items>\r\n </LocalRegistryChangeProperties>\r\n"
            "</UpdateStatisticsReport>\r\n")
            .arg(time),
        b.ToString());

    ServiceStatisticsManager::BuildUpdateStatisticsReport(
        b, "Count", QVariantMap(), DateTime(false, 2026, 3, 10, 11, 0, 0));
    EXPECT_TRUE(b.ToString().contains(" <CountProperties/>\r\n</UpdateStatisticsReport>"))
        << b.ToString().toStdString();
}

TEST_F(ReportTest, EmptyStatisticsReportHoldsTheHeadAndCollapsedLists)
{
    Platform::Registry::CreateKey(
        Platform::Registry::LocalMachine, "Software\\Microsoft\\NET Framework Setup\\NDP\\v4.0");
    Platform::Registry::CreateKey(
        Platform::Registry::LocalMachine, "Software\\Microsoft\\NET Framework Setup\\NDP\\CDF");
    Platform::Registry::CreateKey(
        Platform::Registry::LocalMachine, "Software\\Microsoft\\NET Framework Setup\\NDP\\V4");
    ServiceStatisticsManager manager(nullptr);
    StringBuilder b;
    ServiceStatisticsManager::BuildStatisticsReport(b, manager, DateTime(true, 2026, 3, 9, 0, 0, 0));
    EXPECT_EQ(
        QStringLiteral("<StatisticsReport>\r\n<ReportVersion>2.2</ReportVersion>\r\n<ReportTag>LNT2.3.5</ReportTag>\r\n"
                       "<ReportDate>2026-03-09</ReportDate>\r\n<MachineId>machine-1</"
                       "MachineId>\r\n<InstallationId>inst-1</InstallationId>\r\n")
            + SystemBlock("<DotNetVersions>\r\n<DotNetVersion>4.0</DotNetVersion>\r\n</DotNetVersions>\r\n")
            + QStringLiteral("<ProductVersion>2.3.5.4210</ProductVersion>\r\n<ProductCode>LNT</"
                             "ProductCode>\r\n<AutoConnect>1</AutoConnect>\r\n"
                             "<SilentUpdate>1</SilentUpdate>\r\n<LedTurnedOn>1</LedTurnedOn>\r\n<DaysFromFirstStart>3</"
                             "DaysFromFirstStart>\r\n"
                             "<FailedStatisticsSendingsCount>0</"
                             "FailedStatisticsSendingsCount>\r\n<MetricsInterval>300</MetricsInterval>\r\n"
                             "<Users/>\r\n<Devices/>\r\n</StatisticsReport>\r\n"),
        b.ToString());
}

TEST_F(ReportTest, StatisticsReportOfOneUserAndOneDevice)
{
    ServiceRawStatistics raw;
    VozidRawStatistics& user = raw.Users["S-1&2"];
    user.UserInstallationId = "u<1>";
    user.CurrentLanguage = "ru_RU";
    user.OpenCount_MainWindowFromShortcut = 1;
    user.OpenCount_MainWindowFromTrayIcon = 2;
    user.ButtonClicks_MainWindow_DeviceOff = 3;
    user.ButtonClicks_MainWindow_Settings = 13;
    user.MenuItemClicks_MainMenu_Open = 14;
    user.MenuItemClicks_MainMenu_Exit = 21;
    user.ButtonClicks_UpdateWindow_CheckForUpdates_Accept = 99;
    user.SumSecondsBeforeClick_ConnectFromAutoconnect = 98;
    user.OpenTicks_MainWindow = 4294967295u;
    user.OpenTicks_NetworkTab = 1999;
    raw.FailedStatisticsSendingsCount = 2;

    DeviceRawStatistics& device = raw.Devices["dev1"];
    device.NetworkTechnologies = Tovik::Network::NETWORK_TECHNOLOGY_3g | Tovik::Network::NETWORK_TECHNOLOGY_Lte;
    device.ModelName = "M&M";
    device.IsEmulated = true;
    device.SucceededScanningsCount = 4;
    device.ConnectedTime = 1999;
    device.DisconnectedTime = -1500;
    BaseStationEntry e;
    e.EntryTime = DateTime(false, 2026, 3, 9, 10, 0, 0);
    e.ExitTime = DateTime(false, 2026, 3, 9, 10, 9, 0);
    e.IpAddress = "10.0.0.2";
    e.NetworkTechnology = Tovik::Network::NETWORK_TECHNOLOGY_Lte;
    e.SamplesCount = {2, 0};
    e.SignalStrengthSum = {-141, 0};
    e.SignalQualitySum = {7, 0};
    e.ReferenceSignalStrengthSum = {-200, 0};
    e.ReferenceSignalQualitySum = {-21.0, 0};
    e.TransmitPowerSum = {3.5, 0};
    e.SignalStrengthMax = {-70, 127};
    e.SignalStrengthMin = {-71, 127};
    e.SignalQualityMax = {4, 127};
    e.SignalQualityMin = {3, 127};
    e.ReferenceSignalStrengthMax = {-99, 127};
    e.ReferenceSignalStrengthMin = {-101, 127};
    e.ReferenceSignalQualityMax = {-10.5, 127.0};
    e.ReferenceSignalQualityMin = {-10.5, 127.0};
    e.TransmitPowerMax = {2.0, 44.0};
    e.TransmitPowerMin = {1.5, 44.0};
    e.IncomingSpeedMax = {2048, 0};
    e.OutgoingSpeedMax = {512, 0};
    e.PingRttMax = {40, 65535};
    e.PingRttMin = {20, 65535};
    e.PingsCount = {4, 0};
    e.PingRttSum = {110, 0};
    e.ServiceMeterEnabled = {true, false};
    e.ServiceLevel = {4, 0};
    e.EstimatedSpeedDl = {1001, 0};
    e.CinrMinDl = {10, 0};
    e.CinrMaxDl = {20, 0};
    e.UtilRateDl = {80, 0};
    e.BytesReceivedOnStart = {100, 300};
    e.BytesSentOnStart = {10, 30};
    e.BytesReceivedOnStop = {300, 300};
    e.BytesSentOnStop = {30, 30};
    e.SignalStrengthOnIncomingSpeedMax = {-70, 127};
    e.SignalQualityOnIncomingSpeedMax = {4, 127};
    e.ReferenceSignalStrengthOnIncomingSpeedMax = {-99, 127};
    e.ReferenceSignalQualityOnIncomingSpeedMax = {-10.5, 127.0};
    e.TransmitPowerOnIncomingSpeedMax = {2.0, 44.0};
    // Speed samples and histograms are kept in the raw file only.
    e.IncomingSpeedLocalMax10Seconds = {{2048}, {}};
    e.IncomingSpeedHistograms.resize(2);
    device.BaseStations["bs1"].Entries.append(e);
    ServiceMeterRawStatistics discarding;
    discarding.Bsid = "bs1";
    discarding.Cinr = 12;
    discarding.Rssi = -60;
    discarding.TxPwr = 0.5;
    discarding.DLSpeed = 1024;
    discarding.OccurredTime = DateTime(false, 2026, 3, 9, 10, 5, 0);
    discarding.ConnectedSeconds = 300;
    discarding.ServiceLevel = 3;
    discarding.CinrMinDl = 10;
    discarding.TableVersion = 7;
    device.ServiceMeterDiscardings.append(discarding);
    NetworkEntry attempt;
    attempt.NetworkTechnology = Tovik::Network::NETWORK_TECHNOLOGY_Lte;
    attempt.Bsid = "bs1";
    attempt.Timestamp = DateTime(false, 2026, 3, 9, 9, 59, 0);
    attempt.Result = false;
    attempt.Reason = "timeout";
    device.NetworkEntries.append(attempt);

    WriteRawStatisticsFile(DateTime(true, 2026, 3, 10, 6, 0, 0), DateTime(true, 2026, 3, 11, 6, 0, 0), raw);
    ServiceStatisticsManager manager(nullptr);
    manager.Start();
    Barrier(manager);
    ASSERT_EQ(raw, manager.GetRawStatistics());
    StringBuilder b;
    ServiceStatisticsManager::BuildStatisticsReport(b, manager, DateTime(true, 2026, 3, 10, 0, 0, 0));
    manager.Stop();

    const QString text = b.ToString();
    const int users = text.indexOf("<Users>");
    ASSERT_GE(users, 0) << text.toStdString();
    EXPECT_TRUE(text.contains("<FailedStatisticsSendingsCount>2</FailedStatisticsSendingsCount>\r\n"));
    const QString expected = QStringLiteral(
        "<Users>\r\n<User>\r\n<UserSid>S-1&amp;2</UserSid>\r\n<UserInstallationId>u&lt;1&gt;</UserInstallationId>\r\n"
        "<CurrentLanguage>ru_RU</CurrentLanguage>\r\n<OpenCount_MainWindowFromShortcut>1</"
        "OpenCount_MainWindowFromShortcut>\r\n"
        "<OpenCount_MainWindowFromTrayIcon>2</"
        "OpenCount_MainWindowFromTrayIcon>\r\n<ButtonClicks_MainWindow>\r\n<DeviceOff>3</DeviceOff>\r\n"
        "<DeviceOn>0</DeviceOn>\r\n<WifiOff>0</WifiOff>\r\n<WifiOn>0</WifiOn>\r\n<Scan>0</Scan>\r\n"
        "<ConnectFromReadyToConnect>0</ConnectFromReadyToConnect>\r\n<ConnectFromAutoconnect>0</"
        "ConnectFromAutoconnect>\r\n"
        "<StartService>0</StartService>\r\n<Activation>0</Activation>\r\n<SelfCare>0</SelfCare>\r\n<Settings>13</"
        "Settings>\r\n"
        "</ButtonClicks_MainWindow>\r\n<ButtonClicks_WelcomeWindow>\r\n<SelfCare>0</SelfCare>\r\n<Register>0</"
        "Register>\r\n"
        "<CheckCoverage>0</CheckCoverage>\r\n</ButtonClicks_WelcomeWindow>\r\n<MenuItemClicks_MainMenu>\r\n<Open>14</"
        "Open>\r\n"
        "<Settings>0</Settings>\r\n<SelfCare>0</SelfCare>\r\n<WimaxOff>0</WimaxOff>\r\n<WimaxOn>0</"
        "WimaxOn>\r\n<WifiOn>0</WifiOn>\r\n"
        "<WifiWimaxOff>0</WifiWimaxOff>\r\n<Exit>21</Exit>\r\n</MenuItemClicks_MainMenu>\r\n"
        "<OpenSeconds_MainWindow>4294967</OpenSeconds_MainWindow>\r\n<OpenSeconds_NetworkTab>1</"
        "OpenSeconds_NetworkTab>\r\n"
        "<OpenSeconds_SettingsTab>0</OpenSeconds_SettingsTab>\r\n<OpenSeconds_AboutTab>0</OpenSeconds_AboutTab>\r\n</"
        "User>\r\n</Users>\r\n"
        "<Devices>\r\n<Device>\r\n<NetworkTechnologies>\r\n<NetworkTechnology>LTE</NetworkTechnology>\r\n"
        "<NetworkTechnology>3G</NetworkTechnology>\r\n</NetworkTechnologies>\r\n<DeviceId>dev1</"
        "DeviceId>\r\n<ModelName>M&amp;M</ModelName>\r\n"
        "<DriverVersion/>\r\n<FirmwareVersion/>\r\n<IsEmulated>1</IsEmulated>\r\n<FailedScanningsCount>0</"
        "FailedScanningsCount>\r\n"
        "<SucceededScanningsCount>4</SucceededScanningsCount>\r\n<FailedConnectionsCount>0</FailedConnectionsCount>\r\n"
        "<ConnectedSeconds>1</ConnectedSeconds>\r\n<DisconnectedSeconds>-1</DisconnectedSeconds>\r\n"
        "<PermissionDeniedSeconds>0</PermissionDeniedSeconds>\r\n<BaseStations>\r\n<BaseStation>\r\n<Bsid>bs1</"
        "Bsid>\r\n<Entries>\r\n"
        "<Entry>\r\n<EntryTime>2026-03-09T10:00:00.0000000Z</EntryTime>\r\n<ExitTime>2026-03-09T10:09:00.0000000Z</"
        "ExitTime>\r\n"
        "<IPAddr>10.0.0.2</IPAddr>\r\n<NetworkTechnology>LTE</NetworkTechnology>\r\n<SignalStrengthMax>-70,</"
        "SignalStrengthMax>\r\n"
        "<SignalStrengthMin>-71,</SignalStrengthMin>\r\n<SignalStrengthAvg>-70.5,</"
        "SignalStrengthAvg>\r\n<SignalQualityMax>4,</SignalQualityMax>\r\n"
        "<SignalQualityMin>3,</SignalQualityMin>\r\n<SignalQualityAvg>3.5,</SignalQualityAvg>\r\n"
        "<ReferenceSignalStrengthMax>-99,</ReferenceSignalStrengthMax>\r\n<ReferenceSignalStrengthMin>-101,</"
        "ReferenceSignalStrengthMin>\r\n"
        "<ReferenceSignalStrengthAvg>-100,</ReferenceSignalStrengthAvg>\r\n<ReferenceSignalQualityMax>-10.5,</"
        "ReferenceSignalQualityMax>\r\n"
        "<ReferenceSignalQualityMin>-10.5,</ReferenceSignalQualityMin>\r\n<ReferenceSignalQualityAvg>-10.5,</"
        "ReferenceSignalQualityAvg>\r\n"
        "<TxPwrMax>2,</TxPwrMax>\r\n<TxPwrMin>1.5,</TxPwrMin>\r\n<TxPwrAvg>1.75,</TxPwrAvg>\r\n<PingRTTMax>40,</"
        "PingRTTMax>\r\n"
        "<PingRTTMin>20,</PingRTTMin>\r\n<PingRTTAvg>27.5,</PingRTTAvg>\r\n<ULSpeedMax>512,0</"
        "ULSpeedMax>\r\n<DLSpeedMax>2048,0</DLSpeedMax>\r\n"
        "<SignalStrengthOnDLSpeedMax>-70,</SignalStrengthOnDLSpeedMax>\r\n<SignalQualityOnDLSpeedMax>4,</"
        "SignalQualityOnDLSpeedMax>\r\n"
        "<ReferenceSignalStrengthOnDLSpeedMax>-99,</ReferenceSignalStrengthOnDLSpeedMax>\r\n"
        "<ReferenceSignalQualityOnDLSpeedMax>-10.5,</ReferenceSignalQualityOnDLSpeedMax>\r\n<TxPwrOnDLSpeedMax>2,</"
        "TxPwrOnDLSpeedMax>\r\n"
        "<SM_ServiceLevel>4,</SM_ServiceLevel>\r\n<SM_EstimatedSpeedDl>1001,</"
        "SM_EstimatedSpeedDl>\r\n<SM_CinrMinDl>10,</SM_CinrMinDl>\r\n"
        "<SM_CinrMaxDl>20,</SM_CinrMaxDl>\r\n<SM_UtilRateDl>80,</SM_UtilRateDl>\r\n<BytesReceivedOnStart>100,300</"
        "BytesReceivedOnStart>\r\n"
        "<BytesSentOnStart>10,30</BytesSentOnStart>\r\n<BytesReceivedOnStop>300,300</BytesReceivedOnStop>\r\n"
        "<BytesSentOnStop>30,30</BytesSentOnStop>\r\n</Entry>\r\n</Entries>\r\n</BaseStation>\r\n</BaseStations>\r\n"
        "<ServiceMeterDiscardings>\r\n<Discarding>\r\n<Bsid>bs1</Bsid>\r\n<OccurredTime>%1</OccurredTime>\r\n"
        "<ConnectedSeconds>300</ConnectedSeconds>\r\n<Rssi>-60</Rssi>\r\n<Cinr>12</Cinr>\r\n<TxPwr>0.5</"
        "TxPwr>\r\n<ULSpeed>0</ULSpeed>\r\n"
        "<DLSpeed>1024</DLSpeed>\r\n<ULSpeedMax>0</ULSpeedMax>\r\n<DLSpeedMax>0</DLSpeedMax>\r\n<ServiceLevel>3</"
        "ServiceLevel>\r\n"
        "<DLSpeedEstimated>0</DLSpeedEstimated>\r\n<CinrMinDl>10</CinrMinDl>\r\n<CinrMaxDl>0</"
        "CinrMaxDl>\r\n<UtilRateDl>0</UtilRateDl>\r\n"
        "<TableVersion>7</TableVersion>\r\n</Discarding>\r\n</"
        "ServiceMeterDiscardings>\r\n<NetworkEntries>\r\n<NetworkEntry>\r\n"
        "<NetworkTechnology>LTE</NetworkTechnology>\r\n<Bsid>bs1</Bsid>\r\n<Timestamp>%2</Timestamp>\r\n<Result>False</"
        "Result>\r\n"
        "<Reason>timeout</Reason>\r\n</NetworkEntry>\r\n</NetworkEntries>\r\n</Device>\r\n</Devices>\r\n</"
        "StatisticsReport>\r\n")
                                 .arg(discarding.OccurredTime.FormatIso(true), attempt.Timestamp.FormatIso(true));
    EXPECT_EQ(expected, text.mid(users));

    // A 3G entry writes no reference-signal element, and one without valid meter slots no "SM_" one.
    raw.Devices["dev1"].BaseStations["bs1"].Entries[0].NetworkTechnology = Tovik::Network::NETWORK_TECHNOLOGY_3g;
    raw.Devices["dev1"].BaseStations["bs1"].Entries[0].ServiceMeterEnabled = {false, false};
    WriteRawStatisticsFile(DateTime(true, 2026, 3, 10, 6, 0, 0), DateTime(true, 2026, 3, 11, 6, 0, 0), raw);
    ServiceStatisticsManager again(nullptr);
    again.Start();
    Barrier(again);
    ServiceStatisticsManager::BuildStatisticsReport(b, again, DateTime(true, 2026, 3, 10, 0, 0, 0));
    again.Stop();
    EXPECT_FALSE(b.ToString().contains("ReferenceSignal"));
    EXPECT_FALSE(b.ToString().contains("SM_"));
    EXPECT_TRUE(b.ToString().contains("<TxPwrOnDLSpeedMax>2,</TxPwrOnDLSpeedMax>\r\n<BytesReceivedOnStart>"));
}
