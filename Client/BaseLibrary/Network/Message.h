#pragma once

#include "Communication/DecodedSize.h"
#include "Communication/ProtocolMessage.h"
#include "System/DateTime.h"

#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Tovik {
namespace Network {

enum MESSAGE_KIND : int
{
    MESSAGE_KIND_OutgoingSms = 0,
    MESSAGE_KIND_OutgoingPartialSms = 1,
    MESSAGE_KIND_IncomingSimpleSms = 2,
    MESSAGE_KIND_IncomingPartialSms = 3,
    MESSAGE_KIND_IncomingIncompleteSms = 4,
    MESSAGE_KIND_IncomingSmsStatusReport = 5,
    MESSAGE_KIND_OutgoingUssd = 6,
    MESSAGE_KIND_IncomingUssd = 7,
    MESSAGE_KIND_ChatUssd = 8,
    MESSAGE_KIND_CancelUssd = 9,
    MESSAGE_KIND_IncomingCustom = 10
};

enum MESSAGE_DIRECTION : int
{
    MESSAGE_DIRECTION_Outgoing = 0,
    MESSAGE_DIRECTION_Incoming = 1,
    MESSAGE_DIRECTION_Both = 2
};

enum MESSAGE_SENDING_STATUS : int
{
    MESSAGE_SENDING_STATUS_None = 0,
    MESSAGE_SENDING_STATUS_Sending = 1,
    MESSAGE_SENDING_STATUS_Failed = 2,
    MESSAGE_SENDING_STATUS_Sent = 3,
    MESSAGE_SENDING_STATUS_Delivered = 4
};

QString MESSAGE_KIND_ToString(MESSAGE_KIND kind);

// One SMS or USSD message: a typed view on a property map whose keys are also its variant-map form.
class Message
{
public:
    Message(const Message& other) = default;
    Message& operator=(const Message& other) = default;
    virtual ~Message();

    MESSAGE_KIND GetKind() const;
    MESSAGE_DIRECTION GetDirection() const;
    MESSAGE_SENDING_STATUS GetSendingStatus() const;
    bool IsUnread() const;
    QString GetMessageId() const;
    QString GetDeviceId() const;
    QString GetAddress() const;
    QString GetContent() const;
    QString GetLabel() const;
    System::DateTime GetTimeStamp() const;

    void SetMessageId(const QString& value);
    void SetDeviceId(const QString& value);
    void SetAddress(const QString& value);
    void SetContent(const QString& value);
    void SetLabel(const QString& value);
    void SetUnread(bool value);
    void SetSendingStatus(MESSAGE_SENDING_STATUS value);
    void SetTimeStamp(const System::DateTime& value);

    QMap<QString, QVariant> ToVariantMap() const;
    static QSharedPointer<Message> FromVariantMap(const QMap<QString, QVariant>& map);
    QSharedPointer<Message> Clone() const;

    // Changes with every change of the message and is never shared by two messages, except by a copy
    // while it holds the same: what was made of a message at one revision holds while it keeps it.
    quint64 GetRevision() const { return revision_; }

    friend Communication::ProtocolMessage& operator<<(
        Communication::ProtocolMessage& stream, const QSharedPointer<Message>& message)
    {
        return Serialize(stream, message);
    }
    friend Communication::ProtocolMessage& operator>>(
        Communication::ProtocolMessage& stream, QSharedPointer<Message>& message)
    {
        return Deserialize(stream, message);
    }

protected:
    explicit Message(MESSAGE_KIND kind);

    virtual void SerializeContent(Communication::ProtocolMessage& stream) const;
    virtual void DeserializeContent(Communication::ProtocolMessage& stream);

    QVariant GetPropertyVariant(const QString& name) const;
    void SetPropertyVariant(const QString& name, const QVariant& value);

    // Typed access: setters leave the map untouched when it already holds the same type and value.
    int GetIntProperty(const QString& name) const;
    void SetIntProperty(const QString& name, int value);
    bool GetBoolProperty(const QString& name) const;
    void SetBoolProperty(const QString& name, bool value);
    quint8 GetUCharProperty(const QString& name) const;
    void SetUCharProperty(const QString& name, quint8 value);
    quint16 GetUShortProperty(const QString& name) const;
    void SetUShortProperty(const QString& name, quint16 value);
    QString GetStringProperty(const QString& name) const;
    void SetStringProperty(const QString& name, const QString& value);
    System::DateTime GetDateTimeProperty(const QString& name) const;
    void SetDateTimeProperty(const QString& name, const System::DateTime& value);
    QStringList GetStringListProperty(const QString& name) const;
    void SetStringListProperty(const QString& name, const QStringList& value);
    QList<System::DateTime> GetDateTimeListProperty(const QString& name) const;
    void SetDateTimeListProperty(const QString& name, const QList<System::DateTime>& value);

    // Indexed access to a time-stamp list; indexes outside it read MinValue and write nothing.
    System::DateTime GetDateTimeListEntry(const QString& name, int index) const;
    void SetDateTimeListEntry(const QString& name, int index, const System::DateTime& value);
    // The count of entries of a list property, none of them converted.
    int GetListPropertySize(const QString& name) const;
    static QList<System::DateTime> MinValueList(int count);

    static void WriteDateTimeList(Communication::ProtocolMessage& stream, const QList<System::DateTime>& list);
    static QList<System::DateTime> ReadDateTimeList(Communication::ProtocolMessage& stream);

private:
    void SetTyped(const QString& name, const QVariant& value);

    static QSharedPointer<Message> Create(MESSAGE_KIND kind);
    static Communication::ProtocolMessage& Serialize(
        Communication::ProtocolMessage& stream, const QSharedPointer<Message>& message);
    static Communication::ProtocolMessage& Deserialize(
        Communication::ProtocolMessage& stream, QSharedPointer<Message>& message);

    void Revise();

    QMap<QString, QVariant> properties_;
    quint64 revision_;
};

// What a message read from a remote call holds in memory: mostly its properties.
size_t DecodedSize(const Message& message);

// Messages are shared between the devices, the message store and their subscribers.
using MessagePointer = QSharedPointer<Message>;
using MessageList = QList<MessagePointer>;

}
}

Q_DECLARE_METATYPE(QSharedPointer<Tovik::Network::Message>)
