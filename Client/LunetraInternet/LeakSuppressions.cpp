// Linked into the client program of an AddressSanitizer build only.

// The script engine's first construction leaves two 8-byte blocks of the library's own until exit;
// nothing of ours holds them. The library has no frame pointers, so only the slow unwinder reaches
// the constructor's frame the suppression names.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

// The offscreen platform, the display of the tests, never removes the screen it adds. The leak check
// leaves out what a suppressed block reaches as well: the platform's screen and cursor, and the
// connections the client made to the screen's signals.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:QScriptEngine::QScriptEngine\n"
           "leak:QScreen::QScreen\n";
}
