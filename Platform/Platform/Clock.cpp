#include "Platform/Clock.h"

#include "lunetra_clock.h"

#include <atomic>
#include <map>
#include <mutex>

namespace Platform {

namespace {

std::atomic<bool> manual{false};
std::atomic<uint64_t> manualNow{0};
std::mutex listenersLock;
std::map<int, Clock::Listener> listeners;
int nextListenerId = 1;
Clock::ListenerCountHook countHook;

}

uint64_t Clock::TickCount64()
{
    if (manual.load(std::memory_order_acquire))
        return manualNow.load(std::memory_order_acquire);
    return lunetra_boot_ms();
}

void Clock::UseSimulated(uint64_t startMs)
{
    manualNow.store(startMs, std::memory_order_release);
    manual.store(true, std::memory_order_release);
}

void Clock::UseMachine() { manual.store(false, std::memory_order_release); }

bool Clock::IsSimulated() { return manual.load(std::memory_order_acquire); }

void Clock::Advance(uint64_t ms)
{
    manualNow.fetch_add(ms, std::memory_order_acq_rel);
    std::map<int, Listener> copy;
    {
        std::lock_guard<std::mutex> guard(listenersLock);
        copy = listeners;
    }
    for (auto& entry : copy)
        entry.second();
}

int Clock::AddListener(Listener listener)
{
    std::lock_guard<std::mutex> guard(listenersLock);
    int id = nextListenerId++;
    listeners[id] = std::move(listener);
    if (countHook)
        countHook(listeners.size());
    return id;
}

void Clock::RemoveListener(int id)
{
    std::lock_guard<std::mutex> guard(listenersLock);
    if (listeners.erase(id) && countHook)
        countHook(listeners.size());
}

void Clock::SetListenerCountHook(ListenerCountHook hook)
{
    std::lock_guard<std::mutex> guard(listenersLock);
    countHook = std::move(hook);
    if (countHook)
        countHook(listeners.size());
}

}
