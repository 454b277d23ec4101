#pragma once

#include "Communication/ProtocolMessage.h"

#include <QtEndian>

#include <cstring>

namespace Tovik {
namespace Communication {

// Cuts a received byte stream into frames: a u32 little-endian payload length, then the payload.
// The buffer starts at 128 bytes and grows with the bytes of the frame that has begun, as they
// arrive, up to exactly the size of that frame; it never shrinks. A peer that only announces a
// long frame therefore costs no memory.
class FrameBuffer
{
public:
    // A frame announcing more payload than this ends the connection instead of being read.
    static const quint32 kMaxPayload = 16u << 20;

    FrameBuffer();
    ~FrameBuffer();
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    // Where the next read goes, and how much fits there.
    char* FreeSpace() { return buffer_ + length_; }
    int FreeSize() const { return capacity_ - length_; }
    void Added(int count) { length_ += count; }

    // Hands every complete frame to deliver, in order, as a message that reads the payload in place
    // (valid during the call only). deliver returns false to stop: no later frame is handed out.
    // Returns false (having delivered the frames before it) when a frame is longer than kMaxPayload.
    template <typename Deliver> bool Process(Deliver&& deliver)
    {
        int start = 0;
        bool withinLimit = true;
        while (length_ - start >= 4) {
            const quint32 payload = qFromLittleEndian<quint32>(buffer_ + start);
            if (payload > kMaxPayload) {
                withinLimit = false;
                break;
            }
            if (quint32(length_ - start - 4) < payload)
                break;
            ProtocolMessage message(ProtocolMessage::Borrowed(), buffer_ + start + 4, int(payload));
            start += 4 + int(payload);
            bool goOn;
            try {
                goOn = deliver(message);
            } catch (...) {
                Consume(start);
                throw;
            }
            if (!goOn)
                break;
        }
        Consume(start);
        return withinLimit;
    }

    int Capacity() const { return capacity_; }
    int Length() const { return length_; }

private:
    // Drops the delivered frames; when the buffer is full of a frame that has begun, makes room for
    // more of it.
    void Consume(int count);

    int length_;
    int capacity_;
    char* buffer_;
};

}
}
