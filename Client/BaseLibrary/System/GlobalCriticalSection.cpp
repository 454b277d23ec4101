#include "System/GlobalCriticalSection.h"

#include "System/Assert.h"
#include "System/Logger.h"
#include "System/Type.h"

#include "Platform/NamedMutex.h"

#include <chrono>
#include <thread>

namespace Tovik {
namespace System {

GlobalCriticalSection::GlobalCriticalSection(const QString& name)
    : fullName_(QStringLiteral("Global\\") + name)
    , mutex_(new Platform::NamedMutex(fullName_))
{
}

GlobalCriticalSection::~GlobalCriticalSection() = default;

void GlobalCriticalSection::Lock()
{
    TOVIK_LOG_INFO(Type::GetShortName(*this) << ": Locking: " << fullName_);
    Platform::NamedMutex::Result result = mutex_->Wait(-1);
    if (result == Platform::NamedMutex::Failed || result == Platform::NamedMutex::Timeout) {
        TOVIK_LOG_ERROR(Type::GetShortName(*this)
            << ": Error waiting for mutex: " << static_cast<unsigned int>(mutex_->LastError()));
        return;
    }
    TOVIK_LOG_INFO(Type::GetShortName(*this) << ": Locked: " << fullName_);
}

void GlobalCriticalSection::LockUntilOwned()
{
    Lock();
    while (!IsOwnedByCurrentThread()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Lock();
    }
}

bool GlobalCriticalSection::IsOwnedByCurrentThread() const { return mutex_->IsOwnedByCurrentThread(); }

bool GlobalCriticalSection::TryLock(unsigned int seconds)
{
    const unsigned long long ms = static_cast<unsigned long long>(seconds) * 1000u;
    const int timeout = ms > 0x7FFFFFFFull ? -1 : static_cast<int>(ms);
    Platform::NamedMutex::Result result = mutex_->Wait(timeout);
    switch (result) {
    case Platform::NamedMutex::Acquired:
        TOVIK_LOG_INFO(Type::GetShortName(*this) << ": Locked: " << fullName_);
        return true;
    case Platform::NamedMutex::Abandoned:
        TOVIK_LOG_WARN(Type::GetShortName(*this)
            << ": Locked: " << fullName_ << "; Warning: previous thread did not release a mutex (crashed)");
        return true;
    case Platform::NamedMutex::Timeout:
        return false;
    case Platform::NamedMutex::Failed:
        TOVIK_LOG_ERROR(Type::GetShortName(*this)
            << ": Error waiting for mutex: " << static_cast<unsigned int>(mutex_->LastError()));
        return false;
    }
    TOVIK_UNEXPECTED_SWITCH_VALUE(static_cast<unsigned int>(result));
    return false;
}

void GlobalCriticalSection::Unlock()
{
    mutex_->Release();
    TOVIK_LOG_INFO(Type::GetShortName(*this) << ": Unlocked: " << fullName_);
}

bool GlobalCriticalSection::Exists(const QString& name)
{
    return Platform::NamedMutex::IsHeld(QStringLiteral("Global\\") + name);
}

}
}
