// GUI test programs run with one QApplication; offscreen by default, since the build runs them to
// list their cases where no display may exist.
#include <QApplication>
#include <gtest/gtest.h>

// Leaks inside libraries we do not build, reported by LeakSanitizer at exit of every GUI test
// program (one definition per program: add further patterns here, one a line). The offscreen
// platform never frees its screen objects; the script engine keeps two small allocations; the web
// engine keeps its process-wide caches.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:libQt5Script.so\n"
           "leak:libQt5WebKit.so\n"
           "leak:QScreen::QScreen\n"
           "leak:QPlatformScreen::QPlatformScreen\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n";
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
