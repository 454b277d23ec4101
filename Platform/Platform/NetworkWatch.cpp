#include "Platform/NetworkWatch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace Platform {

namespace {

// One netlink listener per process, started by the first request and ended at exit.
class Watcher
{
public:
    static Watcher& Instance()
    {
        static Watcher watcher;
        return watcher;
    }

    bool Arm(const Event& event)
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!simulated_ && !StartLocked())
            return false;
        for (const Event& armed : armed_) {
            if (armed.Id() == event.Id())
                return true;
        }
        armed_.push_back(event);
        return true;
    }

    void Cancel(const Event& event)
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (auto it = armed_.begin(); it != armed_.end(); ++it) {
            if (it->Id() == event.Id()) {
                armed_.erase(it);
                return;
            }
        }
    }

    void UseSimulated(bool simulated)
    {
        std::lock_guard<std::mutex> guard(lock_);
        simulated_ = simulated;
        // Requests made under the simulated back-end go on waiting for a real change.
        if (!simulated && !armed_.empty())
            StartLocked();
    }
    bool IsSimulated() const { return simulated_; }

    void Reset()
    {
        std::lock_guard<std::mutex> guard(lock_);
        simulated_ = false;
        armed_.clear();
    }

    void Fire()
    {
        std::vector<Event> fired;
        {
            std::lock_guard<std::mutex> guard(lock_);
            fired.swap(armed_);
        }
        for (Event& event : fired)
            event.Set();
    }

    ~Watcher()
    {
        if (thread_.joinable()) {
            uint64_t one = 1;
            (void)!::write(wake_, &one, sizeof one);
            thread_.join();
        }
        if (socket_ >= 0)
            ::close(socket_);
        if (wake_ >= 0)
            ::close(wake_);
    }

private:
    Watcher() = default;

    bool StartLocked()
    {
        if (thread_.joinable())
            return true;
        socket_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
        if (socket_ < 0)
            return false;
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        address.nl_groups = RTMGRP_IPV4_IFADDR;
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(socket_);
            socket_ = -1;
            return false;
        }
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0) {
            ::close(socket_);
            socket_ = -1;
            return false;
        }
        thread_ = std::thread([this] { Run(); });
        return true;
    }

    void Run()
    {
        alignas(nlmsghdr) char buffer[8192];
        for (;;) {
            pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents)
                return;
            bool changed = false;
            for (;;) {
                ssize_t n = ::recv(socket_, buffer, sizeof buffer, 0);
                if (n < 0) {
                    // An overrun lost messages, and so maybe a change: tell it rather than miss it.
                    if (errno == ENOBUFS)
                        changed = true;
                    else if (errno == EINTR)
                        continue;
                    break;
                }
                for (nlmsghdr* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, static_cast<unsigned>(n));
                     h = NLMSG_NEXT(h, n)) {
                    if (h->nlmsg_type == RTM_NEWADDR || h->nlmsg_type == RTM_DELADDR)
                        changed = true;
                }
            }
            if (changed && !simulated_)
                Fire();
        }
    }

    std::mutex lock_;
    std::atomic<bool> simulated_{false};
    std::vector<Event> armed_;
    std::thread thread_;
    int socket_ = -1;
    int wake_ = -1;
};

}

bool NetworkWatch::NotifyAddressChange(const Event& event)
{
    if (!event.IsValid())
        return false;
    return Watcher::Instance().Arm(event);
}

void NetworkWatch::CancelAddressChange(const Event& event) { Watcher::Instance().Cancel(event); }

void NetworkWatch::UseSimulated() { Watcher::Instance().UseSimulated(true); }

void NetworkWatch::UseMachine() { Watcher::Instance().UseSimulated(false); }

bool NetworkWatch::IsSimulated() { return Watcher::Instance().IsSimulated(); }

bool NetworkWatch::ChangeSimulatedAddresses()
{
    Watcher& watcher = Watcher::Instance();
    if (!watcher.IsSimulated())
        return false;
    watcher.Fire();
    return true;
}

void NetworkWatch::ResetBackEnd() { Watcher::Instance().Reset(); }

}
