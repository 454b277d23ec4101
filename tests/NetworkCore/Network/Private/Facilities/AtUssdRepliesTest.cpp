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
        {"4,\"x\"", true, AT_USSD_STATUS_NotSupported, "x", 15}, // no <dcs>: GSM 7-bit
        {"1,\"Bal:$100.00 *\n1. Top up, now\n2. Exit\"", true, AT_USSD_STATUS_FurtherActionRequired,
            "Bal:$100.00 *\n1. Top up, now\n2. Exit", 15},
        // Quotes inside the text, as a modem in text mode writes them.
        {"0,\"Your 5\" screen offer: 9.99\",15", true, AT_USSD_STATUS_NoFurtherAction, "Your 5\" screen offer: 9.99", 15},
        {"1,\"Say \"hi\", then \\41\"", true, AT_USSD_STATUS_FurtherActionRequired, "Say \"hi\", then A", 15},
        {"0,\"Cut \"short", true, AT_USSD_STATUS_NoFurtherAction, "Cut \"short", 15},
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

// The answer among several +CUSD lines: the one with a text, not a release notice before it.
TEST(AtUssdRepliesTest, PicksTheAnswer)
{
    const struct
    {
        QStringList lines;
        int answer;
    } cases[] = {
        {{"OK", "+CUSD: 2", "+CUSD: 1,\"Menu\",15"}, 2},
        {{"+CUSD: 0,\"Done\"", "+CUSD: 2"}, 0},
        // A notice with a text of its own, before or after the answer: the answer wins.
        {{"+CUSD: 2,\"Initiating Release\",15", "+CUSD: 0,\"Balance 5\",15"}, 1},
        {{"+CUSD: 0,\"Balance 5\",15", "+CUSD: 2,\"Initiating Release\",15"}, 0},
        {{"+CUSD: 3,\"other local client has responded\"", "+CUSD: 1,\"Menu\",15"}, 1},
        {{"OK", "+CUSD: 2,\"Initiating Release\",15"}, 1}, // a notice alone
        {{"OK", "+CUSD: 4"}, 1},
        {{"OK", "ERROR"}, -1},
        {{}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PickUssdAnswer(c.lines), c.answer) << c.lines.join('|').toStdString();
}

TEST(AtUssdRepliesTest, RequestsThatCouldBreakTheCommandAreRefused)
{
    EXPECT_TRUE(IsSafeUssdRequest(QStringLiteral("*100#")));
    EXPECT_TRUE(IsSafeUssdRequest(QStringLiteral("AA180C3602")));
    for (const char* bad : {"*100#\"", "*100#\r", "*1\n#", "*100#\x1a", "\x1b*100#"})
        EXPECT_FALSE(IsSafeUssdRequest(QString::fromLatin1(bad))) << bad;
}
