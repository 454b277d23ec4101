#pragma once

#include "Network/Message.h"

namespace Tovik {
namespace Network {
namespace Messages {

class IncomingCustomMessage : public Message
{
public:
    IncomingCustomMessage();

protected:
    void SerializeContent(Communication::ProtocolMessage& stream) const override;
    void DeserializeContent(Communication::ProtocolMessage& stream) override;
};

}
}
}
