// The program's application is the client's own application object, made as the client makes it
// (operator GUI library, catalogues, statistics) but not started: each case loads the plug-in cores
// itself. The GUI invoker the controllers' timers belong to is in the interface container.
#include "SessionMonitor.h"
#include "VozidApplication.h"

#include "Plugin/InterfaceContainer.h"
#include "Plugin/InterfaceProvider.h"
#include "System/SynchronizeInvoke.h"

#include "Platform/Paths.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:libQt5Script.so\n"
           "leak:libQt5WebKit.so\n"
           "leak:libfontconfig.so\n"
           "leak:QScreen::QScreen\n"
           "leak:QPlatformScreen::QPlatformScreen\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n";
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    Platform::Paths::SetRoot(root.path());
    Tovik::SessionMonitor::UseSimulated();
    Tovik::VozidApplication application(argc, argv, false);
    ::testing::InitGoogleTest(&argc, argv);
    auto* container = new Tovik::Plugin::InterfaceContainer;
    Tovik::Plugin::InterfaceProvider::SetInstance(container);
    Tovik::System::SynchronizeInvoke invoker;
    container->AddInterface<Tovik::System::SynchronizeInvoke>(&invoker);
    const int result = RUN_ALL_TESTS();
    invoker.DisposeAllTimers();
    Platform::Paths::SetRoot(QString());
    return result;
}
