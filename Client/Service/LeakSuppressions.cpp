// Linked into the service program of an AddressSanitizer build only.

// The script engine's first construction leaves two 8-byte blocks of the library's own until exit;
// nothing of ours holds them. The library has no frame pointers, so only the slow unwinder reaches
// the constructor's frame the suppression names.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" const char* __lsan_default_suppressions() { return "leak:QScriptEngine::QScriptEngine\n"; }
