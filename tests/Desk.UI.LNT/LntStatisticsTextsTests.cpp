/*
 * Checks how byte counts and period captions are turned into text. The fixture puts an English
 * localization manager in place before each test and deletes it afterwards; the caption test
 * replaces it to change the language.
 */
#include "GuiTest.h"

#include "Localization/LntLocalizationManager.h"
#include "Tabs/LntStatisticsTexts.h"

#include <limits>

using namespace Tovik::Localization;
using Tovik::Network::GUI::FormatLntStatisticsBytes;
using Tovik::Network::GUI::MakeLntPeriodCaptions;

namespace {

class LntStatisticsTextsTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        LntLocalizationManager::ResetInstance(LANGUAGE_English);
    }
    void TearDown() override
    {
        LntLocalizationManager::DeleteInstance();
        GuiTest::TearDown();
    }
};

// A unit is used up to 999 of it: 999 * 1024 = 1022976 bytes is "999 KB", and one byte more is
// shown as 0.98 MB. KB are whole numbers cut towards zero, so 1023 gives 0 and -5000 (-4.88 KB)
// gives -4. Larger units have two decimals.
TEST_F(LntStatisticsTextsTest, UnitsOf1024UpTo999OfEach)
{
    const struct
    {
        qint64 bytes;
        // UTF-8 text. The literals with hex escapes are split before the B, which is a hex digit
        // too and would be read as part of the escape.
        const char* text;
    } cases[] = {
        {0, "0 KB"},
        {1023, "0 KB"},
        {1024, "1 KB"},
        {-5000, "-4 KB"},
        {1022976, "999 KB"},
        {1022977, "0.98 MB"},
        {1047527424, "999.00 MB"},
        {1047527425, "0.98 GB"},
        {1072668082176LL, "999.00 GB"},
        {1072668082177LL, "0.98 TB"},
        {1098412116148225LL, "0.98 PB"},
        {1124774006935781377LL,
            "0.98 \xD0\x95"
            "B"},
        {std::numeric_limits<qint64>::max(),
            "8.00 \xD0\x95"
            "B"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatLntStatisticsBytes(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

TEST_F(LntStatisticsTextsTest, PeriodCaptionsInBothLanguages)
{
    const struct
    {
        LANGUAGE language;
        QDateTime date;
        const char* day;
        const char* month;
        const char* year;
    } cases[] = {
        {LANGUAGE_English, QDateTime(QDate(2013, 3, 5), QTime(12, 0), Qt::LocalTime),
            "Per day (03/05/2013):", "Per March:", "Per year 2013:"},
        {LANGUAGE_English, QDateTime(QDate(2014, 1, 31), QTime(0, 0), Qt::LocalTime),
            "Per day (01/31/2014):", "Per January:", "Per year 2014:"},
        {LANGUAGE_English, QDateTime(), "Per day (01/01/0001):", "Per January:", "Per year 0001:"},
    };
    for (const auto& c : cases) {
        LntLocalizationManager::ResetInstance(c.language);
        // The row with an invalid QDateTime expects the captions of 1 January of year 1.
        const auto captions = MakeLntPeriodCaptions(c.date);
        EXPECT_EQ(captions.day, QLatin1String(c.day));
        EXPECT_EQ(captions.month, QLatin1String(c.month));
        EXPECT_EQ(captions.year, QLatin1String(c.year));
    }
    LntLocalizationManager::ResetInstance(LANGUAGE_Russian);
    const auto russian = MakeLntPeriodCaptions(QDateTime(QDate(2013, 3, 5), QTime(12, 0), Qt::LocalTime));
    EXPECT_TRUE(russian.day.contains(QLatin1String("05.03.2013")));
    // The expected name comes from the manager, so the check after it makes sure that it is not
    // the English one.
    EXPECT_TRUE(russian.month.contains(LntLocalizationManager::GetInstance()->GetMonthName(3)));
    EXPECT_NE(russian.month, QLatin1String("Per March:"));
}

}
