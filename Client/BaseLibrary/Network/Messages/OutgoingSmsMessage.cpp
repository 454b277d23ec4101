#include "Network/Messages/OutgoingSmsMessage.h"

namespace Tovik {
namespace Network {
namespace Messages {

namespace {
const QString kMessageReference = QStringLiteral("messageReference");
const QString kStatusReportRequired = QStringLiteral("isStatusReportRequired");
const QString kStatusReportReference = QStringLiteral("statusReportMessageReference");
const QString kPartsCount = QStringLiteral("partsCount");
const QString kSentPartsCount = QStringLiteral("sentPartsCount");
const QString kStatusReportsCount = QStringLiteral("statusReportsCount");
}

OutgoingSmsMessage::OutgoingSmsMessage()
    : Message(MESSAGE_KIND_OutgoingSms)
{
    SetUnread(false);
}

quint16 OutgoingSmsMessage::GetMessageReference() const { return GetUShortProperty(kMessageReference); }
void OutgoingSmsMessage::SetMessageReference(quint16 value) { SetUShortProperty(kMessageReference, value); }
bool OutgoingSmsMessage::IsStatusReportRequired() const { return GetBoolProperty(kStatusReportRequired); }
void OutgoingSmsMessage::SetStatusReportRequired(bool value) { SetBoolProperty(kStatusReportRequired, value); }
quint16 OutgoingSmsMessage::GetStatusReportMessageReference() const
{
    return GetUShortProperty(kStatusReportReference);
}
void OutgoingSmsMessage::SetStatusReportMessageReference(quint16 value)
{
    SetUShortProperty(kStatusReportReference, value);
}
quint8 OutgoingSmsMessage::GetPartsCount() const { return GetUCharProperty(kPartsCount); }
void OutgoingSmsMessage::SetPartsCount(quint8 value) { SetUCharProperty(kPartsCount, value); }
quint8 OutgoingSmsMessage::GetSentPartsCount() const { return GetUCharProperty(kSentPartsCount); }
void OutgoingSmsMessage::SetSentPartsCount(quint8 value) { SetUCharProperty(kSentPartsCount, value); }
quint8 OutgoingSmsMessage::GetStatusReportsCount() const { return GetUCharProperty(kStatusReportsCount); }
void OutgoingSmsMessage::SetStatusReportsCount(quint8 value) { SetUCharProperty(kStatusReportsCount, value); }

void OutgoingSmsMessage::SerializeContent(Communication::ProtocolMessage& stream) const
{
    Message::SerializeContent(stream);
    stream << GetMessageReference() << IsStatusReportRequired() << GetStatusReportMessageReference() << GetPartsCount()
           << GetSentPartsCount() << GetStatusReportsCount();
}

void OutgoingSmsMessage::DeserializeContent(Communication::ProtocolMessage& stream)
{
    Message::DeserializeContent(stream);
    quint16 u16 = 0;
    quint8 u8 = 0;
    bool flag = false;
    stream >> u16;
    SetMessageReference(u16);
    stream >> flag;
    SetStatusReportRequired(flag);
    stream >> u16;
    SetStatusReportMessageReference(u16);
    stream >> u8;
    SetPartsCount(u8);
    stream >> u8;
    SetSentPartsCount(u8);
    stream >> u8;
    SetStatusReportsCount(u8);
}

}
}
}
