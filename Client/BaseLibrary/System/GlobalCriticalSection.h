#pragma once

#include <QString>
#include <memory>

namespace Platform {
class NamedMutex;
}

namespace Tovik {
namespace System {

// A machine-wide named mutex shared by every session and process.
class GlobalCriticalSection
{
public:
    explicit GlobalCriticalSection(const QString& name);
    ~GlobalCriticalSection();
    GlobalCriticalSection(const GlobalCriticalSection&) = delete;
    GlobalCriticalSection& operator=(const GlobalCriticalSection&) = delete;

    void Lock();
    bool TryLock(unsigned int seconds);
    bool TryLock() { return TryLock(0); }
    void Unlock();
    // Lock, tried again after each failure until the calling thread owns the mutex: code guarded
    // by a scope lock must never run without it.
    void LockUntilOwned();
    bool IsOwnedByCurrentThread() const;

    const QString& GetFullName() const { return fullName_; }
    // True while any process holds the mutex of that name (the name as given to the constructor).
    static bool Exists(const QString& name);

private:
    QString fullName_;
    std::unique_ptr<Platform::NamedMutex> mutex_;
};

}
}
