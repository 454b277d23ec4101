#include "Communication/FrameBuffer.h"

#include <cstdlib>
#include <new>

namespace Tovik {
namespace Communication {

namespace {
const int kInitialCapacity = 128;
}

FrameBuffer::FrameBuffer()
    : length_(0)
    , capacity_(kInitialCapacity)
    , buffer_(static_cast<char*>(std::malloc(kInitialCapacity)))
{
    if (!buffer_)
        throw std::bad_alloc();
}

FrameBuffer::~FrameBuffer() { std::free(buffer_); }

void FrameBuffer::Consume(int count)
{
    if (count > 0) {
        std::memmove(buffer_, buffer_ + count, size_t(length_ - count));
        length_ -= count;
    }
    if (length_ < 4 || length_ < capacity_)
        return;
    const quint32 payload = qFromLittleEndian<quint32>(buffer_);
    if (payload > kMaxPayload || quint32(capacity_) >= payload + 4)
        return;
    // Doubling keeps the reads of a long frame few; realloc moves large blocks without copying.
    const qint64 needed = qint64(payload) + 4;
    const int grown = int(qMin(needed, qint64(capacity_) * 2));
    char* block = static_cast<char*>(std::realloc(buffer_, size_t(grown)));
    if (!block)
        throw std::bad_alloc();
    buffer_ = block;
    capacity_ = grown;
}

}
}
