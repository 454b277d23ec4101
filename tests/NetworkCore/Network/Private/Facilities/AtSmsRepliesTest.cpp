#include "Network/Private/Facilities/AtSmsReplies.h"

#include <gtest/gtest.h>

using namespace Tovik::Network::Private::Facilities;

TEST(AtSmsRepliesTest, StoreCounts)
{
    const struct
    {
        const char* text;
        bool parsed;
        int used;
        int total;
    } cases[] = {
        {"\"SM\",3,20,\"SM\",3,20,\"SM\",3,20", true, 3, 20},
        {"\"ME\", 0 , 255", true, 0, 255},
        {"3,20", false, 0, 0}, // the set form's counts: no memory name
        {"\"SM\",x,20", false, 0, 0},
        {"\"SM\",-1,20", false, 0, 0},
        {"\"SM\",3,", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        const auto count = ParseSmsStoreCount(QString::fromLatin1(c.text));
        ASSERT_EQ(count.has_value(), c.parsed) << c.text;
        if (count) {
            EXPECT_EQ(count->used, c.used) << c.text;
            EXPECT_EQ(count->total, c.total) << c.text;
        }
    }
}

TEST(AtSmsRepliesTest, StoredMessages)
{
    const struct
    {
        const char* name;
        QStringList lines;
        bool parsed;
        const char* pdu;
        bool isRead;
    } cases[] = {
        {"unread", {"+CMGR: 0,,24", "0791AB", "OK"}, true, "0791AB", false},
        {"read", {"+CMGR: 1,,24", "0791AB", "OK"}, true, "0791AB", true},
        {"stored sent", {"+CMGR: 3,\"x\",24", "0011", "OK"}, true, "0011", true},
        {"no final line", {"+CMGR: 1,,24", "0791AB"}, false, "", false},
        {"status is no number", {"+CMGR: \"REC READ\",,24", "0791AB", "OK"}, false, "", false},
        {"header missing", {"0791AB", "OK", "OK"}, false, "", false},
        {"header is the last line", {"OK", "OK", "+CMGR: 1,,24"}, false, "", false},
        {"status left out", {"+CMGR: ,,24", "0791AB", "OK"}, true, "0791AB", true},
        {"PDU on the header line", {"+CMGR: 0,,24,0791AB", "OK"}, true, "0791AB", false},
        {"PDU after a blank", {"+CMGR: 1,,24 0791AB", "OK"}, true, "0791AB", true},
        {"comma in the name", {"+CMGR: 1,\"Ann, B\",24", "0791AB", "OK"}, true, "0791AB", true},
        {"PDU on the header, no final line", {"+CMGR: 0,,24,0791AB"}, false, "", false},
        {"empty PDU line", {"+CMGR: 1,,24", "", "OK"}, false, "", false},
    };
    for (const auto& c : cases) {
        const auto sms = ParseStoredSms(c.lines);
        ASSERT_EQ(sms.has_value(), c.parsed) << c.name;
        if (sms) {
            EXPECT_EQ(sms->pdu, QLatin1String(c.pdu)) << c.name;
            EXPECT_EQ(sms->isRead, c.isRead) << c.name;
        }
    }
}

TEST(AtSmsRepliesTest, SendReplies)
{
    const struct
    {
        const char* name;
        QStringList lines;
        bool prompt;
        bool ok;
        int reference; // -1: none
        int error;     // -1: none
    } cases[] = {
        {"prompt", {">"}, true, false, -1, -1},
        {"prompt with blank", {"> "}, true, false, -1, -1},
        {"sent", {"+CMGS: 17", "OK"}, false, true, 17, -1},
        {"sent with acknowledgement PDU", {"+CMGS: 200,\"0011\"", "OK"}, false, true, 200, -1},
        {"reference no number", {"+CMGS: x", "OK"}, false, true, 0, -1},
        {"refused", {"+CMS ERROR: 330"}, false, false, -1, 330},
        {"verbose error", {"+CMS ERROR: SMSC address unknown"}, false, false, -1, 500},
        // Any final error ends a stage with its code, not only +CMS ERROR.
        {"plain error", {"ERROR"}, false, false, -1, 100},
        {"equipment error", {"+CME ERROR: 3"}, false, false, -1, 3},
        {"too many parameters", {"TOO MANY PARAMETERS"}, false, false, -1, 100},
        {"no carrier", {"NO CARRIER"}, false, false, -1, 100},
        {"nothing", {}, false, false, -1, -1},
        {"a PDU echo is none of them", {"0011000B91", ">0"}, false, false, -1, -1},
    };
    for (const auto& c : cases) {
        const AtSmsSendReply r = ParseSmsSendReply(c.lines);
        EXPECT_EQ(r.prompt, c.prompt) << c.name;
        EXPECT_EQ(r.ok, c.ok) << c.name;
        EXPECT_EQ(r.reference.value_or(-1), c.reference) << c.name;
        EXPECT_EQ(r.errorCode.value_or(-1), c.error) << c.name;
    }
}

TEST(AtSmsRepliesTest, TextsThatGoIntoCommands)
{
    EXPECT_TRUE(IsHexPdu(QStringLiteral("0011000B919799214365F70000AA03E8329B")));
    EXPECT_TRUE(IsHexPdu(QStringLiteral("00ab")));
    for (const char* bad : {"", "001",
             "00\x1a"
             "1",
             "0011\r\nAT", "00 11", "0G"})
        EXPECT_FALSE(IsHexPdu(QString::fromLatin1(bad))) << bad;

    for (const char* good : {"internet", "internet.lunetra.example", "m-net2", ""})
        EXPECT_TRUE(IsSafeAccessPointName(QString::fromLatin1(good))) << good;
    for (const char* bad : {"inter\"net", "apn\r", "apn;+CFUN=0", "a b", "apn_1", "\x1a"})
        EXPECT_FALSE(IsSafeAccessPointName(QString::fromLatin1(bad))) << bad;
    EXPECT_FALSE(IsSafeAccessPointName(QString::fromUtf8("интернет")));
}
