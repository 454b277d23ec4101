#include "Network/Messages/IncomingIncompleteSmsMessage.h"

namespace Tovik {
namespace Network {
namespace Messages {

using System::DateTime;

namespace {
const QString kMessageReference = QStringLiteral("messageReference");
const QString kParts = QStringLiteral("messageParts");
const QString kPartTimeStamps = QStringLiteral("messagePartTimeStamps");
const QString kReadyPartsCount = QStringLiteral("readyPartsCount");
const quint8 kTimeStampsFollow = 0x80;
}

IncomingIncompleteSmsMessage::IncomingIncompleteSmsMessage()
    : Message(MESSAGE_KIND_IncomingIncompleteSms)
{
}

quint16 IncomingIncompleteSmsMessage::GetMessageReference() const { return GetUShortProperty(kMessageReference); }
void IncomingIncompleteSmsMessage::SetMessageReference(quint16 value) { SetUShortProperty(kMessageReference, value); }
quint8 IncomingIncompleteSmsMessage::GetReadyPartsCount() const { return GetUCharProperty(kReadyPartsCount); }
void IncomingIncompleteSmsMessage::SetReadyPartsCount(quint8 value) { SetUCharProperty(kReadyPartsCount, value); }

quint8 IncomingIncompleteSmsMessage::GetPartsCount() const
{
    return static_cast<quint8>(GetStringListProperty(kParts).size());
}

void IncomingIncompleteSmsMessage::SetPartsCount(quint8 count)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts.append(QString(QLatin1String("")));
    SetStringListProperty(kParts, parts);
    SetDateTimeListProperty(kPartTimeStamps, MinValueList(count));
}

QString IncomingIncompleteSmsMessage::GetPart(quint8 index) const
{
    const QStringList parts = GetStringListProperty(kParts);
    return index < parts.size() ? parts[index] : QString();
}

void IncomingIncompleteSmsMessage::SetPart(quint8 index, const QString& text)
{
    QStringList parts = GetStringListProperty(kParts);
    if (index >= parts.size())
        return;
    parts[index] = text;
    SetStringListProperty(kParts, parts);
    QString content;
    for (const QString& part : parts)
        content += part.isEmpty() ? QStringLiteral("???") : part;
    SetContent(content);
}

bool IncomingIncompleteSmsMessage::IsPartReady(quint8 index) const { return !GetPart(index).isEmpty(); }

DateTime IncomingIncompleteSmsMessage::GetPartTimeStamp(quint8 index) const
{
    return GetDateTimeListEntry(kPartTimeStamps, index);
}

void IncomingIncompleteSmsMessage::SetPartTimeStamp(quint8 index, const DateTime& value)
{
    SetDateTimeListEntry(kPartTimeStamps, index, value);
}

void IncomingIncompleteSmsMessage::SerializeContent(Communication::ProtocolMessage& stream) const
{
    Message::SerializeContent(stream);
    stream << GetMessageReference() << GetStringListProperty(kParts)
           << static_cast<quint8>(GetReadyPartsCount() | kTimeStampsFollow);
    WriteDateTimeList(stream, GetDateTimeListProperty(kPartTimeStamps));
}

void IncomingIncompleteSmsMessage::DeserializeContent(Communication::ProtocolMessage& stream)
{
    Message::DeserializeContent(stream);
    quint16 reference = 0;
    QStringList parts;
    quint8 flagged = 0;
    stream >> reference;
    SetMessageReference(reference);
    stream >> parts;
    SetStringListProperty(kParts, parts);
    stream >> flagged;
    SetReadyPartsCount(flagged & ~kTimeStampsFollow);
    if (flagged & kTimeStampsFollow) {
        SetDateTimeListProperty(kPartTimeStamps, ReadDateTimeList(stream));
    } else {
        SetDateTimeListProperty(kPartTimeStamps, MinValueList(GetPartsCount()));
    }
}

}
}
}
