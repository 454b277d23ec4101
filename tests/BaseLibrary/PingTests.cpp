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

namespace {

std::vector<unsigned char> IpHeader()
{
    std::vector<unsigned char> header(20, 0);
    header[0] = 0x45;
    header[9] = 1; // ICMP
    return header;
}

std::vector<unsigned char> Icmp(int type, int code, uint16_t id, uint16_t sequence)
{
    return {static_cast<unsigned char>(type), static_cast<unsigned char>(code), 0, 0,
        static_cast<unsigned char>(id >> 8), static_cast<unsigned char>(id), static_cast<unsigned char>(sequence >> 8),
        static_cast<unsigned char>(sequence)};
}

std::vector<unsigned char> Join(std::initializer_list<std::vector<unsigned char>> parts)
{
    std::vector<unsigned char> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

}

TEST(IcmpReplyTest, PacketsAreMatchedToTheirEchoAndClassified)
{
    using S = Platform::EchoStatus;
    const uint16_t id = 0x1234, seq = 7;
    const auto ourEcho = Icmp(8, 0, id, seq);
    struct Case
    {
        const char* name;
        std::vector<unsigned char> packet;
        bool raw;
        bool matched;
        S status;
    } cases[] = {
        {"reply", Join({IpHeader(), Icmp(0, 0, id, seq), {'a', 'b'}}), true, true, S::Success},
        {"reply to another id", Join({IpHeader(), Icmp(0, 0, id + 1, seq)}), true, false, S::GeneralFailure},
        {"reply to another sequence", Join({IpHeader(), Icmp(0, 0, id, seq + 1)}), true, false, S::GeneralFailure},
        {"our own request looped back", Join({IpHeader(), ourEcho}), true, false, S::GeneralFailure},
        {"net unreachable", Join({IpHeader(), Icmp(3, 0, 0, 0), IpHeader(), ourEcho}), true, true,
            S::DestinationNetUnreachable},
        {"host unreachable", Join({IpHeader(), Icmp(3, 1, 0, 0), IpHeader(), ourEcho}), true, true,
            S::DestinationHostUnreachable},
        {"ttl expired", Join({IpHeader(), Icmp(11, 0, 0, 0), IpHeader(), ourEcho}), true, true, S::TtlExpiredTransit},
        {"port unreachable", Join({IpHeader(), Icmp(3, 3, 0, 0), IpHeader(), ourEcho}), true, true, S::GeneralFailure},
        {"error about another echo", Join({IpHeader(), Icmp(3, 1, 0, 0), IpHeader(), Icmp(8, 0, id, seq + 1)}), true,
            false, S::GeneralFailure},
        {"datagram reply, kernel's id", Icmp(0, 0, 0x9999, seq), false, true, S::Success},
        {"datagram reply, other sequence", Icmp(0, 0, 0x9999, seq + 1), false, false, S::GeneralFailure},
    };
    for (const Case& c : cases) {
        Platform::EchoStatus status = S::GeneralFailure;
        EXPECT_EQ(
            c.matched, Platform::IcmpEcho::ClassifyReply(c.packet.data(), c.packet.size(), c.raw, id, seq, status))
            << c.name;
        EXPECT_EQ(c.status, status) << c.name;
        // No shorter piece of a packet may match or be read past its end.
        for (size_t length = 0; length < c.packet.size() && c.matched; ++length) {
            std::vector<unsigned char> piece(c.packet.begin(), c.packet.begin() + static_cast<long>(length));
            Platform::EchoStatus ignored = S::GeneralFailure;
            bool shorter = Platform::IcmpEcho::ClassifyReply(piece.data(), piece.size(), c.raw, id, seq, ignored);
            EXPECT_TRUE(!shorter || length >= c.packet.size() - 2) << c.name << " cut at " << length;
        }
    }
}
