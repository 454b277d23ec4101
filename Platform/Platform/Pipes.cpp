/*
 * Carries byte streams between processes of one machine, over AF_UNIX socket files or loopback
 * TCP. Pipes opens listeners and outgoing connections; Accept and both connect calls hand out a
 * PipeStream that owns its descriptor. A stream's writes all end in Send, whose mode decides what
 * happens when the socket buffer is full. After EnableTurns two threads can take turns at reading
 * one stream, each woken through an eventfd of its own. Stopping a listener goes through an
 * eventfd too, which Accept polls beside the socket.
 */
#include "Platform/Pipes.h"

#include "Platform/Paths.h"

#include <QFile>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace Platform {

namespace {

// Passes over -1, so cleanup code can hand in descriptors that were never opened.
void CloseFd(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

// The folder of the pipes opened as a handle, so that the socket file can be reached through
// /proc/self/fd when its full path is longer than an AF_UNIX address can hold.
class PipeAddress
{
public:
    PipeAddress(const QByteArray& dir, const QByteArray& name)
        : name_(name)
    {
        dirFd_ = ::open(dir.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        QByteArray path = dir + '/' + name;
        // The address holds sizeof sun_path bytes including the final NUL. With the 108 bytes of
        // Linux, a path of 107 is used as it is and one of 108 takes the short way through /proc,
        // which works only while dirFd_ stays open.
        if (path.size() >= static_cast<int>(sizeof addr_.sun_path) && dirFd_ >= 0)
            path = "/proc/self/fd/" + QByteArray::number(dirFd_) + '/' + name;
        // Checked again, because a very long name can overflow even the short form; valid_ then
        // stays false and the address must not be used.
        if (dirFd_ < 0 || path.size() >= static_cast<int>(sizeof addr_.sun_path))
            return;
        addr_.sun_family = AF_UNIX;
        // One byte more than the size, to take the terminating NUL along.
        std::memcpy(addr_.sun_path, path.constData(), static_cast<size_t>(path.size()) + 1);
        valid_ = true;
    }
    ~PipeAddress() { CloseFd(dirFd_); }
    PipeAddress(const PipeAddress&) = delete;
    PipeAddress& operator=(const PipeAddress&) = delete;

    bool IsValid() const { return valid_; }
    const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&addr_); }
    socklen_t Length() const { return sizeof addr_; }

    // A link is reported as a link, not as what it points to, so it can never pass for a socket in
    // Listen.
    bool Stat(struct stat* st) const { return ::fstatat(dirFd_, name_.constData(), st, AT_SYMLINK_NOFOLLOW) == 0; }
    bool Unlink() const { return ::unlinkat(dirFd_, name_.constData(), 0) == 0; }
    bool AllowEveryone() const { return ::fchmodat(dirFd_, name_.constData(), 0666, 0) == 0; }

private:
    QByteArray name_;
    int dirFd_ = -1;
    sockaddr_un addr_ = {};
    bool valid_ = false;
};

QByteArray PipesDirNative() { return QFile::encodeName(Paths::PipesDir()); }

sockaddr_in Loopback(int port)
{
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    // The port must lie within 0 to 65535: only the low 16 bits are kept, so 65536 would become 0,
    // which asks for a free port when listening.
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

void NoDelay(int fd)
{
    // Request and reply go out as one write each; waiting to coalesce them only adds latency.
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Whether a live server answers on the socket file.
bool SomeoneListens(const PipeAddress& address)
{
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // When it cannot be found out, the answer is yes, since Listen deletes the file on a no.
    if (probe < 0)
        return true;
    const int rc = ::connect(probe, address.Address(), address.Length());
    // Kept before the close, which may overwrite errno.
    const int error = errno;
    CloseFd(probe);
    // Only a refused connection or a missing file proves that nobody is there. A live server with
    // a full backlog gives EAGAIN on this non-blocking probe and so counts as listening.
    return rc == 0 || (error != ECONNREFUSED && error != ENOENT);
}

}

// Takes over the descriptor, which must be a blocking one: Read and the Wait mode of Send rely on
// the kernel to do the waiting.
PipeStream::PipeStream(int fd)
    : fd_(fd)
{
}

PipeStream::~PipeStream()
{
    CloseFd(fd_);
    CloseFd(watcherFd_);
    CloseFd(watcherWakeFd_);
    CloseFd(borrowerWakeFd_);
}

long PipeStream::Read(void* buffer, size_t size)
{
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, size, 0);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno != EINTR)
            return -1;
    }
}

long PipeStream::TryRead(void* buffer, size_t size)
{
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, size, MSG_DONTWAIT);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return kNothingYet;
        if (errno != EINTR)
            return -1;
    }
}

namespace {

// True when it was set; takes the count back, so that the next wait sleeps again.
bool TakeWake(int wakeFd)
{
    uint64_t count;
    // The wakes used here are non-blocking, so reading an unset one fails instead of sleeping.
    // Several wakes before one read merge: three writes leave a count of 3, and a single read
    // resets it to 0.
    return ::read(wakeFd, &count, sizeof count) == static_cast<ssize_t>(sizeof count);
}

void SetWake(int wakeFd)
{
    const uint64_t one = 1;
    // Only a full count fails, and it wakes as well.
    if (wakeFd >= 0 && ::write(wakeFd, &one, sizeof one) < 0) { }
}

}

bool PipeStream::EnableTurns()
{
    // Two threads may ask at the same time; the second one finds the turns made and does not
    // create the descriptors again.
    std::lock_guard<std::mutex> guard(turnsLock_);
    if (turns_.load())
        return true;
    const int watcher = ::epoll_create1(EPOLL_CLOEXEC);
    const int watcherWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int borrowerWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event stream = {};
    stream.events = EPOLLIN;
    stream.data.fd = fd_;
    epoll_event wake = {};
    wake.events = EPOLLIN;
    wake.data.fd = watcherWake;
    // All or nothing: the descriptors stay in locals until every step has worked, so a failure
    // leaves the members at -1 and a later call can try again.
    if (watcher < 0 || watcherWake < 0 || borrowerWake < 0 || ::epoll_ctl(watcher, EPOLL_CTL_ADD, fd_, &stream) != 0 ||
        ::epoll_ctl(watcher, EPOLL_CTL_ADD, watcherWake, &wake) != 0) {
        CloseFd(watcher);
        CloseFd(watcherWake);
        CloseFd(borrowerWake);
        return false;
    }
    watcherFd_ = watcher;
    watcherWakeFd_ = watcherWake;
    borrowerWakeFd_ = borrowerWake;
    // Set last, because the other methods test turns_ without the lock and then use the
    // descriptors at once.
    turns_ = true;
    return true;
}

void PipeStream::SetWatched(bool watched)
{
    if (!turns_.load())
        return;
    epoll_event stream = {};
    // An empty mask silences arriving bytes only: epoll reports EPOLLHUP and EPOLLERR whatever was
    // asked for, which is how an ended stream still reaches the watcher.
    stream.events = watched ? uint32_t(EPOLLIN) : 0u;
    stream.data.fd = fd_;
    // Changed rather than taken out and put back, which costs the kernel an entry and a wait each
    // time. Watched again while readable, the stream wakes the watcher at once.
    ::epoll_ctl(watcherFd_, EPOLL_CTL_MOD, fd_, &stream);
}

PipeStream::Waited PipeStream::WaitAsWatcher(int timeoutMs)
{
    // Without turns there is nothing to sleep on here; the caller is sent straight to its Read,
    // which does the waiting.
    if (!turns_.load())
        return Waited::Readable;
    epoll_event events[2];
    const int n = ::epoll_wait(watcherFd_, events, 2, timeoutMs);
    if (n == 0)
        return Waited::TimedOut;
    // A failed wait, an interrupted one included, is reported as readable. Readable is therefore a
    // hint, not a promise that a byte is there.
    bool readable = n < 0;
    for (int i = 0; i < n; ++i)
        readable = readable || events[i].data.fd == fd_;
    // The stream goes before the wake. If both are ready the wake is not taken, so the next wait
    // still sees it.
    if (readable)
        return Waited::Readable;
    TakeWake(watcherWakeFd_);
    return Waited::Woken;
}

void PipeStream::WakeWatcher()
{
    if (turns_.load())
        SetWake(watcherWakeFd_);
}

PipeStream::Waited PipeStream::WaitAsBorrower(int timeoutMs)
{
    // Without turns the borrower can still wait for the stream, but only data, the stream's end or
    // the timeout will finish the wait.
    const int wake = turns_.load() ? borrowerWakeFd_ : -1;
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake, POLLIN, 0}};
    const int rc = ::poll(fds, wake >= 0 ? 2 : 1, timeoutMs);
    if (rc == 0)
        return Waited::TimedOut;
    // As for the watcher, a wake counts only when the stream itself has nothing to report;
    // otherwise it stays set for the next wait.
    if (rc > 0 && (fds[1].revents & POLLIN) && !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        TakeWake(wake);
        return Waited::Woken;
    }
    return Waited::Readable;
}

void PipeStream::WakeBorrower()
{
    if (turns_.load())
        SetWake(borrowerWakeFd_);
}

bool PipeStream::Write(const void* first, size_t firstSize, const void* second, size_t secondSize)
{
    const Block blocks[2] = {{first, firstSize}, {second, secondSize}};
    return WriteBlocks(blocks, 2);
}

long PipeStream::TryWrite(const void* first, size_t firstSize, const void* second, size_t secondSize)
{
    const Block blocks[2] = {{first, firstSize}, {second, secondSize}};
    return TryWriteBlocks(blocks, 2);
}

bool PipeStream::WriteBlocks(const Block* blocks, size_t count)
{
    size_t total = 0;
    for (size_t i = 0; i < count; ++i)
        total += blocks[i].size;
    // In Wait mode Send returns either the full count or -1. With nothing but empty blocks both
    // sides are 0, so that is a success without a system call.
    return Send(blocks, count, SendMode::Wait) == long(total);
}

long PipeStream::TryWriteBlocks(const Block* blocks, size_t count) { return Send(blocks, count, SendMode::DontWait); }

long PipeStream::WriteBlocksUntilReadable(const Block* blocks, size_t count)
{
    return Send(blocks, count, SendMode::UntilReadable);
}

long PipeStream::Send(const Block* blocks, size_t count, SendMode mode)
{
    const bool wait = mode == SendMode::Wait;
    // Empty blocks are left out. A frame has a few: they fit on the stack.
    iovec local[8];
    std::vector<iovec> many;
    if (count > 8)
        many.resize(count);
    // The entries are a copy that the loop below may change; the caller's blocks stay untouched.
    iovec* const parts = count > 8 ? many.data() : local;
    size_t left = 0;
    for (size_t i = 0; i < count; ++i)
        if (blocks[i].size > 0)
            parts[left++] = {const_cast<void*>(blocks[i].data), blocks[i].size};
    iovec* next = parts;
    long written = 0;
    while (left > 0) {
        msghdr message = {};
        message.msg_iov = next;
        // The kernel takes at most IOV_MAX blocks at once; the rest goes in the next round.
        message.msg_iovlen = std::min<size_t>(left, IOV_MAX);
        const ssize_t n = ::sendmsg(fd_, &message, MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // A real error gives -1 even if earlier rounds sent something, so after -1 the caller
            // does not know how much went out.
            if (wait || (errno != EAGAIN && errno != EWOULDBLOCK))
                return -1;
            if (mode == SendMode::DontWait)
                return written;
            // Reached only in UntilReadable mode with the socket buffer full. Input is not looked
            // at before that: a frame that fits the buffer is written whole even when bytes wait
            // to be read.
            pollfd ready = {fd_, POLLIN | POLLOUT, 0};
            // An interrupted poll leaves revents at 0, so the loop simply tries to send again.
            if (::poll(&ready, 1, -1) < 0 && errno != EINTR)
                return -1;
            // An error shows in the next send.
            if (ready.revents & (POLLIN | POLLHUP))
                return written;
            continue;
        }
        written += long(n);
        size_t done = static_cast<size_t>(n);
        // Steps over the blocks that went out whole, then shortens the one cut in the middle. With
        // blocks of 10 and 20 bytes and n = 15, the first is dropped, done becomes 5, and the
        // second goes on from its byte 5 with 15 left.
        while (left > 0 && done >= next->iov_len) {
            done -= next->iov_len;
            ++next;
            --left;
        }
        if (left > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + done;
            next->iov_len -= done;
        }
    }
    return written;
}

void PipeStream::Shutdown() { ::shutdown(fd_, SHUT_RDWR); }

PeerCredentials PipeStream::Peer() const
{
    PeerCredentials result;
    int domain = 0;
    socklen_t length = sizeof domain;
    // Only AF_UNIX connections carry the peer's credentials; for loopback TCP the result stays
    // invalid.
    if (::getsockopt(fd_, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0 || domain != AF_UNIX)
        return result;
    ucred credentials = {};
    length = sizeof credentials;
    // The credentials date from the peer's connect or listen call, not from this one, so a later
    // change of its user does not show.
    if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return result;
    result.valid = true;
    result.uid = credentials.uid;
    result.gid = credentials.gid;
    result.pid = credentials.pid;
    return result;
}

PipeListener::PipeListener(int fd, int wakeFd)
    : fd_(fd)
    , wakeFd_(wakeFd)
{
}

PipeListener::~PipeListener()
{
    CloseFd(fd_);
    CloseFd(wakeFd_);
    // Empty for a loopback port, and for a pipe whose Listen ended before the file was recorded.
    if (name_.isEmpty())
        return;
    // Remove the file only while it is still ours: a newer server may have replaced it.
    PipeAddress address(dir_, name_);
    struct stat st;
    if (address.Stat(&st) && st.st_dev == device_ && st.st_ino == inode_)
        address.Unlink();
}

std::unique_ptr<PipeListener> PipeListener::Open(int domain)
{
    // Non-blocking for the sake of Accept: a connection that vanishes between poll and accept4
    // gives EAGAIN, where a blocking accept would sleep out of Stop's reach. Accepted sockets do
    // not inherit this on Linux.
    const int fd = ::socket(domain, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int wakeFd = ::eventfd(0, EFD_CLOEXEC);
    if (fd < 0 || wakeFd < 0) {
        CloseFd(fd);
        CloseFd(wakeFd);
        return nullptr;
    }
    return std::unique_ptr<PipeListener>(new PipeListener(fd, wakeFd));
}

std::unique_ptr<PipeStream> PipeListener::Accept()
{
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return nullptr;
        }
        // The wake is never read back, so a stop is final: every later Accept returns null at
        // once. It also goes before connections that are still waiting.
        if (fds[1].revents)
            return nullptr;
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            // An empty name_ stands for a TCP port here; the option means nothing to an AF_UNIX
            // socket.
            if (name_.isEmpty())
                NoDelay(fd);
            return std::make_unique<PipeStream>(fd);
        }
        switch (errno) {
        case EAGAIN:
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
            // These concern one connection or one attempt, so the listener itself can go on.
            continue;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM: {
            // Out of descriptors or memory: give the process a moment, but stay stoppable.
            pollfd wake = {wakeFd_, POLLIN, 0};
            // The waiting connection keeps the listening socket readable, so without this pause of
            // up to 100 ms the loop would spin.
            if (::poll(&wake, 1, 100) > 0)
                return nullptr;
            continue;
        }
        default:
            return nullptr;
        }
    }
}

void PipeListener::Stop()
{
    const uint64_t one = 1;
    ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
    (void)ignored;
}

void Pipes::ReleaseFreeMemory() { ::malloc_trim(0); }

void Pipes::ShareAllocatorArenas() { ::mallopt(M_ARENA_MAX, 4); }

bool Pipes::IsValidName(const QString& name)
{
    // A slash or ".." would lead out of the pipes' folder, and a NUL would cut the C string short,
    // so that two different names could reach the same file.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) && name != QLatin1String(".")
        && name != QLatin1String("..");
}

QString Pipes::PathOf(const QString& name) { return Paths::PipesDir() + QLatin1Char('/') + name; }

std::unique_ptr<PipeListener> Pipes::Listen(const QString& name, PipeListener::Error* error)
{
    PipeListener::Error ignored;
    PipeListener::Error& result = error ? *error : ignored;
    // The result is set ahead of each group of steps to the error that their early returns should
    // report. A step added here needs its own value set before it. BadName thus also covers a
    // folder that cannot be made and an address that does not fit.
    result = PipeListener::BadName;
    if (!IsValidName(name) || !Paths::EnsureDir(Paths::PipesDir(), 0755))
        return nullptr;
    const QByteArray dir = PipesDirNative();
    const QByteArray file = QFile::encodeName(name);
    PipeAddress address(dir, file);
    if (!address.IsValid())
        return nullptr;

    result = PipeListener::CannotCreate;
    std::unique_ptr<PipeListener> listener = PipeListener::Open(AF_UNIX);
    if (!listener)
        return nullptr;
    const int fd = listener->fd_;

    result = PipeListener::CannotBind;
    if (::bind(fd, address.Address(), address.Length()) != 0) {
        // Only a socket is ever replaced: an ordinary file or a link of that name is left alone
        // and the call fails with CannotBind.
        struct stat st;
        // A socket file left by a server that died: nobody answers on it, so it may be replaced.
        if (errno != EADDRINUSE || !address.Stat(&st) || !S_ISSOCK(st.st_mode))
            return nullptr;
        if (SomeoneListens(address)) {
            result = PipeListener::NameInUse;
            return nullptr;
        }
        address.Unlink();
        if (::bind(fd, address.Address(), address.Length()) != 0)
            return nullptr;
    }
    struct stat st;
    // Notes which file this bind made, so the destructor can tell it from a later server's. If the
    // look-up fails, name_ stays empty and the destructor leaves the file in place.
    if (address.Stat(&st)) {
        listener->dir_ = dir;
        listener->name_ = file;
        listener->device_ = st.st_dev;
        listener->inode_ = st.st_ino;
    }
    // Any local user's process may connect; other machines cannot reach an AF_UNIX socket at all.
    address.AllowEveryone();

    result = PipeListener::CannotListen;
    // On failure the listener is destroyed on return, and its destructor takes the recorded socket
    // file away again.
    if (::listen(fd, SOMAXCONN) != 0)
        return nullptr;
    result = PipeListener::NoError;
    return listener;
}

std::unique_ptr<PipeStream> Pipes::Connect(const QString& name)
{
    if (!IsValidName(name))
        return nullptr;
    PipeAddress address(PipesDirNative(), QFile::encodeName(name));
    if (!address.IsValid())
        return nullptr;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    // A server whose backlog is full makes connect wait; give up after a second, as for a busy pipe.
    timeval busyWait = {1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &busyWait, sizeof busyWait);
    // On Linux the send timeout set above bounds connect as well.
    if (::connect(fd, address.Address(), address.Length()) != 0) {
        CloseFd(fd);
        return nullptr;
    }
    // Zero means no limit. Left at one second, the timeout would hold for later sends too, and
    // Write would fail whenever the peer was slow to read for that long.
    timeval none = {0, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
    return std::make_unique<PipeStream>(fd);
}

std::unique_ptr<PipeListener> Pipes::ListenLoopback(int port, PipeListener::Error* error)
{
    PipeListener::Error ignored;
    PipeListener::Error& result = error ? *error : ignored;
    result = PipeListener::CannotCreate;
    std::unique_ptr<PipeListener> listener = PipeListener::Open(AF_INET);
    if (!listener)
        return nullptr;
    const int fd = listener->fd_;
    // Lets a restarted listener take its port back while old connections linger in TIME_WAIT; two
    // live listeners on one port are still refused.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in addr = Loopback(port);
    result = PipeListener::CannotBind;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return nullptr;
    result = PipeListener::CannotListen;
    if (::listen(fd, 5000) != 0)
        return nullptr;
    sockaddr_in bound = {};
    socklen_t length = sizeof bound;
    // Asked of the kernel, since a request for port 0 is only settled by bind. The answer is in
    // network byte order.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0)
        return nullptr;
    listener->port_ = ntohs(bound.sin_port);
    result = PipeListener::NoError;
    return listener;
}

std::unique_ptr<PipeStream> Pipes::ConnectLoopback(int port, bool* socketCreated)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketCreated)
        *socketCreated = fd >= 0;
    if (fd < 0)
        return nullptr;
    const sockaddr_in addr = Loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        CloseFd(fd);
        return nullptr;
    }
    NoDelay(fd);
    return std::make_unique<PipeStream>(fd);
}

}
