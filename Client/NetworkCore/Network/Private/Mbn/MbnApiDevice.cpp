#include "Network/Private/Mbn/MbnApiDevice.h"

#include "Network/IpHelper.h"
#include "Network/Private/DeviceFactories.h"
#include "Network/Private/DeviceInstance.h"
#include "Network/Private/Mbn/MbnApiManager.h"
#include "Network/Private/SystemNames.h"
#include "System/Assert.h"
#include "System/Logger.h"
#include "System/StringBuilder.h"
#include "System/StringUtils.h"

#include <memory>
#include <mutex>

namespace Tovik {
namespace Network {
namespace Private {

using namespace Platform::Mbn;

namespace {

// The one manager of the process. Users take a copy, so Deinitialize can let it go while a call
// on another thread still finishes with it.
std::mutex managerLock;
std::shared_ptr<MbnApiManager> currentManager;

std::shared_ptr<MbnApiManager> Manager()
{
    std::lock_guard<std::mutex> guard(managerLock);
    return currentManager;
}

std::shared_ptr<MbnApiManager> ReplaceManager(std::shared_ptr<MbnApiManager> manager)
{
    std::lock_guard<std::mutex> guard(managerLock);
    currentManager.swap(manager);
    return manager;
}

const bool registered = DeviceFactories::Register(
    DEVICE_KIND_Mbn, [](DeviceManager* manager) -> Device* { return MbnApiDevice::CreateInstance(manager); });

template <typename T> Ptr<T> Query(Unknown* object, Kind kind)
{
    Ptr<T> result;
    if (object && !Succeeded(object->QueryInterface(kind, result.ReceiveAny())))
        result.Reset();
    return result;
}

// The modem's interface object, when there is a manager and an id.
Ptr<Interface> FindInterface(const QString& id)
{
    Ptr<Interface> object;
    const std::shared_ptr<MbnApiManager> manager = Manager();
    if (id.isEmpty() || !manager || !manager->GetInterfaceManager())
        return object;
    if (!Succeeded(manager->GetInterfaceManager()->GetInterface(id, object.Receive())))
        object.Reset();
    return object;
}

// The face of the modem's interface object that kind names, when both are there.
template <typename T> Ptr<T> QueryInterfacePart(const QString& id, Kind kind)
{
    return Query<T>(FindInterface(id).Get(), kind);
}

int StrengthInDbm(quint32 value) { return 2 * int(value) - 113; }

// One element of the profile text; it closes itself as "/>" when nothing was written inside.
class XmlElementScope
{
public:
    XmlElementScope(
        System::StringBuilder& builder, const char* name, bool hasChildren, const QString& attributes = QString())
        : builder_(builder)
        , name_(name)
        , hasChildren_(hasChildren)
    {
        builder_ << "<" << name;
        if (!attributes.isEmpty())
            builder_ << " " << attributes;
        position_ = builder_.GetLength();
        builder_ << ">";
        if (hasChildren_) {
            builder_.WriteLine();
            builder_.IncreaseIndentation();
        }
        started_ = builder_.GetLength();
    }
    ~XmlElementScope()
    {
        if (hasChildren_)
            builder_.DecreaseIndentation();
        if (builder_.GetLength() == started_) {
            builder_.Remove(position_, builder_.GetLength() - position_);
            builder_ << "/>";
        } else {
            builder_ << "</" << name_ << ">";
        }
        builder_.WriteLine();
    }
    void Text(const QString& text) { builder_ << System::StringUtils::EscapeMarkup(text); }

private:
    System::StringBuilder& builder_;
    const char* name_;
    bool hasChildren_;
    int position_ = 0;
    int started_ = 0;
};

void TextElement(System::StringBuilder& builder, const char* name, const QString& text)
{
    XmlElementScope element(builder, name, false);
    element.Text(text);
}

const char* const kProfileNamespace = "http://www.microsoft.com/networking/WWAN/profile/v1";

}

MbnApiDevice::MbnApiDevice(DeviceManager* manager)
    : Device(manager)
    , isInitialized_(false)
{
}

MbnApiDevice::~MbnApiDevice()
{
    DeviceInstance<MbnApiDevice>::Forget(this);
    // Nothing of the stack may call into this object once it goes.
    const std::shared_ptr<MbnApiManager> manager = ReplaceManager(nullptr);
    if (manager)
        manager->Deinitialize();
    Device::Deinitialize();
}

Device* MbnApiDevice::CreateInstance(DeviceManager* manager)
{
    return DeviceInstance<MbnApiDevice>::Create([&] { return new MbnApiDevice(manager); });
}

DEVICE_KIND MbnApiDevice::GetKind() const { return DEVICE_KIND_Mbn; }
bool MbnApiDevice::IsInitialized() const { return isInitialized_.load(); }
void MbnApiDevice::SetInitialized(bool initialized) { isInitialized_.store(initialized); }
System::DateTime MbnApiDevice::GetConnectedTime() { return System::DateTime::Now(); }
bool MbnApiDevice::IsReadyToConnectSupported() const { return true; }
bool MbnApiDevice::IsManualScanSupported() const { return true; }
bool MbnApiDevice::Is3gppFeaturesSupported() const { return true; }
void MbnApiDevice::UpdateNetworkStatisticsPasswordProtectionMode(NetworkStatistics&) { }
void MbnApiDevice::UpdateNetworkStatisticsPasswordsTriesRemained(NetworkStatistics&) { }
// The stack offers no messages and no PIN requests here: requests are dropped without an answer.
void MbnApiDevice::SendMessageW(const MessagePointer&) { }
void MbnApiDevice::SetConnectionModePreference(DEVICE_CONNECTION_MODE_PREFERENCE) { }
void MbnApiDevice::EnterPassword(const QString&) { }
void MbnApiDevice::ResetPassword(const QString&, const QString&) { }
void MbnApiDevice::ChangePassword(const QString&, const QString&) { }
void MbnApiDevice::EnablePassword(const QString&) { }
void MbnApiDevice::DisablePassword(const QString&) { }
void MbnApiDevice::EnterCardUnlockCode(const QString&) { }

QString MbnApiDevice::GetInterfaceId() const
{
    Lock lock(GetDeviceLock());
    return interfaceId_;
}

void MbnApiDevice::Initialize()
{
    SetInitialized(false);
    if (!Succeeded(InitializeThread()))
        return;
    auto manager = std::make_shared<MbnApiManager>();
    const std::shared_ptr<MbnApiManager> previous = ReplaceManager(manager);
    if (previous)
        previous->Deinitialize();
    if (manager->Initialize(this))
        SetInitialized(true);
}

void MbnApiDevice::Deinitialize()
{
    Device::Deinitialize();
    const std::shared_ptr<MbnApiManager> manager = ReplaceManager(nullptr);
    if (manager)
        manager->Deinitialize();
}

void MbnApiDevice::Start()
{
    Device::Start();
    Lock lock(GetDeviceLock());
    SetStarted(true);
}

void MbnApiDevice::Refresh(bool)
{
    if (!IsInitialized())
        return;
    const QSharedPointer<System::SingleThreadSynchronizeInvoke> worker = GetWorker();
    if (worker)
        worker->Invoke(Delegate<void()>(this, &MbnApiDevice::Invoker_Refresh));
}

void MbnApiDevice::Invoker_Refresh()
{
    TOVIK_LOG_INFO(ShortName() << "::Invoker_Refresh()");
    const std::shared_ptr<MbnApiManager> manager = Manager();
    if (!manager || !manager->GetInterfaceManager())
        return;
    QList<Interface*> interfaces;
    if (!Succeeded(manager->GetInterfaceManager()->GetInterfaces(&interfaces))) {
        TryClose();
        return;
    }
    const QString current = GetInterfaceId();
    QString found;
    for (Interface* object : interfaces) {
        QString id;
        if (!object || !Succeeded(object->GetInterfaceId(&id)))
            continue;
        found = id;
        if (!current.isEmpty() ? found.compare(current, Qt::CaseInsensitive) == 0 : !found.isEmpty())
            break;
    }
    for (Interface* object : interfaces)
        if (object)
            object->Release();
    if (!current.isEmpty() && found.compare(current, Qt::CaseInsensitive) != 0)
        TryClose();
    if (!found.isEmpty()) {
        {
            Lock lock(GetDeviceLock());
            interfaceId_ = found;
        }
        InitializeAttachedDevice();
        OnDeviceStateChanged(Invoker_RetrieveDeviceState());
    }
}

bool MbnApiDevice::TryClose()
{
    if (!IsInitialized())
        return false;
    DEVICE_STATE state;
    {
        Lock lock(GetDeviceLock());
        if (interfaceId_.isEmpty())
            return false;
        interfaceId_.clear();
        state = GetDeviceState();
        if (state != DEVICE_STATE_PermissionDenied) {
            state = DEVICE_STATE_Absent;
            SetDeviceInfo(DeviceInfo());
        }
        SetDeviceState(state);
    }
    OnDeviceStateChanged(state);
    return true;
}

DEVICE_STATE MbnApiDevice::StateOfInitializedInterface(DEVICE_STATE stored, Interface* object)
{
    const Ptr<Radio> radio = Query<Radio>(object, Kind::Radio);
    quint32 hardware = RadioOff;
    quint32 software = RadioOff;
    if (!radio || !Succeeded(radio->GetHardwareRadioState(&hardware))
        || !Succeeded(radio->GetSoftwareRadioState(&software)))
        return DEVICE_STATE_Absent;
    if (hardware == RadioOff)
        return DEVICE_STATE_HardwareOff;
    if (software == RadioOff)
        return DEVICE_STATE_SoftwareOff;
    Ptr<Connection> connection;
    quint32 activation = ActivationNone;
    QString profileName;
    if (!Succeeded(object->GetConnection(connection.Receive()))
        || !Succeeded(connection->GetConnectionState(&activation, &profileName)))
        return stored;
    switch (activation) {
    case ActivationNone:
        return stored;
    case ActivationActivated:
        return DEVICE_STATE_Connected;
    case ActivationActivating:
        return DEVICE_STATE_Connecting;
    case ActivationDeactivated:
    case ActivationDeactivating:
        return DEVICE_STATE_Scanning;
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(activation);
        return stored;
    }
}

DEVICE_STATE MbnApiDevice::Invoker_RetrieveDeviceState()
{
    const QString id = GetInterfaceId();
    if (!IsInitialized() || id.isEmpty())
        return DEVICE_STATE_Absent;
    const DEVICE_STATE stored = GetDeviceState();
    const Ptr<Interface> object = FindInterface(id);
    quint32 ready = ReadyOff;
    DEVICE_STATE result = stored;
    if (object && Succeeded(object->GetReadyState(&ready))) {
        switch (ready) {
        case ReadyOff:
        case ReadyNotActivated:
            result = DEVICE_STATE_Absent;
            break;
        case ReadyInitialized:
            result = StateOfInitializedInterface(stored, object.Get());
            break;
        case ReadySimNotInserted:
            result = DEVICE_STATE_SimAbsent;
            break;
        case ReadyBadSim:
            result = DEVICE_STATE_CardUnlockCodeRequired;
            break;
        case ReadyFailure:
            break;
        case ReadyDeviceLocked:
            result = DEVICE_STATE_PasswordRequired;
            break;
        case ReadyDeviceBlocked:
            result = DEVICE_STATE_PasswordResetRequired;
            break;
        default:
            TOVIK_UNEXPECTED_SWITCH_VALUE(ready);
            break;
        }
    }
    SetDeviceState(result);
    if (result == DEVICE_STATE_Scanning)
        ReportScanning(object.Get());
    return result;
}

void MbnApiDevice::ReportScanning(Interface* object)
{
    const Ptr<Signal> signal = Query<Signal>(object, Kind::Signal);
    const Ptr<Registration> registration = Query<Registration>(object, Kind::Registration);
    quint32 strength = 0;
    QString provider;
    if (signal && registration && Succeeded(signal->GetSignalStrength(&strength)) && strength < 32
        && Succeeded(registration->GetProviderName(&provider))) {
        const int dbm = StrengthInDbm(strength);
        if (TryRaiseOnScanningSucceeded(provider.trimmed(), QStringLiteral("AAA"), 0, dbm, 0.0, 0,
                CalculateSignalQualityPercentBySignalStrength(dbm)))
            return;
    }
    OnScanningFailed();
}

void MbnApiDevice::StartScanning()
{
    if (!IsInitialized())
        return;
    const Ptr<Interface> object = FindInterface(GetInterfaceId());
    quint32 request = 0;
    if (object)
        object->ScanNetwork(&request);
}

void MbnApiDevice::StartConnecting(const QString&)
{
    Ptr<Interface> object;
    Ptr<Connection> connection;
    if (IsInitialized())
        object = FindInterface(GetInterfaceId());
    if (!object || !Succeeded(object->GetConnection(connection.Receive())) || !connection) {
        OnConnectionFailed(QString());
        return;
    }
    QString profile;
    {
        Lock lock(GetDeviceLock());
        const NetworkProfile network = GetNetworkProfile();
        profile =
            BuildProfile(GetDeviceInfo().GetImsi(), network.GetApn(), network.GetUserName(), network.GetPassword());
    }
    quint32 request = 0;
    if (!Succeeded(connection->Connect(ConnectionModeTemporaryProfile, profile, &request)))
        OnConnectionFailed(QString());
}

bool MbnApiDevice::StartDisconnecting()
{
    if (!IsInitialized())
        return false;
    const Ptr<Interface> object = FindInterface(GetInterfaceId());
    Ptr<Connection> connection;
    quint32 request = 0;
    return object && Succeeded(object->GetConnection(connection.Receive())) && connection
        && Succeeded(connection->Disconnect(&request));
}

namespace {

bool SetRadio(const QString& id, quint32 state)
{
    const Ptr<Radio> radio = QueryInterfacePart<Radio>(id, Kind::Radio);
    quint32 request = 0;
    return radio && Succeeded(radio->SetSoftwareRadioState(state, &request));
}

}

bool MbnApiDevice::TurnOn() { return IsInitialized() && SetRadio(GetInterfaceId(), RadioOn); }
bool MbnApiDevice::TurnOff() { return IsInitialized() && SetRadio(GetInterfaceId(), RadioOff); }

void MbnApiDevice::UpdateNetworkStatisticsSignal(NetworkStatistics& statistics)
{
    if (!DeviceStateHelper::IsDeviceInitialized(GetDeviceState()))
        return;
    const Ptr<Signal> signal = QueryInterfacePart<Signal>(GetInterfaceId(), Kind::Signal);
    quint32 strength = 0;
    if (!signal || !Succeeded(signal->GetSignalStrength(&strength)) || strength >= 32)
        return;
    const int dbm = StrengthInDbm(strength);
    statistics.UpdateSignal(
        QStringLiteral("AAA"), 0, 127, dbm, CalculateSignalQualityPercentBySignalStrength(dbm), 44.0);
}

void MbnApiDevice::UpdateNetworkStatisticsTraffic(NetworkStatistics& statistics)
{
    const QString id = GetInterfaceId();
    if (!DeviceStateHelper::IsDeviceInitialized(GetDeviceState()) || id.isEmpty())
        return;
    qint64 received = 0;
    qint64 sent = 0;
    if (IpHelper::TryRetrieveTrafficByAdapterId(id, received, sent))
        statistics.UpdateTraffic(received, sent);
}

void MbnApiDevice::UpdateNetworkStatisticsConnectionMode(NetworkStatistics& statistics)
{
    if (!DeviceStateHelper::IsDeviceInitialized(GetDeviceState()))
        return;
    const Ptr<Registration> registration = QueryInterfacePart<Registration>(GetInterfaceId(), Kind::Registration);
    quint32 current = 0;
    quint32 available = 0;
    quint32 state = 0;
    if (registration && Succeeded(registration->GetCurrentDataClass(&current))
        && Succeeded(registration->GetAvailableDataClasses(&available))
        && Succeeded(registration->GetRegisterState(&state)))
        statistics.UpdateConnectionMode(ConnectionModeOf(current, available), DEVICE_CONNECTION_MODE_PREFERENCE_Unknown,
            RegistrationStatusOf(state));
}

void MbnApiDevice::UpdateNetworkStatisticsNetworkName(NetworkStatistics& statistics)
{
    const QString id = GetInterfaceId();
    if (id.isEmpty())
        return;
    const Ptr<Registration> registration = QueryInterfacePart<Registration>(id, Kind::Registration);
    QString providerId;
    QString providerName;
    unsigned int networkId = 0;
    if (registration && Succeeded(registration->GetProviderId(&providerId))) {
        bool ok = false;
        networkId = providerId.trimmed().toUInt(&ok, 10);
        if (!ok)
            networkId = 0;
    }
    if (!registration || !Succeeded(registration->GetProviderName(&providerName)))
        providerName.clear();
    statistics.UpdateNetworkInfo(providerName.trimmed(), networkId);
}

QString MbnApiDevice::RetrieveDefaultGateway()
{
    const QString id = GetInterfaceId();
    QString mac;
    if (id.isEmpty() || !IpHelper::RetrieveAdapterInfoByAdapterId(id, &mac, nullptr, nullptr, nullptr, nullptr))
        return QString();
    return IpHelper::RetrieveDefaultGateway(mac);
}

QString MbnApiDevice::RetrieveIpAddress()
{
    const QString id = GetInterfaceId();
    return id.isEmpty() ? QString() : IpHelper::RetrieveIpAddressByAdapterId(id);
}

void MbnApiDevice::ProcessGlobalIpAddressChanged()
{
    bool notify = false;
    QString address;
    {
        Lock lock(GetDeviceLock());
        address = RetrieveIpAddress();
        if (address != lastIpAddress_) {
            if (GetDeviceState() == DEVICE_STATE_Connected) {
                TOVIK_LOG_INFO(ShortName() << ": IP change notification received");
                notify = true;
            }
            lastIpAddress_ = address;
        }
    }
    if (notify)
        OnIpAddressChanged(address);
}

void MbnApiDevice::InitializeAttachedDevice()
{
    if (!IsInitialized())
        return;
    const Ptr<Interface> object = FindInterface(GetInterfaceId());
    if (!object)
        return;
    DeviceInfo info;
    info.SetDeviceModel(DEVICE_MODEL_Mbn);
    InterfaceCapability capability;
    if (Succeeded(object->GetInterfaceCapability(&capability))) {
        info.SetSupportedNetworkTechnologies(TechnologiesOf(capability.dataClass, capability.customDataClass));
        info.SetModelName(capability.manufacturer + QLatin1Char(' ') + capability.model);
        info.SetFirmwareVersion(capability.firmwareInfo);
        info.SetImei(capability.deviceId);
    }
    SubscriberInformation subscriber;
    if (Succeeded(object->GetSubscriberInformation(&subscriber))) {
        if (!subscriber.simIccId.isEmpty())
            info.SetIccid(subscriber.simIccId);
        if (!subscriber.subscriberId.isEmpty())
            info.SetImsi(subscriber.subscriberId);
    }
    SetDeviceInfo(info);
}

// --- mappings ---

DEVICE_CONNECTION_MODE MbnApiDevice::ConnectionModeOf(quint32 current, quint32 available)
{
    switch (current) {
    case DataClassGprs:
        return DEVICE_CONNECTION_MODE_Gprs;
    case DataClassEdge:
        return DEVICE_CONNECTION_MODE_Edge;
    case DataClassUmts:
        return DEVICE_CONNECTION_MODE_Umts;
    case DataClassHsdpa:
        return DEVICE_CONNECTION_MODE_Hsdpa;
    case DataClassHsupa:
        return DEVICE_CONNECTION_MODE_Hsupa;
    case DataClassLte:
        return DEVICE_CONNECTION_MODE_Lte;
    case DataClassNone: {
        static const std::pair<quint32, DEVICE_CONNECTION_MODE> order[] = {{DataClassLte, DEVICE_CONNECTION_MODE_Lte},
            {DataClassHsupa, DEVICE_CONNECTION_MODE_Hsupa}, {DataClassHsdpa, DEVICE_CONNECTION_MODE_Hsdpa},
            {DataClassUmts, DEVICE_CONNECTION_MODE_Umts}, {DataClassEdge, DEVICE_CONNECTION_MODE_Edge},
            {DataClassGprs, DEVICE_CONNECTION_MODE_Gprs}};
        for (const auto& entry : order)
            if (available & 0xFF & entry.first)
                return entry.second;
        return DEVICE_CONNECTION_MODE_NoService;
    }
    default:
        return DEVICE_CONNECTION_MODE_Unknown;
    }
}

DEVICE_REGISTRATION_STATUS MbnApiDevice::RegistrationStatusOf(quint32 registerState)
{
    switch (registerState) {
    case RegisterNone:
        return DEVICE_REGISTRATION_STATUS_Unknown;
    case RegisterDeregistered:
        return DEVICE_REGISTRATION_STATUS_NotRegistered;
    case RegisterSearching:
        return DEVICE_REGISTRATION_STATUS_Searching;
    case RegisterHome:
    case RegisterPartner:
        return DEVICE_REGISTRATION_STATUS_RegisteredHome;
    case RegisterRoaming:
        return DEVICE_REGISTRATION_STATUS_RegisteredRoaming;
    case RegisterDenied:
        return DEVICE_REGISTRATION_STATUS_Denied;
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(registerState);
        return DEVICE_REGISTRATION_STATUS_Unknown;
    }
}

NetworkTechnologies MbnApiDevice::TechnologiesOf(quint32 dataClass, const QString& customDataClass)
{
    NetworkTechnologies technologies;
    if (dataClass & (DataClassGprs | DataClassEdge))
        technologies |= NETWORK_TECHNOLOGY_2g;
    if (dataClass & (DataClassUmts | DataClassHsdpa | DataClassHsupa))
        technologies |= NETWORK_TECHNOLOGY_3g;
    if (dataClass & DataClassLte)
        technologies |= NETWORK_TECHNOLOGY_Lte;
    if (dataClass & DataClassCustom) {
        if (customDataClass.compare(QLatin1String("HSPA"), Qt::CaseInsensitive) == 0
            || customDataClass.compare(QLatin1String("HSPA+"), Qt::CaseInsensitive) == 0)
            technologies |= NETWORK_TECHNOLOGY_3g;
        else
            technologies |= NETWORK_TECHNOLOGY_2g | NETWORK_TECHNOLOGY_3g;
    }
    return technologies;
}

QString MbnApiDevice::BuildProfile(
    const QString& subscriberId, const QString& accessString, const QString& userName, const QString& password)
{
    System::StringBuilder builder;
    builder.SetIndentationUnit(QStringLiteral("  "));
    {
        XmlElementScope root(
            builder, "MBNProfile", true, QStringLiteral("xmlns=\"%1\"").arg(QLatin1String(kProfileNamespace)));
        TextElement(builder, "Name", QStringLiteral("Tovik"));
        TextElement(builder, "IsDefault", QStringLiteral("false"));
        TextElement(builder, "SubscriberID", subscriberId);
        if (!accessString.isEmpty() || !userName.isEmpty() || !password.isEmpty()) {
            XmlElementScope context(builder, "Context", true);
            if (!accessString.isEmpty())
                TextElement(builder, "AccessString", accessString);
            if (!userName.isEmpty() || !password.isEmpty()) {
                XmlElementScope credentials(builder, "UserLogonCred", true);
                TextElement(builder, "UserName", userName);
                if (!password.isEmpty())
                    TextElement(builder, "Password", password);
            }
        }
    }
    return builder.ToString();
}

}
}
}
