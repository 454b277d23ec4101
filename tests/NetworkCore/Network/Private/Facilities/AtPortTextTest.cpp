#include "Network/Private/Facilities/AtPortText.h"

#include <gtest/gtest.h>

using namespace Tovik::Network::Private::Facilities;

TEST(AtPortTextTest, ErrorCodeOfTheLastLine)
{
    const struct
    {
        const char* line;
        int code;
    } cases[] = {
        {"OK", 0},
        {"+CME ERROR: 10", 10},
        {"+cme error:14", 14},
        {"+CMS ERROR: 500", 500},
        {"+CME ERROR: SIM not inserted", 10}, // verbose, though numeric codes were asked for
        {"+CME ERROR: sim busy", 14},
        {"+CME ERROR: something new", 100},
        {"+CME ERROR: 0", 100}, // phone failure: an error, never success
        {"+CMS ERROR: SIM not inserted", 310},
        {"+CMS ERROR: whatever", 500},
        {"COMMAND NOT SUPPORT", 100},
        {"TOO MANY PARAMETERS", 100},
        {"NO CARRIER", 100},
        {"BUSY", 100},
        {"NO ANSWER", 100},
        {"NO DIALTONE", 100},
        {"CONNECT", 0},
        {"CONNECT 115200", 0},
        {"ERROR", 100},
        {"  ERROR ", 100},
        {"ERRORS", 0},
        {"+CPIN: READY", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseAtErrorCode(QString::fromLatin1(c.line)), c.code) << c.line;
}

TEST(AtPortTextTest, FinalResults)
{
    // Every final result of V.250, 27.007 and 27.005 ends a command.
    for (const char* line : {"OK", "ERROR", "+CME ERROR: 3", "+CMS ERROR: 321", "+CMS ERROR: memory full",
             "COMMAND NOT SUPPORT", "TOO MANY PARAMETERS", "NO CARRIER", "BUSY", "NO ANSWER", "NO DIALTONE",
             "NO DIAL TONE", "CONNECT", "CONNECT 115200"})
        EXPECT_TRUE(IsAtFinalResult(QString::fromLatin1(line))) << line;
    // RING is unsolicited; a connection status or a menu line is no result.
    for (const char* line :
        {"+CMGS: 12", "OKAY", "> ", "+CUSD: 2", "ERRORS", "RING", "CONNECTED", "Connect 1GB for 5 EUR", "BUSY LINE"})
        EXPECT_FALSE(IsAtFinalResult(QString::fromLatin1(line))) << line;
    EXPECT_EQ(SplitAtFields(QStringLiteral("1,\"a,b\",,7")),
        QStringList({QStringLiteral("1"), QStringLiteral("\"a,b\""), QString(), QStringLiteral("7")}));
}

TEST(AtPortTextTest, MasksEveryCodeButTheFacility)
{
    const struct
    {
        const char* text;
        const char* masked;
    } cases[] = {
        {"AT+CPIN=\"1234\"", "AT+CPIN=\"****\""},
        {"AT+CPIN=\"12345678\",\"4321\"", "AT+CPIN=\"****\",\"****\""},
        {"AT+CPWD=\"SC\",\"1234\",\"5678\"", "AT+CPWD=\"SC\",\"****\",\"****\""},
        {"AT+CLCK=\"SC\",1,\"1234\"", "AT+CLCK=\"SC\",1,\"****\""},
        {"AT+CLCK=\"SC\",2", "AT+CLCK=\"SC\",2"},
        {"AT^CARDLOCK=\"87654321\"", "AT^CARDLOCK=\"****\""},
        {"at+cpin=1234", "at+cpin=****"},
        {"AT+CPIN?", "AT+CPIN?"},
        {">>>DoSimpleCmd: AT+CPIN=\"1234\"", ">>>DoSimpleCmd: AT+CPIN=\"****\""},
        {"AT+CPIN=\"1234\": no OK reply, returned: +CME ERROR: 16",
            "AT+CPIN=\"****\": no OK reply, returned: +CME ERROR: 16"},
        {"ATE0;+CPIN=\"1234\";+CSQ", "ATE0;+CPIN=\"****\";+CSQ"},
        {"AT+CPIN=\"12", "AT+CPIN=\"****\""}, // an echo cut short
        {"AT+CGDCONT=1,\"IP\",\"internet\"", "AT+CGDCONT=1,\"IP\",\"internet\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskAtCodes(QString::fromLatin1(c.text)), QString::fromLatin1(c.masked)) << c.text;
}
