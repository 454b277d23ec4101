#include "../NetworkCore/Network/FakeDevice.h"
#include "LoggedTest.h"
#include "LoopbackHttpServer.h"
#include "TestPrograms.h"

#include "Plugin/InterfaceProvider.h"
#include "Scripting/CoreJsPluginManager.h"
#include "Scripting/ServiceApplicationProxy.h"
#include "Security/SecurityConfiguration.h"
#include "ServiceFacade.h"
#include "System/Lock.h"
#include "System/Settings.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>

using namespace Tovik;
using Tovik::Scripting::CoreJsPluginManager;
using Tovik::Scripting::ServiceApplicationProxy;

namespace {

// The service's interface container, with file trust off so unsigned test plug-ins load.
class CoreJsPluginManagerTest : public LoggedTest
{
protected:
    void SetUp() override
    {
        LoggedTest::SetUp();
        ServiceFacade::Initialize();
        SetSecurity(false);
    }
    void TearDown() override
    {
        SetSecurity(true);
        LoggedTest::TearDown();
    }
    static void SetSecurity(bool enabled)
    {
        Security::SecurityConfiguration* security = ServiceFacade::GetSecurityConfiguration();
        ASSERT_NE(nullptr, security);
        System::Lock lock(*security);
        security->SetSecurityEnabled(enabled);
    }
    QString Plugin(const QString& name, const QByteArray& script)
    {
        const QString folder = root_.File(QStringLiteral("plugins/") + name);
        EXPECT_TRUE(QDir().mkpath(folder));
        if (!script.isEmpty()) {
            QFile file(folder + QStringLiteral("/entry.js"));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(script);
        }
        return folder;
    }
    static void* Registered(const QString& name)
    {
        return Plugin::InterfaceProvider::GetInstance()->TryGetInterface(name);
    }
};

}

// Started plug-ins are stopped at the end; one whose start failed or that has no entry script is not.
TEST_F(CoreJsPluginManagerTest, OnlyStartedPluginsAreStoppedAndTheRegistrationsGoWithTheManager)
{
    const QString hostName = Plugin::InterfaceProvider::GetInterfaceName<Scripting::ScriptingHost>();
    const QString networkName = Plugin::InterfaceProvider::GetInterfaceName<QNetworkAccessManager>();
    {
        CoreJsPluginManager manager;
        EXPECT_NE(nullptr, Registered(hostName));
        EXPECT_NE(nullptr, Registered(networkName));
        manager.LoadPlugin(QStringLiteral("good"),
            Plugin(QStringLiteral("good"),
                "var good = { init: function() { Application.log('good init ' + "
                "JSON.stringify(Application.getDeviceInfo())); },"
                " deinit: function() { Application.log('good deinit'); } };"));
        manager.LoadPlugin(QStringLiteral("bad"),
            Plugin(QStringLiteral("bad"),
                "var bad = { init: function() { throw new Error('no'); },"
                " deinit: function() { Application.log('bad deinit'); } };"));
        manager.LoadPlugin(QStringLiteral("empty"), Plugin(QStringLiteral("empty"), QByteArray()));
        EXPECT_EQ(QStringList{"good"}, manager.GetLoadedPlugins());
    }
    EXPECT_EQ(nullptr, Registered(hostName));
    EXPECT_EQ(nullptr, Registered(networkName));

    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("ServiceApplicationProxy: good init {}"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("CoreJsPluginManager: Plugin good is loaded")));
    EXPECT_TRUE(log.contains(QStringLiteral("CoreJsPluginManager: Cannot load plugin bad")));
    EXPECT_TRUE(log.contains(QStringLiteral("ServiceApplicationProxy: good deinit")));
    EXPECT_FALSE(log.contains(QStringLiteral("bad deinit")));
    EXPECT_FALSE(log.contains(QStringLiteral("empty")));
}

TEST_F(CoreJsPluginManagerTest, TheDeviceMapHoldsTheLatestIdentityAndEachUpdateIsSignalled)
{
    CoreJsPluginManager manager;
    ServiceApplicationProxy* application = manager.GetApplication();
    EXPECT_TRUE(application->getDeviceInfo().isEmpty());
    Journal emitted;
    QObject::connect(
        application, &ServiceApplicationProxy::deviceInfoChanged, [&] { emitted.Add(QStringLiteral("changed")); });

    Network::DeviceInfo info;
    info.SetImsi(QStringLiteral("001010123456789"));
    info.SetImei(QStringLiteral("356938035643809"));
    info.SetIccid(QStringLiteral("8901010000123456789"));
    info.SetModelName(QStringLiteral("E3372"));
    info.SetDriverVersion(QStringLiteral("1.0"));
    info.SetFirmwareVersion(QStringLiteral("22.200"));
    application->SetDeviceInfo(info);
    info.SetImsi(QStringLiteral("250017000000001"));
    application->SetDeviceInfo(info);

    EXPECT_EQ(2, emitted.Entries().size());
    const QVariantMap map = application->getDeviceInfo();
    EXPECT_EQ((QStringList{"DriverVersion", "FirmwareVersion", "ICCID", "IMEI", "IMSI", "ModelName"}), map.keys());
    EXPECT_EQ(QStringLiteral("250017000000001"), map.value(QStringLiteral("IMSI")).toString());
    EXPECT_EQ(QStringLiteral("22.200"), map.value(QStringLiteral("FirmwareVersion")).toString());
}

namespace {

// Takes the status a plug-in's request ended with, posted as the message "net".
struct StatusMessages
{
    void Add(const QString&, const QVariant& data) { journal.Add(data.toString()); }
    Journal journal;
};

void ResetHttpsHosts()
{
    Security::SecurityConfiguration* security = ServiceFacade::GetSecurityConfiguration();
    System::Lock lock(*security);
    security->GetHttpsConfiguration() = Security::HttpsConfiguration();
}

}

// A service script reaches an https host only when the machine's setting or the plug-in's own
// signed folder names it (here with the CA its server's certificate is checked against).
TEST_F(CoreJsPluginManagerTest, ScriptsReachOnlyTheHttpsHostsTheSettingOrTheirFolderNames)
{
    const LoopbackHttpServer::Tls tls = LoopbackHttpServer::MakeLocalhostCertificate(root_.Path());
    if (tls.IsEmpty())
        GTEST_SKIP() << "no openssl program to serve TLS on loopback";
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response(); }, tls);
    ASSERT_TRUE(server.Valid());
    const QByteArray script = "var net = { init: function() { var x = new XMLHttpRequest();"
                              " x.addEventListener('readystatechange', function() { if (x.readyState === 4)"
                              " postMessage(JSON.stringify({id: 'net', data: String(x.status)})); });"
                              " x.open('GET', '"
        + server.Url("/x").toUtf8() + "', true); x.send(); }, deinit: function() {} };";
    const struct
    {
        const char* name;
        QString setting;
        QByteArray hostsFile;
        const char* status;
    } cases[] = {
        {"named by the setting", "other.example; localhost " + tls.certificateFile, QByteArray(), "200"},
        {"named by the plug-in's folder", QString(), "# hosts\nlocalhost ca.pem\n", "200"},
        {"a certificate outside the folder", QString(), "localhost ../../server-cert.pem\n", "0"},
        {"named nowhere", QString(), QByteArray(), "0"},
    };
    int index = 0;
    for (const auto& c : cases) {
        ResetHttpsHosts();
        System::Settings::SetGlobalString(QStringLiteral("ScriptHttpsHosts"), c.setting);
        const QString folder = Plugin(QStringLiteral("net%1").arg(index++), script);
        QFile::copy(tls.certificateFile, folder + QStringLiteral("/ca.pem"));
        if (!c.hostsFile.isEmpty()) {
            QFile hosts(folder + QStringLiteral("/https-hosts.txt"));
            ASSERT_TRUE(hosts.open(QIODevice::WriteOnly));
            hosts.write(c.hostsFile);
        }
        const size_t before = server.Requests().size();
        StatusMessages messages;
        {
            CoreJsPluginManager manager;
            manager.RegisterSpecificMessageEventHandler(QStringLiteral("net"),
                Scripting::ScriptingHost::SpecificMessageEventHandler(&messages, &StatusMessages::Add));
            manager.LoadPlugin(QStringLiteral("net"), folder);
            ASSERT_TRUE(messages.journal.WaitForCount(1, ScaledWait(30000))) << c.name;
        }
        EXPECT_EQ(QStringList{c.status}, messages.journal.Entries()) << c.name;
        EXPECT_EQ(QLatin1String(c.status) == QLatin1String("200"), server.Requests().size() > before) << c.name;
    }
    ResetHttpsHosts();
}
