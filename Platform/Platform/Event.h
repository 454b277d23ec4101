#pragma once

#include <memory>
#include <vector>

namespace Platform {

struct EventState;

// An unnamed manual- or auto-reset event. Copies share one event; Close makes every copy fail its
// waits, as a closed handle would.
class Event
{
public:
    Event() = default;
    static Event Create(bool manualReset);

    bool IsValid() const;
    bool Set();
    bool Reset();
    // timeoutMs < 0 waits without limit. True only when the wait ended because the event was set.
    bool Wait(int timeoutMs) const;
    void Close();

    // True when every event is set at the same moment; auto-reset events among them are then reset
    // together. False on time-out, on an invalid event, or on an empty list.
    static bool WaitAll(const std::vector<Event>& events, int timeoutMs);

    const void* Id() const { return state_.get(); }

private:
    std::shared_ptr<EventState> state_;
};

}
