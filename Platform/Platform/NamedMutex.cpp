#include "Platform/NamedMutex.h"

#include "Platform/Clock.h"
#include "Platform/Paths.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

// One entry per name and process: threads of this process queue on the condition variable, and
// only the thread that wins here touches the file lock.
struct NamedMutexEntry
{
    QString path;
    int fd = -1;
    std::mutex lock;
    std::condition_variable released;
    std::thread::id owner;
    int count = 0;
};

namespace {

std::mutex tableLock;
std::map<QString, std::weak_ptr<NamedMutexEntry>> table;

const mode_t kLockFileMode = 0660; // the product's own user and group, nobody else
const int kPollMs = 5;

QString EncodeName(const QString& name)
{
    QString out;
    const QByteArray utf8 = name.toUtf8();
    for (char c : utf8) {
        unsigned char u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '-' || u == '_')
            out += QLatin1Char(c);
        else
            out += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    if (out.startsWith(QLatin1Char('.')))
        out.replace(0, 1, QStringLiteral("%2e"));
    return out;
}

int OpenLockFile(const QString& path, bool create)
{
    const QByteArray native = path.toLocal8Bit();
    int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW;
    if (create)
        flags |= O_CREAT;
    int fd = ::open(native.constData(), flags, kLockFileMode);
    if (fd < 0 && errno == EACCES)
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    return fd;
}

// The holder's record: non-empty while held. Found non-empty by a new owner means the holder died.
bool TakeOwnerRecord(int fd)
{
    char buf[32];
    ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    bool abandoned = n > 0;
    if (::ftruncate(fd, 0) == 0) {
        char rec[32];
        int len = std::snprintf(rec, sizeof rec, "%ld\n", static_cast<long>(::getpid()));
        if (::pwrite(fd, rec, static_cast<size_t>(len), 0) < 0) {
            // A read-only opener cannot keep a record; ownership still works.
        }
    }
    return abandoned;
}

}

NamedMutex::NamedMutex(const QString& name)
{
    const QString path = LockFilePath(name);
    std::lock_guard<std::mutex> guard(tableLock);
    auto it = table.find(path);
    if (it != table.end())
        entry_ = it->second.lock();
    if (entry_)
        return;
    // Only the lock folder is private; the runtime folder above it also holds sockets others reach.
    Paths::EnsureDir(Paths::RuntimeDir(), 0755);
    Paths::EnsureDir(Paths::LocksDir(), 0770);
    auto entry = std::make_shared<NamedMutexEntry>();
    entry->path = path;
    entry->fd = OpenLockFile(path, true);
    if (entry->fd < 0) {
        lastError_ = errno;
        return;
    }
    table[path] = entry;
    entry_ = entry;
}

NamedMutex::~NamedMutex()
{
    if (!entry_)
        return;
    std::lock_guard<std::mutex> guard(tableLock);
    if (entry_.use_count() == 1) {
        if (entry_->fd >= 0)
            ::close(entry_->fd);
        table.erase(entry_->path);
    }
    entry_.reset();
}

bool NamedMutex::IsValid() const
{
    return entry_ && entry_->fd >= 0;
}

NamedMutex::Result NamedMutex::Wait(int timeoutMs)
{
    if (!IsValid()) {
        if (!lastError_)
            lastError_ = EBADF;
        return Failed;
    }
    NamedMutexEntry& e = *entry_;
    const auto self = std::this_thread::get_id();
    const bool limited = timeoutMs >= 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);

    std::unique_lock<std::mutex> guard(e.lock);
    if (e.owner == self) {
        ++e.count;
        return Acquired;
    }
    auto free = [&] { return e.owner == std::thread::id(); };
    if (limited) {
        if (!e.released.wait_until(guard, deadline, free))
            return Timeout;
    } else {
        e.released.wait(guard, free);
    }
    e.owner = self;
    guard.unlock();

    int rc;
    if (!limited) {
        do {
            rc = ::flock(e.fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
    } else {
        // flock has no timed form: poll until the deadline.
        for (;;) {
            rc = ::flock(e.fd, LOCK_EX | LOCK_NB);
            if (rc == 0 || (errno != EWOULDBLOCK && errno != EINTR))
                break;
            auto now = std::chrono::steady_clock::now();
            if (now >= deadline)
                break;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, kPollMs)));
        }
    }

    if (rc != 0) {
        int err = errno;
        guard.lock();
        e.owner = std::thread::id();
        guard.unlock();
        e.released.notify_one();
        if (err == EWOULDBLOCK || err == EINTR)
            return Timeout;
        lastError_ = err;
        return Failed;
    }

    bool abandoned = TakeOwnerRecord(e.fd);
    guard.lock();
    e.count = 1;
    return abandoned ? Abandoned : Acquired;
}

bool NamedMutex::Release()
{
    if (!IsValid())
        return false;
    NamedMutexEntry& e = *entry_;
    std::unique_lock<std::mutex> guard(e.lock);
    if (e.owner != std::this_thread::get_id() || e.count <= 0)
        return false;
    if (--e.count > 0)
        return true;
    if (::ftruncate(e.fd, 0) != 0) {
        // Read-only opener: nothing was recorded.
    }
    ::flock(e.fd, LOCK_UN);
    e.owner = std::thread::id();
    guard.unlock();
    e.released.notify_one();
    return true;
}

bool NamedMutex::IsHeld(const QString& name)
{
    const QString path = LockFilePath(name);
    {
        std::lock_guard<std::mutex> guard(tableLock);
        auto it = table.find(path);
        if (it != table.end()) {
            if (auto entry = it->second.lock()) {
                std::lock_guard<std::mutex> entryGuard(entry->lock);
                if (entry->owner != std::thread::id())
                    return true;
            }
        }
    }
    int fd = OpenLockFile(path, false);
    if (fd < 0)
        return false;
    bool held = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::flock(fd, LOCK_UN);
    else
        held = errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

QString NamedMutex::LockFilePath(const QString& name)
{
    return Paths::LocksDir() + QLatin1Char('/') + EncodeName(name) + QStringLiteral(".lock");
}

}
