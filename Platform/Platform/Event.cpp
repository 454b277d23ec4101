#include "Platform/Event.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Platform {

namespace {

// One lock for the state of all events makes "all set at once" a simple test; each waiter has
// its own condition variable so setting one event wakes only those waiting on it.
std::mutex stateLock;

struct Waiter
{
    std::condition_variable wake;
};

}

struct EventState
{
    bool manualReset = false;
    bool signalled = false;
    bool closed = false;
    std::vector<Waiter*> waiters;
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
    std::lock_guard<std::mutex> guard(stateLock);
    return !state_->closed;
}

bool Event::Set()
{
    if (!state_)
        return false;
    std::lock_guard<std::mutex> guard(stateLock);
    if (state_->closed)
        return false;
    state_->signalled = true;
    for (Waiter* w : state_->waiters)
        w->wake.notify_one();
    return true;
}

bool Event::Reset()
{
    if (!state_)
        return false;
    std::lock_guard<std::mutex> guard(stateLock);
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
        std::lock_guard<std::mutex> guard(stateLock);
        state_->closed = true;
        for (Waiter* w : state_->waiters)
            w->wake.notify_one();
    }
    state_.reset();
}

bool Event::Wait(int timeoutMs) const { return WaitAll(std::vector<Event>{*this}, timeoutMs); }

bool Event::WaitAll(const std::vector<Event>& events, int timeoutMs)
{
    if (events.empty())
        return false;
    std::vector<EventState*> states;
    states.reserve(events.size());
    for (const Event& e : events) {
        if (!e.state_)
            return false;
        states.push_back(e.state_.get());
    }
    // Keep every state alive for the wait even if a copy elsewhere is closed.
    std::vector<std::shared_ptr<EventState>> keep;
    for (const Event& e : events)
        keep.push_back(e.state_);

    Waiter self;
    std::unique_lock<std::mutex> guard(stateLock);
    auto anyClosed = [&] { return std::any_of(states.begin(), states.end(), [](EventState* s) { return s->closed; }); };
    auto allSet = [&] { return std::all_of(states.begin(), states.end(), [](EventState* s) { return s->signalled; }); };
    auto ready = [&] { return anyClosed() || allSet(); };

    if (!ready()) {
        if (timeoutMs == 0)
            return false;
        for (EventState* s : states)
            s->waiters.push_back(&self);
        bool done;
        if (timeoutMs < 0) {
            self.wake.wait(guard, ready);
            done = true;
        } else {
            done = self.wake.wait_for(guard, std::chrono::milliseconds(timeoutMs), ready);
        }
        for (EventState* s : states)
            s->waiters.erase(std::remove(s->waiters.begin(), s->waiters.end(), &self), s->waiters.end());
        if (!done)
            return false;
    }
    if (anyClosed())
        return false;
    for (EventState* s : states)
        if (!s->manualReset)
            s->signalled = false;
    return true;
}

}
