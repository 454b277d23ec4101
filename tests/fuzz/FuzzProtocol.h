// A pipe's end that delivers what the fuzzer gives it and sends nowhere, and one remote invoker
// bound to it: for targets that feed a callback table the calls its peer could send.
#pragma once

#include "Communication/Protocol.h"
#include "Communication/ProtocolMessage.h"

#include <QSharedPointer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace FuzzLink {

class FuzzProtocol : public Tovik::Communication::Protocol
{
public:
    using ProtocolMessage = Tovik::Communication::ProtocolMessage;

    void Start() override { }
    void Disconnect() override { }
    void SetDisposedDelegate(const Tovik::System::Delegate<void()>&) override { }
    bool SendMessage(QSharedPointer<ProtocolMessage>) override { return true; }
    void SendMessageAsync(QSharedPointer<ProtocolMessage>) override { }
    QSharedPointer<Tovik::System::AsyncResult<bool>> BeginSendMessage(QSharedPointer<ProtocolMessage>) override
    {
        auto result = QSharedPointer<Tovik::System::AsyncResult<bool>>::create();
        result->SetResult(true);
        result->SetCompleted();
        return result;
    }
    void Deliver(ProtocolMessage& message) { OnMessageReceived(message); }

    // A call of the named operation, one-way or asking for a reply, its arguments the bytes given.
    void DeliverCall(const char* name, bool withReply, const uint8_t* arguments, size_t size)
    {
        const quint32 kind = withReply ? 1 : 0;
        ProtocolMessage message;
        message << QStringLiteral("RemoteInvoker") << kind << qint32(kind) << QString::fromLatin1(name);
        message.AppendBuffer(reinterpret_cast<const char*>(arguments), int(size));
        Deliver(message);
    }
};

// The invoker Proxy on a link of its own.
template <typename Proxy> class Bound : public Proxy
{
public:
    template <typename... A>
    explicit Bound(const QSharedPointer<Tovik::Communication::Protocol>& link, A&&... args)
        : Proxy(std::forward<A>(args)...)
    {
        Proxy::SetProtocol(link);
    }
};

template <size_t N> const char* Pick(const char* const (&names)[N], uint8_t index) { return names[index % N]; }

}
