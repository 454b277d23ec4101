#include "System/GlobalCriticalSection.h"

#include "System/Assert.h"
#include "System/Logger.h"
#include "System/Type.h"

#include "Platform/NamedMutex.h"

#include <cerrno>
#include <cstring>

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

QString GlobalCriticalSection::DescribeFailure(bool timedOut) const
{
    const QString file = Platform::NamedMutex::LockFilePath(fullName_);
    if (timedOut && mutex_->LastError() == 0) {
        const QString holder = Platform::NamedMutex::DescribeHolder(fullName_);
        return fullName_ + QStringLiteral(" is held") + (holder.isEmpty() ? QString() : QStringLiteral(" by ") + holder)
            + QStringLiteral(" (") + file + QLatin1Char(')');
    }
    return QStringLiteral("cannot lock ") + file + QStringLiteral(": ")
        + QString::fromLocal8Bit(std::strerror(mutex_->LastError() ? mutex_->LastError() : EACCES));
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

QString GlobalCriticalSection::DescribeHolder(const QString& name)
{
    return Platform::NamedMutex::DescribeHolder(QStringLiteral("Global\\") + name);
}

long GlobalCriticalSection::HolderUid(const QString& name)
{
    return Platform::NamedMutex::HolderUid(QStringLiteral("Global\\") + name);
}

}
}
