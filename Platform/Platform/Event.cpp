#include "Platform/Event.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Platform {

namespace {

// Each waiter has its own lock and condition variable, so setting one event wakes only those
// waiting on it. A waiter is poked under the lock of the event that wakes it, and leaves the
// event's list under that lock too, so a poke never reaches a waiter that has gone.
struct Waiter
{
    std::mutex lock;
    std::condition_variable wake;
    bool poked = false;

    void Poke()
    {
        std::lock_guard<std::mutex> guard(lock);
        poked = true;
        wake.notify_one();
    }
};

}

// Each event has a lock of its own: threads that use different events never wait for each other.
// A wait on several events holds all their locks at once (in address order) to see them set at the
// same moment.
struct EventState
{
    std::mutex lock;
    bool manualReset = false;
    bool signalled = false;
    bool closed = false;
    std::vector<Waiter*> waiters;

    void PokeAll()
    {
        for (Waiter* w : waiters)
            w->Poke();
    }
    void Forget(Waiter* w) { waiters.erase(std::remove(waiters.begin(), waiters.end(), w), waiters.end()); }
};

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
    state_->PokeAll();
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
        state_->PokeAll();
    }
    state_.reset();
}

namespace {

// The states of one wait, distinct and in address order, locked and unlocked together.
class StateSet
{
public:
    explicit StateSet(std::vector<EventState*> states)
        : states_(std::move(states))
    {
        std::sort(states_.begin(), states_.end());
        states_.erase(std::unique(states_.begin(), states_.end()), states_.end());
    }
    void lock()
    {
        for (EventState* s : states_)
            s->lock.lock();
    }
    void unlock()
    {
        for (auto it = states_.rbegin(); it != states_.rend(); ++it)
            (*it)->lock.unlock();
    }
    bool AnyClosed() const
    {
        return std::any_of(states_.begin(), states_.end(), [](EventState* s) { return s->closed; });
    }
    bool AllSet() const
    {
        return std::all_of(states_.begin(), states_.end(), [](EventState* s) { return s->signalled; });
    }
    void Consume()
    {
        for (EventState* s : states_)
            if (!s->manualReset)
                s->signalled = false;
    }
    void Add(Waiter* w)
    {
        for (EventState* s : states_)
            s->waiters.push_back(w);
    }
    void Forget(Waiter* w)
    {
        for (EventState* s : states_)
            s->Forget(w);
    }

private:
    std::vector<EventState*> states_;
};

bool WaitStates(StateSet& set, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    Waiter self;
    bool registered = false;
    for (;;) {
        std::unique_lock<StateSet> guard(set);
        if (set.AnyClosed() || set.AllSet()) {
            if (registered)
                set.Forget(&self);
            if (set.AnyClosed())
                return false;
            set.Consume();
            return true;
        }
        const bool late = timeoutMs >= 0 && Clock::now() >= deadline;
        if (timeoutMs == 0 || late) {
            if (registered)
                set.Forget(&self);
            return false;
        }
        if (!registered) {
            set.Add(&self);
            registered = true;
        }
        // Cleared while the events are locked: a Set after the look above pokes again.
        {
            std::lock_guard<std::mutex> poke(self.lock);
            self.poked = false;
        }
        guard.unlock();
        std::unique_lock<std::mutex> wait(self.lock);
        if (timeoutMs < 0)
            self.wake.wait(wait, [&self] { return self.poked; });
        else
            self.wake.wait_until(wait, deadline, [&self] { return self.poked; });
    }
}

}

bool Event::Wait(int timeoutMs) const
{
    if (!state_)
        return false;
    // Kept alive for the wait even if a copy elsewhere is closed.
    const std::shared_ptr<EventState> keep = state_;
    StateSet set({keep.get()});
    return WaitStates(set, timeoutMs);
}

bool Event::WaitAll(const std::vector<Event>& events, int timeoutMs)
{
    if (events.empty())
        return false;
    std::vector<EventState*> states;
    states.reserve(events.size());
    // Keep every state alive for the wait even if a copy elsewhere is closed.
    std::vector<std::shared_ptr<EventState>> keep;
    keep.reserve(events.size());
    for (const Event& e : events) {
        if (!e.state_)
            return false;
        states.push_back(e.state_.get());
        keep.push_back(e.state_);
    }
    StateSet set(std::move(states));
    return WaitStates(set, timeoutMs);
}

}
