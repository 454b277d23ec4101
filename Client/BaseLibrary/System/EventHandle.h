#pragma once

#include "Platform/Event.h"

#include <QVector>

namespace Tovik {
namespace System {

// A handle to an event: copies share one event and nothing counts them; only Dispose closes it.
class EventHandle
{
public:
    EventHandle() = default;

    static EventHandle CreateManualResetEvent();
    static EventHandle CreateAutoResetEvent();

    bool Set();
    bool Reset();
    bool WaitOne() { return WaitOne(-1); }
    bool WaitOne(int milliseconds);

    static bool WaitAll(EventHandle& a, EventHandle& b) { return WaitAll(a, b, -1); }
    static bool WaitAll(EventHandle& a, EventHandle& b, int milliseconds);
    static bool WaitAll(EventHandle& a, EventHandle& b, EventHandle& c) { return WaitAll(a, b, c, -1); }
    static bool WaitAll(EventHandle& a, EventHandle& b, EventHandle& c, int milliseconds);
    static bool WaitAll(QVector<EventHandle>& events) { return WaitAll(events, -1); }
    static bool WaitAll(QVector<EventHandle>& events, int milliseconds);
    static bool WaitAll(QVector<EventHandle*>& events) { return WaitAll(events, -1); }
    static bool WaitAll(QVector<EventHandle*>& events, int milliseconds);

    void Dispose();
    const Platform::Event& GetHandle() const { return event_; }

    bool operator!() const { return !event_.IsValid(); }
    explicit operator bool() const { return event_.IsValid(); }

private:
    explicit EventHandle(Platform::Event event)
        : event_(std::move(event))
    {
    }
    Platform::Event event_;
};

}
}
