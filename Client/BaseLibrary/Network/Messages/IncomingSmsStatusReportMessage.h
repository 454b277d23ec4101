#pragma once

#include "Network/Message.h"

namespace Tovik {
namespace Network {
namespace Messages {

class IncomingSmsStatusReportMessage : public Message
{
public:
    IncomingSmsStatusReportMessage();
    quint16 GetMessageReference() const;
    void SetMessageReference(quint16 value);
    System::DateTime GetDischargeTime() const;
    void SetDischargeTime(const System::DateTime& value);
    quint8 GetStatusCode() const;
    void SetStatusCode(quint8 value);

protected:
    void SerializeContent(Communication::ProtocolMessage& stream) const override;
    void DeserializeContent(Communication::ProtocolMessage& stream) override;
};

}
}
}
