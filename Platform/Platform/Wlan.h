#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace Platform {

// One Wi-Fi interface. Its id is the adapter id (on Linux the interface name).
struct WlanInterfaceInfo
{
    QString id;
    QString description;
    int state = 0; // Wlan::InterfaceState
};

// The radio of one PHY of an interface.
struct WlanRadioState
{
    unsigned phyIndex = 0;
    int hardware = 0; // Wlan::Radio
    int software = 0;
};

// A network the interface sees. Algorithms are numbered as the Wi-Fi API numbers them.
struct WlanAvailableNetwork
{
    QByteArray ssid;
    QString profileName;  // the profile the machine has for it; empty when none
    unsigned quality = 0; // 0..100
    unsigned authAlgorithm = 1;
    unsigned cipherAlgorithm = 0;
};

// The association of a connected interface.
struct WlanConnectionInfo
{
    QByteArray ssid;
    QByteArray bssid; // 6 bytes
    unsigned quality = 0;
};

struct WlanNotification
{
    unsigned source = 0;
    unsigned code = 0;
    QString interfaceId;
    bool hasRadioState = false; // radio state change: the radio of the PHY
    WlanRadioState radio;
    // A failed connection attempt: why (Wlan::Reason), with the profile and the network it was for.
    uint32_t reasonCode = 0;
    QString profileName{};
    QByteArray ssid{};
    // What tells that profile apart as it was at the attempt (its identity and a digest of its key,
    // never the key itself); empty when the machine cannot tell. SetProfile takes it back.
    QByteArray profileStamp{};
};

// The machine's Wi-Fi: interfaces, their state and radio, the networks they see, profiles,
// connecting and notifications, with the Wi-Fi API's error codes. The machine's back-end speaks
// to NetworkManager over D-Bus (the system bus, or the bus UseMachine names); a profile becomes a
// saved NetworkManager connection, which keeps the key and which every process finds by the
// profile's name or its SSID. The
// simulated back-end is a machine in memory that WlanSimulation drives. Chosen at the first call:
// the machine, unless a test chose otherwise.
class Wlan
{
public:
    enum Error : uint32_t
    {
        Success = 0,
        AccessDenied = 5,
        InvalidHandle = 6,
        NotEnoughMemory = 8,
        GenFailure = 31,
        NotSupported = 50,
        InvalidParameter = 87,
        AlreadyExists = 183,
        ServiceNotActive = 1062,
        NotFound = 1168,
        BadProfile = 1206,
        InvalidState = 5023,
    };
    enum Source : uint32_t
    {
        SourceNone = 0,
        SourceAcm = 8,
        SourceMsm = 16,
        SourceAll = 0xFFFF,
    };
    enum AcmCode : uint32_t
    {
        AcmScanComplete = 7,
        AcmScanFail = 8,
        AcmConnectionComplete = 10,
        AcmConnectionAttemptFail = 11,
        AcmInterfaceArrival = 13,
        AcmInterfaceRemoval = 14,
        AcmDisconnected = 21,
    };
    enum MsmCode : uint32_t
    {
        MsmRadioStateChange = 7,
    };
    enum InterfaceState
    {
        NotReady = 0,
        Connected = 1,
        AdHocNetworkFormed = 2,
        Disconnecting = 3,
        Disconnected = 4,
        Associating = 5,
        Discovering = 6,
        Authenticating = 7,
    };
    // Why a connection attempt failed.
    enum Reason : uint32_t
    {
        ReasonNone = 0,
        ReasonUnknown = 1,
        // The network refused the key, or none was at hand.
        ReasonAuthenticationFailed = 2,
        // No access point of the network was found.
        ReasonNetworkNotAvailable = 3,
        // Associating failed or took too long, or the link was lost and did not come back.
        ReasonAssociationFailed = 4,
        // Associated, but no address was obtained (also what a wrong open-system WEP key ends in).
        ReasonIpConfigurationFailed = 5,
    };
    // Why a profile is refused (BadProfile), numbered as the Wi-Fi API numbers its profile faults.
    enum ProfileReason : uint32_t
    {
        ProfileReasonUnknown = 0x10001,
        // 802.1X authentication without the 802.1X settings (useOneX false).
        ProfileReasonOneXDisabled = 0x4000A,
        ProfileReasonInvalidSchema = 0x80001,
        ProfileReasonMissingName = 0x80005,
        ProfileReasonMissingSsid = 0x80008,
    };
    enum Radio
    {
        RadioUnknown = 0,
        RadioOn = 1,
        RadioOff = 2,
    };

    using Handle = quint64; // 0 is none
    using Callback = std::function<void(const WlanNotification&)>;

    static uint32_t OpenHandle(uint32_t clientVersion, uint32_t* negotiatedVersion, Handle* handle);
    static uint32_t CloseHandle(Handle handle);
    // Sources SourceNone stop the notifications of the handle. The callback runs on a thread of the
    // back-end, never with a lock of this module held. Once this (or CloseHandle) returns, the
    // handle's former callback neither runs nor will run, but where this thread is inside it.
    static uint32_t RegisterNotification(Handle handle, uint32_t sources, Callback callback);
    static uint32_t EnumInterfaces(Handle handle, std::vector<WlanInterfaceInfo>& interfaces);
    static uint32_t SetRadioState(Handle handle, const QString& interfaceId, const WlanRadioState& state);
    static uint32_t QueryInterfaceState(Handle handle, const QString& interfaceId, int& state);
    static uint32_t QueryCurrentConnection(Handle handle, const QString& interfaceId, WlanConnectionInfo& connection);
    static uint32_t QueryRadioState(Handle handle, const QString& interfaceId, std::vector<WlanRadioState>& phys);
    static uint32_t GetAvailableNetworkList(
        Handle handle, const QString& interfaceId, uint32_t flags, std::vector<WlanAvailableNetwork>& networks);
    // A profile in the WLAN profile XML. BadProfile, with a reason code, when it cannot be read or
    // the machine cannot make a connection of it. With a stamp (a failed attempt's profileStamp),
    // it is written only over the profile that still bears it: NotFound, with nothing written,
    // where the profile was changed, made again or removed since.
    static uint32_t SetProfile(Handle handle, const QString& interfaceId, uint32_t flags, const QString& xml,
        bool overwrite, uint32_t* reasonCode, const QByteArray& stamp = QByteArray());
    // With an SSID, the profile for that network, where the machine has two profiles of that name.
    static uint32_t Connect(
        Handle handle, const QString& interfaceId, const QString& profileName, const QByteArray& ssid = QByteArray());
    static uint32_t Disconnect(Handle handle, const QString& interfaceId);
    static uint32_t Scan(Handle handle, const QString& interfaceId);

    // A new simulated machine with no interface, the service running and API version 2.
    static void UseSimulated();
    // NetworkManager on the given D-Bus address; the system bus when it is empty.
    static void UseMachine(const QString& busAddress = QString());
    static bool IsSimulated();

private:
    friend class Testing;
    static void ResetBackEnd();
};

// Drives the simulated Wi-Fi machine. Each change that the real machine would announce is
// announced to the registered handles, on the calling thread.
class WlanSimulation
{
public:
    static void SetServiceRunning(bool running);
    static void SetVersion(uint32_t version);
    // Announces the interface's arrival (or removal).
    static void AddInterface(const QString& id, const QString& description);
    static void RemoveInterface(const QString& id);
    // The networks that the next list shows; CompleteScan announces them.
    static void SetNetworks(const QString& id, const std::vector<WlanAvailableNetwork>& networks);
    static void CompleteScan(const QString& id);
    static void SetRadio(const QString& id, int hardware, int software);
    // Connected announces a completed connection; Disconnected a disconnection.
    static void SetInterfaceState(const QString& id, int state);
    // Announces that connecting with the profile failed, for that reason.
    static void FailConnection(const QString& id, const QString& profileName, uint32_t reason);
    static void SetConnection(const QString& id, const WlanConnectionInfo& connection);
    // The named call ("SetProfile", "QueryRadioState", ...) answers this error until cleared with 0.
    static void FailCall(const QString& call, uint32_t error);
    // The profiles written, by name, as XML as they were handed over.
    static QMap<QString, QString> Profiles(const QString& id);
    // Calls made, in order, each as "<call> <interface id>".
    static std::vector<QString> Calls();
};

}
