#include "Platform/NetworkWatch.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace {

// Adds an IPv4 address to the loopback interface of the calling process's network namespace.
bool AddLoopbackAddress(const char* address)
{
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return false;
    struct
    {
        nlmsghdr header;
        ifaddrmsg message;
        char attributes[64];
    } request;
    std::memset(&request, 0, sizeof request);
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
    request.header.nlmsg_type = RTM_NEWADDR;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_CREATE | NLM_F_EXCL | NLM_F_ACK;
    request.message.ifa_family = AF_INET;
    request.message.ifa_prefixlen = 8;
    request.message.ifa_index = ::if_nametoindex("lo");
    in_addr value{};
    ::inet_pton(AF_INET, address, &value);
    for (unsigned short type : {IFA_LOCAL, IFA_ADDRESS}) {
        rtattr* attribute =
            reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&request) + NLMSG_ALIGN(request.header.nlmsg_len));
        attribute->rta_type = type;
        attribute->rta_len = RTA_LENGTH(sizeof value);
        std::memcpy(RTA_DATA(attribute), &value, sizeof value);
        request.header.nlmsg_len = NLMSG_ALIGN(request.header.nlmsg_len) + RTA_ALIGN(attribute->rta_len);
    }
    bool sent = ::send(fd, &request, request.header.nlmsg_len, 0) == static_cast<ssize_t>(request.header.nlmsg_len);
    ::close(fd);
    return sent;
}

// True when this process may make a network namespace; the forked child starts no thread.
bool MayMakeANetworkNamespace()
{
    pid_t child = ::fork();
    if (child == 0)
        ::_exit(::unshare(CLONE_NEWNET) == 0 ? 0 : 1);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void WatchAnAddressChange()
{
    if (::unshare(CLONE_NEWNET) != 0)
        ::_exit(1);
    Platform::Event changed = Platform::Event::Create(false);
    if (!Platform::NetworkWatch::NotifyAddressChange(changed))
        ::_exit(2);
    if (!AddLoopbackAddress("127.0.0.2"))
        ::_exit(3);
    ::_exit(changed.Wait(20000) ? 0 : 4);
}

// In a network namespace of its own, so that the machine's addresses are never touched. The child
// is the test program started afresh: a forked copy of a process that already runs threads (the
// pipes' deadline watcher) may not start its own under ThreadSanitizer.
TEST(NetworkWatchProcessTest, AKernelAddressChangeSetsTheEvent)
{
    if (!MayMakeANetworkNamespace())
        GTEST_SKIP() << "no right to make a network namespace";
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(WatchAnAddressChange(), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

}
