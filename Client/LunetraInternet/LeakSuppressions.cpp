// Linked into the client program of an AddressSanitizer build only.

// The script engine's first construction leaves two 8-byte blocks of the library's own until exit;
// nothing of ours holds them. The library has no frame pointers, so only the slow unwinder would
// reach the constructor's frame; it makes every allocation of the client about three times slower,
// enough for a loaded machine to end a client that was quitting after the restart's wait. The
// library is named instead.
//
// The offscreen platform, the display of the tests, never removes the screen it adds. The leak check
// leaves out what a suppressed block reaches as well: the platform's screen and cursor, and the
// connections the client made to the screen's signals.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt5Script.so\n"
           "leak:QScreen::QScreen\n";
}
