#pragma once

#include "Communication/ProtocolMessage.h"
#include "System/AsyncResult.h"
#include "System/Delegate.h"
#include "System/Event.h"

#include <QSharedPointer>
#include <QString>

#include <condition_variable>
#include <cstdint>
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

    bool SendMessageW(QSharedPointer<ProtocolMessage> message) { return SendMessage(std::move(message)); }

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
