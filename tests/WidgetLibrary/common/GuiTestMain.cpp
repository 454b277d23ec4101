// GUI test programs run with one QApplication; offscreen by default, since the build runs them to
// list their cases where no display may exist.
#include <QApplication>
#include <QScriptEngine>
#include <gtest/gtest.h>

#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#define GUI_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GUI_TEST_LEAK_CHECK 1
#endif
#endif

#ifdef GUI_TEST_LEAK_CHECK
#include <sanitizer/lsan_interface.h>

// The web engine keeps a process-wide table that grows with every page and is referenced only
// from its own script heap, which the leak check does not scan. Its allocations come from the
// engine's unnamed internal frames, reached through Qt's event dispatch, so no function names
// them, even with the slow unwinder: only the library can. One definition per program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libQt5WebKit.so\n"; }
#endif

namespace {

// Made once with the leak check looking away: what Qt keeps from its first use to the end of the
// process, where the leak check finds it unreferenced (the offscreen platform's screens and
// cursor, two blocks of the first script engine). Those libraries have no frame pointers, so the
// default unwinder never reaches a frame a suppression could name. What the tests leave is still
// reported, our own objects hung on these included.
class LeakCheckAway
{
public:
    LeakCheckAway()
    {
#ifdef GUI_TEST_LEAK_CHECK
        __lsan_disable();
#endif
    }
    ~LeakCheckAway()
    {
#ifdef GUI_TEST_LEAK_CHECK
        __lsan_enable();
#endif
    }
    LeakCheckAway(const LeakCheckAway&) = delete;
    LeakCheckAway& operator=(const LeakCheckAway&) = delete;
};

}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QApplication> app;
    {
        LeakCheckAway away;
        app.reset(new QApplication(argc, argv));
        QScriptEngine firstEngine;
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    app.reset();
    return result;
}
