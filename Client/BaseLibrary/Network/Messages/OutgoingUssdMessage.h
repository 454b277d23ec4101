#pragma once

#include "Network/Message.h"

namespace Tovik {
namespace Network {
namespace Messages {

class OutgoingUssdMessage : public Message
{
public:
    OutgoingUssdMessage();
    QString GetChatId() const;
    void SetChatId(const QString& value);

protected:
    void SerializeContent(Communication::ProtocolMessage& stream) const override;
    void DeserializeContent(Communication::ProtocolMessage& stream) override;
};

}
}
}
