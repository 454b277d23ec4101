#include "Network/Messages/IncomingPartialSmsMessage.h"

namespace Tovik {
namespace Network {
namespace Messages {

namespace {
const QString kMessageReference = QStringLiteral("messageReference");
const QString kPartsCount = QStringLiteral("partsCount");
const QString kPartNumber = QStringLiteral("partNumber");
}

IncomingPartialSmsMessage::IncomingPartialSmsMessage()
    : Message(MESSAGE_KIND_IncomingPartialSms)
{
}

quint16 IncomingPartialSmsMessage::GetMessageReference() const { return GetUShortProperty(kMessageReference); }
void IncomingPartialSmsMessage::SetMessageReference(quint16 value) { SetUShortProperty(kMessageReference, value); }
quint8 IncomingPartialSmsMessage::GetPartsCount() const { return GetUCharProperty(kPartsCount); }
void IncomingPartialSmsMessage::SetPartsCount(quint8 value) { SetUCharProperty(kPartsCount, value); }
quint8 IncomingPartialSmsMessage::GetPartNumber() const { return GetUCharProperty(kPartNumber); }
void IncomingPartialSmsMessage::SetPartNumber(quint8 value) { SetUCharProperty(kPartNumber, value); }

void IncomingPartialSmsMessage::SerializeContent(Communication::ProtocolMessage& stream) const
{
    Message::SerializeContent(stream);
    stream << GetMessageReference() << GetPartsCount() << GetPartNumber();
}

void IncomingPartialSmsMessage::DeserializeContent(Communication::ProtocolMessage& stream)
{
    Message::DeserializeContent(stream);
    quint16 u16 = 0;
    quint8 u8 = 0;
    stream >> u16;
    SetMessageReference(u16);
    stream >> u8;
    SetPartsCount(u8);
    stream >> u8;
    SetPartNumber(u8);
}

}
}
}
