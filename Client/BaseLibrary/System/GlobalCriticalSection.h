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
    bool IsOwnedByCurrentThread() const;
    // Why the last wait did not give the mutex: its lock file and the system's reason, or who holds it.
    QString DescribeFailure(bool timedOut) const;

    const QString& GetFullName() const { return fullName_; }
    // True while any process holds the mutex of that name (the name as given to the constructor).
    static bool Exists(const QString& name);
    // Who holds the mutex of that name ("pid 12 (uid 65534)"), when the system tells it.
    static QString DescribeHolder(const QString& name);
    // The user id of the process holding the mutex of that name, or -1.
    static long HolderUid(const QString& name);

private:
    QString fullName_;
    std::unique_ptr<Platform::NamedMutex> mutex_;
};

}
}
