#include "Communication/StreamProtocol.h"

#include "System/Lock.h"
#include "System/Logger.h"
#include "System/Type.h"

#include <QtEndian>

#include <typeinfo>

namespace Tovik {
namespace Communication {

using System::Delegate;
using System::Lock;

StreamProtocol::StreamProtocol(std::unique_ptr<Platform::PipeStream> stream, const QString& className)
    : stream_(std::move(stream))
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

}

void StreamProtocol::SetConnectionLimits(int perUser, int total)
{
    maxConnectionsPerUser = perUser;
    maxConnections = total;
}

StreamProtocol::ConnectionSlot::ConnectionSlot(
    std::shared_ptr<ConnectionCount> count, const Platform::PeerCredentials& peer)
    : count_(std::move(count))
    , peer_(peer)
{
    ++count_->total;
    if (peer_.valid)
        ++count_->perUser[peer_.uid];
}

StreamProtocol::ConnectionSlot::~ConnectionSlot()
{
    std::lock_guard<std::mutex> guard(count_->lock);
    --count_->total;
    if (peer_.valid && --count_->perUser[peer_.uid] <= 0)
        count_->perUser.remove(peer_.uid);
}

std::unique_ptr<StreamProtocol::ConnectionSlot> StreamProtocol::TakeSlot(
    const QString& className, ListeningInfo& info, const Platform::PeerCredentials& peer)
{
    ConnectionCount& count = *info.connections;
    bool logRefusal = false;
    bool userFull = false;
    {
        std::lock_guard<std::mutex> guard(count.lock);
        userFull = peer.valid && count.perUser.value(peer.uid) >= maxConnectionsPerUser.load();
        if (!userFull && count.total < maxConnections.load()) {
            count.refusalLogged = false;
            return std::make_unique<ConnectionSlot>(info.connections, peer);
        }
        logRefusal = !count.refusalLogged;
        count.refusalLogged = true;
    }
    if (logRefusal) {
        if (userFull)
            TOVIK_LOG_ERROR(className << ": Too many connections from user " << peer.uid << ", connection refused");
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
    // The disposed delegate may drop the last reference on the receive thread itself.
    if (receiveResult_ && receiveResult_->InvokeRequired())
        receiveResult_->Wait();
}

void StreamProtocol::Start()
{
    if (receiveResult_)
        return;
    bool started = sender_->IsRunning();
    if (started) {
        receiveResult_ = Delegate<void()>(this, &StreamProtocol::ReceiveThreadRoutine).BeginInvoke();
        // A thread that could not be created leaves the result completed without having run.
        started = receiveStarted_.load() || !receiveResult_->IsCompleted();
    }
    if (started)
        return;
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
    stream_->Shutdown();
    disconnected_ = true;
}

void StreamProtocol::ReleaseSlot()
{
    std::unique_ptr<ConnectionSlot> slot;
    std::lock_guard<std::mutex> guard(slotLock_);
    slot.swap(slot_);
}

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
        const bool sent = WriteFrame(message, 0, true) >= 0;
        writeLock_.unlock();
        if (!sent)
            SendingFailed();
        return sent;
    }
    ++queuedSends_;
    post.unlock();
    return sender_->Invoke(
        Delegate<bool(QSharedPointer<ProtocolMessage>)>(this, &StreamProtocol::Sender_SendRoutine), message);
}

void StreamProtocol::SendMessageAsync(QSharedPointer<ProtocolMessage> message)
{
    std::unique_lock<std::mutex> post(postLock_);
    int written = 0;
    if (queuedSends_.load() == 0 && writeLock_.try_lock()) {
        const long n = WriteFrame(message, 0, false);
        writeLock_.unlock();
        if (n < 0) {
            post.unlock();
            SendingFailed();
            return;
        }
        if (n == 4 + long(message->GetBufferLen()))
            return;
        // The rest of a frame begun here goes first, before anything queued later.
        written = int(n);
    }
    ++queuedSends_;
    sender_->InvokeAsync(
        Delegate<void(QSharedPointer<ProtocolMessage>, int)>(this, &StreamProtocol::Sender_SendAsyncRoutine), message,
        written);
}

QSharedPointer<System::AsyncResult<bool>> StreamProtocol::BeginSendMessage(QSharedPointer<ProtocolMessage> message)
{
    std::lock_guard<std::mutex> post(postLock_);
    ++queuedSends_;
    return sender_->BeginInvoke(
        Delegate<bool(QSharedPointer<ProtocolMessage>)>(this, &StreamProtocol::Sender_SendRoutine), message);
}

Platform::PeerCredentials StreamProtocol::GetPeerCredentials() const { return stream_->Peer(); }

void StreamProtocol::ReceiveThreadRoutine()
{
    receiveStarted_ = true;
    System::SynchronizeInvoke::SetCurrentThreadName(className_ + QStringLiteral("::ReceiveThreadRoutine()"));
    for (;;) {
        const long count = stream_->Read(receiveBuffer_.FreeSpace(), size_t(receiveBuffer_.FreeSize()));
        if (count <= 0)
            break;
        receiveBuffer_.Added(int(count));
        if (!DeliverFrames())
            break;
    }
    // An ended connection stays ended for the sender too, also over TCP, where a write to a peer
    // that has gone is otherwise accepted once. Calls from this thread are not dispatched
    // virtually: the destructor may be running on another thread while it waits for this one.
    StreamProtocol::Disconnect();
    EndConnection();
}

void StreamProtocol::EndConnection()
{
    ReleaseSlot();
    Delegate<void()> disposed;
    {
        Lock lock(stateLock_);
        if (disposed_)
            return;
        disposed_ = true;
        disposed = disposedDelegate_;
    }
    // May destroy this object: nothing of it is touched afterwards.
    disposed();
}

bool StreamProtocol::DeliverFrames()
{
    try {
        // Once the link is condemned (by a handler, the sender or the owner), nothing more of what
        // the peer sent runs, even frames that arrived in the same read.
        bool condemned = false;
        const bool withinLimit = receiveBuffer_.Process([this, &condemned](ProtocolMessage& message) {
            if ((condemned = IsDisconnected()))
                return false;
            Protocol::OnMessageReceived(message);
            return true;
        });
        if (condemned)
            return false;
        if (withinLimit)
            return true;
        TOVIK_LOG_ERROR(
            className_ << ": Frame longer than " << FrameBuffer::kMaxPayload << " bytes, connection closed");
    } catch (const std::exception& e) {
        TOVIK_LOG_ERROR(
            className_ << ": Message handler threw " << System::Type::GetShortName(typeid(e)) << ", connection closed");
    } catch (...) {
        TOVIK_LOG_ERROR(className_ << ": Message handler threw, connection closed");
    }
    return false;
}

bool StreamProtocol::Sender_SendRoutine(QSharedPointer<ProtocolMessage> message)
{
    long written;
    {
        std::lock_guard<std::mutex> guard(writeLock_);
        written = WriteFrame(message, 0, true);
    }
    --queuedSends_;
    if (written < 0)
        SendingFailed();
    return written >= 0;
}

void StreamProtocol::Sender_SendAsyncRoutine(QSharedPointer<ProtocolMessage> message, int written)
{
    long result;
    {
        std::lock_guard<std::mutex> guard(writeLock_);
        result = WriteFrame(message, written, true);
    }
    --queuedSends_;
    if (result < 0)
        SendingFailed();
}

long StreamProtocol::WriteFrame(const QSharedPointer<ProtocolMessage>& message, int skip, bool wait)
{
    {
        Lock lock(stateLock_);
        if (disconnected_ || !message)
            return -1;
    }
    const int length = message->GetBufferLen();
    char header[4];
    qToLittleEndian<quint32>(quint32(length), header);
    const int headerSkip = qMin(skip, 4);
    const char* payload = message->GetBuffer() + (skip - headerSkip);
    const size_t payloadSize = size_t(length - (skip - headerSkip));
    const size_t headerSize = size_t(4 - headerSkip);
    if (wait)
        return stream_->Write(header + headerSkip, headerSize, payload, payloadSize) ? 4 + length : -1;
    const long n = stream_->TryWrite(header + headerSkip, headerSize, payload, payloadSize);
    return n < 0 ? -1 : skip + n;
}

void StreamProtocol::SendingFailed()
{
    TOVIK_LOG_ERROR(className_ << ": Sending failed!!!");
    StreamProtocol::Disconnect();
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
            auto* accepted = static_cast<StreamProtocol*>(protocol.data());
            std::lock_guard<std::mutex> guard(accepted->slotLock_);
            accepted->slot_ = std::move(slot);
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
    if (info.listeningResult)
        info.listeningResult->Wait();
}

}
}
