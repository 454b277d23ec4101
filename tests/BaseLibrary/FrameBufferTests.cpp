#include "Communication/FrameBuffer.h"

#include "Frames.h"

#include <gtest/gtest.h>

#include <QList>

using namespace Tovik::Communication;

namespace {

// Feeds the stream in the given chunks, as successive reads would, and collects the payloads.
struct Receiver
{
    FrameBuffer buffer;
    QList<QByteArray> delivered;
    bool withinLimit = true;

    void Feed(const QByteArray& chunk)
    {
        int offset = 0;
        while (offset < chunk.size()) {
            const int n = qMin(buffer.FreeSize(), chunk.size() - offset);
            ASSERT_GT(n, 0);
            std::memcpy(buffer.FreeSpace(), chunk.constData() + offset, size_t(n));
            buffer.Added(n);
            offset += n;
            withinLimit = buffer.Process([this](ProtocolMessage& m) {
                delivered.append(QByteArray(m.GetBuffer(), m.GetBufferLen()));
                return true;
            });
            if (!withinLimit)
                return;
        }
    }
};

}

TEST(FrameBufferTest, SameFramesWhereverTheStreamIsSplit)
{
    const QList<QByteArray> payloads = {QByteArray("first"), QByteArray(), QByteArray(300, 'z'), QByteArray("last")};
    QByteArray stream;
    for (const QByteArray& p : payloads)
        stream += Frame(p);

    for (int cut1 = 0; cut1 <= stream.size(); ++cut1) {
        for (int cut2 = cut1; cut2 <= stream.size(); cut2 += 7) {
            Receiver r;
            r.Feed(stream.left(cut1));
            r.Feed(stream.mid(cut1, cut2 - cut1));
            r.Feed(stream.mid(cut2));
            ASSERT_EQ(payloads, r.delivered) << cut1 << " " << cut2;
            EXPECT_EQ(0, r.buffer.Length());
        }
    }
}

TEST(FrameBufferTest, GrowsWithTheBytesThatArriveToExactlyTheFrame)
{
    Receiver r;
    const QByteArray frame = Frame(QByteArray(1000, 'p'));
    r.Feed(frame.left(4));
    EXPECT_EQ(128, r.buffer.Capacity());
    r.Feed(frame.mid(4, 300));
    EXPECT_LE(r.buffer.Capacity(), 2 * r.buffer.Length());
    EXPECT_TRUE(r.delivered.isEmpty());
    r.Feed(frame.mid(304));
    ASSERT_EQ(1, r.delivered.size());
    EXPECT_EQ(QByteArray(1000, 'p'), r.delivered[0]);
    EXPECT_EQ(1004, r.buffer.Capacity());

    r.Feed(Frame("small"));
    EXPECT_EQ(1004, r.buffer.Capacity());
}

TEST(FrameBufferTest, FrameOverTheLimitIsRefusedAndAnAnnouncedOneCostsOnlyWhatArrives)
{
    Receiver r;
    QByteArray header(4, '\0');
    qToLittleEndian<quint32>(FrameBuffer::kMaxPayload + 1, header.data());
    r.Feed(Frame("before") + header + "junk");
    EXPECT_FALSE(r.withinLimit);
    EXPECT_EQ(QList<QByteArray>{QByteArray("before")}, r.delivered);
    EXPECT_EQ(128, r.buffer.Capacity());

    // A peer that announces the longest frame allowed and then sends little holds little memory.
    Receiver atLimit;
    qToLittleEndian<quint32>(FrameBuffer::kMaxPayload, header.data());
    atLimit.Feed(header);
    EXPECT_TRUE(atLimit.withinLimit);
    EXPECT_EQ(128, atLimit.buffer.Capacity());
    atLimit.Feed(QByteArray(5000, 'a'));
    EXPECT_LE(atLimit.buffer.Capacity(), 2 * atLimit.buffer.Length());
}

TEST(FrameBufferTest, DeliveryStopsWhenTheHandlerSaysSoOrThrows)
{
    const QByteArray stream = Frame("a") + Frame("b") + Frame("c");
    for (bool throws : {false, true}) {
        FrameBuffer buffer;
        std::memcpy(buffer.FreeSpace(), stream.constData(), size_t(stream.size()));
        buffer.Added(stream.size());
        int calls = 0;
        auto first = [&](ProtocolMessage&) {
            ++calls;
            if (throws)
                throw 1;
            return false;
        };
        if (throws)
            EXPECT_THROW(buffer.Process(first), int);
        else
            EXPECT_TRUE(buffer.Process(first));
        EXPECT_EQ(1, calls) << throws;
        EXPECT_EQ(Frame("b").size() + Frame("c").size(), buffer.Length()) << throws;
    }
}

// A large frame whose last value is a byte array has that array's bytes read apart from the rest,
// wherever the stream is split and whatever comes before or after it; the message carries them as a
// piece of their own, and the room they took goes back to the budget.
TEST(FrameBufferTest, ArrayThatEndsALargeFrameIsReadApartAndItsRoomGivenBack)
{
    QByteArray array(ProtocolMessage::kAttachFrom + 1000, '\0');
    for (int i = 0; i < array.size(); ++i)
        array[i] = char(i * 13);
    // The array's count, then its bytes, after a head of some values.
    QByteArray head(4, '\0');
    qToLittleEndian<quint32>(7, head.data());
    head += QByteArray("seven..");
    QByteArray count(4, '\0');
    qToLittleEndian<quint32>(quint32(array.size()), count.data());
    const QByteArray large = head + count + array;
    // The same bytes with one more behind the array: its count no longer reaches the frame's end.
    const QByteArray notLast = large + 'x';
    const QList<QByteArray> payloads = {QByteArray("small"), large, notLast, QByteArray("after"), large};
    QByteArray stream;
    for (const QByteArray& p : payloads)
        stream += Frame(p);

    for (const int chunk : {1 << 20, 4096, 1000, 77}) {
        Receiver r;
        qint64 held = 0;
        r.buffer.SetBudget([&held](qint64 change) {
            held += change;
            return true;
        });
        QList<int> pieces;
        for (int at = 0; at < stream.size(); at += chunk) {
            const int n = qMin(chunk, stream.size() - at);
            int fed = 0;
            while (fed < n) {
                const int now = qMin(r.buffer.FreeSize(), n - fed);
                ASSERT_GT(now, 0);
                std::memcpy(r.buffer.FreeSpace(), stream.constData() + at + fed, size_t(now));
                r.buffer.Added(now);
                fed += now;
                ASSERT_TRUE(r.buffer.Process([&](ProtocolMessage& m) {
                    int seen = 0;
                    m.ForEachPiece([&seen](const char*, int) { ++seen; });
                    pieces.append(seen);
                    r.delivered.append(QByteArray(m.GetBuffer(), m.GetBufferLen()));
                    return true;
                }));
                EXPECT_LE(held, qint64(2) * r.buffer.Length()) << chunk;
            }
        }
        ASSERT_EQ(payloads, r.delivered) << chunk;
        EXPECT_EQ((QList<int>{1, 2, 1, 1, 2}), pieces) << chunk;
        EXPECT_EQ(0, held) << chunk;
        EXPECT_EQ(128, r.buffer.Capacity()) << chunk;
        EXPECT_EQ(0, r.buffer.Length()) << chunk;
    }
}
