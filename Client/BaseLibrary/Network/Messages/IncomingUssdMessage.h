#pragma once

#include "Network/Message.h"
#include "Network/Messages/UssdStatus.h"

namespace Tovik {
namespace Network {
namespace Messages {

class IncomingUssdMessage : public Message
{
public:
    IncomingUssdMessage();
    USSD_STATUS GetUssdStatus() const;
    void SetUssdStatus(USSD_STATUS value);
    bool IsReplyRequired() const;
    QString GetChatId() const;
    void SetChatId(const QString& value);

protected:
    void SerializeContent(Communication::ProtocolMessage& stream) const override;
    void DeserializeContent(Communication::ProtocolMessage& stream) override;
};

}
}
}
