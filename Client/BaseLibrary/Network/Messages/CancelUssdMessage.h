#pragma once

#include "Network/Message.h"

namespace Tovik {
namespace Network {
namespace Messages {

class CancelUssdMessage : public Message
{
public:
    CancelUssdMessage();
    QString GetChatId() const;
    void SetChatId(const QString& value);

protected:
    void SerializeContent(Communication::ProtocolMessage& stream) const override;
    void DeserializeContent(Communication::ProtocolMessage& stream) override;
};

}
}
}
