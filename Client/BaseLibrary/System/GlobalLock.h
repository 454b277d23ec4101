#pragma once

#include "System/GlobalCriticalSection.h"

namespace Tovik {
namespace System {

// Thrown by GlobalLock when the mutex is not owned: the guarded code never runs without it.
class GlobalLockException
{
public:
    explicit GlobalLockException(const QString& message)
        : message_(message)
    {
    }
    const QString& GetMessage() const { return message_; }

private:
    QString message_;
};

class GlobalLock
{
public:
    // Waits without limit while another thread or process holds the mutex; a mutex that cannot be
    // made or waited for throws at once.
    explicit GlobalLock(const QString& name)
        : section_(new GlobalCriticalSection(name))
    {
        section_->Lock();
        ThrowUnlessOwned(false);
    }
    // Waits at most the given seconds: any local user may hold a machine-wide mutex, so code that
    // must go on (the service's start and stop) bounds its wait and is told who holds it.
    GlobalLock(const QString& name, unsigned int seconds)
        : section_(new GlobalCriticalSection(name))
    {
        section_->TryLock(seconds);
        ThrowUnlessOwned(true);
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
    void ThrowUnlessOwned(bool timed)
    {
        if (section_->IsOwnedByCurrentThread())
            return;
        const QString message = section_->DescribeFailure(timed);
        delete section_;
        section_ = nullptr;
        throw GlobalLockException(message);
    }

    GlobalCriticalSection* section_;
};

}
}
