/*
 * Wraps std::recursive_mutex: the holding thread may lock again, and each Lock or successful
 * TryLock needs one Unlock from that thread.
 */
#pragma once

#include <mutex>

namespace Tovik {
namespace System {

// A re-entrant in-process lock.
class CriticalSection
{
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }
    bool TryLock() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

}
}
