#include "Network/Messages/IncomingCustomMessage.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>
#include <QVariant>

namespace Tovik {
namespace Network {
namespace Messages {

namespace {

const QString kKind = QStringLiteral("kind");

// Reads the map of a blob that comes from outside. Qt reserves room for a container from the count
// in front of it, so a few bytes could make it try to allocate gigabytes: containers are read here,
// each count checked against the bytes left, and only values of a known plain type go to Qt.
class CheckedMapReader
{
public:
    explicit CheckedMapReader(const QByteArray& blob)
    {
        buffer_.setData(blob);
        buffer_.open(QIODevice::ReadOnly);
        in_.setDevice(&buffer_);
        in_.setVersion(QDataStream::Qt_4_8);
    }

    // Empty when the blob is not a map of such values, as Qt's own reading gives on an error.
    QMap<QString, QVariant> Read()
    {
        QMap<QString, QVariant> map;
        if (!ReadMap(map, 0))
            map.clear();
        return map;
    }

private:
    // Qt 4.8 numbers of the variant types a message holds or may plainly hold.
    enum Type : quint32
    {
        Invalid = 0,
        Bool = 1,
        Int = 2,
        UInt = 3,
        LongLong = 4,
        ULongLong = 5,
        Double = 6,
        Char = 7,
        Map = 8,
        List = 9,
        String = 10,
        StringList = 11,
        ByteArray = 12,
        Date = 14,
        Time = 15,
        DateTime = 16,
        Hash = 28,
        Long = 129,
        Short = 130,
        SignedChar = 131,
        ULong = 132,
        UShort = 133,
        UChar = 134
    };
    static const int kMaxDepth = 32;
    // The fewest bytes a variant takes: its type and its null flag.
    static const qint64 kVariantBytes = 5;

    qint64 Left() const { return buffer_.size() - buffer_.pos(); }
    bool Ok() const { return in_.status() == QDataStream::Ok; }

    // A count that the bytes left can hold, each element taking at least elementBytes.
    bool ReadCount(quint32& count, qint64 elementBytes)
    {
        in_ >> count;
        return Ok() && qint64(count) * elementBytes <= Left();
    }

    // Strings and byte arrays: a byte count (all ones for a null one), then the bytes.
    bool CheckLength()
    {
        const qint64 start = buffer_.pos();
        quint32 length = 0;
        in_ >> length;
        if (!Ok() || (length != 0xffffffffu && qint64(length) > Left()))
            return false;
        return buffer_.seek(start);
    }

    bool ReadString(QString& value)
    {
        if (!CheckLength())
            return false;
        in_ >> value;
        return Ok();
    }

    template <typename M> bool ReadMap(M& map, int depth)
    {
        quint32 count = 0;
        if (depth > kMaxDepth || !ReadCount(count, 4 + kVariantBytes))
            return false;
        for (; count > 0; --count) {
            QString key;
            QVariant value;
            if (!ReadString(key) || !ReadVariant(value, depth + 1))
                return false;
            map.insert(key, value);
        }
        return true;
    }

    bool ReadVariant(QVariant& value, int depth)
    {
        const qint64 start = buffer_.pos();
        quint32 type = 0;
        qint8 isNull = 0;
        in_ >> type >> isNull;
        if (!Ok() || depth > kMaxDepth)
            return false;
        switch (type) {
        case Map: {
            QVariantMap map;
            if (!ReadMap(map, depth))
                return false;
            value = map;
            return true;
        }
        case Hash: {
            QVariantHash hash;
            if (!ReadMap(hash, depth))
                return false;
            value = hash;
            return true;
        }
        case List: {
            quint32 count = 0;
            if (!ReadCount(count, kVariantBytes))
                return false;
            QVariantList list;
            for (; count > 0; --count) {
                QVariant element;
                if (!ReadVariant(element, depth + 1))
                    return false;
                list.append(element);
            }
            value = list;
            return true;
        }
        case StringList: {
            quint32 count = 0;
            if (!ReadCount(count, 4))
                return false;
            QStringList list;
            for (; count > 0; --count) {
                QString element;
                if (!ReadString(element))
                    return false;
                list.append(element);
            }
            value = list;
            return true;
        }
        case Invalid:
        case String:
        case ByteArray:
            if (!CheckLength())
                return false;
            break;
        case Bool:
        case Int:
        case UInt:
        case LongLong:
        case ULongLong:
        case Double:
        case Char:
        case Date:
        case Time:
        case DateTime:
        case Long:
        case Short:
        case SignedChar:
        case ULong:
        case UShort:
        case UChar:
            break;
        default:
            // Types by name and everything else: nothing a message holds.
            return false;
        }
        buffer_.seek(start);
        in_ >> value;
        return Ok();
    }

    QBuffer buffer_;
    QDataStream in_;
};

}

IncomingCustomMessage::IncomingCustomMessage()
    : Message(MESSAGE_KIND_IncomingCustom)
{
}

// The whole map travels as one QDataStream blob in the stream format of the first release, so
// stored messages and older peers keep reading it.
void IncomingCustomMessage::SerializeContent(Communication::ProtocolMessage& stream) const
{
    QByteArray blob;
    QDataStream out(&blob, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_8);
    out << ToVariantMap();
    stream << blob;
}

// The blob cannot change what the message is: its kind stays the one of this class.
void IncomingCustomMessage::DeserializeContent(Communication::ProtocolMessage& stream)
{
    QByteArray blob;
    stream >> blob;
    const QMap<QString, QVariant> map = CheckedMapReader(blob).Read();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        if (it.key() != kKind)
            SetPropertyVariant(it.key(), it.value());
}

}
}
}
