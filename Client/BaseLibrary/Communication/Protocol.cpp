#include "Communication/Protocol.h"

#include "System/Logger.h"
#include "System/Type.h"

#include <algorithm>

namespace Tovik {
namespace Communication {

Protocol::Protocol()
    : raises_(std::make_shared<Raises>())
{
}

Protocol::~Protocol() = default;

Protocol::LentRead Protocol::ReadForReply(const std::function<bool(ProtocolMessage&)>&,
    const std::function<void(ProtocolMessage&)>&, const std::function<bool()>&, int)
{
    return LentRead::NotLent;
}

void Protocol::EndLending() { }

void Protocol::SendLatestAsync(QSharedPointer<ProtocolMessage> message, const QString&)
{
    SendMessageAsync(std::move(message));
}

void Protocol::OnMessageReceived(ProtocolMessage& message)
{
    QString handlerName;
    try {
        message >> handlerName;
    } catch (const SerializationException&) {
        TOVIK_LOG_ERROR(System::Type::GetShortName(*this) << ": Message is corrupted!!!");
        handlerName = QString();
    }
    bool handled = false;
    // Counted before the raise takes its copy of the handlers, so Unsubscribe sees every raise
    // that may still call a handler it took off.
    struct Done
    {
        std::shared_ptr<Raises> raises;
        uint64_t number;
        ~Done()
        {
            std::lock_guard<std::mutex> guard(raises->lock);
            auto& running = raises->running;
            running.erase(std::find_if(running.begin(), running.end(),
                [this](const std::pair<uint64_t, std::thread::id>& r) { return r.first == number; }));
            raises->done.notify_all();
        }
    };
    uint64_t number;
    {
        std::lock_guard<std::mutex> guard(raises_->lock);
        number = raises_->next++;
        raises_->running.emplace_back(number, std::this_thread::get_id());
    }
    const Done done{raises_, number};
    if (!MessageReceived.IsEmpty())
        MessageReceived.Raise(handlerName, message, handled);
}

void Protocol::Unsubscribe(const MessageHandler& handler, std::thread::id lent)
{
    MessageReceived -= handler;
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard(raises_->lock);
    const uint64_t before = raises_->next;
    raises_->done.wait(guard, [&] {
        return std::none_of(
            raises_->running.begin(), raises_->running.end(), [&](const std::pair<uint64_t, std::thread::id>& r) {
                return r.first < before && r.second != self && r.second != lent;
            });
    });
}

}
}
