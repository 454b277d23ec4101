#pragma once

#include "Network/Message.h"

namespace Tovik {
namespace Network {
namespace Messages {

class IncomingIncompleteSmsMessage : public Message
{
public:
    IncomingIncompleteSmsMessage();
    quint16 GetMessageReference() const;
    void SetMessageReference(quint16 value);
    quint8 GetPartsCount() const;
    void SetPartsCount(quint8 count);
    // Part indexes come from received SMS: out-of-range ones read empty and write nothing.
    QString GetPart(quint8 index) const;
    void SetPart(quint8 index, const QString& text);
    bool IsPartReady(quint8 index) const;
    System::DateTime GetPartTimeStamp(quint8 index) const;
    void SetPartTimeStamp(quint8 index, const System::DateTime& value);
    quint8 GetReadyPartsCount() const;
    void SetReadyPartsCount(quint8 value);

protected:
    void SerializeContent(Communication::ProtocolMessage& stream) const override;
    void DeserializeContent(Communication::ProtocolMessage& stream) override;
};

}
}
}
