#pragma once

#include "Communication/ProtocolMessage.h"
#include "System/AsyncResult.h"
#include "System/Delegate.h"
#include "System/Event.h"

#include <QSharedPointer>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Tovik {
namespace Communication {

// A two-way message transport to one peer.
class Protocol
{
public:
    Protocol();
    virtual ~Protocol();
    Protocol(const Protocol&) = delete;
    Protocol& operator=(const Protocol&) = delete;

    virtual void Start() = 0;
    virtual void Disconnect() = 0;
    // Called once when the connection ends; at once when it has already ended.
    virtual void SetDisposedDelegate(const System::Delegate<void()>& disposed) = 0;
    // Sends on the sender thread and waits; true when the whole frame was written.
    virtual bool SendMessage(QSharedPointer<ProtocolMessage> message) = 0;
    virtual void SendMessageAsync(QSharedPointer<ProtocolMessage> message) = 0;
    virtual QSharedPointer<System::AsyncResult<bool>> BeginSendMessage(QSharedPointer<ProtocolMessage> message) = 0;
    // As SendMessageAsync, for a value the peer keeps only the newest of: a transport may let it take
    // the place of one of the same kind that has not gone out yet.
    virtual void SendLatestAsync(QSharedPointer<ProtocolMessage> message, const QString& kind);

    bool SendMessageW(QSharedPointer<ProtocolMessage> message) { return SendMessage(std::move(message)); }

    // A caller that waits for a reply may read the link itself instead of waiting for the receive
    // thread to wake it. isReply looks at the first frame that comes (its head, from the handler
    // name on; it may be cut short), and take gets that frame, in place of MessageReceived, when it
    // is the reply. Taken once take has run. Returned when the first frame is somebody else's (it
    // and everything after it go to the receive thread, in order), when the link ends or is given
    // up, or once done() holds; TimedOut after timeoutMs (< 0: no limit). NotLent, at once, when
    // the receive thread cannot give the link up now; this transport never lends.
    enum class LentRead
    {
        NotLent,
        Taken,
        Returned,
        TimedOut
    };
    virtual LentRead ReadForReply(const std::function<bool(ProtocolMessage&)>& isReply,
        const std::function<void(ProtocolMessage&)>& take, const std::function<bool()>& done, int timeoutMs);
    // Ends a caller's read and lends the link no more: its owner lets go of it.
    virtual void EndLending();

    using MessageHandler = System::Delegate<void(const QString&, ProtocolMessage&, bool&)>;

    // Raised on the receive thread once per message, with the handler name read from its head.
    System::Event<void(const QString&, ProtocolMessage&, bool&)> MessageReceived;

    // Takes the handler off MessageReceived and waits for the raises begun before on other threads
    // (except the one on `lent`, which waits for this thread), so that once it returns the
    // handler's object may go. A raise on this thread, the caller's own, is not waited for.
    void Unsubscribe(const MessageHandler& handler, std::thread::id lent = std::thread::id());

protected:
    virtual void OnMessageReceived(ProtocolMessage& message);

private:
    // The raises under way: each one's number, in the order they began, and its thread. A handler
    // may let go of the protocol's last reference: the raise keeps this record alive to its end.
    struct Raises
    {
        std::mutex lock;
        std::condition_variable done;
        std::vector<std::pair<uint64_t, std::thread::id>> running;
        uint64_t next = 0;
    };
    const std::shared_ptr<Raises> raises_;
};

}
}
