/*
 * Exercises the alarm checks, the switch-value report, file-name trimming, the indenting string
 * builder and the shortening of type names. The alarm tests run in a fixture that replaces the
 * desktop's message box with a sink; each box a check shows is appended to a list, and the test
 * reads caption, text and style back from there. The sink and the enabling switch are reached
 * through static calls and outlast a single test, so the fixture clears both afterwards. The
 * remaining tests need no fixture and compare strings directly.
 */
#include "System/Assert.h"
#include "System/StringBuilder.h"
#include "System/Type.h"

#include "Platform/Desktop.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

using namespace Tovik::System;

namespace Outer {
namespace Inner {
template <typename T> struct Holder
{
    // The virtual destructor makes the type polymorphic. Without it a type query through a
    // Holder<int> reference could not find Derived.
    virtual ~Holder() = default;
};
struct Derived : Holder<int>
{
};
}
}

namespace {

struct Box
{
    QString caption, text;
    int style;
};

class AssertTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sink captures this, so it must be removed in TearDown before the fixture is
        // destroyed; a later box would otherwise be appended to a dead list.
        Platform::Desktop::SetSink([this](const QString& c, const QString& t, int s) { boxes_.append({c, t, s}); });
    }
    void TearDown() override
    {
        Platform::Desktop::SetSink(nullptr);
        Assert::SetEnabled(false);
    }
    QList<Box> boxes_;
};

}

TEST_F(AssertTest, DisabledChecksReturnTheirConditionSilently)
{
    Assert::SetEnabled(false);
    EXPECT_TRUE(TOVIK_ALARM_IF(1 + 1 == 2));
    EXPECT_FALSE(TOVIK_ALARM_IF(1 + 1 == 3));
    // The result is true when the alarm condition holds, not when all is well: 1 and 2 differ, so
    // this gives true, and two equal values give false.
    EXPECT_TRUE(TOVIK_ALARM_IF_NOT_EQUAL(1, 2));
    EXPECT_FALSE(TOVIK_ALARM_IF_NOT_EQUAL(true, true));
    EXPECT_TRUE(boxes_.isEmpty());
}

TEST_F(AssertTest, EnabledChecksShowBoxWithSourceAndValues)
{
    Assert::SetEnabled(true);
    EXPECT_FALSE(TOVIK_ALARM_IF(false));
    EXPECT_TRUE(boxes_.isEmpty());

    const int line = __LINE__ + 1;
    // The actual value comes first and the expected one second, so false, true is reported as
    // "Expected value: True" and "Actual value: False". File and line are plain arguments here,
    // which lets the report be compared with known text.
    EXPECT_TRUE(Assert::AlarmIfNotEqual(false, true, QStringLiteral("ready"), QStringLiteral("AssertTests.cpp"), line));
    ASSERT_EQ(1, boxes_.size());
    EXPECT_EQ(QStringLiteral("TOVIK ASSERT"), boxes_[0].caption);
    EXPECT_EQ(0x10, boxes_[0].style);
    const QStringList lines = boxes_[0].text.split(QStringLiteral("\r\n"));
    // Stops the test before a missing line is indexed; further lines after the seventh are
    // allowed.
    ASSERT_GE(lines.size(), 7);
    // The local time in the ISO form of the date type, with the zone's offset.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.0000000[+-]\\d\\d:\\d\\d:$"))
            .match(lines[0])
            .hasMatch())
        << qPrintable(lines[0]);
    EXPECT_TRUE(lines[1].isEmpty());
    EXPECT_EQ(QStringLiteral("AssertTests.cpp(%1):").arg(line), lines[2]);
    EXPECT_EQ(QStringLiteral("Unexpected value in expression."), lines[3]);
    EXPECT_EQ(QStringLiteral("Expression: ready"), lines[4]);
    EXPECT_EQ(QStringLiteral("Expected value: True"), lines[5]);
    EXPECT_EQ(QStringLiteral("Actual value: False"), lines[6]);
}

TEST_F(AssertTest, SwitchValueIsReportedEvenWhenDisabled)
{
    Assert::SetEnabled(false);
    enum Small
    {
        SmallA = -2
    };
    enum class Wide : unsigned long long
    {
        Top = 18446744073709551615ull
    };
    // The values are ones that a conversion through the wrong integer type would change:
    // 4294967295 would become -1 in a signed 32-bit type, and Wide::Top needs all 64 unsigned
    // bits.
    TOVIK_UNEXPECTED_SWITCH_VALUE(7u);
    TOVIK_UNEXPECTED_SWITCH_VALUE(-5);
    TOVIK_UNEXPECTED_SWITCH_VALUE(SmallA);
    TOVIK_UNEXPECTED_SWITCH_VALUE(4294967295u);
    TOVIK_UNEXPECTED_SWITCH_VALUE(Wide::Top);
    const char* const expected[] = {"7", "-5", "-2", "4294967295", "18446744073709551615"};
    ASSERT_EQ(5, boxes_.size());
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(
            boxes_[i].text.endsWith(QStringLiteral("\r\nUnexpected switch value: ") + QLatin1String(expected[i])))
            << qPrintable(boxes_[i].text);
    // Adds the sixth box, hence index 5 below. It too is shown while the switch is off.
    Assert::ShowInfoMessage(QStringLiteral("hello"));
    EXPECT_EQ(QStringLiteral("TOVIK INFO"), boxes_[5].caption);
    EXPECT_EQ(0x40, boxes_[5].style);
}

TEST(AssertFormatTest, FileNameIsPartAfterLastSeparator)
{
    EXPECT_EQ(QStringLiteral("name.ext"), Assert::FormatFileName(QStringLiteral("c:\\work\\a/b\\name.ext")));
    EXPECT_EQ(QStringLiteral("plain"), Assert::FormatFileName(QStringLiteral("plain")));
    EXPECT_EQ(QStringLiteral("x.cpp"), Assert::FormatFileName(QStringLiteral("/src/x.cpp")));
}

TEST(StringBuilderTest, IndentationIsWrittenLazilyPerLine)
{
    StringBuilder b;
    b.IncreaseIndentation();
    b << "a";
    b.WriteLine();
    b << "b";
    EXPECT_EQ(QStringLiteral("  a\r\n  b"), b.ToString());

    StringBuilder empty;
    empty.IncreaseIndentation();
    empty.IncreaseIndentation();
    // Ending a line without text still writes the pending indentation: two levels of two spaces
    // give four spaces before the line break.
    empty.WriteLine();
    EXPECT_EQ(QStringLiteral("    \r\n"), empty.ToString());

    StringBuilder removed;
    removed.IncreaseIndentation();
    removed << "xy";
    removed.WriteLine();
    // Cuts one of the two leading spaces. The text still ends in a line break, yet the "z" that
    // follows gets no indentation.
    removed.Remove(0, 1);
    removed << "z";
    EXPECT_EQ(QStringLiteral(" xy\r\nz"), removed.ToString()) << "Remove leaves the builder mid-line";
}

TEST(StringBuilderTest, ValuesFormatAsExpected)
{
    struct Case
    {
        std::function<void(StringBuilder&)> write;
        const char* expected;
    } cases[] = {
        {[](StringBuilder& b) { b << 0.1; }, "0.1"},
        {[](StringBuilder& b) { b << 1e20; }, "1e+20"},
        {[](StringBuilder& b) { b << 0.5f; }, "0.5"},
        {[](StringBuilder& b) { b << false; }, "False"},
        {[](StringBuilder& b) { b << -5 << 7u << 'c'; }, "-57c"},
        {[](StringBuilder& b) { b << 18446744073709551615ull; }, "18446744073709551615"},
        {[](StringBuilder& b) { b << std::string("std"); }, "std"},
        {[](StringBuilder& b) { b.Append("\xd0\xaf!", -1); }, "\xd0\xaf!"},
        {[](StringBuilder& b) { b.Append("abc", 2); }, "ab"},
    };
    for (const Case& c : cases) {
        StringBuilder b;
        c.write(b);
        EXPECT_EQ(QString::fromUtf8(c.expected), b.ToString());
    }
    // Zero-terminated UTF-16 units; the terminator must not reach the result.
    const unsigned short wide[] = {0x41, 0x416, 0};
    StringBuilder b;
    b << wide;
    EXPECT_EQ(QString::fromUtf16(u"A\u0416"), b.ToString());
}

TEST(TypeTest, ShortNamesDropNamespacesOutsideTemplateArguments)
{
    // Only the "A::" before the template bracket goes; "C::D" inside it stays whole.
    EXPECT_STREQ("B<class C::D>", Type::ConvertFullNameToShort("A::B<class C::D>"));
    EXPECT_STREQ("class E", Type::ConvertFullNameToShort("class E"));
    EXPECT_STREQ("", Type::ConvertFullNameToShort(""));

    EXPECT_EQ(QStringLiteral("Holder<int>"), Type::GetShortName<Outer::Inner::Holder<int>>());
    Outer::Inner::Derived d;
    const Outer::Inner::Holder<int>& base = d;
    EXPECT_EQ(QStringLiteral("Derived"), Type::GetShortName(base)) << "dynamic type of a polymorphic object";
    EXPECT_EQ(QStringLiteral("Derived"), Type::GetShortTypeName(base)) << "the name other parts call";
}
