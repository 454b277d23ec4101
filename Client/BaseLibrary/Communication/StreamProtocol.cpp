#include "Communication/StreamProtocol.h"

#include "System/Lock.h"
#include "System/Logger.h"
#include "System/Type.h"

#include "Platform/Clock.h"

#include <QVarLengthArray>
#include <QtEndian>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <map>
#include <utility>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <vector>

namespace Tovik {
namespace Communication {

using System::Delegate;
using System::Lock;

namespace {

const uint64_t kNoDeadline = std::numeric_limits<uint64_t>::max();
// The connection whose frames the current thread delivers, if it is a receive thread.
thread_local const void* deliveringFor = nullptr;
// Freeing a receive buffer at least this large also gives the allocator's free memory back.
const int kTrimAfter = 1 << 20;
// How long a caller lent the stream reads on without sleeping once a read found nothing, when the
// first bytes came within that time in at least kSoonAnswersToLook of the link's last 8 reads.
constexpr std::chrono::microseconds kLookBeforeSleeping{50};
const size_t kSoonAnswersToLook = 7;
// How long the program's end waits for receive threads that are still ending.
constexpr std::chrono::milliseconds kExitWaitForEndingThreads{3000};

// Receive threads whose protocol was destroyed on the thread itself. Each is joined once its loop
// is over, when the next such thread comes and when the program exits, so that none is still ending
// (its Qt thread record half freed) while the program's memory goes.
class EndingThreads
{
public:
    static EndingThreads& Instance()
    {
        // Never destroyed: a thread may end after the program's static objects.
        static EndingThreads* const instance = [] {
            auto* made = new EndingThreads;
            std::atexit([] { Instance().JoinAtExit(); });
            return made;
        }();
        return *instance;
    }

    // The last a receive thread does.
    void Over(bool& over)
    {
        std::lock_guard<std::mutex> guard(lock_);
        over = true;
        changed_.notify_all();
    }

    void Add(std::thread thread, std::shared_ptr<bool> over)
    {
        std::vector<std::thread> ended;
        {
            std::lock_guard<std::mutex> guard(lock_);
            TakeOver(&ended);
            threads_.push_back({std::move(thread), std::move(over)});
        }
        for (std::thread& t : ended)
            t.join();
    }

private:
    struct Entry
    {
        std::thread thread;
        std::shared_ptr<bool> over;
    };

    void TakeOver(std::vector<std::thread>* ended)
    {
        for (auto it = threads_.begin(); it != threads_.end();) {
            if (*it->over) {
                ended->push_back(std::move(it->thread));
                it = threads_.erase(it);
            } else {
                ++it;
            }
        }
    }

    void JoinAtExit()
    {
        std::vector<std::thread> ended;
        {
            std::unique_lock<std::mutex> lock(lock_);
            changed_.wait_for(lock, kExitWaitForEndingThreads, [this] {
                return std::all_of(threads_.begin(), threads_.end(), [](const Entry& e) { return *e.over; });
            });
            TakeOver(&ended);
            // Held in a handler past the wait: left to end with the process.
            for (Entry& e : threads_)
                e.thread.detach();
            threads_.clear();
        }
        for (std::thread& t : ended)
            t.join();
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Entry> threads_;
};

}

struct StreamProtocol::ReceiveState
{
    ReceiveState(std::unique_ptr<Platform::PipeStream> s, const QString& name)
        : stream(std::move(s))
        , className(name)
    {
        buffer.SetBudget([this](qint64 change) {
            std::lock_guard<std::mutex> guard(slotLock);
            return !slot || slot->Hold(change);
        });
    }

    // Closed only when both the protocol and the receive thread have let go of it, so a blocked read
    // never sees a reused descriptor.
    const std::unique_ptr<Platform::PipeStream> stream;
    const QString className;
    std::mutex slotLock;
    // Set for a connection accepted by a listener.
    std::unique_ptr<ConnectionSlot> slot;
    FrameBuffer buffer;
    // Set when the protocol was destroyed on the receive thread while it delivered frames: the loop
    // then ends without touching the protocol and calls orphanDisposed (which the destructor took).
    std::atomic<bool> orphaned{false};
    Delegate<void()> orphanDisposed;
    // Ticks by which the frame that has begun must be whole, and by which the peer must have shaken
    // hands; kNoDeadline when none runs.
    std::atomic<uint64_t> frameDue{kNoDeadline};
    std::atomic<uint64_t> handshakeDue{kNoDeadline};
    int handshakeTimeoutMs = 0;

    // Who reads the stream and cuts its frames: the receive thread, or a caller waiting for its reply
    // that was lent the stream (lent), one at a time; the buffer is then the caller's alone, and
    // the receive thread sleeps through the stream's bytes. Under readLock. Once lendable the
    // receive thread waits for bytes apart from reading them, so that a caller can take over; until
    // then it waits in Read (blockingRead). While it hands out frames
    // (delivering) nothing is lent, so frames keep their order. returned: a caller gave the stream
    // back with bytes the receive thread has not looked at.
    std::mutex readLock;
    // Callers waiting for the receive thread to finish a delivery, or another caller to give the
    // stream back, before they read; told after each frame, as one may be their reply.
    std::condition_variable turnFree;
    int waitingForTurn = 0;
    bool ended = false;
    bool lendable = false;
    bool blockingRead = false;
    bool delivering = false;
    bool lent = false;
    bool returned = false;
    std::atomic<bool> lendingEnded{false};
    // The callers lent the stream's: for each of the last 8 reads (bit 0 the latest), whether the
    // first bytes came soon enough for a look before sleeping to have caught them.
    uint8_t soonAnswers = 0xFF;

    // The bytes of the sends queued on the sender thread (StreamProtocol::QueuedWeight): on a
    // budget of its own, or, once accepted, on its listener's; closed once the connection has been
    // disconnected. Replaced only before the connection is handed out.
    std::unique_ptr<QueueBudget::Share> queue =
        std::make_unique<QueueBudget::Share>(std::make_shared<QueueBudget>(), false);
    // Set for a connection accepted by a listener: its peer's requests wait while the replies do.
    std::atomic<bool> pausesReading{false};
};

namespace {

std::atomic<int> frameTimeoutMs{StreamProtocol::kDefaultFrameTimeoutMs};
std::atomic<qint64> maxBufferedPerUser{StreamProtocol::kDefaultMaxBufferedPerUser};

// One thread for the whole process that closes connections whose deadlines pass. It runs while some
// connection has a deadline and a while after, and follows the manual clock in tests.
class DeadlineWatcher
{
public:
    using State = StreamProtocol::ReceiveState;

    // Null once the watcher has been destroyed at exit: connections held by other statics may end
    // after it.
    static DeadlineWatcher* Instance()
    {
        static DeadlineWatcher watcher;
        return alive_.load() ? &watcher : nullptr;
    }

    ~DeadlineWatcher()
    {
        alive_ = false;
        std::unique_lock<std::mutex> guard(lock_);
        stopping_ = true;
        changed_.notify_all();
        changed_.wait(guard, [this] { return !running_; });
        if (clockListener_)
            Platform::Clock::RemoveListener(clockListener_);
    }

    // Looks at the state's deadlines again (one was set or moved).
    void Watch(const std::shared_ptr<State>& state)
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (stopping_)
            return;
        watched_[state.get()] = state;
        changed_.notify_all();
        if (running_)
            return;
        if (!clockListener_)
            clockListener_ = Platform::Clock::AddListener([this] {
                std::lock_guard<std::mutex> lock(lock_);
                changed_.notify_all();
            });
        // Detached: it ends by itself once nothing has been watched for a while, so an idle program
        // keeps no thread for it; the destructor waits for its end.
        try {
            std::thread(&DeadlineWatcher::Run, this).detach();
            running_ = true;
        } catch (const std::system_error&) {
        }
    }

    void Forget(State* state)
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (watched_.erase(state))
            changed_.notify_all();
    }

private:
    DeadlineWatcher() { alive_ = true; }

    // Constant-initialised and never destroyed, so it can be read after the watcher is gone.
    static std::atomic<bool> alive_;
    // Real time, also under a manual clock: it is the thread's lifetime, not a deadline.
    static constexpr std::chrono::seconds kLinger{60};

    void Run()
    {
        System::SynchronizeInvoke::SetCurrentThreadName(QStringLiteral("StreamProtocol::DeadlineWatcher"));
        std::unique_lock<std::mutex> guard(lock_);
        while (!stopping_) {
            const uint64_t now = Platform::Clock::TickCount64();
            uint64_t next = kNoDeadline;
            std::vector<std::shared_ptr<State>> expired;
            for (auto it = watched_.begin(); it != watched_.end();) {
                std::shared_ptr<State> state = it->second.lock();
                const uint64_t due = state ? std::min(state->frameDue.load(), state->handshakeDue.load()) : kNoDeadline;
                if (due == kNoDeadline) {
                    it = watched_.erase(it);
                    continue;
                }
                if (due <= now)
                    expired.push_back(std::move(state));
                else
                    next = std::min(next, due);
                ++it;
            }
            if (!expired.empty()) {
                guard.unlock();
                for (const std::shared_ptr<State>& state : expired)
                    Expire(*state, now);
                expired.clear();
                guard.lock();
                continue;
            }
            if (watched_.empty()) {
                // A link that carries calls begins a deadline every few reads: one thread that waits
                // costs less than a thread for each of them.
                if (changed_.wait_for(guard, kLinger, [this] { return stopping_ || !watched_.empty(); }))
                    continue;
                break;
            }
            if (Platform::Clock::IsSimulated())
                changed_.wait(guard);
            else
                changed_.wait_for(guard, std::chrono::milliseconds(next - now));
        }
        running_ = false;
        changed_.notify_all();
    }

    static void Expire(State& state, uint64_t now)
    {
        const Platform::PeerCredentials peer = state.stream->Peer();
        const System::LogRepeats::PeerScope scope(peer.valid, peer.uid, peer.pid);
        if (state.handshakeDue.load() <= now) {
            state.handshakeDue = kNoDeadline;
            TOVIK_LOG_ERROR(
                state.className << ": No handshake within " << state.handshakeTimeoutMs << " ms, connection closed");
            state.frameDue = kNoDeadline;
            state.stream->Shutdown();
        } else if (state.frameDue.load() <= now) {
            state.frameDue = kNoDeadline;
            TOVIK_LOG_ERROR(
                state.className << ": Frame not whole within " << frameTimeoutMs.load() << " ms, connection closed");
            state.stream->Shutdown();
        }
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::map<State*, std::weak_ptr<State>> watched_;
    bool running_ = false;
    bool stopping_ = false;
    int clockListener_ = 0;
};

std::atomic<bool> DeadlineWatcher::alive_{false};

}

StreamProtocol::StreamProtocol(std::unique_ptr<Platform::PipeStream> stream, const QString& className)
    : receive_(std::make_shared<ReceiveState>(std::move(stream), className))
    , className_(className)
    , disconnected_(false)
    , disposed_(false)
    , sender_(new System::SingleThreadSynchronizeInvoke(className + QStringLiteral("::Sender")))
    , queuedSends_(0)
{
}

namespace {

std::atomic<int> maxConnectionsPerUser{StreamProtocol::kDefaultMaxConnectionsPerUser};
std::atomic<int> maxConnections{StreamProtocol::kDefaultMaxConnections};
std::atomic<int> reservedConnections{StreamProtocol::kDefaultReservedConnections};

}

void StreamProtocol::SetConnectionLimits(int perUser, int total, int reserved)
{
    maxConnectionsPerUser = perUser;
    maxConnections = total;
    reservedConnections = reserved;
}

void StreamProtocol::SetBufferLimits(qint64 perUser, int frameTimeout)
{
    maxBufferedPerUser = perUser;
    frameTimeoutMs = frameTimeout;
}

void StreamProtocol::SetQueueLimits(qint64 pauseBytes, qint64 closeBytes, qint64 othersBytes)
{
    QueueBudget::SetLimits(pauseBytes, closeBytes, othersBytes);
}

qint64 StreamProtocol::BufferedBytes(const ListeningInfo& info)
{
    std::lock_guard<std::mutex> guard(info.connections->lock);
    qint64 sum = 0;
    for (qint64 held : info.connections->bufferedPerUser)
        sum += held;
    return sum;
}

qint64 StreamProtocol::QueuedBytes(const ListeningInfo& info) { return info.connections->queued->Bytes(); }

StreamProtocol::ConnectionSlot::ConnectionSlot(
    std::shared_ptr<ConnectionCount> count, const Platform::PeerCredentials& peer, bool other)
    : count_(std::move(count))
    , peer_(peer)
    , other_(other)
{
    ++count_->total;
    if (other_)
        ++count_->others;
    if (peer_.valid)
        ++count_->perUser[peer_.uid];
}

StreamProtocol::ConnectionSlot::~ConnectionSlot()
{
    std::lock_guard<std::mutex> guard(count_->lock);
    --count_->total;
    if (other_)
        --count_->others;
    if (peer_.valid && --count_->perUser[peer_.uid] <= 0)
        count_->perUser.remove(peer_.uid);
    if (held_ != 0 && (count_->bufferedPerUser[Account()] -= held_) <= 0)
        count_->bufferedPerUser.remove(Account());
}

unsigned StreamProtocol::ConnectionSlot::Account() const
{
    return peer_.valid ? peer_.uid : std::numeric_limits<unsigned>::max();
}

bool StreamProtocol::ConnectionSlot::Hold(qint64 change)
{
    std::lock_guard<std::mutex> guard(count_->lock);
    qint64& account = count_->bufferedPerUser[Account()];
    if (change > 0 && account + change > maxBufferedPerUser.load()) {
        if (account == 0)
            count_->bufferedPerUser.remove(Account());
        return false;
    }
    account += change;
    held_ += change;
    if (account <= 0)
        count_->bufferedPerUser.remove(Account());
    return true;
}

std::unique_ptr<StreamProtocol::ConnectionSlot> StreamProtocol::TakeSlot(
    const QString& className, ListeningInfo& info, const Platform::PeerCredentials& peer)
{
    ConnectionCount& count = *info.connections;
    // Asked before the lock: the console's user is read from the system.
    const bool other = !peer.valid || !System::LogRepeats::IsExemptUser(peer.uid);
    bool logRefusal = false;
    bool userFull = false;
    bool othersFull = false;
    {
        std::lock_guard<std::mutex> guard(count.lock);
        userFull = peer.valid && count.perUser.value(peer.uid) >= maxConnectionsPerUser.load();
        othersFull = other && count.others >= maxConnections.load() - reservedConnections.load();
        if (!userFull && !othersFull && count.total < maxConnections.load()) {
            count.refusalLogged = false;
            return std::make_unique<ConnectionSlot>(info.connections, peer, other);
        }
        logRefusal = !count.refusalLogged;
        count.refusalLogged = true;
    }
    if (logRefusal) {
        const System::LogRepeats::PeerScope scope(peer.valid, peer.uid, peer.pid);
        if (userFull)
            TOVIK_LOG_ERROR(className << ": Too many connections from user " << peer.uid << ", connection refused");
        else if (othersFull && peer.valid)
            TOVIK_LOG_ERROR(className << ": Too many connections from other users, connection from user " << peer.uid
                                      << " refused");
        else
            TOVIK_LOG_ERROR(className << ": Too many connections, connection refused");
    }
    return nullptr;
}

StreamProtocol::~StreamProtocol()
{
    // Sends still queued go out first, while the connection is open.
    sender_->Dispose(true);
    Disconnect();
    if (receiveThread_.joinable() && receiveThread_.get_id() != std::this_thread::get_id()) {
        // Joined, not only waited for: the thread's own end (its Qt thread record) is over too.
        receiveThread_.join();
    } else if (receiveThread_.joinable()) {
        // On the receive thread itself: the disposed delegate, or a handler, let go of the last
        // reference. The loop must not come back to this object; the delegate, if not called yet,
        // is called by the loop.
        EndingThreads::Instance().Add(std::move(receiveThread_), receiveOver_);
        Lock lock(stateLock_);
        if (!disposed_) {
            disposed_ = true;
            receive_->orphanDisposed = disposedDelegate_;
        }
        receive_->orphaned = true;
    } else {
        ReleaseResources(*receive_);
    }
    // Sends made after the connection's end.
    LogRepeatedSendFailures();
    if (DeadlineWatcher* watcher = DeadlineWatcher::Instance())
        watcher->Forget(receive_.get());
    // What the connection held, its thread's stack included, is free now.
    if (receive_->queue->Budget()->TakeTrim(kTrimAfter, true))
        Platform::Pipes::ReleaseFreeMemory();
}

void StreamProtocol::Start()
{
    if (startCalled_)
        return;
    startCalled_ = true;
    if (sender_->IsRunning()) {
        try {
            receiveOver_ = std::make_shared<bool>(false);
            receiveThread_ = std::thread([this, over = receiveOver_] {
                ReceiveThreadRoutine();
                EndingThreads::Instance().Over(*over);
            });
            return;
        } catch (const std::system_error&) {
        }
    }
    // Nobody would ever read from or close this connection: end it as the peer leaving would.
    TOVIK_LOG_ERROR(className_ << ": Cannot start the connection's threads, connection closed");
    StreamProtocol::Disconnect();
    EndConnection();
}

void StreamProtocol::Disconnect()
{
    Lock lock(stateLock_);
    if (disconnected_)
        return;
    // Shut down rather than closed: the receive thread may still be blocked on the descriptor.
    receive_->stream->Shutdown();
    disconnected_ = true;
    // A receive thread waiting for the replies to go out waits no more.
    receive_->queue->Close();
}

void StreamProtocol::ReleaseResources(ReceiveState& state)
{
    state.frameDue = kNoDeadline;
    state.handshakeDue = kNoDeadline;
    const int held = state.buffer.Release();
    std::unique_ptr<ConnectionSlot> slot;
    {
        std::lock_guard<std::mutex> guard(state.slotLock);
        slot.swap(state.slot);
    }
    slot.reset();
    if (held >= kTrimAfter)
        Platform::Pipes::ReleaseFreeMemory();
}

void StreamProtocol::ExpectHandshakeWithin(int milliseconds)
{
    receive_->handshakeTimeoutMs = milliseconds;
    receive_->handshakeDue = Platform::Clock::TickCount64() + uint64_t(milliseconds);
    if (DeadlineWatcher* watcher = DeadlineWatcher::Instance())
        watcher->Watch(receive_);
}

void StreamProtocol::HandshakeDone() { receive_->handshakeDue = kNoDeadline; }

bool StreamProtocol::IsDisconnected()
{
    Lock lock(stateLock_);
    return disconnected_;
}

void StreamProtocol::SetDisposedDelegate(const Delegate<void()>& disposed)
{
    {
        Lock lock(stateLock_);
        if (!disposed_) {
            disposedDelegate_ = disposed;
            return;
        }
    }
    disposed();
}

// Writes go straight from the caller when nothing is queued and nobody is writing, which saves the
// thread switches; otherwise through the sender thread. Either way frames never interleave and
// leave in call order. postLock_ is never held while waiting for anything, so the receive thread
// (which sends replies) never blocks behind a writer stuck on a peer that does not read.
bool StreamProtocol::SendMessage(QSharedPointer<ProtocolMessage> message)
{
    std::unique_lock<std::mutex> post(postLock_);
    if (queuedSends_.load() == 0 && writeLock_.try_lock()) {
        post.unlock();
        const bool sent = WriteFrame(message, 0, WriteMode::Wait) >= 0;
        writeLock_.unlock();
        if (!sent)
            SendingFailed();
        return sent;
    }
    if (!Enqueue(QueuedWeight(message)))
        return false;
    ++queuedSends_;
    post.unlock();
    return sender_->Invoke(
        Delegate<bool(QSharedPointer<ProtocolMessage>)>(this, &StreamProtocol::Sender_SendRoutine), message);
}

void StreamProtocol::SendMessageAsync(QSharedPointer<ProtocolMessage> message) { PostAsync(std::move(message), nullptr); }

// A value the peer keeps only the newest of: while one of its kind waits in the queue, the newest
// takes its place (and its weight) there, so that what is pushed to a peer that reads nothing
// stays one frame of each kind.
void StreamProtocol::SendLatestAsync(QSharedPointer<ProtocolMessage> message, const QString& kind)
{
    PostAsync(std::move(message), &kind);
}

void StreamProtocol::PostAsync(QSharedPointer<ProtocolMessage> message, const QString* kind)
{
    std::unique_lock<std::mutex> post(postLock_);
    if (kind) {
        const auto waiting = latest_.find(*kind);
        if (waiting != latest_.end()) {
            const qint64 change = QueuedWeight(message) - QueuedWeight(waiting.value());
            if (change > 0 && !Enqueue(change))
                return;
            if (change < 0)
                Dequeue(-change);
            waiting.value() = std::move(message);
            return;
        }
    }
    int written = 0;
    if (queuedSends_.load() == 0 && writeLock_.try_lock()) {
        long n = WriteFrame(message, 0, WriteMode::Try);
        const long whole = 4 + long(message->GetBufferLen());
        if (n >= 0 && n < whole && deliveringFor == receive_.get()) {
            // A reply that does not fit at once: the receive thread writes on itself, as long as
            // the peer sends nothing, instead of waking the sender thread. Sends made meanwhile
            // queue behind it.
            ++queuedSends_;
            post.unlock();
            n = WriteFrame(message, int(n), WriteMode::UntilReadable);
            if (n >= 0 && n < whole) {
                unfinished_ = message;
                unfinishedWritten_ = int(n);
                writeLock_.unlock();
                // It was the first in the queue: it goes, whatever was queued behind it meanwhile.
                const qint64 weight = QueuedWeight(message);
                Enqueue(weight, true);
                sender_->InvokeAsync(Delegate<void(qint64)>(this, &StreamProtocol::Sender_FinishRoutine), weight);
                return;
            }
            writeLock_.unlock();
            --queuedSends_;
            if (n < 0)
                SendingFailed();
            return;
        }
        writeLock_.unlock();
        if (n < 0) {
            post.unlock();
            SendingFailed();
            return;
        }
        if (n == whole)
            return;
        // The rest of a frame begun here goes first, before anything queued later.
        written = int(n);
    }
    if (!Enqueue(QueuedWeight(message)))
        return;
    ++queuedSends_;
    if (kind && written == 0) {
        latest_.insert(*kind, message);
        sender_->InvokeAsync(Delegate<void(QString)>(this, &StreamProtocol::Sender_SendLatestRoutine), *kind);
        return;
    }
    sender_->InvokeAsync(
        Delegate<void(QSharedPointer<ProtocolMessage>, int)>(this, &StreamProtocol::Sender_SendAsyncRoutine), message,
        written);
}

// As SendMessageAsync: what fits goes at once from the caller, and only the rest of the frame is
// left to the sender thread, whose write the caller may wait for with a time limit.
QSharedPointer<System::AsyncResult<bool>> StreamProtocol::BeginSendMessage(QSharedPointer<ProtocolMessage> message)
{
    std::unique_lock<std::mutex> post(postLock_);
    int written = 0;
    if (queuedSends_.load() == 0 && writeLock_.try_lock()) {
        const long n = WriteFrame(message, 0, WriteMode::Try);
        writeLock_.unlock();
        if (n < 0 || n == 4 + long(message->GetBufferLen())) {
            post.unlock();
            if (n < 0)
                SendingFailed();
            auto done = QSharedPointer<System::AsyncResult<bool>>::create();
            done->SetResult(n >= 0);
            done->SetCompleted();
            return done;
        }
        written = int(n);
    }
    if (!Enqueue(QueuedWeight(message))) {
        auto refused = QSharedPointer<System::AsyncResult<bool>>::create();
        refused->SetResult(false);
        refused->SetCompleted();
        return refused;
    }
    ++queuedSends_;
    return sender_->BeginInvoke(
        Delegate<bool(QSharedPointer<ProtocolMessage>, int)>(this, &StreamProtocol::Sender_SendRestRoutine), message,
        written);
}

// The caller reads in the receive thread's place only between two reads of that thread, and hands
// the stream back at the first frame it does not take, so frames are handed out in the order they
// came and the receive thread goes on from where the caller stopped.
Protocol::LentRead StreamProtocol::ReadForReply(const std::function<bool(ProtocolMessage&)>& isReply,
    const std::function<void(ProtocolMessage&)>& take, const std::function<bool()>& done, int timeoutMs)
{
    ReceiveState& state = *receive_;
    // A handler on the receive thread waits for a reply only through the receive thread itself.
    if (deliveringFor == &state)
        return LentRead::NotLent;
    const uint64_t deadline = timeoutMs < 0 ? kNoDeadline : Platform::Clock::TickCount64() + uint64_t(timeoutMs);
    {
        std::unique_lock<std::mutex> guard(state.readLock);
        if (!state.lendable) {
            // The receive thread waits in the kernel: it can lend the stream from its next read on.
            state.lendable = state.stream->EnableTurns();
            return LentRead::NotLent;
        }
        // Until the frames before are handed out: the reply may be among them.
        while (state.delivering || state.returned || state.lent) {
            if (state.ended || state.lendingEnded.load())
                return LentRead::NotLent;
            if (done())
                return LentRead::Returned;
            ++state.waitingForTurn;
            if (deadline == kNoDeadline) {
                state.turnFree.wait(guard);
            } else {
                const uint64_t now = Platform::Clock::TickCount64();
                if (now < deadline)
                    state.turnFree.wait_for(guard, std::chrono::milliseconds(deadline - now));
            }
            --state.waitingForTurn;
            if (deadline != kNoDeadline && Platform::Clock::TickCount64() >= deadline)
                return LentRead::TimedOut;
        }
        if (state.ended || state.lendingEnded.load() || state.blockingRead || IsDisconnected())
            return LentRead::NotLent;
        if (done())
            return LentRead::Returned;
        state.lent = true;
        state.stream->SetWatched(false);
    }
    FrameBuffer& buffer = state.buffer;
    LentRead outcome = LentRead::Returned;
    // The stream goes back with something for the receive thread to look at.
    bool giveBack = false;
    // Bytes came during this read. While most answers lately came soon, the caller looks for its
    // answer for a moment before it sleeps; otherwise it sleeps first, as a read before the sleep
    // would mostly find nothing.
    bool answered = false;
    const bool looking = std::bitset<8>(state.soonAnswers).count() >= kSoonAnswersToLook;
    bool mayHaveBytes = looking;
    bool readOnce = false;
    const auto lentAt = std::chrono::steady_clock::now();
    try {
        while (!done() && !state.lendingEnded.load()) {
            const FrameBuffer::First first = buffer.Peek(isReply);
            if (first == FrameBuffer::First::Other) {
                giveBack = true;
                break;
            }
            if (first == FrameBuffer::First::Reply) {
                // One frame: take's frame is consumed however it ends.
                outcome = LentRead::Taken;
                giveBack = !buffer.Process([&take](ProtocolMessage& message) {
                    take(message);
                    return false;
                });
                break;
            }
            if (buffer.FreeSize() == 0 && !buffer.MakeRoom()) {
                giveBack = true;
                break;
            }
            if (mayHaveBytes) {
                const size_t room = size_t(buffer.FreeSize());
                const long count = state.stream->TryRead(buffer.FreeSpace(), room);
                readOnce = true;
                if (count > 0) {
                    if (!answered) {
                        answered = true;
                        const bool soon = std::chrono::steady_clock::now() - lentAt <= kLookBeforeSleeping;
                        state.soonAnswers = uint8_t(state.soonAnswers << 1 | (soon ? 1 : 0));
                    }
                    buffer.Added(int(count));
                    if (state.frameDue.load() == kNoDeadline)
                        state.frameDue = Platform::Clock::TickCount64() + uint64_t(frameTimeoutMs.load());
                    // A read that left room took all there was.
                    mayHaveBytes = size_t(count) == room;
                    continue;
                }
                if (count != Platform::PipeStream::kNothingYet) {
                    // The end: the receive thread reads it again and ends the connection.
                    giveBack = true;
                    break;
                }
                // The answer often comes within microseconds: looking again for a moment, without
                // giving the processor up (a yield gives it to a spinning process for a whole slice),
                // spares the caller its wake-up, which on a loaded machine waits for a busy
                // processor. Only before the first bytes, and only while most answers lately came
                // that soon: otherwise the look costs a processor that the peer, or anybody else,
                // needs more.
                if (looking && !answered && std::chrono::steady_clock::now() - lentAt < kLookBeforeSleeping)
                    continue;
            }
            int waitMs = -1;
            if (deadline != kNoDeadline) {
                const uint64_t now = Platform::Clock::TickCount64();
                if (now >= deadline) {
                    // A caller out of time still takes an answer that is there.
                    if (!readOnce) {
                        mayHaveBytes = true;
                        continue;
                    }
                    outcome = LentRead::TimedOut;
                    break;
                }
                waitMs = int(std::min<uint64_t>(deadline - now, uint64_t(std::numeric_limits<int>::max())));
            }
            // Woken for no reason, the next read finds nothing and the caller sleeps again.
            state.stream->WaitAsBorrower(waitMs);
            mayHaveBytes = true;
        }
    } catch (...) {
        TOVIK_LOG_ERROR(className_ << ": Reply handler threw, connection closed");
        Disconnect();
        outcome = LentRead::Returned;
        giveBack = true;
    }
    if (buffer.Length() == 0)
        state.frameDue = kNoDeadline;
    else if (outcome == LentRead::Taken)
        state.frameDue = Platform::Clock::TickCount64() + uint64_t(frameTimeoutMs.load());
    giveBack = giveBack || buffer.Length() > 0;
    {
        std::lock_guard<std::mutex> guard(state.readLock);
        state.lent = false;
        state.returned = giveBack;
        // Bytes that came meanwhile wake the receive thread at once; what the caller left, by Wake.
        state.stream->SetWatched(true);
        if (state.waitingForTurn > 0)
            state.turnFree.notify_all();
    }
    if (giveBack)
        state.stream->WakeWatcher();
    return outcome;
}

void StreamProtocol::EndLending()
{
    ReceiveState& state = *receive_;
    std::lock_guard<std::mutex> guard(state.readLock);
    state.lendingEnded = true;
    state.turnFree.notify_all();
    if (state.lent)
        state.stream->WakeBorrower();
}

Platform::PeerCredentials StreamProtocol::GetPeerCredentials() const { return receive_->stream->Peer(); }

namespace {

// Callers waiting for their turn at reading stop waiting.
void EndReceiving(StreamProtocol::ReceiveState& state)
{
    std::lock_guard<std::mutex> guard(state.readLock);
    state.ended = true;
    state.turnFree.notify_all();
}

}

void StreamProtocol::ReceiveThreadRoutine()
{
    const std::shared_ptr<ReceiveState> state = receive_;
    System::SynchronizeInvoke::SetCurrentThreadName(state->className + QStringLiteral("::ReceiveThreadRoutine()"));
    // What this thread logs, the end of the connection included, is on the peer's account.
    const Platform::PeerCredentials peer = state->stream->Peer();
    const System::LogRepeats::PeerScope scope(peer.valid, peer.uid, peer.pid);
    deliveringFor = state.get();
    FrameBuffer& buffer = state->buffer;
    bool watched = false;
    for (;;) {
        // A peer that does not read its replies sends no more requests for a while.
        if (state->pausesReading.load() && !state->queue->WaitForRoom())
            break;
        long count = 0;
        {
            std::unique_lock<std::mutex> guard(state->readLock);
            if (state->lent) {
                guard.unlock();
                if (state->stream->WaitAsWatcher(-1) == Platform::PipeStream::Waited::Readable) {
                    // The stream's end, which wakes this thread again at once as long as the stream
                    // is lent: the caller sees the end too and gives the stream back.
                    guard.lock();
                    ++state->waitingForTurn;
                    state->turnFree.wait(guard, [&state] { return !state->lent; });
                    --state->waitingForTurn;
                }
                continue;
            }
            // What a caller gave back is handed out before any read: the caller may have filled the
            // buffer, and a read into no room returns 0, as the end of the stream does.
            const bool returned = std::exchange(state->returned, false);
            if (!state->lendable) {
                state->blockingRead = true;
                guard.unlock();
                count = state->stream->Read(buffer.FreeSpace(), size_t(buffer.FreeSize()));
                guard.lock();
                state->blockingRead = false;
            } else if (!returned) {
                count = state->stream->TryRead(buffer.FreeSpace(), size_t(buffer.FreeSize()));
                if (count == Platform::PipeStream::kNothingYet) {
                    guard.unlock();
                    state->stream->WaitAsWatcher(-1);
                    continue;
                }
                if (count <= 0)
                    break;
            }
            if (count < 0 || (count == 0 && !returned))
                break;
            if (returned)
                watched = false;
            state->delivering = true;
        }
        if (count > 0) {
            buffer.Added(int(count));
            // Bytes of a frame are here: its deadline runs from now (the watcher learns of it below,
            // only if the frame stays unfinished).
            if (state->frameDue.load() == kNoDeadline)
                state->frameDue = Platform::Clock::TickCount64() + uint64_t(frameTimeoutMs.load());
        }
        const int before = buffer.Length();
        const bool goOn = DeliverFrames(*state);
        if (state->orphaned) {
            // This object is gone: only the state is left to end.
            EndReceiving(*state);
            ReleaseResources(*state);
            state->orphanDisposed();
            return;
        }
        // The buffer and the frame's deadline are a caller's once the delivery is over.
        bool watch = false;
        if (goOn) {
            // The deadline moves on only when a new frame begins.
            if (buffer.Length() == 0) {
                state->frameDue = kNoDeadline;
                watched = false;
            } else {
                if (buffer.Length() < before)
                    state->frameDue = Platform::Clock::TickCount64() + uint64_t(frameTimeoutMs.load());
                watch = !watched;
                watched = true;
            }
        }
        {
            std::lock_guard<std::mutex> guard(state->readLock);
            state->delivering = false;
            if (state->waitingForTurn > 0)
                state->turnFree.notify_all();
        }
        if (!goOn)
            break;
        if (watch)
            if (DeadlineWatcher* watcher = DeadlineWatcher::Instance())
                watcher->Watch(state);
    }
    EndReceiving(*state);
    // An ended connection stays ended for the sender too, also over TCP, where a write to a peer
    // that has gone is otherwise accepted once. Calls from this thread are not dispatched
    // virtually: the destructor may be running on another thread while it waits for this one.
    StreamProtocol::Disconnect();
    EndConnection();
}

void StreamProtocol::EndConnection()
{
    ReleaseResources(*receive_);
    // A departed peer's connection keeps no thread, however long its owner keeps the object; sends
    // from now on fail on the caller's thread.
    sender_->Dispose(true);
    LogRepeatedSendFailures();
    const std::shared_ptr<QueueBudget> budget = receive_->queue->Budget();
    Delegate<void()> disposed;
    {
        Lock lock(stateLock_);
        if (!disposed_) {
            disposed_ = true;
            disposed = disposedDelegate_;
        }
    }
    // May destroy this object: nothing of it is touched afterwards.
    if (!disposed.IsEmpty())
        disposed();
    // The records of many small queued frames, of this connection or of many that ended (and that
    // their owners may have let go of just now): their memory goes back to the system.
    if (budget->TakeTrim(kTrimAfter))
        Platform::Pipes::ReleaseFreeMemory();
}

bool StreamProtocol::DeliverFrames(ReceiveState& state)
{
    // Nothing of this object is touched once a handler has destroyed it (state.orphaned).
    const QString& className = state.className;
    try {
        // Once the link is condemned (by a handler, the sender or the owner), nothing more of what
        // the peer sent runs, even frames that arrived in the same read.
        bool condemned = false;
        const bool accepted = state.buffer.Process([this, &state, &condemned](ProtocolMessage& message) {
            if ((condemned = state.orphaned.load() || IsDisconnected()))
                return false;
            Protocol::OnMessageReceived(message);
            // Under the lock: a caller that found its reply missing is waiting by then.
            std::lock_guard<std::mutex> guard(state.readLock);
            if (state.waitingForTurn > 0)
                state.turnFree.notify_all();
            return true;
        });
        if (condemned || state.orphaned)
            return false;
        if (accepted)
            return true;
        if (state.buffer.GetRefusal() == FrameBuffer::OverBudget)
            TOVIK_LOG_ERROR(className << ": Frames from one user over " << maxBufferedPerUser.load()
                                      << " bytes, connection closed");
        else
            TOVIK_LOG_ERROR(
                className << ": Frame longer than " << FrameBuffer::kMaxPayload << " bytes, connection closed");
    } catch (const std::exception& e) {
        TOVIK_LOG_ERROR(
            className << ": Message handler threw " << System::Type::GetShortName(typeid(e)) << ", connection closed");
    } catch (...) {
        TOVIK_LOG_ERROR(className << ": Message handler threw, connection closed");
    }
    return false;
}

bool StreamProtocol::Sender_SendRoutine(QSharedPointer<ProtocolMessage> message)
{
    long written;
    {
        std::lock_guard<std::mutex> guard(writeLock_);
        written = WriteFrame(message, 0, WriteMode::Wait);
    }
    --queuedSends_;
    Dequeue(QueuedWeight(message));
    if (written < 0)
        SendingFailed();
    return written >= 0;
}

void StreamProtocol::Sender_SendAsyncRoutine(QSharedPointer<ProtocolMessage> message, int written)
{
    Sender_SendRestRoutine(std::move(message), written);
}

void StreamProtocol::Sender_SendLatestRoutine(QString kind)
{
    QSharedPointer<ProtocolMessage> message;
    {
        // From now on a frame of the kind queues anew, behind this one.
        std::lock_guard<std::mutex> post(postLock_);
        message = latest_.take(kind);
    }
    Sender_SendRestRoutine(std::move(message), 0);
}

bool StreamProtocol::Sender_SendRestRoutine(QSharedPointer<ProtocolMessage> message, int written)
{
    long result;
    {
        std::lock_guard<std::mutex> guard(writeLock_);
        result = WriteFrame(message, written, WriteMode::Wait);
    }
    --queuedSends_;
    Dequeue(QueuedWeight(message));
    if (result < 0)
        SendingFailed();
    return result >= 0;
}

void StreamProtocol::Sender_FinishRoutine(qint64 weight)
{
    bool written;
    {
        std::lock_guard<std::mutex> guard(writeLock_);
        written = WriteUnfinished();
    }
    --queuedSends_;
    Dequeue(weight);
    if (!written)
        SendingFailed();
}

qint64 StreamProtocol::QueuedWeight(const QSharedPointer<ProtocolMessage>& message)
{
    return message ? 4 + qint64(message->GetBufferLen()) + kQueuedSendOverhead : kQueuedSendOverhead;
}

bool StreamProtocol::Enqueue(qint64 weight, bool always)
{
    ReceiveState& state = *receive_;
    const QueueBudget::Refusal refusal = state.queue->Add(weight, always);
    if (refusal == QueueBudget::Refusal::None)
        return true;
    // A peer that reads nothing while the service keeps telling it things; one the budget closed
    // was told of then.
    if (refusal != QueueBudget::Refusal::Closed && sendFailures_.First("queue")) {
        const Platform::PeerCredentials peer = state.stream->Peer();
        const System::LogRepeats::PeerScope scope(peer.valid, peer.uid, peer.pid);
        if (refusal == QueueBudget::Refusal::Own)
            TOVIK_LOG_ERROR(className_ << ": Frames for the peer not read over " << QueueBudget::CloseBytes()
                                       << " bytes, connection closed");
        else
            TOVIK_LOG_ERROR(className_ << ": Frames for the peers of other users not read over "
                                       << QueueBudget::OthersBytes() << " bytes, connection closed");
    }
    StreamProtocol::Disconnect();
    return false;
}

// Run on the thread of a send to another connection: the closed one's threads end as at its peer's
// leaving, and its protocol learns of it from them.
std::function<void()> StreamProtocol::ClosedForOthers(const std::weak_ptr<ReceiveState>& state)
{
    return [state] {
        const std::shared_ptr<ReceiveState> held = state.lock();
        if (!held)
            return;
        const Platform::PeerCredentials peer = held->stream->Peer();
        const System::LogRepeats::PeerScope scope(peer.valid, peer.uid, peer.pid);
        TOVIK_LOG_ERROR(held->className << ": Frames for the peer not read are the most of those for the peers of "
                                           "other users, together over "
                                        << QueueBudget::OthersBytes() << " bytes, connection closed");
        held->stream->Shutdown();
    };
}

void StreamProtocol::Dequeue(qint64 weight) { receive_->queue->Remove(weight); }

bool StreamProtocol::WriteUnfinished()
{
    if (!unfinished_)
        return true;
    const QSharedPointer<ProtocolMessage> message = std::move(unfinished_);
    unfinished_.reset();
    return WriteFrame(message, unfinishedWritten_, WriteMode::Wait) >= 0;
}

long StreamProtocol::WriteFrame(const QSharedPointer<ProtocolMessage>& message, int skip, WriteMode mode)
{
    if (!WriteUnfinished())
        return -1;
    {
        Lock lock(stateLock_);
        if (disconnected_ || !message)
            return -1;
    }
    const int length = message->GetBufferLen();
    char header[4];
    qToLittleEndian<quint32>(quint32(length), header);
    // The header and the message's pieces as they lie (large byte arrays are not copied into the
    // message), less the first skip bytes.
    QVarLengthArray<Platform::PipeStream::Block, 8> blocks;
    blocks.append({header, 4});
    message->ForEachPiece([&blocks](const char* piece, int size) { blocks.append({piece, size_t(size)}); });
    size_t drop = size_t(skip);
    int first = 0;
    while (first < blocks.size() && drop >= blocks[first].size)
        drop -= blocks[first++].size;
    if (first < blocks.size()) {
        blocks[first].data = static_cast<const char*>(blocks[first].data) + drop;
        blocks[first].size -= drop;
    }
    Platform::PipeStream& stream = *receive_->stream;
    const size_t count = size_t(blocks.size() - first);
    if (mode == WriteMode::Wait)
        return stream.WriteBlocks(blocks.constData() + first, count) ? 4 + length : -1;
    const long n = mode == WriteMode::Try ? stream.TryWriteBlocks(blocks.constData() + first, count)
                                          : stream.WriteBlocksUntilReadable(blocks.constData() + first, count);
    return n < 0 ? -1 : skip + n;
}

// Once the connection has ended every send fails the same way: a peer that never reads would
// otherwise fill the log with the line.
void StreamProtocol::SendingFailed()
{
    if (sendFailures_.First("send")) {
        const Platform::PeerCredentials peer = receive_->stream->Peer();
        const System::LogRepeats::PeerScope scope(peer.valid, peer.uid, peer.pid);
        if (peer.valid)
            TOVIK_LOG_ERROR(
                className_ << ": Sending failed!!! (peer: user " << peer.uid << ", process " << peer.pid << ")");
        else
            TOVIK_LOG_ERROR(className_ << ": Sending failed!!!");
    }
    StreamProtocol::Disconnect();
}

void StreamProtocol::LogRepeatedSendFailures()
{
    if (const quint64 more = sendFailures_.TakeCount()) {
        const Platform::PeerCredentials peer = receive_->stream->Peer();
        const System::LogRepeats::PeerScope scope(peer.valid, peer.uid, peer.pid);
        TOVIK_LOG_ERROR(className_ << ": Sending failed " << more << " more times on the connection");
    }
}

void StreamProtocol::AcceptConnections(const QString& className, ListeningInfo& info,
    const std::function<QSharedPointer<Protocol>(std::unique_ptr<Platform::PipeStream>)>& wrap)
{
    while (std::unique_ptr<Platform::PipeStream> stream = info.listener->Accept()) {
        // A refused connection is closed at once: each one held costs threads and memory.
        std::unique_ptr<ConnectionSlot> slot = TakeSlot(className, info, stream->Peer());
        if (!slot)
            continue;
        QSharedPointer<Protocol> protocol = wrap(std::move(stream));
        {
            const std::shared_ptr<ReceiveState>& held = static_cast<StreamProtocol*>(protocol.data())->receive_;
            ReceiveState& state = *held;
            // Nobody else has the connection yet: nothing is queued on it.
            state.queue =
                std::make_unique<QueueBudget::Share>(info.connections->queued, slot->Other(), ClosedForOthers(held));
            state.pausesReading = true;
            std::lock_guard<std::mutex> guard(state.slotLock);
            state.slot = std::move(slot);
        }
        try {
            info.connectedDelegate(protocol);
        } catch (...) {
            // One connection's failure must not end the listener for everybody else.
            TOVIK_LOG_ERROR(className << ": Connection handler threw, connection closed");
            protocol->Disconnect();
        }
    }
}

void StreamProtocol::StopListener(ListeningInfo& info)
{
    if (info.listener)
        info.listener->Stop();
    if (info.listeningThread.joinable())
        info.listeningThread.join();
}

}
}
