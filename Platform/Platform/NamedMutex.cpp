#include "Platform/NamedMutex.h"

#include "Platform/Clock.h"
#include "Platform/Paths.h"

#include "lunetra_files.h"
#include "lunetra_named_lock.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// Every local user's programs meet the service's objects: anyone may create a lock in the folder
// (sticky, so nobody removes another's file), and anyone may open one for reading, which is all
// flock needs. Only the creator and root keep the holder's record.
const mode_t kLocksDirMode = 01777;
const mode_t kRuntimeDirMode = 0755;
const mode_t kLockFileMode = 0644;
const int kPollMs = 5;

// mkdir cut by the umask would hide the folder from other users; a folder we own is put right.
bool EnsureSharedDir(const QString& path, mode_t mode)
{
    const QByteArray native = path.toLocal8Bit();
    if (::mkdir(native.constData(), mode) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (st.st_uid == ::geteuid() && (st.st_mode & 07777) != mode)
        ::chmod(native.constData(), mode);
    return true;
}

int OpenExisting(const QByteArray& native)
{
    // Non-blocking so that a planted FIFO cannot hang the opener.
    const int common = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(native.constData(), O_RDWR | common);
    if (fd < 0 && errno == EACCES)
        fd = ::open(native.constData(), O_RDONLY | common);
    return fd;
}

// Opens without O_CREAT first: in a sticky folder the kernel may refuse O_CREAT on another
// user's file even though it exists.
int OpenLockFile(const QString& path, bool create)
{
    const QByteArray native = path.toLocal8Bit();
    int fd = -1;
    for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
        fd = OpenExisting(native);
        if (fd >= 0 || errno != ENOENT || !create)
            break;
        fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, kLockFileMode);
        if (fd >= 0)
            ::fchmod(fd, kLockFileMode);
        else if (errno != EEXIST)
            break;
    }
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// The process that holds an flock on the file, from the kernel's table of locks; 0 when none.
long LockHolderPid(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    const QString id = QStringLiteral("%1:%2:%3")
                           .arg(major(st.st_dev), 2, 16, QLatin1Char('0'))
                           .arg(minor(st.st_dev), 2, 16, QLatin1Char('0'))
                           .arg(static_cast<qulonglong>(st.st_ino));
    // Read whole: the file reports no size, so it looks ended before it is read.
    const QList<QByteArray> lines = locks.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // "1: FLOCK ADVISORY WRITE 1234 08:01:5678 0 EOF"; waiters carry "->" and hold nothing.
        if (fields.size() >= 6 && fields[1] == "FLOCK"
            && QString::fromLatin1(fields[5]).compare(id, Qt::CaseInsensitive) == 0)
            return fields[4].toLong();
    }
    return 0;
}

long UidOfProcess(long pid)
{
    struct stat st;
    if (pid <= 0
        || ::stat(QByteArray("/proc/").append(QByteArray::number(static_cast<qlonglong>(pid))).constData(), &st) != 0)
        return -1;
    return static_cast<long>(st.st_uid);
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

NamedMutex::NamedMutex(const QString& name, Scope scope)
    : path_(LockFilePath(name))
    , scope_(scope)
{
    Open();
}

bool NamedMutex::Open()
{
    std::lock_guard<std::mutex> guard(tableLock);
    if (entry_)
        return true;
    auto it = table.find(path_);
    if (it != table.end())
        entry_ = it->second.lock();
    if (entry_)
        return true;
    const QString runtime = Paths::RuntimeDir();
    Paths::EnsureDir(runtime.left(runtime.lastIndexOf(QLatin1Char('/'))), kRuntimeDirMode);
    EnsureSharedDir(runtime, kRuntimeDirMode);
    EnsureSharedDir(Paths::LocksDir(), kLocksDirMode);
    auto entry = std::make_shared<NamedMutexEntry>();
    entry->path = path_;
    entry->fd =
        scope_ == Private ? lunetra_file_open_private(path_.toLocal8Bit().constData()) : OpenLockFile(path_, true);
    if (entry->fd < 0) {
        lastError_ = errno;
        return false;
    }
    table[path_] = entry;
    entry_ = entry;
    return true;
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

bool NamedMutex::IsValid() const { return entry_ && entry_->fd >= 0; }

NamedMutex::Result NamedMutex::Wait(int timeoutMs)
{
    lastError_ = 0;
    // A lock file that could not be opened before (no folder yet, a stray link in its place) is
    // tried again, so that a later wait can still succeed.
    if (!Open()) {
        // Another account's live holder whose lock it is: held, as if by one of ours.
        if (lastError_ == EWOULDBLOCK)
            return Timeout;
        if (!lastError_)
            lastError_ = EBADF;
        return Failed;
    }
    NamedMutexEntry& e = *entry_;
    const auto self = std::this_thread::get_id();
    const bool limited = timeoutMs >= 0;
    // Time-outs follow the process clock, which tests drive by hand.
    const uint64_t start = Clock::TickCount64();
    auto expired = [&] { return limited && Clock::TickCount64() - start >= static_cast<uint64_t>(timeoutMs); };

    std::unique_lock<std::mutex> guard(e.lock);
    if (e.owner == self) {
        ++e.count;
        return Acquired;
    }
    auto free = [&] { return e.owner == std::thread::id(); };
    if (limited) {
        while (!free()) {
            if (expired())
                return Timeout;
            e.released.wait_for(guard, std::chrono::milliseconds(kPollMs));
        }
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
            if (expired())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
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

bool NamedMutex::IsOwnedByCurrentThread() const
{
    if (!IsValid())
        return false;
    std::lock_guard<std::mutex> guard(entry_->lock);
    return entry_->owner == std::this_thread::get_id() && entry_->count > 0;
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

long NamedMutex::HolderUid(const QString& name) { return UidOfProcess(LockHolderPid(LockFilePath(name))); }

QString NamedMutex::DescribeHolder(const QString& name)
{
    const long pid = LockHolderPid(LockFilePath(name));
    if (pid <= 0)
        return QString();
    const long uid = UidOfProcess(pid);
    return uid < 0 ? QStringLiteral("pid %1").arg(pid) : QStringLiteral("pid %1 (uid %2)").arg(pid).arg(uid);
}

bool NamedMutex::CheckFolder(QString* path, QString* reason)
{
    const QString runtime = Paths::RuntimeDir();
    const QString locks = Paths::LocksDir();
    Paths::EnsureDir(runtime.left(runtime.lastIndexOf(QLatin1Char('/'))), kRuntimeDirMode);
    errno = 0;
    const bool made = EnsureSharedDir(runtime, kRuntimeDirMode) && EnsureSharedDir(locks, kLocksDirMode);
    const QByteArray native = locks.toLocal8Bit();
    if (made && ::access(native.constData(), W_OK | X_OK) == 0)
        return true;
    const int error = errno ? errno : EACCES;
    *path = locks;
    *reason = QString::fromLocal8Bit(std::strerror(error));
    return false;
}

QString NamedMutex::LockFilePath(const QString& name)
{
    // One encoding of names for this side and the C programs.
    char path[PATH_MAX];
    if (lunetra_named_lock_path(name.toUtf8().constData(), path, sizeof path) < 0)
        return QString();
    return QString::fromLocal8Bit(path);
}

}
