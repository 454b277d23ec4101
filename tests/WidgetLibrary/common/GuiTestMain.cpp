// GUI test programs run with one QApplication; offscreen by default, since the build runs them to
// list their cases where no display may exist.
#include <QApplication>
#include <QScriptEngine>
#include <gtest/gtest.h>

#include <memory>

// The common test folder is not on this library's include path.
#include "../../common/LeakCheckPause.h"

#ifdef LUNETRA_LEAK_CHECK
// The web engine keeps a process-wide table that grows with every page and is referenced only
// from its own script heap, which the leak check does not scan. Its allocations come from the
// engine's unnamed internal frames, reached through Qt's event dispatch, so no function names
// them, even with the slow unwinder: only the library can. One definition per program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libQt5WebKit.so\n"; }
#endif

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QApplication> app;
    {
        LeakCheckPause pause;
        app.reset(new QApplication(argc, argv));
        QScriptEngine firstEngine;
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    app.reset();
    return result;
}
