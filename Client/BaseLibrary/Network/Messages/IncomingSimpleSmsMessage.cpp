#include "Network/Messages/IncomingSimpleSmsMessage.h"

namespace Tovik {
namespace Network {
namespace Messages {

using System::DateTime;

namespace {
const QString kMessageReference = QStringLiteral("messageReference");
const QString kPartTimeStamps = QStringLiteral("messagePartTimeStamps");
const quint16 kTimeStampsFollow = 0x8000;
}

IncomingSimpleSmsMessage::IncomingSimpleSmsMessage()
    : Message(MESSAGE_KIND_IncomingSimpleSms)
{
}

quint16 IncomingSimpleSmsMessage::GetMessageReference() const { return GetUShortProperty(kMessageReference); }
void IncomingSimpleSmsMessage::SetMessageReference(quint16 value) { SetUShortProperty(kMessageReference, value); }

quint8 IncomingSimpleSmsMessage::GetPartsCount() const
{
    return static_cast<quint8>(GetListPropertySize(kPartTimeStamps));
}

void IncomingSimpleSmsMessage::SetPartsCount(quint8 count)
{
    SetDateTimeListProperty(kPartTimeStamps, MinValueList(count));
}

DateTime IncomingSimpleSmsMessage::GetPartTimeStamp(quint8 index) const
{
    return GetDateTimeListEntry(kPartTimeStamps, index);
}

void IncomingSimpleSmsMessage::SetPartTimeStamp(quint8 index, const DateTime& value)
{
    SetDateTimeListEntry(kPartTimeStamps, index, value);
}

void IncomingSimpleSmsMessage::SerializeContent(Communication::ProtocolMessage& stream) const
{
    Message::SerializeContent(stream);
    stream << static_cast<quint16>(GetMessageReference() | kTimeStampsFollow);
    WriteDateTimeList(stream, GetDateTimeListProperty(kPartTimeStamps));
}

void IncomingSimpleSmsMessage::DeserializeContent(Communication::ProtocolMessage& stream)
{
    Message::DeserializeContent(stream);
    quint16 flagged = 0;
    stream >> flagged;
    SetMessageReference(flagged & ~kTimeStampsFollow);
    // Older stored messages carry no list: their one part arrived at the message's own time.
    if (flagged & kTimeStampsFollow)
        SetDateTimeListProperty(kPartTimeStamps, ReadDateTimeList(stream));
    else
        SetDateTimeListProperty(kPartTimeStamps, QList<DateTime>() << GetTimeStamp());
}

}
}
}
