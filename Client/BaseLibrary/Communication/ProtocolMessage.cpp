#include "Communication/ProtocolMessage.h"

#include <cstdlib>
#include <mutex>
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

// Large blocks of ended messages are kept for the next large message: given back, the allocator
// would return their pages to the system, and every large call would fault them in again.
class BlockCache
{
public:
    static const size_t kSmallest = 64 << 10;
    static const size_t kLargest = 4 << 20;

    // A kept block of exactly this size, or null.
    char* Take(size_t size)
    {
        if (size < kSmallest || size > kLargest)
            return nullptr;
        std::lock_guard<std::mutex> guard(lock_);
        for (Slot& slot : slots_) {
            if (slot.block && slot.size == size) {
                char* block = slot.block;
                slot.block = nullptr;
                return block;
            }
        }
        return nullptr;
    }
    // False when the block is not kept; the caller then frees it.
    bool Keep(char* block, size_t size)
    {
        if (size < kSmallest || size > kLargest)
            return false;
        std::lock_guard<std::mutex> guard(lock_);
        for (Slot& slot : slots_) {
            if (!slot.block) {
                slot.block = block;
                slot.size = size;
                return true;
            }
        }
        return false;
    }

private:
    struct Slot
    {
        char* block = nullptr;
        size_t size = 0;
    };
    std::mutex lock_;
    Slot slots_[4];
};

[[maybe_unused]] BlockCache& Blocks()
{
    // Never destroyed: messages may end while the process exits.
    static BlockCache* cache = new BlockCache();
    return *cache;
}

// Under AddressSanitizer the unwritten capacity is off limits, so a reader that passes the end of
// the content is caught even inside the block.
char* NewBlock(size_t size)
{
#if defined(__SANITIZE_ADDRESS__)
    // Kept blocks would hide a use after the end of a message from the sanitizer.
    char* block = new char[size];
#else
    char* block = Blocks().Take(size);
    if (!block)
        block = new char[size];
#endif
    TOVIK_POISON(block, size);
    return block;
}

void DeleteBlock(char* block, size_t size)
{
#if defined(__SANITIZE_ADDRESS__)
    (void)size;
    delete[] block;
#else
    if (!Blocks().Keep(block, size))
        delete[] block;
#endif
}

}

ProtocolMessage::ProtocolMessage()
    : capacity_(kInitialCapacity)
    , length_(0)
    , buffer_(NewBlock(kInitialCapacity))
    , currentPos_(0)
    , borrowed_(false)
{
}

ProtocolMessage::ProtocolMessage(Borrowed, const char* data, int size)
    : capacity_(qMax(size, 0))
    , length_(qMax(size, 0))
    , buffer_(const_cast<char*>(data))
    , currentPos_(0)
    , borrowed_(true)
{
}

ProtocolMessage::ProtocolMessage(Borrowed, const char* data, int size, const QByteArray& tail)
    : ProtocolMessage(Borrowed(), data, size)
{
    if (!tail.isEmpty()) {
        attachments_.append(Attachment{length_, tail});
        attachedBytes_ = tail.size();
    }
}

ProtocolMessage::~ProtocolMessage()
{
    if (borrowed_)
        return;
    TOVIK_UNPOISON(buffer_, size_t(capacity_));
    DeleteBlock(buffer_, size_t(capacity_));
}

void ProtocolMessage::AppendBuffer(const char* data, int size)
{
    if (size <= 0)
        return;
    // Grow in 64 bits so that a message near 2 GB fails to allocate instead of wrapping.
    qint64 capacity = qMax(capacity_, kInitialCapacity);
    while (capacity - length_ < size)
        capacity = capacity * 2;
    if (capacity != capacity_ || borrowed_) {
        if (capacity > 0x7fffffff)
            throw std::bad_alloc();
        char* grown = NewBlock(size_t(capacity));
        TOVIK_UNPOISON(grown, size_t(length_));
        if (length_ > 0)
            std::memcpy(grown, buffer_, size_t(length_));
        if (!borrowed_) {
            TOVIK_UNPOISON(buffer_, size_t(capacity_));
            DeleteBlock(buffer_, size_t(capacity_));
        }
        buffer_ = grown;
        capacity_ = int(capacity);
        borrowed_ = false;
    }
    TOVIK_UNPOISON(buffer_ + length_, size_t(size));
    std::memcpy(buffer_ + length_, data, size_t(size));
    length_ += size;
}

void ProtocolMessage::AppendBuffer(const QByteArray& data) { AppendBuffer(data.constData(), data.size()); }

void ProtocolMessage::AttachBuffer(const QByteArray& data)
{
    if (data.size() < kAttachFrom || qint64(length_) + attachedBytes_ + data.size() > 0x7fffffff) {
        AppendBuffer(data);
        return;
    }
    attachments_.append(Attachment{length_, data});
    attachedBytes_ += data.size();
}

const char* ProtocolMessage::GetBuffer() const
{
    if (!attachments_.isEmpty())
        Flatten();
    return buffer_ + currentPos_;
}

void ProtocolMessage::Flatten() const
{
    const int total = GetBufferLen();
    char* flat = NewBlock(size_t(total));
    TOVIK_UNPOISON(flat, size_t(total));
    int written = 0;
    ForEachPiece([&](const char* piece, int size) {
        std::memcpy(flat + written, piece, size_t(size));
        written += size;
    });
    if (!borrowed_) {
        TOVIK_UNPOISON(buffer_, size_t(capacity_));
        DeleteBlock(buffer_, size_t(capacity_));
    }
    // The pieces began at the read position: what lies before it is not in the new block.
    currentPos_ = 0;
    buffer_ = flat;
    capacity_ = total;
    length_ = total;
    borrowed_ = false;
    attachments_.clear();
    attachedBytes_ = 0;
}

const char* ProtocolMessage::Peek(int n) const
{
    if (attachments_.isEmpty() || attachments_.first().at >= currentPos_ + n)
        return buffer_ + currentPos_;
    const Attachment& next = attachments_.first();
    if (next.at == currentPos_ && n <= next.bytes.size())
        return next.bytes.constData();
    Flatten();
    return buffer_ + currentPos_;
}

QByteArray ProtocolMessage::ReadBytes(int n)
{
    if (n < 0 || n > GetBufferLen())
        throw SerializationException();
    if (!attachments_.isEmpty() && attachments_.first().at == currentPos_ && attachments_.first().bytes.size() == n) {
        const QByteArray bytes = attachments_.first().bytes;
        IncreaseCurrentPos(n);
        return bytes;
    }
    const QByteArray bytes(Peek(n), n);
    IncreaseCurrentPos(n);
    return bytes;
}

// Reading up to an attached array, or over the whole of one, keeps the pieces apart.
void ProtocolMessage::IncreaseCurrentPos(int n)
{
    if (n < 0 || n > GetBufferLen())
        throw SerializationException();
    if (!attachments_.isEmpty() && attachments_.first().at < currentPos_ + n) {
        const Attachment& next = attachments_.first();
        if (next.at == currentPos_ && next.bytes.size() == n) {
            attachedBytes_ -= n;
            attachments_.removeFirst();
            return;
        }
        Flatten();
    }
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
    const char* in = message.Peek(int(count));
    for (int i = 0; i < units; ++i)
        out[i] = qFromLittleEndian<quint16>(in + 2 * i);
    value = text;
    message.IncreaseCurrentPos(int(count));
    return message;
}

ProtocolMessage& operator<<(ProtocolMessage& message, const QByteArray& value)
{
    message << quint32(value.size());
    message.AttachBuffer(value);
    return message;
}

ProtocolMessage& operator>>(ProtocolMessage& message, QByteArray& value)
{
    value = message.ReadBytes(int(ReadByteCount(message)));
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
