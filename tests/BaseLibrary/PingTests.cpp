#include "System/Ping.h"

#include "Platform/Network.h"

#include <gtest/gtest.h>

using Tovik::System::Ping;

TEST(PingTest, TextThatIsNoDottedAddressIsRejectedWithoutSending)
{
    for (const char* address : {"localhost", "", "255.255.255.255", "1.2.3.4.5", "::1"}) {
        Ping ping(QString::fromLatin1(address), 1000);
        EXPECT_EQ(Ping::RESULT_STATUS_INVALID_ADDRESS, ping.GetResultStatus()) << address;
        EXPECT_EQ(Ping::INVALID_PING_RTT, ping.GetResultRtt()) << address;
    }
}

TEST(PingTest, LoopbackAnswersWithARoundTripTime)
{
    if (!Platform::Network::CanSendEcho())
        GTEST_SKIP() << "this process may not send ICMP echo (see net.ipv4.ping_group_range)";
    Ping ping(QStringLiteral("127.0.0.1"), 5000);
    EXPECT_EQ(Ping::RESULT_STATUS_SUCCESS, ping.GetResultStatus());
    EXPECT_LE(ping.GetResultRtt(), 5000);
}
