#pragma once

#include "Platform/Clock.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// With the manual clock on: runs work on its own thread and moves the clock on by one step each
// time the work sleeps on it (adds a clock listener), until the work returns. A step must be at
// least as long as each of the work's waits, so that every step ends the wait it was made for.
// Returns the number of steps, or -1 when the work neither waited nor ended within a minute (the
// clock is then moved on until the work ends, so that the test fails instead of hanging).
class ClockStepper
{
public:
    static int Run(const std::function<void()>& work, uint64_t stepMs)
    {
        struct State
        {
            std::mutex lock;
            std::condition_variable changed;
            bool counted = false;
            size_t idle = 0; // listeners before the work started
            size_t count = 0;
            bool woke = false; // the count fell back to idle since the last step
            bool done = false;
        };
        auto state = std::make_shared<State>();
        Platform::Clock::SetListenerCountHook([state](size_t count) {
            std::lock_guard<std::mutex> guard(state->lock);
            if (!state->counted) {
                state->counted = true;
                state->idle = count;
            }
            state->count = count;
            state->woke = state->woke || count <= state->idle;
            state->changed.notify_all();
        });
        std::thread worker([state, &work] {
            work();
            std::lock_guard<std::mutex> guard(state->lock);
            state->done = true;
            state->changed.notify_all();
        });
        const auto limit = std::chrono::minutes(1);
        int steps = 0;
        std::unique_lock<std::mutex> guard(state->lock);
        for (;;) {
            if (!state->changed.wait_for(guard, limit, [&] { return state->done || state->count > state->idle; })) {
                steps = -1;
                break;
            }
            if (state->done)
                break;
            state->woke = false;
            guard.unlock();
            // Outside the lock: the waiter removes its listener from within Advance's wake-up.
            Platform::Clock::Advance(stepMs);
            ++steps;
            guard.lock();
            if (!state->changed.wait_for(guard, limit, [&] { return state->done || state->woke; })) {
                steps = -1;
                break;
            }
        }
        while (steps < 0 && !state->done) {
            guard.unlock();
            Platform::Clock::Advance(stepMs);
            guard.lock();
            state->changed.wait_for(guard, std::chrono::milliseconds(100), [&] { return state->done; });
        }
        guard.unlock();
        worker.join();
        Platform::Clock::SetListenerCountHook({});
        return steps;
    }
};
