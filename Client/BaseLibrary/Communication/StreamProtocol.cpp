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
    : stream_(std::move(stream)),
      className_(className),
      disconnected_(false),
      disposed_(false),
      sender_(new System::SingleThreadSynchronizeInvoke(className + QStringLiteral("::Sender")))
{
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
    receiveResult_ = Delegate<void()>(this, &StreamProtocol::ReceiveThreadRoutine).BeginInvoke();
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

bool StreamProtocol::SendMessage(QSharedPointer<ProtocolMessage> message)
{
    return sender_->Invoke(Delegate<bool(QSharedPointer<ProtocolMessage>)>(this, &StreamProtocol::Sender_SendRoutine), message);
}

void StreamProtocol::SendMessageAsync(QSharedPointer<ProtocolMessage> message)
{
    sender_->InvokeAsync(Delegate<void(QSharedPointer<ProtocolMessage>)>(this, &StreamProtocol::Sender_SendAsyncRoutine), message);
}

QSharedPointer<System::AsyncResult<bool>> StreamProtocol::BeginSendMessage(QSharedPointer<ProtocolMessage> message)
{
    return sender_->BeginInvoke(Delegate<bool(QSharedPointer<ProtocolMessage>)>(this, &StreamProtocol::Sender_SendRoutine), message);
}

Platform::PeerCredentials StreamProtocol::GetPeerCredentials() const
{
    return stream_->Peer();
}

void StreamProtocol::ReceiveThreadRoutine()
{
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
    // that has gone is otherwise accepted once.
    Disconnect();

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
        if (receiveBuffer_.Process([this](ProtocolMessage& message) { OnMessageReceived(message); }))
            return true;
        TOVIK_LOG_ERROR(className_ << ": Frame longer than " << FrameBuffer::kMaxPayload << " bytes, connection closed");
    } catch (const std::exception& e) {
        TOVIK_LOG_ERROR(className_ << ": Message handler threw " << System::Type::GetShortName(typeid(e)) << ", connection closed");
    } catch (...) {
        TOVIK_LOG_ERROR(className_ << ": Message handler threw, connection closed");
    }
    return false;
}

bool StreamProtocol::Sender_SendRoutine(QSharedPointer<ProtocolMessage> message)
{
    bool open;
    {
        Lock lock(stateLock_);
        open = !disconnected_;
    }
    bool sent = false;
    if (open && message) {
        const int length = message->GetBufferLen();
        char header[4];
        qToLittleEndian<quint32>(quint32(length), header);
        sent = stream_->Write(header, sizeof header, message->GetBuffer(), size_t(length));
    }
    if (!sent) {
        TOVIK_LOG_ERROR(className_ << ": Sending failed!!!");
        Disconnect();
    }
    return sent;
}

void StreamProtocol::Sender_SendAsyncRoutine(QSharedPointer<ProtocolMessage> message)
{
    Sender_SendRoutine(std::move(message));
}

void StreamProtocol::AcceptConnections(const QString& className, ListeningInfo& info,
    const std::function<QSharedPointer<Protocol>(std::unique_ptr<Platform::PipeStream>)>& wrap)
{
    while (std::unique_ptr<Platform::PipeStream> stream = info.listener->Accept()) {
        QSharedPointer<Protocol> protocol = wrap(std::move(stream));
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
