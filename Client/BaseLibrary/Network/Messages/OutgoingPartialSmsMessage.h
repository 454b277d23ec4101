#pragma once

#include "Network/Message.h"

namespace Tovik {
namespace Network {
namespace Messages {

class OutgoingPartialSmsMessage : public Message
{
public:
    OutgoingPartialSmsMessage();
    quint16 GetMessageReference() const;
    void SetMessageReference(quint16 value);
    QString GetParentMessageId() const;
    void SetParentMessageId(const QString& value);
    bool IsStatusReportRequired() const;
    void SetStatusReportRequired(bool value);
    quint16 GetStatusReportMessageReference() const;
    void SetStatusReportMessageReference(quint16 value);

protected:
    void SerializeContent(Communication::ProtocolMessage& stream) const override;
    void DeserializeContent(Communication::ProtocolMessage& stream) override;
};

}
}
}
