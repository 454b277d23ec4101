/*
 * Implements messages as a map of named variants, with typed accessors on top, so that one message
 * can be stored, cloned, passed as a map or written to a stream. Typed setters meet in SetTyped,
 * which gives the message a new revision only when a value really changes. Create picks the class
 * for a kind; FromVariantMap and Deserialize both build the object through it and then fill it in.
 * The map is therefore the state that has to survive each of these routes.
 */
#include "Network/Message.h"

#include "Network/Messages/CancelUssdMessage.h"
#include "Network/Messages/ChatUssdMessage.h"
#include "Network/Messages/IncomingCustomMessage.h"
#include "Network/Messages/IncomingIncompleteSmsMessage.h"
#include "Network/Messages/IncomingPartialSmsMessage.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"
#include "Network/Messages/IncomingSmsStatusReportMessage.h"
#include "Network/Messages/IncomingUssdMessage.h"
#include "Network/Messages/OutgoingPartialSmsMessage.h"
#include "Network/Messages/OutgoingSmsMessage.h"
#include "Network/Messages/OutgoingUssdMessage.h"

#include "Communication/SerializationException.h"
#include "Network/EnumText.h"
#include "System/Guid.h"

#include <QDateTime>
#include <QVariantList>
#include <QVector>

#include <atomic>

namespace Tovik {
namespace Network {

using Communication::ProtocolMessage;
using System::DateTime;

namespace {

// Indexed by kind. A new kind needs a name here, a direction in the constructor and a class in
// Create, and Deserialize must accept its number.
const char* const kKindNames[] = {"OutgoingSms", "OutgoingPartialSms", "IncomingSimpleSms", "IncomingPartialSms",
    "IncomingIncompleteSms", "IncomingSmsStatusReport", "OutgoingUssd", "IncomingUssd", "ChatUssd", "CancelUssd",
    "IncomingCustom"};

// These names are the keys seen by anyone who uses ToVariantMap, so a renamed key no longer finds
// its value in a map made with the old one.
const QString kKind = QStringLiteral("kind");
const QString kDirection = QStringLiteral("direction");
const QString kMessageId = QStringLiteral("messageId");
const QString kDeviceId = QStringLiteral("deviceId");
const QString kIsUnread = QStringLiteral("isUnread");
const QString kSendingStatus = QStringLiteral("sendingStatus");
const QString kAddress = QStringLiteral("address");
const QString kContent = QStringLiteral("content");
const QString kTimeStamp = QStringLiteral("timeStamp");
const QString kLabel = QStringLiteral("label");

// Times are stored as QDateTime, a type that variants compare by value, which SetTyped relies on.
QVariant DateTimeVariant(const DateTime& value) { return QVariant(static_cast<QDateTime>(value)); }

DateTime DateTimeFromVariant(const QVariant& value) { return DateTime(value.toDateTime()); }

// Variant-based callers (scripts, dynamic delegates) pass messages as their maps.
const bool kConvertersRegistered = [] {
    // A null pointer becomes an empty map instead of being dereferenced.
    QMetaType::registerConverter<QSharedPointer<Message>, QVariantMap>(
        [](const QSharedPointer<Message>& m) { return m ? m->ToVariantMap() : QVariantMap(); });
    QMetaType::registerConverter<QVariantMap, QSharedPointer<Message>>(&Message::FromVariantMap);
    // A whole list travels as a list of maps; an entry that is no message stays an empty one.
    QMetaType::registerConverter<QVariantList, QVector<QSharedPointer<Message>>>([](const QVariantList& list) {
        QVector<QSharedPointer<Message>> messages;
        messages.reserve(list.size());
        // Each entry adds exactly one element, so positions in the result match those in the list.
        for (const QVariant& item : list) {
            // An entry that already is a message is shared with the caller, not cloned.
            if (item.userType() == qMetaTypeId<QSharedPointer<Message>>())
                messages << item.value<QSharedPointer<Message>>();
            else if (item.userType() == QMetaType::QVariantMap)
                messages << Message::FromVariantMap(item.toMap());
            else
                messages << QSharedPointer<Message>();
        }
        return messages;
    });
    // The value itself carries nothing; initialising the constant is what runs the registrations
    // at start-up.
    return true;
}();

// One counter for all messages. It is incremented before use, so the first revision is 1, and
// being atomic it gives different numbers to messages made on different threads.
std::atomic<quint64> lastRevision{0};

// Returns the value directly if it already has the wanted type and converts a copy otherwise. A
// missing property or a failed conversion gives 0 or false.
template <typename T> T ConvertedNumber(const QVariant& stored, QMetaType::Type type)
{
    if (static_cast<int>(stored.userType()) == static_cast<int>(type))
        return stored.value<T>();
    QVariant copy = stored;
    if (!copy.isValid() || !copy.convert(type))
        return T();
    return copy.value<T>();
}

}

QString MESSAGE_KIND_ToString(MESSAGE_KIND kind)
{
    return EnumText(kKindNames, "MESSAGE_KIND_", kind, __FILE__, __LINE__);
}

// Derives the direction from the kind and sets the starting properties: a new id, unread, sending
// status 0. Device id, address, content, label and time stamp are not in the map until they are
// set.
Message::Message(MESSAGE_KIND kind)
    : revision_(++lastRevision)
{
    int direction;
    switch (kind) {
    case MESSAGE_KIND_OutgoingSms:
    case MESSAGE_KIND_OutgoingPartialSms:
    case MESSAGE_KIND_OutgoingUssd:
    case MESSAGE_KIND_CancelUssd:
        direction = MESSAGE_DIRECTION_Outgoing;
        break;
    case MESSAGE_KIND_IncomingSimpleSms:
    case MESSAGE_KIND_IncomingPartialSms:
    case MESSAGE_KIND_IncomingIncompleteSms:
    case MESSAGE_KIND_IncomingSmsStatusReport:
    case MESSAGE_KIND_IncomingUssd:
    case MESSAGE_KIND_IncomingCustom:
        direction = MESSAGE_DIRECTION_Incoming;
        break;
    case MESSAGE_KIND_ChatUssd:
        direction = MESSAGE_DIRECTION_Both;
        break;
    // An unexpected kind is reported and treated as incoming, so the direction always has a value.
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(static_cast<unsigned int>(kind));
        direction = MESSAGE_DIRECTION_Incoming;
        break;
    }
    // Inserted directly, since the message has just received its revision.
    properties_.insert(kKind, static_cast<int>(kind));
    properties_.insert(kDirection, direction);
    properties_.insert(kMessageId, System::Guid::Generate().ToString());
    properties_.insert(kIsUnread, true);
    properties_.insert(kSendingStatus, 0);
}

Message::~Message() = default;

// The kind is read from the map like other properties, so overwriting it there changes the answer
// but not the class of the object.
MESSAGE_KIND Message::GetKind() const { return static_cast<MESSAGE_KIND>(GetIntProperty(kKind)); }
MESSAGE_DIRECTION Message::GetDirection() const { return static_cast<MESSAGE_DIRECTION>(GetIntProperty(kDirection)); }
MESSAGE_SENDING_STATUS Message::GetSendingStatus() const
{
    return static_cast<MESSAGE_SENDING_STATUS>(GetIntProperty(kSendingStatus));
}
bool Message::IsUnread() const { return GetBoolProperty(kIsUnread); }
QString Message::GetMessageId() const { return GetStringProperty(kMessageId); }
QString Message::GetDeviceId() const { return GetStringProperty(kDeviceId); }
QString Message::GetAddress() const { return GetStringProperty(kAddress); }
QString Message::GetContent() const { return GetStringProperty(kContent); }
QString Message::GetLabel() const { return GetStringProperty(kLabel); }
DateTime Message::GetTimeStamp() const { return GetDateTimeProperty(kTimeStamp); }

void Message::SetMessageId(const QString& value) { SetStringProperty(kMessageId, value); }
void Message::SetDeviceId(const QString& value) { SetStringProperty(kDeviceId, value); }
void Message::SetAddress(const QString& value) { SetStringProperty(kAddress, value); }
void Message::SetContent(const QString& value) { SetStringProperty(kContent, value); }
void Message::SetLabel(const QString& value) { SetStringProperty(kLabel, value); }
void Message::SetUnread(bool value) { SetBoolProperty(kIsUnread, value); }
void Message::SetSendingStatus(MESSAGE_SENDING_STATUS value) { SetIntProperty(kSendingStatus, value); }
void Message::SetTimeStamp(const DateTime& value) { SetDateTimeProperty(kTimeStamp, value); }

// An unknown name gives an invalid variant.
QVariant Message::GetPropertyVariant(const QString& name) const { return properties_.value(name); }

// Unlike the typed setters, this gives a new revision even if the value is the same.
void Message::SetPropertyVariant(const QString& name, const QVariant& value)
{
    properties_.insert(name, value);
    Revise();
}

// Takes the next number of the shared counter, not this message's own plus one: with messages at
// revisions 1 and 2, changing the first one makes it 3.
void Message::Revise() { revision_ = ++lastRevision; }

void Message::SetTyped(const QString& name, const QVariant& value)
{
    auto it = properties_.constFind(name);
    // The types are compared first because variants of different types can compare equal: int 1
    // equals bool true. Without that test the old value would stay in the map with its old type.
    if (it != properties_.constEnd() && it->userType() == value.userType() && *it == value)
        return;
    properties_.insert(name, value);
    Revise();
}

// A missing property, or one that does not convert to a number, reads as 0.
int Message::GetIntProperty(const QString& name) const { return properties_.value(name).toInt(); }
void Message::SetIntProperty(const QString& name, int value) { SetTyped(name, QVariant(value)); }

bool Message::GetBoolProperty(const QString& name) const
{
    return ConvertedNumber<bool>(properties_.value(name), QMetaType::Bool);
}
void Message::SetBoolProperty(const QString& name, bool value) { SetTyped(name, QVariant(value)); }

quint8 Message::GetUCharProperty(const QString& name) const
{
    // QVariant has no direct accessor for this type, so the read goes through the conversion
    // helper.
    return ConvertedNumber<uchar>(properties_.value(name), QMetaType::UChar);
}
void Message::SetUCharProperty(const QString& name, quint8 value) { SetTyped(name, QVariant::fromValue<uchar>(value)); }

quint16 Message::GetUShortProperty(const QString& name) const
{
    return ConvertedNumber<ushort>(properties_.value(name), QMetaType::UShort);
}
void Message::SetUShortProperty(const QString& name, quint16 value)
{
    // Using fromValue keeps the variant an unsigned short; a plain QVariant would hold an int, and
    // the type test in SetTyped would then see a different type.
    SetTyped(name, QVariant::fromValue<ushort>(value));
}

QString Message::GetStringProperty(const QString& name) const
{
    auto it = properties_.constFind(name);
    // A missing property reads as an empty text.
    return it == properties_.constEnd() ? QString() : qvariant_cast<QString>(*it);
}
void Message::SetStringProperty(const QString& name, const QString& value) { SetTyped(name, QVariant(value)); }

DateTime Message::GetDateTimeProperty(const QString& name) const
{
    return DateTimeFromVariant(properties_.value(name));
}
void Message::SetDateTimeProperty(const QString& name, const DateTime& value)
{
    SetTyped(name, DateTimeVariant(value));
}

QStringList Message::GetStringListProperty(const QString& name) const
{
    return qvariant_cast<QStringList>(properties_.value(name));
}
void Message::SetStringListProperty(const QString& name, const QStringList& value) { SetTyped(name, QVariant(value)); }

QList<DateTime> Message::GetDateTimeListProperty(const QString& name) const
{
    QList<DateTime> result;
    // The list is stored as a variant list of QDateTime and converted one element at a time; a
    // missing property gives an empty list.
    const QVariantList list = properties_.value(name).toList();
    for (const QVariant& element : list)
        result.append(DateTimeFromVariant(element));
    return result;
}

void Message::SetDateTimeListProperty(const QString& name, const QList<DateTime>& value)
{
    QVariantList list;
    for (const DateTime& element : value)
        list.append(DateTimeVariant(element));
    SetTyped(name, QVariant(list));
}

DateTime Message::GetDateTimeListEntry(const QString& name, int index) const
{
    // Only the entry asked for is converted.
    const QVariantList list = properties_.value(name).toList();
    // A missing property has an empty list, so it gives MinValue for every index, just like an
    // index out of range.
    return index >= 0 && index < list.size() ? DateTimeFromVariant(list[index]) : DateTime::MinValue;
}

int Message::GetListPropertySize(const QString& name) const { return properties_.value(name).toList().size(); }

// Reads the whole list, replaces one entry and stores the list again, so an equal value causes no
// new revision. An index outside the list is ignored; the list never grows here.
void Message::SetDateTimeListEntry(const QString& name, int index, const DateTime& value)
{
    QList<DateTime> list = GetDateTimeListProperty(name);
    if (index < 0 || index >= list.size())
        return;
    list[index] = value;
    SetDateTimeListProperty(name, list);
}

// A count of 0 or less gives an empty list.
QList<DateTime> Message::MinValueList(int count)
{
    QList<DateTime> list;
    for (int i = 0; i < count; ++i)
        list.append(DateTime::MinValue);
    return list;
}

// Writes a 32-bit count and then the elements, which has to agree with the list operator that
// ReadDateTimeList uses.
void Message::WriteDateTimeList(ProtocolMessage& stream, const QList<DateTime>& list)
{
    stream << static_cast<quint32>(list.size());
    for (const DateTime& element : list)
        stream << element;
}

QList<DateTime> Message::ReadDateTimeList(ProtocolMessage& stream)
{
    QList<DateTime> list;
    stream >> list;
    return list;
}

// The returned map is independent: later changes to the message do not show in it.
QMap<QString, QVariant> Message::ToVariantMap() const { return properties_; }

QSharedPointer<Message> Message::FromVariantMap(const QMap<QString, QVariant>& map)
{
    QSharedPointer<Message> message = Create(static_cast<MESSAGE_KIND>(map.value(kKind).toInt()));
    if (message) {
        // Replaces everything the constructor put in, including the generated id, so a key absent
        // from the given map is absent from the message too.
        message->properties_ = map;
        // The map was assigned past the setters, so the revision has to be renewed by hand.
        message->Revise();
    }
    return message;
}

// The copy keeps the message id but gets its own revision. Only what is in the map is carried
// over.
QSharedPointer<Message> Message::Clone() const { return FromVariantMap(properties_); }

QSharedPointer<Message> Message::Create(MESSAGE_KIND kind)
{
    using namespace Messages;
    // There is no default label, so a compiler that checks switches over enumerations can point
    // out a kind without a case; other numbers fall through to the report and a null pointer.
    switch (kind) {
    case MESSAGE_KIND_OutgoingSms:
        return QSharedPointer<Message>(new OutgoingSmsMessage());
    case MESSAGE_KIND_OutgoingPartialSms:
        return QSharedPointer<Message>(new OutgoingPartialSmsMessage());
    case MESSAGE_KIND_IncomingSimpleSms:
        return QSharedPointer<Message>(new IncomingSimpleSmsMessage());
    case MESSAGE_KIND_IncomingPartialSms:
        return QSharedPointer<Message>(new IncomingPartialSmsMessage());
    case MESSAGE_KIND_IncomingIncompleteSms:
        return QSharedPointer<Message>(new IncomingIncompleteSmsMessage());
    case MESSAGE_KIND_IncomingSmsStatusReport:
        return QSharedPointer<Message>(new IncomingSmsStatusReportMessage());
    case MESSAGE_KIND_OutgoingUssd:
        return QSharedPointer<Message>(new OutgoingUssdMessage());
    case MESSAGE_KIND_IncomingUssd:
        return QSharedPointer<Message>(new IncomingUssdMessage());
    case MESSAGE_KIND_ChatUssd:
        return QSharedPointer<Message>(new ChatUssdMessage());
    case MESSAGE_KIND_CancelUssd:
        return QSharedPointer<Message>(new CancelUssdMessage());
    case MESSAGE_KIND_IncomingCustom:
        return QSharedPointer<Message>(new IncomingCustomMessage());
    }
    TOVIK_UNEXPECTED_SWITCH_VALUE(static_cast<unsigned int>(kind));
    return QSharedPointer<Message>();
}

// Neither kind nor direction is written here: Serialize writes the kind, and the constructor
// derives the direction from it again when reading.
void Message::SerializeContent(ProtocolMessage& stream) const
{
    stream << GetMessageId() << GetDeviceId() << IsUnread() << qint32(GetIntProperty(kSendingStatus)) << GetAddress()
           << GetContent() << GetTimeStamp() << GetLabel();
}

// Reads in the order SerializeContent writes. The values go through the setters, so they replace
// the id and the flags that the constructor set.
void Message::DeserializeContent(ProtocolMessage& stream)
{
    QString text;
    bool flag = false;
    qint32 number = 0;
    stream >> text;
    SetMessageId(text);
    stream >> text;
    SetDeviceId(text);
    stream >> flag;
    SetUnread(flag);
    stream >> number;
    // Kept as the number that came: a peer's value outside the enumeration is no valid enumerator.
    SetIntProperty(kSendingStatus, number);
    stream >> text;
    SetAddress(text);
    stream >> text;
    SetContent(text);
    DateTime stamp;
    stream >> stamp;
    SetTimeStamp(stamp);
    stream >> text;
    SetLabel(text);
}

ProtocolMessage& Message::Serialize(ProtocolMessage& stream, const QSharedPointer<Message>& message)
{
    // A leading 1 or 0 tells the reader whether a message follows; for a null pointer nothing else
    // is written.
    stream << static_cast<quint8>(message ? 1 : 0);
    if (!message)
        return stream;
    // The kind comes before the content because the reader needs it to create the right object
    // first.
    stream << static_cast<quint32>(message->GetKind());
    message->SerializeContent(stream);
    return stream;
}

ProtocolMessage& Message::Deserialize(ProtocolMessage& stream, QSharedPointer<Message>& message)
{
    // Cleared at the start, so the caller does not keep an old message if none is present or
    // reading throws.
    message.reset();
    quint8 present = 0;
    stream >> present;
    if (!present)
        return stream;
    // Read as unsigned, so the single upper limit below also catches negative numbers: -1 would
    // arrive as 4294967295.
    quint32 kind = 0;
    stream >> kind;
    // A kind we do not know comes from a peer or a file: the data is unusable, not our bug.
    if (kind > MESSAGE_KIND_IncomingCustom)
        throw Communication::SerializationException();
    QSharedPointer<Message> created = Create(static_cast<MESSAGE_KIND>(kind));
    // Filled through a local pointer and handed over only when complete, so an exception while
    // reading leaves the caller with null, not a half-read message.
    created->DeserializeContent(stream);
    message = created;
    return stream;
}

// Estimates the memory of a message. Through the reference, sizeof gives the size of the base
// class, whatever the real class of the object.
size_t DecodedSize(const Message& message)
{
    // The map object is already part of sizeof(message), so its own size is taken off once.
    return sizeof(message) + Communication::DecodedSize(message.ToVariantMap()) - sizeof(QVariantMap);
}

}
}
