#include "Facilities/BaseStationStatusManager.h"
#include "Facilities/BoostOfferManager.h"
#include "Facilities/ServiceMeterManager.h"
#include "Facilities/SignalThresholdManager.h"
#include "ServiceFacade.h"
#include "ServiceSettings.h"
#include "System/Settings.h"

#include "Platform/Http.h"

#include "LogCapture.h"
#include "LoopbackHttpServer.h"
#include "TestRoot.h"

#include <gtest/gtest.h>

using namespace Tovik::Facilities;
using Tovik::ServiceSettings;
using Tovik::Network::DEVICE_MODEL;
using Tovik::System::PlainTextProperties;
using Tovik::System::Settings;

namespace {

class FacilitiesTest : public RootedTest
{
protected:
    void SetUp() override
    {
        Settings::InitializeSettings(ServiceSettings::ProductRoot);
        // A service stopped by an earlier case leaves the process marked as stopping.
        Tovik::ServiceFacade::SetStopping(false);
    }

    // Answers with status_ and body_.
    LoopbackHttpServer::Handler Answer()
    {
        return [this](const LoopbackHttpServer::Request&) {
            LoopbackHttpServer::Response response;
            response.status = status_;
            response.body = body_;
            return response;
        };
    }

    int status_ = 200;
    QByteArray body_;
};

const DEVICE_MODEL kBeceem = Tovik::Network::DEVICE_MODEL_Beceem;

}

TEST_F(FacilitiesTest, ServiceMeterOnDefaultsAndDefaultStatus)
{
    BaseStationStatusManager status;
    ServiceMeterManager meter(&status);
    Tovik::Network::NetworkStatistics record;
    meter.UpdateServiceMeter(kBeceem, "bs1", 15, record);
    EXPECT_EQ(1025813, record.GetEstimatedSpeed());
    EXPECT_EQ(Tovik::Network::SERVICE_LEVEL_4, record.GetServiceLevel());
    EXPECT_FALSE(record.IsServiceMeterEnabled());
    EXPECT_EQ(10, record.GetServiceMeterSignalQualityMin());
    EXPECT_EQ(20, record.GetServiceMeterSignalQualityMax());
    EXPECT_EQ(80, record.GetServiceMeterUtilRateDl());

    // Below the table's first signal quality the first speed, above its last the last.
    EXPECT_EQ(409801, meter.GetSpeedForSignalQuality(-50, kBeceem));
    EXPECT_EQ(17273088, meter.GetSpeedForSignalQuality(400, kBeceem));
    EXPECT_EQ(10268401, meter.GetSpeedForSignalQuality(15, kBeceem));
    // Below the lower limit the weight is wMin; from the upper one wMax.
    meter.UpdateServiceMeter(kBeceem, "bs1", 9, record);
    EXPECT_EQ(int(meter.GetSpeedForSignalQuality(9, kBeceem) * (0.083 * 0.2)), record.GetEstimatedSpeed());
    meter.UpdateServiceMeter(kBeceem, "bs1", 20, record);
    EXPECT_EQ(int(meter.GetSpeedForSignalQuality(20, kBeceem) * (0.916 * 0.2)), record.GetEstimatedSpeed());
}

TEST_F(FacilitiesTest, ServiceLevelsCountThresholdsUpToFive)
{
    struct Case
    {
        const char* levels;
        const char* table;
        int level;
    } cases[] = {
        {"0,64000,128000,512000,5000000", "-3,1,-1000", 0},
        {"0,64000,128000,512000,5000000", "-3,1,1000", 1},
        {"0,64000,128000,512000,5000000", "-3,1,40000000", 5},
        {"0,1,2,3,4,5,6,7", "-3,1,40000000", 5},
    };
    for (const Case& c : cases) {
        Settings::SetGlobalString("SpeedLevelTable_default", c.levels);
        Settings::SetGlobalString("SignalQualitySpeedTable_default", c.table);
        Settings::SetGlobalDword("WMin_default", 1000);
        Settings::SetGlobalDword("WMax_default", 1000);
        ServiceMeterManager meter(nullptr);
        Tovik::Network::NetworkStatistics record;
        meter.UpdateServiceMeter(Tovik::Network::DEVICE_MODEL_Huawei, "bs", 15, record);
        EXPECT_EQ(c.level, int(record.GetServiceLevel())) << c.levels << " " << c.table;
    }
}

TEST_F(FacilitiesTest, SpoiledStoredTablesAreReplacedByDefaults)
{
    LogCapture log(root_.File("log.txt"));
    const QString key = Tovik::Network::DeviceModelHelper::GetDeviceModelIdSela(kBeceem);
    Settings::SetGlobalString("SignalQualitySpeedTable_" + key, "-3,5,1,2,3");
    ServiceMeterManager meter(nullptr);
    EXPECT_EQ(409801, meter.GetSpeedForSignalQuality(-3, kBeceem));
    EXPECT_EQ(ServiceSettings::DefaultSignalQualitySpeedTable,
        Settings::GetGlobalString("SignalQualitySpeedTable_" + key, ""));
    EXPECT_TRUE(log.Text().contains(
        "WARN  ServiceMeterManager: register contained spoiled data. Loading defaults for device: " + key));

    struct Case
    {
        const char* text;
        bool parses;
    } tables[] = {{"-3,2,10,20", true}, {"-3,2,10", false}, {"x,1,10", false}, {"-3,1,1a", false}, {"1,0", false}};
    for (const Case& c : tables) {
        QList<int> speeds;
        int first = 0;
        EXPECT_EQ(c.parses, ServiceMeterManager::ParseSignalQualitySpeedTable(c.text, speeds, first)) << c.text;
    }
    QList<int> levels;
    EXPECT_FALSE(ServiceMeterManager::ParseSpeedLevels("", levels));
    EXPECT_TRUE(ServiceMeterManager::ParseSpeedLevels("0,-5", levels));
    EXPECT_EQ((QList<int>{0, -5}), levels);
}

TEST_F(FacilitiesTest, ServerPropertiesSwitchTheMeterAndReplaceTables)
{
    const QString key = Tovik::Network::DeviceModelHelper::GetDeviceModelIdSela(kBeceem);
    ServiceMeterManager meter(nullptr);
    EXPECT_EQ(0, meter.GetTableVersion(kBeceem));

    meter.ProcessServerProperties(
        PlainTextProperties("disable_servicemeter=1\ncinr_min_dl=5\ncinr_table_version=9\ncinr_table=0,1,5"), kBeceem);
    EXPECT_FALSE(Settings::GetGlobalBoolean("ServiceMeterEnabled", true));
    EXPECT_EQ(0, meter.GetTableVersion(kBeceem));

    meter.ProcessServerProperties(
        PlainTextProperties("cinr_min_dl=5\ncinr_table_version=9\ncinr_table=0,2,5,7\nw_max_x1000=500"), kBeceem);
    EXPECT_TRUE(Settings::GetGlobalBoolean("ServiceMeterEnabled", false));
    EXPECT_EQ(9, meter.GetTableVersion(kBeceem));
    EXPECT_EQ(7, meter.GetSpeedForSignalQuality(1, kBeceem));
    EXPECT_EQ(500u, Settings::GetGlobalDword("WMax_" + key, 0));

    // Versioned answer without a table: the default table under the new version.
    meter.ProcessServerProperties(PlainTextProperties("cinr_table_version=10"), kBeceem);
    EXPECT_EQ(10, meter.GetTableVersion(kBeceem));
    EXPECT_EQ(409801, meter.GetSpeedForSignalQuality(-3, kBeceem));

    // A table that does not parse changes nothing stored.
    LogCapture log(root_.File("log.txt"));
    meter.ProcessServerProperties(PlainTextProperties("cinr_table_version=11\ncinr_table=1,5,1"), kBeceem);
    EXPECT_EQ(10, meter.GetTableVersion(kBeceem));
    EXPECT_TRUE(log.Text().contains("ERROR ServiceMeterManager: Signal Quality parsing failed: 1,5,1"));
}

TEST_F(FacilitiesTest, BaseStationStatusIsTheDefaultWhileRequestsAreOff)
{
    BaseStationStatusManager manager;
    Tovik::Network::NetworkStatistics record;
    record.UpdateSignal("bs1", 0, 10, -70, 50, 0);
    manager.GetBaseStationStatus(record, Tovik::Network::DeviceInfo());
    const Tovik::Network::BaseStationStatus status = manager.FindBaseStationStatus("bs1");
    EXPECT_EQ(-1, status.GetLoadStatus());
    EXPECT_EQ(10, status.GetCinrMinDl());
    EXPECT_EQ(20, status.GetCinrMaxDl());
    EXPECT_EQ(80, status.GetUtilRateDl());
    EXPECT_EQ(QString(), BaseStationStatusManager::GetDefaultBaseStationStatusServerUrl());

    Tovik::Facilities::Private::BaseStationStatusRequestHandler handler;
    EXPECT_EQ(QString(), handler.GetUrl());
    EXPECT_EQ(300, handler.GetUpdateInterval());
    Settings::SetGlobalString("NetworkStatusServerUrl", "https://bs.example/");
    Settings::SetGlobalDword("NetworkStatusServerUpdateInterval", 60);
    handler.ReloadServerSettings();
    EXPECT_EQ(QString("https://bs.example/"), handler.GetUrl());
    EXPECT_EQ(60, handler.GetUpdateInterval());
    EXPECT_TRUE(handler.IsHttpUpdatesEnabled());
}

TEST_F(FacilitiesTest, StoredThresholdsPerKeyWithFloors)
{
    struct Case
    {
        DEVICE_MODEL model;
        const char* key;
    } keys[] = {
        {Tovik::Network::DEVICE_MODEL_Intel_5150, "IntelEP"},
        {Tovik::Network::DEVICE_MODEL_Intel_5350, "IntelEP"},
        {Tovik::Network::DEVICE_MODEL_Intel_6250, "IntelKP"},
        {Tovik::Network::DEVICE_MODEL_Beceem, "Beceem"},
        {Tovik::Network::DEVICE_MODEL_Samsung_U200, "Samsung"},
        {Tovik::Network::DEVICE_MODEL_Gct, "Gct"},
        {Tovik::Network::DEVICE_MODEL_Huawei, ""},
    };
    for (const Case& c : keys)
        EXPECT_EQ(QString(c.key), SignalThresholdManager::GetThresholdKey(c.model));

    // Nothing stored: the floors.
    Tovik::Network::SignalThresholds t =
        SignalThresholdManager::GetStoredSignalThresholds(Tovik::Network::DEVICE_MODEL_Huawei);
    EXPECT_EQ(-90, t.signalStrength);
    EXPECT_EQ(15, t.signalQuality);

    ServiceSettings::SetSignalStrengthThreshold(-75, "IntelEP");
    ServiceSettings::SetSignalQualityThreshold(22, "IntelEP");
    t = SignalThresholdManager::GetStoredSignalThresholds(Tovik::Network::DEVICE_MODEL_Intel_5350);
    EXPECT_EQ(-75, t.signalStrength);
    EXPECT_EQ(22, t.signalQuality);
    // Stored transformed, never as the plain number; a stored value below the floor reads as the floor.
    EXPECT_NE(uint(-75), Settings::GetGlobalDword("SLVT_IntelEP", 0));
    EXPECT_NE(22u, Settings::GetGlobalDword("SQVT_IntelEP", 0));
    ServiceSettings::SetSignalStrengthThreshold(-120, "");
    ServiceSettings::SetSignalQualityThreshold(3, "");
    t = SignalThresholdManager::GetStoredSignalThresholds(Tovik::Network::DEVICE_MODEL_Mbn);
    EXPECT_EQ(-90, t.signalStrength);
    EXPECT_EQ(15, t.signalQuality);
}

TEST_F(FacilitiesTest, BoostOfferKeepsTextsOnlyWhileEnabled)
{
    BoostOfferManager boost;
    boost.Update(PlainTextProperties(
        "boost_enable=1\nboost_icon=i.png\nboost_text_ru=ru\nboost_text_en=en\nboost_link=l\ntariff_name=T1"));
    BoostOfferManager::Offer offer = boost.GetOffer();
    EXPECT_TRUE(offer.enabled);
    EXPECT_EQ(QString("en"), offer.textEn);
    EXPECT_EQ(QString("l"), offer.link);

    boost.Update(PlainTextProperties("boost_enable=0\nboost_icon=i.png\nboost_text_ru=ru\ntariff_name=T2"));
    offer = boost.GetOffer();
    EXPECT_FALSE(offer.enabled);
    EXPECT_EQ(QString(), offer.icon);
    EXPECT_EQ(QString(), offer.textRu);
    EXPECT_EQ(QString("T2"), offer.tariffName);

    boost.Update(PlainTextProperties());
    offer = boost.GetOffer();
    EXPECT_FALSE(offer.enabled);
    EXPECT_EQ(QString(), offer.tariffName);
}

TEST_F(FacilitiesTest, DownloadedThresholdsReplaceTheStoredOnes)
{
    const LoopbackHttpServer::Tls tls = LoopbackHttpServer::MakeLocalhostCertificate(root_.Path());
    ASSERT_FALSE(tls.IsEmpty()) << "no openssl program to make a certificate";
    LoopbackHttpServer server(Answer(), tls);
    ASSERT_TRUE(server.Valid());
    Platform::HttpRequest::SetHostCaFile("localhost", tls.certificateFile);
    Tovik::Network::DeviceInfo device;
    device.SetDeviceModel(Tovik::Network::DEVICE_MODEL_Intel_5150);
    ServiceSettings::SetSignalQualityThreshold(22, "IntelEP");

    // Each kind is compared with what was stored before: every differing line is written, the last stays.
    body_ = ("OK\r\nSIGNAL_QUALITY=20\n\nSIGNAL_STRENGTH=-80\nSIGNAL_QUALITY=25\nSIGNAL_QUALITY=22\n");
    SignalThresholdManager::DownloadSignalThresholds(server.Url("/"), device);
    ASSERT_EQ(1u, server.Requests().size());
    EXPECT_EQ(QByteArray("GET"), server.Requests()[0].method);
    EXPECT_EQ(QByteArray("/thresholds/?vendorName=Intel&modelName=EP"), server.Requests()[0].target);
    Tovik::Network::SignalThresholds t =
        SignalThresholdManager::GetStoredSignalThresholds(Tovik::Network::DEVICE_MODEL_Intel_5350);
    EXPECT_EQ(-80, t.signalStrength);
    EXPECT_EQ(25, t.signalQuality);

    // An answer not starting with OK, or a failed fetch, changes nothing.
    const struct
    {
        int status;
        const char* body;
    } refused[] = {{200, "ok\nSIGNAL_QUALITY=30\n"}, {200, "\r\n\r\n"}, {500, "OK\nSIGNAL_QUALITY=30\n"}};
    for (const auto& c : refused) {
        status_ = c.status;
        body_ = c.body;
        SignalThresholdManager::DownloadSignalThresholds(server.Url("/"), device);
        t = SignalThresholdManager::GetStoredSignalThresholds(Tovik::Network::DEVICE_MODEL_Intel_5150);
        EXPECT_EQ(25, t.signalQuality) << c.status << " " << c.body;
        EXPECT_EQ(-80, t.signalStrength) << c.status << " " << c.body;
    }
    EXPECT_EQ(4u, server.Requests().size());
    Platform::HttpRequest::SetHostCaFile("localhost", QString());
}

TEST_F(FacilitiesTest, StatusRequestAnswersAndFailuresMoveTheHandler)
{
    using Handler = Tovik::Facilities::Private::BaseStationStatusRequestHandler;
    LogCapture log(root_.File("log.txt"));
    Settings::SetGlobalString("NetworkStatusServerUrl", "https://bs.example/");
    Settings::SetGlobalDword("NetworkStatusServerUpdateInterval", 60);
    Handler handler;

    // A server-requested retry uses its own address and interval until the next answer.
    handler.ProcessRetryRequest("https://retry.example/", 15);
    EXPECT_EQ(Handler::MODE_Retry, handler.GetMode());
    EXPECT_EQ(QString("https://retry.example/"), handler.GetUrl());
    EXPECT_EQ(15, handler.GetUpdateInterval());
    handler.ProcessAnswer(-1, "https://moved.example/");
    EXPECT_EQ(Handler::MODE_Normal, handler.GetMode());
    EXPECT_EQ(QString("https://moved.example/"), Settings::GetGlobalString("NetworkStatusServerUrl", ""));
    EXPECT_EQ(60u, Settings::GetGlobalDword("NetworkStatusServerUpdateInterval", 0)) << "no interval in the answer";
    handler.ProcessAnswer(120, "https://moved.example/");
    EXPECT_EQ(120, handler.GetUpdateInterval());
    EXPECT_EQ(120u, Settings::GetGlobalDword("NetworkStatusServerUpdateInterval", 0));

    // A 503 stops the requests; the third failure in a row restores the built-in server.
    handler.ProcessFailure(503);
    handler.ProcessFailure(404);
    EXPECT_EQ(2, handler.GetFailCount());
    EXPECT_FALSE(handler.IsHttpUpdatesEnabled());
    EXPECT_EQ(Handler::MODE_AfterFailure, handler.GetMode());
    EXPECT_EQ(QString("https://moved.example/"), handler.GetUrl());
    handler.ProcessFailure(500);
    EXPECT_EQ(0, handler.GetFailCount());
    EXPECT_EQ(QString(), handler.GetUrl());
    EXPECT_EQ(300, handler.GetUpdateInterval());
    EXPECT_EQ(QString(), Settings::GetGlobalString("NetworkStatusServerUrl", "x"));
    EXPECT_EQ(300u, Settings::GetGlobalDword("NetworkStatusServerUpdateInterval", 0));
    EXPECT_TRUE(
        log.Text().contains("Base station status request failed. Number of fails = 2, HTTP updates enabled = False"));
    EXPECT_TRUE(
        log.Text().contains("Switching to default update base station settings: Url = , update_interval = 300 sec"));

    handler.ReloadServerSettings();
    EXPECT_TRUE(handler.IsHttpUpdatesEnabled());
}

TEST_F(FacilitiesTest, StatusRequestUrlsPerTechnologyWithEncodedIdentities)
{
    using namespace Tovik::Network;
    DeviceInfo device;
    device.SetDeviceModel(DEVICE_MODEL_Beceem);
    device.SetMacAddress("00:1e:aa");
    device.SetImei("35&x=1");
    device.SetIccid("8970");
    device.SetImsi("250 01");
    const QString tail = "&tx_power10=125&model_name=" + DeviceModelHelper::GetDeviceModelIdSela(DEVICE_MODEL_Beceem)
        + "&cinr_table_version=7&product_version=2.3.5.4210&os_name=Windows";
    const struct
    {
        DEVICE_CONNECTION_MODE mode;
        const char* base;
        const char* ip;
        const char* expected;
    } cases[] = {
        {DEVICE_CONNECTION_MODE_Wimax, "https://bs.example", "",
            "https://bs.example/bs_status?action=set_device_status&mac=001eaa&bsid=25001%2352&dl_rssi=-70&dl_cinr=12"},
        {DEVICE_CONNECTION_MODE_Lte, "https://bs.example/x/", "10.0.0.1",
            "https://bs.example/x/"
            "bs_status?action=set_device_status&imei=35%26x%3D1&iccid=8970&imsi=250%2001&ecgi=250%3A01%2352"
            "&dl_rssi=-70&dl_sinr=12&dl_rsrp=-95&dl_rsrq10=-105"},
        {DEVICE_CONNECTION_MODE_Umts, "", "",
            "bs_status?action=set_device_status&imei=35%26x%3D1&iccid=8970&imsi=250%2001&cgi=250%3A01%2352&dl_rssi=-"
            "70"},
        {DEVICE_CONNECTION_MODE_Unknown, "https://bs.example/", "",
            "https://bs.example/bs_status?action=set_device_status"},
    };
    for (const auto& c : cases) {
        NetworkStatistics record;
        record.UpdateConnectionMode(
            c.mode, DEVICE_CONNECTION_MODE_PREFERENCE_Unknown, DEVICE_REGISTRATION_STATUS_RegisteredHome);
        record.UpdateSignal("250:01#52", 0, 12, -70, 50, 12.59);
        record.UpdateReferenceSignalValues(-10.56, -95);
        record.UpdateIpAddress(c.ip);
        record.InternalSetCurrentIncomingSpeed(1.5);
        const QString url = BaseStationStatusManager::BuildStatusRequestUrl(c.base, record, device, 7);
        EXPECT_TRUE(url.startsWith(c.expected + tail)) << url.toStdString();
        EXPECT_TRUE(url.contains("&dl_speed=1536&ul_speed=0")) << url.toStdString();
        EXPECT_EQ(QString(c.ip).isEmpty(), !url.endsWith(QString("&ip=") + c.ip)) << url.toStdString();
    }
}

TEST_F(FacilitiesTest, StatusRequestsFillTheCacheAndFailuresFallBack)
{
    using namespace Tovik::Network;
    const LoopbackHttpServer::Tls tls = LoopbackHttpServer::MakeLocalhostCertificate(root_.Path());
    ASSERT_FALSE(tls.IsEmpty()) << "no openssl program to make a certificate";
    LoopbackHttpServer server(Answer(), tls);
    ASSERT_TRUE(server.Valid());
    Platform::HttpRequest::SetHostCaFile("localhost", tls.certificateFile);
    Settings::SetGlobalString("NetworkStatusServerUrl", server.Url("/"));
    DeviceInfo device;
    device.SetImei("35");
    NetworkStatistics record;
    record.UpdateConnectionMode(DEVICE_CONNECTION_MODE_Lte, DEVICE_CONNECTION_MODE_PREFERENCE_Unknown,
        DEVICE_REGISTRATION_STATUS_RegisteredHome);
    record.UpdateSignal("25001", 0, 12, -70, 50, 0);
    {
        BaseStationStatusManager manager;
        body_ = ("bs_status=2\nupdate_interval=120\ncinr_min_dl=3\n");
        manager.StatusRequestRoutine(server.Url("/"), device, record);
        ASSERT_EQ(1u, server.Requests().size());
        EXPECT_TRUE(server.Requests()[0].target.startsWith(
            "/bs_status?action=set_device_status&imei=35&iccid=&imsi=&ecgi=25001&"))
            << server.Requests()[0].target.toStdString();
        BaseStationStatus status = manager.FindBaseStationStatus("25001");
        EXPECT_EQ(2, status.GetLoadStatus());
        EXPECT_EQ(3, status.GetCinrMinDl());
        EXPECT_EQ(20, status.GetCinrMaxDl());
        EXPECT_EQ(QString("35"), status.GetImei());
        EXPECT_EQ(120u, Settings::GetGlobalDword("NetworkStatusServerUpdateInterval", 0));

        // Switched on, a status younger than the interval is not asked for again.
        manager.SetStatusRequestsEnabled(true);
        manager.ReloadServerSettings();
        manager.GetBaseStationStatus(record, device);
        record.UpdateSignal("25002", 0, 12, -70, 50, 0);
        manager.GetBaseStationStatus(record, device);
        ASSERT_TRUE(server.WaitForRequests(2, 30000));
    }
    EXPECT_EQ(2u, server.Requests().size());
    EXPECT_TRUE(server.Requests()[1].target.contains("&ecgi=25002&"));

    // Failed requests are not cached; the third in a row restores the built-in server.
    status_ = 500;
    BaseStationStatusManager manager;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(server.Url("/"), Settings::GetGlobalString("NetworkStatusServerUrl", ""));
        manager.StatusRequestRoutine(server.Url("/"), device, record);
    }
    EXPECT_EQ(QString(), Settings::GetGlobalString("NetworkStatusServerUrl", "x"));
    EXPECT_EQ(300u, Settings::GetGlobalDword("NetworkStatusServerUpdateInterval", 0));
    EXPECT_EQ(-1, manager.FindBaseStationStatus("25002").GetLoadStatus());
    Platform::HttpRequest::SetHostCaFile("localhost", QString());
}
