#pragma once

#include "Communication/ProtocolMessage.h"

#include <QtEndian>

#include <cstring>
#include <functional>

namespace Tovik {
namespace Communication {

// Cuts a received byte stream into frames: a u32 little-endian payload length, then the payload.
// The buffer starts at 128 bytes and grows with the bytes of the frame that has begun, as they
// arrive, up to exactly the size of that frame. A peer that only announces a long frame therefore
// costs no memory. Once a large frame has been delivered the buffer goes back to its first size, so
// an idle connection holds little.
// A large frame mostly ends in one byte array (its u32 count, then its bytes): once its first bytes
// show such a count, the array's bytes are read into an array of their own, which the message
// carries as attached and a reader takes without copying.
class FrameBuffer
{
public:
    // A frame announcing more payload than this ends the connection instead of being read.
    static const quint32 kMaxPayload = 16u << 20;
    static const int kInitialCapacity = 128;
    // Capacities up to this stay when the buffer empties; larger ones shrink back.
    static const int kKeptCapacity = 64 << 10;
    // A frame up to this long that outgrows kKeptCapacity gets a block of its whole size at once,
    // which the capacity then grows into without moving the bytes again. The block's untouched
    // pages cost nothing until bytes arrive.
    static const int kWholeFrameBlock = 4 << 20;

    // Asked before the buffer grows by a number of bytes (false refuses) and told when it gives
    // bytes back (a negative number). The buffer's first 128 bytes are not counted.
    using Budget = std::function<bool(qint64 change)>;

    FrameBuffer();
    ~FrameBuffer();
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    // Where the next read goes, and how much fits there.
    char* FreeSpace() { return tailing_ ? tail_.data() + tailFilled_ : buffer_ + length_; }
    int FreeSize() const { return capacity_ - Length(); }
    void Added(int count) { (tailing_ ? tailFilled_ : length_) += count; }

    void SetBudget(Budget budget) { budget_ = std::move(budget); }

    // Hands every complete frame to deliver, in order, as a message that reads the payload in place
    // (valid during the call only). deliver returns false to stop: no later frame is handed out.
    // Returns false (having delivered the frames before it) when a frame is longer than kMaxPayload
    // or the budget refuses the room for the rest of a frame; Refusal() tells which.
    template <typename Deliver> bool Process(Deliver&& deliver)
    {
        int start = 0;
        bool withinLimit = true;
        // What was delivered before a throw stays delivered.
        const auto hand = [&](ProtocolMessage& message) {
            try {
                return deliver(message);
            } catch (...) {
                Consume(start);
                throw;
            }
        };
        if (tailing_) {
            if (tailFilled_ < tail_.size())
                return Consume(0);
            // The head is all the buffer holds.
            ProtocolMessage message(ProtocolMessage::Borrowed(), buffer_ + 4, length_ - 4, TakeTail());
            start = length_;
            if (!hand(message))
                return Consume(start);
        }
        while (length_ - start >= 4) {
            const quint32 payload = qFromLittleEndian<quint32>(buffer_ + start);
            if (payload > kMaxPayload) {
                refusal_ = TooLong;
                withinLimit = false;
                break;
            }
            if (quint32(length_ - start - 4) < payload)
                break;
            ProtocolMessage message(ProtocolMessage::Borrowed(), buffer_ + start + 4, int(payload));
            start += 4 + int(payload);
            if (!hand(message))
                break;
        }
        return Consume(start) && withinLimit;
    }

    // What the first complete frame is, as isReply judges it from the frame's head (the payload up
    // to an array read on its own), without handing it out.
    enum class First
    {
        None,
        Reply,
        Other
    };
    template <typename IsReply> First Peek(IsReply&& isReply) const
    {
        if (tailing_) {
            if (tailFilled_ < tail_.size())
                return First::None;
            ProtocolMessage head(ProtocolMessage::Borrowed(), buffer_ + 4, length_ - 4);
            return isReply(head) ? First::Reply : First::Other;
        }
        if (length_ < 4)
            return First::None;
        const quint32 payload = qFromLittleEndian<quint32>(buffer_);
        // Refused by Process.
        if (payload > kMaxPayload)
            return First::Other;
        if (quint32(length_ - 4) < payload)
            return First::None;
        ProtocolMessage head(ProtocolMessage::Borrowed(), buffer_ + 4, int(payload));
        return isReply(head) ? First::Reply : First::Other;
    }
    // With no complete frame held: makes room for more of the frame that has begun, as Process
    // does; false when refused (GetRefusal).
    bool MakeRoom() { return Consume(0); }

    enum Refusal
    {
        None,
        TooLong,
        OverBudget
    };
    Refusal GetRefusal() const { return refusal_; }

    int Capacity() const { return capacity_; }
    // The bytes received and not yet delivered.
    int Length() const { return tailing_ ? length_ + tailFilled_ : length_; }

    // Frees the memory for good (the connection has ended) and gives it back to the budget. Returns
    // the capacity that was held.
    int Release();

private:
    // Drops the delivered frames; when the buffer is full of a frame that has begun, makes room for
    // more of it, and when it holds little after a large frame, shrinks. False when the budget
    // refuses the room.
    bool Consume(int count);
    // Moves the content to a block of the given capacity, unless the block holds it already.
    void Reallocate(int capacity);
    // With the buffer full of the beginning of a frame of the given payload: when those bytes hold
    // the count of a byte array that ends the frame, the rest goes to an array of its own.
    void BeginTail(quint32 payload);
    // Ends the array of the frame's end, which is complete, and hands it out.
    QByteArray TakeTail();

    int length_;
    int capacity_;
    // The bytes allocated, at least capacity_.
    int blockSize_;
    char* buffer_;
    Budget budget_;
    Refusal refusal_ = None;
    // While the array that ends the frame is being read, the buffer holds the bytes before it
    // (length_) and tail_ the first tailFilled_ of its bytes; capacity_ then counts both.
    bool tailing_ = false;
    QByteArray tail_;
    int tailFilled_ = 0;
};

}
}
