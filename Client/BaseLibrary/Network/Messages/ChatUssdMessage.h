#pragma once

#include "Network/Message.h"

namespace Tovik {
namespace Network {
namespace Messages {

class ChatUssdMessage : public Message
{
public:
    ChatUssdMessage();
    bool IsReplyRequired() const;
    void SetReplyRequired(bool value);
    void AddMessage(const QString& text);

protected:
    void SerializeContent(Communication::ProtocolMessage& stream) const override;
    void DeserializeContent(Communication::ProtocolMessage& stream) override;
};

}
}
}
