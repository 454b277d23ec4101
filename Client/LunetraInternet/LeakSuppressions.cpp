// Linked into the client program of an AddressSanitizer build only.
#include <QCoreApplication>
#include <QScriptEngine>
#include <sanitizer/lsan_interface.h>

namespace {

// The script engine's first construction leaves two 8-byte blocks of the library's own until exit;
// nothing of ours holds them, and the library has no frame pointers, so no frame of theirs can be
// named. That first engine is made as the application object is made (an engine needs one), with
// the leak check paused; what later engines leave is still reported.
void MakeFirstScriptEngine()
{
    __lsan_disable();
    {
        QScriptEngine engine;
    }
    __lsan_enable();
}

}

Q_COREAPP_STARTUP_FUNCTION(MakeFirstScriptEngine)

// The offscreen platform, the display of the tests, never removes the screen it adds. The leak check
// leaves out what a suppressed block reaches as well: the platform's screen and cursor, and the
// connections the client made to the screen's signals.
extern "C" const char* __lsan_default_suppressions() { return "leak:QScreen::QScreen\n"; }
