#pragma once
// Qt keeps some state from its first use to the end of the process (the offscreen platform's
// screens and cursor, the first script engine's blocks), where the leak check finds it
// unreferenced. Those libraries have no frame pointers, so the default unwinder never reaches a
// frame a suppression could name; instead a test program makes that state once inside a
// LeakCheckPause. What the tests leave later is still reported.

#if defined(__SANITIZE_ADDRESS__)
#define LUNETRA_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUNETRA_LEAK_CHECK 1
#endif
#endif

#ifdef LUNETRA_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

class LeakCheckPause
{
public:
    LeakCheckPause()
    {
#ifdef LUNETRA_LEAK_CHECK
        __lsan_disable();
#endif
    }
    ~LeakCheckPause()
    {
#ifdef LUNETRA_LEAK_CHECK
        __lsan_enable();
#endif
    }
    LeakCheckPause(const LeakCheckPause&) = delete;
    LeakCheckPause& operator=(const LeakCheckPause&) = delete;
};
