#include "System/DynamicDelegateImpl.h"

#include <QScriptEngine>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace Tovik::System;

namespace {

enum Colour
{
    Colour_Red = 1,
    Colour_Blue = 2
};

// A record that becomes convertible from a variant map by registering a converter.
struct Point
{
    int x = 0;
    int y = 0;
    static Point FromVariantMap(const QVariantMap& map)
    {
        return Point{map.value("x").toInt(), map.value("y").toInt()};
    }
};

}

Q_DECLARE_METATYPE(Point)

namespace {

class Target
{
public:
    void TextFlag(QString text, bool flag)
    {
        ++calls;
        lastText = text;
        lastFlag = flag;
    }
    int Sum(int a, int b) { return a + b; }
    QString Name(Colour colour) { return colour == Colour_Blue ? QStringLiteral("blue") : QStringLiteral("other"); }
    Colour Pick(int i) { return i == 2 ? Colour_Blue : Colour_Red; }
    int Distance(const Point& p) { return p.x + p.y; }

    int calls = 0;
    QString lastText;
    bool lastFlag = false;
};

class DynamicDelegateTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { QMetaType::registerConverter<QVariantMap, Point>(&Point::FromVariantMap); }

    Target target_;
    QScriptEngine engine_;
};

}

TEST_F(DynamicDelegateTest, EmptyHandleReturnsInvalidAndUndefined)
{
    DynamicDelegate empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_FALSE(empty.InvokeVariant({1, 2}, false).isValid());
    EXPECT_TRUE(empty.InvokeScriptable(&engine_, QList<QScriptValue>{}, false).isUndefined());
    EXPECT_TRUE(empty.InvokeScriptable(&engine_, engine_.newArray()).isUndefined());
}

TEST_F(DynamicDelegateTest, ArgumentCountStrictAndLoose)
{
    const DynamicDelegate d = MakeDynamicDelegate(Delegate<void(QString, bool)>(&target_, &Target::TextFlag));
    struct Case
    {
        QList<QVariant> args;
        bool strict;
        int calls;
        QString text;
        bool flag;
    };
    const QList<Case> cases = {
        {{"a", true}, true, 1, "a", true},
        {{"b"}, true, 1, "a", true},              // wrong count, strict: not called
        {{"c"}, false, 2, "c", false},            // missing value: the type's default
        {{"d", 1, "extra"}, false, 3, "d", true}, // surplus ignored, int converted to bool
        {{42, "false"}, false, 4, "42", false},
    };
    for (const Case& c : cases) {
        const QVariant result = d.InvokeVariant(c.args, c.strict);
        EXPECT_FALSE(result.isValid());
        EXPECT_EQ(target_.calls, c.calls);
        EXPECT_EQ(target_.lastText, c.text);
        EXPECT_EQ(target_.lastFlag, c.flag);
    }
}

TEST_F(DynamicDelegateTest, ResultsWrapAndVoidResultsAreInvalid)
{
    const DynamicDelegate sum = MakeDynamicDelegate(Delegate<int(int, int)>(&target_, &Target::Sum));
    EXPECT_EQ(sum.InvokeVariant({"2", 3.0}, true), QVariant(5));
    EXPECT_EQ(sum.InvokeScriptable(&engine_, {QScriptValue(4), QScriptValue("5")}, true).toInt32(), 9);
    EXPECT_TRUE(sum.InvokeScriptable(&engine_, {QScriptValue(4)}, true).isUndefined());

    const DynamicDelegate voidTarget = MakeDynamicDelegate(Delegate<void(QString, bool)>(&target_, &Target::TextFlag));
    const QScriptValue scriptResult =
        voidTarget.InvokeScriptable(&engine_, {QScriptValue("s"), QScriptValue(true)}, true);
    EXPECT_FALSE(scriptResult.isValid());
    EXPECT_FALSE(scriptResult.isUndefined());
    EXPECT_EQ(target_.lastText, QStringLiteral("s"));
}

TEST_F(DynamicDelegateTest, ArgumentsObjectFormPassesElementsInOrder)
{
    const DynamicDelegate d = MakeDynamicDelegate(Delegate<void(QString, bool)>(&target_, &Target::TextFlag));
    const QScriptValue args = engine_.evaluate(QStringLiteral("(function() { return arguments; })('x', true)"));
    d.InvokeScriptable(&engine_, args);
    EXPECT_EQ(target_.lastText, QStringLiteral("x"));
    EXPECT_TRUE(target_.lastFlag);
}

TEST_F(DynamicDelegateTest, EnumerationsTravelAsIntegersAndRecordsThroughConverters)
{
    const DynamicDelegate name = MakeDynamicDelegate(Delegate<QString(Colour)>(&target_, &Target::Name));
    EXPECT_EQ(name.InvokeVariant({2}, true), QVariant(QStringLiteral("blue")));
    EXPECT_EQ(name.InvokeScriptable(&engine_, {QScriptValue(2)}, true).toString(), QStringLiteral("blue"));

    const DynamicDelegate pick = MakeDynamicDelegate(Delegate<Colour(int)>(&target_, &Target::Pick));
    EXPECT_EQ(pick.InvokeVariant({2}, true), QVariant(2));

    const DynamicDelegate distance = MakeDynamicDelegate(Delegate<int(const Point&)>(&target_, &Target::Distance));
    EXPECT_EQ(distance.InvokeVariant({QVariantMap{{"x", 3}, {"y", 4}}}, true), QVariant(7));
    EXPECT_EQ(distance.InvokeVariant({QVariant::fromValue(Point{1, 1})}, true), QVariant(2));
    EXPECT_EQ(distance.InvokeVariant({"not a point"}, true), QVariant(0));
    const QScriptValue point = engine_.evaluate(QStringLiteral("({x: 5, y: 6})"));
    EXPECT_EQ(distance.InvokeScriptable(&engine_, {point}, true).toInt32(), 11);
}

TEST_F(DynamicDelegateTest, EmptyDelegateWithResultThrowsThrough)
{
    const DynamicDelegate d = MakeDynamicDelegate(Delegate<int(int, int)>());
    EXPECT_THROW(d.InvokeVariant({1, 2}, true), InvalidCallException);
    const DynamicDelegate v = MakeDynamicDelegate(Delegate<void()>());
    EXPECT_FALSE(v.InvokeVariant({}, true).isValid());
}
