#include "Network/Messages/IncomingSmsStatusReportMessage.h"

namespace Tovik {
namespace Network {
namespace Messages {

namespace {
const QString kMessageReference = QStringLiteral("messageReference");
const QString kDischargeTime = QStringLiteral("dischargeTime");
const QString kStatusCode = QStringLiteral("statusCode");
}

IncomingSmsStatusReportMessage::IncomingSmsStatusReportMessage()
    : Message(MESSAGE_KIND_IncomingSmsStatusReport)
{
}

quint16 IncomingSmsStatusReportMessage::GetMessageReference() const { return GetUShortProperty(kMessageReference); }
void IncomingSmsStatusReportMessage::SetMessageReference(quint16 value) { SetUShortProperty(kMessageReference, value); }
System::DateTime IncomingSmsStatusReportMessage::GetDischargeTime() const
{
    return GetDateTimeProperty(kDischargeTime);
}
void IncomingSmsStatusReportMessage::SetDischargeTime(const System::DateTime& value)
{
    SetDateTimeProperty(kDischargeTime, value);
}
quint8 IncomingSmsStatusReportMessage::GetStatusCode() const { return GetUCharProperty(kStatusCode); }
void IncomingSmsStatusReportMessage::SetStatusCode(quint8 value) { SetUCharProperty(kStatusCode, value); }

void IncomingSmsStatusReportMessage::SerializeContent(Communication::ProtocolMessage& stream) const
{
    Message::SerializeContent(stream);
    stream << GetMessageReference() << GetDischargeTime() << GetStatusCode();
}

void IncomingSmsStatusReportMessage::DeserializeContent(Communication::ProtocolMessage& stream)
{
    Message::DeserializeContent(stream);
    quint16 reference = 0;
    System::DateTime discharge;
    quint8 status = 0;
    stream >> reference;
    SetMessageReference(reference);
    stream >> discharge;
    SetDischargeTime(discharge);
    stream >> status;
    SetStatusCode(status);
}

}
}
}
