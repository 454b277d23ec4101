#include "LoopbackServers.h"
#include "MainService.h"
#include "Network/DeviceInfo.h"
#include "Network/NetworkStatistics.h"
#include "System/RegistryUtils.h"

#include "Platform/Paths.h"

#include "../Service/ServiceLog.h"
#include "VozidClient.h"
#include "process/ServiceProcessTest.h"

#include <QDir>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using Tovik::MainService;
using namespace Tovik::Network;

namespace {

const QString Version = QLatin1String(MainService::BuildVersion);
const QString VozidPipe = QStringLiteral("Lunetra_LunetraInternet_Service_Vozid_Pipe");
const QString TroubleshooterPipe = QStringLiteral("Lunetra_LunetraInternet_Service_Troubleshooter_Pipe");

// The service program in application mode, with its own root, log and login sessions.
class ClientLinkProgramTest : public ServiceProcessTest
{
protected:
    ClientLinkProgramTest()
        : ServiceProcessTest(QStringLiteral("Lunetra Internet Service"))
        , log_(Platform::Paths::LogDir() + QStringLiteral("/LunetraInternetService.log"))
    {
        PointServersAtLoopback();
        SetFlag("LogEnabled", true);
    }
    ~ClientLinkProgramTest() override
    {
        if (service_.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(service_.processId()), SIGINT);
            if (!service_.waitForFinished(60000))
                service_.kill();
        }
    }

    void SetFlag(const char* name, bool value)
    {
        Tovik::System::RegistryUtils::WriteDwordVariable(HKEY_LOCAL_MACHINE,
            QStringLiteral("Software\\Lunetra\\Lunetra Internet"), QLatin1String(name), value ? 1 : 0,
            Tovik::System::REGISTRY_REDIRECTION_64);
    }
    // The login sessions say this user holds the console.
    void SetConsoleUser(uid_t uid)
    {
        WriteSystemFile(QStringLiteral("run/systemd/seats/seat0"), "IS_SEAT0=1\nACTIVE=7\n");
        WriteSystemFile(QStringLiteral("run/systemd/sessions/7"), "UID=" + QByteArray::number(uid) + "\n");
    }
    void WriteSystemFile(const QString& relative, const QByteArray& text)
    {
        const QString path = root_.File(QStringLiteral("system/") + relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    void StartService()
    {
        service_.setProcessChannelMode(QProcess::ForwardedChannels);
        service_.start(TestProgramPath(QStringLiteral("LunetraInternetService")), {QStringLiteral("/APP")});
        ASSERT_TRUE(log_.WaitFor(ServiceLog::Ready()));
    }

    ServiceLog log_;
    QProcess service_;
};

// True when the wanted calls came in this order; other clients' broadcasts may come between.
bool InOrder(const QStringList& calls, const QStringList& wanted, QString* missing)
{
    const auto is = [](const QString& call, const QString& name) {
        return call == QStringLiteral("CALL ") + name
            || call.startsWith(QStringLiteral("CALL ") + name + QLatin1Char(' '));
    };
    int at = 0;
    for (const QString& name : wanted) {
        while (at < calls.size() && !is(calls[at], name))
            ++at;
        if (at == calls.size()) {
            *missing = name;
            return false;
        }
        ++at;
    }
    return true;
}

}

// The handshake brings the whole state in its fixed order, the answer after it; another user's
// client gets the same push without the console user's identities, messages and profiles.
TEST_F(ClientLinkProgramTest, HandshakeBringsTheOrderedStateWithTheAnswerLast)
{
    SetConsoleUser(::geteuid());
    StartService();
    const QStringList device{"SetDeviceName", "SetDeviceCapabilities", "SetSettings", "SetInstallationIds"};
    const QStringList identities{"SetDeviceInfoMain", "SetDeviceInfoWifi", "SetDeviceInfoFixed"};
    const QStringList snapshot{"SetConnectedTime", "SetWifiConnectedTime", "SetFixedConnectedTime",
        "SetNetworkStatisticsMain", "SetNetworkStatisticsWifi", "SetNetworkStatisticsFixed", "SetTimeToStartConnecting",
        "SetWifiState", "SetFixedState"};
    const QStringList tail{"SetState", "SetSupportedDevicePaths"};

    VozidClient console(VozidPipe, Version, {});
    ASSERT_TRUE(console.WaitFor(QStringLiteral("RESULT InitializeConnection")))
        << console.Lines().join('\n').toStdString();
    QString missing;
    const QStringList consoleData{
        "UpdateNetworkMessages", "NotifyNetworkProfileListUpdated", "NotifyNetworkProfileActivated"};
    EXPECT_TRUE(InOrder(console.Calls(), device + identities + snapshot + consoleData + tail, &missing))
        << missing.toStdString() << "\n"
        << console.Lines().join('\n').toStdString();
    EXPECT_EQ(console.Lines().last(), QStringLiteral("RESULT InitializeConnection"));
    // No modem: the null device's answers (it can be turned off, nothing else), no IMSI and so no
    // phone number.
    const QStringList lines = console.Lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("VALUE SetDeviceCapabilities 0 0 0 1 1 1")));
    EXPECT_TRUE(lines.contains(QStringLiteral("VALUE SetState 0")));
    EXPECT_TRUE(lines.contains(QStringLiteral("VALUE SetWifiState 0")));
    EXPECT_TRUE(lines.contains(QStringLiteral("VALUE SetFixedState 0")));
    EXPECT_FALSE(console.Calls().contains(QStringLiteral("CALL SetPhoneNumber")));
    const QStringList ids = lines.filter(QRegularExpression(QStringLiteral("^VALUE SetInstallationIds ")));
    ASSERT_EQ(ids.size(), 1);
    EXPECT_TRUE(ids[0].contains(QRegularExpression(QStringLiteral("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-"))));

    if (::geteuid() != 0)
        return;
    ASSERT_EQ(::chmod(QFile::encodeName(root_.Path()).constData(), 0755), 0);
    const SharedTestProgram program(QStringLiteral("VozidTestClient"));
    ASSERT_FALSE(program.Path().isEmpty());
    const QStringList asNobody{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    VozidClient other(VozidPipe, Version, {}, asNobody, program.Path());
    ASSERT_TRUE(other.WaitFor(QStringLiteral("RESULT InitializeConnection"))) << other.Lines().join('\n').toStdString();
    EXPECT_TRUE(InOrder(other.Calls(), device + snapshot + tail, &missing)) << missing.toStdString();
    for (const QString& name : identities + consoleData)
        EXPECT_FALSE(other.Calls().contains(QStringLiteral("CALL ") + name)) << name.toStdString();
    EXPECT_EQ(other.Lines().last(), QStringLiteral("RESULT InitializeConnection"));
}

// "AutoConnect" starts connecting on the handshake of the console user's client only, and when it
// is switched on; a session activation never does. Counts are cumulative.
TEST_F(ClientLinkProgramTest, AutoConnectOnTheConsoleClientsHandshakeOnly)
{
    SetConsoleUser(::geteuid());
    StartService();
    const QString autoConnect = QStringLiteral("MainService::Invoker_StartConnectingIfReadyToConnect()");
    const QString scanning = QStringLiteral("MainService::Invoker_StartScanning()");
    struct Step
    {
        const char* name;
        QStringList operations;
        bool consoleIsOther;
        int autoConnects;
    };
    // A connection's operations are posted in order: once its scan request is traced, whatever its
    // handshake posted has run.
    const Step steps[] = {
        {"setting off", {"StartScanning"}, false, 0},
        {"switched on, then an activation", {"SetAutoConnect:b:1", "ProcessVozidSessionActivated", "StartScanning"},
            false, 1},
        {"setting on", {"StartScanning"}, false, 2},
        {"console held by another user", {"StartScanning"}, true, 2},
    };
    int scans = 0;
    for (const Step& step : steps) {
        if (step.consoleIsOther)
            SetConsoleUser(65534);
        VozidClient client(VozidPipe, Version, step.operations);
        ASSERT_TRUE(log_.WaitFor(scanning, ++scans)) << step.name;
        EXPECT_EQ(log_.Count(autoConnect), step.autoConnects) << step.name;
    }
}

// The troubleshooter's context comes from the service: with no modem only the empty address.
TEST_F(ClientLinkProgramTest, TroubleshooterContextFromTheService)
{
    SetConsoleUser(::geteuid());
    StartService();
    VozidClient program(TroubleshooterPipe, Version, {QStringLiteral("RequestForContext:s:why")});
    ASSERT_TRUE(program.WaitFor(QStringLiteral("CALL ProcessContext"))) << program.Lines().join('\n').toStdString();
    EXPECT_EQ(program.Lines().filter(QRegularExpression(QStringLiteral("^CONTEXT "))),
        QStringList{QStringLiteral("CONTEXT why CTX_IP_ADDRESS=")});
}

// Which variables the context holds, by state and radio technology.
TEST(TroubleshooterContextTest, VariablesByStateAndTechnology)
{
    DeviceInfo info;
    info.SetImei(QStringLiteral("356938035643809"));
    info.SetIccid(QStringLiteral("8944500102198304826"));
    info.SetImsi(QStringLiteral("234150999999999"));
    info.SetMacAddress(QStringLiteral("00:1A:2B:3C:4D:5E"));
    const QString ip = QStringLiteral("10.64.1.2");
    const QString bs = QStringLiteral("BS-77");
    struct Case
    {
        const char* name;
        STATE state;
        DEVICE_CONNECTION_MODE mode;
        QMap<QString, QString> expected;
    };
    const QMap<QString, QString> identities{
        {"CTX_IMEI", info.GetImei()}, {"CTX_ICCID", info.GetIccid()}, {"CTX_IMSI", info.GetImsi()}};
    auto with = [](QMap<QString, QString> a, const QMap<QString, QString>& b) {
        for (auto i = b.cbegin(); i != b.cend(); ++i)
            a.insert(i.key(), i.value());
        return a;
    };
    const QMap<QString, QString> address{{"CTX_IP_ADDRESS", ip}};
    const QMap<QString, QString> station{{"CTX_BASESTATION_ID", bs}};
    const Case cases[] = {
        {"no modem", STATE_DeviceAbsent, DEVICE_CONNECTION_MODE_Unknown, address},
        {"WiMAX connected", STATE_Connected, DEVICE_CONNECTION_MODE_Wimax,
            with(with(address, station), {{"CTX_MAC_ADDRESS", info.GetMacAddress()}})},
        {"3G without SIM", STATE_SimAbsent, DEVICE_CONNECTION_MODE_Umts, with(address, identities)},
        {"LTE waiting to connect", STATE_WaitAutoconnect, DEVICE_CONNECTION_MODE_Lte,
            with(with(address, station), identities)},
        {"2G failure shown", STATE_ConnectionFail, DEVICE_CONNECTION_MODE_Edge,
            with(with(address, station), identities)},
        {"CDMA ready", STATE_ReadyToConnect, DEVICE_CONNECTION_MODE_Cdma2000, with(address, station)},
        {"Wi-Fi disconnecting", STATE_Disconnecting, DEVICE_CONNECTION_MODE_Wifi, address},
    };
    for (const Case& c : cases) {
        NetworkStatistics statistics;
        statistics.UpdateIpAddress(ip);
        statistics.UpdateSignal(bs, 0, 0, 0, 0, 0);
        statistics.UpdateConnectionMode(
            c.mode, DEVICE_CONNECTION_MODE_PREFERENCE_Unknown, DEVICE_REGISTRATION_STATUS_Unknown);
        QMap<QString, QString> context;
        MainService::FillContext(context, c.state, statistics, info);
        EXPECT_EQ(context, c.expected) << c.name;
    }
    // Other keys stay; the context's own are overwritten.
    QMap<QString, QString> context{{"CTX_IP_ADDRESS", "old"}, {"OTHER", "kept"}};
    MainService::FillContext(context, STATE_DeviceAbsent, NetworkStatistics(), info);
    EXPECT_EQ(context, (QMap<QString, QString>{{"CTX_IP_ADDRESS", ""}, {"OTHER", "kept"}}));
}
