#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace Platform {
namespace Mbn {

// The operating system's Mobile Broadband object model, in our own small form: reference-counted
// objects asked for their interfaces by kind, managers created by class id, and event interfaces
// connected through connection points (advise and unadvise with a cookie). Only what the device
// back-end uses is declared.

using Result = qint32;
const Result Ok = 0;
const Result Fail = qint32(0x80004005);
const Result NoInterface = qint32(0x80004002);
const Result InvalidPointer = qint32(0x80004003);
const Result ClassNotRegistered = qint32(0x80040154);
const Result NotFound = qint32(0x80070490);
const Result NoConnection = qint32(0x80040200);
inline bool Succeeded(Result result) { return result >= 0; }

enum class Kind
{
    Unknown,
    InterfaceManager,
    ConnectionManager,
    ConnectionProfileManager,
    Interface,
    Radio,
    Signal,
    Registration,
    Connection,
    ConnectionPointContainer,
    ConnectionPoint,
    InterfaceManagerEvents,
    InterfaceEvents,
    RadioEvents,
    ConnectionEvents
};

// The managers' class ids.
extern const char* const InterfaceManagerClass;
extern const char* const ConnectionManagerClass;
extern const char* const ConnectionProfileManagerClass;

// Values as the stack reports them.
enum ReadyState : quint32
{
    ReadyOff = 0,
    ReadyInitialized = 1,
    ReadySimNotInserted = 2,
    ReadyBadSim = 3,
    ReadyFailure = 4,
    ReadyNotActivated = 5,
    ReadyDeviceLocked = 6,
    ReadyDeviceBlocked = 7
};
enum RadioState : quint32
{
    RadioOff = 0,
    RadioOn = 1
};
enum ActivationState : quint32
{
    ActivationNone = 0,
    ActivationActivated = 1,
    ActivationActivating = 2,
    ActivationDeactivated = 3,
    ActivationDeactivating = 4
};
enum RegisterState : quint32
{
    RegisterNone = 0,
    RegisterDeregistered = 1,
    RegisterSearching = 2,
    RegisterHome = 3,
    RegisterRoaming = 4,
    RegisterPartner = 5,
    RegisterDenied = 6
};
enum DataClass : quint32
{
    DataClassNone = 0,
    DataClassGprs = 0x1,
    DataClassEdge = 0x2,
    DataClassUmts = 0x4,
    DataClassHsdpa = 0x8,
    DataClassHsupa = 0x10,
    DataClassLte = 0x20,
    DataClassCustom = 0x80000000u
};
// Connect with a profile text that lives only for that connection.
const quint32 ConnectionModeTemporaryProfile = 1;

class Unknown
{
public:
    // InvalidPointer for a null out pointer; NoInterface (and null stored) for a kind the object lacks.
    virtual Result QueryInterface(Kind kind, void** object) = 0;
    virtual quint32 AddRef() = 0;
    virtual quint32 Release() = 0;

protected:
    virtual ~Unknown() = default;
};

// Holds one reference; releases it when it goes.
template <typename T> class Ptr
{
public:
    Ptr() = default;
    Ptr(const Ptr& other)
        : object_(other.object_)
    {
        if (object_)
            object_->AddRef();
    }
    ~Ptr() { Reset(); }
    Ptr& operator=(const Ptr& other)
    {
        if (other.object_)
            other.object_->AddRef();
        Reset();
        object_ = other.object_;
        return *this;
    }
    // Takes over a reference the caller already owns.
    static Ptr Adopt(T* object)
    {
        Ptr p;
        p.object_ = object;
        return p;
    }
    // An out pointer for a call that hands back a referenced object.
    T** Receive()
    {
        Reset();
        return &object_;
    }
    void** ReceiveAny() { return reinterpret_cast<void**>(Receive()); }
    void Reset()
    {
        if (object_)
            object_->Release();
        object_ = nullptr;
    }
    T* Get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

struct InterfaceCapability
{
    QString deviceId;
    QString manufacturer;
    QString model;
    QString firmwareInfo;
    quint32 dataClass = 0;
    QString customDataClass;
};

struct SubscriberInformation
{
    // Empty when the stack cannot tell.
    QString subscriberId;
    QString simIccId;
};

class Connection;

class Interface : public Unknown
{
public:
    virtual Result GetInterfaceId(QString* id) = 0;
    virtual Result GetInterfaceCapability(InterfaceCapability* capability) = 0;
    virtual Result GetSubscriberInformation(SubscriberInformation* information) = 0;
    virtual Result GetReadyState(quint32* state) = 0;
    virtual Result GetConnection(Connection** connection) = 0;
    virtual Result ScanNetwork(quint32* requestId) = 0;
};

class Radio : public Unknown
{
public:
    virtual Result GetHardwareRadioState(quint32* state) = 0;
    virtual Result GetSoftwareRadioState(quint32* state) = 0;
    virtual Result SetSoftwareRadioState(quint32 state, quint32* requestId) = 0;
};

class Signal : public Unknown
{
public:
    // 0 to 31 in steps of 2 dBm from -113 dBm; 99 unknown.
    virtual Result GetSignalStrength(quint32* strength) = 0;
};

class Registration : public Unknown
{
public:
    virtual Result GetRegisterState(quint32* state) = 0;
    virtual Result GetProviderId(QString* id) = 0;
    virtual Result GetProviderName(QString* name) = 0;
    virtual Result GetCurrentDataClass(quint32* dataClass) = 0;
    virtual Result GetAvailableDataClasses(quint32* dataClasses) = 0;
};

class Connection : public Unknown
{
public:
    virtual Result Connect(quint32 mode, const QString& profile, quint32* requestId) = 0;
    virtual Result Disconnect(quint32* requestId) = 0;
    virtual Result GetConnectionState(quint32* activationState, QString* profileName) = 0;
};

class InterfaceManager : public Unknown
{
public:
    virtual Result GetInterface(const QString& id, Interface** object) = 0;
    // Every element holds a reference that the caller releases.
    virtual Result GetInterfaces(QList<Interface*>* interfaces) = 0;
};

class ConnectionManager : public Unknown
{
};

class ConnectionProfileManager : public Unknown
{
};

class ConnectionPoint : public Unknown
{
public:
    virtual Result Advise(Unknown* sink, quint32* cookie) = 0;
    virtual Result Unadvise(quint32 cookie) = 0;
};

class ConnectionPointContainer : public Unknown
{
public:
    virtual Result FindConnectionPoint(Kind events, ConnectionPoint** point) = 0;
};

class InterfaceManagerEvents : public Unknown
{
public:
    virtual Result OnInterfaceArrival(Interface* object) = 0;
    virtual Result OnInterfaceRemoval(Interface* object) = 0;
};

class InterfaceEvents : public Unknown
{
public:
    virtual Result OnInterfaceCapabilityAvailable(Interface* object) = 0;
    virtual Result OnSubscriberInformationChange(Interface* object) = 0;
    virtual Result OnReadyStateChange(Interface* object) = 0;
    virtual Result OnEmergencyModeChange(Interface* object) = 0;
    virtual Result OnHomeProviderAvailable(Interface* object) = 0;
    virtual Result OnPreferredProvidersChange(Interface* object) = 0;
    virtual Result OnSetPreferredProvidersComplete(Interface* object, quint32 requestId, Result status) = 0;
    virtual Result OnScanNetworkComplete(Interface* object, quint32 requestId, Result status) = 0;
};

class RadioEvents : public Unknown
{
public:
    virtual Result OnRadioStateChange(Radio* object) = 0;
    virtual Result OnSetSoftwareRadioStateComplete(Radio* object, quint32 requestId, Result status) = 0;
};

class ConnectionEvents : public Unknown
{
public:
    virtual Result OnConnectComplete(Connection* object, quint32 requestId, Result status) = 0;
    virtual Result OnDisconnectComplete(Connection* object, quint32 requestId, Result status) = 0;
    virtual Result OnConnectStateChange(Connection* object) = 0;
    virtual Result OnVoiceCallStateChange(Connection* object) = 0;
};

// Prepares the calling thread for the object model.
Result InitializeThread();
// Creates a manager by class id and asks it for kind; ClassNotRegistered where the machine has no
// Mobile Broadband stack (this machine's own back-end has none).
Result CreateInstance(const char* classId, Kind kind, void** object);

// By default the stack is simulated when the run-time root holds Simulated::Folder(), and the
// machine's otherwise; these force one back-end for the process.
void UseSimulated();
void UseMachine();
bool IsSimulated();
// Back-end chosen by the root and an empty simulated stack, as a new process starts.
void ResetBackEnd();

// The simulated stack: modems that tests and the demo put in and drive. Its events are delivered
// on a thread of its own, as the system's would be, to the sinks advised at the moment of delivery.
namespace Simulated {

struct InterfaceState
{
    QString id;
    quint32 readyState = ReadyInitialized;
    quint32 hardwareRadio = RadioOn;
    quint32 softwareRadio = RadioOn;
    quint32 signalStrength = 20;
    quint32 registerState = RegisterHome;
    QString providerId;
    QString providerName;
    quint32 currentDataClass = DataClassNone;
    quint32 availableDataClasses = DataClassNone;
    quint32 activation = ActivationDeactivated;
    // What a connect request ends in.
    quint32 connectOutcome = ActivationActivated;
    InterfaceCapability capability;
    SubscriberInformation subscriber;
};

// The folder of modem files under the root: one "<name>.modem" file of key=value lines per modem
// (id, ready, hardwareRadio, softwareRadio, signal, register, providerId, providerName,
// currentDataClass, availableDataClasses, activation, connectOutcome, deviceId, manufacturer, model,
// firmware, dataClass, customDataClass, subscriberId, iccid; numbers in decimal or 0x hex). When the
// stack is simulated because the folder exists, it reads the files at its first use and again
// every second, so the demo drives the modems by rewriting them.
QString Folder();
// Reads the folder now and announces what changed: arrivals, removals, and for a changed modem its
// ready-state, radio and connection events. False when there is no folder.
bool Reload();

// Adds a modem and announces its arrival; replaces one with the same id.
void AddInterface(const InterfaceState& state);
// Takes it away and announces the removal.
void RemoveInterface(const QString& id);
// Changes a modem without an event (false when there is none with the id).
bool Update(const QString& id, const std::function<void(InterfaceState&)>& change);
bool Read(const QString& id, InterfaceState* state);
// Announces a change through the events the system raises for it.
void RaiseReadyStateChange(const QString& id);
void RaiseRadioStateChange(const QString& id);
void RaiseConnectStateChange(const QString& id);
void RaiseCapabilityAvailable(const QString& id);
void RaiseSubscriberInformationChange(const QString& id);
// Makes every call of that name ("GetReadyState", "Advise", "CreateInstance", ...) answer result;
// Ok takes the failure away.
void FailCall(const QString& name, Result result);
// The profile text of the last connect request on the modem.
QString LastProfile(const QString& id);
// Sinks advised on the connection point of the events kind.
int AdvisedCount(Kind events);
// Objects of the stack that are still referenced by someone.
int LiveObjects();
// Waits until every event raised so far has been delivered.
bool WaitIdle(int timeoutMs = 10000);
// Back to an empty stack with no failures; sinks still advised are let go.
void Reset();

}

}
}
