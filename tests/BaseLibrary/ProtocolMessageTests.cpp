/*
 * Pins down the byte format that ProtocolMessage writes and reads: little-endian numbers,
 * four-byte counts ahead of strings, arrays and containers, and a SerializationException when data
 * runs out. A table of golden rows drives the main test, which writes a value, compares the bytes,
 * reads them back and then retries with the bytes cut short. The other tests feed hand-written hex
 * or chained values for cases that a plain round trip cannot show, such as odd counts, false
 * counts and repeated keys. Reading moves a position forward through the message, so the length
 * left over tells how much a read, or a failed read, has consumed.
 */
#include "Communication/ProtocolMessage.h"
#include "System/DateTime.h"
#include "System/Version.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <functional>
#include <limits>

using namespace Tovik::Communication;
using Tovik::System::DateTime;
using Tovik::System::TimeSpan;
using Tovik::System::Version;

namespace {

enum Colour
{
    Colour_Red = 1,
    // Four different bytes make the byte order visible: the value must go out as 04 03 02 01.
    Colour_Blue = 0x01020304
};
// The underlying type is one byte, yet the table expects four bytes on the wire, so changing the
// underlying type must not change the format.
enum class Small : quint8
{
    A = 7
};
enum Option
{
    Option_A = 1,
    Option_B = 4
};
Q_DECLARE_FLAGS(Options, Option)

QByteArray Hex(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// Copies the unread part, since GetBuffer points at the current position; call it before reading
// to see the whole message.
QByteArray Contents(const ProtocolMessage& message) { return QByteArray(message.GetBuffer(), message.GetBufferLen()); }

// Appends the bytes raw, with no count in front, so the message holds just what the hex spells
// out.
void Load(ProtocolMessage& message, const QByteArray& bytes) { message.AppendBuffer(bytes); }

// One row of the golden table: the bytes a value is written as, and a check that reading those
// bytes gives the value back, consumes all of them, and that every shorter prefix throws.
struct Golden
{
    std::string name;
    std::function<void(ProtocolMessage&)> write;
    QByteArray bytes;
    // Returns false for a wrong value but lets SerializationException through, which the shortened
    // reads depend on.
    std::function<bool(ProtocolMessage&)> readBack;
};

// T selects the operator under test, so callers cast literals: qint8(-2) must give one byte where
// a plain -2 would give four. Both lambdas hold their own copy of the value, because the row
// outlives the argument.
template <typename T> Golden Row(const std::string& name, const T& value, const char* hex)
{
    return Golden{name, [value](ProtocolMessage& m) { m << value; }, Hex(hex),
        [value](ProtocolMessage& m) {
            T read{};
            m >> read;
            return read == value;
        }};
}

std::vector<Golden> GoldenTable()
{
    // The keys go in backwards so that the expected bytes, "a" before "b", prove that the output
    // follows key order and not insertion order.
    QMap<QString, int> map;
    map.insert("b", 2);
    map.insert("a", 1);
    QMap<int, QList<QString>> mapOfLists;
    mapOfLists.insert(300, QList<QString>{"x"});
    // An empty list still writes its zero count. Keys sort as signed numbers, so -1 (ffffffff)
    // comes before 300 (2c010000).
    mapOfLists.insert(-1, QList<QString>());
    // A string's count is in bytes of UTF-16, not characters: "abc" has count 6. A container's
    // count is in elements. The spaces in the hex are dropped by Hex and merely group the fields.
    return {
        Row("bool true", true, "01"),
        Row("bool false", false, "00"),
        Row("int8", qint8(-2), "fe"),
        Row("uint8", quint8(0xab), "ab"),
        Row("int16", qint16(-2), "feff"),
        Row("uint16", quint16(0x1234), "3412"),
        Row("int32", qint32(-2), "feffffff"),
        Row("uint32", quint32(0x12345678), "78563412"),
        Row("int64", qint64(-2), "feffffffffffffff"),
        Row("uint64", quint64(0x0102030405060708ull), "0807060504030201"),
        Row("double", 1.5, "000000000000f83f"),
        Row("float", 1.5f, "0000c03f"),
        Row("enum", Colour_Blue, "04030201"),
        Row("enum class of one byte travels as int", Small::A, "07000000"),
        Row("flags", Options(Option_A | Option_B), "05000000"),
        Row("string abc", QString("abc"), "06000000 610062006300"),
        Row("string beyond latin", QString::fromUtf8("\xd0\xaf\xf0\x9f\x98\x80"), "06000000 2f04 3dd8 00de"),
        Row("empty string", QString(""), "00000000"),
        Row("byte array", QByteArray("\x00\xff", 2), "02000000 00ff"),
        Row("string list", QStringList{"a", ""}, "02000000 02000000 6100 00000000"),
        Row("rect", QRect(10, 20, 30, 40), "0a000000 14000000 1e000000 28000000"),
        Row("rect negative", QRect(-1, -2, 3, 4), "ffffffff feffffff 03000000 04000000"),
        Row("null rect", QRect(), "00000000 00000000 00000000 00000000"),
        Row("list of int", QList<int>{1, -1}, "02000000 01000000 ffffffff"),
        Row("vector of int64", QVector<qint64>{5}, "01000000 0500000000000000"),
        Row("vector of vector", QVector<QVector<int>>{{1}, {}, {2, 3}},
            "03000000 01000000 01000000 00000000 02000000 02000000 03000000"),
        Row("map in key order", map, "02000000 02000000 6100 01000000 02000000 6200 02000000"),
        Row("map of lists", mapOfLists, "02000000 ffffffff 00000000 2c010000 01000000 02000000 7800"),
        Row("list of maps", QList<QMap<quint8, bool>>{{{2, true}, {1, false}}}, "01000000 02000000 01 00 02 01"),
        Row("date time", DateTime(1368784989), "5d00 9651 0000 0000"),
        Row("date time minimum", DateTime::MinValue, "81f40300 00000000"),
        Row("time span negative", TimeSpan(-2), "feffffffffffffff"),
        Row("version", Version(1, 2, 3, 4), "01000000 02000000 03000000 04000000"),
        Row("version without build", Version(6, 1, -1, -1), "06000000 01000000 ffffffff ffffffff"),
        Row("map of dates", QMap<QString, DateTime>{{"t", DateTime(259201)}},
            "01000000 02000000 7400 81f40300 00000000"),
        Row("list of rects", QList<QRect>{QRect(0, 0, 1, 1)}, "01000000 00000000 00000000 01000000 01000000"),
    };
}

TEST(ProtocolMessageTest, GoldenBytesReadBackAndEveryCutThrows)
{
    for (const Golden& row : GoldenTable()) {
        SCOPED_TRACE(row.name);
        ProtocolMessage written;
        row.write(written);
        // Compared as spaced hex so that a failure prints readable bytes.
        EXPECT_EQ(Contents(written).toHex(' '), row.bytes.toHex(' '));

        ProtocolMessage whole;
        Load(whole, row.bytes);
        EXPECT_TRUE(row.readBack(whole));
        EXPECT_EQ(whole.GetBufferLen(), 0);

        // Stops one short of the full size, which must succeed. For "abc", 10 bytes long, cuts 0
        // to 3 break the count and cuts 4 to 9 break the characters.
        for (int cut = 0; cut < row.bytes.size(); ++cut) {
            SCOPED_TRACE(cut);
            // A new message for each cut, because a failed read may already have consumed a count
            // or some elements.
            ProtocolMessage shortened;
            Load(shortened, row.bytes.left(cut));
            EXPECT_THROW(row.readBack(shortened), SerializationException);
        }
    }
}

TEST(ProtocolMessageTest, BufferGrowsByDoubling)
{
    const QByteArray data(300, 'x');
    struct
    {
        int size;
        // Capacity starts at 128 even when nothing is appended, and an exact fit does not grow it.
        // 129 bytes need one doubling, 300 need two: 128, 256, 512.
        int capacity;
    } cases[] = {{0, 128}, {128, 128}, {129, 256}, {300, 512}};
    for (const auto& c : cases) {
        ProtocolMessage message;
        message.AppendBuffer(data.constData(), c.size);
        EXPECT_EQ(message.GetCapacity(), c.capacity) << c.size;
        EXPECT_EQ(message.GetBufferLen(), c.size);
        EXPECT_EQ(Contents(message), data.left(c.size));
    }

    ProtocolMessage message;
    // 4000 bytes outgrow the first 128 several times over, so earlier values must survive each
    // move of the buffer.
    for (int i = 0; i < 1000; ++i)
        message << qint32(i);
    for (int i = 0; i < 1000; ++i) {
        // Reset to a value that was never written, so a read that leaves it untouched fails the
        // comparison.
        qint32 value = -1;
        message >> value;
        ASSERT_EQ(value, i);
    }
}

// A long byte array is written from where it lies, not copied in; the message reads the same
// either way, with the values around it in their places.
TEST(ProtocolMessageTest, LongByteArraysAreWrittenInPlace)
{
    // The sizes sit just below the threshold, on it and far above it; the threshold itself already
    // counts as in place.
    for (const int size : {ProtocolMessage::kAttachFrom - 1, ProtocolMessage::kAttachFrom, 1 << 20}) {
        QByteArray data(size, '\0');
        // Fills the array before it is written to the message. The pattern repeats only after 256
        // bytes, so a shifted or truncated read shows up.
        for (int i = 0; i < size; ++i)
            data[i] = char(i * 7);
        ProtocolMessage message;
        message << qint32(1) << data << QStringLiteral("after") << data << qint32(2);
        const bool inPlace = size >= ProtocolMessage::kAttachFrom;
        int pieces = 0;
        int total = 0;
        bool sawArray = false;
        // Identity is tested by address. It has to be constData here, since data() on a shared
        // QByteArray would detach it and give a different address.
        message.ForEachPiece([&](const char* piece, int length) {
            ++pieces;
            total += length;
            sawArray = sawArray || piece == data.constData();
        });
        EXPECT_EQ(inPlace, sawArray) << size;
        // The five pieces are the first number with the array's count, the array, the string with
        // the next count, the array again, and the last number. Below the threshold everything
        // lies in one piece.
        EXPECT_EQ(inPlace ? 5 : 1, pieces) << size;
        EXPECT_EQ(total, message.GetBufferLen()) << size;
        // In order: the number 1, a count, the array, the string's count, five UTF-16 units in 10
        // bytes, a count, the array, the number 2.
        EXPECT_EQ(4 + 4 + size + 4 + 10 + 4 + size + 4, message.GetBufferLen()) << size;

        qint32 first = 0, last = 0;
        QByteArray one, two;
        QString between;
        message >> first >> one >> between >> two >> last;
        EXPECT_EQ(first, 1);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing up to a megabyte of data.
        EXPECT_TRUE(one == data) << size;
        // Read back without a copy as well.
        EXPECT_EQ(inPlace, one.constData() == data.constData()) << size;
        EXPECT_EQ(between, QStringLiteral("after"));
        EXPECT_TRUE(two == data) << size;
        EXPECT_EQ(last, 2);
        EXPECT_EQ(0, message.GetBufferLen());
    }
}

TEST(ProtocolMessageTest, EmptyMessageAndPositionAtEnd)
{
    ProtocolMessage message;
    EXPECT_EQ(message.GetBufferLen(), 0);
    quint8 byte = 9;
    EXPECT_THROW(message >> byte, SerializationException);
    EXPECT_EQ(byte, 9);

    message << qint16(5);
    // Nothing is written after this point, so the pointer stays comparable to the end of the test.
    const char* start = message.GetBuffer();
    // One more than the two bytes present: the move is refused as a whole and the position stays
    // put.
    EXPECT_THROW(message.IncreaseCurrentPos(3), SerializationException);
    EXPECT_EQ(message.GetBuffer(), start);
    message.IncreaseCurrentPos(2);
    EXPECT_EQ(message.GetBufferLen(), 0);
    EXPECT_THROW(message.IncreaseCurrentPos(1), SerializationException);
    // Stepping back is refused too, even though two bytes lie behind the position.
    EXPECT_THROW(message.IncreaseCurrentPos(-1), SerializationException);
    EXPECT_EQ(message.GetBuffer(), start + 2);
}

// Unlike strings and arrays, which consume their count before failing, a fixed-size value is
// checked as a whole first, leaving both the message and the target unchanged.
TEST(ProtocolMessageTest, FixedSizeReadConsumesNothingWhenShort)
{
    ProtocolMessage message;
    Load(message, Hex("010203"));
    qint32 value = 7;
    EXPECT_THROW(message >> value, SerializationException);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(message.GetBufferLen(), 3);
}

TEST(ProtocolMessageTest, AnyNonZeroByteIsTrue)
{
    ProtocolMessage message;
    Load(message, Hex("02ff00"));
    // Each variable starts as the opposite of what it should become, so the result must come from
    // the message.
    bool a = false, b = false, c = true;
    message >> a >> b >> c;
    EXPECT_TRUE(a);
    EXPECT_TRUE(b);
    EXPECT_FALSE(c);
}

// Null and empty are the same four zero bytes on the wire, so a null string does not survive a
// round trip: it comes back empty but not null.
TEST(ProtocolMessageTest, NullAndEmptyStringsAndArraysReadBackEmptyNotNull)
{
    ProtocolMessage message;
    message << QString() << QString("") << QByteArray() << QByteArray("");
    EXPECT_EQ(Contents(message), Hex("00000000 00000000 00000000 00000000"));
    QString s1("x"), s2("x");
    QByteArray b1("x"), b2("x");
    message >> s1 >> s2 >> b1 >> b2;
    for (const QString& s : {s1, s2}) {
        EXPECT_TRUE(s.isEmpty());
        EXPECT_FALSE(s.isNull());
    }
    for (const QByteArray& b : {b1, b2}) {
        EXPECT_TRUE(b.isEmpty());
        EXPECT_FALSE(b.isNull());
    }
}

TEST(ProtocolMessageTest, OddStringCountSkipsLastByte)
{
    ProtocolMessage message;
    // The count of 5 covers two UTF-16 units and the stray byte 63, which is consumed and dropped;
    // ee lies beyond the count and stays unread.
    Load(message, Hex("05000000 6100 6200 63 ee"));
    QString text;
    message >> text;
    EXPECT_EQ(text, QString("ab"));
    EXPECT_EQ(message.GetBufferLen(), 1);
}

TEST(ProtocolMessageTest, StringOrArrayCountBeyondDataThrowsAfterConsumingCount)
{
    // The counts are 5 with four bytes left, then two with the top bit set. For strings and arrays
    // those two are errors, whereas containers read them as empty.
    for (const char* hex : {"05000000 61000000", "ffffffff 6100", "00000080 6100"}) {
        SCOPED_TRACE(hex);
        ProtocolMessage forString, forArray;
        Load(forString, Hex(hex));
        Load(forArray, Hex(hex));
        QString text("keep");
        QByteArray array("keep");
        EXPECT_THROW(forString >> text, SerializationException);
        EXPECT_THROW(forArray >> array, SerializationException);
        EXPECT_EQ(text, QString("keep"));
        EXPECT_EQ(array, QByteArray("keep"));
        // Only the count is gone: 4 bytes remain in the first case, 2 in the others.
        EXPECT_EQ(forString.GetBufferLen(), Hex(hex).size() - 4);
    }
}

TEST(ProtocolMessageTest, ContainerCountZeroOrTopBitReadsEmptyAndConsumesFour)
{
    for (const char* count : {"00000000", "00000080", "ffffffff"}) {
        SCOPED_TRACE(count);
        // A 1 follows each count, so a container that consumed anything but its own four bytes
        // would throw the later reads out of step.
        const QByteArray bytes = Hex(count) + Hex("01000000");
        ProtocolMessage message;
        Load(message, bytes + bytes + bytes + bytes);
        // The targets start filled, which shows that a read replaces the old content even when the
        // count gives no elements.
        QList<int> list{1};
        QVector<int> vector{1};
        QMap<int, int> map{{1, 1}};
        QStringList strings{"x"};
        int tail = 0;
        message >> list >> tail >> vector >> tail >> map >> tail >> strings >> tail;
        EXPECT_TRUE(list.isEmpty());
        EXPECT_TRUE(vector.isEmpty());
        EXPECT_TRUE(map.isEmpty());
        EXPECT_TRUE(strings.isEmpty());
        EXPECT_EQ(tail, 1);
        EXPECT_EQ(message.GetBufferLen(), 0);
    }
}

TEST(ProtocolMessageTest, HugeDeclaredCountFailsWithoutReserving)
{
    // The count claims 2^31 - 1 elements of 8 bytes; only one is there.
    ProtocolMessage vectorMessage, mapMessage, listMessage;
    // Reserving for the declared count would ask for about 16 GiB here, so memory must follow the
    // data actually present.
    Load(vectorMessage, Hex("ffffff7f 0100000000000000"));
    Load(mapMessage, Hex("ffffff7f 01000000 02000000"));
    Load(listMessage, Hex("ffffff7f 00000000"));
    QVector<qint64> vector;
    QMap<int, int> map;
    QList<QString> list;
    EXPECT_THROW(vectorMessage >> vector, SerializationException);
    EXPECT_THROW(mapMessage >> map, SerializationException);
    EXPECT_THROW(listMessage >> list, SerializationException);
    // Left partly filled with what could be read.
    EXPECT_EQ(vector.size(), 2);
    // The vector's size of 2 is the element that was read plus the one whose read failed; a caller
    // that catches the exception must not use the container as a complete result.
    EXPECT_EQ(vector.first(), 1);
    EXPECT_EQ(map.value(1), 2);
    EXPECT_EQ(list.size(), 2);
}

TEST(ProtocolMessageTest, MapKeyMetTwiceKeepsLaterValue)
{
    ProtocolMessage message;
    // Written by hand as a count and pairs, since a QMap cannot hold the same key twice. The
    // declared count is 2 but the map ends with one entry.
    message << quint32(2) << qint32(1) << QString("first") << qint32(1) << QString("second");
    QMap<int, QString> map;
    message >> map;
    EXPECT_EQ(map.size(), 1);
    EXPECT_EQ(map.value(1), QString("second"));
}

TEST(ProtocolMessageTest, RectWithExtremeCoordinatesRoundTrips)
{
    QRect rect;
    // The width, right - left + 1, is 2^32 and wraps to 0 in 32 bits; the height is 5 + 5 + 1 =
    // 11, or 0b. Reading has to wrap the same way to get the right edge back.
    rect.setCoords(std::numeric_limits<int>::min(), -5, std::numeric_limits<int>::max(), 5);
    ProtocolMessage message;
    message << rect;
    EXPECT_EQ(Contents(message), Hex("00000080 fbffffff 00000000 0b000000"));
    QRect read;
    message >> read;
    EXPECT_EQ(read, rect);
}

TEST(ProtocolMessageTest, ChainedValuesReadInOrderWithTrailingBytesLeft)
{
    ProtocolMessage message;
    // The bare literal must go out in the same form as a QString, because it is read back as one.
    // 2.25 is exact in binary, so comparing it with == is sound.
    message << "RemoteInvoker" << qint32(1) << qint32(42) << QString("Op") << 2.25 << qint8(9);
    QString handler, op;
    qint32 kind = 0, id = 0;
    double value = 0;
    message >> handler >> kind >> id >> op >> value;
    EXPECT_EQ(handler, QString("RemoteInvoker"));
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(id, 42);
    EXPECT_EQ(op, QString("Op"));
    EXPECT_EQ(value, 2.25);
    // The qint8 was never read, and leftover bytes are not an error.
    EXPECT_EQ(message.GetBufferLen(), 1);
}

TEST(ProtocolMessageTest, AppendByteArrayAddsNoCount)
{
    ProtocolMessage message;
    // AppendBuffer adds the bare bytes, where << would put the count 02000000 in front.
    message.AppendBuffer(QByteArray("ab"));
    message.AppendBuffer(QByteArray());
    EXPECT_EQ(Contents(message), QByteArray("ab"));
}

TEST(ProtocolMessageTest, RandomBytesEitherReadOrThrow)
{
    // Valid encodings with random damage, read as nested containers: every outcome is a value or
    // SerializationException, never a bad read (the sanitizer build checks that).
    QRandomGenerator random(2024);
    for (int round = 0; round < 3000; ++round) {
        ProtocolMessage source;
        QMap<QString, QList<QVector<qint16>>> value;
        value.insert(QString(int(random.bounded(4)), 'k'), {{qint16(round)}, {}});
        source << value << QStringList{"a"} << QByteArray(int(random.bounded(5)), 'b') << QRect(1, 2, 3, 4);
        QByteArray bytes(source.GetBuffer(), source.GetBufferLen());
        // Zero to three bytes are overwritten. The QRect alone gives 16 bytes, so the range passed
        // to bounded is never empty.
        for (int flips = int(random.bounded(4)); flips > 0; --flips)
            bytes[int(random.bounded(bytes.size()))] = char(random.bounded(256));
        // bounded excludes its upper limit; the + 1 lets some rounds keep their full length.
        bytes.truncate(int(random.bounded(bytes.size() + 1)));

        ProtocolMessage message;
        message.AppendBuffer(bytes);
        QMap<QString, QList<QVector<qint16>>> map;
        QStringList strings;
        QByteArray array;
        QRect rect;
        // Values are not compared, because damaged bytes can still decode to a different but valid
        // value.
        try {
            message >> map >> strings >> array >> rect;
        } catch (const SerializationException&) {
        }
        // A negative length would mean that the position had run past the end.
        ASSERT_GE(message.GetBufferLen(), 0);
    }
}

TEST(ProtocolMessageTest, ReadingPastContentInsideCapacityIsCaughtBySanitizer)
{
#if defined(__SANITIZE_ADDRESS__)
    // Four bytes are written, so index 4 is past the content but inside the 128 bytes of capacity.
    // A plain heap bounds check would miss it; the unused tail has to be poisoned.
    ProtocolMessage message;
    message << qint32(1);
    EXPECT_DEATH(
        {
            volatile char c = message.GetBuffer()[4];
            (void)c;
        },
        "use-after-poison");
#else
    GTEST_SKIP() << "needs the sanitizer build";
#endif
}

}

TEST(SerializationExceptionTest, MessageIsReadableUnderBothNames)
{
    // Windows headers define GetMessage as a macro that becomes GetMessageW in Unicode builds, so
    // callers may end up using either name; both must return the same text.
    const SerializationException e(QStringLiteral("cut short"));
    EXPECT_EQ(QStringLiteral("cut short"), e.GetMessage());
    EXPECT_EQ(QStringLiteral("cut short"), e.GetMessageW());
}
