#pragma once

#include "Network/Message.h"

namespace Tovik {
namespace Network {
namespace Messages {

class IncomingPartialSmsMessage : public Message
{
public:
    IncomingPartialSmsMessage();
    quint16 GetMessageReference() const;
    void SetMessageReference(quint16 value);
    quint8 GetPartsCount() const;
    void SetPartsCount(quint8 value);
    quint8 GetPartNumber() const;
    void SetPartNumber(quint8 value);

protected:
    void SerializeContent(Communication::ProtocolMessage& stream) const override;
    void DeserializeContent(Communication::ProtocolMessage& stream) override;
};

}
}
}
