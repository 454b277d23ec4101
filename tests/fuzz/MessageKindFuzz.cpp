// A message record as it arrives from the service: its kind, then that kind's content. Whatever
// reads without error must write back out to bytes that read the same way.
#include "Communication/ProtocolMessage.h"
#include "Communication/SerializationException.h"
#include "Network/Message.h"

#include <cstdint>
#include <cstdlib>

namespace {

using Tovik::Communication::ProtocolMessage;
using Tovik::Communication::SerializationException;
using Tovik::Network::Message;

QByteArray Written(const QSharedPointer<Message>& message)
{
    ProtocolMessage out;
    out << message;
    return QByteArray(out.GetBuffer(), out.GetBufferLen());
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ProtocolMessage in;
    in.AppendBuffer(reinterpret_cast<const char*>(data), int(size));
    QSharedPointer<Message> message;
    try {
        in >> message;
    } catch (const SerializationException&) {
        return 0;
    }
    if (!message)
        return 0;
    const QByteArray first = Written(message);
    ProtocolMessage again;
    again.AppendBuffer(first);
    QSharedPointer<Message> copy;
    try {
        again >> copy;
    } catch (const SerializationException&) {
        std::abort(); // what was written cannot be read back
    }
    if (!copy || again.GetBufferLen() != 0 || Written(copy) != first)
        std::abort();
    (void)message->ToVariantMap();
    return 0;
}
