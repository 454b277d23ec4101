#pragma once

#include "Network/Message.h"

namespace Tovik {
namespace Network {
namespace Messages {

class IncomingSimpleSmsMessage : public Message
{
public:
    IncomingSimpleSmsMessage();
    quint16 GetMessageReference() const;
    void SetMessageReference(quint16 value);
    quint8 GetPartsCount() const;
    void SetPartsCount(quint8 count);
    // Indexes below GetPartsCount(); others read MinValue and write nothing.
    System::DateTime GetPartTimeStamp(quint8 index) const;
    void SetPartTimeStamp(quint8 index, const System::DateTime& value);

protected:
    void SerializeContent(Communication::ProtocolMessage& stream) const override;
    void DeserializeContent(Communication::ProtocolMessage& stream) override;
};

}
}
}
