// The machine's Wi-Fi through NetworkManager's D-Bus interface.
#include "Platform/WlanBackEnd.h"

#include "Platform/Network.h"
#include "Platform/Sessions.h"

#include <QCryptographicHash>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QObject>
#include <QPair>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <mutex>

#include <pwd.h>
#include <unistd.h>

// NetworkManager's settings: setting name -> key -> value.
using WlanSettings = QMap<QString, QVariantMap>;
Q_DECLARE_METATYPE(WlanSettings)

namespace Platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kManager = QStringLiteral("org.freedesktop.NetworkManager");
const QString kSettingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
const QString kSettings = QStringLiteral("org.freedesktop.NetworkManager.Settings");
const QString kConnection = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
const QString kDevice = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kWireless = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
const QString kAccessPoint = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
const QString kActive = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kBus = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
const QString kWirelessType = QStringLiteral("802-11-wireless");
// Where NetworkManager's error names for settings it refuses begin.
const QString kSettingsRefused = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection.");

const unsigned kDeviceTypeWifi = 2;
// Update2's flag that changes a connection in memory, without writing it to disk.
const uint kUpdateInMemory = 0x2;
const int kCallTimeoutMs = 10000;

using Settings = WlanSettings;

// Access point flags.
const unsigned kApPrivacy = 0x1;
const unsigned kSecPairWep40 = 0x1;
const unsigned kSecPairWep104 = 0x2;
const unsigned kSecPairTkip = 0x4;
const unsigned kSecPairCcmp = 0x8;
const unsigned kSecKeyMgmtPsk = 0x100;
const unsigned kSecKeyMgmt8021x = 0x200;
const unsigned kSecKeyMgmtSae = 0x400;
const unsigned kSecKeyMgmtOwe = 0x800;
const unsigned kSecKeyMgmtOweTm = 0x1000;
const unsigned kSecKeyMgmtEapSuiteB192 = 0x2000;

// Algorithms as the Wi-Fi API numbers them.
const unsigned kAuthOpen = 1;
const unsigned kAuthWpa = 3;
const unsigned kAuthWpaPsk = 4;
const unsigned kAuthRsna = 6;
const unsigned kAuthRsnaPsk = 7;
const unsigned kCipherNone = 0;
const unsigned kCipherWep40 = 1;
const unsigned kCipherTkip = 2;
const unsigned kCipherCcmp = 4;
const unsigned kCipherWep104 = 5;
const unsigned kCipherWep = 0x101;

unsigned Cipher(unsigned flags, unsigned fallback)
{
    if (flags & kSecPairCcmp)
        return kCipherCcmp;
    if (flags & kSecPairTkip)
        return kCipherTkip;
    if (flags & kSecPairWep104)
        return kCipherWep104;
    if (flags & kSecPairWep40)
        return kCipherWep40;
    return fallback;
}

// The security of an access point as the Wi-Fi API's records can say it. WPA3 personal (SAE) takes
// a pass phrase as WPA2 personal does; enhanced open (OWE, and the open side of an OWE transition
// network) needs no key but encrypts, so it reads as open authentication with AES; any other key
// management of a protected network reads as WPA2 enterprise. A protected network never reads as
// open without a cipher.
void SecurityOf(unsigned flags, unsigned wpa, unsigned rsn, unsigned* authentication, unsigned* cipher)
{
    if (rsn & (kSecKeyMgmtPsk | kSecKeyMgmtSae)) {
        *authentication = kAuthRsnaPsk;
        *cipher = Cipher(rsn, kCipherCcmp);
    } else if (rsn & (kSecKeyMgmt8021x | kSecKeyMgmtEapSuiteB192)) {
        *authentication = kAuthRsna;
        *cipher = Cipher(rsn, kCipherCcmp);
    } else if (wpa & (kSecKeyMgmtPsk | kSecKeyMgmt8021x)) {
        *authentication = (wpa & kSecKeyMgmtPsk) ? kAuthWpaPsk : kAuthWpa;
        *cipher = Cipher(wpa, kCipherTkip);
    } else if (rsn & (kSecKeyMgmtOwe | kSecKeyMgmtOweTm)) {
        *authentication = kAuthOpen;
        *cipher = kCipherCcmp;
    } else if (rsn != 0 || wpa != 0) {
        *authentication = kAuthRsna;
        *cipher = Cipher(rsn | wpa, kCipherCcmp);
    } else {
        *authentication = kAuthOpen;
        *cipher = (flags & kApPrivacy) ? kCipherWep : kCipherNone;
    }
}

int InterfaceStateOf(unsigned deviceState)
{
    if (deviceState == 100)
        return Wlan::Connected;
    if (deviceState == 110)
        return Wlan::Disconnecting;
    if (deviceState == 60)
        return Wlan::Authenticating;
    if (deviceState >= 40 && deviceState < 100)
        return Wlan::Associating;
    if (deviceState <= 20)
        return Wlan::NotReady;
    return Wlan::Disconnected;
}

// NetworkManager's device states and the reasons of a failure (NMDeviceState, NMDeviceStateReason).
const unsigned kStateDisconnected = 30;
const unsigned kStateNeedAuth = 60;
const unsigned kStateIpConfig = 70;
const unsigned kStateIpCheck = 80;
const unsigned kStateActivated = 100;
const unsigned kStateFailed = 120;
const unsigned kReasonIpConfigUnavailable = 5;
const unsigned kReasonNoSecrets = 7;
const unsigned kReasonSupplicantDisconnect = 8;
const unsigned kReasonSupplicantConfigFailed = 9;
const unsigned kReasonSupplicantFailed = 10;
const unsigned kReasonSupplicantTimeout = 11;
const unsigned kReasonSsidNotFound = 53;

// Why a device failed, from the state it failed in and the reason NetworkManager gives. Only a key
// asked for and not had (no secrets, or a failure while the device waited for one) or a supplicant
// that disconnected in the handshake is a refused key; a supplicant that failed or timed out failed
// to associate, which is also what a connected link that drops and does not return gives.
uint32_t FailureReasonOf(unsigned oldState, unsigned reason)
{
    if (oldState == kStateNeedAuth || reason == kReasonNoSecrets || reason == kReasonSupplicantDisconnect)
        return Wlan::ReasonAuthenticationFailed;
    if (reason == kReasonSsidNotFound)
        return Wlan::ReasonNetworkNotAvailable;
    if (reason == kReasonSupplicantConfigFailed || reason == kReasonSupplicantFailed
        || reason == kReasonSupplicantTimeout)
        return Wlan::ReasonAssociationFailed;
    if (reason == kReasonIpConfigUnavailable || oldState == kStateIpConfig || oldState == kStateIpCheck)
        return Wlan::ReasonIpConfigurationFailed;
    return Wlan::ReasonUnknown;
}

// A key that WEP takes as it stands: 5 or 13 characters, or 10 or 26 hexadecimal digits. Anything
// else is a pass phrase, which NetworkManager hashes into a 104-bit key.
bool IsWepKey(const QString& key)
{
    if (key.size() == 5 || key.size() == 13)
        return true;
    if (key.size() != 10 && key.size() != 26)
        return false;
    for (const QChar c : key) {
        const QChar lower = c.toLower();
        if (!(lower >= QLatin1Char('0') && lower <= QLatin1Char('9'))
            && !(lower >= QLatin1Char('a') && lower <= QLatin1Char('f')))
            return false;
    }
    return true;
}

// The 104-bit key a WEP pass phrase stands for, in hexadecimal: the first 13 octets of the MD5 of
// the phrase repeated to 64 octets, as WEP's pass-phrase hash has it.
QString WepPassPhraseKey(const QString& passPhrase)
{
    const QByteArray phrase = passPhrase.toUtf8();
    QByteArray repeated;
    while (!phrase.isEmpty() && repeated.size() < 64)
        repeated += phrase;
    repeated.truncate(64);
    return QString::fromLatin1(QCryptographicHash::hash(repeated, QCryptographicHash::Md5).left(13).toHex());
}

bool IsWireless(const Settings& settings)
{
    return settings.value(QStringLiteral("connection")).value(QStringLiteral("type")).toString() == kWirelessType;
}

// The login name of the account this process runs as; empty when it has none.
QString UserName()
{
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[1024];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return QString();
    return QString::fromLocal8Bit(found->pw_name);
}

// The account whose profiles this process works with: its own; for root (the service, which
// writes the profiles the console user's client connects with) the console user's, so that the
// connection written is the one connected. Empty when there is none.
QString ProfileAccount()
{
    if (getuid() != 0)
        return UserName();
    Sessions::User console;
    return Sessions::ConsoleUser(&console) ? console.name : QString();
}

// Whether the connection is a profile of that account. NetworkManager lets only the accounts its
// permissions name ("user:NAME:") use a connection that has them, and one without is every
// account's: another account's private connection is none of its profiles.
bool Admits(const Settings& settings, const QString& account)
{
    const QStringList permissions =
        settings.value(QStringLiteral("connection")).value(QStringLiteral("permissions")).toStringList();
    if (permissions.isEmpty())
        return true;
    return !account.isEmpty()
        && std::any_of(permissions.begin(), permissions.end(), [&](const QString& permission) {
               return permission.section(QLatin1Char(':'), 0, 0) == QLatin1String("user")
                   && permission.section(QLatin1Char(':'), 1, 1) == account;
           });
}

// 802.1X: an enterprise network's EAP method, identity, password and certificates.
bool IsEnterprise(const Settings& settings)
{
    const QString keyManagement =
        settings.value(QStringLiteral("802-11-wireless-security")).value(QStringLiteral("key-mgmt")).toString();
    return settings.contains(QStringLiteral("802-1x")) || keyManagement == QLatin1String("wpa-eap")
        || keyManagement == QLatin1String("ieee8021x") || keyManagement == QLatin1String("wpa-eap-suite-b-192");
}

// A D-Bus value as text with its types, a dictionary's entries in key order (a D-Bus dictionary has
// none of its own), so that two reads of one connection compare.
QString Canonical(const QVariant& value);

QString Canonical(const QDBusArgument& argument)
{
    QStringList items;
    switch (argument.currentType()) {
    case QDBusArgument::BasicType:
        return Canonical(argument.asVariant());
    case QDBusArgument::VariantType: {
        QDBusVariant inner;
        argument >> inner;
        return QStringLiteral("v:") + Canonical(inner.variant());
    }
    case QDBusArgument::ArrayType:
        argument.beginArray();
        while (!argument.atEnd())
            items << Canonical(argument);
        argument.endArray();
        return QStringLiteral("a[") + items.join(QLatin1Char(',')) + QLatin1Char(']');
    case QDBusArgument::StructureType:
        argument.beginStructure();
        while (!argument.atEnd())
            items << Canonical(argument);
        argument.endStructure();
        return QStringLiteral("s(") + items.join(QLatin1Char(',')) + QLatin1Char(')');
    case QDBusArgument::MapType:
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            const QString key = Canonical(argument);
            items << key + QLatin1Char('=') + Canonical(argument);
            argument.endMapEntry();
        }
        argument.endMap();
        items.sort();
        return QStringLiteral("m{") + items.join(QLatin1Char(',')) + QLatin1Char('}');
    default:
        return QStringLiteral("?");
    }
}

QString Canonical(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return Canonical(value.value<QDBusArgument>());
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return QStringLiteral("v:") + Canonical(value.value<QDBusVariant>().variant());
    if (value.userType() == QMetaType::QByteArray)
        return QStringLiteral("y:") + QString::fromLatin1(value.toByteArray().toHex());
    if (value.userType() == QMetaType::QStringList)
        return QStringLiteral("as:") + value.toStringList().join(QLatin1Char('\n'));
    return QLatin1String(value.typeName()) + QLatin1Char(':') + value.toString();
}

QString Canonical(const Settings& settings)
{
    QStringList items;
    for (auto setting = settings.cbegin(); setting != settings.cend(); ++setting)
        for (auto key = setting.value().cbegin(); key != setting.value().cend(); ++key)
            items << setting.key() + QLatin1Char('.') + key.key() + QLatin1Char('=') + Canonical(key.value());
    return items.join(QLatin1Char('\n'));
}

// Connection paths, oldest first: NetworkManager numbers a connection's path in the order it made
// them, which the paths' order as text is not (".../10" before ".../2").
QStringList ByAge(QStringList paths)
{
    std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
        return a.section(QLatin1Char('/'), -1).toULongLong() < b.section(QLatin1Char('/'), -1).toULongLong();
    });
    return paths;
}

QByteArray MacBytes(const QString& text)
{
    const QByteArray bytes = QByteArray::fromHex(text.toLatin1().replace(':', ""));
    return bytes.size() == 6 ? bytes : QByteArray();
}

}

class NetworkManagerWlan;

class WlanSignalReceiver : public QObject
{
    Q_OBJECT
public:
    explicit WlanSignalReceiver(NetworkManagerWlan* owner)
        : owner_(owner)
    {
    }

public slots:
    void PropertiesChanged(const QDBusMessage& message);
    void StateChanged(const QDBusMessage& message);
    void InterfacesAdded(const QDBusMessage& message);
    void DeviceAdded(const QDBusObjectPath& path);
    void DeviceRemoved(const QDBusObjectPath& path);
    void NameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    NetworkManagerWlan* owner_;
};

class NetworkManagerWlan : public WlanBackEnd
{
public:
    explicit NetworkManagerWlan(const QString& busAddress)
        : name_(QStringLiteral("lunetra-wlan-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
        , bus_(busAddress.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, name_)
                                    : QDBusConnection::connectToBus(busAddress, name_))
    {
        qDBusRegisterMetaType<Settings>();
    }

    ~NetworkManagerWlan() override
    {
        Watch(false);
        QDBusConnection::disconnectFromBus(name_);
    }

    uint32_t Open(uint32_t, uint32_t* negotiatedVersion) override
    {
        if (!bus_.isConnected() || !Property(kManagerPath, kManager, QStringLiteral("Version")).isValid())
            return Wlan::ServiceNotActive;
        *negotiatedVersion = 2;
        return Wlan::Success;
    }

    uint32_t EnumInterfaces(std::vector<WlanInterfaceInfo>& interfaces) override
    {
        Follow(bus_.interface()->serviceOwner(kService).value());
        QDBusReply<QList<QDBusObjectPath>> devices = Call(kManagerPath, kManager, QStringLiteral("GetDevices"));
        if (!devices.isValid())
            return Wlan::ServiceNotActive;
        interfaces.clear();
        for (const QDBusObjectPath& device : devices.value()) {
            WlanInterfaceInfo info;
            if (!Describe(device.path(), info))
                continue;
            interfaces.push_back(info);
        }
        return Wlan::Success;
    }

    uint32_t SetRadioState(const QString& id, const WlanRadioState& state) override
    {
        if (FindDevice(id).isEmpty())
            return Wlan::NotFound;
        QDBusMessage set = QDBusMessage::createMethodCall(kService, kManagerPath, kProperties, QStringLiteral("Set"));
        set << kManager << QStringLiteral("WirelessEnabled")
            << QVariant::fromValue(QDBusVariant(state.software == Wlan::RadioOn));
        return Reply(bus_.call(set, QDBus::Block, kCallTimeoutMs));
    }

    uint32_t QueryInterfaceState(const QString& id, int& state) override
    {
        const QString device = FindDevice(id);
        if (device.isEmpty())
            return Wlan::NotFound;
        const QVariant value = Property(device, kDevice, QStringLiteral("State"));
        if (!value.isValid())
            return Wlan::GenFailure;
        state = InterfaceStateOf(value.toUInt());
        return Wlan::Success;
    }

    uint32_t QueryCurrentConnection(const QString& id, WlanConnectionInfo& connection) override
    {
        const QString device = FindDevice(id);
        if (device.isEmpty())
            return Wlan::NotFound;
        const QString ap =
            Property(device, kWireless, QStringLiteral("ActiveAccessPoint")).value<QDBusObjectPath>().path();
        if (ap.isEmpty() || ap == QLatin1String("/"))
            return Wlan::InvalidState;
        connection.ssid = Property(ap, kAccessPoint, QStringLiteral("Ssid")).toByteArray();
        connection.bssid = MacBytes(Property(ap, kAccessPoint, QStringLiteral("HwAddress")).toString());
        connection.quality = Property(ap, kAccessPoint, QStringLiteral("Strength")).toUInt();
        return Wlan::Success;
    }

    uint32_t QueryRadioState(const QString& id, std::vector<WlanRadioState>& phys) override
    {
        if (FindDevice(id).isEmpty())
            return Wlan::NotFound;
        WlanRadioState radio;
        if (!Radio(radio))
            return Wlan::GenFailure;
        phys = {radio};
        return Wlan::Success;
    }

    uint32_t GetAvailableNetworkList(const QString& id, std::vector<WlanAvailableNetwork>& networks) override
    {
        const QString device = FindDevice(id);
        if (device.isEmpty())
            return Wlan::NotFound;
        QDBusReply<QList<QDBusObjectPath>> aps = Call(device, kWireless, QStringLiteral("GetAllAccessPoints"));
        if (!aps.isValid())
            return Wlan::GenFailure;
        const QMap<QByteArray, QString> profiles = ProfilesBySsid();
        networks.clear();
        for (const QDBusObjectPath& ap : aps.value()) {
            WlanAvailableNetwork network;
            network.ssid = Property(ap.path(), kAccessPoint, QStringLiteral("Ssid")).toByteArray();
            network.quality = Property(ap.path(), kAccessPoint, QStringLiteral("Strength")).toUInt();
            const unsigned flags = Property(ap.path(), kAccessPoint, QStringLiteral("Flags")).toUInt();
            const unsigned wpa = Property(ap.path(), kAccessPoint, QStringLiteral("WpaFlags")).toUInt();
            const unsigned rsn = Property(ap.path(), kAccessPoint, QStringLiteral("RsnFlags")).toUInt();
            SecurityOf(flags, wpa, rsn, &network.authAlgorithm, &network.cipherAlgorithm);
            network.profileName = profiles.value(network.ssid);
            networks.push_back(network);
        }
        return Wlan::Success;
    }

    // A profile is a saved connection of NetworkManager, so that every process (the service writes
    // profiles, the client connects with them) and every later start finds it.
    uint32_t SetProfile(const QString& id, const WlanProfile& written, bool overwrite, const QByteArray& stamp,
        uint32_t& reasonCode) override
    {
        const QString device = FindDevice(id);
        if (device.isEmpty())
            return Wlan::NotFound;
        WlanProfile profile = written;
        if (!profile.ssidIsOctets) {
            profile.ssid = SsidInSight(device, profile.ssid);
            // Two networks whose SSIDs read as the profile's: which one is meant, its text cannot
            // tell, and its own octets would be a third SSID.
            if (profile.ssid.isEmpty()) {
                reasonCode = Wlan::ProfileReasonUnknown;
                return Wlan::BadProfile;
            }
        }
        // WPA and WPA2 enterprise need an EAP method and an identity, which the profile cannot
        // carry; NetworkManager refuses their key management without them.
        if (profile.authentication == QLatin1String("WPA") || profile.authentication == QLatin1String("WPA2")) {
            reasonCode = Wlan::ProfileReasonOneXDisabled;
            return Wlan::BadProfile;
        }
        std::lock_guard<std::mutex> guard(lock_);
        const QString keyManagement = KeyManagementOf(profile, AccessPointFlags(device, profile.ssid));
        // A daemon that restarts between the read and the write numbers its connections anew, and
        // the desktop may change the connection meanwhile: what is written is checked against what
        // was read, and read again once; never written over a connection that was not read.
        for (int read = 0; read < 2; ++read) {
            const QMap<QString, Settings> connections = Connections();
            // Of two connections of one name, the one for this network; one of another network, or
            // one that is no profile of the user, is never rewritten: the profile gets a connection
            // of its own beside it.
            const QString existing = NamesakeFor(connections, profile.name, profile.ssid);
            // A profile written over the one whose key was refused is never written anew once
            // that one is gone.
            if (existing.isEmpty())
                return stamp.isEmpty() ? AddProfile(profile, keyManagement, reasonCode) : uint32_t(Wlan::NotFound);
            // An enterprise connection is kept as it is: a profile cannot carry its 802.1X settings,
            // which only the user's own change may take away.
            if (!overwrite || IsEnterprise(connections.value(existing)))
                return Wlan::AlreadyExists;
            const uint32_t result =
                Rewrite(existing, connections.value(existing), profile, keyManagement, stamp, reasonCode);
            if (result != Wlan::InvalidState)
                return result;
        }
        return Wlan::GenFailure;
    }

    uint32_t AddProfile(const WlanProfile& profile, const QString& keyManagement, uint32_t& reasonCode)
    {
        Settings settings;
        settings[QStringLiteral("connection")] = {{QStringLiteral("id"), profile.name},
            {QStringLiteral("type"), QStringLiteral("802-11-wireless")},
            {QStringLiteral("uuid"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
            // The profile connects on request only. It is every user's (no permissions), as the
            // all-user profiles the service writes for the client's connect are.
            {QStringLiteral("autoconnect"), false}};
        if (!Apply(profile, keyManagement, settings)) {
            reasonCode = Wlan::ProfileReasonUnknown;
            return Wlan::BadProfile;
        }
        return SettingsReply(
            Call(kSettingsPath, kSettings, QStringLiteral("AddConnection"), {QVariant::fromValue(settings)}),
            reasonCode);
    }

    // The profile written over the connection read at that path; InvalidState, with nothing
    // written, when the path no longer holds it as it was read; NotFound, with nothing written,
    // where a stamp is given that the connection no longer bears.
    uint32_t Rewrite(const QString& existing, const Settings& read, const WlanProfile& profile,
        const QString& keyManagement, const QByteArray& stamp, uint32_t& reasonCode)
    {
        // Update replaces all of a connection's settings: start from its own, uuid and all, and
        // change only what a profile says. An update that carries a secret replaces them all: the
        // ones kept go with it (a WEP connection's other keys).
        Settings settings = read;
        DropDeprecated(settings);
        KeepSecrets(existing, settings);
        if (!Apply(profile, keyManagement, settings)) {
            reasonCode = Wlan::ProfileReasonUnknown;
            return Wlan::BadProfile;
        }
        // Right before the write: the same connection (its uuid) with the settings read, which the
        // write keeps, and, for a refused key, still with that key: one the user has typed since
        // is theirs.
        QDBusReply<Settings> now = Call(existing, kConnection, QStringLiteral("GetSettings"));
        if (!now.isValid() || Canonical(now.value()) != Canonical(read))
            return Wlan::InvalidState;
        if (!stamp.isEmpty() && StampOf(existing, now.value()) != stamp)
            return Wlan::NotFound;
        // Update saves to disk: a connection kept in memory only (a temporary one) stays so.
        if (Property(existing, kConnection, QStringLiteral("Unsaved")).toBool())
            return SettingsReply(Call(existing, kConnection, QStringLiteral("Update2"),
                                     {QVariant::fromValue(settings), kUpdateInMemory, QVariantMap()}),
                reasonCode);
        return SettingsReply(
            Call(existing, kConnection, QStringLiteral("Update"), {QVariant::fromValue(settings)}), reasonCode);
    }

    uint32_t Connect(const QString& id, const QString& profileName, const QByteArray& network) override
    {
        const QString device = FindDevice(id);
        if (device.isEmpty())
            return Wlan::NotFound;
        const QMap<QString, Settings> connections = Connections();
        QString connection;
        if (!Namesakes(connections, profileName).isEmpty())
            // Of the connections of that name, the one for the network; without a network, the
            // one whose SSID reads as the name, as a profile written for a network is named.
            connection = network.isEmpty()
                ? NamesakeFor(connections, profileName, profileName.toUtf8(), profileName, true)
                : NamesakeFor(connections, profileName, network, QString::fromLocal8Bit(network));
        else
            connection = BySsid(connections, profileName);
        if (connection.isEmpty())
            return Wlan::NotFound;
        const Settings& settings = connections.value(connection);
        const QByteArray ssid = settings.value(kWirelessType).value(QStringLiteral("ssid")).toByteArray();
        const QString keyManagement =
            settings.value(QStringLiteral("802-11-wireless-security")).value(QStringLiteral("key-mgmt")).toString();
        return Reply(Call(kManagerPath, kManager, QStringLiteral("ActivateConnection"),
            {QVariant::fromValue(QDBusObjectPath(connection)), QVariant::fromValue(QDBusObjectPath(device)),
                QVariant::fromValue(QDBusObjectPath(AccessPointOf(device, ssid, keyManagement)))}));
    }

    uint32_t Disconnect(const QString& id) override
    {
        const QString device = FindDevice(id);
        if (device.isEmpty())
            return Wlan::NotFound;
        const QString active =
            Property(device, kDevice, QStringLiteral("ActiveConnection")).value<QDBusObjectPath>().path();
        if (active.isEmpty() || active == QLatin1String("/"))
            return Wlan::InvalidState;
        // The device's own disconnect also keeps NetworkManager from connecting it again by itself,
        // as a disconnect the user asked for should.
        return Reply(Call(device, kDevice, QStringLiteral("Disconnect")));
    }

    uint32_t Scan(const QString& id) override
    {
        const QString device = FindDevice(id);
        if (device.isEmpty())
            return Wlan::NotFound;
        return Reply(Call(device, kWireless, QStringLiteral("RequestScan"), {QVariant::fromValue(QVariantMap())}));
    }

    void Watch(bool on) override
    {
        std::lock_guard<std::mutex> guard(watchLock_);
        if (on == (receiver_ != nullptr))
            return;
        if (on) {
            thread_.setObjectName(QStringLiteral("Wlan"));
            thread_.start();
            receiver_ = new WlanSignalReceiver(this);
            receiver_->moveToThread(&thread_);
            bus_.connect(kService, QString(), kProperties, QStringLiteral("PropertiesChanged"), receiver_,
                SLOT(PropertiesChanged(QDBusMessage)));
            bus_.connect(kService, kManagerPath, kManager, QStringLiteral("DeviceAdded"), receiver_,
                SLOT(DeviceAdded(QDBusObjectPath)));
            bus_.connect(kService, kManagerPath, kManager, QStringLiteral("DeviceRemoved"), receiver_,
                SLOT(DeviceRemoved(QDBusObjectPath)));
            bus_.connect(kService, QString(), kDevice, QStringLiteral("StateChanged"), receiver_,
                SLOT(StateChanged(QDBusMessage)));
            bus_.connect(kService, QString(), kObjectManager, QStringLiteral("InterfacesAdded"), receiver_,
                SLOT(InterfacesAdded(QDBusMessage)));
            bus_.connect(kBus, kBusPath, kBus, QStringLiteral("NameOwnerChanged"), {kService}, QString(), receiver_,
                SLOT(NameOwnerChanged(QString, QString, QString)));
            // Known devices, so that a removal can be named.
            std::vector<WlanInterfaceInfo> ignored;
            EnumInterfaces(ignored);
            return;
        }
        bus_.disconnect(kService, QString(), kProperties, QStringLiteral("PropertiesChanged"), receiver_,
            SLOT(PropertiesChanged(QDBusMessage)));
        bus_.disconnect(kService, kManagerPath, kManager, QStringLiteral("DeviceAdded"), receiver_,
            SLOT(DeviceAdded(QDBusObjectPath)));
        bus_.disconnect(kService, kManagerPath, kManager, QStringLiteral("DeviceRemoved"), receiver_,
            SLOT(DeviceRemoved(QDBusObjectPath)));
        bus_.disconnect(
            kService, QString(), kDevice, QStringLiteral("StateChanged"), receiver_, SLOT(StateChanged(QDBusMessage)));
        bus_.disconnect(kService, QString(), kObjectManager, QStringLiteral("InterfacesAdded"), receiver_,
            SLOT(InterfacesAdded(QDBusMessage)));
        bus_.disconnect(kBus, kBusPath, kBus, QStringLiteral("NameOwnerChanged"), {kService}, QString(), receiver_,
            SLOT(NameOwnerChanged(QString, QString, QString)));
        thread_.quit();
        thread_.wait();
        delete receiver_;
        receiver_ = nullptr;
    }

    // --- signals, on the receiver's thread ---

    void OnPropertiesChanged(const QString& path, const QString& interface, const QVariantMap& changed)
    {
        if (interface == kManager) {
            if (!changed.contains(QStringLiteral("WirelessEnabled"))
                && !changed.contains(QStringLiteral("WirelessHardwareEnabled")))
                return;
            WlanRadioState radio;
            if (!Radio(radio))
                return;
            for (const QString& id : KnownInterfaces())
                AnnounceWlanNotification({Wlan::SourceMsm, Wlan::MsmRadioStateChange, id, true, radio});
            return;
        }
        const QString id = InterfaceOf(path);
        if (id.isEmpty())
            return;
        if (interface == kWireless && changed.contains(QStringLiteral("LastScan")))
            AnnounceWlanNotification({Wlan::SourceAcm, Wlan::AcmScanComplete, id, false, {}});
    }

    // The device's state with the reason of the change, which the State property alone lacks.
    void OnStateChanged(const QString& path, unsigned state, unsigned old, unsigned reason)
    {
        const QString id = InterfaceOf(path);
        if (id.isEmpty())
            return;
        if (state == kStateActivated) {
            AnnounceWlanNotification({Wlan::SourceAcm, Wlan::AcmConnectionComplete, id, false, {}});
        } else if (state == kStateFailed) {
            WlanNotification notification{Wlan::SourceAcm, Wlan::AcmConnectionAttemptFail, id, false, {}};
            notification.reasonCode = FailureReasonOf(old, reason);
            AttemptOf(path, notification.profileName, notification.ssid, notification.profileStamp);
            AnnounceWlanNotification(notification);
        } else if (state <= kStateDisconnected && old != kStateFailed) {
            // After a failed attempt the device falls back to disconnected; the failure was the news.
            AnnounceWlanNotification({Wlan::SourceAcm, Wlan::AcmDisconnected, id, false, {}});
        }
    }

    // A new active connection names its devices and its connection when it appears; by the time an
    // attempt has failed it may be gone already.
    void OnInterfacesAdded(const Settings& interfaces)
    {
        if (!interfaces.contains(kActive))
            return;
        const QVariantMap active = interfaces.value(kActive);
        const QString connection = qdbus_cast<QDBusObjectPath>(active.value(QStringLiteral("Connection"))).path();
        const QList<QDBusObjectPath> devices =
            qdbus_cast<QList<QDBusObjectPath>>(active.value(QStringLiteral("Devices")));
        std::lock_guard<std::mutex> guard(devicesLock_);
        for (const QDBusObjectPath& device : devices)
            attempts_.insert(device.path(), connection);
    }

    // The daemon ended or restarted: its Wi-Fi interfaces are gone, and those the new one has are
    // looked up again (its devices that appear later are announced as they appear).
    void OnOwnerChanged(const QString& owner)
    {
        const QStringList before = KnownInterfaces();
        Follow(owner);
        std::vector<WlanInterfaceInfo> now;
        if (!owner.isEmpty())
            EnumInterfaces(now);
        for (const QString& id : before)
            if (std::none_of(now.begin(), now.end(), [&](const WlanInterfaceInfo& i) { return i.id == id; }))
                AnnounceWlanNotification({Wlan::SourceAcm, Wlan::AcmInterfaceRemoval, id, false, {}});
        for (const WlanInterfaceInfo& info : now)
            AnnounceWlanNotification({Wlan::SourceAcm, Wlan::AcmInterfaceArrival, info.id, false, {}});
    }

    void OnDeviceAdded(const QString& path)
    {
        WlanInterfaceInfo info;
        if (Describe(path, info))
            AnnounceWlanNotification({Wlan::SourceAcm, Wlan::AcmInterfaceArrival, info.id, false, {}});
    }

    void OnDeviceRemoved(const QString& path)
    {
        QString id;
        {
            std::lock_guard<std::mutex> guard(devicesLock_);
            id = devices_.take(path);
        }
        if (!id.isEmpty())
            AnnounceWlanNotification({Wlan::SourceAcm, Wlan::AcmInterfaceRemoval, id, false, {}});
    }

private:
    QDBusMessage Call(const QString& path, const QString& interface, const QString& method,
        const QList<QVariant>& arguments = QList<QVariant>())
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, path, interface, method);
        call.setArguments(arguments);
        return bus_.call(call, QDBus::Block, kCallTimeoutMs);
    }

    static uint32_t Reply(const QDBusMessage& reply)
    {
        if (reply.type() != QDBusMessage::ErrorMessage)
            return Wlan::Success;
        const QString error = reply.errorName();
        if (error.endsWith(QLatin1String(".PermissionDenied")) || error.endsWith(QLatin1String(".AccessDenied")))
            return Wlan::AccessDenied;
        if (error.startsWith(QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
            || error.startsWith(QLatin1String("org.freedesktop.DBus.Error.NoReply")))
            return Wlan::ServiceNotActive;
        return Wlan::GenFailure;
    }

    // NetworkManager refuses settings it cannot make a connection of; to the caller that is a
    // profile the machine cannot take.
    static uint32_t SettingsReply(const QDBusMessage& reply, uint32_t& reasonCode)
    {
        if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName().startsWith(kSettingsRefused)) {
            reasonCode = Wlan::ProfileReasonUnknown;
            return Wlan::BadProfile;
        }
        return Reply(reply);
    }

    // The connection the device was activating, by the active connection seen appearing, else by
    // the one it still has.
    void AttemptOf(const QString& device, QString& profileName, QByteArray& ssid, QByteArray& stamp)
    {
        QString connection;
        {
            std::lock_guard<std::mutex> guard(devicesLock_);
            connection = attempts_.value(device);
        }
        if (connection.isEmpty()) {
            const QString active =
                Property(device, kDevice, QStringLiteral("ActiveConnection")).value<QDBusObjectPath>().path();
            if (!active.isEmpty() && active != QLatin1String("/"))
                connection = Property(active, kActive, QStringLiteral("Connection")).value<QDBusObjectPath>().path();
        }
        if (connection.isEmpty())
            return;
        QDBusReply<Settings> settings = Call(connection, kConnection, QStringLiteral("GetSettings"));
        if (!settings.isValid())
            return;
        profileName = settings.value().value(QStringLiteral("connection")).value(QStringLiteral("id")).toString();
        ssid = settings.value().value(kWirelessType).value(QStringLiteral("ssid")).toByteArray();
        stamp = StampOf(connection, settings.value());
    }

    // What tells the connection and its key apart: its uuid, and a digest of its security settings
    // with the secrets NetworkManager keeps for them (read as root; the key itself is never kept).
    QByteArray StampOf(const QString& connection, const Settings& settings)
    {
        QString text;
        for (const QString& section : {QStringLiteral("802-11-wireless-security"), QStringLiteral("802-1x")}) {
            if (!settings.contains(section))
                continue;
            const QDBusMessage secrets = Call(connection, kConnection, QStringLiteral("GetSecrets"), {section});
            text += Canonical(Settings{{section, settings.value(section)}}) + QLatin1Char('\n')
                + (secrets.type() == QDBusMessage::ReplyMessage ? Canonical(secrets.arguments().value(0))
                                                               : secrets.errorName())
                + QLatin1Char('\n');
        }
        return settings.value(QStringLiteral("connection")).value(QStringLiteral("uuid")).toString().toUtf8() + ' '
            + QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex();
    }

    QVariant Property(const QString& path, const QString& interface, const QString& name)
    {
        QDBusMessage reply = Call(path, kProperties, QStringLiteral("Get"), {interface, name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return QVariant();
        QVariant value = reply.arguments().first().value<QDBusVariant>().variant();
        if (value.userType() == qMetaTypeId<QDBusArgument>()) {
            const QDBusArgument argument = value.value<QDBusArgument>();
            if (argument.currentSignature() == QLatin1String("o")) {
                QDBusObjectPath object;
                argument >> object;
                return QVariant::fromValue(object);
            }
        }
        return value;
    }

    bool Radio(WlanRadioState& radio)
    {
        const QVariant hardware = Property(kManagerPath, kManager, QStringLiteral("WirelessHardwareEnabled"));
        const QVariant software = Property(kManagerPath, kManager, QStringLiteral("WirelessEnabled"));
        if (!hardware.isValid() || !software.isValid())
            return false;
        radio.phyIndex = 0;
        radio.hardware = hardware.toBool() ? Wlan::RadioOn : Wlan::RadioOff;
        radio.software = software.toBool() ? Wlan::RadioOn : Wlan::RadioOff;
        return true;
    }

    bool Describe(const QString& path, WlanInterfaceInfo& info)
    {
        if (Property(path, kDevice, QStringLiteral("DeviceType")).toUInt() != kDeviceTypeWifi)
            return false;
        info.id = Property(path, kDevice, QStringLiteral("Interface")).toString();
        if (info.id.isEmpty())
            return false;
        info.description = DescriptionOf(path, info.id);
        info.state = InterfaceStateOf(Property(path, kDevice, QStringLiteral("State")).toUInt());
        std::lock_guard<std::mutex> guard(devicesLock_);
        devices_.insert(path, info.id);
        return true;
    }

    // The adapter's name as the machine's adapter list has it, else its driver's, else the
    // interface name: NetworkManager's device carries no product name.
    QString DescriptionOf(const QString& path, const QString& interface)
    {
        std::vector<NetworkAdapter> adapters;
        if (Network::ListAdapters(adapters, nullptr))
            for (const NetworkAdapter& adapter : adapters)
                if (adapter.id == interface && !adapter.description.isEmpty() && adapter.description != interface)
                    return adapter.description;
        const QString driver = Property(path, kDevice, QStringLiteral("Driver")).toString();
        return driver.isEmpty() ? interface : driver;
    }

    // A daemon that restarted has its devices at paths of its own, and an old path of the Wi-Fi
    // device may name another device: the paths known are those of the daemon that owns the name now.
    void Follow(const QString& owner)
    {
        std::lock_guard<std::mutex> guard(devicesLock_);
        if (owner == owner_)
            return;
        owner_ = owner;
        devices_.clear();
        attempts_.clear();
    }

    QString FindDevice(const QString& id)
    {
        Follow(bus_.interface()->serviceOwner(kService).value());
        {
            std::lock_guard<std::mutex> guard(devicesLock_);
            const QString path = devices_.key(id);
            if (!path.isEmpty())
                return path;
        }
        std::vector<WlanInterfaceInfo> interfaces;
        EnumInterfaces(interfaces);
        std::lock_guard<std::mutex> guard(devicesLock_);
        return devices_.key(id);
    }

    QString InterfaceOf(const QString& path)
    {
        std::lock_guard<std::mutex> guard(devicesLock_);
        return devices_.value(path);
    }

    QStringList KnownInterfaces()
    {
        std::lock_guard<std::mutex> guard(devicesLock_);
        return devices_.values();
    }

    // Connection paths with their settings (secrets left out), of the connections that are the
    // user's profiles.
    QMap<QString, Settings> Connections()
    {
        QMap<QString, Settings> connections;
        QDBusReply<QList<QDBusObjectPath>> list = Call(kSettingsPath, kSettings, QStringLiteral("ListConnections"));
        if (!list.isValid())
            return connections;
        const QString account = ProfileAccount();
        for (const QDBusObjectPath& path : list.value()) {
            QDBusReply<Settings> settings = Call(path.path(), kConnection, QStringLiteral("GetSettings"));
            if (settings.isValid() && Admits(settings.value(), account))
                connections.insert(path.path(), settings.value());
        }
        return connections;
    }

    // The Wi-Fi connections of that name, oldest first. A wired one of the same name is no
    // profile of this interface.
    static QStringList Namesakes(const QMap<QString, Settings>& connections, const QString& name)
    {
        QStringList found;
        for (auto it = connections.cbegin(); it != connections.cend(); ++it)
            if (IsWireless(it.value())
                && it.value().value(QStringLiteral("connection")).value(QStringLiteral("id")).toString() == name)
                found.append(it.key());
        return ByAge(found);
    }

    // The connection of that name for that SSID: of those octets or, where a network's name as
    // text is given, of an SSID that reads as it. Empty when none is, but, when anyIsFine, the
    // oldest of that name.
    static QString NamesakeFor(const QMap<QString, Settings>& connections, const QString& name, const QByteArray& ssid,
        const QString& text = QString(), bool anyIsFine = false)
    {
        const QStringList namesakes = Namesakes(connections, name);
        for (const QString& path : namesakes) {
            const QByteArray octets =
                connections.value(path).value(kWirelessType).value(QStringLiteral("ssid")).toByteArray();
            if (octets == ssid || (!text.isEmpty() && SsidText(octets) == LineEnds(text)))
                return path;
        }
        return anyIsFine ? namesakes.value(0) : QString();
    }

    // The oldest Wi-Fi connection whose SSID is that text's octets or reads as it.
    static QString BySsid(const QMap<QString, Settings>& connections, const QString& text)
    {
        for (const QString& path : ByAge(connections.keys())) {
            const Settings& settings = connections[path];
            if (!IsWireless(settings))
                continue;
            const QByteArray octets = settings.value(kWirelessType).value(QStringLiteral("ssid")).toByteArray();
            if (octets == text.toUtf8() || SsidText(octets) == LineEnds(text))
                return path;
        }
        return QString();
    }

    // Each SSID's profile: of two connections of one SSID, the oldest, as for namesakes.
    QMap<QByteArray, QString> ProfilesBySsid()
    {
        QMap<QByteArray, QString> profiles;
        const QMap<QString, Settings> connections = Connections();
        for (const QString& path : ByAge(connections.keys())) {
            const Settings& settings = connections[path];
            if (!IsWireless(settings))
                continue;
            const QByteArray ssid =
                settings.value(QStringLiteral("802-11-wireless")).value(QStringLiteral("ssid")).toByteArray();
            if (!ssid.isEmpty() && !profiles.contains(ssid))
                profiles.insert(
                    ssid, settings.value(QStringLiteral("connection")).value(QStringLiteral("id")).toString());
        }
        return profiles;
    }

    // An SSID is octets; a profile without them carries it as text, as the network list's SSID
    // read as 8-bit text and written into XML, whose reader takes a CR for a line end. The SSID of
    // the one network in sight that reads as the profile's is taken as its octets: a CR or an
    // octet the text cannot hold stays what it was. Without one, the text's own octets; with two,
    // none.
    static QString LineEnds(QString text)
    {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return text;
    }

    static QString SsidText(const QByteArray& ssid) { return LineEnds(QString::fromLocal8Bit(ssid)); }

    QByteArray SsidInSight(const QString& device, const QByteArray& ssid)
    {
        const QString text = LineEnds(QString::fromUtf8(ssid));
        QList<QByteArray> found;
        QDBusReply<QList<QDBusObjectPath>> aps = Call(device, kWireless, QStringLiteral("GetAllAccessPoints"));
        if (aps.isValid())
            for (const QDBusObjectPath& ap : aps.value()) {
                const QByteArray octets = Property(ap.path(), kAccessPoint, QStringLiteral("Ssid")).toByteArray();
                if (octets == ssid)
                    return ssid;
                if (SsidText(octets) == text && !found.contains(octets))
                    found.append(octets);
            }
        if (found.size() > 1)
            return QByteArray();
        return found.size() == 1 ? found.first() : ssid;
    }

    // The access points of that SSID, each with the RSN and WPA flags it offers.
    QList<QPair<QString, unsigned>> AccessPointsOf(const QString& device, const QByteArray& ssid)
    {
        QList<QPair<QString, unsigned>> found;
        QDBusReply<QList<QDBusObjectPath>> aps = Call(device, kWireless, QStringLiteral("GetAllAccessPoints"));
        if (aps.isValid())
            for (const QDBusObjectPath& ap : aps.value())
                if (Property(ap.path(), kAccessPoint, QStringLiteral("Ssid")).toByteArray() == ssid)
                    found.append({ap.path(),
                        Property(ap.path(), kAccessPoint, QStringLiteral("RsnFlags")).toUInt()
                            | Property(ap.path(), kAccessPoint, QStringLiteral("WpaFlags")).toUInt()});
        return found;
    }

    // The access point of that SSID that can take the key management: a network on two bands may
    // offer WPA3 on one and WPA2 on the other. "/" when none that can is seen lets NetworkManager
    // look for one itself.
    QString AccessPointOf(const QString& device, const QByteArray& ssid, const QString& keyManagement)
    {
        const QList<QPair<QString, unsigned>> aps = AccessPointsOf(device, ssid);
        unsigned needed = 0;
        if (keyManagement == QLatin1String("wpa-psk"))
            needed = kSecKeyMgmtPsk;
        else if (keyManagement == QLatin1String("sae"))
            needed = kSecKeyMgmtSae;
        for (const auto& ap : aps)
            if (!needed || (ap.second & needed))
                return ap.first;
        return QStringLiteral("/");
    }

    // The key management every access point of that SSID offers together; 0 when none is seen.
    unsigned AccessPointFlags(const QString& device, const QByteArray& ssid)
    {
        unsigned flags = 0;
        for (const auto& ap : AccessPointsOf(device, ssid))
            flags |= ap.second;
        return flags;
    }

    // NetworkManager's key management for a profile; empty for an open network.
    static QString KeyManagementOf(const WlanProfile& profile, unsigned accessPointFlags)
    {
        const QString auth = profile.authentication;
        if (auth == QLatin1String("WPAPSK") || auth == QLatin1String("WPA2PSK"))
            // An access point that takes only WPA3 personal.
            return (accessPointFlags & kSecKeyMgmtSae) && !(accessPointFlags & kSecKeyMgmtPsk)
                ? QStringLiteral("sae")
                : QStringLiteral("wpa-psk");
        if (profile.encryption == QLatin1String("WEP"))
            return QStringLiteral("none");
        if (auth == QLatin1String("open") && profile.encryption == QLatin1String("AES"))
            return QStringLiteral("owe");
        return QString();
    }

    // What a profile sets: name, SSID, mode and security; every other setting stays as it is. A
    // connection that takes a pass phrase already (WPA2 or WPA3 personal) keeps its key management,
    // so that a new pass phrase replaces only the key. False where the key cannot be written
    // beside the WEP keys the connection keeps.
    static bool Apply(const WlanProfile& profile, QString keyManagement, Settings& settings)
    {
        settings[QStringLiteral("connection")][QStringLiteral("id")] = profile.name;
        QVariantMap& wireless = settings[QStringLiteral("802-11-wireless")];
        wireless[QStringLiteral("ssid")] = profile.ssid;
        wireless[QStringLiteral("mode")] = QStringLiteral("infrastructure");
        const QString section = QStringLiteral("802-11-wireless-security");
        if (keyManagement.isEmpty()) {
            wireless.remove(QStringLiteral("security"));
            settings.remove(section);
            return true;
        }
        wireless[QStringLiteral("security")] = section;
        QVariantMap& security = settings[section];
        const auto takesPassPhrase = [](const QString& k) {
            return k == QLatin1String("wpa-psk") || k == QLatin1String("sae");
        };
        const QString current = security.value(QStringLiteral("key-mgmt")).toString();
        if (takesPassPhrase(keyManagement) && takesPassPhrase(current))
            keyManagement = current;
        const bool wep = keyManagement == QLatin1String("none");
        const bool psk = takesPassPhrase(keyManagement);
        // Keys of another kind of security do not stay behind.
        for (const char* key : {"leap-username", "leap-password", "leap-password-flags"})
            security.remove(QLatin1String(key));
        if (!psk)
            security.remove(QStringLiteral("psk"));
        if (!wep)
            for (const char* key :
                {"wep-key0", "wep-key1", "wep-key2", "wep-key3", "wep-key-type", "wep-tx-keyidx", "auth-alg"})
                security.remove(QLatin1String(key));
        security[QStringLiteral("key-mgmt")] = keyManagement;
        if (wep) {
            security[QStringLiteral("auth-alg")] =
                profile.authentication == QLatin1String("shared") ? QStringLiteral("shared") : QStringLiteral("open");
            if (!profile.keyMaterial.isEmpty()) {
                // The key replaced is the one the connection sends with; its index stays with it.
                const uint index = security.value(QStringLiteral("wep-tx-keyidx")).toUInt();
                QString key = profile.keyMaterial;
                // 1: the key itself; 2: a pass phrase; 0: each key read by its form.
                uint type = IsWepKey(key) ? 1u : 2u;
                // The type is all four keys': beside kept keys the new one is written in theirs. A
                // pass phrase becomes the key it stands for (also where each key is read by its
                // form: the key's form leaves no doubt); a key cannot become a pass phrase.
                bool othersKept = false;
                for (uint other = 0; other < 4; ++other)
                    othersKept = othersKept
                        || (other != index && !security.value(QStringLiteral("wep-key%1").arg(other)).toString().isEmpty());
                if (othersKept) {
                    const uint kept = security.value(QStringLiteral("wep-key-type")).toUInt();
                    if (kept == 2u && type == 1u)
                        return false;
                    if (kept != 2u && type == 2u)
                        key = WepPassPhraseKey(key);
                    type = kept;
                }
                security[QStringLiteral("wep-key%1").arg(index)] = key;
                if (type != 0u)
                    security[QStringLiteral("wep-key-type")] = type;
            }
        } else if (psk && !profile.keyMaterial.isEmpty()) {
            security[QStringLiteral("psk")] = profile.keyMaterial;
        }
        // A key handed over is kept by NetworkManager itself. Left to a desktop's agent (as a
        // connection the desktop saved may have it), it would be dropped without a word and asked
        // of the agent again; a profile for every user wants it kept by the system anyway.
        if ((wep || psk) && !profile.keyMaterial.isEmpty())
            security[wep ? QStringLiteral("wep-key-flags") : QStringLiteral("psk-flags")] = 0u;
        return true;
    }

    // NetworkManager answers addresses and routes in their deprecated forms beside address-data and
    // route-data, and reads the deprecated ones where it is sent both: what only the new forms
    // carry (route table, MTU, address attributes) would be lost. libnm sends the new forms alone.
    static void DropDeprecated(Settings& settings)
    {
        for (const char* ip : {"ipv4", "ipv6"}) {
            const QString name = QLatin1String(ip);
            if (!settings.contains(name))
                continue;
            settings[name].remove(QStringLiteral("addresses"));
            settings[name].remove(QStringLiteral("routes"));
        }
    }

    // The secrets NetworkManager keeps for the connection, put back into its settings: an update
    // without them would drop the key the connection has.
    void KeepSecrets(const QString& connection, Settings& settings)
    {
        const QString section = QStringLiteral("802-11-wireless-security");
        if (!settings.contains(section))
            return;
        QDBusReply<Settings> secrets = Call(connection, kConnection, QStringLiteral("GetSecrets"), {section});
        if (!secrets.isValid())
            return;
        const QVariantMap kept = secrets.value().value(section);
        for (const char* key : {"psk", "wep-key0", "wep-key1", "wep-key2", "wep-key3", "leap-password"})
            if (kept.contains(QLatin1String(key)))
                settings[section][QLatin1String(key)] = kept.value(QLatin1String(key));
    }

    QString name_;
    QDBusConnection bus_;
    std::mutex lock_; // one profile written at a time
    std::mutex devicesLock_;
    QMap<QString, QString> devices_;  // device path -> interface
    QMap<QString, QString> attempts_; // device path -> the connection it was last activating
    QString owner_;                   // the daemon's unique name on the bus, whose paths those are
    std::mutex watchLock_;
    QThread thread_;
    WlanSignalReceiver* receiver_ = nullptr;
};

void WlanSignalReceiver::PropertiesChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2)
        return;
    QVariantMap changed;
    const QVariant second = arguments.at(1);
    if (second.userType() == qMetaTypeId<QDBusArgument>())
        second.value<QDBusArgument>() >> changed;
    else
        changed = second.toMap();
    owner_->OnPropertiesChanged(message.path(), arguments.at(0).toString(), changed);
}

void WlanSignalReceiver::StateChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 3)
        return;
    owner_->OnStateChanged(
        message.path(), arguments.at(0).toUInt(), arguments.at(1).toUInt(), arguments.at(2).toUInt());
}

void WlanSignalReceiver::InterfacesAdded(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2)
        return;
    owner_->OnInterfacesAdded(qdbus_cast<Settings>(arguments.at(1)));
}

void WlanSignalReceiver::DeviceAdded(const QDBusObjectPath& path) { owner_->OnDeviceAdded(path.path()); }

void WlanSignalReceiver::DeviceRemoved(const QDBusObjectPath& path) { owner_->OnDeviceRemoved(path.path()); }

void WlanSignalReceiver::NameOwnerChanged(const QString&, const QString&, const QString& newOwner)
{
    owner_->OnOwnerChanged(newOwner);
}

WlanBackEnd* CreateNetworkManagerWlan(const QString& busAddress) { return new NetworkManagerWlan(busAddress); }

}

#include "WlanNetworkManager.moc"
