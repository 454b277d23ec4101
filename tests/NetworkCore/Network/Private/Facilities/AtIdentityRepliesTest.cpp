/*
 * Table-driven checks of the functions that turn a modem's identity replies into a model name, a
 * firmware version and an answer on NDIS support.
 */
#include "Network/Private/Facilities/AtIdentityReplies.h"

#include <gtest/gtest.h>

using namespace Tovik::Network::Private::Facilities;

TEST(AtIdentityRepliesTest, ModelNames)
{
    const struct
    {
        const char* manufacturer;
        const char* model;
        const char* name;
    } cases[] = {
        {"Dravo Communications", "DM-3100", "Dravo DM-3100"},
        {"huawei", "MC-500", "HUAWEI MC-500"},
        {"Quanta Inc.", "Q1", "Quanta Q1"},
        {"LLC Pelko Devices", "LM-400", "LM-400"},
        {"Velmor Mobile International Limited", "V2", "V2"},
        {"Arvelle", "ALB-100", "Arvelle ALB-100"},
        {"", "", " "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComposeAtModelName(c.manufacturer, c.model), QString::fromLatin1(c.name)) << c.manufacturer;
}

TEST(AtIdentityRepliesTest, FirmwareVersion)
{
    const struct
    {
        QStringList lines;
        const char* firmware;
    } cases[] = {
        {{"21.110.07.00.00", "OK"}, "21.110.07.00.00"},
        {{"Revision", "AB20_1.4.2", "OK"}, "AB20_1.4.2"},
        {{"Revision", "none", "OK"}, "Revision"},
        {{"OK"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PickFirmwareVersion(c.lines), QString::fromLatin1(c.firmware)) << c.lines.join("|").toStdString();
}

TEST(AtIdentityRepliesTest, DialMode)
{
    EXPECT_TRUE(ParseDialModeSupportsNdis("1"));
    EXPECT_TRUE(ParseDialModeSupportsNdis("2,1"));
    EXPECT_FALSE(ParseDialModeSupportsNdis("0"));
    // 3 must fail, so the number is compared as a list entry and not read as a bit mask.
    EXPECT_FALSE(ParseDialModeSupportsNdis("3"));
    EXPECT_FALSE(ParseDialModeSupportsNdis(""));
}
