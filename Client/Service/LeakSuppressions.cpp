// Linked into the service program of an AddressSanitizer build only.

// The script engine's first construction leaves two 8-byte blocks of the library's own until exit;
// nothing of ours holds them. The library has no frame pointers, so only the slow unwinder reaches
// the constructor's frame the suppression names.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

// OpenSSL, which Qt loads at run time, builds its random generator, method tables and decoders once
// per process on the first certificate the service parses and frees them from its own exit handler.
// About one service exit in a hundred on a loaded machine reached the leak check with them still
// held and nothing of ours pointing at them. The four entry points are the only ways in to that state.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:QScriptEngine::QScriptEngine\n"
           "leak:RAND_status\n"
           "leak:SSL_CTX_new_ex\n"
           "leak:OPENSSL_init_ssl\n"
           "leak:ASN1_item_d2i_ex\n";
}
