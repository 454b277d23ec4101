#include "Communication/Protocol.h"

#include "System/Logger.h"
#include "System/Type.h"

namespace Tovik {
namespace Communication {

Protocol::Protocol() = default;

Protocol::~Protocol() = default;

void Protocol::OnMessageReceived(ProtocolMessage& message)
{
    QString handlerName;
    try {
        message >> handlerName;
    } catch (const SerializationException&) {
        TOVIK_LOG_ERROR(System::Type::GetShortName(*this) << ": Message is corrupted!!!");
        handlerName = QString();
    }
    bool handled = false;
    if (!MessageReceived.IsEmpty())
        MessageReceived.Raise(handlerName, message, handled);
}

}
}
