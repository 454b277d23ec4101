// The program's application is the client's own application object, made as the client makes it
// (operator GUI library, catalogues, statistics) but not started: each case loads the plug-in cores
// itself. The GUI invoker the controllers' timers belong to is in the interface container.
#include "SessionMonitor.h"
#include "VozidApplication.h"

#include "Plugin/InterfaceContainer.h"
#include "Plugin/InterfaceProvider.h"
#include "Scripting/ScriptingHost.h"
#include "System/SynchronizeInvoke.h"

#include "Platform/Paths.h"

#include "LeakCheckPause.h"

#include <QScriptEngine>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    Platform::Paths::SetRoot(root.path());
    Tovik::SessionMonitor::UseSimulated();
    std::unique_ptr<Tovik::VozidApplication> application;
    {
        LeakCheckPause pause;
        application = std::make_unique<Tovik::VozidApplication>(argc, argv, false);
        QScriptEngine firstEngine;
    }
    ::testing::InitGoogleTest(&argc, argv);
    auto* container = new Tovik::Plugin::InterfaceContainer;
    Tovik::Plugin::InterfaceProvider::SetInstance(container);
    Tovik::System::SynchronizeInvoke invoker;
    container->AddInterface<Tovik::System::SynchronizeInvoke>(&invoker);
    const int result = RUN_ALL_TESTS();
    invoker.DisposeAllTimers();
    // A scripting host the cases registered for the whole program goes before the end: a live
    // engine's blocks are referenced only from its own heap, which the leak check does not scan.
    delete static_cast<Tovik::Scripting::ScriptingHost*>(container->TryGetInterface(
        Tovik::Plugin::InterfaceProvider::GetInterfaceName<Tovik::Scripting::ScriptingHost>()));
    Tovik::Plugin::InterfaceProvider::SetInstance(nullptr);
    Platform::Paths::SetRoot(QString());
    return result;
}
