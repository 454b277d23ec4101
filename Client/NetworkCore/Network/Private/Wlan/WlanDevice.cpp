/*
 * Drives one WLAN interface through the Windows WLAN API: opens it, picks the interface to use,
 * turns its radio and connection state into a DEVICE_STATE, and finds or writes the profile a
 * connection needs. Control comes from the notification callback, which mostly posts work to the
 * worker, and from direct calls by the rest of the program. The two meet in fields guarded by the
 * device lock: the handle, the current interface, the network list and the profile maps.
 * Initialize must come before the other calls, most of which fall back to an empty or stored
 * answer while the handle is 0.
 */
#include "Network/Private/Wlan/WlanDevice.h"

#include "Network/DeviceManager.h"
#include "Network/IpHelper.h"
#include "Network/Private/CallTrace.h"
#include "Network/Private/DeviceFactories.h"
#include "Network/Private/DeviceInstance.h"
#include "Network/Private/SystemNames.h"
#include "Network/Private/Wlan/WlanProfileXml.h"
#include "System/Assert.h"
#include "System/Environment.h"
#include "System/Logger.h"

#include <algorithm>

namespace Tovik {
namespace Network {
namespace Private {

using Platform::Wlan;

namespace {

// Runs during static initialization, so the factory is known before a device of this kind is
// requested. The constructor mentions the constant only to count it as used.
const bool registered = DeviceFactories::Register(
    DEVICE_KIND_Wlan, [](DeviceManager* manager) -> Device* { return WlanDevice::CreateInstance(manager); });

// Indexed by the notification code itself, so the order is fixed and an entry cannot be dropped or
// moved: code 7 has to land on wlan_notification_acm_scan_complete.
const char* const kAcmNames[] = {"wlan_notification_acm_start", "wlan_notification_acm_autoconf_enabled",
    "wlan_notification_acm_autoconf_disabled", "wlan_notification_acm_background_scan_enabled",
    "wlan_notification_acm_background_scan_disabled", "wlan_notification_acm_bss_type_change",
    "wlan_notification_acm_power_setting_change", "wlan_notification_acm_scan_complete",
    "wlan_notification_acm_scan_fail", "wlan_notification_acm_connection_start",
    "wlan_notification_acm_connection_complete", "wlan_notification_acm_connection_attempt_fail",
    "wlan_notification_acm_filter_list_change", "wlan_notification_acm_interface_arrival",
    "wlan_notification_acm_interface_removal", "wlan_notification_acm_profile_change",
    "wlan_notification_acm_profile_name_change", "wlan_notification_acm_profiles_exhausted",
    "wlan_notification_acm_network_not_available", "wlan_notification_acm_network_available",
    "wlan_notification_acm_disconnecting", "wlan_notification_acm_disconnected",
    "wlan_notification_acm_adhoc_network_state_change", "wlan_notification_acm_end"};
const char* const kMsmNames[] = {"wlan_notification_msm_start", "wlan_notification_msm_associating",
    "wlan_notification_msm_associated", "wlan_notification_msm_authenticating", "wlan_notification_msm_connected",
    "wlan_notification_msm_roaming_start", "wlan_notification_msm_roaming_end",
    "wlan_notification_msm_radio_state_change", "wlan_notification_msm_signal_quality_change",
    "wlan_notification_msm_disassociating", "wlan_notification_msm_disconnected", "wlan_notification_msm_peer_join",
    "wlan_notification_msm_peer_leave", "wlan_notification_msm_adapter_removal",
    "wlan_notification_msm_adapter_operation_mode_change", "wlan_notification_msm_end"};
const char* const kInterfaceStates[] = {"wlan_interface_state_not_ready", "wlan_interface_state_connected",
    "wlan_interface_state_ad_hoc_network_formed", "wlan_interface_state_disconnecting",
    "wlan_interface_state_disconnected", "wlan_interface_state_associating", "wlan_interface_state_discovering",
    "wlan_interface_state_authenticating"};
const char* const kRadioStates[] = {"dot11_radio_state_unknown", "dot11_radio_state_on", "dot11_radio_state_off"};

// N is deduced from the table, so the bound follows when an entry is added. The value is unsigned
// on purpose: a state of -1 becomes 4294967295, fails the one comparison and reads as "unknown".
template <size_t N> QString Named(const char* const (&names)[N], unsigned value)
{
    return value < N ? QString::fromLatin1(names[value]) : QStringLiteral("unknown");
}

}

QString WlanDevice::WLAN_NOTIFICATION_ACM_ToString(unsigned code) { return Named(kAcmNames, code); }
QString WlanDevice::WLAN_NOTIFICATION_MSM_ToString(unsigned code) { return Named(kMsmNames, code); }
QString WlanDevice::WLAN_INTERFACE_STATE_ToString(int state) { return Named(kInterfaceStates, unsigned(state)); }
QString WlanDevice::DOT11_RADIO_STATE_ToString(int state) { return Named(kRadioStates, unsigned(state)); }

// Has the signature CallTrace takes as its formatter. Codes not listed here all read as "unknown",
// so a place that needs the exact number must log it too, as WriteProfile does.
QString WlanDevice::WINERROR_ToString(uint32_t code)
{
    switch (code) {
    case 0:
        return QStringLiteral("ERROR_SUCCESS");
    case 5:
        return QStringLiteral("ERROR_ACCESS_DENIED");
    case 6:
        return QStringLiteral("ERROR_INVALID_HANDLE");
    case 8:
        return QStringLiteral("ERROR_NOT_ENOUGH_MEMORY");
    case 31:
        return QStringLiteral("ERROR_GEN_FAILURE");
    case 50:
        return QStringLiteral("ERROR_NOT_SUPPORTED");
    case 87:
        return QStringLiteral("ERROR_INVALID_PARAMETER");
    case 1062:
        return QStringLiteral("ERROR_SERVICE_NOT_ACTIVE");
    case 5023:
        return QStringLiteral("ERROR_INVALID_STATE");
    default:
        return QStringLiteral("unknown");
    }
}

// A handle of 0 is the mark of a device that is not initialized; IsInitialized and the direct
// checks of handle_ rely on it.
WlanDevice::WlanDevice(DeviceManager* manager)
    : Device(manager)
    , bestSignalQuality_(WIFI_SIGNAL_QUALITY_UNKNOWN)
    , negotiatedVersion_(0)
    , handle_(0)
{
    (void)registered;
}

// Deinitialize comes first, because the registered callback holds a pointer to this object and
// must be gone before its members are. It does nothing if the handle is already 0.
WlanDevice::~WlanDevice()
{
    Deinitialize();
    DeviceInstance<WlanDevice>::Forget(this);
}

WlanDevice* WlanDevice::CreateInstance(DeviceManager* manager)
{
    return DeviceInstance<WlanDevice>::Create([&] { return new WlanDevice(manager); });
}

bool WlanDevice::IsInitialized() const
{
    Lock lock(GetDeviceLock());
    return handle_ != 0;
}

// Opens the API, publishes handle and version together, then subscribes to notifications. On
// failure both fields end as 0 and the device stays uninitialized, without an error to the caller.
void WlanDevice::Initialize()
{
    uint32_t version = 0;
    Wlan::Handle handle = 0;
    {
        uint32_t result = 0;
        CallTrace<uint32_t> trace(ShortName(), QStringLiteral("WlanOpenHandle()"), result, &WINERROR_ToString);
        // Asks for API version 2; the version granted comes back in the second argument and
        // decides later whether radio control and notifications can be used or the list has to be
        // polled.
        result = Wlan::OpenHandle(2, &version, &handle);
    }
    if (handle != 0 && version < 1) {
        uint32_t result = 0;
        CallTrace<uint32_t> trace(ShortName(), QStringLiteral("WlanCloseHandle()"), result, &WINERROR_ToString);
        result = Wlan::CloseHandle(handle);
        handle = 0;
        version = 0;
    }
    {
        // Stored before the registration below, since a notification may arrive at once and its
        // handler reads the handle and the interface through these fields.
        Lock lock(GetDeviceLock());
        handle_ = handle;
        negotiatedVersion_ = version;
    }
    if (!handle)
        return;
    TOVIK_LOG_INFO(ShortName() << ": WLAN API version: " << version);
    uint32_t result = 0;
    CallTrace<uint32_t> trace(ShortName(), QStringLiteral("WlanRegisterNotification()"), result, &WINERROR_ToString);
    // The lambda captures this, so the registration must not outlive the object; Deinitialize
    // withdraws it.
    result = Wlan::RegisterNotification(
        handle, Wlan::SourceAll, [this](const Platform::WlanNotification& n) { WlanEventRoutine(n); });
}

// Undoes Initialize in reverse: notifications off, handle closed, base class, fields cleared. A
// second call finds the handle 0 and returns.
void WlanDevice::Deinitialize()
{
    Wlan::Handle handle;
    {
        Lock lock(GetDeviceLock());
        handle = handle_;
    }
    if (!handle)
        return;
    {
        uint32_t result = 0;
        CallTrace<uint32_t> trace(
            ShortName(), QStringLiteral("WlanRegisterNotification()"), result, &WINERROR_ToString);
        // Called without the device lock. WlanEventRoutine takes that lock on entry, so holding it
        // here while a callback is still running could leave the two waiting for each other.
        result = Wlan::RegisterNotification(handle, Wlan::SourceNone, Wlan::Callback());
    }
    {
        uint32_t result = 0;
        CallTrace<uint32_t> trace(ShortName(), QStringLiteral("WlanCloseHandle()"), result, &WINERROR_ToString);
        result = Wlan::CloseHandle(handle);
    }
    Device::Deinitialize();
    Lock lock(GetDeviceLock());
    handle_ = 0;
    negotiatedVersion_ = 0;
}

// Only a negotiated version below 2 gets the repeating timer. From version 2 on, the network list
// is refreshed by the scan-complete and interface-arrival notifications instead.
void WlanDevice::Start()
{
    Device::Start();
    Lock lock(GetDeviceLock());
    if (handle_ && negotiatedVersion_ < 2) {
        const auto worker = GetWorker();
        worker->StartTimer(worker->CreateTimer(),
            Delegate<void()>(this, &WlanDevice::Invoker_RefreshWifiNetworksTimerRoutine),
            WIFI_SCANNING_INTERVAL_SECONDS * 1000, true);
    }
    SetStarted(true);
}

// Chooses the interface this device stands for: the first one for which the manager finds
// exclusive partner devices, otherwise the first in the list. With interfaces A and B where only B
// has partners, B is taken. The argument is not used.
void WlanDevice::Refresh(bool)
{
    if (!IsInitialized())
        return;
    std::vector<Platform::WlanInterfaceInfo> interfaces;
    uint32_t result = 0;
    {
        CallTrace<uint32_t> trace(ShortName(), QStringLiteral("WlanEnumInterfaces()"), result, &WINERROR_ToString);
        result = Wlan::EnumInterfaces(handle_, interfaces);
    }
    QString chosen;
    QString chosenName;
    if (result == Wlan::Success) {
        for (const Platform::WlanInterfaceInfo& i : interfaces) {
            const QString name = NormalizeAdapterName(i.description);
            // Without a manager no partners can be looked up, so the loop ends and the first
            // interface is used.
            if (!manager_)
                break;
            const QSet<Device*> partners = manager_->FindExclusiveDevices(this, name);
            if (partners.isEmpty())
                continue;
            chosen = i.id;
            chosenName = name;
            // Pairs this device with each partner found, not just one; the search then stops, so
            // later interfaces are not considered.
            for (Device* partner : partners)
                manager_->AddExclusivePair(this, partner);
            break;
        }
        if (chosen.isEmpty() && !interfaces.empty()) {
            chosen = interfaces.front().id;
            chosenName = NormalizeAdapterName(interfaces.front().description);
        }
    }
    {
        Lock lock(GetDeviceLock());
        // If the enumeration failed or returned nothing, the earlier interface and exclusivity
        // name stay as they were. Both change together, as the name describes that interface.
        if (!chosen.isEmpty()) {
            currentInterface_ = chosen;
            exclusivityId_ = chosenName;
        }
    }
    PostRefreshDeviceState();
}

// The state is meaningful only when this returns true; callers have to test the result before
// reading it.
bool WlanDevice::RetrieveWlanInterfaceState(const QString& interfaceId, int& state)
{
    uint32_t result = 0;
    {
        CallTrace<uint32_t> trace(ShortName(),
            QStringLiteral("WlanQueryInterface(OpCode = wlan_intf_opcode_interface_state)"), result,
            &WINERROR_ToString);
        result = Wlan::QueryInterfaceState(handle_, interfaceId, state);
    }
    if (result != Wlan::Success)
        return false;
    TOVIK_LOG_INFO(ShortName() << ": WlanQueryInterface(OpCode = wlan_intf_opcode_interface_state) result: "
                               << WLAN_INTERFACE_STATE_ToString(state));
    return true;
}

// Tells apart the states of a device whose radio is on. A failed query counts as not connected, as
// does an interface that is still associating: with three networks listed that gives Ready, with
// an empty list Scanning.
DEVICE_STATE WlanDevice::RunningState(const QString& interfaceId)
{
    int state = Wlan::NotReady;
    if (RetrieveWlanInterfaceState(interfaceId, state) && state == Wlan::Connected)
        return DEVICE_STATE_Connected;
    return IsWifiNetworkAvailable() ? DEVICE_STATE_Ready : DEVICE_STATE_Scanning;
}

// Works out the state from the radio and the interface, stores it and returns it, leaving the
// notification to the caller. While there is no handle or no interface, or when the radio query
// fails, the stored state is returned unchanged.
DEVICE_STATE WlanDevice::Invoker_RetrieveDeviceState()
{
    const DEVICE_STATE stored = GetDeviceState();
    if (!IsInitialized())
        return stored;
    QString interfaceId;
    uint32_t version;
    {
        Lock lock(GetDeviceLock());
        interfaceId = currentInterface_;
        version = negotiatedVersion_;
    }
    if (interfaceId.isEmpty())
        return stored;
    DEVICE_STATE state = stored;
    // The radio is queried only above version 1; at version 1 the radio is taken to be on and the
    // interface state alone decides.
    if (version > 1) {
        std::vector<Platform::WlanRadioState> phys;
        uint32_t result = 0;
        {
            CallTrace<uint32_t> trace(ShortName(),
                QStringLiteral("WlanQueryInterface(OpCode = wlan_intf_opcode_radio_state)"), result,
                &WINERROR_ToString);
            result = Wlan::QueryRadioState(handle_, interfaceId, phys);
        }
        if (result != Wlan::Success || phys.empty())
            return stored;
        // Only the first radio is looked at, in line with WlanEventRoutine, which ignores radio
        // changes for an index other than 0.
        const Platform::WlanRadioState radio = phys.front();
        TOVIK_LOG_INFO(ShortName() << ": WlanQueryInterface(OpCode = wlan_intf_opcode_radio_state) result: "
                                      "dot11HardwareRadioState = "
                                   << DOT11_RADIO_STATE_ToString(radio.hardware)
                                   << ", dot11SoftwareRadioState = " << DOT11_RADIO_STATE_ToString(radio.software));
        // The hardware switch is tested first, since it outranks the software one: hardware off
        // with software on is HardwareOff. A combination none of the branches names, such as an
        // unknown hardware state, keeps the stored state.
        if (radio.hardware == Wlan::RadioOff)
            state = DEVICE_STATE_HardwareOff;
        else if (radio.hardware == Wlan::RadioOn && radio.software == Wlan::RadioOn)
            state = RunningState(interfaceId);
        else if (radio.hardware == Wlan::RadioOn && radio.software == Wlan::RadioOff)
            state = DEVICE_STATE_SoftwareOff;
    } else {
        state = RunningState(interfaceId);
    }
    // Fills in the device information when the device leaves an uninitialized state, before the
    // new state is stored, so that whoever sees that state can already read the information.
    if (!DeviceStateHelper::IsDeviceInitialized(stored) && state != DEVICE_STATE_Absent)
        InitializeAttachedDevice();
    SetDeviceState(state);
    return state;
}

// Rebuilds the network names, their profiles and the best signal, then recomputes the state. Run
// by the timer at version 1, and posted to the worker after a scan or when an interface arrives.
void WlanDevice::Invoker_RefreshWifiNetworksTimerRoutine()
{
    if (!IsInitialized())
        return;
    QString interfaceId;
    {
        Lock lock(GetDeviceLock());
        interfaceId = currentInterface_;
    }
    if (!interfaceId.isEmpty()) {
        // Stays at the unknown value when the query fails or lists no network.
        int best = WIFI_SIGNAL_QUALITY_UNKNOWN;
        QStringList names;
        QMap<QString, QString> profiles;
        std::vector<Platform::WlanAvailableNetwork> networks;
        uint32_t result = 0;
        {
            CallTrace<uint32_t> trace(
                ShortName(), QStringLiteral("WlanGetAvailableNetworkList"), result, &WINERROR_ToString);
            result = Wlan::GetAvailableNetworkList(handle_, interfaceId, 0, networks);
        }
        if (result == Wlan::Success) {
            for (const Platform::WlanAvailableNetwork& network : networks) {
                best = std::max(best, int(network.quality));
                // A hidden network shows no name.
                const QString name = network.ssid.isEmpty() || network.ssid.at(0) == '\0'
                    ? QString()
                    : QString::fromLocal8Bit(network.ssid);
                // The system can list one SSID more than once, for instance with and without a
                // profile, so names are kept unique.
                if (!name.isEmpty() && !names.contains(name))
                    names << name;
                // For entries sharing a name the last profile wins. The key is the decoded name,
                // the same text the user interface gets and later passes to
                // GetExternalConnectionProfileName.
                if (!network.profileName.isEmpty())
                    profiles.insert(name, network.profileName);
            }
        }
        // All three are replaced under one lock, so a reader does not pair new names with old
        // profiles. After a failed query they are emptied rather than left stale.
        Lock lock(GetDeviceLock());
        bestSignalQuality_ = best;
        availableNetworks_ = names;
        profileNames_ = profiles;
    }
    // Has to follow the update above, because RunningState chooses between Ready and Scanning by
    // whether the new list is empty. The lock has been released by now, so listeners are not
    // called while it is held.
    OnDeviceStateChanged(Invoker_RetrieveDeviceState());
}

void WlanDevice::InitializeAttachedDevice()
{
    if (!IsInitialized())
        return;
    QString mac;
    QString driver;
    QString description;
    IpHelper::RetrieveAdapterInfoByAdapterId(
        GetExternalConnectionAdapterId(), &mac, &driver, nullptr, &description, nullptr);
    // No MAC address means the adapter could not be read; the device information is then left as
    // it was.
    if (mac.isEmpty())
        return;
    DeviceInfo info;
    info.SetSupportedNetworkTechnologies(NETWORK_TECHNOLOGY_Wifi);
    info.SetMacAddress(mac);
    info.SetDriverVersion(driver);
    info.SetModelName(description);
    info.SetDeviceModel(DEVICE_MODEL_Unknown);
    SetDeviceInfo(info);
}

bool WlanDevice::IsWifiNetworkAvailable() const
{
    Lock lock(GetDeviceLock());
    return !availableNetworks_.isEmpty();
}

// The same version test as in SetRadio, so a caller that checks this first is not refused there on
// account of the version.
bool WlanDevice::IsTurnOffSupported() const
{
    Lock lock(GetDeviceLock());
    return negotiatedVersion_ > 1;
}

// Switches the software radio of the current interface. True means the system accepted the
// request; the device state itself changes later, through the posted refresh or a radio
// notification.
bool WlanDevice::SetRadio(int software)
{
    QString interfaceId;
    {
        Lock lock(GetDeviceLock());
        if (!handle_ || negotiatedVersion_ <= 1)
            return false;
        interfaceId = currentInterface_;
    }
    if (interfaceId.isEmpty()) {
        PostRefreshDeviceState();
        return false;
    }
    uint32_t result = 0;
    {
        CallTrace<uint32_t> trace(ShortName(), QStringLiteral("WlanSetInterface()"), result, &WINERROR_ToString);
        // Addresses radio 0, the one whose state is read elsewhere. Only the software part varies
        // with the argument.
        result = Wlan::SetRadioState(handle_, interfaceId, {0, Wlan::RadioOn, software});
    }
    // Posted on failure too, so the stored state is brought back in line with the real radio
    // whatever the outcome.
    PostRefreshDeviceState();
    return result == Wlan::Success;
}

// Also remembers the address: ProcessGlobalIpAddressChanged compares against it, so each call here
// moves the baseline for the next change.
QString WlanDevice::RetrieveIpAddress()
{
    const QString address = IpHelper::RetrieveIpAddressByAdapterId(GetExternalConnectionAdapterId());
    Lock lock(GetDeviceLock());
    lastIpAddress_ = address;
    return address;
}

QStringList WlanDevice::GetAvailableNetworks() const
{
    Lock lock(GetDeviceLock());
    return handle_ ? availableNetworks_ : QStringList();
}

// One identifier serves both the WLAN calls and the IpHelper lookups. It is empty while there is
// no handle, even if an interface was chosen earlier.
QString WlanDevice::GetExternalConnectionAdapterId() const
{
    Lock lock(GetDeviceLock());
    return handle_ ? currentInterface_ : QString();
}

QString WlanDevice::GetExclusivityId() const
{
    Lock lock(GetDeviceLock());
    return exclusivityId_;
}

// Returns the profile to connect with, or an empty string. It tries in order: rewriting a profile
// whose key was refused, an existing profile, a new one. So for a network "Home" with profile
// "Home 2" and no refusal the answer is "Home 2", and the typed pass phrase is ignored.
QString WlanDevice::GetExternalConnectionProfileName(const QString& networkName, const QString& passPhrase)
{
    if (!IsInitialized())
        return QString();
    QString existing;
    RefusedKey refused;
    {
        Lock lock(GetDeviceLock());
        existing = profileNames_.value(networkName);
        refused = refusedKeys_.value(networkName);
    }
    QString answer;
    // The network refused this profile's key: the pass phrase typed since replaces it, and the
    // user has a way on when the router's pass phrase changed. Where the profile is no longer the
    // one refused (the user typed a key into it, or made it again), it is theirs: nothing is
    // written, and it is used as it stands.
    bool changed = false;
    if (!refused.profileName.isEmpty() && !passPhrase.isEmpty()) {
        // Three outcomes: written, found changed since the refusal, or failed. Only a plain
        // failure leaves here, and it keeps the refusal on record so that the next attempt can try
        // again.
        if (!WriteProfile(refused.profileName, networkName, passPhrase, true, refused.ssid, refused.stamp, &changed)
            && !changed)
            return QString();
        Lock lock(GetDeviceLock());
        // One refusal permits one rewrite. Left in place, the entry would have the key written
        // over again at each later connection.
        refusedKeys_.remove(networkName);
        if (changed)
            TOVIK_LOG_INFO(ShortName() << ": the profile '" << refused.profileName
                                       << "' changed since its key was refused; it is kept as it is");
        else
            answer = refused.profileName;
    }
    // Also reached with an empty answer after a changed profile, which is then picked up from the
    // list like any other existing one.
    if (answer.isEmpty() && !existing.isEmpty()) {
        // A profile the machine has is used as it stands: its name need not be the network's, and
        // the pass phrase typed now is not written over its key.
        answer = existing;
    } else if (answer.isEmpty() && CreateProfile(networkName, passPhrase)) {
        answer = networkName;
    }
    if (!answer.isEmpty()) {
        Lock lock(GetDeviceLock());
        // ProcessRefusedKey looks here to recognise an attempt made with a profile this device
        // supplied; without the entry a refused key would not be recorded.
        handedOut_.insert(networkName, answer);
    }
    return answer;
}

// Uses the network name as the profile name and forbids overwriting; a profile that already has
// this name counts as success and keeps its key.
bool WlanDevice::CreateProfile(const QString& networkName, const QString& passPhrase)
{
    return WriteProfile(networkName, networkName, passPhrase, false);
}

// Builds a profile from what the network currently advertises, so the network must be in range and
// listed. True means a profile of that name exists afterwards, not that this key was written into
// it. The flag behind changed is only ever set, so the caller must start it at false.
bool WlanDevice::WriteProfile(const QString& profileName, const QString& networkName, const QString& passPhrase,
    bool overwrite, const QByteArray& ssid, const QByteArray& stamp, bool* changed)
{
    QString interfaceId;
    {
        Lock lock(GetDeviceLock());
        if (!handle_ || currentInterface_.isEmpty())
            return false;
        interfaceId = currentInterface_;
    }
    std::vector<Platform::WlanAvailableNetwork> networks;
    uint32_t result = 0;
    {
        CallTrace<uint32_t> trace(
            ShortName(), QStringLiteral("WlanGetAvailableNetworkList"), result, &WINERROR_ToString);
        result = Wlan::GetAvailableNetworkList(handle_, interfaceId, 0, networks);
    }
    if (result != Wlan::Success)
        return false;
    // Two networks whose SSIDs read as one name: the one meant, where its octets are known.
    const auto found = std::find_if(networks.begin(), networks.end(), [&](const Platform::WlanAvailableNetwork& n) {
        return ssid.isEmpty() ? QString::fromLocal8Bit(n.ssid) == networkName : n.ssid == ssid;
    });
    if (found == networks.end()) {
        TOVIK_LOG_WARN(
            ShortName() << ": network with name '" << networkName << "' was not found while creating profile");
        return false;
    }
    bool keyNeeded = false;
    const QString authentication = WlanProfileXml::AuthenticationText(found->authAlgorithm, &keyNeeded);
    const QString encryption = WlanProfileXml::EncryptionText(found->cipherAlgorithm);
    // WEP encrypts with its key whatever the authentication: open-system WEP needs the key as much
    // as shared-key WEP does, and a profile without it could never connect.
    if (encryption == QLatin1String("WEP"))
        keyNeeded = true;
    // An algorithm without a profile text cannot be described in the XML, so nothing is written
    // instead of guessing at a setting.
    if (authentication.isEmpty()) {
        TOVIK_UNEXPECTED_SWITCH_VALUE(found->authAlgorithm);
        return false;
    }
    if (encryption.isEmpty()) {
        TOVIK_UNEXPECTED_SWITCH_VALUE(found->cipherAlgorithm);
        return false;
    }
    // The SSID goes in as its raw octets next to the name, because the name was decoded with the
    // local code page and need not convert back to the same bytes.
    const QString xml =
        WlanProfileXml::Build(profileName, networkName, authentication, encryption, keyNeeded, passPhrase, found->ssid);
    uint32_t reason = 0;
    {
        CallTrace<uint32_t> trace(ShortName(), QStringLiteral("WlanSetProfile"), result, &WINERROR_ToString);
        result = Wlan::SetProfile(handle_, interfaceId, 0, xml, overwrite, &reason, stamp);
    }
    // An existing profile of that name is kept as it is, with its own key; also where it was to be
    // written over (an enterprise network's, whose 802.1X settings the machine leaves to the user).
    if (result == Wlan::AlreadyExists && overwrite)
        TOVIK_LOG_INFO(ShortName() << ": the profile '" << profileName
                                   << "' is kept as it is; its key is the user's to change");
    if (result == Wlan::Success || result == Wlan::AlreadyExists)
        return true;
    // With a stamp given, not found means that the profile the stamp belongs to is no longer there
    // in that form. This is reported through changed and not logged as an error, as the caller
    // goes on with the existing profile.
    if (result == Wlan::NotFound && !stamp.isEmpty()) {
        if (changed)
            *changed = true;
        return false;
    }
    if (result == Wlan::BadProfile)
        TOVIK_LOG_ERROR(ShortName() << ": WlanSetProfile returned ERROR_BAD_PROFILE, reason code: " << reason);
    else
        TOVIK_LOG_ERROR(ShortName() << ": WlanSetProfile returned error: " << result);
    return false;
}

// While connected, reports the quality and station of the current connection; otherwise, or when
// that query fails, the best quality among the listed networks and a placeholder station.
void WlanDevice::UpdateNetworkStatisticsSignal(NetworkStatistics& statistics)
{
    if (!IsInitialized())
        return;
    QString station = QStringLiteral("--:--:--:--:--:--");
    QString interfaceId;
    int quality;
    {
        Lock lock(GetDeviceLock());
        quality = bestSignalQuality_;
        interfaceId = currentInterface_;
    }
    if (!interfaceId.isEmpty() && GetDeviceState() == DEVICE_STATE_Connected) {
        Platform::WlanConnectionInfo connection;
        const uint32_t result = Wlan::QueryCurrentConnection(handle_, interfaceId, connection);
        if (result == Wlan::Success) {
            quality = int(connection.quality);
            // FormatMacAddress gets a bare pointer without a length, so the six bytes are checked
            // for here.
            if (connection.bssid.size() == 6)
                station = FormatMacAddress(reinterpret_cast<const unsigned char*>(connection.bssid.constData()));
        } else {
            TOVIK_LOG_WARN(
                ShortName() << ": WlanQueryInterface(wlan_intf_opcode_current_connection) returned error: " << result);
        }
    }
    // Turns a quality of 0 to 100 into a level from -100 to -50 dBm: 70 gives 70 / 2 - 100 = -65.
    // The division is on integers, so 71 gives -65 as well.
    statistics.UpdateSignal(station, 0, 127, quality / 2 - 100, quality, 44.0);
}

void WlanDevice::UpdateNetworkStatisticsTraffic(NetworkStatistics& statistics)
{
    qint64 received = 0;
    qint64 sent = 0;
    // The counters are cut to their low 32 bits for UpdateTraffic32: 5000000000 bytes are passed
    // as 705032704. If the adapter cannot be read, the statistics are not touched.
    if (IpHelper::TryRetrieveTrafficByAdapterId(GetExternalConnectionAdapterId(), received, sent))
        statistics.UpdateTraffic32(static_cast<quint32>(received), static_cast<quint32>(sent));
}

void WlanDevice::UpdateNetworkStatisticsConnectionMode(NetworkStatistics& statistics)
{
    statistics.UpdateConnectionMode(
        GetDeviceState() != DEVICE_STATE_Absent ? DEVICE_CONNECTION_MODE_Wifi : DEVICE_CONNECTION_MODE_Unknown,
        DEVICE_CONNECTION_MODE_PREFERENCE_Unknown, static_cast<DEVICE_REGISTRATION_STATUS>(0));
}

void WlanDevice::UpdateNetworkStatisticsNetworkName(NetworkStatistics& statistics)
{
    // Cleared first, so that each early return below leaves an empty name and not that of the
    // previous network.
    statistics.UpdateNetworkInfo(QString(), 0);
    if (!IsInitialized())
        return;
    Platform::WlanConnectionInfo connection;
    uint32_t result = 0;
    {
        CallTrace<uint32_t> trace(ShortName(),
            QStringLiteral("WlanQueryInterface(OpCode = wlan_intf_opcode_current_connection)"), result,
            &WINERROR_ToString);
        result = Wlan::QueryCurrentConnection(handle_, GetExternalConnectionAdapterId(), connection);
    }
    if (result != Wlan::Success)
        return;
    const QString ssid = QString::fromLocal8Bit(connection.ssid);
    TOVIK_LOG_INFO(
        ShortName() << ": WlanQueryInterface(OpCode = wlan_intf_opcode_current_connection) result: ucSSID = " << ssid);
    statistics.UpdateNetworkInfo(ssid, 0);
}

// Reports a new address only while connected, but remembers it in either case, so a change seen
// while disconnected is not reported later. RetrieveIpAddress takes the device lock again inside
// this block, so the lock has to be recursive.
void WlanDevice::ProcessGlobalIpAddressChanged()
{
    QString address;
    bool report = false;
    {
        Lock lock(GetDeviceLock());
        // Must be read before the next line, which overwrites the remembered address; afterwards
        // the two would compare equal.
        const QString old = lastIpAddress_;
        address = RetrieveIpAddress();
        if (address != old && GetDeviceState() == DEVICE_STATE_Connected) {
            TOVIK_LOG_INFO(ShortName() << ": WiFi IP change notification received");
            report = true;
        }
    }
    // Called after the lock is released, so that a listener does not run under it.
    if (report)
        OnIpAddressChanged(address);
    PostRefreshDeviceState();
}

// Applies a state decided by WlanEventRoutine on the worker. Comparing and storing happen under
// one lock; listeners are told afterwards, and only if the state differs, so repeated
// notifications are quiet.
void WlanDevice::Invoker_ProcessWifiStateChange(DEVICE_STATE state)
{
    TOVIK_LOG_INFO(ShortName() << "::Invoker_ProcessWifiStateChange(wifiState = "
                               << DeviceStateHelper::DEVICE_STATE_ToString(state) << ")");
    bool changed;
    {
        Lock lock(GetDeviceLock());
        changed = GetDeviceState() != state;
        if (changed)
            SetDeviceState(state);
        if (state == DEVICE_STATE_Absent)
            exclusivityId_.clear();
    }
    // The cleanup for a removed interface runs even when the state was already Absent, and before
    // listeners are told, so they find the pairs and the device information already gone.
    if (state == DEVICE_STATE_Absent) {
        if (manager_)
            manager_->RemoveAllExclusivity(this);
        SetDeviceInfo(DeviceInfo());
    }
    if (changed)
        OnDeviceStateChanged(state);
}

void WlanDevice::ProcessRefusedKey(const QString& profileName, const QByteArray& ssid, const QByteArray& stamp)
{
    TOVIK_LOG_INFO(ShortName() << ": the network refused the key of profile '" << profileName << "'");
    // Decoded the same way as the names in the network list; otherwise the lookup in the map of
    // handed out profiles would miss.
    const QString networkName = QString::fromLocal8Bit(ssid);
    // Only an attempt with the profile handed out for the network leads to rewriting its key: the
    // desktop's own attempts (another connection, its own login) are not the product's to mend.
    if (!profileName.isEmpty() && !networkName.isEmpty()) {
        Lock lock(GetDeviceLock());
        if (handedOut_.value(networkName) == profileName)
            refusedKeys_.insert(networkName, {profileName, ssid, stamp});
    }
    // Reported for a refused attempt of any origin, whether or not the key was recorded for
    // rewriting.
    OnConnectionFailed(CONNECTING_PHASE_Auth);
}

void WlanDevice::ProcessFailedConnection(const QString& profileName, uint32_t reason)
{
    TOVIK_LOG_ERROR(
        ShortName() << ": the connection with profile '" << profileName << "' failed, reason code: " << reason);
    // Authentication failures do not get here, as WlanEventRoutine sends them to
    // ProcessRefusedKey. What remains is either a failure to obtain an address or one without a
    // known phase.
    OnConnectionFailed(
        reason == Wlan::ReasonIpConfigurationFailed ? CONNECTING_PHASE_ObtainingIp : CONNECTING_PHASE_Unknown);
}

// Receives the notifications of all interfaces on the callback's thread. State changes and list
// refreshes are posted to the worker, and dropped if there is none.
void WlanDevice::WlanEventRoutine(const Platform::WlanNotification& n)
{
    const auto worker = GetWorker();
    QString current;
    {
        Lock lock(GetDeviceLock());
        current = currentInterface_;
    }
    // False while no interface is chosen, so that an empty identifier cannot match.
    const bool ours = !current.isEmpty() && n.interfaceId == current;
    if (n.source == Wlan::SourceAcm) {
        if (n.code != Wlan::AcmInterfaceRemoval || ours)
            TOVIK_LOG_INFO(ShortName() << "::WlanEventRoutine(data.NotificationCode = "
                                       << WLAN_NOTIFICATION_ACM_ToString(n.code) << ")");
        switch (n.code) {
        case Wlan::AcmScanComplete:
            if (worker)
                worker->InvokeAsync(Delegate<void()>(this, &WlanDevice::Invoker_RefreshWifiNetworksTimerRoutine));
            break;
        case Wlan::AcmConnectionAttemptFail:
            // The reason code separates a refused key, which may lead to the profile being
            // rewritten, from other failures, which are only reported.
            if (ours && n.reasonCode == Wlan::ReasonAuthenticationFailed)
                ProcessRefusedKey(n.profileName, n.ssid, n.profileStamp);
            else if (ours)
                ProcessFailedConnection(n.profileName, n.reasonCode);
            if (ours)
                PostRefreshDeviceState();
            break;
        case Wlan::AcmConnectionComplete:
        case Wlan::AcmDisconnected:
            if (ours)
                PostRefreshDeviceState();
            break;
        case Wlan::AcmInterfaceArrival:
            // Runs before the refresh is posted, because that routine works on the current
            // interface and lists no networks while none is chosen.
            Refresh(false);
            if (worker)
                worker->InvokeAsync(Delegate<void()>(this, &WlanDevice::Invoker_RefreshWifiNetworksTimerRoutine));
            break;
        case Wlan::AcmInterfaceRemoval:
            if (ours && worker)
                worker->InvokeAsync(Delegate<void(DEVICE_STATE)>(this, &WlanDevice::Invoker_ProcessWifiStateChange),
                    DEVICE_STATE_Absent);
            break;
        default:
            break;
        }
        return;
    }
    // From the second source only a radio change of our interface's radio 0 that carries a radio
    // state is of interest; the rest is dropped before logging.
    if (n.source != Wlan::SourceMsm || n.code != Wlan::MsmRadioStateChange || !n.hasRadioState || !ours
        || n.radio.phyIndex != 0)
        return;
    TOVIK_LOG_INFO(
        ShortName() << "::WlanEventRoutine(data.NotificationCode = " << WLAN_NOTIFICATION_MSM_ToString(n.code)
                    << ", state.dot11HardwareRadioState = " << DOT11_RADIO_STATE_ToString(n.radio.hardware)
                    << ", state.dot11SoftwareRadioState = " << DOT11_RADIO_STATE_ToString(n.radio.software) << ")");
    DEVICE_STATE state;
    // Both switches on leads to the connected, ready or scanning state. Otherwise hardware on
    // means SoftwareOff, and any other hardware value means HardwareOff, whatever the software
    // switch says.
    if (n.radio.hardware == Wlan::RadioOn && n.radio.software == Wlan::RadioOn)
        state = RunningState(current);
    else
        state = n.radio.hardware == Wlan::RadioOn ? DEVICE_STATE_SoftwareOff : DEVICE_STATE_HardwareOff;
    if (worker)
        worker->InvokeAsync(Delegate<void(DEVICE_STATE)>(this, &WlanDevice::Invoker_ProcessWifiStateChange), state);
}

}
}
}
