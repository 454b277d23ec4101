#include "Network/Messages/IncomingUssdMessage.h"

namespace Tovik {
namespace Network {
namespace Messages {

namespace {
const QString kUssdStatus = QStringLiteral("ussdStatus");
const QString kChatId = QStringLiteral("chatId");
}

IncomingUssdMessage::IncomingUssdMessage()
    : Message(MESSAGE_KIND_IncomingUssd)
{
    SetUssdStatus(USSD_STATUS_NoFurtherAction);
    SetChatId(GetMessageId());
}

USSD_STATUS IncomingUssdMessage::GetUssdStatus() const { return static_cast<USSD_STATUS>(GetIntProperty(kUssdStatus)); }
void IncomingUssdMessage::SetUssdStatus(USSD_STATUS value) { SetIntProperty(kUssdStatus, value); }
bool IncomingUssdMessage::IsReplyRequired() const { return GetUssdStatus() == USSD_STATUS_FurtherActionRequired; }
QString IncomingUssdMessage::GetChatId() const { return GetStringProperty(kChatId); }
void IncomingUssdMessage::SetChatId(const QString& value) { SetStringProperty(kChatId, value); }

void IncomingUssdMessage::SerializeContent(Communication::ProtocolMessage& stream) const
{
    Message::SerializeContent(stream);
    stream << qint32(GetIntProperty(kUssdStatus)) << GetChatId();
}

void IncomingUssdMessage::DeserializeContent(Communication::ProtocolMessage& stream)
{
    Message::DeserializeContent(stream);
    qint32 status = 0;
    QString chatId;
    stream >> status;
    // Kept as the number that came: a peer's value outside the enumeration is no valid enumerator.
    SetIntProperty(kUssdStatus, status);
    stream >> chatId;
    SetChatId(chatId);
}

}
}
}
