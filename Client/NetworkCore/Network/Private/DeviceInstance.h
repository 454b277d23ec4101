#pragma once

#include <atomic>
#include <mutex>

namespace Tovik {
namespace Network {
namespace Private {

// The process-wide object of a back-end class: made by the first Create, read by Get without a
// lock, and forgotten by the object's destructor so that a later Create makes a new one.
template <typename T> class DeviceInstance
{
public:
    template <typename Make> static T* Create(Make&& make)
    {
        std::lock_guard<std::mutex> guard(CreateLock());
        if (!Slot().load())
            Slot().store(make());
        return Slot().load();
    }

    static T* Get() { return Slot().load(); }

    static void Forget(T* object) { Slot().compare_exchange_strong(object, nullptr); }

private:
    static std::mutex& CreateLock()
    {
        static std::mutex lock;
        return lock;
    }

    static std::atomic<T*>& Slot()
    {
        static std::atomic<T*> slot{nullptr};
        return slot;
    }
};

}
}
}
