#include "System/EventHandle.h"

namespace Tovik {
namespace System {

EventHandle EventHandle::CreateManualResetEvent() { return EventHandle(Platform::Event::Create(true)); }

EventHandle EventHandle::CreateAutoResetEvent() { return EventHandle(Platform::Event::Create(false)); }

bool EventHandle::Set() { return event_.Set(); }

bool EventHandle::Reset() { return event_.Reset(); }

bool EventHandle::WaitOne(int milliseconds) { return event_.Wait(milliseconds); }

bool EventHandle::WaitAll(EventHandle& a, EventHandle& b, int milliseconds)
{
    return Platform::Event::WaitAll({a.event_, b.event_}, milliseconds);
}

bool EventHandle::WaitAll(EventHandle& a, EventHandle& b, EventHandle& c, int milliseconds)
{
    return Platform::Event::WaitAll({a.event_, b.event_, c.event_}, milliseconds);
}

bool EventHandle::WaitAll(QVector<EventHandle>& events, int milliseconds)
{
    std::vector<Platform::Event> handles;
    handles.reserve(static_cast<size_t>(events.size()));
    for (const EventHandle& e : events)
        handles.push_back(e.event_);
    return Platform::Event::WaitAll(handles, milliseconds);
}

bool EventHandle::WaitAll(QVector<EventHandle*>& events, int milliseconds)
{
    std::vector<Platform::Event> handles;
    handles.reserve(static_cast<size_t>(events.size()));
    for (const EventHandle* e : events) {
        if (!e)
            return false;
        handles.push_back(e->event_);
    }
    return Platform::Event::WaitAll(handles, milliseconds);
}

void EventHandle::Dispose() { event_.Close(); }

}
}
