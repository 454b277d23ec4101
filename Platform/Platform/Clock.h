#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Platform {

// Milliseconds since boot, counting time spent suspended. Tests switch the process to a manual
// clock and advance it, so time-outs are tested without waiting.
class Clock
{
public:
    static uint64_t TickCount64();
    static uint32_t TickCount() { return static_cast<uint32_t>(TickCount64()); }

    static void UseSimulated(uint64_t startMs = 0);
    static void UseMachine();
    static bool IsSimulated();
    // Moves the manual clock forward and tells every listener (timers re-check their deadlines).
    static void Advance(uint64_t ms);

    using Listener = std::function<void()>;
    static int AddListener(Listener listener);
    static void RemoveListener(int id);

    // Tests: told the number of listeners at once and after every change, so a test can advance
    // the manual clock exactly when a waiter sleeps on it. Runs under the clock's lock: it must not
    // call Clock. An empty hook removes it.
    using ListenerCountHook = std::function<void(size_t)>;
    static void SetListenerCountHook(ListenerCountHook hook);
};

}
