#include "LinkFixture.h"
#include "ServiceUnitEvents.h"

#include "Communication/RemoteInvoker.h"
#include "GuiUnits/GuiActionUnit.h"
#include "System/Environment.h"
#include "System/Lock.h"

#include "Platform/Event.h"
#include "Platform/Pipes.h"

#include "ClockStepper.h"

#include <mutex>

using namespace Tovik;
using namespace Tovik::Network;
using Tovik::Communication::PipeProtocol;
using Tovik::Communication::Protocol;
using Tovik::Communication::RemoteInvoker;
using Tovik::Communication::ServiceProxy;
using Tovik::System::Delegate;

namespace {

// The service's end of the vozid pipe: records the operations it is sent and sends callbacks.
class FakeService : public RemoteInvoker
{
public:
    explicit FakeService(const QSharedPointer<Protocol>& link)
    {
        link->SetDisposedDelegate(Delegate<void()>(this, &FakeService::Ended));
        SetProtocol(link);
        link->Start();
    }
    // The link may outlive this object elsewhere, so its receive thread is waited for: it runs
    // this object's callbacks until its loop ends.
    ~FakeService() override
    {
        if (Protocol* link = GetProtocol()) {
            link->Disconnect();
            ended_.Wait(10000);
        }
        SetProtocol(QSharedPointer<Protocol>());
    }

    QStringList Calls()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }
    // Makes the receive thread stop at the next "StartScanning" until Release: the service
    // reads nothing meanwhile.
    void StallOnScan() { stall_ = Platform::Event::Create(true); }
    void Release() { stall_.Set(); }
    void Drop() { GetProtocol()->Disconnect(); }

protected:
    void InitCallbacks() override
    {
        RegisterCallback(QStringLiteral("InitializeConnection"), nullptr, &FakeService::InitializeConnection);
        RegisterCallback(QStringLiteral("SetAutoConnect"), nullptr, &FakeService::SetAutoConnect);
        RegisterCallback(QStringLiteral("StartScanning"), nullptr, &FakeService::StartScanning);
        RegisterCallback(QStringLiteral("EnterDevicePassword"), nullptr, &FakeService::EnterDevicePassword);
        RegisterCallback(QStringLiteral("UpdateVozidStatistics"), nullptr, &FakeService::UpdateVozidStatistics);
    }

private:
    void InitializeConnection(QString version, unsigned int session, QString sid, bool console)
    {
        Record(QStringLiteral("InitializeConnection %1 %2 %3 %4").arg(version).arg(session).arg(sid).arg(console));
    }
    void SetAutoConnect(bool value) { Record(QStringLiteral("SetAutoConnect %1").arg(value)); }
    void StartScanning()
    {
        if (stall_.IsValid())
            stall_.Wait(-1);
        Record(QStringLiteral("StartScanning"));
    }
    void EnterDevicePassword(QString password) { Record(QStringLiteral("EnterDevicePassword ") + password); }
    void UpdateVozidStatistics(Statistics::VozidRawStatistics) { Record(QStringLiteral("UpdateVozidStatistics")); }
    void Record(const QString& call)
    {
        std::lock_guard<std::mutex> guard(lock_);
        calls_ << call;
    }

    void Ended() { ended_.Set(); }

    std::mutex lock_;
    QStringList calls_;
    Platform::Event stall_;
    Platform::Event ended_ = Platform::Event::Create(true);
};

class ServiceLinkTest : public LinkTest
{
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        pipe_ = QStringLiteral("LinkTest_") + QUuid::createUuid().toString(QUuid::Id128);
        ServiceProxy::SetPipeName(pipe_);
        ServiceProxy::SetServiceUserId(::geteuid());
        PipeProtocol::StartListening(pipe_, Delegate<void(QSharedPointer<Protocol>)>(this, &ServiceLinkTest::Accept));
    }
    void TearDown() override
    {
        ServiceProxy::TryDisconnect();
        PipeProtocol::StopListening(pipe_);
        {
            std::lock_guard<std::mutex> guard(lock_);
            services_.clear();
        }
        LinkTest::TearDown();
    }
    void Accept(QSharedPointer<Protocol> link)
    {
        std::lock_guard<std::mutex> guard(lock_);
        services_ << QSharedPointer<FakeService>::create(link);
    }
    QSharedPointer<FakeService> Service(int index = -1)
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (services_.isEmpty())
            return QSharedPointer<FakeService>();
        return index < 0 ? services_.last() : services_.value(index);
    }
    int Connections()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return services_.size();
    }
    // Connected, with the handshake received by the service end of this new connection (an
    // earlier connection's end already holds one).
    void Connect()
    {
        const int before = Connections();
        ServiceProxy::TryConnect(true);
        ASSERT_TRUE(Connected());
        ASSERT_TRUE(WaitFor([&] { return Connections() > before && !Service()->Calls().isEmpty(); }));
    }

    QString pipe_;
    std::mutex lock_;
    QList<QSharedPointer<FakeService>> services_;
};

}

// The handshake opens every connection, once; a connected proxy opens nothing more.
TEST_F(ServiceLinkTest, HandshakeOnceWithTheProcessIdentity)
{
    Connect();
    ServiceProxy* proxy = ServiceProxy::GetInstance();
    EXPECT_EQ(Service()->Calls(),
        QStringList{QStringLiteral("InitializeConnection %1 %2 %3 %4")
                        .arg(QLatin1String(ServiceProxy::BuildVersion))
                        .arg(proxy->GetSessionId())
                        .arg(proxy->GetUserSid())
                        .arg(System::Environment::CurrentSessionHasConsoleAccess())});
    EXPECT_FALSE(proxy->GetUserSid().isEmpty());
    EXPECT_TRUE(Log().contains(QStringLiteral("ServiceProxy: Connected to the service")));

    ServiceProxy::TryConnect(true);
    EXPECT_EQ(proxy, ServiceProxy::GetInstance());
    EXPECT_EQ(1, Connections());
    EXPECT_EQ(1, Log().count(QStringLiteral("Connected to the service")));
}

// Operations reach the service in the order sent; the synchronous form returns with the reply.
TEST_F(ServiceLinkTest, OperationsArriveInOrderWithTheirArguments)
{
    Connect();
    {
        System::Lock guard(ServiceProxy::SyncRoot);
        ServiceProxy::GetInstance()->InvokeAsync_SetAutoConnect(true);
        ServiceProxy::GetInstance()->InvokeAsync_EnterDevicePassword(QStringLiteral("1234"));
        ServiceProxy::GetInstance()->InvokeAsync_StartScanning();
    }
    EXPECT_TRUE(ServiceProxy::SendVozidStatistics(Statistics::VozidRawStatistics()));
    const Communication::RemoteResult<void> result = ServiceProxy::GetShared()->Invoke_SetAutoConnect(false);
    EXPECT_TRUE(result.sent);
    EXPECT_TRUE(result.succeeded);
    EXPECT_EQ(Service()->Calls().mid(1),
        (QStringList{"SetAutoConnect 1", "EnterDevicePassword 1234", "StartScanning", "UpdateVozidStatistics",
            "SetAutoConnect 0"}));
}

// No service: nothing is kept, and only an attempt that asks for it shows the service stopped.
TEST_F(ServiceLinkTest, NoServiceReportsStoppedOnlyWhenAsked)
{
    ServiceProxy::SetPipeName(QStringLiteral("NobodyListens"));
    ServiceProxy::TryConnect(false);
    EXPECT_FALSE(Connected());
    QCoreApplication::processEvents();
    EXPECT_FALSE(Property("AppState").isValid());
    EXPECT_FALSE(ServiceProxy::SendVozidStatistics(Statistics::VozidRawStatistics()));

    ServiceProxy::TryConnect(true);
    ASSERT_TRUE(WaitFor([&] { return Property("AppState") == QVariant(1); }));
    EXPECT_EQ(Changed(), (QStringList{"AppState", "MainState", "WifiState", "FixedState"}));
    ServiceProxy::TryDisconnect();
    EXPECT_FALSE(Log().contains(QStringLiteral("Disconnected")));
}

// The service's end going away clears the instance and shows the service stopped; mirrored values
// other than the states stay, and a later attempt connects anew.
TEST_F(ServiceLinkTest, BrokenPipeShowsTheServiceStoppedAndReconnects)
{
    Connect();
    Service()->InvokeAsync(QStringLiteral("SetPhoneNumber"), QStringLiteral("+70001112233"));
    Service()->InvokeAsync(QStringLiteral("SetWifiState"), WIFI_STATE(3));
    Service()->InvokeAsync(QStringLiteral("SetState"), STATE(7));
    ASSERT_TRUE(WaitFor([&] { return Property("MainState") == QVariant(7); }));
    EXPECT_EQ(Property("AppState"), QVariant(3));

    Service()->Drop();
    ASSERT_TRUE(WaitFor([&] { return !Connected(); }));
    ASSERT_TRUE(WaitFor([&] { return Property("AppState") == QVariant(1); }));
    EXPECT_EQ(Property("MainState"), QVariant(0));
    EXPECT_EQ(Property("WifiState"), QVariant(0));
    EXPECT_EQ(Property("PhoneNumber"), QVariant(QStringLiteral("+70001112233")));
    EXPECT_TRUE(Log().contains(QStringLiteral("ServiceProxy: Disconnected from the service")));

    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_EQ(2, Connections());
    Service()->InvokeAsync(QStringLiteral("SetState"), STATE(0));
    ASSERT_TRUE(WaitFor([&] { return Property("AppState") == QVariant(3); }));
}

// An orderly disconnect closes the pipe without showing the service stopped.
TEST_F(ServiceLinkTest, DisconnectDropsTheLinkQuietly)
{
    Connect();
    ServiceProxy::TryDisconnect();
    EXPECT_FALSE(Connected());
    ASSERT_TRUE(WaitFor([&] { return Service()->GetProtocol() == nullptr || !Connected() == true; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(Property("AppState").isValid());
    EXPECT_EQ(1, Log().count(QStringLiteral("ServiceProxy: Disconnected from the service")));
    ServiceProxy::TryDisconnect();
    EXPECT_EQ(1, Log().count(QStringLiteral("ServiceProxy: Disconnected from the service")));
}

// A call that cannot be decoded ends the link as a whole: none of it reaches the properties, and
// the log names the call and its size, not its bytes.
TEST_F(ServiceLinkTest, UndecodableCallEndsTheLinkAndLogsNoBytes)
{
    Connect();
    Service()->InvokeAsync(QStringLiteral("SetSettings"), true, true, true);
    ASSERT_TRUE(WaitFor([&] { return !Connected(); }));
    ASSERT_TRUE(WaitFor([&] { return Property("AppState") == QVariant(1); }));
    EXPECT_FALSE(Property("IsAutoConnectEnabled").isValid());
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("Cannot deserialize callback for SetSettings!!! Data: 3 bytes")))
        << log.toStdString();
}

// A service that stops reading cannot hold a caller: the write is given up after the bounded
// time and the link is closed.
TEST_F(ServiceLinkTest, CallsWithResultGiveUpOnAServiceThatStopsReading)
{
    Connect();
    Service()->StallOnScan();
    {
        System::Lock guard(ServiceProxy::SyncRoot);
        ServiceProxy::GetInstance()->InvokeAsync_StartScanning();
        // Enough to fill the pipe's buffers while the service reads nothing.
        const QString filler(64 * 1024, QLatin1Char('x'));
        for (int i = 0; i < 64; ++i)
            ServiceProxy::GetInstance()->InvokeAsync_EnterDevicePassword(filler);
    }
    Platform::Clock::UseSimulated(1000);
    bool sent = true;
    const int steps =
        ClockStepper::Run([&] { sent = ServiceProxy::SendVozidStatistics({}); }, ServiceProxy::CallTimeoutMs);
    EXPECT_GE(steps, 1);
    EXPECT_FALSE(sent);
    Service()->Release();
    ASSERT_TRUE(WaitFor([&] { return !Connected(); }));
    // The link is dropped before the GUI is told; the receive thread must be done with the GUI
    // invoker before the fixture frees it.
    ASSERT_TRUE(WaitFor([&] { return Property("AppState") == QVariant(1); }));
    EXPECT_TRUE(Log().contains(QStringLiteral("ServiceProxy: The peer read nothing for 5000 ms")));
}

// Callbacks keep coming while the client drops and makes its link: nothing runs against a proxy
// that is gone, and each handled state is one the service sent, after those of the links before.
// Every other round drops the link only once the GUI has handled some of that round's flood, the
// rest of which is still in flight; the others drop it at once, before anything may have been read.
TEST_F(ServiceLinkTest, FloodWhileDisconnectingAndReconnecting)
{
    // Round r sends 2r and 2r + 1 by turns, so each state handled is a change the log shows.
    const auto states = [this] {
        QList<int> values;
        for (const CallLog::Call& call : log_.Calls())
            if (call.args.value(0) == QVariant(QStringLiteral("MainState")))
                values << call.args.value(1).toInt();
        return values;
    };
    const int rounds = 8;
    for (int round = 0; round < rounds; ++round) {
        Connect();
        const QSharedPointer<FakeService> service = Service();
        for (int i = 0; i < 200; ++i) {
            service->InvokeAsync(QStringLiteral("SetState"), STATE(2 * round + i % 2));
            service->InvokeAsync(QStringLiteral("SetBalance"), QString::number(i), System::DateTime::Now());
        }
        if (round % 2 == 1) {
            ASSERT_TRUE(WaitFor([&] { return !states().isEmpty() && states().last() / 2 == round; }))
                << "round " << round;
        }
        QCoreApplication::processEvents();
        ServiceProxy::TryDisconnect();
    }
    QCoreApplication::processEvents();
    const QList<int> handled = states();
    ASSERT_FALSE(handled.isEmpty());
    for (int i = 0; i < handled.size(); ++i) {
        EXPECT_TRUE(handled[i] >= 0 && handled[i] < 2 * rounds) << handled[i];
        if (i > 0) {
            EXPECT_LE(handled[i - 1] / 2, handled[i] / 2) << "state " << i;
        }
    }
    EXPECT_EQ(Property("AppState"), QVariant(3));
}

namespace {

struct SignalCase
{
    int quality;
    int strength;
    double referenceQuality;
    int referenceStrength;
    double transmitPower;
    // The five properties afterwards; invalid: absent.
    QVariantList expected;
};

NetworkStatistics Signal(const SignalCase& c)
{
    NetworkStatistics s;
    s.UpdateSignal(QStringLiteral("cell-1"), 1800, c.quality, c.strength, 60, c.transmitPower);
    s.UpdateReferenceSignalValues(c.referenceQuality, c.referenceStrength);
    s.UpdateConnectionMode(
        DEVICE_CONNECTION_MODE_Lte, DEVICE_CONNECTION_MODE_PREFERENCE_LtePreferred, DEVICE_REGISTRATION_STATUS(1));
    s.UpdateNetworkInfo(QStringLiteral("Operator"), 25001u);
    s.SetTotalBytes(1, 2, 3, 4, 5, 6);
    return s;
}

}

// The markers of "no figure" make the main device's signal properties absent; the same values
// elsewhere, and real figures, are stored in their types.
TEST_F(ServiceLinkTest, StatisticsMirrorRemovesTheNoValueMarkers)
{
    Connect();
    const char* names[] = {
        "SignalQuality", "SignalStrength", "ReferenceSignalQuality", "ReferenceSignalStrength", "TransmitPower"};
    const SignalCase cases[] = {
        {127, -70, 127.0, 127, 44.0, {QVariant(), -70, QVariant(), QVariant(), QVariant()}},
        {10, 127, -12.5, -95, 127.0, {10, QVariant(), -12.5, -95, 127.0}},
        {127, 127, 127.0, 127, 44.0, {QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}},
    };
    for (const SignalCase& c : cases) {
        log_.Clear();
        Service()->InvokeAsync(QStringLiteral("SetNetworkStatisticsMain"), Signal(c));
        Service()->InvokeAsync(QStringLiteral("SetPhoneNumber"), QString::number(c.quality));
        ASSERT_TRUE(WaitFor([&] { return Property("PhoneNumber") == QVariant(QString::number(c.quality)); }));
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(Property(names[i]), c.expected[i]) << names[i] << " quality " << c.quality;
            EXPECT_EQ(properties_->HasProperty(QLatin1String(names[i])), c.expected[i].isValid()) << names[i];
        }
    }
    EXPECT_EQ(QString::fromLatin1(Property("TotalBytesReceivedToday").typeName()), QStringLiteral("qlonglong"));
    EXPECT_EQ(Property("TotalBytesSentThisYear"), QVariant(qlonglong(6)));
    EXPECT_EQ(Property("NetworkTechnology"), QVariant(int(NETWORK_TECHNOLOGY_Lte)));
    EXPECT_EQ(Property("NetworkId"), QVariant(uint(25001)));
    EXPECT_EQ(Property("TrafficSampleDate"), QVariant(QDateTime(System::DateTime::Now().GetDate(true))));

    // Removing what is absent changes nothing; the Wi-Fi device's strength keeps its marker.
    log_.Clear();
    NetworkStatistics wifi;
    wifi.UpdateSignal(QString(), 0, 127, 127, 0, 44.0);
    Service()->InvokeAsync(QStringLiteral("SetNetworkStatisticsMain"), Signal(cases[2]));
    Service()->InvokeAsync(QStringLiteral("SetNetworkStatisticsWifi"), wifi);
    ASSERT_TRUE(WaitFor([&] { return Property("WifiSignalStrength") == QVariant(127); }));
    for (const char* name : names)
        EXPECT_FALSE(Changed().contains(QLatin1String(name))) << name;
}

// Device records go to their own role's properties; an unchanged record changes nothing.
TEST_F(ServiceLinkTest, DeviceInfoMirrorWritesOnlyWhatChanged)
{
    Connect();
    DeviceInfo main;
    main.SetSupportedNetworkTechnologies(NETWORK_TECHNOLOGY_Lte | NETWORK_TECHNOLOGY_3g);
    main.SetImei(QStringLiteral("356938035643809"));
    main.SetIccid(QStringLiteral("8970101234567890123"));
    main.SetImsi(QStringLiteral("250011234567890"));
    main.SetModelName(QStringLiteral("M-100"));
    Service()->InvokeAsync(QStringLiteral("SetDeviceInfoMain"), main);
    Service()->InvokeAsync(QStringLiteral("SetDeviceName"), QStringLiteral("sync"));
    ASSERT_TRUE(WaitFor([&] { return Property("TrayDeviceName") == QVariant(QStringLiteral("sync")); }));
    EXPECT_EQ(QString::fromLatin1(Property("SupportedNetworkTechnologies").typeName()),
        QStringLiteral("QFlags<Tovik::Network::NETWORK_TECHNOLOGY>"));
    EXPECT_EQ(Property("SupportedNetworkTechnologies").value<NetworkTechnologies>(),
        NETWORK_TECHNOLOGY_Lte | NETWORK_TECHNOLOGY_3g);
    EXPECT_EQ(Property("ShortDeviceId"), QVariant(QStringLiteral("3456789012")));
    EXPECT_EQ(Property("ModelName"), QVariant(QStringLiteral("M-100")));

    log_.Clear();
    main.SetImsi(QStringLiteral("250019999999999"));
    Service()->InvokeAsync(QStringLiteral("SetDeviceInfoMain"), main);
    DeviceInfo fixed;
    fixed.SetModelName(QStringLiteral("eth0"));
    Service()->InvokeAsync(QStringLiteral("SetDeviceInfoFixed"), fixed);
    Service()->InvokeAsync(QStringLiteral("SetDeviceName"), QStringLiteral("again"));
    ASSERT_TRUE(WaitFor([&] { return Property("TrayDeviceName") == QVariant(QStringLiteral("again")); }));
    EXPECT_EQ(Changed(),
        (QStringList{"Imsi", "FixedDriverVersion", "FixedModelName", "FixedFirmwareVersion", "FixedMacAddress",
            "FixedAvailableAdapters", "FixedCurrentAdapterId", "IsFixedAdapterAutoSelected", "TrayDeviceName"}));
    EXPECT_EQ(Property("FixedAvailableAdapters"), QVariant(QVariantMap()));
    EXPECT_EQ(Property("ModelName"), QVariant(QStringLiteral("M-100")));
}

// "AppState" goes first; a repeated state, and a stop over a stop, run no handler.
TEST_F(ServiceLinkTest, StateMirrorRunsHandlersOnChangesOnly)
{
    Connect();
    log_.Clear();
    Service()->InvokeAsync(QStringLiteral("SetState"), STATE(4));
    Service()->InvokeAsync(QStringLiteral("SetState"), STATE(4));
    Service()->InvokeAsync(QStringLiteral("SetSettings"), true, false, true, false);
    // Settings the GUI has not taken yet would be replaced by the next ones.
    ASSERT_TRUE(WaitFor([&] { return Property("IsAutoConnectEnabled") == QVariant(true); }));
    Service()->InvokeAsync(QStringLiteral("SetSettings"), false, false, true, false);
    ASSERT_TRUE(WaitFor([&] { return Property("IsAutoConnectEnabled") == QVariant(false); }));
    EXPECT_EQ(Changed(),
        (QStringList{"AppState", "MainState", "IsAutoConnectEnabled", "IsLedEnabled", "IsSilentUpdateEnabled",
            "IsPreferWifiEnabled", "IsAutoConnectEnabled"}));

    Service()->Drop();
    ASSERT_TRUE(WaitFor([&] { return Property("AppState") == QVariant(1); }));
    log_.Clear();
    ServiceProxy::SetPipeName(QStringLiteral("NobodyListens"));
    ServiceProxy::TryConnect(true);
    // The stop posted by this attempt runs before the one posted after it.
    invoker_->Invoke(Delegate<void()>([] {}));
    ASSERT_TRUE(WaitFor([&] { return Log().count(QStringLiteral("ServiceProxy::SetServiceStopped()")) == 2; }));
    EXPECT_EQ(Changed(), QStringList());
    EXPECT_EQ(Property("IsSilentUpdateEnabled"), QVariant(true));
}

// A pipe under the service's name whose socket belongs to another user is not the service:
// nothing is sent to it and the service shows as stopped.
TEST_F(ServiceLinkTest, PipeOfAnotherUserIsNotTrusted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to give the socket to another user";
    ASSERT_EQ(::chown(QFile::encodeName(Platform::Pipes::PathOf(pipe_)).constData(), 65534, 65534), 0);
    ServiceProxy::TryConnect(true);
    EXPECT_FALSE(Connected());
    ASSERT_TRUE(WaitFor([&] { return Property("AppState") == QVariant(1); }));
    EXPECT_TRUE(Log().contains(QStringLiteral("is not the service; dropped")));
    if (const QSharedPointer<FakeService> service = Service()) {
        EXPECT_EQ(service->Calls(), QStringList());
    }
}

// The update reports as a service sends them: decoded on the receive thread, written into
// "App.Update.Properties" and raised under "App.Update.Events" on the GUI thread, in order.
TEST_F(ServiceLinkTest, UpdateReportsReachTheUpdateUnits)
{
    Communication::ServiceUnitEvents events(nullptr, nullptr);
    ServiceProxy::SetEvents(&events);
    auto* update = new GuiUnits::GuiPropertiesUnit(QStringLiteral("Properties"));
    GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App.Update")].AddChildUnit(update);
    GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App.Update.Events.UpdateResultChanged")].AddChildUnit(
        new GuiUnits::GuiActionUnit(QStringLiteral("Recorder"), log_.Unit(QStringLiteral("result"))));
    GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App.Update.Actions")].AddChildUnit(
        new GuiUnits::GuiActionUnit(QStringLiteral("InstallUpdate"), log_.Unit(QStringLiteral("install"))));
    Connect();
    const QDateTime checked(QDate(2026, 7, 8), QTime(9, 10, 11), Qt::UTC);
    Service()->InvokeAsync(QStringLiteral("SetDownloadUpdateProgress"), 55);
    Service()->InvokeAsync(QStringLiteral("SetLastCheckUpdateAvailable"), true, Update::UPDATE_TYPE_Application,
        System::DateTime(checked), QStringLiteral("2.3.5"), QStringLiteral("2.4.0"), DEVICE_MODEL_Intel_5150);
    Service()->InvokeAsync(QStringLiteral("ProcessUpdateResult"), Update::UPDATE_RESULT_UpdateReadyToInstall);
    Service()->InvokeAsync(
        QStringLiteral("InstallUpdate"), QStringLiteral("/var/tmp/setup"), QStringLiteral("setup.run"), false);
    ASSERT_TRUE(WaitFor([&] { return log_.Names().contains(QStringLiteral("install")); })) << Log().toStdString();
    EXPECT_EQ(log_.Calls(),
        (QList<CallLog::Call>{{QStringLiteral("result"), {QVariant(6)}},
            {QStringLiteral("install"), {QStringLiteral("/var/tmp/setup"), QStringLiteral("setup.run"), false}}}));
    EXPECT_EQ(update->GetPropertyVariant(QStringLiteral("DownloadUpdateProgress")), QVariant(55));
    EXPECT_EQ(update->GetPropertyVariant(QStringLiteral("UpdateType")), QVariant(1));
    EXPECT_EQ(update->GetPropertyVariant(QStringLiteral("UpdateCheckTime")).toDateTime(), checked);
    EXPECT_EQ(update->GetPropertyVariant(QStringLiteral("UpdateNewVersion")), QVariant(QStringLiteral("2.4.0")));
    EXPECT_EQ(update->GetPropertyVariant(QStringLiteral("UpdateDeviceModel")),
        QVariant(DeviceModelHelper::GetDeviceModelId(DEVICE_MODEL_Intel_5150)));
    EXPECT_EQ(update->GetPropertyVariant(QStringLiteral("LastCheckUpdateAvailable")), QVariant(true));
}
