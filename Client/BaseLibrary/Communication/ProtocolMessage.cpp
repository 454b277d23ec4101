#include "Communication/ProtocolMessage.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TOVIK_POISON(address, size) ASAN_POISON_MEMORY_REGION((address), (size))
#define TOVIK_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION((address), (size))
#else
#define TOVIK_POISON(address, size) ((void)(address), (void)(size))
#define TOVIK_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace Tovik {
namespace Communication {

namespace {
const int kInitialCapacity = 128;
}

ProtocolMessage::ProtocolMessage()
    : capacity_(kInitialCapacity)
    , length_(0)
    , buffer_(new char[kInitialCapacity])
    , currentPos_(0)
{
    // Under AddressSanitizer the unwritten capacity is off limits, so a reader that passes the
    // end of the content is caught even inside the block.
    TOVIK_POISON(buffer_, size_t(capacity_));
}

ProtocolMessage::~ProtocolMessage()
{
    TOVIK_UNPOISON(buffer_, size_t(capacity_));
    delete[] buffer_;
}

void ProtocolMessage::AppendBuffer(const char* data, int size)
{
    if (size <= 0)
        return;
    // Grow in 64 bits so that a message near 2 GB fails to allocate instead of wrapping.
    qint64 capacity = capacity_;
    while (capacity - length_ < size)
        capacity = capacity == 0 ? 1 : capacity * 2;
    if (capacity != capacity_) {
        if (capacity > 0x7fffffff)
            throw std::bad_alloc();
        char* grown = new char[size_t(capacity)];
        TOVIK_POISON(grown, size_t(capacity));
        TOVIK_UNPOISON(grown, size_t(length_));
        std::memcpy(grown, buffer_, size_t(length_));
        TOVIK_UNPOISON(buffer_, size_t(capacity_));
        delete[] buffer_;
        buffer_ = grown;
        capacity_ = int(capacity);
    }
    TOVIK_UNPOISON(buffer_ + length_, size_t(size));
    std::memcpy(buffer_ + length_, data, size_t(size));
    length_ += size;
}

void ProtocolMessage::AppendBuffer(const QByteArray& data)
{
    AppendBuffer(data.constData(), data.size());
}

void ProtocolMessage::IncreaseCurrentPos(int n)
{
    if (n < 0 || n > GetBufferLen())
        throw SerializationException();
    currentPos_ += n;
}

namespace {

// Reads the byte count in front of a string or array; throws unless that many bytes follow.
quint32 ReadByteCount(ProtocolMessage& message)
{
    const quint32 count = Detail::ReadLittleEndian<quint32>(message);
    if (count > quint32(message.GetBufferLen()))
        throw SerializationException();
    return count;
}

}

ProtocolMessage& operator<<(ProtocolMessage& message, const QString& value)
{
    message << quint32(value.size()) * 2;
    const ushort* units = value.utf16();
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    message.AppendBuffer(reinterpret_cast<const char*>(units), value.size() * 2);
#else
    for (int i = 0; i < value.size(); ++i)
        message << quint16(units[i]);
#endif
    return message;
}

ProtocolMessage& operator>>(ProtocolMessage& message, QString& value)
{
    const quint32 count = ReadByteCount(message);
    const int units = int(count / 2);
    QString text(units, Qt::Uninitialized);
    ushort* out = reinterpret_cast<ushort*>(text.data());
    const char* in = message.GetBuffer();
    for (int i = 0; i < units; ++i)
        out[i] = qFromLittleEndian<quint16>(in + 2 * i);
    value = text;
    message.IncreaseCurrentPos(int(count));
    return message;
}

ProtocolMessage& operator<<(ProtocolMessage& message, const QByteArray& value)
{
    message << quint32(value.size());
    message.AppendBuffer(value);
    return message;
}

ProtocolMessage& operator>>(ProtocolMessage& message, QByteArray& value)
{
    const quint32 count = ReadByteCount(message);
    value = QByteArray(message.GetBuffer(), int(count));
    message.IncreaseCurrentPos(int(count));
    return message;
}

ProtocolMessage& operator<<(ProtocolMessage& message, const QStringList& value)
{
    return message << static_cast<const QList<QString>&>(value);
}

ProtocolMessage& operator>>(ProtocolMessage& message, QStringList& value)
{
    return message >> static_cast<QList<QString>&>(value);
}

// Width and height are worked out in 64 bits: a rectangle from outside may be any four numbers.
ProtocolMessage& operator<<(ProtocolMessage& message, const QRect& value)
{
    const qint64 width = qint64(value.right()) - value.left() + 1;
    const qint64 height = qint64(value.bottom()) - value.top() + 1;
    return message << qint32(value.left()) << qint32(value.top()) << qint32(width) << qint32(height);
}

ProtocolMessage& operator>>(ProtocolMessage& message, QRect& value)
{
    qint32 left, top, width, height;
    message >> left >> top >> width >> height;
    QRect rect;
    rect.setCoords(left, top, qint32(qint64(left) + width - 1), qint32(qint64(top) + height - 1));
    value = rect;
    return message;
}

}
}
