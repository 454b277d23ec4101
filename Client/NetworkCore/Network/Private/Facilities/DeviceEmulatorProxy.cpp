/*
 * Keeps the single link to the device emulator and moves calls both ways over it. TryConnect
 * builds the proxy and publishes it in instance_ under SyncRoot; the protocol's disposal or
 * TryDisconnect takes it out again, and whichever empties instance_ tells the subscriber, after
 * the lock is released. Incoming calls are matched by the names InitCallbacks registers; values
 * from the shared lists pass Admit, which bounds or refuses some of them, and HandOn gives them to
 * the emulated device if one exists. Outgoing calls go by name through the remote invoker.
 */
#include "Network/Private/Facilities/DeviceEmulatorProxy.h"

#include "Communication/PipeProtocol.h"
#include "Network/Private/Emulated/EmulatedDevice.h"
#include "Network/Private/Emulated/EmulatedWifiDevice.h"
#include "Network/Private/SystemNames.h"
#include "Platform/Sessions.h"
#include "System/Logger.h"
#include "System/Type.h"

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

QSharedPointer<DeviceEmulatorProxy> DeviceEmulatorProxy::instance_;
System::CriticalSection DeviceEmulatorProxy::SyncRoot;

namespace {

// What a real device can report: the emulator's values are held to the same ranges at the link.
struct ValueRange
{
    const char* name;
    double low;
    double high;
};

// Looked up by the name the handler macros stringize, so an entry must be spelled exactly like its
// value; a value without an entry passes as it came.
const ValueRange kValueRanges[] = {
    {"BatteryLevel", 0, 100},
    {"SignalQuality", -20, 100},
    {"SignalStrength", -150, 0},
    {"ReferenceSignalQuality", -30, 30},
    {"ReferenceSignalStrength", -150, 0},
    {"WifiSignalStrength", -150, 0},
    {"TransmitPower", -50, 50},
    {"DownloadSpeed", 0, 10000000000.0},
    {"UploadSpeed", 0, 10000000000.0},
    {"WifiDownloadSpeed", 0, 10000000000.0},
    {"WifiUploadSpeed", 0, 10000000000.0},
};

// Corrects and never refuses: a BatteryLevel of 130 goes on as 100 and one of -5 as 0, each with a
// warning. The result is true even for a name that has no range.
template <typename T> bool Clamp(const char* name, T& value)
{
    for (const ValueRange& range : kValueRanges) {
        if (qstrcmp(range.name, name) != 0)
            continue;
        const T bounded = static_cast<T>(qBound(range.low, static_cast<double>(value), range.high));
        if (bounded != value)
            TOVIK_LOG_WARN(
                "DeviceEmulatorProxy: " << name << " = " << value << " is out of range, taken as " << bounded);
        value = bounded;
    }
    return true;
}

bool Admit(const char* name, int& value) { return Clamp(name, value); }
bool Admit(const char* name, double& value) { return Clamp(name, value); }

bool Admit(const char* name, DEVICE_CONNECTION_MODE& value)
{
    // A number outside the enum has no nearest sensible mode, so it is refused rather than
    // bounded; the false result keeps the handler from calling the device.
    if (value >= DEVICE_CONNECTION_MODE_Unknown && value <= DEVICE_CONNECTION_MODE_Ethernet)
        return true;
    TOVIK_LOG_WARN("DeviceEmulatorProxy: " << name << " = " << int(value) << " is no connection mode; refused");
    return false;
}

// Overload resolution prefers the plain functions above for int, double and the connection mode;
// all other types land here unchecked, so a new type that needs a limit needs its own overload.
template <typename T> bool Admit(const char*, T&) { return true; }

const QString kClassName = QStringLiteral("DeviceEmulatorProxy");

// The emulator answers for this user only, or is the superuser's: another user's program could
// otherwise play the modem and read what the devices report.
bool IsTrustedServer(Communication::Protocol& protocol)
{
    // Only a stream protocol can name the user at the other end; any other kind is turned down, as
    // is a stream whose credentials could not be read.
    auto* stream = dynamic_cast<Communication::StreamProtocol*>(&protocol);
    if (!stream)
        return false;
    const Platform::PeerCredentials peer = stream->GetPeerCredentials();
    if (!peer.valid)
        return false;
    if (peer.uid == 0 || peer.uid == Platform::Sessions::CurrentUserId())
        return true;
    TOVIK_LOG_WARN(kClassName << ": The Device Emulator runs as another user (" << peer.uid << "), not connected");
    return false;
}

}

DeviceEmulatorProxy::DeviceEmulatorProxy(const Delegate<void()>& disposed)
    : disposed_(disposed)
{
}

DeviceEmulatorProxy::~DeviceEmulatorProxy()
{
    // Closed here, while this object is whole: the receiving thread may still be in a callback or in
    // the disposal routine, and the protocol's destructor waits for it.
    if (protocol_)
        protocol_->SetDisposedDelegate(Delegate<void()>());
    // The delegate is emptied before this, otherwise closing the link could call
    // ProtocolDisposedRoutine on an object already in its destructor.
    SetProtocol(QSharedPointer<Communication::Protocol>());
    protocol_.reset();
    disposed_ = Delegate<void()>();
}

bool DeviceEmulatorProxy::TryConnect(
    const QString& pipeName, const QString& productVersion, const Delegate<void()>& disposed)
{
    QSharedPointer<Communication::RemoteAsyncResult<void>> result;
    {
        Lock lock(SyncRoot);
        // An existing link counts as success; the pipe name, version and delegate of this call are
        // then not used.
        if (instance_)
            return true;
        QSharedPointer<Communication::Protocol> protocol = Communication::PipeProtocol::Connect(pipeName);
        if (!protocol || !IsTrustedServer(*protocol))
            return false;
        QSharedPointer<DeviceEmulatorProxy> proxy(new DeviceEmulatorProxy(disposed));
        proxy->protocol_ = protocol;
        // Set before Start, so a link that ends at once is still noticed. The delegate holds a
        // bare pointer, which is why the destructor must clear it.
        protocol->SetDisposedDelegate(Delegate<void()>(proxy.data(), &DeviceEmulatorProxy::ProtocolDisposedRoutine));
        proxy->SetProtocol(protocol);
        protocol->Start();
        // Start comes first, but SyncRoot is still held: a disposal on another thread waits in
        // ProtocolDisposedRoutine and then finds this proxy in instance_.
        instance_ = proxy;
        result = instance_->BeginInvoke_InitializeConnection(productVersion);
    }
    // Looks only at whether the first request was sent; the emulator's answer to it is not
    // awaited.
    if (result && result->sent) {
        TOVIK_LOG_INFO(kClassName << ": Connected to the Device Emulator");
        return true;
    }
    return false;
}

void DeviceEmulatorProxy::AnnounceDisconnected(const QSharedPointer<DeviceEmulatorProxy>& proxy)
{
    if (!proxy)
        return;
    TOVIK_LOG_INFO(System::Type::GetShortName(*proxy) << ": Disconnected from the Device Emulator");
    if (!proxy->disposed_.IsEmpty())
        proxy->disposed_();
}

void DeviceEmulatorProxy::ProtocolDisposedRoutine()
{
    QSharedPointer<DeviceEmulatorProxy> proxy;
    {
        Lock guard(SyncRoot);
        // Nothing is announced if TryDisconnect was quicker or another link has taken the place,
        // so one link ends with one announcement.
        if (instance_.data() == this)
            proxy.swap(instance_);
    }
    AnnounceDisconnected(proxy);
}

void DeviceEmulatorProxy::TryDisconnect()
{
    QSharedPointer<DeviceEmulatorProxy> proxy;
    {
        Lock lock(SyncRoot);
        // The swap leaves instance_ null under the lock; the proxy itself is destroyed later, when
        // this reference and those handed out by GetInstance are gone.
        proxy.swap(instance_);
    }
    AnnounceDisconnected(proxy);
}

QSharedPointer<DeviceEmulatorProxy> DeviceEmulatorProxy::GetInstance()
{
    Lock lock(SyncRoot);
    return instance_;
}

// --- operations sent to the emulator ---

QSharedPointer<Communication::RemoteAsyncResult<void>> DeviceEmulatorProxy::BeginInvoke_InitializeConnection(
    const QString& productVersion)
{
    return BeginInvoke<void>(QStringLiteral("InitializeConnection"), productVersion);
}

void DeviceEmulatorProxy::InvokeAsync_RefreshConfiguration(bool force)
{
    InvokeAsync(QStringLiteral("RefreshConfiguration"), force);
}

// The method name after InvokeAsync_ is also the name sent to the emulator, so renaming one here
// changes the protocol.
#define DEVICE_EMULATOR_PROXY_SEND(Name)                                                                               \
    void DeviceEmulatorProxy::InvokeAsync_##Name(const QString& value) { InvokeAsync(QStringLiteral(#Name), value); }
DEVICE_EMULATOR_PROXY_SEND(SetMainState)
DEVICE_EMULATOR_PROXY_SEND(SetLedState)
DEVICE_EMULATOR_PROXY_SEND(SetPasswordProtectionEnabled)
DEVICE_EMULATOR_PROXY_SEND(SetPin)
DEVICE_EMULATOR_PROXY_SEND(SetPinTries)
DEVICE_EMULATOR_PROXY_SEND(SetPukTries)
DEVICE_EMULATOR_PROXY_SEND(SetCardUnlockTries)
DEVICE_EMULATOR_PROXY_SEND(MessagesLog)
DEVICE_EMULATOR_PROXY_SEND(MessagesRawLog)
DEVICE_EMULATOR_PROXY_SEND(SetWifiState)
#undef DEVICE_EMULATOR_PROXY_SEND

// --- callbacks of the emulator ---

void DeviceEmulatorProxy::InitCallbacks()
{
#define DEVICE_EMULATOR_PROXY_REGISTER(Name, Type, Initial)                                                            \
    RegisterCallback(QStringLiteral(#Name "_ValueChanged"), nullptr, &DeviceEmulatorProxy::Name##_ValueChanged);
    EMULATED_DEVICE_PLAIN_VALUES(DEVICE_EMULATOR_PROXY_REGISTER)
    EMULATED_DEVICE_HANDLED_VALUES(DEVICE_EMULATOR_PROXY_REGISTER)
    EMULATED_WIFI_PLAIN_VALUES(DEVICE_EMULATOR_PROXY_REGISTER)
    EMULATED_WIFI_HANDLED_VALUES(DEVICE_EMULATOR_PROXY_REGISTER)
    DEVICE_EMULATOR_PROXY_REGISTER(SupportsExclusiveDevices, bool, false)
#undef DEVICE_EMULATOR_PROXY_REGISTER
    RegisterCallback(QStringLiteral("DoHardReset"), nullptr, &DeviceEmulatorProxy::DoHardReset);
    RegisterCallback(QStringLiteral("UssdReceived"), nullptr, &DeviceEmulatorProxy::UssdReceived);
    RegisterCallback(QStringLiteral("SmsReceived"), nullptr, &DeviceEmulatorProxy::SmsReceived);
    RegisterCallback(QStringLiteral("RawSmsPduReceived"), nullptr, &DeviceEmulatorProxy::RawSmsPduReceived);
}

namespace {

// Hands a value or an event on to the emulated device of that class, when there is one.
template <typename D, typename... P, typename... V> void HandOn(void (D::*member)(P...), const V&... values)
{
    // The member pointer decides whose GetInstance is asked. Without a device the value is
    // dropped, not kept for one that appears later.
    if (D* device = D::GetInstance())
        (device->*member)(values...);
}

}

// Admit takes the value by reference, so the device gets the bounded value, not the one received.
#define DEVICE_EMULATOR_PROXY_TO(Device, Name, Type)                                                                   \
    void DeviceEmulatorProxy::Name##_ValueChanged(Type value)                                                          \
    {                                                                                                                  \
        if (Admit(#Name, value))                                                                                       \
            HandOn(&Device::Name##_ValueChanged, value);                                                               \
    }
#define DEVICE_EMULATOR_PROXY_TO_DEVICE(Name, Type, Initial) DEVICE_EMULATOR_PROXY_TO(EmulatedDevice, Name, Type)
#define DEVICE_EMULATOR_PROXY_TO_WIFI(Name, Type, Initial) DEVICE_EMULATOR_PROXY_TO(EmulatedWifiDevice, Name, Type)
EMULATED_DEVICE_PLAIN_VALUES(DEVICE_EMULATOR_PROXY_TO_DEVICE)
EMULATED_DEVICE_HANDLED_VALUES(DEVICE_EMULATOR_PROXY_TO_DEVICE)
EMULATED_WIFI_PLAIN_VALUES(DEVICE_EMULATOR_PROXY_TO_WIFI)
EMULATED_WIFI_HANDLED_VALUES(DEVICE_EMULATOR_PROXY_TO_WIFI)
#undef DEVICE_EMULATOR_PROXY_TO_WIFI
#undef DEVICE_EMULATOR_PROXY_TO_DEVICE
#undef DEVICE_EMULATOR_PROXY_TO

void DeviceEmulatorProxy::SupportsExclusiveDevices_ValueChanged(bool value)
{
    // Registered and handed on by hand, once to each device, because a list entry would reach only
    // one of them.
    HandOn(&EmulatedDevice::SupportsExclusiveDevices_ValueChanged, value);
    HandOn(&EmulatedWifiDevice::SupportsExclusiveDevices_ValueChanged, value);
}

void DeviceEmulatorProxy::DoHardReset() { HandOn(&EmulatedDevice::DoHardReset); }
void DeviceEmulatorProxy::UssdReceived() { HandOn(&EmulatedDevice::UssdReceived); }
void DeviceEmulatorProxy::SmsReceived(QString address, QString content)
{
    HandOn(&EmulatedDevice::SmsReceived, address, content);
}
void DeviceEmulatorProxy::RawSmsPduReceived(QString pdu) { HandOn(&EmulatedDevice::RawSmsPduReceived, pdu); }
}
}
}
}
