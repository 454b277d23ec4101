#pragma once

// Tells ThreadSanitizer about orderings made by Qt's own (uninstrumented) synchronisation, such as
// an event posted on one thread and handled on another. Nothing in other builds.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#define TOVIK_TSAN_ACQUIRE(address) __tsan_acquire(static_cast<void*>(address))
#define TOVIK_TSAN_RELEASE(address) __tsan_release(static_cast<void*>(address))
#else
#define TOVIK_TSAN_ACQUIRE(address) ((void)0)
#define TOVIK_TSAN_RELEASE(address) ((void)0)
#endif
