#include "PluginJsLoader.h"

#include "GuiTest.h"
#include "TestRoot.h"

#include "GuiUnits/GuiUnitsTree.h"
#include "Localization/Language.h"
#include "Network/AppState.h"
#include "Network/State.h"
#include "Plugin/InterfaceContainer.h"
#include "Scripting/ScriptingHost.h"
#include "Security/SecureNetworkAccessManager.h"
#include "Security/SecurityConfiguration.h"
#include "System/Logger.h"

#include <QDir>
#include <QFile>
#include <QScriptEngine>

Q_DECLARE_METATYPE(Tovik::Network::APP_STATE)
Q_DECLARE_METATYPE(Tovik::Network::FIXED_STATE)
Q_DECLARE_METATYPE(Tovik::Network::WIFI_STATE)
Q_DECLARE_METATYPE(Tovik::Localization::LANGUAGE)

using Tovik::PluginJsLoader;

namespace {

// A scripting host and a security configuration (off) in the interface container, as the
// client's initialisation leaves them, and a log in the test's root.
class PluginJsLoaderTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        auto* container = new Tovik::Plugin::InterfaceContainer;
        Tovik::Plugin::InterfaceProvider::SetInstance(container);
        host_ = new Tovik::Scripting::ScriptingHost;
        container->AddInterface<Tovik::Scripting::ScriptingHost>(host_);
        container->AddInterface<Tovik::Security::SecurityConfiguration>(&security_);
        network_ = new Tovik::Security::SecureNetworkAccessManager;
        container->AddInterface<Tovik::Security::SecureNetworkAccessManager>(network_);
        container->AddInterface<QNetworkAccessManager>(network_);
        Tovik::System::Logger* logger = Tovik::System::Logger::GetInstance();
        logger->SetFilename(root_.File(QStringLiteral("client.log")));
        logger->SetLogEnabled(true);
        // Every plug-in records its calls here.
        host_->execute(QStringLiteral("var calls = [];"));
    }
    void TearDown() override
    {
        Tovik::System::Logger::GetInstance()->SetLogEnabled(false);
        Tovik::Plugin::InterfaceProvider::instance_.reset();
        delete host_;
        delete network_;
        GuiTest::TearDown();
    }

    QString Plugin(const QString& folderName, const QByteArray& script)
    {
        QDir(root_.Path()).mkpath(folderName);
        const QString folder = root_.File(folderName);
        QFile file(folder + QStringLiteral("/entry.js"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script);
        return folder;
    }
    static QByteArray Recording(const QByteArray& name)
    {
        return "var " + name + " = { init: function() { calls.push('" + name
            + ".init'); }, deinit: function() { calls.push('" + name + ".deinit'); } };";
    }
    QString Calls() { return host_->getEngine()->evaluate(QStringLiteral("calls.join(',')")).toString(); }
    QString Log()
    {
        Tovik::System::Logger::GetInstance()->Flush(10000);
        QFile file(root_.File(QStringLiteral("client.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    TestRoot root_;
    Tovik::Scripting::ScriptingHost* host_ = nullptr;
    Tovik::Security::SecureNetworkAccessManager* network_ = nullptr;
    Tovik::Security::SecurityConfiguration security_;
};

TEST_F(PluginJsLoaderTest, PluginsAreInitialisedAndDeinitialisedInLoadOrder)
{
    PluginJsLoader loader(nullptr);
    loader.loadPlugin(QStringLiteral("Second"), Plugin(QStringLiteral("JsPlugins.Second"), Recording("Second")));
    loader.loadPlugin(QStringLiteral("First"), Plugin(QStringLiteral("JsPlugins.First"), Recording("First")));
    EXPECT_EQ(QStringLiteral("Second.init,First.init"), Calls());
    loader.deinitializePlugins();
    EXPECT_EQ(QStringLiteral("Second.init,First.init,Second.deinit,First.deinit"), Calls());
    EXPECT_EQ(QStringList({QStringLiteral("Second"), QStringLiteral("First")}), loader.getLoadedPlugins());
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("PluginJsLoader: Loading plugin Second...")));
    EXPECT_TRUE(log.contains(QStringLiteral("PluginJsLoader: Plugin First is loaded")));
}

TEST_F(PluginJsLoaderTest, ScriptsReachTheUnitTree)
{
    PluginJsLoader loader(nullptr);
    loader.loadPlugin(QStringLiteral("Tree"),
        Plugin(QStringLiteral("JsPlugins.Tree"),
            "var Tree = { init: function() { calls.push(typeof ApplicationTree); }, deinit: function() {} };"));
    EXPECT_EQ(QStringLiteral("object"), Calls());
}

// Enumerations held in variants reach a plug-in as plain numbers, and its numbers come back as
// the enumeration.
TEST_F(PluginJsLoaderTest, EnumerationsCrossAsNumbersBothWays)
{
    using namespace Tovik::Network;
    PluginJsLoader loader(nullptr);
    loader.loadPlugin(QStringLiteral("States"),
        Plugin(QStringLiteral("JsPlugins.States"),
            "var States = { init: function() {}, deinit: function() {},"
            " describe: function(v) { return typeof v + ' ' + v; }, choose: function(n) { return n; } };"));
    ASSERT_EQ(QStringList{QStringLiteral("States")}, loader.getLoadedPlugins());
    QScriptEngine* engine = host_->getEngine();
    QScriptValue states = engine->globalObject().property(QStringLiteral("States"));
    const auto describe = [&](const QVariant& value) {
        return states.property(QStringLiteral("describe"))
            .call(states, QScriptValueList{engine->toScriptValue(value)})
            .toString();
    };
    const auto choose = [&](int number) {
        return states.property(QStringLiteral("choose")).call(states, QScriptValueList{QScriptValue(number)});
    };

    EXPECT_EQ(QStringLiteral("number 3"), describe(QVariant::fromValue(APP_STATE_ServiceConnected)));
    EXPECT_EQ(QStringLiteral("number 1"), describe(QVariant::fromValue(APP_STATE_ServiceStopped)));
    EXPECT_EQ(QStringLiteral("number 3"), describe(QVariant::fromValue(FIXED_STATE_Connected)));
    EXPECT_EQ(QStringLiteral("number 2"), describe(QVariant::fromValue(Tovik::Localization::LANGUAGE_Russian)));
    EXPECT_EQ(APP_STATE_ApplicationCorrupted, qscriptvalue_cast<APP_STATE>(choose(2)));
    EXPECT_EQ(APP_STATE_ServiceConnected, qscriptvalue_cast<APP_STATE>(choose(3)));
    EXPECT_EQ(WIFI_STATE_HardwareOff, qscriptvalue_cast<WIFI_STATE>(choose(7)));
}

TEST_F(PluginJsLoaderTest, FailingPluginsAreLoggedAndNeverDeinitialised)
{
    PluginJsLoader loader(nullptr);
    loader.loadPlugin(
        QStringLiteral("Throws"), Plugin(QStringLiteral("JsPlugins.Throws"), "throw new Error('broken');"));
    loader.loadPlugin(QStringLiteral("BadInit"),
        Plugin(QStringLiteral("JsPlugins.BadInit"),
            "var BadInit = { init: function() { calls.push('BadInit.init'); throw 1; }, deinit: function() { "
            "calls.push('BadInit.deinit'); } };"));
    // No entry script: passed over without a word.
    QDir(root_.Path()).mkpath(QStringLiteral("JsPlugins.Empty"));
    loader.loadPlugin(QStringLiteral("Empty"), root_.File(QStringLiteral("JsPlugins.Empty")));
    loader.deinitializePlugins();
    EXPECT_EQ(QStringLiteral("BadInit.init"), Calls());
    EXPECT_TRUE(loader.getLoadedPlugins().isEmpty());
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("PluginJsLoader: Cannot load plugin Throws")));
    EXPECT_TRUE(log.contains(QStringLiteral("PluginJsLoader: Cannot load plugin BadInit")));
    EXPECT_FALSE(log.contains(QStringLiteral("Empty")));
    // The script errors reach the console, which reports them.
    EXPECT_GT(asserts_.Count(QStringLiteral("Error: broken")), 0);
    asserts_.Take();
}

TEST_F(PluginJsLoaderTest, NamesThatAreNoIdentifiersAreRefused)
{
    PluginJsLoader loader(nullptr);
    const char* const hostile[] = {"x;calls.push('injected')", "a.b", "1st", "x=calls.push('injected')//", ""};
    for (const char* name : hostile) {
        const QString folder =
            Plugin(QStringLiteral("JsPlugins.") + QString::number(qHash(QByteArray(name))), Recording("Safe"));
        loader.loadPlugin(QLatin1String(name), folder);
    }
    EXPECT_TRUE(Calls().isEmpty()) << Calls().toStdString();
    EXPECT_TRUE(loader.getLoadedPlugins().isEmpty());
    EXPECT_EQ(5, Log().count(QStringLiteral("its name is no identifier")));
    for (const char* name : {"Example", "_x1", "$dollar"})
        EXPECT_TRUE(PluginJsLoader::IsValidName(QLatin1String(name))) << name;
}

}
