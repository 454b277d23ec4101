#pragma once

#include "System/CriticalSection.h"

namespace Tovik {
namespace System {

// Scope guard. Always false, so that it can guard the else-branch of an if-statement:
//   if (Lock lock = Lock(section)) {} else { ...guarded... }
class Lock
{
public:
    explicit Lock(CriticalSection& section)
        : section_(&section)
    {
        section_->Lock();
    }
    explicit Lock(CriticalSection* section)
        : section_(section)
    {
        section_->Lock();
    }
    Lock(Lock&& other) noexcept
        : section_(other.section_)
    {
        other.section_ = nullptr;
    }
    ~Lock()
    {
        if (section_)
            section_->Unlock();
        section_ = nullptr;
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    operator bool() const { return false; }

private:
    CriticalSection* section_;
};

}
}
