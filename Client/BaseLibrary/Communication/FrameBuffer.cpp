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

bool FrameBuffer::Consume(int count)
{
    if (count > 0) {
        std::memmove(buffer_, buffer_ + count, size_t(length_ - count));
        length_ -= count;
    }
    if (capacity_ > kKeptCapacity && length_ <= kInitialCapacity) {
        const int held = capacity_;
        Reallocate(kInitialCapacity);
        if (budget_)
            budget_(qint64(kInitialCapacity) - held);
    }
    if (length_ < 4 || length_ < capacity_)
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
