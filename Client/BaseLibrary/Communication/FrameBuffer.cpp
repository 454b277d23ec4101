#include "Communication/FrameBuffer.h"

#include <cstdlib>
#include <new>

namespace Tovik {
namespace Communication {

FrameBuffer::FrameBuffer()
    : length_(0)
    , capacity_(kInitialCapacity)
    , blockSize_(kInitialCapacity)
    , buffer_(static_cast<char*>(std::malloc(kInitialCapacity)))
{
    if (!buffer_)
        throw std::bad_alloc();
}

FrameBuffer::~FrameBuffer() { std::free(buffer_); }

namespace {

// How far into a frame the count of the array that ends it is looked for: past any call's head.
const int kHeadScan = 1024;

}

bool FrameBuffer::Consume(int count)
{
    if (count > 0) {
        std::memmove(buffer_, buffer_ + count, size_t(length_ - count));
        length_ -= count;
    }
    // A frame read with its own array leaves capacity_ over the block's size.
    if ((capacity_ > kKeptCapacity || capacity_ > blockSize_) && length_ <= kInitialCapacity && !tailing_) {
        const int held = capacity_;
        Reallocate(kInitialCapacity);
        if (budget_)
            budget_(qint64(kInitialCapacity) - held);
    }
    if (Length() < 4 || Length() < capacity_)
        return true;
    const quint32 payload = qFromLittleEndian<quint32>(buffer_);
    if (payload > kMaxPayload || quint32(capacity_) >= payload + 4)
        return true;
    // Doubling keeps the reads of a long frame few; realloc moves large blocks without copying.
    const qint64 needed = qint64(payload) + 4;
    const int grown = int(qMin(needed, qint64(capacity_) * 2));
    if (budget_ && !budget_(qint64(grown) - capacity_)) {
        refusal_ = OverBudget;
        return false;
    }
    if (!tailing_)
        BeginTail(payload);
    if (tailing_) {
        capacity_ = grown;
        return true;
    }
    if (needed > kKeptCapacity && needed <= kWholeFrameBlock && blockSize_ < needed) {
        // Growing by doubling would copy the frame's bytes at every step.
        char* block = static_cast<char*>(std::malloc(size_t(needed)));
        if (!block)
            throw std::bad_alloc();
        std::memcpy(block, buffer_, size_t(length_));
        std::free(buffer_);
        buffer_ = block;
        blockSize_ = int(needed);
    }
    Reallocate(grown);
    return true;
}

void FrameBuffer::BeginTail(quint32 payload)
{
    if (payload < quint32(ProtocolMessage::kAttachFrom) + 4)
        return;
    // The earliest count that reaches exactly to the frame's end; any other bytes that look like
    // one only cost the copy a reader then makes.
    const int end = qMin(length_, 4 + kHeadScan);
    for (int at = 4; at + 4 <= end; ++at) {
        const quint32 count = qFromLittleEndian<quint32>(buffer_ + at);
        if (count != payload - quint32(at) || count < quint32(ProtocolMessage::kAttachFrom))
            continue;
        const int head = at + 4;
        // Its pages cost nothing until bytes arrive, as with a block of the whole frame.
        tail_ = QByteArray(int(count), Qt::Uninitialized);
        tailFilled_ = length_ - head;
        std::memcpy(tail_.data(), buffer_ + head, size_t(tailFilled_));
        length_ = head;
        tailing_ = true;
        return;
    }
}

QByteArray FrameBuffer::TakeTail()
{
    QByteArray tail;
    tail.swap(tail_);
    tailing_ = false;
    tailFilled_ = 0;
    return tail;
}

void FrameBuffer::Reallocate(int capacity)
{
    if (capacity > kInitialCapacity && capacity <= blockSize_) {
        capacity_ = capacity;
        return;
    }
    char* block = static_cast<char*>(std::realloc(buffer_, size_t(capacity)));
    if (!block)
        throw std::bad_alloc();
    buffer_ = block;
    capacity_ = capacity;
    blockSize_ = capacity;
}

int FrameBuffer::Release()
{
    const int held = capacity_;
    TakeTail();
    std::free(buffer_);
    buffer_ = nullptr;
    capacity_ = 0;
    blockSize_ = 0;
    length_ = 0;
    if (budget_ && held > kInitialCapacity)
        budget_(qint64(kInitialCapacity) - held);
    return held;
}

}
}
