#pragma once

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
};

}
