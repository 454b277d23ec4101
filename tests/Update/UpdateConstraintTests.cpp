/*
 * Checks how update constraints compare a stored value with the text from an update document,
 * first on single constraint objects and then through the registry, which takes a list of names
 * and values. The registry combines constants of the machine with sets given to one registry
 * object. The constants are static and outlive a test, so each test that depends on them sets them
 * first. The clock behind the time constraint can be replaced as well, and is put back after use.
 */
#include "Statistics/ServiceStatisticsManager.h"
#include "Update/OrderConstraint.h"
#include "Update/Private/UpdateRegistry.h"
#include "Update/SecondsTillNowConstraint.h"
#include "Update/StringConstraint.h"

#include <gtest/gtest.h>

using namespace Tovik::Update;
using Tovik::System::DateTime;
using Tovik::System::TimeSpan;
using Tovik::System::Version;
using Tovik::Update::Private::UpdateRegistry;

// The stored value is 10 in the whole table. Less with "11" holds because 10 < 11, and Less with
// "10" does not because 10 < 10 is false.
TEST(UpdateConstraints, OrderOperatorsPutTheStoredValueOnTheLeft)
{
    const struct
    {
        ORDER_OPERATOR order;
        const char* given;
        bool holds;
    } cases[] = {
        {ORDER_OPERATOR_Less, "11", true}, {ORDER_OPERATOR_Less, "10", false}, {ORDER_OPERATOR_LessOrEqual, "10", true},
        {ORDER_OPERATOR_LessOrEqual, "9", false}, {ORDER_OPERATOR_Greater, "9", true},
        {ORDER_OPERATOR_Greater, "10", false}, {ORDER_OPERATOR_GreaterOrEqual, "10", true},
        {ORDER_OPERATOR_GreaterOrEqual, "11", false}, {ORDER_OPERATOR_Equal, "10", true},
        {ORDER_OPERATOR_Equal, "x10", false},
        {ORDER_OPERATOR_Greater, "nonsense", true}, // a text that is no number counts as 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OrderConstraint<int>(10, c.order).Check(c.given), c.holds) << c.order << " " << c.given;
        EXPECT_EQ(OrderConstraint<long long>(10, c.order).Check(c.given), c.holds) << c.order << " " << c.given;
    }
    // Both numbers are beyond 32 bits, so the given text has to be parsed at the full width of the
    // type.
    EXPECT_TRUE(OrderConstraint<long long>(5000000000LL, ORDER_OPERATOR_Less).Check("5000000001"));
    EXPECT_EQ(OrderConstraint<int>(-3, ORDER_OPERATOR_Equal).ToString(), "-3");
    // An operator number that is none of those above makes the check fail, although the two values
    // are equal.
    EXPECT_FALSE(OrderConstraint<int>(1, static_cast<ORDER_OPERATOR>(9)).Check("1"));
    EXPECT_TRUE(StringConstraint("WIN", Qt::CaseSensitive).Check("WIN"));
    EXPECT_FALSE(StringConstraint("WIN", Qt::CaseSensitive).Check("win"));
    EXPECT_TRUE(StringConstraint("WIN", Qt::CaseInsensitive).Check("win"));
}

TEST(UpdateConstraints, ConstantConstraintsOfTheMachine)
{
    // The -1 leaves the fourth part of the system version unset. The leading zeros in the other
    // version carry no meaning: 15.08.05 equals 15.8.5.
    UpdateRegistry::SetConstantConstraints(
        Version(6, 1, 7601, -1), Version(QStringLiteral("15.08.05.3034")), 64, "WIN");
    UpdateRegistry registry;
    // Min bounds include the stored version and Max bounds exclude it: 6.1.7601 satisfies a
    // minimum of 6.1.7601, and 15.08.05.3034 fails a maximum of 15.08.05.3034. A bound of 6.1
    // counts as lower than 6.1.7601, so it fails as a maximum. A name that no constraint carries
    // fails the check.
    const struct
    {
        const char* name;
        const char* value;
        bool holds;
    } cases[] = {
        {"OsBitness", "64", true},
        {"OsBitness", "32", false},
        {"OsBitness", "x64", false},
        {"OsVersionMin", "6.1", true},
        {"OsVersionMin", "6.1.7601", true},
        {"OsVersionMin", "6.2", false},
        {"OsVersionMax", "6.1", false},
        {"OsVersionMax", "6.1.7602", true},
        {"ApplicationPackageVersionMin", "15.08.05.3034", true},
        {"ApplicationPackageVersionMax", "15.08.05.3034", false},
        {"ApplicationPackageVersionMax", "15.8.5.3035", true},
        {"OsType", "WIN", true},
        {"OsType", "win", false},
        {"Unknown", "1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(registry.CheckConstraints({{c.name, c.value}}), c.holds) << c.name << " " << c.value;
    // No conditions means that nothing can fail.
    EXPECT_TRUE(registry.CheckConstraints({}));
    // Compared as a list, so the alphabetical order counts too.
    EXPECT_EQ(UpdateRegistry::GetConstantConstraints().keys(),
        QStringList({"ApplicationPackageVersionMax", "ApplicationPackageVersionMin", "OsBitness", "OsType",
            "OsVersionMax", "OsVersionMin"}));
}

TEST(UpdateConstraints, SetsAreTriedOneAtATimeWithTheConstants)
{
    UpdateRegistry::SetConstantConstraints(Version(6, 1, 7601, -1), Version(1, 0, 0, 0), 64, "WIN");
    const DateTime now = DateTime::Now();
    UpdateRegistry::ConstraintMap model5;
    model5.insert(
        "SecondsSinceLastPlugged_5", QSharedPointer<Constraint>(new SecondsTillNowConstraint(now - TimeSpan(100))));
    UpdateRegistry::ConstraintMap model7;
    model7.insert(
        "SecondsSinceLastPlugged_7", QSharedPointer<Constraint>(new SecondsTillNowConstraint(now - TimeSpan(100))));
    UpdateRegistry registry;
    // Each set is tried together with the constants, and one of them must satisfy the whole list.
    // The empty set stands for the constants alone.
    registry.SetConstraintSets({UpdateRegistry::ConstraintMap(), model5, model7});

    EXPECT_TRUE(registry.CheckConstraints({{"OsType", "WIN"}, {"SecondsSinceLastPlugged_5", "3600"}}));
    // The reference time is 100 seconds ago, which is within 3600 seconds but not within 50.
    EXPECT_FALSE(registry.CheckConstraints({{"OsType", "WIN"}, {"SecondsSinceLastPlugged_5", "50"}}));
    EXPECT_TRUE(registry.CheckConstraints({{"SecondsSinceLastPlugged_7", "3600"}}));
    EXPECT_FALSE(registry.CheckConstraints({{"SecondsSinceLastPlugged_9", "3600"}})) << "a model never plugged in";
    // Each condition holds in its own set, but no single set has both names.
    EXPECT_FALSE(
        registry.CheckConstraints({{"SecondsSinceLastPlugged_5", "3600"}, {"SecondsSinceLastPlugged_7", "3600"}}));
    // A constant that fails cannot be made up for by any set.
    EXPECT_FALSE(registry.CheckConstraints({{"OsType", "win"}, {"SecondsSinceLastPlugged_5", "3600"}}));
}

TEST(UpdateConstraints, SecondsTillNowCountsFromTheReferenceTime)
{
    const DateTime now = DateTime::Now();
    // By default the elapsed seconds must be less than the value. A reference time 600 seconds
    // ahead gives -600, which is below 0. The rows keep 600 seconds away from the boundary,
    // because the clock runs on between taking now and the check.
    const struct
    {
        long long secondsAgo;
        const char* value;
        bool holds;
    } cases[] = {
        {3000, "3600", true},
        {7200, "3600", false},
        {0, "", false},
        {0, "abc", false},
        {-600, "0", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SecondsTillNowConstraint(now - TimeSpan(c.secondsAgo)).Check(c.value), c.holds)
            << c.secondsAgo << " " << c.value;
    // The operator has the elapsed time on its left: 7200 > 3600.
    EXPECT_TRUE(SecondsTillNowConstraint(now - TimeSpan(7200), ORDER_OPERATOR_Greater).Check("3600"));

    // On the service's wall clock, so the boundary second is exact.
    const DateTime fixedNow(true, 2026, 3, 10, 12, 0, 0);
    Tovik::Statistics::ServiceStatisticsManager::SetTimeSource([fixedNow] { return fixedNow; });
    EXPECT_TRUE(SecondsTillNowConstraint(fixedNow - TimeSpan(3599)).Check("3600"));
    EXPECT_FALSE(SecondsTillNowConstraint(fixedNow - TimeSpan(3600)).Check("3600"));
    EXPECT_FALSE(SecondsTillNowConstraint(fixedNow - TimeSpan(3601)).Check("3600"));
    // The time source is static, so a frozen clock would otherwise reach later tests in the same
    // process. The checks above are EXPECT and not ASSERT, so this line runs even when one of them
    // fails.
    Tovik::Statistics::ServiceStatisticsManager::SetTimeSource(nullptr);

    EXPECT_EQ(SecondsTillNowConstraint(DateTime(true, 2015, 3, 1, 13, 5, 9)).ToString(), "01.03.2015, 13:05:09");
    EXPECT_EQ(SecondsTillNowConstraint(DateTime(true, 2013, 3, 5, 14, 7, 9)).ToString(), "05.03.2013, 14:07:09");
}
