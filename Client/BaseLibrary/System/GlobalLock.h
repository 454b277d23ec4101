#pragma once

#include "System/GlobalCriticalSection.h"

namespace Tovik {
namespace System {

class GlobalLock
{
public:
    explicit GlobalLock(const QString& name)
        : section_(new GlobalCriticalSection(name))
    {
        section_->LockUntilOwned();
    }
    GlobalLock(GlobalLock&& other) noexcept
        : section_(other.section_)
    {
        other.section_ = nullptr;
    }
    ~GlobalLock()
    {
        if (section_) {
            section_->Unlock();
            delete section_;
        }
        section_ = nullptr;
    }
    GlobalLock(const GlobalLock&) = delete;
    GlobalLock& operator=(const GlobalLock&) = delete;

    operator bool() const { return false; }

private:
    GlobalCriticalSection* section_;
};

}
}
