#include "Network/Private/Facilities/AtSimReplies.h"

#include <gtest/gtest.h>

using namespace Tovik::Network;
using namespace Tovik::Network::Private::Facilities;

TEST(AtSimRepliesTest, CpinAnswers)
{
    const struct
    {
        const char* answer;
        AtSimLock lock;
    } cases[] = {
        {"READY", AtSimLock::Ready},
        {"ready  ", AtSimLock::Ready},
        {"SIM PIN", AtSimLock::SimPin},
        {"SIM PUK", AtSimLock::SimPuk},
        {"\"SIM PIN\"", AtSimLock::SimPin}, // quoted by some modems
        {" \"READY\" ", AtSimLock::Ready},
        {"\"PH-NET PIN\"", AtSimLock::OtherLock},
        {"SIM PIN2", AtSimLock::OtherLock}, // not the SIM PIN
        {"SIM PUK2", AtSimLock::OtherLock},
        {"PH-NET PIN", AtSimLock::OtherLock},
        {"PH-NET PUK", AtSimLock::OtherLock},
        {"PH-NETSUB PIN", AtSimLock::OtherLock},
        {"PH-SP PUK", AtSimLock::OtherLock},
        {"PH-CORP PIN", AtSimLock::OtherLock},
        {"PH-SIM PIN", AtSimLock::OtherLock},
        {"PH-FSIM PUK", AtSimLock::OtherLock},
        {"", AtSimLock::Unknown},
        {"READY OR NOT", AtSimLock::Unknown},
        {"SIM PIN3", AtSimLock::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseCpinAnswer(QString::fromLatin1(c.answer)), c.lock) << c.answer;
}

TEST(AtSimRepliesTest, CardLockReplies)
{
    const struct
    {
        const char* text;
        AtCardLockReply::Kind kind;
        int tries;
    } cases[] = {
        {"1,10,0", AtCardLockReply::Locked, 10},
        {"1,x,0", AtCardLockReply::Locked, -1},
        {"2,10,0", AtCardLockReply::Unlocked, -1},
        {"3,0,0", AtCardLockReply::NoTriesLeft, 0},
        {"4,0,0", AtCardLockReply::UnknownStatus, -1},
        {"A,0,0", AtCardLockReply::NotANumber, -1},
        {"1,10", AtCardLockReply::TooFewFields, -1},
        {"", AtCardLockReply::TooFewFields, -1},
        {",,", AtCardLockReply::NotANumber, -1},
    };
    for (const auto& c : cases) {
        const AtCardLockReply reply = ParseCardLockReply(QString::fromLatin1(c.text));
        EXPECT_EQ(reply.kind, c.kind) << c.text;
        EXPECT_EQ(reply.tries, c.tries) << c.text;
    }
}

TEST(AtSimRepliesTest, TriesReplies)
{
    int pin = 7;
    int puk = 7;
    EXPECT_TRUE(ParseHuaweiCpinTries("SIM PIN,3,10,3,10,3", &pin, &puk));
    EXPECT_EQ(puk, 10);
    EXPECT_EQ(pin, 3);
    EXPECT_TRUE(ParseHuaweiCpinTries("READY,,x,2", &pin, &puk));
    EXPECT_EQ(puk, -1);
    EXPECT_EQ(pin, 2);
    pin = puk = 7;
    EXPECT_FALSE(ParseHuaweiCpinTries("SIM PIN,3,10", &pin, &puk));
    EXPECT_EQ(pin, 7); // left as they were
    EXPECT_EQ(puk, 7);

    EXPECT_TRUE(ParsePnnmTries("3,10", &pin, &puk));
    EXPECT_EQ(pin, 3);
    EXPECT_EQ(puk, 10);
    pin = puk = 7;
    EXPECT_FALSE(ParsePnnmTries("3", &pin, &puk));
    EXPECT_EQ(pin, 7);

    ParseCpinrTries({"+CPINR: SIM PIN2,3,3", "+CPINR: SIM PIN,2,3", "+CPINR: SIM PUK,9,10", "OK"}, &pin, &puk);
    EXPECT_EQ(pin, 2); // the PIN2 line is not the PIN's
    EXPECT_EQ(puk, 9);
    ParseCpinrTries({"+CPINR: SIM PIN,x,3", "+cpinr: sim puk,9,10"}, &pin, &puk);
    EXPECT_EQ(pin, -1); // no number, and the match is case-sensitive
    EXPECT_EQ(puk, -1);
}

TEST(AtSimRepliesTest, ClckAndIccid)
{
    EXPECT_EQ(ParseClckMode("1"), PASSWORD_PROTECTION_MODE_Enabled);
    EXPECT_EQ(ParseClckMode("0,7"), PASSWORD_PROTECTION_MODE_Disabled);
    EXPECT_EQ(ParseClckMode(""), PASSWORD_PROTECTION_MODE_Unknown);
    EXPECT_EQ(ParseClckMode(" 1"), PASSWORD_PROTECTION_MODE_Unknown);

    const struct
    {
        const char* text;
        const char* iccid;
        int fields;
    } cases[] = {
        {"144,0,\"98079109000000000010\"", "89701990000000000001", 3},
        {"144,0,\"980791090000000000F1\"", "8970199000000000001", 3},
        {"144,0,980791093", "8970199030", 3}, // odd length: 0 before the last digit
        {"144,1,\"98079109000000000010\"", "", 3},
        {"148,0,\"98079109000000000010\"", "", 3},
        {"144,0", "", 2},
        {"", "", 1},
    };
    for (const auto& c : cases) {
        QStringList fields;
        EXPECT_EQ(ParseCrsmIccid(QString::fromLatin1(c.text), &fields), QString::fromLatin1(c.iccid)) << c.text;
        EXPECT_EQ(fields.size(), c.fields) << c.text;
    }
}

TEST(AtSimRepliesTest, CodesAreDigitsOfTheirLength)
{
    const struct
    {
        const char* code;
        bool pin, puk, unlock;
    } cases[] = {
        {"1234", true, false, true}, {"12345678", true, true, true}, {"123", false, false, true},
        {"123456789", false, false, true}, {"1234567890123456", false, false, true},
        {"12345678901234567", false, false, false}, {"", false, false, false}, {"12\"4", false, false, false},
        {"1234\r", false, false, false}, {"12a4", false, false, false},
        {"１２３４", false, false, false}, // full-width digits are no digits here
    };
    for (const auto& c : cases) {
        const QString code = QString::fromUtf8(c.code);
        EXPECT_EQ(IsValidPin(code), c.pin) << c.code;
        EXPECT_EQ(IsValidPuk(code), c.puk) << c.code;
        EXPECT_EQ(IsValidUnlockCode(code), c.unlock) << c.code;
    }
}
