// The pure parts: web-API XML parsers, the host-address rule and the traffic increment.
#include "Network/Private/HttpBased/HilinkXml.h"
#include "Network/Private/HttpBased/HostAddressRules.h"
#include "Network/Private/HttpBased/HtmlPollingLog.h"
#include "Network/Private/HttpBased/HttpBasedDevice.h"

#include <gtest/gtest.h>

using namespace Tovik::Network::Private;
using namespace Tovik::Network::Private::Facilities;
using Tovik::System::DateTime;
using Tovik::System::PlainTextProperties;

namespace {

QString Get(const PlainTextProperties& p, const char* key)
{
    return p.GetString(QString::fromLatin1(key), QStringLiteral("<missing>"));
}

}

TEST(HilinkXml, FlattensLeafElementsAndNeverLendsTextToAnEmptyElement)
{
    struct Case
    {
        const char* xml;
        bool ok;
        const char* key;
        const char* expected;
    } cases[] = {
        {"<?xml version=\"1.0\"?><response><SimState>257</SimState><PinOptState>258</PinOptState></response>", true,
            "PinOptState", "258"},
        {"<response>\n  <Name>  padded  </Name>\n</response>", true, "Name", "padded"},
        // The element after a filled one, with no whitespace between: it stays unset.
        {"<response><FullName>Net</FullName><ShortName></ShortName></response>", true, "ShortName", "<missing>"},
        {"<response><FullName>Net</FullName><ShortName/></response>", true, "ShortName", "<missing>"},
        {"<response>OK</response>", true, "response", "OK"},
        {"<error><code>108006</code><message></message></error>", true, "message", "<missing>"},
        // Broken documents fail, keeping what came before the error.
        {"<response><State>1</State><Other>", false, "State", "1"},
        {"", false, "State", "<missing>"},
        {"not xml", false, "State", "<missing>"},
    };
    for (const Case& c : cases) {
        PlainTextProperties p;
        EXPECT_EQ(c.ok, FlattenHilinkXml(QString::fromUtf8(c.xml), p)) << c.xml;
        EXPECT_EQ(QString::fromLatin1(c.expected), Get(p, c.key)) << c.xml;
    }
}

TEST(HilinkXml, NetworkListChoosesNamesAndSkipsUnusableEntries)
{
    const QString xml = QStringLiteral(
        "<response><Networks>"
        "<Network><FullName>Full</FullName><ShortName>S</ShortName><Numeric>25001</Numeric><Rat>2</Rat></Network>"
        "<Network><FullName>25002</FullName><ShortName>Short</ShortName><Numeric>25002</Numeric><Rat>0</Rat></Network>"
        "<Network><FullName></FullName><ShortName></ShortName><Numeric>25003</Numeric><Rat>7</Rat></Network>"
        "<Network><FullName>NoId</FullName><ShortName></ShortName><Numeric>abc</Numeric><Rat>2</Rat></Network>"
        "</Networks></response>");
    QList<NetworkInfo> networks;
    ASSERT_TRUE(ParseHilinkNetworkList(xml, networks));
    ASSERT_EQ(3, networks.size());
    EXPECT_EQ(25001u, networks[0].networkId);
    EXPECT_EQ(2, networks[0].radioAccessTechnology);
    EXPECT_EQ(QStringLiteral("Full"), networks[0].name);
    EXPECT_EQ(QStringLiteral("Short"), networks[1].name);
    EXPECT_EQ(QStringLiteral("25003"), networks[2].name);
    EXPECT_EQ(7, networks[2].radioAccessTechnology);

    QList<NetworkInfo> partial;
    EXPECT_FALSE(ParseHilinkNetworkList(
        QStringLiteral("<r><Network><FullName>A</FullName><Numeric>1</Numeric><Rat>0</Rat></Network><Network><Full"),
        partial));
    EXPECT_EQ(1, partial.size());
}

TEST(HilinkXml, SmsPageReadsEachMessageAndTheCount)
{
    const DateTime now(1700000000);
    const QString xml =
        QStringLiteral("<response><Count>3</Count><Messages>"
                       "<Message><Smstat>0</Smstat><Index>40001</Index><Phone>+111</Phone><Content>a &amp; b</Content>"
                       "<Date>2026-01-02 03:04:05</Date><SmsType>1</SmsType></Message>"
                       "<Message><Smstat>1</Smstat><Index>40002</Index><Phone>+222</Phone><Content></Content>"
                       "<Date>garbage</Date><SmsType>2</SmsType></Message>"
                       "<Message><Smstat>0</Smstat><Index>40003</Index><Phone>+333</Phone><Content>x</Content>"
                       "<Date>2026-01-02 03:04:06</Date><SmsType>3</SmsType></Message>"
                       "</Messages></response>");
    HilinkSmsPage page;
    ASSERT_TRUE(ParseHilinkSmsPage(xml, now, page));
    EXPECT_EQ(3, page.count);
    ASSERT_EQ(3, page.messages.size());
    EXPECT_TRUE(page.messages[0].unread);
    EXPECT_EQ(QStringLiteral("a & b"), page.messages[0].content);
    EXPECT_EQ(QStringLiteral("40001"), page.messages[0].index);
    EXPECT_EQ(DateTime(true, 2026, 1, 2, 3, 4, 5), page.messages[0].timeStamp);
    EXPECT_FALSE(page.messages[1].unread);
    // An empty Content is empty, not the text of the element before it.
    EXPECT_EQ(QString(), page.messages[1].content);
    EXPECT_EQ(now, page.messages[1].timeStamp);
    EXPECT_EQ(3, page.messages[2].type);

    HilinkSmsPage noCount;
    ASSERT_TRUE(ParseHilinkSmsPage(QStringLiteral("<response><Messages></Messages></response>"), now, noCount));
    EXPECT_EQ(0, noCount.count);
    HilinkSmsPage broken;
    EXPECT_FALSE(ParseHilinkSmsPage(QStringLiteral("<response><Count>20</Count><Messages><Message>"), now, broken));
}

TEST(HilinkXml, EscapesTextForRequestBodies)
{
    EXPECT_EQ(QStringLiteral("1&amp;2&lt;3&gt;&quot;&apos;"), EscapeHilinkXmlText(QStringLiteral("1&2<3>\"'")));
    PlainTextProperties p;
    ASSERT_TRUE(
        FlattenHilinkXml(QStringLiteral("<r><Pin>") + EscapeHilinkXmlText(QStringLiteral("<a>&")) + "</Pin></r>", p));
    EXPECT_EQ(QStringLiteral("<a>&"), Get(p, "Pin"));
}

TEST(HostAddressRules, AcceptsOnlyTheAdapterNetworkOrGateway)
{
    std::vector<Platform::NetworkAdapter> adapters(2);
    adapters[0].ipv4Addresses << QStringLiteral("192.168.8.100");
    adapters[0].gateway = QStringLiteral("192.168.8.1");
    adapters[1].ipv4Addresses << QStringLiteral("10.0.0.5");
    adapters[1].gateway = QStringLiteral("10.1.2.1");
    const struct
    {
        const char* address;
        bool accepted;
    } cases[] = {
        {"192.168.8.1", true},
        {"192.168.8.7", true},
        {"10.1.2.1", true},
        {"10.0.0.9", true},
        {"192.168.9.1", false},
        {"10.0.1.9", false},
        {"8.8.8.8", false},
        {"192.168.8.100", false},
        {"", false},
        {"modem.home", false},
        {"::1", false},
        {"192.168.8.256", false},
        // Only the dotted-decimal form names the device.
        {"192.+168.8.7", false},
        {" 192.168.8.7", false},
        {"192.168.8.07", false},
        {"0xC0.168.8.7", false},
        {"192.168.8.7.", false},
        {"192.168.2055", false},
        {"3232237575", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.accepted, IsDeviceNetworkAddress(QString::fromLatin1(c.address), adapters)) << c.address;

    // A public address is refused even as an adapter's own gateway.
    std::vector<Platform::NetworkAdapter> publicGateway(1);
    publicGateway[0].gateway = QStringLiteral("8.8.4.4");
    EXPECT_FALSE(IsDeviceNetworkAddress(QStringLiteral("8.8.4.4"), publicGateway));

    QString address, port;
    SplitHostAddress(QStringLiteral("127.0.0.5:8080"), address, port);
    EXPECT_EQ(QStringLiteral("127.0.0.5"), address);
    EXPECT_EQ(QStringLiteral(":8080"), port);
    SplitHostAddress(QStringLiteral("192.168.8.1"), address, port);
    EXPECT_EQ(QStringLiteral("192.168.8.1"), address);
    EXPECT_EQ(QString(), port);
}

TEST(HttpBasedTraffic, FallingTotalIsACounterRestart)
{
    const struct
    {
        qint64 previous, current, increment;
    } cases[] = {
        {0, 5000, 5000},
        {5000, 7000, 2000},
        {7000, 7000, 0},
        {7000, 300, 300},                     // restarted: not a wrapped difference of gigabytes
        {0x1FFFFFFF0LL, 0x200000010LL, 0x20}, // above 32 bits the difference stays exact
        {100, -1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.increment, HttpBasedDevice::TrafficIncrement(c.previous, c.current))
            << c.previous << " -> " << c.current;
}

TEST(HtmlPollingLog, EscapesMarkup)
{
    EXPECT_EQ(QStringLiteral("&lt;b&gt;x&amp;y&lt;/b&gt;\"'"), HtmlPollingLog::Escape(QStringLiteral("<b>x&y</b>\"'")));
}
