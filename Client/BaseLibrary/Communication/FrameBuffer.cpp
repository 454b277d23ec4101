#include "Communication/FrameBuffer.h"

namespace Tovik {
namespace Communication {

FrameBuffer::FrameBuffer() : length_(0), capacity_(128), buffer_(new char[128])
{
}

FrameBuffer::~FrameBuffer()
{
    delete[] buffer_;
}

void FrameBuffer::Consume(int count)
{
    if (count > 0) {
        std::memmove(buffer_, buffer_ + count, size_t(length_ - count));
        length_ -= count;
    }
    if (length_ < 4)
        return;
    const quint32 payload = qFromLittleEndian<quint32>(buffer_);
    if (payload > kMaxPayload || quint32(capacity_) >= payload + 4)
        return;
    const int needed = int(payload) + 4;
    char* grown = new char[size_t(needed)];
    std::memcpy(grown, buffer_, size_t(length_));
    delete[] buffer_;
    buffer_ = grown;
    capacity_ = needed;
}

}
}
