#pragma once

#include <QString>

#include <atomic>
#include <mutex>

#include <cstddef>
#include <memory>

namespace Platform {

// Who is at the other end of a local connection, as the kernel reports it (never as the peer says).
struct PeerCredentials
{
    bool valid = false;
    unsigned uid = 0;
    unsigned gid = 0;
    int pid = 0;
};

// One connected end of a named pipe (an AF_UNIX stream socket) or of a loopback TCP connection.
// Read and Write block the calling thread; Shutdown, from any thread, wakes both and makes every
// later call fail. The descriptor itself is closed only by the destructor, so a thread still blocked
// in Read never sees a reused descriptor.
class PipeStream
{
public:
    explicit PipeStream(int fd);
    ~PipeStream();
    PipeStream(const PipeStream&) = delete;
    PipeStream& operator=(const PipeStream&) = delete;

    // Bytes read (> 0); 0 once the peer has closed or the stream was shut down; -1 on an error.
    long Read(void* buffer, size_t size);
    // As Read, without waiting: kNothingYet when no byte is there.
    static constexpr long kNothingYet = -2;
    long TryRead(void* buffer, size_t size);

    // Turns at reading the stream for two threads, each waiting its own way. The watcher sleeps
    // through the stream's bytes while it is not watched (SetWatched(false)), which costs it no
    // wake-up; the borrower waits for the stream itself. Each wait ends when the stream is
    // readable (for the watcher only while watched) or has ended (for the watcher also while not
    // watched, and then at once until it is watched again), when its own Wake is called, or after
    // timeoutMs (< 0: no limit), and may end early for no reason. EnableTurns makes what they
    // need, once; false when it cannot (the stream is then watched only by Read).
    enum class Waited
    {
        Readable,
        Woken,
        TimedOut
    };
    bool EnableTurns();
    void SetWatched(bool watched);
    Waited WaitAsWatcher(int timeoutMs);
    void WakeWatcher();
    Waited WaitAsBorrower(int timeoutMs);
    void WakeBorrower();

    // Writes the first block and then the second one completely, continuing short writes; false on
    // any error (a vanished peer included, which never raises SIGPIPE).
    bool Write(const void* first, size_t firstSize, const void* second = nullptr, size_t secondSize = 0);
    // Writes what fits without waiting: the count of bytes written (possibly short, possibly 0), or
    // -1 on an error.
    long TryWrite(const void* first, size_t firstSize, const void* second = nullptr, size_t secondSize = 0);
    // As Write and TryWrite, for any number of blocks, written in order.
    struct Block
    {
        const void* data;
        size_t size;
    };
    bool WriteBlocks(const Block* blocks, size_t count);
    long TryWriteBlocks(const Block* blocks, size_t count);
    // Writes as WriteBlocks does, but only while nothing waits to be read (nor has the peer closed):
    // the count of bytes written, short once something arrived, or -1 on an error. A thread that
    // reads the stream may so write without ever blocking a peer that writes too.
    long WriteBlocksUntilReadable(const Block* blocks, size_t count);
    void Shutdown();

    // Valid for named pipes only.
    PeerCredentials Peer() const;

private:
    enum class SendMode
    {
        Wait,
        DontWait,
        UntilReadable
    };
    long Send(const Block* blocks, size_t count, SendMode mode);

    int fd_;
    // Made by EnableTurns, kept to the destructor: the watcher's epoll set (the stream while
    // watched, and its wake), and each one's wake.
    std::mutex turnsLock_;
    std::atomic<bool> turns_{false};
    int watcherFd_ = -1;
    int watcherWakeFd_ = -1;
    int borrowerWakeFd_ = -1;
};

// A listening pipe name or loopback port. Accept blocks until a peer connects; Stop, from any thread,
// wakes it.
class PipeListener
{
public:
    enum Error
    {
        NoError,
        BadName,
        CannotCreate,
        CannotBind,
        CannotListen,
        NameInUse
    };

    ~PipeListener();
    PipeListener(const PipeListener&) = delete;
    PipeListener& operator=(const PipeListener&) = delete;

    // The next connection; null once stopped or when accepting fails for good.
    std::unique_ptr<PipeStream> Accept();
    void Stop();
    // The loopback port listened on (the kernel's pick when asked for port 0); 0 for a named pipe.
    int Port() const { return port_; }

private:
    friend class Pipes;
    PipeListener(int fd, int wakeFd);
    static std::unique_ptr<PipeListener> Open(int domain);

    int fd_;
    int wakeFd_;
    int port_ = 0;
    // The socket file this listener created, removed again by the destructor; empty for a port.
    QByteArray dir_;
    QByteArray name_;
    unsigned long long device_ = 0;
    unsigned long long inode_ = 0;
};

class Pipes
{
public:
    // A pipe name is one file name: not empty, no '/', no NUL, not "." or "..".
    static bool IsValidName(const QString& name);
    static QString PathOf(const QString& name);

    // Anyone on this machine may connect to a named pipe; the server checks Peer() if it must.
    static std::unique_ptr<PipeListener> Listen(const QString& name, PipeListener::Error* error = nullptr);
    // Null when nobody listens under that name.
    static std::unique_ptr<PipeStream> Connect(const QString& name);

    // Loopback TCP on 127.0.0.1 only; port 0 lets the kernel pick a free one (see Port()).
    static std::unique_ptr<PipeListener> ListenLoopback(int port, PipeListener::Error* error = nullptr);
    // socketCreated tells a refused connection from a failure to create the socket at all.
    static std::unique_ptr<PipeStream> ConnectLoopback(int port, bool* socketCreated = nullptr);

    // Gives the allocator's free memory back to the system, after a connection's large buffers
    // were freed.
    static void ReleaseFreeMemory();
    // For a program that serves many connections, each with threads of its own: the allocator
    // keeps a few arenas instead of one for nearly every thread, so that what the threads of
    // ended connections freed can be given back whole. Process-wide, from the call on, and only
    // while the program has had no more than eight threads: the allocator fixes its bound then.
    static void ShareAllocatorArenas();
};

}
