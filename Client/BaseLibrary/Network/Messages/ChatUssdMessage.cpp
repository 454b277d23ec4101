#include "Network/Messages/ChatUssdMessage.h"

namespace Tovik {
namespace Network {
namespace Messages {

namespace {
const QString kReplyRequired = QStringLiteral("isReplyRequired");
}

ChatUssdMessage::ChatUssdMessage()
    : Message(MESSAGE_KIND_ChatUssd)
{
    SetUnread(false);
}

bool ChatUssdMessage::IsReplyRequired() const { return GetBoolProperty(kReplyRequired); }
void ChatUssdMessage::SetReplyRequired(bool value) { SetBoolProperty(kReplyRequired, value); }

void ChatUssdMessage::AddMessage(const QString& text)
{
    const QString content = GetContent();
    SetContent(content.isEmpty() ? text : content + QStringLiteral("\n\n") + text);
}

void ChatUssdMessage::SerializeContent(Communication::ProtocolMessage& stream) const
{
    Message::SerializeContent(stream);
    stream << IsReplyRequired();
}

void ChatUssdMessage::DeserializeContent(Communication::ProtocolMessage& stream)
{
    Message::DeserializeContent(stream);
    bool flag = false;
    stream >> flag;
    SetReplyRequired(flag);
}

}
}
}
