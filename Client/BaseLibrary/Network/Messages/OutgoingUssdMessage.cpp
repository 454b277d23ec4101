#include "Network/Messages/OutgoingUssdMessage.h"

namespace Tovik {
namespace Network {
namespace Messages {

namespace {
const QString kChatId = QStringLiteral("chatId");
}

OutgoingUssdMessage::OutgoingUssdMessage()
    : Message(MESSAGE_KIND_OutgoingUssd)
{
    SetChatId(GetMessageId());
}

QString OutgoingUssdMessage::GetChatId() const { return GetStringProperty(kChatId); }
void OutgoingUssdMessage::SetChatId(const QString& value) { SetStringProperty(kChatId, value); }

void OutgoingUssdMessage::SerializeContent(Communication::ProtocolMessage& stream) const
{
    Message::SerializeContent(stream);
    stream << GetChatId();
}

void OutgoingUssdMessage::DeserializeContent(Communication::ProtocolMessage& stream)
{
    // A request always keeps ids of its own, even from data that lost them.
    const QString ownMessageId = GetMessageId();
    const QString ownChatId = GetChatId();
    Message::DeserializeContent(stream);
    QString chatId;
    stream >> chatId;
    SetChatId(chatId);
    if (GetMessageId().isEmpty())
        SetMessageId(ownMessageId);
    if (GetChatId().isEmpty())
        SetChatId(ownChatId);
}

}
}
}
