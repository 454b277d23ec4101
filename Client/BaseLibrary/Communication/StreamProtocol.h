#pragma once

#include "Communication/FrameBuffer.h"
#include "Communication/Protocol.h"
#include "Communication/QueueBudget.h"
#include "System/CriticalSection.h"
#include "System/LogRepeats.h"
#include "System/SingleThreadSynchronizeInvoke.h"

#include "Platform/Pipes.h"

#include <QHash>
#include <QMap>
#include <QMutex>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace Tovik {
namespace Communication {

// What the pipe and socket transports share: a connected stream with one receive thread that cuts
// frames and raises MessageReceived, and one "::Sender" thread through which every write goes.
class StreamProtocol : public Protocol
{
public:
    ~StreamProtocol() override;

    void Start() override;
    void Disconnect() override;
    void SetDisposedDelegate(const System::Delegate<void()>& disposed) override;
    bool SendMessage(QSharedPointer<ProtocolMessage> message) override;
    void SendMessageAsync(QSharedPointer<ProtocolMessage> message) override;
    void SendLatestAsync(QSharedPointer<ProtocolMessage> message, const QString& kind) override;
    QSharedPointer<System::AsyncResult<bool>> BeginSendMessage(QSharedPointer<ProtocolMessage> message) override;
    LentRead ReadForReply(const std::function<bool(ProtocolMessage&)>& isReply,
        const std::function<void(ProtocolMessage&)>& take, const std::function<bool()>& done,
        int timeoutMs) override;
    void EndLending() override;

    // Who is at the other end, as the kernel says; valid for named pipes only.
    Platform::PeerCredentials GetPeerCredentials() const;

    // Ends the connection unless HandshakeDone comes within the given time (Platform::Clock).
    void ExpectHandshakeWithin(int milliseconds);
    void HandshakeDone();

    // Connections a listener keeps at once, from one peer user and in all; more are refused. Peers
    // whose user is unknown (TCP) count only in the total. The last `reserved` places of the total
    // are kept for the superuser, the program's own user and the console's user: other users, and
    // peers of unknown user, share the rest.
    static const int kDefaultMaxConnectionsPerUser = 32;
    static const int kDefaultMaxConnections = 256;
    static const int kDefaultReservedConnections = 64;
    // For listeners of every transport, from their next connection on.
    static void SetConnectionLimits(int perUser, int total, int reserved = kDefaultReservedConnections);

    // What the receive buffers of one peer user's connections to a listener may hold in all, beyond
    // their first 128 bytes each (TCP peers share one account); a connection whose frame needs more
    // is closed. And the time a frame that has begun may take to arrive whole.
    static const qint64 kDefaultMaxBufferedPerUser = qint64(48) << 20;
    static const int kDefaultFrameTimeoutMs = 30000;
    static void SetBufferLimits(qint64 perUser, int frameTimeoutMs);

    // What the frames queued to be sent may hold (QueueBudget), each counted with
    // kQueuedSendOverhead for its record: on one connection, and on the connections of a listener's
    // users without a kept place together. Past its pause mark the receive thread of an accepted
    // connection reads nothing more from its peer for a while, so a peer that sends requests
    // without reading the replies holds no more than that; a send past the close mark, or past the
    // mark of other users, closes the connection.
    static const qint64 kDefaultPauseQueuedBytes = QueueBudget::kDefaultPauseBytes;
    static const qint64 kDefaultCloseQueuedBytes = QueueBudget::kDefaultCloseBytes;
    static const qint64 kDefaultOthersQueuedBytes = QueueBudget::kDefaultOthersBytes;
    static const int kQueuedSendOverhead = 256;
    static void SetQueueLimits(
        qint64 pauseBytes, qint64 closeBytes, qint64 othersBytes = kDefaultOthersQueuedBytes);

    // The live connections of one listener.
    struct ConnectionCount
    {
        std::mutex lock;
        int total = 0;
        // Of them, the connections of users without a kept place.
        int others = 0;
        QHash<unsigned, int> perUser;
        QHash<unsigned, qint64> bufferedPerUser;
        // The bytes queued to be sent on the connections.
        const std::shared_ptr<QueueBudget> queued = std::make_shared<QueueBudget>();
        // A refusal has been logged and no connection was accepted since: a flood logs once.
        bool refusalLogged = false;
    };

    // One per listening pipe name or port.
    struct ListeningInfo
    {
        std::unique_ptr<Platform::PipeListener> listener;
        // Joined by StopListening; a listener never stopped is left to end with the program.
        std::thread listeningThread;
        ~ListeningInfo()
        {
            if (listeningThread.joinable())
                listeningThread.detach();
        }
        System::Delegate<void(QSharedPointer<Protocol>)> connectedDelegate;
        std::shared_ptr<ConnectionCount> connections = std::make_shared<ConnectionCount>();
    };

protected:
    StreamProtocol(std::unique_ptr<Platform::PipeStream> stream, const QString& className);

    // The listeners of one transport, by pipe name or port; a listening thread looks its entry up
    // while another thread may register the next one, hence the mutex.
    template <typename Key> class ListenerTable
    {
    public:
        bool contains(const Key& key)
        {
            QMutexLocker guard(&mutex_);
            return map_.contains(key);
        }
        QSharedPointer<ListeningInfo> value(const Key& key)
        {
            QMutexLocker guard(&mutex_);
            return map_.value(key);
        }
        void insert(const Key& key, const QSharedPointer<ListeningInfo>& info)
        {
            QMutexLocker guard(&mutex_);
            map_.insert(key, info);
        }
        void remove(const Key& key)
        {
            QMutexLocker guard(&mutex_);
            map_.remove(key);
        }

    private:
        QMutex mutex_;
        QMap<Key, QSharedPointer<ListeningInfo>> map_;
    };

    // Registers the listener and starts its thread, which runs routine with the key.
    template <typename Key>
    static void Register(ListenerTable<Key>& table, const Key& key, std::unique_ptr<Platform::PipeListener> listener,
        const System::Delegate<void(QSharedPointer<Protocol>)>& connected, void (*routine)(Key))
    {
        auto info = QSharedPointer<ListeningInfo>::create();
        // Memory that other users' many connections took goes back once they end.
        Platform::Pipes::ShareAllocatorArenas();
        info->listener = std::move(listener);
        info->connectedDelegate = connected;
        table.insert(key, info);
        if (!info->listener)
            return;
        try {
            info->listeningThread = std::thread(routine, key);
        } catch (const std::system_error&) {
            // Nothing listens; StopListening still finds the name.
        }
    }

    // Hands every accepted connection to the listener's delegate, on the calling thread, until the
    // listener is stopped.
    static void AcceptConnections(const QString& className, ListeningInfo& info,
        const std::function<QSharedPointer<Protocol>(std::unique_ptr<Platform::PipeStream>)>& wrap);
    // Wakes the listening thread and waits until it has ended.
    static void StopListener(ListeningInfo& info);
    // Bytes the receive buffers of the listener's connections hold, beyond their first 128 each.
    static qint64 BufferedBytes(const ListeningInfo& info);
    // Bytes queued to be sent on the listener's connections (QueuedWeight).
    static qint64 QueuedBytes(const ListeningInfo& info);

private:
    // A connection's place in its listener's count, and the bytes its receive buffer holds on its
    // user's account; both given back when the connection ends.
    class ConnectionSlot
    {
    public:
        // Under the count's lock. other: the peer's user has no kept place.
        ConnectionSlot(std::shared_ptr<ConnectionCount> count, const Platform::PeerCredentials& peer, bool other);
        ~ConnectionSlot();
        ConnectionSlot(const ConnectionSlot&) = delete;
        ConnectionSlot& operator=(const ConnectionSlot&) = delete;

        // Adds change to the bytes held; false, and nothing added, when that would pass the limit.
        bool Hold(qint64 change);
        bool Other() const { return other_; }

    private:
        unsigned Account() const;

        std::shared_ptr<ConnectionCount> count_;
        Platform::PeerCredentials peer_;
        bool other_;
        qint64 held_ = 0;
    };

public:
    // What the receive thread works on. It outlives the protocol when a handler on that thread lets
    // go of the protocol's last reference, and the deadline watcher reaches it without the protocol.
    struct ReceiveState;

private:
    // Null when the listener already keeps as many connections as allowed (the refusal is logged).
    static std::unique_ptr<ConnectionSlot> TakeSlot(
        const QString& className, ListeningInfo& info, const Platform::PeerCredentials& peer);

    void ReceiveThreadRoutine();
    // False when the connection must end: a frame over the limit or the budget, a handler that
    // threw, or a Disconnect made while frames were being delivered. A handler may destroy this
    // object: the caller checks the state's orphaned flag before touching it again.
    bool DeliverFrames(ReceiveState& state);
    bool IsDisconnected();
    // Frees the receive buffer and gives the slot back.
    static void ReleaseResources(ReceiveState& state);
    // Releases what the connection holds, its sender thread included, and calls the disposed
    // delegate once.
    void EndConnection();
    bool Sender_SendRoutine(QSharedPointer<ProtocolMessage> message);
    // Writes the frame from byte `written` on (a direct write may have sent its beginning).
    void Sender_SendAsyncRoutine(QSharedPointer<ProtocolMessage> message, int written);
    // Writes the newest frame of the kind queued by SendLatestAsync.
    void Sender_SendLatestRoutine(QString kind);
    // SendMessageAsync, and SendLatestAsync when kind is set.
    void PostAsync(QSharedPointer<ProtocolMessage> message, const QString* kind);
    bool Sender_SendRestRoutine(QSharedPointer<ProtocolMessage> message, int written);
    // Writes the rest of a frame the receive thread left unfinished, unless a queued send did; the
    // frame weighed weight in the queue.
    void Sender_FinishRoutine(qint64 weight);
    // What a frame of message weighs in the send queue.
    static qint64 QueuedWeight(const QSharedPointer<ProtocolMessage>& message);
    // Counts a send handed to the sender thread; false, nothing counted and the connection closed
    // (logged on the peer's account), when that would take the queue past the close mark or the
    // queues of other users past theirs while this one holds the most of them, or when the budget
    // closed the connection already; unless always.
    bool Enqueue(qint64 weight, bool always = false);
    // What ends the connection of that state when the budget closes it for the others' queues.
    static std::function<void()> ClosedForOthers(const std::weak_ptr<ReceiveState>& state);
    // A queued send has been written or has failed.
    void Dequeue(qint64 weight);
    enum class WriteMode
    {
        Wait,
        Try,
        // As long as nothing arrives to be read.
        UntilReadable
    };
    // Under writeLock_: the frame of message from byte skip on; the frame's bytes written so far
    // (all of them when waiting), or -1 when the connection has ended or the write failed. A frame
    // left unfinished by the receive thread goes out first.
    long WriteFrame(const QSharedPointer<ProtocolMessage>& message, int skip, WriteMode mode);
    // Under writeLock_: false when the connection has ended or the write failed.
    bool WriteUnfinished();
    void SendingFailed();
    // The failed sends not logged since the last call, in one line.
    void LogRepeatedSendFailures();

    const std::shared_ptr<ReceiveState> receive_;
    const QString className_;
    bool disconnected_;
    bool disposed_;
    System::CriticalSection stateLock_;
    System::Delegate<void()> disposedDelegate_;
    QSharedPointer<System::SingleThreadSynchronizeInvoke> sender_;
    // Joined by the destructor, or, when that runs on this thread itself, once the thread is over
    // (receiveOver_).
    std::thread receiveThread_;
    std::shared_ptr<bool> receiveOver_;
    bool startCalled_ = false;
    // writeLock_ is held while bytes of a frame are written; postLock_ while a send decides between
    // writing at once and queuing, and while it queues. queuedSends_ counts the sends handed to the
    // sender thread and not yet written.
    std::mutex writeLock_;
    std::mutex postLock_;
    std::atomic<int> queuedSends_;
    // Under writeLock_: a reply the receive thread stopped writing when the peer sent more, and its
    // bytes written; it counts in queuedSends_ until written.
    QSharedPointer<ProtocolMessage> unfinished_;
    int unfinishedWritten_ = 0;
    // Under postLock_: by kind, the newest frame of each kind SendLatestAsync queued that has not
    // begun to go out.
    QHash<QString, QSharedPointer<ProtocolMessage>> latest_;
    System::LogRepeats sendFailures_;
};

}
}
