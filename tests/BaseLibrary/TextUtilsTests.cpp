/*
 * Checks the text, number and property helpers, largely by small tables of input and expected
 * result. FindMedianIndex also runs on random arrays, where IsMedianPosition judges the answer by
 * the definition of a median instead of by a fixed index. The property tests go from parsing and
 * merging to conversions and output, and end by reading the written text back.
 */
#include "System/MathUtils.h"
#include "System/PlainTextProperties.h"
#include "System/StringUtils.h"
#include "System/WrappedLPCTSTR.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <cmath>
#include <cstdlib>
#include <limits>

using namespace Tovik::System;

namespace {

// The bars make empty parts visible in a failure message: a, an empty part and b print as [a||b].
std::string Show(const QStringList& list) { return ("[" + list.join("|") + "]").toStdString(); }

// Devices that write a character beyond 16 bits as two encoded surrogates: the pair is the character.
TEST(StringUtilsTest, Utf8WithCesu8Surrogates)
{
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // The Hangul case sits right below the surrogates, which begin at 0xD800, and its bytes start
    // with the same 0xED. A test of the first byte alone would mistake it for half of a pair.
    const struct
    {
        const char* name;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"surrogate pair", QByteArray("Hi \xED\xA0\xBD\xED\xB8\x80!"),
            QStringLiteral("Hi ") + emoji + QStringLiteral("!")},
        {"plain UTF-8 stays", QByteArray("\xF0\x9F\x98\x80 \xD0\xAF"), emoji + QString::fromUtf8(" \xD0\xAF")},
        {"Hangul near the surrogates", QByteArray("\xED\x9F\xBF"), QString(QChar(0xD7FF))},
        {"two pairs in a row", QByteArray("\xED\xA0\xBD\xED\xB8\x80\xED\xA0\xBD\xED\xB8\x80"), emoji + emoji},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringUtils::FromUtf8AcceptingCesu8(c.bytes), c.text) << c.name;
    // A lone surrogate or a pair in the wrong order is no character: it stays unreadable, and the
    // text around it is kept.
    for (const char* bad : {"a\xED\xA0\xBD"
                            "b",
             "a\xED\xB8\x80\xED\xA0\xBD"
             "b",
             "a\xED\xA0\xBD"}) {
        const QString text = StringUtils::FromUtf8AcceptingCesu8(QByteArray(bad));
        EXPECT_TRUE(text.startsWith(QLatin1Char('a'))) << bad;
        EXPECT_TRUE(text.contains(QChar(QChar::ReplacementCharacter))) << bad;
        EXPECT_FALSE(text.contains(emoji)) << bad;
    }
}

TEST(StringUtilsTest, FromLPCTSTR)
{
    // With -1 the text ends at the first zero, giving "a"; with a length of 3 the zero is an
    // ordinary character and the result is a, zero, b.
    const unsigned short text[] = {'a', 0, 'b', 'c', 0};
    EXPECT_TRUE(StringUtils::FromLPCTSTR(nullptr, -1).isEmpty());
    EXPECT_EQ(StringUtils::FromLPCTSTR(text, -1), QString("a"));
    EXPECT_EQ(StringUtils::FromLPCTSTR(text, 3), QString::fromUtf16(u"a\0b", 3));
    const unsigned short bom[] = {0xfeff, 'x', 0};
    // The byte order mark is kept as a character, so it counts beside the x.
    EXPECT_EQ(StringUtils::FromLPCTSTR(bom, -1).size(), 2);
}

TEST(StringUtilsTest, IndexOfAny)
{
    EXPECT_EQ(StringUtils::IndexOfAny("xyzc", "abc", 0), 3);
    // The start position is itself searched, so 3 still finds the c there, while 4 is the end of
    // the text and finds nothing.
    EXPECT_EQ(StringUtils::IndexOfAny("xyzc", "abc", 3), 3);
    EXPECT_EQ(StringUtils::IndexOfAny("xyzc", "abc", 4), -1);
    EXPECT_EQ(StringUtils::IndexOfAny("xyzC", "abc", 0), -1);
    EXPECT_EQ(StringUtils::IndexOfAny("xyz", "", 0), -1);
}

TEST(StringUtilsTest, SplitTables)
{
    const auto keep = Qt::KeepEmptyParts;
    const auto skip = Qt::SkipEmptyParts;
    // Mixed line ends do not all split alike: "a\rb\nc" gives three parts, but in "a\r\nb\nc" the
    // bare LF stays inside the second part. The other cases pin down empty parts, which are kept
    // or dropped by the flag, even for empty text.
    struct
    {
        const char* name;
        QStringList actual, expected;
    } cases[] = {
        {"by any, keep", StringUtils::SplitByAny("a,,b,", ",", keep), {"a", "", "b", ""}},
        {"by any, skip", StringUtils::SplitByAny("a,,b,", ",", skip), {"a", "b"}},
        {"by any, several separators", StringUtils::SplitByAny("a;b,c", ",;", keep), {"a", "b", "c"}},
        {"by any, empty, keep", StringUtils::SplitByAny("", ",", keep), {""}},
        {"by any, empty, skip", StringUtils::SplitByAny("", ",", skip), {}},
        {"lines CR LF", StringUtils::SplitLines("a\r\nb\r\n", keep), {"a", "b", ""}},
        {"lines LF", StringUtils::SplitLines("a\nb", keep), {"a", "b"}},
        {"lines CR", StringUtils::SplitLines("a\rb\r\rc", keep), {"a", "b", "", "c"}},
        {"lines CR and LF apart", StringUtils::SplitLines("a\rb\nc", keep), {"a", "b", "c"}},
        {"lines LF CR", StringUtils::SplitLines("a\n\rb", keep), {"a", "b"}},
        {"lines CR LF then bare LF", StringUtils::SplitLines("a\r\nb\nc", keep), {"a", "b\nc"}},
        {"lines skip", StringUtils::SplitLines("\r\n\r\na\r\n\nb", skip), {"a", "b"}},
        {"lines empty, keep", StringUtils::SplitLines("", keep), {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name << ": " << Show(c.actual);
}

TEST(MathUtilsTest, IsEqualFuzzy)
{
    // NaN equals nothing, itself included, so a shortcut that accepts identical inputs must not
    // let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct
    {
        double a, b;
        bool equal;
    } doubles[] = {
        {0.0, 1e-13, true},
        {0.0, 1e-11, false},
        {1e-13, -1e-13, true},
        {1.0, 1.0 + 1e-13, true},
        {1.0, 1.0 + 1e-11, false},
        {-5.0, 5.0, false},
        {nan, nan, false},
        {nan, 1.0, false},
    };
    for (const auto& c : doubles)
        EXPECT_EQ(MathUtils::IsEqualFuzzy(c.a, c.b), c.equal) << c.a << " " << c.b;
    // At 100 a difference of 0.0005 is five millionths of the value and accepted; 0.01 is a
    // hundred millionths and refused.
    EXPECT_TRUE(MathUtils::IsEqualFuzzy(100.0f, 100.0005f));
    EXPECT_FALSE(MathUtils::IsEqualFuzzy(100.0f, 100.01f));
    EXPECT_TRUE(MathUtils::IsEqualFuzzy(0.0f, 9e-6f));
}

// A value is a median if its equals can make up for the imbalance around it. For {1, 3} at index
// 0, none are less, one is greater and one is equal, and 1 <= 1 holds. For {1, 50, 60, 70, 80} at
// index 1 the difference is 2 with one equal, so it fails.
bool IsMedianPosition(const QVector<quint16>& values, int index)
{
    // This also refuses -1, the answer for an empty list.
    if (index < 0 || index >= values.size())
        return false;
    int less = 0, greater = 0, equal = 0;
    for (quint16 v : values) {
        less += v < values[index];
        greater += v > values[index];
        equal += v == values[index];
    }
    return std::abs(less - greater) <= equal;
}

TEST(MathUtilsTest, FindMedianIndex)
{
    // Of two middle values the lower is wanted, as {1, 3} gives 0. Among equal values the expected
    // index follows no simple first or last rule: {5, 5, 5} gives 2, but {65535, 0, 65535} gives
    // 0.
    struct
    {
        QVector<quint16> values;
        int index;
    } cases[] = {
        {{}, -1},
        {{7}, 0},
        {{1, 3}, 0},
        {{1, 2, 100}, 1},
        {{5, 5, 5}, 2},
        {{1, 50, 60, 70, 80}, 2},
        {{65535, 0, 65535}, 0},
        {{9, 1, 5, 3, 7}, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MathUtils::FindMedianIndex(c.values), c.index) << c.values.size();

    // A fixed seed makes every run use the same arrays, so the round printed on failure can be
    // repeated.
    QRandomGenerator random(12345);
    for (int round = 0; round < 2000; ++round) {
        QVector<quint16> values(1 + int(random.bounded(12)));
        // Odd rounds draw from 0 to 4 to get many duplicates, even rounds from the full 16-bit
        // range. Sizes run from 1 to 12, so an empty list does not occur here.
        const quint32 range = round % 2 ? 5 : 65536;
        for (quint16& v : values)
            v = quint16(random.bounded(range));
        ASSERT_TRUE(IsMedianPosition(values, MathUtils::FindMedianIndex(values))) << round;
    }
}

TEST(WrappedLPCTSTRTest, TerminatedCopies)
{
    // The extra parentheses are needed: without them the line would declare a function instead of
    // an object.
    const WrappedLPCTSTR empty((QString()));
    const unsigned short* p = empty;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(static_cast<const unsigned short*>(WrappedLPCTSTR())[0], 0);

    const WrappedLPCTSTR two(QString("ab"));
    unsigned short* copy = two.AllocAndCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy[0], 'a');
    EXPECT_EQ(copy[1], 'b');
    EXPECT_EQ(copy[2], 0);
    // The copy belongs to the caller and is given back with free, so AllocAndCopy must not switch
    // to new.
    std::free(copy);
}

TEST(PlainTextPropertiesTest, ParsesLines)
{
    // Escapes are resolved twice, first in this literal and then by the parser: x\\ny reaches the
    // parser as x, backslash, n, y and is stored as x, line feed, y.
    const PlainTextProperties p("a=1\nb=2\r\n\r\nc\n k = v \nx=b=c\ne=\\\"q\\'\\\\\\a\\t\nf=x\\ny\ng=x\\qy\nh=z\\");
    EXPECT_EQ(p.GetString("a", "-"), QString("1"));
    EXPECT_EQ(p.GetString("b", "-"), QString("2"));
    EXPECT_FALSE(p.Contains("c"));
    // Spaces belong to key and value alike; nothing is trimmed.
    EXPECT_EQ(p.GetString(" k ", "-"), QString(" v "));
    EXPECT_FALSE(p.Contains("k"));
    // Only the first equals sign separates; later ones are part of the value.
    EXPECT_EQ(p.GetString("x", "-"), QString("b=c"));
    EXPECT_EQ(p.GetString("e", "-"), QString("\"q'\\\a\t"));
    EXPECT_EQ(p.GetString("f", "-"), QString("x\ny"));
    // An unknown escape goes together with its letter, so x\qy gives xy and not xqy. A single
    // backslash at the end is dropped too.
    EXPECT_EQ(p.GetString("g", "-"), QString("xy"));
    EXPECT_EQ(p.GetString("h", "-"), QString("z"));
}

TEST(PlainTextPropertiesTest, EmptyValuesAndMerging)
{
    // The later of two lines wins, and a line with an empty value stores nothing. That is judged
    // after unescaping, so \q, which leaves nothing, counts as empty as well.
    PlainTextProperties p("a=1\na=2\nb=\nc=\\q");
    EXPECT_EQ(p.GetString("a", "-"), QString("2"));
    EXPECT_FALSE(p.Contains("b"));
    EXPECT_FALSE(p.Contains("c"));
    // An empty value in merged text does not erase what is stored, whereas the call with key and
    // value below does store an empty one.
    p.Merge(QString("a=\n"));
    EXPECT_EQ(p.GetString("a", "-"), QString("2"));
    p.Merge(QString("a"), QString());
    EXPECT_TRUE(p.Contains("a"));
    EXPECT_EQ(p.GetString("a", "-"), QString());

    PlainTextProperties other;
    other.Merge(QString("a"), QString("3"));
    other.Merge(QString("z"), QString());
    // Adding replaces the value of a and brings in z even though it is empty.
    p += other;
    EXPECT_EQ(p.GetString("a", "-"), QString("3"));
    EXPECT_TRUE(p.Contains("z"));
    const PlainTextProperties copy = p;
    p.Clear();
    EXPECT_FALSE(p.Contains("a"));
    EXPECT_TRUE(copy.Contains("a"));
}

TEST(PlainTextPropertiesTest, Conversions)
{
    const PlainTextProperties p("i=42\nbad=12x\nbig=9000000000\nf=1.5\nneg=-7");
    EXPECT_EQ(p.GetInt32("i", -1), 42);
    EXPECT_EQ(p.GetInt32("bad", -1), -1);
    // 9000000000 does not fit 32 bits, so the default comes back and not a cut-off number;
    // GetInt64 reads the same text in full.
    EXPECT_EQ(p.GetInt32("big", -1), -1);
    EXPECT_EQ(p.GetInt32("missing", -1), -1);
    EXPECT_EQ(p.GetInt32("neg", 0), -7);
    EXPECT_EQ(p.GetInt64("big", -1), 9000000000LL);
    EXPECT_EQ(p.GetInt64("bad", -1), -1);
    EXPECT_EQ(p.GetFloat("f", 0), 1.5);
    EXPECT_EQ(p.GetFloat("bad", 2.5), 2.5);
}

TEST(PlainTextPropertiesTest, HttpParametersInKeyOrderAndEncoded)
{
    PlainTextProperties p;
    // Merged as b, a, c, but written in key order. The flag decides whether the empty c appears.
    p.Merge(QString("b"), QString("2"));
    p.Merge(QString("a"), QString("1"));
    p.Merge(QString("c"), QString());
    EXPECT_EQ(p.GetHttpUrlParameters(false), QString("a=1&b=2"));
    EXPECT_EQ(p.GetHttpUrlParameters(true), QString("a=1&b=2&c="));
    EXPECT_EQ(PlainTextProperties().GetHttpUrlParameters(true), QString());

    PlainTextProperties hostile;
    hostile.Merge(QString("q&x=1"), QString::fromUtf8("a b&c=d#\xd0\xaf"));
    // Separators inside a key or value must be escaped, or they would start a new parameter. A
    // space becomes %20 and not a plus, and the marks in Ab-9._~ pass unchanged.
    hostile.Merge(QString("plain"), QString("Ab-9._~"));
    EXPECT_EQ(hostile.GetHttpUrlParameters(false), QString("plain=Ab-9._~&q%26x%3D1=a%20b%26c%3Dd%23%D0%AF"));
}

TEST(PlainTextPropertiesTest, PlainTextReadsBack)
{
    PlainTextProperties p;
    p.Merge(QString("k"), QString("line\nnext\\\t\"'\r"));
    p.Merge(QString("a"), QString("1"));
    p.Merge(QString("empty"), QString());
    // Line feed, tab, carriage return and backslash are escaped, so each entry stays on one line;
    // quotes are written as they are. The empty entry gets no line, which is why it is absent
    // after reading back.
    EXPECT_EQ(p.GetPlainText(), QString("a=1\nk=line\\nnext\\\\\\t\"'\\r\n"));
    const PlainTextProperties back(p.GetPlainText());
    EXPECT_EQ(back.GetString("k", "-"), p.GetString("k", ""));
    EXPECT_EQ(back.GetString("a", "-"), QString("1"));
    EXPECT_FALSE(back.Contains("empty"));
}

}
