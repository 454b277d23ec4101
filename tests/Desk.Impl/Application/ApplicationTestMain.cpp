// The application object is the test program's own application: made, initialised (security off)
// and started once, with the session watch simulated and a root of its own.
#include "SessionMonitor.h"
#include "VozidApplication.h"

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
    // Listing the cases needs no client.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (!application.initialize(true, true))
        return 2;
    application.start(false);
    const int result = RUN_ALL_TESTS();
    application.stop();
    Platform::Paths::SetRoot(QString());
    return result;
}
