#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace Tovik {
namespace Network {

// Handed over with a received message by a device that removes the message from the modem once it
// is kept: whoever keeps it releases the receipt when the store that holds it is on disk, now or
// after a later save. Copies share one release, which runs at most once; an empty receipt has
// nothing to release.
class MessageReceipt
{
public:
    MessageReceipt() = default;
    explicit MessageReceipt(std::function<void()> release)
        : state_(std::make_shared<State>())
    {
        state_->release = std::move(release);
    }

    explicit operator bool() const { return state_ != nullptr; }

    void Release() const
    {
        if (state_ && !state_->released.exchange(true) && state_->release)
            state_->release();
    }

private:
    struct State
    {
        std::function<void()> release;
        std::atomic<bool> released{false};
    };
    std::shared_ptr<State> state_;
};

}
}
