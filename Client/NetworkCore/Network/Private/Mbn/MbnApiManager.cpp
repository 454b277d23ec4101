#include "Network/Private/Mbn/MbnApiManager.h"

#include "Network/Device.h"
#include "System/Logger.h"

using namespace Platform::Mbn;
using Tovik::Network::Device;

template <typename T, Kind K>
Result MbnApiManager::EventsHandler<T, K>::Handle(const char* sink, const char* method, void (*react)(Device*))
{
    WithDevice([sink, method, react](Device* device) {
        TOVIK_LOG_INFO(sink << "::" << method << "()");
        if (react)
            react(device);
    });
    return Ok;
}

namespace {

template <typename S> void Store(Ptr<S>& member, Device* device)
{
    S* sink = new S;
    sink->AddRef();
    sink->SetDevice(device);
    member = Ptr<S>::Adopt(sink);
}

template <typename S> void DetachAndRelease(Ptr<S>& sink)
{
    if (sink)
        sink->Detach();
    sink.Reset();
}

// What the sinks do with the device.
void Refresh(Device* device) { device->Refresh(true); }

void Reopen(Device* device)
{
    device->TryClose();
    device->Refresh(true);
}

void RefreshState(Device* device) { device->RefreshDeviceState(); }

}

// --- the sinks ---

Result MbnApiManager::InterfaceManagerEventsHandler::OnInterfaceArrival(Interface*)
{
    return Handle("InterfaceManagerEventsHandler", "OnInterfaceArrival", Refresh);
}

Result MbnApiManager::InterfaceManagerEventsHandler::OnInterfaceRemoval(Interface*)
{
    return Handle("InterfaceManagerEventsHandler", "OnInterfaceRemoval", Refresh);
}

Result MbnApiManager::InterfaceEventsHandler::OnInterfaceCapabilityAvailable(Interface*)
{
    return Handle("InterfaceEventsHandler", "OnInterfaceCapabilityAvailable", Reopen);
}

Result MbnApiManager::InterfaceEventsHandler::OnSubscriberInformationChange(Interface*)
{
    return Handle("InterfaceEventsHandler", "OnSubscriberInformationChange", Reopen);
}

Result MbnApiManager::InterfaceEventsHandler::OnReadyStateChange(Interface*)
{
    return Handle("InterfaceEventsHandler", "OnReadyStateChange", RefreshState);
}

Result MbnApiManager::InterfaceEventsHandler::OnEmergencyModeChange(Interface*) { return Ok; }
Result MbnApiManager::InterfaceEventsHandler::OnHomeProviderAvailable(Interface*) { return Ok; }
Result MbnApiManager::InterfaceEventsHandler::OnPreferredProvidersChange(Interface*) { return Ok; }
Result MbnApiManager::InterfaceEventsHandler::OnSetPreferredProvidersComplete(Interface*, quint32, Result)
{
    return Ok;
}

Result MbnApiManager::InterfaceEventsHandler::OnScanNetworkComplete(Interface*, quint32, Result)
{
    return Handle("InterfaceEventsHandler", "OnScanNetworkComplete", nullptr);
}

Result MbnApiManager::RadioEventsHandler::OnRadioStateChange(Radio*)
{
    return Handle("RadioEventsHandler", "OnRadioStateChange", RefreshState);
}

Result MbnApiManager::RadioEventsHandler::OnSetSoftwareRadioStateComplete(Radio*, quint32, Result)
{
    return Handle("RadioEventsHandler", "OnSetSoftwareRadioStateComplete", nullptr);
}

Result MbnApiManager::ConnectionEventsHandler::OnConnectComplete(Connection*, quint32, Result)
{
    return Handle("ConnectionEventsHandler", "OnConnectComplete", RefreshState);
}

Result MbnApiManager::ConnectionEventsHandler::OnDisconnectComplete(Connection*, quint32, Result)
{
    return Handle("ConnectionEventsHandler", "OnDisconnectComplete", RefreshState);
}

Result MbnApiManager::ConnectionEventsHandler::OnConnectStateChange(Connection*)
{
    return Handle("ConnectionEventsHandler", "OnConnectStateChange", RefreshState);
}

Result MbnApiManager::ConnectionEventsHandler::OnVoiceCallStateChange(Connection*) { return Ok; }

// --- the manager ---

MbnApiManager::MbnApiManager()
    : interfaceManagerCookie_(0)
    , interfaceCookie_(0)
    , radioCookie_(0)
    , connectionCookie_(0)
{
}

MbnApiManager::~MbnApiManager()
{
    // A connection point that could not be unadvised may still call a sink: it must not reach
    // the device any more.
    DetachAndRelease(connectionSink_);
    DetachAndRelease(radioSink_);
    DetachAndRelease(interfaceSink_);
    DetachAndRelease(interfaceManagerSink_);
    connectionProfileManager_.Reset();
    connectionManager_.Reset();
    interfaceManager_.Reset();
}

bool MbnApiManager::Initialize(Device* device)
{
    if (!Succeeded(CreateInstance(InterfaceManagerClass, Kind::InterfaceManager, interfaceManager_.ReceiveAny()))
        || !Succeeded(CreateInstance(ConnectionManagerClass, Kind::ConnectionManager, connectionManager_.ReceiveAny()))
        || !Succeeded(CreateInstance(
            ConnectionProfileManagerClass, Kind::ConnectionProfileManager, connectionProfileManager_.ReceiveAny())))
        return false;
    Store(interfaceManagerSink_, device);
    Store(interfaceSink_, device);
    Store(radioSink_, device);
    Store(connectionSink_, device);
    return Advise(interfaceManager_.Get(), Kind::InterfaceManagerEvents, interfaceManagerSink_.Get(),
               &interfaceManagerCookie_)
        && Advise(interfaceManager_.Get(), Kind::InterfaceEvents, interfaceSink_.Get(), &interfaceCookie_)
        && Advise(interfaceManager_.Get(), Kind::RadioEvents, radioSink_.Get(), &radioCookie_)
        && Advise(connectionManager_.Get(), Kind::ConnectionEvents, connectionSink_.Get(), &connectionCookie_);
}

void MbnApiManager::Deinitialize()
{
    if (interfaceManager_) {
        Unadvise(interfaceManager_.Get(), Kind::InterfaceManagerEvents, interfaceManagerCookie_);
        Unadvise(interfaceManager_.Get(), Kind::InterfaceEvents, interfaceCookie_);
        Unadvise(interfaceManager_.Get(), Kind::RadioEvents, radioCookie_);
    }
    if (connectionManager_)
        Unadvise(connectionManager_.Get(), Kind::ConnectionEvents, connectionCookie_);
    // An event already on its way finishes before this returns; later ones are dropped.
    if (interfaceManagerSink_)
        interfaceManagerSink_->Detach();
    if (interfaceSink_)
        interfaceSink_->Detach();
    if (radioSink_)
        radioSink_->Detach();
    if (connectionSink_)
        connectionSink_->Detach();
}

bool MbnApiManager::Advise(Unknown* container, Kind events, Unknown* sink, quint32* cookie)
{
    Ptr<ConnectionPointContainer> points;
    Ptr<ConnectionPoint> point;
    return Succeeded(container->QueryInterface(Kind::ConnectionPointContainer, points.ReceiveAny()))
        && Succeeded(points->FindConnectionPoint(events, point.Receive())) && Succeeded(point->Advise(sink, cookie));
}

void MbnApiManager::Unadvise(Unknown* container, Kind events, quint32 cookie)
{
    Ptr<ConnectionPointContainer> points;
    Ptr<ConnectionPoint> point;
    if (Succeeded(container->QueryInterface(Kind::ConnectionPointContainer, points.ReceiveAny()))
        && Succeeded(points->FindConnectionPoint(events, point.Receive())))
        point->Unadvise(cookie);
}
