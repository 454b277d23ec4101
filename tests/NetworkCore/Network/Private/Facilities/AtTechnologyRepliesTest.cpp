#include "Network/Private/Facilities/AtTechnologyReplies.h"

#include <gtest/gtest.h>

using namespace Tovik::Network;
using namespace Tovik::Network::Private::Facilities;

TEST(AtTechnologyRepliesTest, NumericReports)
{
    const struct
    {
        DEVICE_CONNECTION_MODE (*translate)(int);
        int value;
        DEVICE_CONNECTION_MODE mode;
    } cases[] = {
        {TranslateConnectionMode_Huawei, -1, DEVICE_CONNECTION_MODE_LimitedService},
        {TranslateConnectionMode_Huawei, 0, DEVICE_CONNECTION_MODE_NoService},
        {TranslateConnectionMode_Huawei, 8, DEVICE_CONNECTION_MODE_Umts},
        {TranslateConnectionMode_Huawei, 7, DEVICE_CONNECTION_MODE_Hspa},
        {TranslateConnectionMode_Huawei, 18, DEVICE_CONNECTION_MODE_HspaPlus},
        {TranslateConnectionMode_Huawei, 10, DEVICE_CONNECTION_MODE_Unknown},
        {TranslateSysinfoExMode, 101, DEVICE_CONNECTION_MODE_Lte},
        {TranslateSysinfoExMode, 62, DEVICE_CONNECTION_MODE_Hsdpa},
        {TranslateSysinfoExMode, 21, DEVICE_CONNECTION_MODE_Cdma2000},
        {TranslateSysinfoExMode, 30, DEVICE_CONNECTION_MODE_Cdma2000},
        {TranslateSysinfoExMode, 31, DEVICE_CONNECTION_MODE_Unknown},
        {TranslateSysinfoExMode, 46, DEVICE_CONNECTION_MODE_HspaPlus},
        {TranslateSysinfoExMode, 81, DEVICE_CONNECTION_MODE_Wimax},
        {TranslateSysinfoExMode, 4, DEVICE_CONNECTION_MODE_Unknown},
        {TranslateConnectionMode_WqKavo, 11, DEVICE_CONNECTION_MODE_Lte},
        {TranslateConnectionMode_WqKavo, 1, DEVICE_CONNECTION_MODE_NoService},
        {TranslateConnectionMode_WqKavo, 12, DEVICE_CONNECTION_MODE_Unknown},
        {TranslateConnectionMode_WqKavo, 0, DEVICE_CONNECTION_MODE_Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.translate(c.value), c.mode) << c.value;
}

TEST(AtTechnologyRepliesTest, TextReports)
{
    const struct
    {
        DEVICE_CONNECTION_MODE (*translate)(const QString&);
        const char* text;
        DEVICE_CONNECTION_MODE mode;
    } cases[] = {
        {TranslateConnectionMode_Dravo, "HSPA+", DEVICE_CONNECTION_MODE_HspaPlus},
        {TranslateConnectionMode_Dravo, "HSPA", DEVICE_CONNECTION_MODE_Hspa},
        {TranslateConnectionMode_Dravo, "hsdpa", DEVICE_CONNECTION_MODE_Hsdpa},
        {TranslateConnectionMode_Dravo, "No Service", DEVICE_CONNECTION_MODE_NoService},
        {TranslateConnectionMode_Dravo, "LTE", DEVICE_CONNECTION_MODE_Lte},
        {TranslateConnectionMode_Dravo, "", DEVICE_CONNECTION_MODE_Unknown},
        {TranslateConnectionMode_DravoIcera, "3g", DEVICE_CONNECTION_MODE_Umts},
        {TranslateConnectionMode_DravoIcera, "R99", DEVICE_CONNECTION_MODE_Umts},
        {TranslateConnectionMode_DravoIcera, "2G-EDGE", DEVICE_CONNECTION_MODE_Edge},
        {TranslateConnectionMode_DravoIcera, "3G-HSDPA-HSUPA", DEVICE_CONNECTION_MODE_Hspa},
        {TranslateConnectionMode_DravoIcera, "HSPA+", DEVICE_CONNECTION_MODE_Unknown},
        {TranslateConnectionMode_DravoIcera, "2G", DEVICE_CONNECTION_MODE_Unknown}, // exact comparison
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.translate(QString::fromLatin1(c.text)), c.mode) << c.text;
}

TEST(AtTechnologyRepliesTest, PreferenceReports)
{
    using P = DEVICE_CONNECTION_MODE_PREFERENCE;
    const struct
    {
        P (*parse)(const QString&);
        const char* text;
        P preference;
    } cases[] = {
        {ParseAcquisitionOrder, "\"030201\"", DEVICE_CONNECTION_MODE_PREFERENCE_LtePreferred},
        {ParseAcquisitionOrder, "0302", DEVICE_CONNECTION_MODE_PREFERENCE_LtePreferred},
        {ParseAcquisitionOrder, "00", DEVICE_CONNECTION_MODE_PREFERENCE_LtePreferred},
        {ParseAcquisitionOrder, "02", DEVICE_CONNECTION_MODE_PREFERENCE_3gOnly},
        {ParseAcquisitionOrder, "020301", DEVICE_CONNECTION_MODE_PREFERENCE_3gPreferred},
        {ParseAcquisitionOrder, "0103", DEVICE_CONNECTION_MODE_PREFERENCE_2gPreferred},
        {ParseAcquisitionOrder, "99", DEVICE_CONNECTION_MODE_PREFERENCE_Unknown},
        {ParseXsntPreference, "0,0,0", DEVICE_CONNECTION_MODE_PREFERENCE_3gPreferred},
        {ParseXsntPreference, "0,0,1", DEVICE_CONNECTION_MODE_PREFERENCE_2gPreferred},
        {ParseXsntPreference, "2,0,0", DEVICE_CONNECTION_MODE_PREFERENCE_3gOnly},
        {ParseXsntPreference, "0,0", DEVICE_CONNECTION_MODE_PREFERENCE_Unknown},
        {ParseXsntPreference, "0,0,x", DEVICE_CONNECTION_MODE_PREFERENCE_Unknown},
        {ParseIpsysPreference, "3,2", DEVICE_CONNECTION_MODE_PREFERENCE_3gPreferred},
        {ParseIpsysPreference, "0,2", DEVICE_CONNECTION_MODE_PREFERENCE_2gOnly},
        {ParseIpsysPreference, "0", DEVICE_CONNECTION_MODE_PREFERENCE_Unknown},
        {ParseSysselPreference, ",5,0,0", DEVICE_CONNECTION_MODE_PREFERENCE_LteOnly},
        {ParseSysselPreference, ",0,0,0", DEVICE_CONNECTION_MODE_PREFERENCE_LtePreferred},
        {ParseSysselPreference, ",0,1,0", DEVICE_CONNECTION_MODE_PREFERENCE_3gPreferred},
        {ParseSysselPreference, ",0,7,0", DEVICE_CONNECTION_MODE_PREFERENCE_Unknown},
        {ParseSysselPreference, ",a,0", DEVICE_CONNECTION_MODE_PREFERENCE_Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.parse(QString::fromLatin1(c.text)), c.preference) << c.text;
    EXPECT_EQ(ParseSyscfgPreference(13, 1), DEVICE_CONNECTION_MODE_PREFERENCE_2gOnly);
    EXPECT_EQ(ParseSyscfgPreference(2, 2), DEVICE_CONNECTION_MODE_PREFERENCE_3gPreferred);
    EXPECT_EQ(ParseSyscfgPreference(14, 1), DEVICE_CONNECTION_MODE_PREFERENCE_Unknown);
    // A single technology with the order left to the modem.
    EXPECT_EQ(ParseSyscfgPreference(13, 0), DEVICE_CONNECTION_MODE_PREFERENCE_2gOnly);
    EXPECT_EQ(ParseSyscfgPreference(14, 0), DEVICE_CONNECTION_MODE_PREFERENCE_3gOnly);
    EXPECT_EQ(ParseSyscfgPreference(2, 0), DEVICE_CONNECTION_MODE_PREFERENCE_Unknown);
}
