#include "Network/Messages/OutgoingPartialSmsMessage.h"

namespace Tovik {
namespace Network {
namespace Messages {

namespace {
const QString kMessageReference = QStringLiteral("messageReference");
const QString kParentMessageId = QStringLiteral("parentMessageId");
const QString kStatusReportRequired = QStringLiteral("isStatusReportRequired");
const QString kStatusReportReference = QStringLiteral("statusReportMessageReference");
}

OutgoingPartialSmsMessage::OutgoingPartialSmsMessage()
    : Message(MESSAGE_KIND_OutgoingPartialSms)
{
    SetUnread(false);
}

quint16 OutgoingPartialSmsMessage::GetMessageReference() const { return GetUShortProperty(kMessageReference); }
void OutgoingPartialSmsMessage::SetMessageReference(quint16 value) { SetUShortProperty(kMessageReference, value); }
QString OutgoingPartialSmsMessage::GetParentMessageId() const { return GetStringProperty(kParentMessageId); }
void OutgoingPartialSmsMessage::SetParentMessageId(const QString& value) { SetStringProperty(kParentMessageId, value); }
bool OutgoingPartialSmsMessage::IsStatusReportRequired() const { return GetBoolProperty(kStatusReportRequired); }
void OutgoingPartialSmsMessage::SetStatusReportRequired(bool value) { SetBoolProperty(kStatusReportRequired, value); }
quint16 OutgoingPartialSmsMessage::GetStatusReportMessageReference() const
{
    return GetUShortProperty(kStatusReportReference);
}
void OutgoingPartialSmsMessage::SetStatusReportMessageReference(quint16 value)
{
    SetUShortProperty(kStatusReportReference, value);
}

void OutgoingPartialSmsMessage::SerializeContent(Communication::ProtocolMessage& stream) const
{
    Message::SerializeContent(stream);
    stream << GetMessageReference() << GetParentMessageId() << IsStatusReportRequired()
           << GetStatusReportMessageReference();
}

void OutgoingPartialSmsMessage::DeserializeContent(Communication::ProtocolMessage& stream)
{
    Message::DeserializeContent(stream);
    quint16 u16 = 0;
    QString text;
    bool flag = false;
    stream >> u16;
    SetMessageReference(u16);
    stream >> text;
    SetParentMessageId(text);
    stream >> flag;
    SetStatusReportRequired(flag);
    stream >> u16;
    SetStatusReportMessageReference(u16);
}

}
}
}
