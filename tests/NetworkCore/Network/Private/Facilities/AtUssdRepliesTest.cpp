#include "Network/Private/Facilities/AtUssdReplies.h"

#include <gtest/gtest.h>

using namespace Tovik::Network::Private::Facilities;

TEST(AtUssdRepliesTest, Payloads)
{
    const struct
    {
        const char* payload;
        bool readable;
        AT_USSD_STATUS status;
        const char* data;
        int dcs;
    } cases[] = {
        {"1,\"Balance\",15", true, AT_USSD_STATUS_FurtherActionRequired, "Balance", 15},
        {" 0,\"Sum: 10,50 left\",72", true, AT_USSD_STATUS_NoFurtherAction, "Sum: 10,50 left", 72},
        {"0,\"A\\41\",15", true, AT_USSD_STATUS_NoFurtherAction, "AA", 15},
        {"2", true, AT_USSD_STATUS_TerminatedByNetwork, "", 0},
        {"4,\"x\"", false, AT_USSD_STATUS_Unreadable, "", 0}, // two fields: the whole payload is no number
        {"1,\"Text\",abc", false, AT_USSD_STATUS_Unreadable, "Text", 0},
        {"x,\"Text\",15", false, AT_USSD_STATUS_Unreadable, "", 0},
        {"", false, AT_USSD_STATUS_Unreadable, "", 0},
    };
    for (const auto& c : cases) {
        const AtUssdReply r = ParseUssdReply(QString::fromLatin1(c.payload));
        EXPECT_EQ(r.readable, c.readable) << c.payload;
        EXPECT_EQ(r.status, c.status) << c.payload;
        EXPECT_EQ(r.data, QLatin1String(c.data)) << c.payload;
        EXPECT_EQ(r.dataCodingScheme, c.dcs) << c.payload;
    }
}

TEST(AtUssdRepliesTest, RequestsThatCouldBreakTheCommandAreRefused)
{
    EXPECT_TRUE(IsSafeUssdRequest(QStringLiteral("*100#")));
    EXPECT_TRUE(IsSafeUssdRequest(QStringLiteral("AA180C3602")));
    for (const char* bad : {"*100#\"", "*100#\r", "*1\n#", "*100#\x1a", "\x1b*100#"})
        EXPECT_FALSE(IsSafeUssdRequest(QString::fromLatin1(bad))) << bad;
}
