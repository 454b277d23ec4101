#pragma once

#include "Platform/Mbn.h"

#include <atomic>
#include <mutex>

namespace Tovik {
namespace Network {
class Device;
}
}

// The managers of the Mobile Broadband stack and the four event sinks that turn the stack's events
// into refreshes of the device. One exists at a time; the device creates and deletes it.
class MbnApiManager
{
public:
    template <typename T, Platform::Mbn::Kind K> class EventsHandler : public T
    {
    public:
        Platform::Mbn::Result QueryInterface(Platform::Mbn::Kind kind, void** object) override
        {
            if (!object)
                return Platform::Mbn::InvalidPointer;
            if (kind == Platform::Mbn::Kind::Unknown || kind == K) {
                *object = static_cast<Platform::Mbn::Unknown*>(this);
                AddRef();
                return Platform::Mbn::Ok;
            }
            *object = nullptr;
            return Platform::Mbn::NoInterface;
        }
        quint32 AddRef() override { return ++references_; }
        quint32 Release() override
        {
            const quint32 left = --references_;
            if (left == 0)
                delete this;
            return left;
        }

        // Written once, before the sink is advised.
        void SetDevice(Tovik::Network::Device* device) { device_ = device; }
        // From now on events are dropped; waits for one being handled.
        void Detach()
        {
            std::lock_guard<std::mutex> guard(callLock_);
            device_ = nullptr;
        }

    protected:
        ~EventsHandler() override = default;

        // Runs call with the device unless the sink was detached; the device stays valid meanwhile.
        template <typename F> void WithDevice(F call)
        {
            std::lock_guard<std::mutex> guard(callLock_);
            if (device_)
                call(device_);
        }
        // Logs the event and hands the device to react (when there is one), unless the sink was detached.
        Platform::Mbn::Result Handle(const char* sink, const char* method, void (*react)(Tovik::Network::Device*));

    private:
        std::atomic<quint32> references_{0};
        std::mutex callLock_;
        Tovik::Network::Device* device_ = nullptr;
    };

    class InterfaceManagerEventsHandler
        : public EventsHandler<Platform::Mbn::InterfaceManagerEvents, Platform::Mbn::Kind::InterfaceManagerEvents>
    {
    public:
        Platform::Mbn::Result OnInterfaceArrival(Platform::Mbn::Interface* object) override;
        Platform::Mbn::Result OnInterfaceRemoval(Platform::Mbn::Interface* object) override;
    };

    class InterfaceEventsHandler
        : public EventsHandler<Platform::Mbn::InterfaceEvents, Platform::Mbn::Kind::InterfaceEvents>
    {
    public:
        Platform::Mbn::Result OnInterfaceCapabilityAvailable(Platform::Mbn::Interface* object) override;
        Platform::Mbn::Result OnSubscriberInformationChange(Platform::Mbn::Interface* object) override;
        Platform::Mbn::Result OnReadyStateChange(Platform::Mbn::Interface* object) override;
        Platform::Mbn::Result OnEmergencyModeChange(Platform::Mbn::Interface* object) override;
        Platform::Mbn::Result OnHomeProviderAvailable(Platform::Mbn::Interface* object) override;
        Platform::Mbn::Result OnPreferredProvidersChange(Platform::Mbn::Interface* object) override;
        Platform::Mbn::Result OnSetPreferredProvidersComplete(
            Platform::Mbn::Interface* object, quint32 requestId, Platform::Mbn::Result status) override;
        Platform::Mbn::Result OnScanNetworkComplete(
            Platform::Mbn::Interface* object, quint32 requestId, Platform::Mbn::Result status) override;
    };

    class RadioEventsHandler : public EventsHandler<Platform::Mbn::RadioEvents, Platform::Mbn::Kind::RadioEvents>
    {
    public:
        Platform::Mbn::Result OnRadioStateChange(Platform::Mbn::Radio* object) override;
        Platform::Mbn::Result OnSetSoftwareRadioStateComplete(
            Platform::Mbn::Radio* object, quint32 requestId, Platform::Mbn::Result status) override;
    };

    class ConnectionEventsHandler
        : public EventsHandler<Platform::Mbn::ConnectionEvents, Platform::Mbn::Kind::ConnectionEvents>
    {
    public:
        Platform::Mbn::Result OnConnectComplete(
            Platform::Mbn::Connection* object, quint32 requestId, Platform::Mbn::Result status) override;
        Platform::Mbn::Result OnDisconnectComplete(
            Platform::Mbn::Connection* object, quint32 requestId, Platform::Mbn::Result status) override;
        Platform::Mbn::Result OnConnectStateChange(Platform::Mbn::Connection* object) override;
        Platform::Mbn::Result OnVoiceCallStateChange(Platform::Mbn::Connection* object) override;
    };

    MbnApiManager();
    ~MbnApiManager();
    MbnApiManager(const MbnApiManager&) = delete;
    MbnApiManager& operator=(const MbnApiManager&) = delete;

    // Creates the managers and sinks and advises the sinks; false at the first failing step.
    bool Initialize(Tovik::Network::Device* device);
    // Unadvises the four sinks; points that cannot be found are skipped.
    void Deinitialize();

    const Platform::Mbn::Ptr<Platform::Mbn::InterfaceManager>& GetInterfaceManager() const { return interfaceManager_; }
    const Platform::Mbn::Ptr<Platform::Mbn::ConnectionManager>& GetConnectionManager() const
    {
        return connectionManager_;
    }

private:
    bool Advise(
        Platform::Mbn::Unknown* container, Platform::Mbn::Kind events, Platform::Mbn::Unknown* sink, quint32* cookie);
    void Unadvise(Platform::Mbn::Unknown* container, Platform::Mbn::Kind events, quint32 cookie);

    Platform::Mbn::Ptr<Platform::Mbn::InterfaceManager> interfaceManager_;
    Platform::Mbn::Ptr<Platform::Mbn::ConnectionManager> connectionManager_;
    Platform::Mbn::Ptr<Platform::Mbn::ConnectionProfileManager> connectionProfileManager_;
    Platform::Mbn::Ptr<InterfaceManagerEventsHandler> interfaceManagerSink_;
    Platform::Mbn::Ptr<InterfaceEventsHandler> interfaceSink_;
    Platform::Mbn::Ptr<RadioEventsHandler> radioSink_;
    Platform::Mbn::Ptr<ConnectionEventsHandler> connectionSink_;
    quint32 interfaceManagerCookie_;
    quint32 interfaceCookie_;
    quint32 radioCookie_;
    quint32 connectionCookie_;
};
