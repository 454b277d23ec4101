#pragma once

#include "Network/Message.h"

namespace Tovik {
namespace Network {
namespace Messages {

class OutgoingSmsMessage : public Message
{
public:
    OutgoingSmsMessage();
    quint16 GetMessageReference() const;
    void SetMessageReference(quint16 value);
    bool IsStatusReportRequired() const;
    void SetStatusReportRequired(bool value);
    quint16 GetStatusReportMessageReference() const;
    void SetStatusReportMessageReference(quint16 value);
    quint8 GetPartsCount() const;
    void SetPartsCount(quint8 value);
    quint8 GetSentPartsCount() const;
    void SetSentPartsCount(quint8 value);
    quint8 GetStatusReportsCount() const;
    void SetStatusReportsCount(quint8 value);

protected:
    void SerializeContent(Communication::ProtocolMessage& stream) const override;
    void DeserializeContent(Communication::ProtocolMessage& stream) override;
};

}
}
}
