#include "System/HttpUtils.h"

#include "LogCapture.h"
#include "LoopbackDns.h"
#include "TestRoot.h"

#include "Platform/Network.h"

using Tovik::System::HttpUtils;

namespace {

class ResolveHostTest : public RootedTest
{
protected:
    void SetUp() override
    {
        dns_.SetAnswer("modem.test", {QStringLiteral("127.0.0.7"), QStringLiteral("127.0.0.8")});
        Platform::SimulatedNetwork table;
        table.dnsPort = dns_.Port();
        Platform::Network::UseSimulated(table);
    }
    void TearDown() override { Platform::Network::UseMachine(); }

    LoopbackDns dns_;
    LogCapture log_{root_.File("dns.log")};
};

}

TEST_F(ResolveHostTest, FirstARecordOfTheAnswerIsTheAddress)
{
    EXPECT_EQ(QStringLiteral("127.0.0.7"), HttpUtils::ResolveHost("modem.test"));
    EXPECT_TRUE(HttpUtils::IsResolvableHost("modem.test"));
    EXPECT_EQ(QString(), HttpUtils::ResolveHost("missing.test"));
    EXPECT_FALSE(HttpUtils::IsResolvableHost("missing.test"));
    EXPECT_EQ(4, dns_.Queries());
}

TEST_F(ResolveHostTest, InvalidNameIsLoggedAndNeverQueried)
{
    EXPECT_EQ(QString(), HttpUtils::ResolveHost("bad name"));
    EXPECT_FALSE(HttpUtils::IsResolvableHost("under_score.test"));
    EXPECT_EQ(0, dns_.Queries());
    QString text = log_.Text();
    EXPECT_TRUE(text.contains("ERROR Error validating host name: bad name")) << text.toStdString();
    EXPECT_TRUE(text.contains("ERROR Error validating host name: under_score.test")) << text.toStdString();
}
