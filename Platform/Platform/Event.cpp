#include "Platform/Event.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Platform {

namespace {

// Each waiter has its own condition variable, so setting one event wakes only those waiting on it.
struct Waiter
{
    std::mutex lock;
    std::condition_variable wake;
    bool woken = false;
};

// Under the lock of an event the waiter is registered with, which keeps the waiter alive meanwhile.
void Wake(Waiter* waiter)
{
    {
        std::lock_guard<std::mutex> guard(waiter->lock);
        waiter->woken = true;
    }
    waiter->wake.notify_one();
}

}

// Each event has its own lock: a lock for all of them made every waiter and setter in the process
// queue behind each other. "All set at once" holds every lock concerned, taken in address order.
struct EventState
{
    std::mutex lock;
    bool manualReset = false;
    bool signalled = false;
    bool closed = false;
    std::vector<Waiter*> waiters;
};

namespace {

using StatePointer = std::shared_ptr<EventState>;

// The states are distinct and in address order.
bool WaitStates(const StatePointer* states, size_t count, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    const StatePointer* const end = states + count;
    auto lockAll = [&] {
        for (const StatePointer* s = states; s != end; ++s)
            (*s)->lock.lock();
    };
    auto unlockAll = [&] {
        for (const StatePointer* s = end; s != states;)
            (*--s)->lock.unlock();
    };
    Waiter self;
    bool registered = false;
    for (;;) {
        lockAll();
        const bool closed = std::any_of(states, end, [](const StatePointer& s) { return s->closed; });
        const bool ready = closed || std::all_of(states, end, [](const StatePointer& s) { return s->signalled; });
        const bool timedOut =
            !ready && (timeoutMs == 0 || (timeoutMs > 0 && std::chrono::steady_clock::now() >= deadline));
        if (ready || timedOut) {
            for (const StatePointer* s = states; s != end; ++s) {
                std::vector<Waiter*>& waiters = (*s)->waiters;
                if (registered)
                    waiters.erase(std::remove(waiters.begin(), waiters.end(), &self), waiters.end());
                if (ready && !closed && !(*s)->manualReset)
                    (*s)->signalled = false;
            }
            unlockAll();
            return ready && !closed;
        }
        if (!registered) {
            for (const StatePointer* s = states; s != end; ++s)
                (*s)->waiters.push_back(&self);
            registered = true;
        }
        // No setter runs while every lock is held: no wake-up is lost between here and the wait.
        {
            std::lock_guard<std::mutex> guard(self.lock);
            self.woken = false;
        }
        unlockAll();
        std::unique_lock<std::mutex> guard(self.lock);
        if (timeoutMs < 0)
            self.wake.wait(guard, [&] { return self.woken; });
        else
            self.wake.wait_until(guard, deadline, [&] { return self.woken; });
    }
}

}

Event Event::Create(bool manualReset)
{
    Event e;
    e.state_ = std::make_shared<EventState>();
    e.state_->manualReset = manualReset;
    return e;
}

bool Event::IsValid() const
{
    if (!state_)
        return false;
    std::lock_guard<std::mutex> guard(state_->lock);
    return !state_->closed;
}

bool Event::Set()
{
    if (!state_)
        return false;
    std::lock_guard<std::mutex> guard(state_->lock);
    if (state_->closed)
        return false;
    state_->signalled = true;
    for (Waiter* w : state_->waiters)
        Wake(w);
    return true;
}

bool Event::Reset()
{
    if (!state_)
        return false;
    std::lock_guard<std::mutex> guard(state_->lock);
    if (state_->closed)
        return false;
    state_->signalled = false;
    return true;
}

void Event::Close()
{
    if (!state_)
        return;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->closed = true;
        for (Waiter* w : state_->waiters)
            Wake(w);
    }
    state_.reset();
}

bool Event::Wait(int timeoutMs) const
{
    if (!state_)
        return false;
    // Kept alive for the wait even if a copy elsewhere is closed.
    const StatePointer state = state_;
    return WaitStates(&state, 1, timeoutMs);
}

bool Event::WaitAll(const std::vector<Event>& events, int timeoutMs)
{
    if (events.empty())
        return false;
    std::vector<StatePointer> states;
    states.reserve(events.size());
    for (const Event& e : events) {
        if (!e.state_)
            return false;
        states.push_back(e.state_);
    }
    // The same event twice is one event.
    std::sort(states.begin(), states.end());
    states.erase(std::unique(states.begin(), states.end()), states.end());
    return WaitStates(states.data(), states.size(), timeoutMs);
}

}
