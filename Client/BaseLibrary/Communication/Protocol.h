#pragma once

#include "Communication/ProtocolMessage.h"
#include "System/AsyncResult.h"
#include "System/Delegate.h"
#include "System/Event.h"

#include <QSharedPointer>
#include <QString>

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

    // Raised on the receive thread once per message, with the handler name read from its head.
    System::Event<void(const QString&, ProtocolMessage&, bool&)> MessageReceived;

protected:
    virtual void OnMessageReceived(ProtocolMessage& message);
};

}
}
