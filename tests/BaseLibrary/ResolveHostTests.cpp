#include "System/HttpUtils.h"

#include "LogCapture.h"
#include "TestRoot.h"

#include "Platform/Network.h"

#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using Tovik::System::HttpUtils;

namespace {

// Answers A queries on 127.0.0.1: "modem.test" has two addresses, every other name is unknown.
class LoopbackDnsServer
{
public:
    LoopbackDnsServer()
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(a);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~LoopbackDnsServer()
    {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    uint16_t Port() const { return port_; }
    int Queries() const { return queries_; }

private:
    void Run()
    {
        while (!stop_) {
            pollfd p = {fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            unsigned char query[512];
            sockaddr_in from = {};
            socklen_t fromLength = sizeof(from);
            ssize_t n = ::recvfrom(fd_, query, sizeof(query), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 12)
                continue;
            ++queries_;
            size_t end = 12;
            QStringList labels;
            while (end < static_cast<size_t>(n) && query[end] != 0) {
                labels << QString::fromLatin1(reinterpret_cast<const char*>(query + end + 1), query[end]);
                end += query[end] + 1u;
            }
            end += 5; // zero label, type, class
            bool known = labels.join('.') == QStringLiteral("modem.test");
            QByteArray answer(reinterpret_cast<const char*>(query), static_cast<int>(end));
            answer[2] = static_cast<char>(0x81);
            answer[3] = static_cast<char>(known ? 0x80 : 0x83);
            answer[6] = 0;
            answer[7] = known ? 2 : 0;
            answer[8] = answer[9] = answer[10] = answer[11] = 0;
            if (known) {
                for (const char* address : {"\x7F\x00\x00\x07", "\x7F\x00\x00\x08"}) {
                    answer.append("\xC0\x0C\x00\x01\x00\x01\x00\x00\x00\x3C\x00\x04", 12);
                    answer.append(address, 4);
                }
            }
            ::sendto(fd_, answer.constData(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
        }
    }

    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> queries_{0};
    std::thread thread_;
};

class ResolveHostTest : public RootedTest
{
protected:
    void SetUp() override
    {
        Platform::SimulatedNetwork table;
        table.dnsPort = dns_.Port();
        Platform::Network::UseSimulated(table);
    }
    void TearDown() override { Platform::Network::UseMachine(); }

    LoopbackDnsServer dns_;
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
