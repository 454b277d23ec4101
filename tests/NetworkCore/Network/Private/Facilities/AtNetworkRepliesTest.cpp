#include "Network/Private/Facilities/AtNetworkReplies.h"

#include <gtest/gtest.h>

using namespace Tovik::Network;
using namespace Tovik::Network::Private::Facilities;

TEST(AtNetworkRepliesTest, RegistrationReplies)
{
    const struct
    {
        const char* text;
        bool lte;
        bool hasStatus;
        DEVICE_REGISTRATION_STATUS status;
        bool hasLocation;
        const char* lac;
        const char* cell;
    } cases[] = {
        {"2,1,\"1A2B\",\"3C4D\"", false, true, DEVICE_REGISTRATION_STATUS_RegisteredHome, true, "1A2B", "3C4D"},
        {"2,5,\"2B\",\"4D\"", false, true, DEVICE_REGISTRATION_STATUS_RegisteredRoaming, true, "002B", "004D"},
        {"2,1,\"1A2B\",\"1234567\"", true, true, DEVICE_REGISTRATION_STATUS_RegisteredHome, true, "", "1234567"},
        // UMTS cell ids have 28 bits: the whole id, up to four bytes.
        {"2,1,\"1A2B\",\"1234567\"", false, true, DEVICE_REGISTRATION_STATUS_RegisteredHome, true, "1A2B", "1234567"},
        {"2,1,\"00C3\",\"D30173\"", false, true, DEVICE_REGISTRATION_STATUS_RegisteredHome, true, "00C3", "D30173"},
        {"2,1,\"00C3\",\"0D30173A9\"", false, true, DEVICE_REGISTRATION_STATUS_RegisteredHome, true, "00C3",
            "D30173A9"},
        {"2,1,\"1A2B\",\"123456789\"", true, true, DEVICE_REGISTRATION_STATUS_RegisteredHome, true, "", "3456789"},
        {"0,2", false, true, DEVICE_REGISTRATION_STATUS_Searching, false, "", ""},
        {"0,0", false, true, DEVICE_REGISTRATION_STATUS_NotRegistered, false, "", ""},
        {"0,3", false, true, DEVICE_REGISTRATION_STATUS_Denied, false, "", ""},
        {"0,4", false, true, DEVICE_REGISTRATION_STATUS_Unknown, false, "", ""},
        {"0,6", false, true, DEVICE_REGISTRATION_STATUS_RegisteredHome, false, "", ""},    // SMS only
        {"0,7", false, true, DEVICE_REGISTRATION_STATUS_RegisteredRoaming, false, "", ""}, // SMS only
        {"0,8", false, true, DEVICE_REGISTRATION_STATUS_NotRegistered, false, "", ""},     // emergency only
        {"0,9", false, true, DEVICE_REGISTRATION_STATUS_RegisteredHome, false, "", ""},    // CSFB not preferred
        {"0,10", false, true, DEVICE_REGISTRATION_STATUS_RegisteredRoaming, false, "", ""},
        {"0,11", false, true, DEVICE_REGISTRATION_STATUS_Unknown, false, "", ""},
        {"0,x,\"11\",\"22\"", false, false, DEVICE_REGISTRATION_STATUS_Unknown, true, "0011", "0022"},
        {"0,1,\"11\"", false, true, DEVICE_REGISTRATION_STATUS_RegisteredHome, false, "", ""},
        {"1", false, false, DEVICE_REGISTRATION_STATUS_Unknown, false, "", ""},
        {"", false, false, DEVICE_REGISTRATION_STATUS_Unknown, false, "", ""},
    };
    for (const auto& c : cases) {
        const AtRegistrationReply r = ParseRegistrationReply(QString::fromLatin1(c.text), c.lte);
        EXPECT_EQ(r.hasStatus, c.hasStatus) << c.text;
        if (c.hasStatus) {
            EXPECT_EQ(r.status, c.status) << c.text;
        }
        EXPECT_EQ(r.hasLocation, c.hasLocation) << c.text;
        EXPECT_EQ(r.hasLac, c.hasLocation && !c.lte) << c.text;
        EXPECT_EQ(r.lac, QLatin1String(c.lac)) << c.text;
        EXPECT_EQ(r.cell, QLatin1String(c.cell)) << c.text;
    }
}

// The query's answer, not an unsolicited report of the same prefix inside the exchange.
TEST(AtNetworkRepliesTest, RegistrationAnswerAmongTheLines)
{
    const QString prefix = QStringLiteral("^\\+CREG:\\s*");
    const struct
    {
        QStringList lines;
        const char* answer;
    } cases[] = {
        {{"+CREG: 1,\"1A2B\",\"00C0FFE\",7", "+CREG: 2,5,\"2B\",\"4D\"", "OK"}, "2,5,\"2B\",\"4D\""},
        {{"+CREG: 5", "+CREG: 0,1", "OK"}, "0,1"},
        {{"+CREG: 2,1", "+CREG: 1,\"1A2B\",\"00C0FFE\""}, "2,1"},
        {{"+CREG: 1,\"1A2B\",\"00C0FFE\"", "OK"}, "1,\"1A2B\",\"00C0FFE\""}, // nothing better
        {{"OK"}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PickRegistrationAnswer(c.lines, prefix), QLatin1String(c.answer)) << c.answer;
}

TEST(AtNetworkRepliesTest, SignalStrength)
{
    int raw = -1;
    EXPECT_FALSE(ParseCsqLines({QStringLiteral("+CSQ: 31"), QStringLiteral("OK")}, &raw));
    ASSERT_TRUE(
        ParseCsqLines({QStringLiteral("junk"), QStringLiteral("+CSQ: 17,99"), QStringLiteral("+CSQ: 3,0")}, &raw));
    EXPECT_EQ(raw, 17);

    const struct
    {
        int raw;
        bool known;
        int dbm;
    } cases[] = {{31, true, -51}, {0, true, -113}, {99, false, 0}};
    for (const auto& c : cases) {
        int dbm = 0;
        EXPECT_EQ(CsqToDbm(c.raw, &dbm), c.known) << c.raw;
        if (c.known) {
            EXPECT_EQ(dbm, c.dbm) << c.raw;
        }
    }
}

TEST(AtNetworkRepliesTest, HcsqReports)
{
    const struct
    {
        const char* text;
        bool lte;
        int rsrp;
        int sinr;
        double rsrq;
    } cases[] = {
        {" \"LTE\",50,60,120,20", true, -81, 3, -10.0},
        {"\"LTE\",50,255,252,35", true, 127, 127, 127.0},
        {"\"LTE\",50,97,251,34", true, -44, 30, -3.0},
        {"\"LTE\",50,0,0,0", true, -141, -20, -20.0}, // (0 - 1) / 5 truncates toward zero
        {"\"LTE\",50,x,1,0", true, -141, -20, -20.0},
        {"\"WCDMA\",50,60,120,20", false, 0, 0, 0},
        {"\"LTE\",50,60,120", false, 0, 0, 0},
        {"LTE,50,60,120,20", true, -81, 3, -10.0}, // the system mode unquoted
        {"WCDMA,50,60,120,20", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        int rsrp = 0;
        int sinr = 0;
        double rsrq = 0;
        ASSERT_EQ(ParseHcsq(QString::fromLatin1(c.text), &rsrp, &sinr, &rsrq), c.lte) << c.text;
        if (!c.lte)
            continue;
        EXPECT_EQ(rsrp, c.rsrp) << c.text;
        EXPECT_EQ(sinr, c.sinr) << c.text;
        EXPECT_DOUBLE_EQ(rsrq, c.rsrq) << c.text;
    }
}

TEST(AtNetworkRepliesTest, OperatorList)
{
    QMap<unsigned int, QString> networks;
    ASSERT_TRUE(
        ParseCopsList(QStringLiteral("+COPS: (2,\"Long Op@roam\",\"LO\",\"64001\",7),(1,\"\",\"Short\",\"64002\",2),"
                                     "(3,\"\",\"\",\"64003\",0),(1,\"Again\",\"\",\"64001\",2),,(0-4),(0-2)"),
            &networks));
    EXPECT_EQ(networks.size(), 3);
    EXPECT_EQ(networks.value(64001), QStringLiteral("Again"));
    EXPECT_EQ(networks.value(64002), QStringLiteral("Short"));
    EXPECT_EQ(networks.value(64003), QStringLiteral("64003"));

    networks.clear();
    ASSERT_TRUE(ParseCopsList(QStringLiteral("+COPS: (2,\"A @ b\",\"\",\"64005\",7)"), &networks));
    EXPECT_EQ(networks.value(64005), QStringLiteral("A"));

    // Real modems' lists: an empty short name left bare, a comma inside a quoted name, and a list
    // over several lines.
    const struct
    {
        const char* name;
        QStringList lines;
        QMap<unsigned int, QString> networks;
    } cases[] = {
        {"bare empty short name", {"+COPS: (2,\"Home\",,\"64021\",7),(1,\"Next\",,\"64022\",2),,(0-4),(0-2)"},
            {{64021, "Home"}, {64022, "Next"}}},
        {"comma in a name", {"+COPS: (2,\"Op, Inc.\",\"OP\",\"64023\",7),(3,\"B,,C\",\"\",\"64024\",2),,(0-4),(0-2)"},
            {{64023, "Op, Inc."}, {64024, "B,,C"}}},
        {"one entry a line",
            {"+COPS: (2,\"A\",\"a\",\"64025\",7)", "(1,\"B\",\"b\",\"64026\",2)", ",,(0-4),(0-2)", "OK"},
            {{64025, "A"}, {64026, "B"}}},
        {"broken after a comma",
            {"+COPS: (2,\"A\",\"a\",\"64027\",7),(1,\"B\",\"b\",\"64028\",2),(3,\"C\",\"c\",\"64029\",0),,(0-4),(0-2)",
                "OK"},
            {{64027, "A"}, {64028, "B"}, {64029, "C"}}},
        {"prefix repeated on each line",
            {"+COPS: (2,\"A\",\"a\",\"64032\",7)", "+COPS: (1,\"B\",\"b\",\"64033\",2)",
                "+COPS: (3,\"C\",\"c\",\"64034\",0)", "+COPS: ,,(0-4),(0-2)", "OK"},
            {{64032, "A"}, {64033, "B"}, {64034, "C"}}},
        {"broken after a comma, empty short name",
            {"+COPS: (2,\"A\",\"a\",\"64035\",7),", "(1,\"X\",,\"64036\",0),,(0-4),(0-2)", "OK"},
            {{64035, "A"}, {64036, "X"}}},
        {"unsolicited line after the list",
            {"+COPS: (2,\"A\",\"a\",\"64030\",7)", "+CREG: 1", "(1,\"B\",\"b\",\"64031\",2)"}, {{64030, "A"}}},
    };
    for (const auto& c : cases) {
        networks.clear();
        ASSERT_TRUE(ParseCopsList(c.lines, &networks)) << c.name;
        EXPECT_EQ(networks, c.networks) << c.name;
    }

    networks.clear();
    EXPECT_FALSE(ParseCopsList(QStringList({QStringLiteral("OK")}), &networks));
    EXPECT_FALSE(ParseCopsList(QStringLiteral("ERROR"), &networks));
    EXPECT_TRUE(networks.isEmpty());
    EXPECT_EQ(CleanOperatorName(QStringLiteral(" \" Op Name @x\" ")), QStringLiteral("Op Name"));
}
