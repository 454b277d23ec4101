#pragma once

#include "Communication/SerializationException.h"

#include <QByteArray>
#include <QFlags>
#include <QList>
#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace Tovik {
namespace Communication {

// Byte buffer of one message: values are appended at the end and read from the current position.
// The encoding has no tags: readers must read the types the writer wrote, in the same order.
class ProtocolMessage
{
public:
    ProtocolMessage();
    // Reads size bytes in place, without copying them: they must stay unchanged while the message
    // lives. The first append copies them into a buffer of the message's own.
    struct Borrowed
    {
    };
    ProtocolMessage(Borrowed, const char* data, int size);
    // As above, with the bytes of tail following the borrowed ones (attached, not copied).
    ProtocolMessage(Borrowed, const char* data, int size, const QByteArray& tail);
    ~ProtocolMessage();

    void AppendBuffer(const char* data, int size);
    void AppendBuffer(const QByteArray& data);
    // Byte arrays at least this long are not copied in: the message keeps a reference to the
    // array's bytes (which no one can change while it does), and a transport writes them in place.
    static const int kAttachFrom = 64 << 10;
    void AttachBuffer(const QByteArray& data);

    // The unread rest of the message. Attached arrays are copied in first.
    const char* GetBuffer() const;
    int GetBufferLen() const { return length_ + attachedBytes_ - currentPos_; }
    // The next n bytes (n no more than GetBufferLen()) in one piece; attached arrays are copied in
    // only when those bytes span more than one piece.
    const char* Peek(int n) const;
    // Reads the next n bytes (n no more than GetBufferLen()) as an array, which shares an attached
    // array's bytes when it is exactly that array.
    QByteArray ReadBytes(int n);

    // The unread rest as it stands, attached arrays in their places, without copying: visit gets
    // each piece's bytes and size, in order.
    template <typename Visit> void ForEachPiece(Visit&& visit) const
    {
        int from = currentPos_;
        for (const Attachment& attachment : attachments_) {
            if (attachment.at > from)
                visit(buffer_ + from, attachment.at - from);
            from = attachment.at;
            if (!attachment.bytes.isEmpty())
                visit(attachment.bytes.constData(), attachment.bytes.size());
        }
        if (length_ > from)
            visit(buffer_ + from, length_ - from);
    }

    // Throws SerializationException, leaving the position unchanged, when n passes the end
    // (or is negative).
    void IncreaseCurrentPos(int n);

    int GetCapacity() const { return capacity_; }

private:
    Q_DISABLE_COPY(ProtocolMessage)

    // Moves the attached arrays into the message's own bytes.
    void Flatten() const;

    struct Attachment
    {
        // Where in the message's own bytes the array's bytes go.
        int at;
        QByteArray bytes;
    };

    mutable int capacity_;
    mutable int length_;
    mutable char* buffer_;
    mutable int currentPos_;
    mutable bool borrowed_;
    mutable QVector<Attachment> attachments_;
    mutable int attachedBytes_ = 0;
};

namespace Detail {

// Numbers travel little-endian in their own size; every enumeration travels as a 32-bit int.
// long is 8 bytes here: fields that are 32-bit on the wire are written as qint32 or quint32.
template <typename T> struct WireOf
{
    static_assert(
        !std::is_same<T, wchar_t>::value && !std::is_same<T, long double>::value, "type has no fixed wire size");
    using Type = typename std::conditional<std::is_enum<T>::value, qint32, T>::type;
};

template <typename T>
using IsFixedSize = std::integral_constant<bool, std::is_arithmetic<T>::value || std::is_enum<T>::value>;

template <typename W> inline void AppendLittleEndian(ProtocolMessage& message, W value)
{
    char bytes[sizeof(W)];
    if (std::is_floating_point<W>::value) {
        std::memcpy(bytes, &value, sizeof(W));
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
        std::reverse(bytes, bytes + sizeof(W));
#endif
    } else {
        qToLittleEndian(value, bytes);
    }
    message.AppendBuffer(bytes, int(sizeof(W)));
}

template <typename W> inline W ReadLittleEndian(ProtocolMessage& message)
{
    if (message.GetBufferLen() < int(sizeof(W)))
        throw SerializationException();
    W value;
    if (std::is_floating_point<W>::value) {
        char bytes[sizeof(W)];
        std::memcpy(bytes, message.Peek(int(sizeof(W))), sizeof(W));
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
        std::reverse(bytes, bytes + sizeof(W));
#endif
        std::memcpy(&value, bytes, sizeof(W));
    } else {
        value = qFromLittleEndian<W>(message.Peek(int(sizeof(W))));
    }
    message.IncreaseCurrentPos(int(sizeof(W)));
    return value;
}

// Reads a container's 32-bit count; a count with its top bit set stands for an empty container.
inline quint32 ReadCount(ProtocolMessage& message)
{
    const quint32 count = ReadLittleEndian<quint32>(message);
    return (count & 0x80000000u) ? 0 : count;
}

}

// bool travels as one byte 1 or 0; any non-zero byte reads as true.
inline ProtocolMessage& operator<<(ProtocolMessage& message, bool value)
{
    const char byte = value ? 1 : 0;
    message.AppendBuffer(&byte, 1);
    return message;
}

inline ProtocolMessage& operator>>(ProtocolMessage& message, bool& value)
{
    value = Detail::ReadLittleEndian<quint8>(message) != 0;
    return message;
}

template <typename T,
    typename std::enable_if<Detail::IsFixedSize<T>::value && !std::is_same<T, bool>::value, int>::type = 0>
inline ProtocolMessage& operator<<(ProtocolMessage& message, T value)
{
    using W = typename Detail::WireOf<T>::Type;
    Detail::AppendLittleEndian<W>(message, static_cast<W>(value));
    return message;
}

// Fixed-size reads consume nothing when they fail.
template <typename T,
    typename std::enable_if<Detail::IsFixedSize<T>::value && !std::is_same<T, bool>::value, int>::type = 0>
inline ProtocolMessage& operator>>(ProtocolMessage& message, T& value)
{
    using W = typename Detail::WireOf<T>::Type;
    value = static_cast<T>(Detail::ReadLittleEndian<W>(message));
    return message;
}

template <typename E> inline ProtocolMessage& operator<<(ProtocolMessage& message, QFlags<E> value)
{
    Detail::AppendLittleEndian<qint32>(message, qint32(typename QFlags<E>::Int(value)));
    return message;
}

template <typename E> inline ProtocolMessage& operator>>(ProtocolMessage& message, QFlags<E>& value)
{
    value = QFlags<E>(QFlag(Detail::ReadLittleEndian<qint32>(message)));
    return message;
}

ProtocolMessage& operator<<(ProtocolMessage& message, const QString& value);
ProtocolMessage& operator>>(ProtocolMessage& message, QString& value);
ProtocolMessage& operator<<(ProtocolMessage& message, const QByteArray& value);
ProtocolMessage& operator>>(ProtocolMessage& message, QByteArray& value);
ProtocolMessage& operator<<(ProtocolMessage& message, const QStringList& value);
ProtocolMessage& operator>>(ProtocolMessage& message, QStringList& value);
ProtocolMessage& operator<<(ProtocolMessage& message, const QRect& value);
ProtocolMessage& operator>>(ProtocolMessage& message, QRect& value);

// A string literal goes out as a QString, never as a pointer.
inline ProtocolMessage& operator<<(ProtocolMessage& message, const char* value)
{
    return message << QString::fromUtf8(value);
}

// Containers: a 32-bit count, then the elements. Nothing is reserved from the declared count,
// so a forged count costs no memory before the elements are really there.
namespace Detail {

template <typename Sequence> ProtocolMessage& WriteSequence(ProtocolMessage& message, const Sequence& value)
{
    message << quint32(value.size());
    for (const auto& element : value)
        message << element;
    return message;
}

// The target is cleared first and left partly filled when an element cannot be read.
template <typename Sequence> ProtocolMessage& ReadSequence(ProtocolMessage& message, Sequence& value)
{
    value.clear();
    for (quint32 count = ReadCount(message); count > 0; --count) {
        value.append(typename Sequence::value_type());
        message >> value.last();
    }
    return message;
}

}

template <typename T> ProtocolMessage& operator<<(ProtocolMessage& message, const QList<T>& value)
{
    return Detail::WriteSequence(message, value);
}

template <typename T> ProtocolMessage& operator>>(ProtocolMessage& message, QList<T>& value)
{
    return Detail::ReadSequence(message, value);
}

template <typename T> ProtocolMessage& operator<<(ProtocolMessage& message, const QVector<T>& value)
{
    return Detail::WriteSequence(message, value);
}

template <typename T> ProtocolMessage& operator>>(ProtocolMessage& message, QVector<T>& value)
{
    return Detail::ReadSequence(message, value);
}

template <typename K, typename V> ProtocolMessage& operator<<(ProtocolMessage& message, const QMap<K, V>& value)
{
    message << quint32(value.size());
    for (auto it = value.constBegin(); it != value.constEnd(); ++it)
        message << it.key() << it.value();
    return message;
}

// A key met twice keeps the later value.
template <typename K, typename V> ProtocolMessage& operator>>(ProtocolMessage& message, QMap<K, V>& value)
{
    value = QMap<K, V>();
    for (quint32 count = Detail::ReadCount(message); count > 0; --count) {
        K key;
        V entry;
        message >> key >> entry;
        value.insert(key, entry);
    }
    return message;
}

}
}
