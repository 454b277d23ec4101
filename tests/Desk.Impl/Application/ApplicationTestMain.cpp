// The application object is the test program's own application: made, initialised (security off)
// and started once, with the session watch simulated and a root of its own.
#include "SessionMonitor.h"
#include "VozidApplication.h"

#include "System/RegistryUtils.h"

#include "Platform/Paths.h"

#include "LeakCheckPause.h"

#include <QDir>
#include <QFile>
#include <QScriptEngine>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// An installation whose newest content folder holds two script plug-ins: a proper one, and one whose
// folder name would be script text.
static void PrepareInstallation(const QString& folder)
{
    Tovik::System::RegistryUtils::WriteStringVariable(HKEY_LOCAL_MACHINE,
        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tovik Lunetra Internet"),
        QStringLiteral("InstallLocation"), folder + QLatin1Char('/'), Tovik::System::REGISTRY_REDIRECTION_64);
    const struct
    {
        const char* folder;
        const char* script;
    } plugins[] = {
        {"Content.1/JsPlugins.Example",
            "var Example = { init: function() { exampleInitialised = typeof ApplicationTree; }, deinit: function() {} "
            "};"},
        {"Content.1/JsPlugins.x;hacked=true", "var x = { init: function() {}, deinit: function() {} };"},
        {"Content/JsPlugins.Old", "var Old = { init: function() { oldInitialised = true; }, deinit: function() {} };"},
    };
    for (const auto& plugin : plugins) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(plugin.folder);
        QDir().mkpath(path);
        QFile file(path + QStringLiteral("/entry.js"));
        if (file.open(QIODevice::WriteOnly))
            file.write(plugin.script);
    }
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    Platform::Paths::SetRoot(root.path());
    PrepareInstallation(root.path() + QStringLiteral("/install"));
    Tovik::SessionMonitor::UseSimulated();
    std::unique_ptr<Tovik::VozidApplication> application;
    {
        LeakCheckPause pause;
        application = std::make_unique<Tovik::VozidApplication>(argc, argv, false);
        QScriptEngine firstEngine;
    }
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the cases needs no client.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (!application->initialize(true, true))
        return 2;
    application->start(false);
    const int result = RUN_ALL_TESTS();
    application->stop();
    Platform::Paths::SetRoot(QString());
    return result;
}
