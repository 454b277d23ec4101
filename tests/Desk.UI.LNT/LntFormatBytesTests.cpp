/*
 * Checks the English text FormatLntStatisticsBytes gives for byte counts from negative and zero up
 * to the largest qint64. The fixture resets the localization manager before each case and deletes
 * it afterwards.
 */
#include "GuiTest.h"

#include "Localization/LntLocalizationManager.h"
#include "Tabs/LntFormatBytes.h"

#include <limits>

using namespace Tovik::Localization;
using Tovik::Network::GUI::FormatLntStatisticsBytes;

namespace {

class LntFormatBytesTest : public GuiTest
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

TEST_F(LntFormatBytesTest, UnitsOf1024UpTo999OfEach)
{
    // 999 x 1024 = 1022976 stays in KB; one byte more is 0.9756 MB, shown as 0.98.
    const struct
    {
        qint64 bytes;
        // UTF-8; the E of the largest unit is Cyrillic, its literal split because B would extend
        // the hex escape.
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

}
