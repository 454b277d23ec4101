#pragma once

#include <QString>
#include <memory>

namespace Platform {

struct NamedMutexEntry;

// A machine-wide mutex: a lock file under Paths::LocksDir() held with flock. The lock dies with its
// holder, which the next owner sees as "abandoned" because the holder's record is still in the file.
// Ownership belongs to a thread and is re-entrant, also across objects of the same name.
class NamedMutex
{
public:
    enum Result
    {
        Acquired,
        Abandoned,
        Timeout,
        Failed
    };

    explicit NamedMutex(const QString& name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    bool IsValid() const;
    // timeoutMs < 0 waits without limit; a limit is measured on Clock.
    Result Wait(int timeoutMs);
    // False when the calling thread does not own it.
    bool Release();
    bool IsOwnedByCurrentThread() const;
    int LastError() const { return lastError_; }

    // True while some thread of any process holds the mutex of that name.
    static bool IsHeld(const QString& name);
    static QString LockFilePath(const QString& name);

private:
    bool Open();

    QString path_;
    std::shared_ptr<NamedMutexEntry> entry_;
    int lastError_ = 0;
};

}
