#pragma once

#include <QString>
#include <memory>

namespace Platform {

struct NamedMutexEntry;

// A machine-wide mutex: a lock file under Paths::LocksDir() held with flock. The lock dies with its
// holder, which the next owner sees as "abandoned" because the holder's record is still in the file.
// Ownership belongs to a thread and is re-entrant, also across objects of the same name.
//
// A shared mutex meets every local user's programs, so any of them can hold it: its waits must be
// bounded where holding it up matters. A private one is open to its creator's user only (and the
// superuser): a file of that name that someone else made is replaced when we may, else refused.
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
    enum Scope
    {
        Shared,
        Private
    };

    explicit NamedMutex(const QString& name, Scope scope = Shared);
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
    // Who holds the lock of that name, as far as the system tells it ("pid 12 (uid 65534)"); empty
    // when nobody does or it cannot be told.
    static QString DescribeHolder(const QString& name);
    // The user id of the process holding the lock of that name, or -1.
    static long HolderUid(const QString& name);
    static QString LockFilePath(const QString& name);
    // Whether named mutexes can be made at all: false with the folder and the reason when its folder
    // cannot be created or is not usable.
    static bool CheckFolder(QString* path, QString* reason);

private:
    bool Open();

    QString path_;
    Scope scope_;
    std::shared_ptr<NamedMutexEntry> entry_;
    int lastError_ = 0;
};

}
