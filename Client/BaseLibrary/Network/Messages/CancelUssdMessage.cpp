#include "Network/Messages/CancelUssdMessage.h"

namespace Tovik {
namespace Network {
namespace Messages {

namespace {
const QString kChatId = QStringLiteral("chatId");
}

CancelUssdMessage::CancelUssdMessage()
    : Message(MESSAGE_KIND_CancelUssd)
{
    SetChatId(GetMessageId());
    SetUnread(false);
}

QString CancelUssdMessage::GetChatId() const { return GetStringProperty(kChatId); }
void CancelUssdMessage::SetChatId(const QString& value) { SetStringProperty(kChatId, value); }

void CancelUssdMessage::SerializeContent(Communication::ProtocolMessage& stream) const
{
    Message::SerializeContent(stream);
    stream << GetChatId();
}

void CancelUssdMessage::DeserializeContent(Communication::ProtocolMessage& stream)
{
    Message::DeserializeContent(stream);
    QString chatId;
    stream >> chatId;
    SetChatId(chatId);
}

}
}
}
