// The machine's Wi-Fi back-end against a NetworkManager stand-in (python3-dbusmock's template with
// libnm's validation of every settings dictionary, Simulators/NetworkManager) on a private bus of
// the test's own: scanning, profiles as saved connections that another process connects with, the
// settings of each kind of security, overwriting a desktop's connection, keys an agent had, what
// each failure tells, WEP, a network on two bands, SSIDs as octets, turning the radio off.
#include "BusStandIn.h"
#include "ConsoleSeat.h"
#include "FakeDevice.h"
#include "TestPrograms.h"
#include "TestRoot.h"

#include "Network/Private/Wlan/WlanDevice.h"
#include "Network/Private/Wlan/WlanProfileXml.h"
#include "Platform/Network.h"
#include "Platform/Sessions.h"
#include "Platform/Testing.h"
#include "Platform/Wlan.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>

using Platform::Wlan;
using Tovik::Network::Private::WlanProfileXml;

using MockSettings = QMap<QString, QVariantMap>;
Q_DECLARE_METATYPE(MockSettings)

namespace {

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");
const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kControl = QStringLiteral("lunetra-nm-test-control");
const QString kSettingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
const QString kIf = QStringLiteral("wlan0");
const QString kConnectionInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");

// A D-Bus value written out with its types, dictionaries in key order (a D-Bus dictionary has no
// order of its own), so that two answers compare octet for octet.
QString Dump(const QDBusArgument& argument);

QString Dump(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return Dump(value.value<QDBusArgument>());
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return QStringLiteral("v(") + Dump(value.value<QDBusVariant>().variant()) + QLatin1Char(')');
    if (value.userType() == QMetaType::QByteArray)
        return QStringLiteral("ay:") + QString::fromLatin1(value.toByteArray().toHex());
    return QLatin1String(value.typeName()) + QLatin1Char(':') + value.toString();
}

QString Dump(const QDBusArgument& argument)
{
    QStringList items;
    switch (argument.currentType()) {
    case QDBusArgument::BasicType:
        return Dump(argument.asVariant());
    case QDBusArgument::VariantType: {
        QDBusVariant inner;
        argument >> inner;
        return QStringLiteral("v(") + Dump(inner.variant()) + QLatin1Char(')');
    }
    case QDBusArgument::ArrayType:
        argument.beginArray();
        while (!argument.atEnd())
            items << Dump(argument);
        argument.endArray();
        return QStringLiteral("[") + items.join(QLatin1Char(',')) + QLatin1Char(']');
    case QDBusArgument::StructureType:
        argument.beginStructure();
        while (!argument.atEnd())
            items << Dump(argument);
        argument.endStructure();
        return QStringLiteral("(") + items.join(QLatin1Char(',')) + QLatin1Char(')');
    case QDBusArgument::MapType:
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            const QString key = Dump(argument);
            items << key + QLatin1Char('=') + Dump(argument);
            argument.endMapEntry();
        }
        argument.endMap();
        items.sort();
        return QStringLiteral("{") + items.join(QLatin1Char(',')) + QLatin1Char('}');
    default:
        return QStringLiteral("?");
    }
}

QVariantMap Entry(std::initializer_list<std::pair<QString, QVariant>> values)
{
    QVariantMap map;
    for (const auto& value : values)
        map.insert(value.first, value.second);
    return map;
}

// An aa{sv}, as address-data, route-data and routing-rules are sent.
QVariant MapList(std::initializer_list<QVariantMap> maps)
{
    QDBusArgument argument;
    argument.beginArray(qMetaTypeId<QVariantMap>());
    for (const QVariantMap& map : maps)
        argument << map;
    argument.endArray();
    return QVariant::fromValue(argument);
}

// setpriv's arguments that run a program as that account (and a group of the same number).
QStringList AsAccount(unsigned uid)
{
    return {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
        QStringLiteral("--clear-groups"), QStringLiteral("--")};
}

// A bus daemon and the NetworkManager stand-in on it, both ended with the test.
class NetworkManagerMock
{
public:
    static bool Available()
    {
        QProcess probe;
        probe.start(
            kPython, {QStringLiteral("-c"), QStringLiteral("import dbusmock, gi; gi.require_version('NM', '1.0')")});
        return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }

    // Empty when it runs; otherwise why it does not.
    QString Start()
    {
        return standIn_.Start(kService, {QStringLiteral("--template"), QStringLiteral(LUNETRA_NM_TEMPLATE)});
    }

    QString Address() const { return standIn_.Address(); }
    QDBusConnection& Bus() { return standIn_.Bus(); }
    // The daemon restarts: a new owner of its name, with no device and no connection.
    QString Restart() { return standIn_.Restart(); }

    QDBusMessage Call(const QString& path, const QString& method, const QList<QVariant>& arguments = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, path, kMock, method);
        call.setArguments(arguments);
        return standIn_.Bus().call(call, QDBus::Block, 30000);
    }

    QString Add(const QString& method, const QList<QVariant>& arguments)
    {
        const QDBusMessage reply = Call(kManagerPath, method, arguments);
        EXPECT_EQ(QDBusMessage::ReplyMessage, reply.type()) << reply.errorMessage().toStdString();
        return reply.arguments().value(0).toString();
    }

    // The arguments of every call of that method on that object, oldest first.
    QList<QVariantList> MethodCalls(const QString& path, const QString& method)
    {
        QList<QVariantList> calls;
        const QDBusMessage reply = Call(path, QStringLiteral("GetMethodCalls"), {method});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return calls;
        const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            quint64 timestamp = 0;
            QVariantList arguments;
            list.beginStructure();
            list >> timestamp;
            list.beginArray();
            while (!list.atEnd()) {
                QDBusVariant argument;
                list >> argument;
                arguments << argument.variant();
            }
            list.endArray();
            list.endStructure();
            calls << arguments;
        }
        list.endArray();
        return calls;
    }

private:
    // Every account's: the client runs as an ordinary account in some cases.
    BusStandIn standIn_{kControl, true};
};

class WlanNetworkManagerTest : public RootedTest
{
protected:
    void SetUp() override
    {
        qDBusRegisterMetaType<MockSettings>();
        if (!NetworkManagerMock::Available())
            GTEST_SKIP() << "python3-dbusmock or libnm's introspection data (gir1.2-nm-1.0) is not installed";
        const QString error = mock_.Start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        device_ = mock_.Add(QStringLiteral("AddWiFiDevice"),
            {QStringLiteral("wlp2s0"), QStringLiteral("wlan0"), 30u /* disconnected */});
        // Infrastructure, 2412 MHz, 54 Mbit/s; WPA personal (the only kind the template connects), and open.
        mock_.Add(QStringLiteral("AddAccessPoint"),
            {device_, QStringLiteral("ap1"), QStringLiteral("home"), QStringLiteral("10:20:30:40:50:60"), 2u, 2412u,
                54000u, QVariant::fromValue(uchar(70)), 0x100u});
        mock_.Add(QStringLiteral("AddAccessPoint"),
            {device_, QStringLiteral("ap2"), QStringLiteral("cafe"), QStringLiteral("10:20:30:40:50:61"), 2u, 2412u,
                54000u, QVariant::fromValue(uchar(40)), 0u});
        Wlan::UseMachine(mock_.Address());
        uint32_t version = 0;
        ASSERT_EQ(uint32_t(Wlan::Success), Wlan::OpenHandle(2, &version, &handle_));
        EXPECT_EQ(2u, version);
        ASSERT_EQ(uint32_t(Wlan::Success),
            Wlan::RegisterNotification(handle_, Wlan::SourceAll, [this](const Platform::WlanNotification& n) {
                journal_.Add(QStringLiteral("%1 %2 %3").arg(n.source).arg(n.code).arg(n.interfaceId));
                if (n.code == Wlan::AcmConnectionAttemptFail)
                    reasons_.Add(QString::number(n.reasonCode));
            }));
    }

    void TearDown() override
    {
        if (handle_)
            Wlan::CloseHandle(handle_);
        Platform::Testing::Reset();
    }

    static QString Note(unsigned source, unsigned code) { return QStringLiteral("%1 %2 wlan0").arg(source).arg(code); }

    uint32_t SetProfile(
        const QString& name, const QString& authentication, const QString& passPhrase, bool overwrite = false)
    {
        const QString xml = WlanProfileXml::Build(name, authentication, QStringLiteral("AES"), true, passPhrase);
        uint32_t reason = 0;
        return Wlan::SetProfile(handle_, kIf, 0, xml, overwrite, &reason);
    }

    // A connection NetworkManager already has, as the desktop would have saved it.
    void AddConnection(const QString& name, const QByteArray& ssid, MockSettings settings)
    {
        settings[QStringLiteral("connection")][QStringLiteral("id")] = name;
        settings[QStringLiteral("connection")][QStringLiteral("type")] = QStringLiteral("802-11-wireless");
        settings[QStringLiteral("802-11-wireless")][QStringLiteral("ssid")] = ssid;
        AddSaved(settings);
    }

    void AddSaved(const MockSettings& settings)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kSettingsPath,
            QStringLiteral("org.freedesktop.NetworkManager.Settings"), QStringLiteral("AddConnection"));
        call.setArguments({QVariant::fromValue(settings)});
        const QDBusMessage reply = mock_.Bus().call(call, QDBus::Block, 30000);
        ASSERT_EQ(QDBusMessage::ReplyMessage, reply.type()) << reply.errorMessage().toStdString();
    }

    // The path of the connection whose setting has that value; empty when none has it.
    QString PathWith(const QString& setting, const QString& key, const QVariant& value)
    {
        const QDBusMessage reply = CallSettings(
            kSettingsPath, QStringLiteral("org.freedesktop.NetworkManager.Settings"), QStringLiteral("ListConnections"));
        for (const QDBusObjectPath& path : qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0)))
            if (SavedSettings(path.path()).value(setting).value(key) == value)
                return path.path();
        return QString();
    }

    QString PathOf(const QString& uuid) { return PathWith(QStringLiteral("connection"), QStringLiteral("uuid"), uuid); }

    QString PathOfSsid(const QByteArray& ssid)
    {
        return PathWith(QStringLiteral("802-11-wireless"), QStringLiteral("ssid"), ssid);
    }

    int SavedConnections()
    {
        const QDBusMessage reply = mock_.Bus().call(
            QDBusMessage::createMethodCall(kService, kSettingsPath,
                QStringLiteral("org.freedesktop.NetworkManager.Settings"), QStringLiteral("ListConnections")),
            QDBus::Block, 30000);
        return qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().value(0)).size();
    }

    // GetSettings' answer, written out whole.
    QString SettingsDump(const QString& connection)
    {
        const QDBusMessage reply = mock_.Bus().call(
            QDBusMessage::createMethodCall(kService, connection, kConnectionInterface, QStringLiteral("GetSettings")),
            QDBus::Block, 30000);
        EXPECT_EQ(QDBusMessage::ReplyMessage, reply.type()) << reply.errorMessage().toStdString();
        return Dump(reply.arguments().value(0));
    }

    // The secrets NetworkManager keeps for the connection's Wi-Fi security; empty when it has none
    // to give.
    QVariantMap SavedSecrets(const QString& connection)
    {
        const QDBusMessage reply = mock_.Bus().call(
            QDBusMessage::createMethodCall(kService, connection, kConnectionInterface, QStringLiteral("GetSecrets"))
                << QStringLiteral("802-11-wireless-security"),
            QDBus::Block, 30000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        return qdbus_cast<MockSettings>(reply.arguments().value(0)).value(QStringLiteral("802-11-wireless-security"));
    }

    // The device of the adapter, started, with what it tells: failed connections and its states.
    std::unique_ptr<Tovik::Network::Private::WlanDevice> StartDevice()
    {
        using namespace Tovik::Network;
        std::unique_ptr<Private::WlanDevice> device(Private::WlanDevice::CreateInstance(nullptr));
        subscriptions_.On(device->ConnectionFailed,
            [this](DEVICE_KIND, QString phase) { failures_.Add(QStringLiteral("ConnectionFailed ") + phase); });
        subscriptions_.On(device->DeviceStateChanged,
            [this](DEVICE_KIND, DEVICE_STATE state) { states_.Add(DeviceStateHelper::DEVICE_STATE_ToString(state)); });
        device->Initialize();
        device->Start();
        device->Refresh(false);
        return device;
    }

    // A finished scan, which NetworkManager tells by a new LastScan (a property the template
    // lacks); the device then reads its network list, and tells its state.
    bool WaitForNetworkList(const Tovik::Network::Private::WlanDevice& device)
    {
        const QString wireless = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
        mock_.Call(device_, QStringLiteral("AddProperty"),
            {wireless, QStringLiteral("LastScan"), QVariant::fromValue(QDBusVariant(qlonglong(0)))});
        if (mock_
                .Call(kManagerPath, QStringLiteral("SetProperty"),
                    {device_, wireless, QStringLiteral("LastScan"), QVariant::fromValue(QDBusVariant(qlonglong(1)))})
                .type()
            != QDBusMessage::ReplyMessage)
            return false;
        for (int count = 1; device.GetAvailableNetworks().isEmpty(); ++count)
            if (!states_.WaitForCount(count))
                return false;
        return true;
    }

    QDBusMessage EmitStateChanged(unsigned state, unsigned old, unsigned reason)
    {
        return mock_.Call(device_, QStringLiteral("EmitSignal"),
            {QStringLiteral("org.freedesktop.NetworkManager.Device"), QStringLiteral("StateChanged"),
                QStringLiteral("uuu"), QVariant::fromValue(QVariantList{state, old, reason})});
    }

    QDBusMessage SetAccessPointKey(const QString& ap, const QString& key)
    {
        return mock_.Call(kManagerPath, QStringLiteral("SetAccessPointKey"),
            {QStringLiteral("/org/freedesktop/NetworkManager/AccessPoint/") + ap, key});
    }

    // The settings as NetworkManager keeps them, secrets left out.
    MockSettings SavedSettings(const QString& connection)
    {
        const QDBusMessage reply = mock_.Bus().call(
            QDBusMessage::createMethodCall(kService, connection, kConnectionInterface, QStringLiteral("GetSettings")),
            QDBus::Block, 30000);
        EXPECT_EQ(QDBusMessage::ReplyMessage, reply.type()) << reply.errorMessage().toStdString();
        return qdbus_cast<MockSettings>(reply.arguments().value(0));
    }

    QString AddAccessPoint(const QString& name, const QString& ssid, unsigned flags, unsigned wpa, unsigned rsn)
    {
        const QString ap = mock_.Add(QStringLiteral("AddAccessPoint"),
            {device_, name, ssid, QStringLiteral("10:20:30:40:50:70"), 2u, 2412u, 54000u,
                QVariant::fromValue(uchar(50)), 0u});
        const QString apInterface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
        for (const auto& property :
            {std::make_pair("Flags", flags), std::make_pair("WpaFlags", wpa), std::make_pair("RsnFlags", rsn)})
            EXPECT_EQ(QDBusMessage::ReplyMessage,
                mock_
                    .Call(kManagerPath, QStringLiteral("SetProperty"),
                        {ap, apInterface, QLatin1String(property.first),
                            QVariant::fromValue(QDBusVariant(property.second))})
                    .type());
        return ap;
    }

    // The access point the first activation asked for, and its connection.
    QString FirstActivatedAccessPoint() { return FirstActivation(2); }
    QString FirstActivatedConnection() { return FirstActivation(0); }
    QString FirstActivation(int argument)
    {
        return mock_.MethodCalls(kManagerPath, QStringLiteral("ActivateConnection"))
            .value(0)
            .value(argument)
            .value<QDBusObjectPath>()
            .path();
    }

    // A call of the stand-in's settings, answered as it stands.
    QDBusMessage CallSettings(
        const QString& path, const QString& interface, const QString& method, const QList<QVariant>& arguments = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, path, interface, method);
        call.setArguments(arguments);
        return mock_.Bus().call(call, QDBus::Block, 30000);
    }

    QDBusMessage Add(const MockSettings& settings, const QString& method = QStringLiteral("AddConnection"))
    {
        return CallSettings(kSettingsPath, QStringLiteral("org.freedesktop.NetworkManager.Settings"), method,
            {QVariant::fromValue(settings)});
    }

    // Whether NetworkManager keeps the connection in memory only.
    bool Unsaved(const QString& connection)
    {
        const QDBusMessage reply = CallSettings(connection, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"), {kConnectionInterface, QStringLiteral("Unsaved")});
        EXPECT_EQ(QDBusMessage::ReplyMessage, reply.type()) << reply.errorMessage().toStdString();
        return reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
    }

    static MockSettings SettingsOf(const QVariant& argument)
    {
        MockSettings settings;
        argument.value<QDBusArgument>() >> settings;
        return settings;
    }

    // The client's connect, made by a program of its own; as that account where one is named.
    uint32_t ConnectFromAnotherProcess(const QString& profile, const QString& network = QString(), int uid = -1)
    {
        QProcess tool;
        tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Qt's D-Bus thread may still hold the closed bus connection when the tool ends, which the
        // leak check at its exit would count; this test is about the result, the leak check about
        // the test program itself.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
        environment.insert(
            QStringLiteral("ASAN_OPTIONS"), (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + "detect_leaks=0");
        tool.setProcessEnvironment(environment);
        QStringList arguments{mock_.Address(), kIf, profile};
        if (!network.isEmpty())
            arguments << network;
        if (uid < 0) {
            tool.start(TestProgramPath(QStringLiteral("WlanConnectTool")), arguments);
        } else {
            tool.start(QStringLiteral("setpriv"),
                AsAccount(unsigned(uid)) + QStringList{TestProgramPath(QStringLiteral("WlanConnectTool"))} + arguments);
        }
        EXPECT_TRUE(tool.waitForFinished(60000));
        EXPECT_EQ(0, tool.exitCode());
        bool ok = false;
        const uint32_t result = QString::fromLatin1(tool.readAllStandardOutput()).trimmed().toUInt(&ok);
        EXPECT_TRUE(ok);
        return ok ? result : uint32_t(Wlan::GenFailure);
    }

    NetworkManagerMock mock_;
    QString device_;
    Wlan::Handle handle_ = 0;
    Journal journal_;
    Journal reasons_; // of each failed attempt, as the back-end tells it
    Journal failures_;
    Journal states_;
    // Ends before the device that StartDevice gives, whose events these subscribe to: declared after
    // the journals, and the device is a test's local.
    Subscriptions subscriptions_;
};

TEST_F(WlanNetworkManagerTest, ScanListsTheAccessPoints)
{
    std::vector<Platform::WlanInterfaceInfo> interfaces;
    ASSERT_EQ(uint32_t(Wlan::Success), Wlan::EnumInterfaces(handle_, interfaces));
    ASSERT_EQ(1u, interfaces.size());
    EXPECT_EQ(QStringLiteral("wlan0"), interfaces[0].id);
    EXPECT_EQ(int(Wlan::Disconnected), interfaces[0].state);
    // The device has no product name: the driver's ("dbusmock", the stand-in's), unless the
    // machine's adapter list describes the interface.
    EXPECT_EQ(QStringLiteral("dbusmock"), interfaces[0].description);
    Platform::SimulatedNetwork machine;
    machine.adapters.resize(1);
    machine.adapters[0].id = kIf;
    machine.adapters[0].description = QStringLiteral("Intel(R) Wi-Fi 6 AX201 160MHz");
    Platform::Network::UseSimulated(machine);
    ASSERT_EQ(uint32_t(Wlan::Success), Wlan::EnumInterfaces(handle_, interfaces));
    ASSERT_EQ(1u, interfaces.size());
    EXPECT_EQ(QStringLiteral("Intel(R) Wi-Fi 6 AX201 160MHz"), interfaces[0].description);

    EXPECT_EQ(uint32_t(Wlan::Success), Wlan::Scan(handle_, QStringLiteral("wlan0")));
    EXPECT_EQ(1, mock_.MethodCalls(device_, QStringLiteral("RequestScan")).size());
    EXPECT_EQ(uint32_t(Wlan::NotFound), Wlan::Scan(handle_, QStringLiteral("wlan9")));
    // NetworkManager tells of a finished scan by a new LastScan (a property the template lacks).
    const QString wireless = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
    ASSERT_EQ(QDBusMessage::ReplyMessage,
        mock_
            .Call(device_, QStringLiteral("AddProperty"),
                {wireless, QStringLiteral("LastScan"), QVariant::fromValue(QDBusVariant(qlonglong(0)))})
            .type());
    ASSERT_EQ(QDBusMessage::ReplyMessage,
        mock_
            .Call(kManagerPath, QStringLiteral("SetProperty"),
                {device_, wireless, QStringLiteral("LastScan"), QVariant::fromValue(QDBusVariant(qlonglong(12345)))})
            .type());
    EXPECT_TRUE(journal_.WaitFor(Note(Wlan::SourceAcm, Wlan::AcmScanComplete)));

    std::vector<Platform::WlanAvailableNetwork> networks;
    ASSERT_EQ(uint32_t(Wlan::Success), Wlan::GetAvailableNetworkList(handle_, QStringLiteral("wlan0"), 0, networks));
    ASSERT_EQ(2u, networks.size());
    EXPECT_EQ(QByteArray("home"), networks[0].ssid);
    EXPECT_EQ(70u, networks[0].quality);
    EXPECT_EQ(7u, networks[0].authAlgorithm); // WPA2 personal, CCMP when no pair cipher is named
    EXPECT_EQ(4u, networks[0].cipherAlgorithm);
    EXPECT_EQ(QByteArray("cafe"), networks[1].ssid);
    EXPECT_EQ(1u, networks[1].authAlgorithm);
    EXPECT_EQ(0u, networks[1].cipherAlgorithm);
}

// A profile becomes a saved connection that holds the pass phrase; nothing of ours keeps the key.
TEST_F(WlanNetworkManagerTest, AProfileIsASavedConnectionThatKeepsTheKey)
{
    const QString passPhrase = QStringLiteral("s3cret pass phrase");
    ASSERT_EQ(uint32_t(Wlan::Success), SetProfile(QStringLiteral("home"), QStringLiteral("WPA2PSK"), passPhrase));
    const QList<QVariantList> calls = mock_.MethodCalls(kSettingsPath, QStringLiteral("AddConnection"));
    ASSERT_EQ(1, calls.size());
    const MockSettings settings = SettingsOf(calls[0].value(0));
    const QVariantMap security = settings.value(QStringLiteral("802-11-wireless-security"));
    EXPECT_EQ(passPhrase, security.value(QStringLiteral("psk")).toString());
    EXPECT_EQ(QStringLiteral("wpa-psk"), security.value(QStringLiteral("key-mgmt")).toString());
    EXPECT_EQ(QByteArray("home"), settings.value(QStringLiteral("802-11-wireless")).value(QStringLiteral("ssid")));
    EXPECT_EQ(QStringLiteral("home"), settings.value(QStringLiteral("connection")).value(QStringLiteral("id")));
    // The profile connects on request only.
    EXPECT_EQ(QVariant(false), settings.value(QStringLiteral("connection")).value(QStringLiteral("autoconnect")));
    QDirIterator files(root_.Path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(passPhrase.toUtf8())) << file.fileName().toStdString();
    }
    // The network list names the connection as the network's profile.
    std::vector<Platform::WlanAvailableNetwork> networks;
    ASSERT_EQ(uint32_t(Wlan::Success), Wlan::GetAvailableNetworkList(handle_, kIf, 0, networks));
    ASSERT_FALSE(networks.empty());
    EXPECT_EQ(QStringLiteral("home"), networks[0].profileName);
    // Written again without overwriting: the connection stays as it is.
    EXPECT_EQ(uint32_t(Wlan::AlreadyExists), SetProfile(QStringLiteral("home"), QStringLiteral("WPA2PSK"), "other"));
    EXPECT_EQ(1, mock_.MethodCalls(kSettingsPath, QStringLiteral("AddConnection")).size());
    EXPECT_TRUE(mock_.MethodCalls(kSettingsPath, QStringLiteral("Update")).isEmpty());
}

// The service writes a profile, the client connects with it from its own process: by the profile's
// name, or by the SSID when the connection is named apart from it.
TEST_F(WlanNetworkManagerTest, AProfileWrittenInOneProcessConnectsFromAnother)
{
    ASSERT_EQ(uint32_t(Wlan::Success), SetProfile(QStringLiteral("home"), QStringLiteral("WPA2PSK"), "pass phrase"));
    AddConnection(QStringLiteral("Cafe profile"), "cafe", {});

    const struct
    {
        const char* profile;
        uint32_t result;
        const char* connection; // activated; empty when none
        const char* accessPoint;
    } rows[] = {
        {"home", Wlan::Success, "/org/freedesktop/NetworkManager/Settings/0", "ap1"},
        {"Cafe profile", Wlan::Success, "/org/freedesktop/NetworkManager/Settings/1", "ap2"},
        {"cafe", Wlan::Success, "/org/freedesktop/NetworkManager/Settings/1", "ap2"},
        {"nowhere", Wlan::NotFound, "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.profile);
        const int before = mock_.MethodCalls(kManagerPath, QStringLiteral("ActivateConnection")).size();
        EXPECT_EQ(row.result, ConnectFromAnotherProcess(QString::fromUtf8(row.profile)));
        const QList<QVariantList> calls = mock_.MethodCalls(kManagerPath, QStringLiteral("ActivateConnection"));
        if (!*row.connection) {
            EXPECT_EQ(before, calls.size());
            continue;
        }
        ASSERT_EQ(before + 1, calls.size());
        EXPECT_EQ(QLatin1String(row.connection), calls.last().value(0).value<QDBusObjectPath>().path());
        EXPECT_EQ(device_, calls.last().value(1).value<QDBusObjectPath>().path());
        EXPECT_EQ(QStringLiteral("/org/freedesktop/NetworkManager/AccessPoint/") + QLatin1String(row.accessPoint),
            calls.last().value(2).value<QDBusObjectPath>().path());
    }
}

// Overwriting a profile updates its connection from the connection's own settings: the uuid and
// every setting a profile does not speak of stay, the name and SSID are the profile's.
TEST_F(WlanNetworkManagerTest, OverwritingKeepsTheConnectionsOtherSettings)
{
    AddConnection(QStringLiteral("home"), "home",
        {{QStringLiteral("ipv4"),
             {{QStringLiteral("method"), QStringLiteral("auto")}, {QStringLiteral("ignore-auto-dns"), true},
                 {QStringLiteral("dns-search"), QStringList{QStringLiteral("lan")}}}},
            {QStringLiteral("connection"),
                {{QStringLiteral("uuid"), QStringLiteral("0c0ffee0-0000-4000-8000-000000000001")},
                    {QStringLiteral("autoconnect"), true}}}});
    ASSERT_EQ(uint32_t(Wlan::Success),
        SetProfile(QStringLiteral("home"), QStringLiteral("WPA2PSK"), "new pass phrase", true));
    EXPECT_EQ(1, mock_.MethodCalls(kSettingsPath, QStringLiteral("AddConnection")).size()); // the test's own
    const QList<QVariantList> calls =
        mock_.MethodCalls(QStringLiteral("/org/freedesktop/NetworkManager/Settings/0"), QStringLiteral("Update"));
    ASSERT_EQ(1, calls.size());
    const MockSettings settings = SettingsOf(calls[0].value(0));
    const QVariantMap connection = settings.value(QStringLiteral("connection"));
    EXPECT_EQ(QStringLiteral("0c0ffee0-0000-4000-8000-000000000001"), connection.value(QStringLiteral("uuid")));
    // Still true: NetworkManager leaves its default out of the settings it answers.
    EXPECT_NE(QVariant(false), connection.value(QStringLiteral("autoconnect")));
    EXPECT_EQ(QStringLiteral("home"), connection.value(QStringLiteral("id")));
    EXPECT_EQ(QVariant(true), settings.value(QStringLiteral("ipv4")).value(QStringLiteral("ignore-auto-dns")));
    EXPECT_EQ(QByteArray("home"), settings.value(QStringLiteral("802-11-wireless")).value(QStringLiteral("ssid")));
    EXPECT_EQ(QStringLiteral("new pass phrase"),
        settings.value(QStringLiteral("802-11-wireless-security")).value(QStringLiteral("psk")).toString());
}

// A connection the desktop made (as libnm sends it: addresses and routes in address-data and
// route-data only, with route attributes; ethtool options) keeps every setting when a profile
// overwrites it: only the key changes, and it becomes the system's to keep.
TEST_F(WlanNetworkManagerTest, OverwritingADesktopConnectionKeepsEveryOtherSetting)
{
    AddConnection(QStringLiteral("home"), "home",
        {{QStringLiteral("connection"), {{QStringLiteral("uuid"), QStringLiteral("0c0ffee0-0000-4000-8000-000000000003")}}},
            {QStringLiteral("ethtool"), {{QStringLiteral("feature-rx"), false}, {QStringLiteral("ring-rx"), 256u}}},
            {QStringLiteral("802-11-wireless"),
                {{QStringLiteral("mode"), QStringLiteral("infrastructure")}, {QStringLiteral("powersave"), 2u}}},
            {QStringLiteral("802-11-wireless-security"),
                {{QStringLiteral("key-mgmt"), QStringLiteral("wpa-psk")}, {QStringLiteral("psk-flags"), 1u}}},
            {QStringLiteral("ipv4"),
                {{QStringLiteral("method"), QStringLiteral("manual")},
                    {QStringLiteral("address-data"),
                        MapList({Entry({{QStringLiteral("address"), QStringLiteral("192.168.5.7")},
                            {QStringLiteral("prefix"), 24u}})})},
                    {QStringLiteral("gateway"), QStringLiteral("192.168.5.1")},
                    {QStringLiteral("route-data"),
                        MapList({Entry(
                            {{QStringLiteral("dest"), QStringLiteral("10.1.0.0")}, {QStringLiteral("prefix"), 16u},
                                {QStringLiteral("next-hop"), QStringLiteral("192.168.5.1")},
                                {QStringLiteral("metric"), 100u}, {QStringLiteral("mtu"), 1400u},
                                {QStringLiteral("table"), 20u}})})},
                    {QStringLiteral("dns-search"), QStringList{QStringLiteral("lan")}}}},
            {QStringLiteral("ipv6"),
                {{QStringLiteral("method"), QStringLiteral("manual")},
                    {QStringLiteral("address-data"),
                        MapList({Entry({{QStringLiteral("address"), QStringLiteral("fd00::7")},
                            {QStringLiteral("prefix"), 64u}})})},
                    {QStringLiteral("route-data"),
                        MapList({Entry({{QStringLiteral("dest"), QStringLiteral("fd01::")},
                            {QStringLiteral("prefix"), 48u}, {QStringLiteral("mtu"), 1300u}})})}}}});
    const QString connection = QStringLiteral("/org/freedesktop/NetworkManager/Settings/0");
    const QString before = SettingsDump(connection);
    ASSERT_TRUE(before.contains(QStringLiteral("QString:mtu=v(uint:1400)"))) << before.toStdString();
    ASSERT_TRUE(before.contains(QStringLiteral("QString:table=v(uint:20)"))) << before.toStdString();
    ASSERT_TRUE(SavedSecrets(connection).isEmpty()); // the desktop's agent has the key

    ASSERT_EQ(uint32_t(Wlan::Success),
        SetProfile(QStringLiteral("home"), QStringLiteral("WPA2PSK"), "new pass phrase", true));
    ASSERT_EQ(1, mock_.MethodCalls(connection, QStringLiteral("Update")).size());
    EXPECT_EQ(QStringLiteral("new pass phrase"), SavedSecrets(connection).value(QStringLiteral("psk")).toString());
    // Owned by the system now: the only setting that changed.
    const QString after = SettingsDump(connection);
    QString expected = before;
    expected.replace(QStringLiteral(",QString:psk-flags=v(uint:1)"), QString());
    ASSERT_NE(before, expected);
    EXPECT_EQ(expected.toStdString(), after.toStdString());
}

// A key for a connection whose secret a desktop's agent keeps is written for NetworkManager to
// keep, WEP as WPA: reported written only when it was.
TEST_F(WlanNetworkManagerTest, ANewKeyIsKeptWhereAnAgentHadTheOld)
{
    const struct
    {
        const char* ssid;
        const char* authentication;
        const char* encryption;
        const char* keyManagement;
        const char* flags;
        const char* secret;
        const char* key;
    } rows[] = {
        {"home", "WPA2PSK", "AES", "wpa-psk", "psk-flags", "psk", "new pass phrase"},
        {"old-wep", "open", "WEP", "none", "wep-key-flags", "wep-key0", "k3y!5"},
    };
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ssid);
        const QString connection = QStringLiteral("/org/freedesktop/NetworkManager/Settings/%1").arg(index++);
        AddConnection(QLatin1String(row.ssid), row.ssid,
            {{QStringLiteral("802-11-wireless-security"),
                {{QStringLiteral("key-mgmt"), QLatin1String(row.keyManagement)}, {QLatin1String(row.flags), 1u}}}});
        uint32_t reason = 0;
        ASSERT_EQ(uint32_t(Wlan::Success),
            Wlan::SetProfile(handle_, kIf, 0,
                WlanProfileXml::Build(QLatin1String(row.ssid), QLatin1String(row.authentication),
                    QLatin1String(row.encryption), true, QLatin1String(row.key)),
                true, &reason));
        EXPECT_EQ(QLatin1String(row.key), SavedSecrets(connection).value(QLatin1String(row.secret)).toString());
    }
}

// What a failed attempt tells, by the state the device failed from and NetworkManager's reason:
// the back-end's reason, and the device's failed connection with its phase. Only a key asked for
// and not had, or refused in the handshake, is a refused key (phase Auth, the profile's key is
// replaced by the next pass phrase); a disconnect asked for is no failure.
TEST_F(WlanNetworkManagerTest, WhatAFailureTells)
{
    const struct
    {
        unsigned old;
        unsigned state;
        unsigned reason;
        uint32_t told; // Wlan::Reason; 0 for no failure
        const char* phase;
    } rows[] = {
        {60, 120, 7, Wlan::ReasonAuthenticationFailed, "Auth"},   // WPA personal, no agent for a new key
        {50, 120, 8, Wlan::ReasonAuthenticationFailed, "Auth"},   // the supplicant left the handshake
        {60, 120, 0, Wlan::ReasonAuthenticationFailed, "Auth"},   // failed while waiting for a key
        {50, 120, 9, Wlan::ReasonAssociationFailed, "Unknown"},   // supplicant configuration failed
        {50, 120, 10, Wlan::ReasonAssociationFailed, "Unknown"},  // supplicant failed
        {50, 120, 11, Wlan::ReasonAssociationFailed, "Unknown"},  // supplicant timed out
        {100, 30, 39, 0, ""},                                     // disconnected on request
        {100, 120, 11, Wlan::ReasonAssociationFailed, "Unknown"}, // the link dropped for good
        {50, 120, 53, Wlan::ReasonNetworkNotAvailable, "Unknown"},
        {70, 120, 5, Wlan::ReasonIpConfigurationFailed, "ObtainingIp"}, // also a wrong open WEP key
        {50, 120, 1, Wlan::ReasonUnknown, "Unknown"},
    };
    std::unique_ptr<Tovik::Network::Private::WlanDevice> device = StartDevice();
    ASSERT_TRUE(states_.WaitForCount(1));
    int told = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(QStringLiteral("%1 -> %2, reason %3").arg(row.old).arg(row.state).arg(row.reason).toStdString());
        ASSERT_EQ(QDBusMessage::ReplyMessage, EmitStateChanged(row.state, row.old, row.reason).type());
        if (!row.told)
            continue;
        ++told;
        ASSERT_TRUE(failures_.WaitForCount(told));
        ASSERT_TRUE(reasons_.WaitForCount(told));
        EXPECT_EQ(told, failures_.Entries().size());
        EXPECT_EQ(QString::number(row.told), reasons_.Entries().last());
        EXPECT_EQ(QStringLiteral("ConnectionFailed ") + QLatin1String(row.phase), failures_.Entries().last());
    }
}

// The user connects to a network no access point shows (it may be hidden): NetworkManager takes
// the request, and the attempt fails when the network is not found.
TEST_F(WlanNetworkManagerTest, ANetworkOutOfSightFailsLater)
{
    AddConnection(QStringLiteral("away"), "away", {});
    std::unique_ptr<Tovik::Network::Private::WlanDevice> device = StartDevice();
    EXPECT_EQ(uint32_t(Wlan::Success), ConnectFromAnotherProcess(QStringLiteral("away")));
    EXPECT_TRUE(failures_.WaitFor(QStringLiteral("ConnectionFailed Unknown")));
    EXPECT_TRUE(reasons_.WaitFor(QString::number(Wlan::ReasonNetworkNotAvailable)));
}

// A WPA3 personal network gives no answer to a wrong key: the association takes too long and
// NetworkManager asks for a new key, which without an agent fails for want of secrets. That is a
// refused key.
TEST_F(WlanNetworkManagerTest, ARefusedSaeKeyIsARefusedKey)
{
    AddAccessPoint(QStringLiteral("ap8"), QStringLiteral("wpa3"), 1, 0, 0x400 | 0x8);
    ASSERT_EQ(QDBusMessage::ReplyMessage, SetAccessPointKey(QStringLiteral("ap8"), QStringLiteral("right one")).type());
    std::unique_ptr<Tovik::Network::Private::WlanDevice> device = StartDevice();
    ASSERT_TRUE(states_.WaitForCount(1));
    EXPECT_EQ(QStringLiteral("wpa3"),
        device->GetExternalConnectionProfileName(QStringLiteral("wpa3"), QStringLiteral("wrong one")));
    EXPECT_EQ(uint32_t(Wlan::Success), ConnectFromAnotherProcess(QStringLiteral("wpa3")));
    ASSERT_TRUE(failures_.WaitForCount(1));
    EXPECT_EQ(QStringLiteral("ConnectionFailed Auth"), failures_.Entries().last());
    EXPECT_EQ(QString::number(Wlan::ReasonAuthenticationFailed), reasons_.Entries().last());
}

// WEP: NetworkManager cannot tell open from shared-key WEP, so the network reads as open with WEP,
// and still needs its key. A connection without one (as written before) fails for want of it, is
// told as a refused key, and the key typed next makes it connect; a wrong key in open-system WEP
// associates and ends without an address, which is no refused key.
TEST_F(WlanNetworkManagerTest, WepNeedsItsKey)
{
    AddAccessPoint(QStringLiteral("ap9"), QStringLiteral("wep"), 1, 0, 0);
    ASSERT_EQ(QDBusMessage::ReplyMessage, SetAccessPointKey(QStringLiteral("ap9"), QStringLiteral("abcde")).type());
    AddConnection(QStringLiteral("wep"), "wep",
        {{QStringLiteral("802-11-wireless-security"),
            {{QStringLiteral("key-mgmt"), QStringLiteral("none")},
                {QStringLiteral("auth-alg"), QStringLiteral("open")}}}});
    const QString connection = QStringLiteral("/org/freedesktop/NetworkManager/Settings/0");
    std::unique_ptr<Tovik::Network::Private::WlanDevice> device = StartDevice();
    ASSERT_TRUE(states_.WaitForCount(1));

    EXPECT_EQ(QStringLiteral("wep"),
        device->GetExternalConnectionProfileName(QStringLiteral("wep"), QStringLiteral("abcde")));
    EXPECT_TRUE(SavedSecrets(connection).isEmpty()); // an existing profile is used as it stands
    EXPECT_EQ(uint32_t(Wlan::Success), ConnectFromAnotherProcess(QStringLiteral("wep")));
    ASSERT_TRUE(failures_.WaitForCount(1));
    EXPECT_EQ(QStringLiteral("ConnectionFailed Auth"), failures_.Entries().last());

    EXPECT_EQ(QStringLiteral("wep"),
        device->GetExternalConnectionProfileName(QStringLiteral("wep"), QStringLiteral("abcde")));
    EXPECT_EQ(QStringLiteral("abcde"), SavedSecrets(connection).value(QStringLiteral("wep-key0")).toString());
    EXPECT_EQ(uint32_t(Wlan::Success), ConnectFromAnotherProcess(QStringLiteral("wep")));
    EXPECT_TRUE(journal_.WaitFor(Note(Wlan::SourceAcm, Wlan::AcmConnectionComplete)));
    EXPECT_EQ(1, failures_.Entries().size()) << failures_.Entries().join(' ').toStdString();

    ASSERT_EQ(uint32_t(Wlan::Success), Wlan::Disconnect(handle_, kIf));
    EXPECT_TRUE(journal_.WaitFor(Note(Wlan::SourceAcm, Wlan::AcmDisconnected)));
    ASSERT_EQ(QDBusMessage::ReplyMessage, SetAccessPointKey(QStringLiteral("ap9"), QStringLiteral("fghij")).type());
    EXPECT_EQ(uint32_t(Wlan::Success), ConnectFromAnotherProcess(QStringLiteral("wep")));
    ASSERT_TRUE(failures_.WaitForCount(2));
    EXPECT_EQ(QStringLiteral("ConnectionFailed ObtainingIp"), failures_.Entries().last());
    EXPECT_EQ(QString::number(Wlan::ReasonIpConfigurationFailed), reasons_.Entries().last());
}

// One network on two bands, WPA3 personal only on one and WPA2 on the other, in either order: the
// connection takes WPA2's key management, which both ends can use, and connecting asks for the
// access point that offers it.
TEST_F(WlanNetworkManagerTest, ANetworkOnTwoBands)
{
    const unsigned kSaeOnly = 0x400 | 0x8;
    const unsigned kPsk = 0x100 | 0x8;
    const struct
    {
        const char* ssid;
        unsigned first;
        unsigned second;
        const char* used; // the access point connected with
    } rows[] = {
        {"duo1", kSaeOnly, kPsk, "b"},
        {"duo2", kPsk, kSaeOnly, "a"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ssid);
        const QString ssid = QLatin1String(row.ssid);
        AddAccessPoint(ssid + QStringLiteral("a"), ssid, 1, 0, row.first);
        AddAccessPoint(ssid + QStringLiteral("b"), ssid, 1, 0, row.second);
        ASSERT_EQ(uint32_t(Wlan::Success), SetProfile(ssid, QStringLiteral("WPA2PSK"), "pass phrase"));
        const MockSettings settings =
            SettingsOf(mock_.MethodCalls(kSettingsPath, QStringLiteral("AddConnection")).last().value(0));
        EXPECT_EQ("wpa-psk",
            settings.value(QStringLiteral("802-11-wireless-security"))
                .value(QStringLiteral("key-mgmt"))
                .toString()
                .toStdString());
        ASSERT_EQ(uint32_t(Wlan::Success), Wlan::Connect(handle_, kIf, ssid));
        EXPECT_EQ((QStringLiteral("/org/freedesktop/NetworkManager/AccessPoint/") + ssid + QLatin1String(row.used))
                      .toStdString(),
            mock_.MethodCalls(kManagerPath, QStringLiteral("ActivateConnection"))
                .last()
                .value(2)
                .value<QDBusObjectPath>()
                .path()
                .toStdString());
        ASSERT_EQ(uint32_t(Wlan::Success), Wlan::Disconnect(handle_, kIf));
    }
}

// An SSID is octets: one with a CR and a Latin-1 octet, which its name as text cannot hold, is
// saved as the access point sends it, and the profile named after it connects.
TEST_F(WlanNetworkManagerTest, AnSsidKeepsItsOctets)
{
    const QByteArray ssid("caf\xe9\rbar", 8);
    const QString ap = AddAccessPoint(QStringLiteral("ap6"), QStringLiteral("placeholder"), 0, 0, 0);
    ASSERT_EQ(QDBusMessage::ReplyMessage,
        mock_
            .Call(kManagerPath, QStringLiteral("SetProperty"),
                {ap, QStringLiteral("org.freedesktop.NetworkManager.AccessPoint"), QStringLiteral("Ssid"),
                    QVariant::fromValue(QDBusVariant(ssid))})
            .type());
    std::unique_ptr<Tovik::Network::Private::WlanDevice> device = StartDevice();
    ASSERT_TRUE(states_.WaitForCount(1));
    const QString name = QString::fromLocal8Bit(ssid); // as the network list names it
    const QString profile = device->GetExternalConnectionProfileName(name, QString());
    ASSERT_EQ(name, profile);
    EXPECT_EQ(ssid.toHex().toStdString(),
        SavedSettings(QStringLiteral("/org/freedesktop/NetworkManager/Settings/0"))
            .value(QStringLiteral("802-11-wireless"))
            .value(QStringLiteral("ssid"))
            .toByteArray()
            .toHex()
            .toStdString());
    ASSERT_EQ(uint32_t(Wlan::Success), Wlan::Connect(handle_, kIf, profile));
    EXPECT_EQ(ap.toStdString(), FirstActivatedAccessPoint().toStdString());
    EXPECT_TRUE(journal_.WaitFor(Note(Wlan::SourceAcm, Wlan::AcmConnectionComplete)));
}

// A wired connection named as the network is no profile of the Wi-Fi interface: the profile gets
// a Wi-Fi connection of its own, which is what connecting activates.
TEST_F(WlanNetworkManagerTest, AWiredNamesakeIsNotTheProfile)
{
    AddSaved({{QStringLiteral("connection"),
        {{QStringLiteral("id"), QStringLiteral("home")}, {QStringLiteral("type"), QStringLiteral("802-3-ethernet")},
            {QStringLiteral("uuid"), QStringLiteral("0c0ffee0-0000-4000-8000-000000000002")}}}});
    const QString wired = QStringLiteral("/org/freedesktop/NetworkManager/Settings/0");
    ASSERT_EQ(uint32_t(Wlan::Success), SetProfile(QStringLiteral("home"), QStringLiteral("WPA2PSK"), "pass phrase"));
    EXPECT_TRUE(mock_.MethodCalls(wired, QStringLiteral("Update")).isEmpty());
    EXPECT_FALSE(SavedSettings(wired).contains(QStringLiteral("802-11-wireless-security")));
    ASSERT_EQ(2, SavedConnections());
    const QString wireless = QStringLiteral("/org/freedesktop/NetworkManager/Settings/1");
    EXPECT_EQ(QStringLiteral("802-11-wireless"),
        SavedSettings(wireless).value(QStringLiteral("connection")).value(QStringLiteral("type")));

    EXPECT_EQ(uint32_t(Wlan::Success), ConnectFromAnotherProcess(QStringLiteral("home")));
    const QList<QVariantList> calls = mock_.MethodCalls(kManagerPath, QStringLiteral("ActivateConnection"));
    ASSERT_EQ(1, calls.size());
    EXPECT_EQ(wireless, calls[0].value(0).value<QDBusObjectPath>().path());
}

// Each kind of security: how its access point reads, and the settings a profile written for it
// gives NetworkManager, or why no connection is written. The stand-in refuses what libnm refuses.
TEST_F(WlanNetworkManagerTest, SettingsOfEachKindOfSecurity)
{
    const uint32_t kOneXDisabled = 0x4000A; // 802.1X needed, the profile has none
    const uint32_t kRefusedByTheMachine = 0x10001;
    const struct
    {
        const char* ssid;
        unsigned flags; // access point: privacy
        unsigned wpa;
        unsigned rsn;
        unsigned authentication; // as the network list reads it
        unsigned cipher;
        const char* key; // in the profile; empty for none
        uint32_t result;
        uint32_t reason;
        const char* keyManagement; // written; empty for an open network
        const char* secret;        // the setting that holds the key
        unsigned wepKeyType;       // 0 when not WEP
    } rows[] = {
        {"open", 0, 0, 0, 1, 0, "", Wlan::Success, 0, "", "", 0},
        {"wep-key", 1, 0, 0, 1, 0x101, "k3y!5", Wlan::Success, 0, "none", "wep-key0", 1},
        {"wep-hex-key", 1, 0, 0, 1, 0x101, "0123456789abcdef0123456789", Wlan::Success, 0, "none", "wep-key0", 1},
        {"wep-pass-phrase", 1, 0, 0, 1, 0x101, "my WEP pass phrase", Wlan::Success, 0, "none", "wep-key0", 2},
        {"wpa2-psk", 1, 0, 0x100 | 0x8, 7, 4, "pass phrase", Wlan::Success, 0, "wpa-psk", "psk", 0},
        {"wpa-tkip", 1, 0x100 | 0x4, 0, 4, 2, "pass phrase", Wlan::Success, 0, "wpa-psk", "psk", 0},
        {"wpa3-sae", 1, 0, 0x400 | 0x8, 7, 4, "pass phrase", Wlan::Success, 0, "sae", "psk", 0},
        {"wpa3-transition", 1, 0, 0x500 | 0x8, 7, 4, "pass phrase", Wlan::Success, 0, "wpa-psk", "psk", 0},
        {"owe", 1, 0, 0x800 | 0x8, 1, 4, "", Wlan::Success, 0, "owe", "", 0},
        // The open side of an OWE transition network.
        {"owe-transition", 0, 0, 0x1000, 1, 4, "", Wlan::Success, 0, "owe", "", 0},
        {"wpa2-enterprise", 1, 0, 0x200 | 0x8, 6, 4, "", Wlan::BadProfile, kOneXDisabled, "", "", 0},
        {"suite-b", 1, 0, 0x2000, 6, 4, "", Wlan::BadProfile, kOneXDisabled, "", "", 0},
        {"unknown-rsn", 1, 0, 0x4000 | 0x8, 6, 4, "", Wlan::BadProfile, kOneXDisabled, "", "", 0},
        // A WPA pass phrase has 8 to 63 characters.
        {"short-psk", 1, 0, 0x100 | 0x8, 7, 4, "short", Wlan::BadProfile, kRefusedByTheMachine, "", "", 0},
    };
    int index = 10;
    for (const auto& row : rows)
        AddAccessPoint(QStringLiteral("ap%1").arg(index++), QString::fromLatin1(row.ssid), row.flags, row.wpa, row.rsn);
    std::vector<Platform::WlanAvailableNetwork> networks;
    ASSERT_EQ(uint32_t(Wlan::Success), Wlan::GetAvailableNetworkList(handle_, kIf, 0, networks));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ssid);
        const auto found = std::find_if(networks.begin(), networks.end(),
            [&](const Platform::WlanAvailableNetwork& n) { return n.ssid == QByteArray(row.ssid); });
        ASSERT_NE(found, networks.end());
        EXPECT_EQ(row.authentication, found->authAlgorithm);
        EXPECT_EQ(row.cipher, found->cipherAlgorithm);

        bool keyNeeded = false;
        const QString authentication = WlanProfileXml::AuthenticationText(found->authAlgorithm, &keyNeeded);
        const QString xml = WlanProfileXml::Build(QString::fromLatin1(row.ssid), authentication,
            WlanProfileXml::EncryptionText(found->cipherAlgorithm), *row.key, QString::fromLatin1(row.key));
        const int saved = SavedConnections();
        uint32_t reason = 0;
        ASSERT_EQ(row.result, Wlan::SetProfile(handle_, kIf, 0, xml, false, &reason));
        EXPECT_EQ(row.reason, reason);
        if (row.result != Wlan::Success) {
            EXPECT_EQ(saved, SavedConnections());
            continue;
        }
        ASSERT_EQ(saved + 1, SavedConnections());
        const MockSettings settings =
            SettingsOf(mock_.MethodCalls(kSettingsPath, QStringLiteral("AddConnection")).last().value(0));
        const QVariantMap security = settings.value(QStringLiteral("802-11-wireless-security"));
        EXPECT_EQ(QLatin1String(row.keyManagement), security.value(QStringLiteral("key-mgmt")).toString());
        if (*row.secret) {
            EXPECT_EQ(QLatin1String(row.key), security.value(QLatin1String(row.secret)).toString());
        }
        if (row.wepKeyType) {
            EXPECT_EQ(QVariant(row.wepKeyType), security.value(QStringLiteral("wep-key-type")));
        }
        if (!*row.keyManagement) {
            EXPECT_FALSE(settings.contains(QStringLiteral("802-11-wireless-security")));
        }
    }
}

// A pass phrase the network refuses: NetworkManager's device fails with "no secrets" after the
// supplicant disconnected; the device tells of a failure in authentication, and the next pass
// phrase typed for the network replaces the key of that connection and nothing else.
TEST_F(WlanNetworkManagerTest, ARefusedPassPhraseIsToldAndTheNextOneReplacesOnlyTheKey)
{
    ASSERT_EQ(QDBusMessage::ReplyMessage,
        mock_
            .Call(kManagerPath, QStringLiteral("SetAccessPointKey"),
                {QStringLiteral("/org/freedesktop/NetworkManager/AccessPoint/ap1"),
                    QStringLiteral("the router's new pass phrase")})
            .type());
    using namespace Tovik::Network;
    Journal events;
    Subscriptions subscriptions;
    // Ends first: its events hold the subscriptions.
    std::unique_ptr<Private::WlanDevice> device(Private::WlanDevice::CreateInstance(nullptr));
    subscriptions.On(device->ConnectionFailed,
        [&](DEVICE_KIND, QString phase) { events.Add(QStringLiteral("ConnectionFailed ") + phase); });
    subscriptions.On(device->DeviceStateChanged,
        [&](DEVICE_KIND, DEVICE_STATE state) { events.Add(DeviceStateHelper::DEVICE_STATE_ToString(state)); });
    device->Initialize();
    device->Start();
    device->Refresh(false);

    EXPECT_EQ(QStringLiteral("home"),
        device->GetExternalConnectionProfileName(QStringLiteral("home"), QStringLiteral("the old pass phrase")));
    const QList<QVariantList> added = mock_.MethodCalls(kSettingsPath, QStringLiteral("AddConnection"));
    ASSERT_EQ(1, added.size());
    const QString connection = QStringLiteral("/org/freedesktop/NetworkManager/Settings/0");
    const QString before = SettingsDump(connection);
    EXPECT_EQ(uint32_t(Wlan::Success), ConnectFromAnotherProcess(QStringLiteral("home")));
    EXPECT_TRUE(journal_.WaitFor(Note(Wlan::SourceAcm, Wlan::AcmConnectionAttemptFail)));
    EXPECT_TRUE(events.WaitFor(QStringLiteral("ConnectionFailed Auth"))) << events.Entries().join(' ').toStdString();

    EXPECT_EQ(QStringLiteral("home"),
        device->GetExternalConnectionProfileName(
            QStringLiteral("home"), QStringLiteral("the router's new pass phrase")));
    const QList<QVariantList> updates = mock_.MethodCalls(connection, QStringLiteral("Update"));
    ASSERT_EQ(1, updates.size());
    EXPECT_EQ(QStringLiteral("the router's new pass phrase"),
        SettingsOf(updates[0].value(0)).value(QStringLiteral("802-11-wireless-security")).value(QStringLiteral("psk")));
    EXPECT_EQ(QStringLiteral("the router's new pass phrase"), SavedSecrets(connection).value(QStringLiteral("psk")));
    EXPECT_EQ(before.toStdString(), SettingsDump(connection).toStdString());

    EXPECT_EQ(uint32_t(Wlan::Success), ConnectFromAnotherProcess(QStringLiteral("home")));
    EXPECT_TRUE(events.WaitFor(QStringLiteral("DEVICE_STATE_Connected"))) << events.Entries().join(' ').toStdString();
    // Once replaced, a pass phrase typed for the network no longer touches its key.
    EXPECT_EQ(QStringLiteral("home"),
        device->GetExternalConnectionProfileName(QStringLiteral("home"), QStringLiteral("yet another one")));
    EXPECT_EQ(1, mock_.MethodCalls(connection, QStringLiteral("Update")).size());
}

// Disconnecting asks the device, which also keeps NetworkManager from connecting it again.
TEST_F(WlanNetworkManagerTest, DisconnectStopsTheDevice)
{
    ASSERT_EQ(uint32_t(Wlan::Success), SetProfile(QStringLiteral("home"), QStringLiteral("WPA2PSK"), "pass phrase"));
    EXPECT_EQ(uint32_t(Wlan::InvalidState), Wlan::Disconnect(handle_, kIf));
    ASSERT_EQ(uint32_t(Wlan::Success), Wlan::Connect(handle_, kIf, QStringLiteral("home")));
    EXPECT_TRUE(journal_.WaitFor(Note(Wlan::SourceAcm, Wlan::AcmConnectionComplete)));
    ASSERT_EQ(uint32_t(Wlan::Success), Wlan::Disconnect(handle_, kIf));
    EXPECT_TRUE(journal_.WaitFor(Note(Wlan::SourceAcm, Wlan::AcmDisconnected)));
    EXPECT_EQ(1, mock_.MethodCalls(device_, QStringLiteral("Disconnect")).size());
    EXPECT_TRUE(mock_.MethodCalls(kManagerPath, QStringLiteral("DeactivateConnection")).isEmpty());
}

TEST_F(WlanNetworkManagerTest, RadioOff)
{
    std::vector<Platform::WlanRadioState> phys;
    ASSERT_EQ(uint32_t(Wlan::Success), Wlan::QueryRadioState(handle_, QStringLiteral("wlan0"), phys));
    ASSERT_EQ(1u, phys.size());
    EXPECT_EQ(int(Wlan::RadioOn), phys[0].software);

    EXPECT_EQ(uint32_t(Wlan::Success),
        Wlan::SetRadioState(handle_, QStringLiteral("wlan0"), {0, Wlan::RadioOn, Wlan::RadioOff}));
    ASSERT_EQ(uint32_t(Wlan::Success), Wlan::QueryRadioState(handle_, QStringLiteral("wlan0"), phys));
    EXPECT_EQ(int(Wlan::RadioOn), phys[0].hardware);
    EXPECT_EQ(int(Wlan::RadioOff), phys[0].software);

    // The switch on the machine: announced as a radio change of every Wi-Fi interface.
    ASSERT_EQ(QDBusMessage::ReplyMessage,
        mock_
            .Call(kManagerPath, QStringLiteral("SetProperty"),
                {kManagerPath, kService, QStringLiteral("WirelessHardwareEnabled"),
                    QVariant::fromValue(QDBusVariant(false))})
            .type());
    EXPECT_TRUE(journal_.WaitFor(Note(Wlan::SourceMsm, Wlan::MsmRadioStateChange)));
    ASSERT_EQ(uint32_t(Wlan::Success), Wlan::QueryRadioState(handle_, QStringLiteral("wlan0"), phys));
    EXPECT_EQ(int(Wlan::RadioOff), phys[0].hardware);
}

// NetworkManager lets two connections have one name (nmcli only warns). Of those, a profile written
// for a network rewrites the one for that network and never one of another, and connecting for a
// network activates the one for it, whichever NetworkManager made first.
TEST_F(WlanNetworkManagerTest, OfTwoConnectionsOfOneNameTheOneForTheNetwork)
{
    AddAccessPoint(QStringLiteral("ap20"), QStringLiteral("twin"), 1, 0, 0x100 | 0x8);
    AddAccessPoint(QStringLiteral("ap21"), QStringLiteral("twin-office"), 1, 0, 0x100 | 0x8);
    const QString office = QStringLiteral("/org/freedesktop/NetworkManager/Settings/0");
    AddConnection(QStringLiteral("twin"), "twin-office",
        {{QStringLiteral("802-11-wireless-security"),
            {{QStringLiteral("key-mgmt"), QStringLiteral("wpa-psk")},
                {QStringLiteral("psk"), QStringLiteral("office pass phrase")}}}});
    const QString officeBefore = SettingsDump(office);

    // The only one of that name is the office's: the profile for "twin" gets one of its own.
    ASSERT_EQ(uint32_t(Wlan::Success),
        SetProfile(QStringLiteral("twin"), QStringLiteral("WPA2PSK"), "home pass phrase", true));
    ASSERT_EQ(2, SavedConnections());
    const QString home = QStringLiteral("/org/freedesktop/NetworkManager/Settings/1");
    EXPECT_EQ(QByteArray("twin"), SavedSettings(home).value(QStringLiteral("802-11-wireless")).value("ssid"));
    // The key refused, a new one typed: written over the home connection's.
    ASSERT_EQ(uint32_t(Wlan::Success),
        SetProfile(QStringLiteral("twin"), QStringLiteral("WPA2PSK"), "new home pass phrase", true));
    EXPECT_EQ(2, SavedConnections());
    EXPECT_EQ(1, mock_.MethodCalls(home, QStringLiteral("Update")).size());
    EXPECT_EQ(QStringLiteral("new home pass phrase"), SavedSecrets(home).value(QStringLiteral("psk")).toString());
    EXPECT_TRUE(mock_.MethodCalls(office, QStringLiteral("Update")).isEmpty());
    EXPECT_EQ(officeBefore.toStdString(), SettingsDump(office).toStdString());
    EXPECT_EQ(QStringLiteral("office pass phrase"), SavedSecrets(office).value(QStringLiteral("psk")).toString());

    const struct
    {
        const char* network; // empty: none named
        uint32_t result;
        const QString* connection;
        const char* accessPoint;
    } rows[] = {
        {"twin", Wlan::Success, &home, "ap20"},
        {"twin-office", Wlan::Success, &office, "ap21"},
        // Without a network, the one whose SSID reads as the name, as a network's profile is named.
        {"", Wlan::Success, &home, "ap20"},
        {"elsewhere", Wlan::NotFound, nullptr, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.network);
        const int before = mock_.MethodCalls(kManagerPath, QStringLiteral("ActivateConnection")).size();
        EXPECT_EQ(row.result, ConnectFromAnotherProcess(QStringLiteral("twin"), QString::fromUtf8(row.network)));
        const QList<QVariantList> calls = mock_.MethodCalls(kManagerPath, QStringLiteral("ActivateConnection"));
        if (!row.connection) {
            EXPECT_EQ(before, calls.size());
            continue;
        }
        ASSERT_EQ(before + 1, calls.size());
        EXPECT_EQ(row.connection->toStdString(), calls.last().value(0).value<QDBusObjectPath>().path().toStdString());
        EXPECT_EQ(QStringLiteral("/org/freedesktop/NetworkManager/AccessPoint/") + QLatin1String(row.accessPoint),
            calls.last().value(2).value<QDBusObjectPath>().path());
        ASSERT_EQ(uint32_t(Wlan::Success), Wlan::Disconnect(handle_, kIf));
    }
}

// A connection kept in memory only (as nmcli makes a temporary one) stays so when a profile
// rewrites its key; a saved one is saved as before.
TEST_F(WlanNetworkManagerTest, ATemporaryConnectionStaysTemporary)
{
    MockSettings temporary;
    temporary[QStringLiteral("connection")] = {{QStringLiteral("id"), QStringLiteral("home")},
        {QStringLiteral("type"), QStringLiteral("802-11-wireless")},
        {QStringLiteral("uuid"), QStringLiteral("0c0ffee0-0000-4000-8000-000000000010")}};
    temporary[QStringLiteral("802-11-wireless")] = {{QStringLiteral("ssid"), QByteArray("home")}};
    temporary[QStringLiteral("802-11-wireless-security")] = {{QStringLiteral("key-mgmt"), QStringLiteral("wpa-psk")},
        {QStringLiteral("psk"), QStringLiteral("old pass phrase")}};
    const QDBusMessage added = Add(temporary, QStringLiteral("AddConnectionUnsaved"));
    ASSERT_EQ(QDBusMessage::ReplyMessage, added.type()) << added.errorMessage().toStdString();
    const QString connection = QStringLiteral("/org/freedesktop/NetworkManager/Settings/0");
    ASSERT_TRUE(Unsaved(connection));
    AddConnection(QStringLiteral("cafe"), "cafe", {});
    const QString saved = QStringLiteral("/org/freedesktop/NetworkManager/Settings/1");
    ASSERT_FALSE(Unsaved(saved));

    ASSERT_EQ(uint32_t(Wlan::Success),
        SetProfile(QStringLiteral("home"), QStringLiteral("WPA2PSK"), "new pass phrase", true));
    EXPECT_TRUE(Unsaved(connection));
    EXPECT_TRUE(mock_.MethodCalls(connection, QStringLiteral("Update")).isEmpty());
    const QList<QVariantList> updates = mock_.MethodCalls(connection, QStringLiteral("Update2"));
    ASSERT_EQ(1, updates.size());
    EXPECT_EQ(QVariant(2u), updates[0].value(1)); // in memory
    EXPECT_EQ(QStringLiteral("new pass phrase"), SavedSecrets(connection).value(QStringLiteral("psk")).toString());

    ASSERT_EQ(
        uint32_t(Wlan::Success), SetProfile(QStringLiteral("cafe"), QStringLiteral("WPA2PSK"), "pass phrase", true));
    EXPECT_FALSE(Unsaved(saved));
    EXPECT_EQ(1, mock_.MethodCalls(saved, QStringLiteral("Update")).size());
    EXPECT_TRUE(mock_.MethodCalls(saved, QStringLiteral("Update2")).isEmpty());
}

// Two networks whose SSIDs read as one name (octets that are no UTF-8): the profile written for
// the one the network list shows first has that network's octets, and connects with its access
// point; a profile that gives only the name, which cannot tell them apart, is refused.
TEST_F(WlanNetworkManagerTest, TwoSsidsThatReadAsOneName)
{
    const QByteArray first("Caf\xe8", 4);
    const QByteArray second("Caf\xe9", 4);
    QStringList aps;
    for (const QByteArray& ssid : {first, second}) {
        aps << AddAccessPoint(
            QStringLiteral("ap2%1").arg(aps.size() + 2), QStringLiteral("placeholder"), 1, 0, 0x100 | 0x8);
        ASSERT_EQ(QDBusMessage::ReplyMessage,
            mock_
                .Call(kManagerPath, QStringLiteral("SetProperty"),
                    {aps.last(), QStringLiteral("org.freedesktop.NetworkManager.AccessPoint"), QStringLiteral("Ssid"),
                        QVariant::fromValue(QDBusVariant(ssid))})
                .type());
    }
    const QString name = QString::fromLocal8Bit(first); // as the network list names both
    ASSERT_EQ(name, QString::fromLocal8Bit(second));
    std::unique_ptr<Tovik::Network::Private::WlanDevice> device = StartDevice();
    ASSERT_TRUE(states_.WaitForCount(1));

    ASSERT_EQ(name, device->GetExternalConnectionProfileName(name, QStringLiteral("pass phrase")));
    ASSERT_EQ(1, SavedConnections());
    const QString connection = QStringLiteral("/org/freedesktop/NetworkManager/Settings/0");
    EXPECT_EQ(first.toHex().toStdString(),
        SavedSettings(connection)
            .value(QStringLiteral("802-11-wireless"))
            .value("ssid")
            .toByteArray()
            .toHex()
            .toStdString());
    ASSERT_EQ(uint32_t(Wlan::Success), Wlan::Connect(handle_, kIf, name));
    EXPECT_EQ(aps.first().toStdString(), FirstActivatedAccessPoint().toStdString());

    uint32_t reason = 0;
    EXPECT_EQ(uint32_t(Wlan::BadProfile),
        Wlan::SetProfile(handle_, kIf, 0,
            WlanProfileXml::Build(QStringLiteral("by name"), name, QStringLiteral("WPA2PSK"), QStringLiteral("AES"),
                true, QStringLiteral("pass phrase")),
            false, &reason));
    EXPECT_EQ(uint32_t(Wlan::ProfileReasonUnknown), reason);
    EXPECT_EQ(1, SavedConnections());
}

// An enterprise connection for a network that also takes a pass phrase (RSN with PSK and 802.1X,
// which reads as WPA2 personal), offered with the operator's pass phrase, keeps its 802.1X settings
// after its login was refused: the next offer hands it out as it stands, and nothing is written.
TEST_F(WlanNetworkManagerTest, AnEnterpriseConnectionIsLeftAsItIs)
{
    AddAccessPoint(QStringLiteral("ap24"), QStringLiteral("corp"), 1, 0, 0x300 | 0x8);
    AddConnection(QStringLiteral("corp"), "corp",
        {{QStringLiteral("802-11-wireless-security"), {{QStringLiteral("key-mgmt"), QStringLiteral("wpa-eap")}}},
            {QStringLiteral("802-1x"),
                {{QStringLiteral("eap"), QStringList{QStringLiteral("peap")}},
                    {QStringLiteral("identity"), QStringLiteral("alice")},
                    {QStringLiteral("phase2-auth"), QStringLiteral("mschapv2")},
                    {QStringLiteral("domain-suffix-match"), QStringLiteral("corp.example")},
                    {QStringLiteral("password"), QStringLiteral("enterprise password")}}}});
    const QString connection = QStringLiteral("/org/freedesktop/NetworkManager/Settings/0");
    const QString before = SettingsDump(connection);
    std::unique_ptr<Tovik::Network::Private::WlanDevice> device = StartDevice();
    ASSERT_TRUE(WaitForNetworkList(*device));

    ASSERT_EQ(QStringLiteral("corp"),
        device->GetExternalConnectionProfileName(QStringLiteral("corp"), QStringLiteral("operator pass phrase")));
    // The login with the offered connection is refused (an expired password).
    ASSERT_EQ(uint32_t(Wlan::Success), Wlan::Connect(handle_, kIf, QStringLiteral("corp")));
    ASSERT_TRUE(journal_.WaitFor(Note(Wlan::SourceAcm, Wlan::AcmConnectionComplete)));
    ASSERT_EQ(QDBusMessage::ReplyMessage, EmitStateChanged(120, 60, 7).type());
    ASSERT_TRUE(failures_.WaitFor(QStringLiteral("ConnectionFailed Auth")));

    EXPECT_EQ(QStringLiteral("corp"),
        device->GetExternalConnectionProfileName(QStringLiteral("corp"), QStringLiteral("operator pass phrase")));
    // Overwriting it directly keeps it too.
    EXPECT_EQ(uint32_t(Wlan::AlreadyExists),
        SetProfile(QStringLiteral("corp"), QStringLiteral("WPA2PSK"), "operator pass phrase", true));
    EXPECT_TRUE(mock_.MethodCalls(connection, QStringLiteral("Update")).isEmpty());
    EXPECT_TRUE(mock_.MethodCalls(connection, QStringLiteral("Update2")).isEmpty());
    EXPECT_EQ(1, SavedConnections());
    EXPECT_EQ(before.toStdString(), SettingsDump(connection).toStdString());
    const QDBusMessage secrets =
        CallSettings(connection, kConnectionInterface, QStringLiteral("GetSecrets"), {QStringLiteral("802-1x")});
    EXPECT_EQ(QStringLiteral("enterprise password"),
        qdbus_cast<MockSettings>(secrets.arguments().value(0))
            .value(QStringLiteral("802-1x"))
            .value(QStringLiteral("password"))
            .toString());
}

// A key refused at the desktop's own attempt, with a connection this device never handed out, is
// not replaced by the pass phrase of the next offer: that connection is handed out as it stands.
TEST_F(WlanNetworkManagerTest, TheDesktopsRefusedAttemptRewritesNothing)
{
    ASSERT_EQ(QDBusMessage::ReplyMessage, SetAccessPointKey(QStringLiteral("ap1"), QStringLiteral("router's key")).type());
    AddConnection(QStringLiteral("home"), "home",
        {{QStringLiteral("802-11-wireless-security"),
            {{QStringLiteral("key-mgmt"), QStringLiteral("wpa-psk")},
                {QStringLiteral("psk"), QStringLiteral("desktop's old key")}}}});
    const QString connection = QStringLiteral("/org/freedesktop/NetworkManager/Settings/0");
    std::unique_ptr<Tovik::Network::Private::WlanDevice> device = StartDevice();
    ASSERT_TRUE(WaitForNetworkList(*device));
    EXPECT_EQ(uint32_t(Wlan::Success), ConnectFromAnotherProcess(QStringLiteral("home")));
    ASSERT_TRUE(failures_.WaitFor(QStringLiteral("ConnectionFailed Auth")));

    EXPECT_EQ(QStringLiteral("home"),
        device->GetExternalConnectionProfileName(QStringLiteral("home"), QStringLiteral("operator pass phrase")));
    EXPECT_TRUE(mock_.MethodCalls(connection, QStringLiteral("Update")).isEmpty());
    EXPECT_EQ(QStringLiteral("desktop's old key"), SavedSecrets(connection).value(QStringLiteral("psk")).toString());
}

// A connection shared with "user:alice" only is none of the service's (root's) profiles: the list
// names no profile for its network, the product writes one of its own beside it (also where a key
// is to be written over), connects with that, and alice's connection stays as it was.
TEST_F(WlanNetworkManagerTest, AnotherAccountsPrivateConnectionIsLeftAlone)
{
    AddConnection(QStringLiteral("home"), "home",
        {{QStringLiteral("connection"),
             {{QStringLiteral("uuid"), QStringLiteral("0c0ffee0-0000-4000-8000-000000000040")},
                 {QStringLiteral("permissions"), QStringList{QStringLiteral("user:alice:")}}}},
            {QStringLiteral("802-11-wireless-security"),
                {{QStringLiteral("key-mgmt"), QStringLiteral("wpa-psk")},
                    {QStringLiteral("psk"), QStringLiteral("alice's pass phrase")}}}});
    const QString alice = QStringLiteral("/org/freedesktop/NetworkManager/Settings/0");
    const QString before = SettingsDump(alice);
    std::vector<Platform::WlanAvailableNetwork> networks;
    ASSERT_EQ(uint32_t(Wlan::Success), Wlan::GetAvailableNetworkList(handle_, kIf, 0, networks));
    ASSERT_FALSE(networks.empty());
    ASSERT_EQ(QByteArray("home"), networks[0].ssid);
    EXPECT_EQ(QString(), networks[0].profileName);

    std::unique_ptr<Tovik::Network::Private::WlanDevice> device = StartDevice();
    ASSERT_TRUE(WaitForNetworkList(*device));
    EXPECT_EQ(QStringLiteral("home"),
        device->GetExternalConnectionProfileName(QStringLiteral("home"), QStringLiteral("operator pass phrase")));
    ASSERT_EQ(2, SavedConnections());
    const QString own = QStringLiteral("/org/freedesktop/NetworkManager/Settings/1");
    EXPECT_TRUE(SavedSettings(own).value(QStringLiteral("connection")).value(QStringLiteral("permissions")).toStringList().isEmpty());
    EXPECT_EQ(QStringLiteral("operator pass phrase"), SavedSecrets(own).value(QStringLiteral("psk")).toString());
    ASSERT_EQ(uint32_t(Wlan::Success),
        SetProfile(QStringLiteral("home"), QStringLiteral("WPA2PSK"), "new pass phrase", true));
    EXPECT_EQ(QStringLiteral("new pass phrase"), SavedSecrets(own).value(QStringLiteral("psk")).toString());
    ASSERT_EQ(uint32_t(Wlan::Success), Wlan::Connect(handle_, kIf, QStringLiteral("home"), "home"));
    EXPECT_EQ(own.toStdString(),
        FirstActivatedConnection().toStdString());

    EXPECT_TRUE(mock_.MethodCalls(alice, QStringLiteral("Update")).isEmpty());
    EXPECT_EQ(before.toStdString(), SettingsDump(alice).toStdString());
    EXPECT_EQ(QStringLiteral("alice's pass phrase"), SavedSecrets(alice).value(QStringLiteral("psk")).toString());
}

// The daemon restarts (or the desktop changes the connection) between the back-end's read and its
// write: the key lands on the connection that was read, at the path it has now, with the desktop's
// change kept; where the connection cannot be read as it is twice, nothing is written and the
// write fails.
TEST_F(WlanNetworkManagerTest, AWriteLandsOnlyOnTheConnectionRead)
{
    const QString homeUuid = QStringLiteral("0c0ffee0-0000-4000-8000-000000000050");
    const QString officeUuid = QStringLiteral("0c0ffee0-0000-4000-8000-000000000051");
    AddConnection(QStringLiteral("office"), "office",
        {{QStringLiteral("connection"), {{QStringLiteral("uuid"), officeUuid}}},
            {QStringLiteral("802-11-wireless-security"),
                {{QStringLiteral("key-mgmt"), QStringLiteral("wpa-psk")},
                    {QStringLiteral("psk"), QStringLiteral("office pass phrase")}}},
            {QStringLiteral("ipv4"),
                {{QStringLiteral("method"), QStringLiteral("auto")},
                    {QStringLiteral("dns-search"), QStringList{QStringLiteral("office.example")}}}}});
    AddConnection(QStringLiteral("home"), "home",
        {{QStringLiteral("connection"), {{QStringLiteral("uuid"), homeUuid}}},
            {QStringLiteral("802-11-wireless-security"),
                {{QStringLiteral("key-mgmt"), QStringLiteral("wpa-psk")},
                    {QStringLiteral("psk"), QStringLiteral("old pass phrase")}}}});
    const QString officeBefore = SettingsDump(PathOf(officeUuid));

    const auto restart = std::make_pair("RestartAfterRead", QVariantList{1u});
    const auto change = [&](const char* domain) {
        return std::make_pair("ChangeAfterRead", QVariantList{homeUuid, QLatin1String(domain)});
    };
    const struct
    {
        const char* what;
        std::vector<std::pair<const char*, QVariantList>> arms; // the stand-in's methods, in turn
        uint32_t result;
        const char* psk;  // home's key after
        const char* domain; // home's search domain after; empty for none
    } rows[] = {
        {"the daemon restarts once", {restart}, Wlan::Success, "pass phrase one", ""},
        // Its second start numbers the connections as its first did: the path read again holds it.
        {"the daemon restarts at each read", {restart, restart}, Wlan::Success, "pass phrase two", ""},
        {"the desktop changes it at each read", {change("a.example"), change("b.example")}, Wlan::GenFailure,
            "pass phrase two", "b.example"},
        {"the desktop sets a search domain", {change("home.example")}, Wlan::Success, "pass phrase four",
            "home.example"},
    };
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString passPhrase = QStringLiteral("pass phrase %1").arg(QStringList{QStringLiteral("one"),
            QStringLiteral("two"), QStringLiteral("three"), QStringLiteral("four")}.value(index++));
        for (const auto& arm : row.arms)
            ASSERT_EQ(QDBusMessage::ReplyMessage, mock_.Call(kManagerPath, QLatin1String(arm.first), arm.second).type());
        EXPECT_EQ(row.result,
            SetProfile(QStringLiteral("home"), QStringLiteral("WPA2PSK"), passPhrase, true));
        const QString home = PathOf(homeUuid);
        const MockSettings settings = SavedSettings(home);
        EXPECT_EQ(QByteArray("home"), settings.value(QStringLiteral("802-11-wireless")).value(QStringLiteral("ssid")));
        EXPECT_EQ(QLatin1String(row.psk), SavedSecrets(home).value(QStringLiteral("psk")).toString());
        EXPECT_EQ(*row.domain ? QStringList{QLatin1String(row.domain)} : QStringList(),
            settings.value(QStringLiteral("ipv4")).value(QStringLiteral("dns-search")).toStringList());
        EXPECT_EQ(officeBefore.toStdString(), SettingsDump(PathOf(officeUuid)).toStdString());
        EXPECT_EQ(QStringLiteral("office pass phrase"), SavedSecrets(PathOf(officeUuid)).value(QStringLiteral("psk")).toString());
        EXPECT_EQ(2, SavedConnections());
    }
}

// The daemon restarts with an Ethernet device at the Wi-Fi device's old path and the Wi-Fi device
// at a new one: the interface's state and its networks are the new Wi-Fi device's, whether or not
// notifications are on, and with them on, its going and coming are told.
TEST_F(WlanNetworkManagerTest, AfterTheDaemonRestartsTheWifiDeviceIsLookedUpAgain)
{
    const struct
    {
        bool notified;
        const char* ethernet; // the device name at the Wi-Fi device's old path
        const char* wifi;
    } rows[] = {{true, "wlp2s0", "wlp3s0"}, {false, "wlp3s0", "wlp4s0"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.notified ? "notified" : "not notified");
        int state = -1;
        ASSERT_EQ(uint32_t(Wlan::Success), Wlan::QueryInterfaceState(handle_, kIf, state));
        if (!row.notified) {
            ASSERT_EQ(uint32_t(Wlan::Success), Wlan::RegisterNotification(handle_, Wlan::SourceNone, {}));
        }
        journal_.Clear();
        const QString error = mock_.Restart();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        if (row.notified) {
            EXPECT_TRUE(journal_.WaitFor(Note(Wlan::SourceAcm, Wlan::AcmInterfaceRemoval)));
        }
        const QString ethernet = mock_.Add(
            QStringLiteral("AddEthernetDevice"), {QLatin1String(row.ethernet), QStringLiteral("eth0"), 100u});
        const QString wifi = mock_.Add(QStringLiteral("AddWiFiDevice"), {QLatin1String(row.wifi), kIf, 30u});
        mock_.Add(QStringLiteral("AddAccessPoint"),
            {wifi, QStringLiteral("ap7"), QStringLiteral("after"), QStringLiteral("10:20:30:40:50:77"), 2u, 2412u,
                54000u, QVariant::fromValue(uchar(60)), 0x100u});
        if (row.notified) {
            EXPECT_EQ(device_, ethernet);
            EXPECT_TRUE(journal_.WaitFor(Note(Wlan::SourceAcm, Wlan::AcmInterfaceArrival)));
        }

        ASSERT_EQ(uint32_t(Wlan::Success), Wlan::QueryInterfaceState(handle_, kIf, state));
        EXPECT_EQ(int(Wlan::Disconnected), state);
        std::vector<Platform::WlanAvailableNetwork> networks;
        ASSERT_EQ(uint32_t(Wlan::Success), Wlan::GetAvailableNetworkList(handle_, kIf, 0, networks));
        ASSERT_EQ(1u, networks.size());
        EXPECT_EQ(QByteArray("after"), networks[0].ssid);
        std::vector<Platform::WlanInterfaceInfo> interfaces;
        ASSERT_EQ(uint32_t(Wlan::Success), Wlan::EnumInterfaces(handle_, interfaces));
        ASSERT_EQ(1u, interfaces.size());
        EXPECT_EQ(kIf, interfaces[0].id);
    }
}

// A desktop WEP connection that sends with its second key: the key written is that one, the index
// stays with it, its first key stays too, and the connection connects with the new key.
TEST_F(WlanNetworkManagerTest, AWepRewriteKeepsTheKeyItSendsWith)
{
    AddAccessPoint(QStringLiteral("ap9"), QStringLiteral("wep"), 1, 0, 0);
    ASSERT_EQ(QDBusMessage::ReplyMessage, SetAccessPointKey(QStringLiteral("ap9"), QStringLiteral("klmno")).type());
    AddConnection(QStringLiteral("wep"), "wep",
        {{QStringLiteral("802-11-wireless-security"),
            {{QStringLiteral("key-mgmt"), QStringLiteral("none")}, {QStringLiteral("wep-key0"), QStringLiteral("abcde")},
                {QStringLiteral("wep-key1"), QStringLiteral("fghij")}, {QStringLiteral("wep-tx-keyidx"), 1u},
                {QStringLiteral("wep-key-type"), 1u}}}});
    const QString connection = QStringLiteral("/org/freedesktop/NetworkManager/Settings/0");
    uint32_t reason = 0;
    ASSERT_EQ(uint32_t(Wlan::Success),
        Wlan::SetProfile(handle_, kIf, 0,
            WlanProfileXml::Build(
                QStringLiteral("wep"), QStringLiteral("open"), QStringLiteral("WEP"), true, QStringLiteral("klmno")),
            true, &reason));
    const QVariantMap secrets = SavedSecrets(connection);
    EXPECT_EQ(QStringLiteral("klmno"), secrets.value(QStringLiteral("wep-key1")).toString());
    EXPECT_EQ(QStringLiteral("abcde"), secrets.value(QStringLiteral("wep-key0")).toString());
    EXPECT_EQ(QVariant(1u),
        SavedSettings(connection).value(QStringLiteral("802-11-wireless-security")).value(QStringLiteral("wep-tx-keyidx")));
    ASSERT_EQ(uint32_t(Wlan::Success), Wlan::Connect(handle_, kIf, QStringLiteral("wep")));
    EXPECT_TRUE(journal_.WaitFor(Note(Wlan::SourceAcm, Wlan::AcmConnectionComplete)));
    EXPECT_TRUE(reasons_.Entries().isEmpty()) << reasons_.Entries().join(' ').toStdString();
}

// Two networks whose SSIDs read as one name, the desktop's connection for the second: its key
// refused, the pass phrase typed next is written over that connection, for that network, and it
// connects; no connection for the first network is made.
TEST_F(WlanNetworkManagerTest, ARefusedKeyIsRewrittenForTheNetworkThatRefusedIt)
{
    const QByteArray first("Caf\xe8", 4);
    const QByteArray second("Caf\xe9", 4);
    QStringList aps;
    for (const QByteArray& ssid : {first, second}) {
        aps << AddAccessPoint(
            QStringLiteral("ap3%1").arg(aps.size()), QStringLiteral("placeholder"), 1, 0, 0x100 | 0x8);
        ASSERT_EQ(QDBusMessage::ReplyMessage,
            mock_
                .Call(kManagerPath, QStringLiteral("SetProperty"),
                    {aps.last(), QStringLiteral("org.freedesktop.NetworkManager.AccessPoint"), QStringLiteral("Ssid"),
                        QVariant::fromValue(QDBusVariant(ssid))})
                .type());
    }
    ASSERT_EQ(QDBusMessage::ReplyMessage, SetAccessPointKey(QStringLiteral("ap31"), QStringLiteral("new pass phrase")).type());
    AddConnection(QStringLiteral("Cafe second"), second,
        {{QStringLiteral("802-11-wireless-security"),
            {{QStringLiteral("key-mgmt"), QStringLiteral("wpa-psk")},
                {QStringLiteral("psk"), QStringLiteral("old pass phrase")}}}});
    const QString connection = QStringLiteral("/org/freedesktop/NetworkManager/Settings/0");
    const QString name = QString::fromLocal8Bit(first); // as the network list names both
    std::unique_ptr<Tovik::Network::Private::WlanDevice> device = StartDevice();
    ASSERT_TRUE(WaitForNetworkList(*device));

    ASSERT_EQ(QStringLiteral("Cafe second"), device->GetExternalConnectionProfileName(name, QString()));
    EXPECT_EQ(uint32_t(Wlan::Success), ConnectFromAnotherProcess(QStringLiteral("Cafe second")));
    ASSERT_TRUE(failures_.WaitFor(QStringLiteral("ConnectionFailed Auth")));
    EXPECT_EQ(QStringLiteral("Cafe second"),
        device->GetExternalConnectionProfileName(name, QStringLiteral("new pass phrase")));
    EXPECT_EQ(1, SavedConnections());
    EXPECT_EQ(QStringLiteral("new pass phrase"), SavedSecrets(connection).value(QStringLiteral("psk")).toString());
    EXPECT_EQ(second.toHex().toStdString(),
        SavedSettings(connection).value(QStringLiteral("802-11-wireless")).value("ssid").toByteArray().toHex().toStdString());
    EXPECT_EQ(uint32_t(Wlan::Success), ConnectFromAnotherProcess(QStringLiteral("Cafe second")));
    EXPECT_TRUE(journal_.WaitFor(Note(Wlan::SourceAcm, Wlan::AcmConnectionComplete)));
}

// One SSID with two connections of different names, at paths whose order as text is not their
// age (".../10" before ".../2"): the network's profile, and the one a connect by the SSID takes,
// is the oldest.
TEST_F(WlanNetworkManagerTest, OfTwoConnectionsOfOneSsidTheOldest)
{
    for (int i = 0; i <= 10; ++i) {
        const QByteArray ssid = i == 2 || i == 10 ? QByteArray("home") : QByteArray("other") + QByteArray::number(i);
        AddConnection(i == 2 ? QStringLiteral("older") : i == 10 ? QStringLiteral("newer") : QString::fromLatin1(ssid),
            ssid, {});
    }
    std::vector<Platform::WlanAvailableNetwork> networks;
    ASSERT_EQ(uint32_t(Wlan::Success), Wlan::GetAvailableNetworkList(handle_, kIf, 0, networks));
    ASSERT_FALSE(networks.empty());
    ASSERT_EQ(QByteArray("home"), networks[0].ssid);
    EXPECT_EQ(QStringLiteral("older"), networks[0].profileName);
    ASSERT_EQ(uint32_t(Wlan::Success), Wlan::Connect(handle_, kIf, QStringLiteral("home")));
    EXPECT_EQ("/org/freedesktop/NetworkManager/Settings/2",
        FirstActivatedConnection().toStdString());
}

// What the stand-in refuses as NetworkManager 1.42 refused it, by the daemon's error names.
TEST_F(WlanNetworkManagerTest, TheStandInRefusesAsTheDaemon)
{
    const auto wifi = [](const char* uuid, const char* keyManagement) {
        MockSettings settings;
        settings[QStringLiteral("connection")] = {{QStringLiteral("id"), QLatin1String(uuid)},
            {QStringLiteral("type"), QStringLiteral("802-11-wireless")},
            {QStringLiteral("uuid"), QStringLiteral("0c0ffee0-0000-4000-8000-0000000000") + QLatin1String(uuid)}};
        settings[QStringLiteral("802-11-wireless")] = {{QStringLiteral("ssid"), QByteArray(uuid)}};
        if (*keyManagement)
            settings[QStringLiteral("802-11-wireless-security")] = {
                {QStringLiteral("key-mgmt"), QLatin1String(keyManagement)},
                {QStringLiteral("psk"), QStringLiteral("pass phrase")}};
        return settings;
    };
    MockSettings owe = wifi("21", "owe");
    owe[QStringLiteral("802-11-wireless-security")].remove(QStringLiteral("psk"));
    ASSERT_EQ(QDBusMessage::ReplyMessage, Add(wifi("20", "wpa-psk")).type());
    ASSERT_EQ(QDBusMessage::ReplyMessage, Add(owe).type());
    const QString psk = QStringLiteral("/org/freedesktop/NetworkManager/Settings/0");
    const QString enhancedOpen = QStringLiteral("/org/freedesktop/NetworkManager/Settings/1");
    MockSettings unknownKey = wifi("22", "");
    unknownKey[QStringLiteral("802-11-wireless")][QStringLiteral("no-such-key")] = QStringLiteral("x");
    MockSettings unknownOption = wifi("23", "");
    unknownOption[QStringLiteral("ethtool")] = {{QStringLiteral("no-such-option"), true}};
    MockSettings notAUuid = wifi("20", "wpa-psk");
    notAUuid[QStringLiteral("connection")][QStringLiteral("uuid")] = QStringLiteral("not-a-uuid");

    const QString settingsError = QStringLiteral("org.freedesktop.NetworkManager.Settings.");
    const struct
    {
        const char* what;
        QDBusMessage answer;
        QString error;
        const char* text;
    } rows[] = {
        {"unknown key", Add(unknownKey), settingsError + QStringLiteral("Connection.InvalidProperty"),
            "802-11-wireless.no-such-key: unknown property"},
        {"an ethtool option libnm does not define", Add(unknownOption),
            settingsError + QStringLiteral("Connection.InvalidProperty"),
            "ethtool.no-such-option: unsupported ethtool setting"},
        {"a second connection of one uuid", Add(wifi("20", "wpa-psk")), settingsError + QStringLiteral("UuidExists"),
            "a connection with this UUID already exists"},
        {"an update whose uuid is not one",
            CallSettings(psk, kConnectionInterface, QStringLiteral("Update"), {QVariant::fromValue(notAUuid)}),
            settingsError + QStringLiteral("Connection.InvalidProperty"),
            "connection.uuid: 'not-a-uuid' is not a valid UUID"},
        {"secrets of a setting the connection lacks",
            CallSettings(psk, kConnectionInterface, QStringLiteral("GetSecrets"), {QStringLiteral("802-1x")}),
            settingsError + QStringLiteral("Connection.SettingNotFound"),
            "Connection didn't have requested setting '802-1x'."},
        {"secrets of enhanced open, which has none",
            CallSettings(enhancedOpen, kConnectionInterface, QStringLiteral("GetSecrets"),
                {QStringLiteral("802-11-wireless-security")}),
            QStringLiteral("org.freedesktop.NetworkManager.AgentManager.NoSecrets"),
            "No agents were available for this request."},
        {"Update2 with a flag it does not know",
            CallSettings(psk, kConnectionInterface, QStringLiteral("Update2"),
                {QVariant::fromValue(MockSettings()), 0x10000u, QVariantMap()}),
            settingsError + QStringLiteral("InvalidArguments"), "Unknown flags"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(QDBusMessage::ErrorMessage, row.answer.type());
        EXPECT_EQ(row.error.toStdString(), row.answer.errorName().toStdString());
        EXPECT_EQ(row.text, row.answer.errorMessage().toStdString());
    }
    EXPECT_EQ(2, SavedConnections());
}

// What the stand-in keeps and answers as NetworkManager 1.42 did: an update without secrets
// keeps the key beside routing rules (which libnm writes with the secrets), an empty update
// changes nothing, DNS servers come in their deprecated form too, and where a connection is
// stored follows AddConnectionUnsaved, Update and Update2's flags.
TEST_F(WlanNetworkManagerTest, TheStandInKeepsAsTheDaemon)
{
    QDBusArgument ipv6Dns;
    ipv6Dns.beginArray(QMetaType::QByteArray);
    ipv6Dns << QByteArray::fromHex("fd000000000000000000000000000001");
    ipv6Dns.endArray();
    AddConnection(QStringLiteral("rules"), "rules",
        {{QStringLiteral("802-11-wireless-security"),
             {{QStringLiteral("key-mgmt"), QStringLiteral("wpa-psk")},
                 {QStringLiteral("psk"), QStringLiteral("pass phrase")}}},
            {QStringLiteral("ipv4"),
                {{QStringLiteral("method"), QStringLiteral("manual")},
                    {QStringLiteral("address-data"),
                        MapList({Entry({{QStringLiteral("address"), QStringLiteral("192.168.5.7")},
                            {QStringLiteral("prefix"), 24u}})})},
                    {QStringLiteral("dns"), QVariant::fromValue(QList<uint>{0x0101a8c0u})},
                    {QStringLiteral("routing-rules"),
                        MapList({Entry({{QStringLiteral("family"), 2}, {QStringLiteral("priority"), 100u},
                            {QStringLiteral("from"), QStringLiteral("192.168.5.0")},
                            {QStringLiteral("from-len"), QVariant::fromValue(uchar(24))},
                            {QStringLiteral("table"), 20u}})})}}},
            {QStringLiteral("ipv6"),
                {{QStringLiteral("method"), QStringLiteral("auto")},
                    {QStringLiteral("dns"), QVariant::fromValue(ipv6Dns)}}}});
    const QString connection = QStringLiteral("/org/freedesktop/NetworkManager/Settings/0");
    MockSettings settings = SavedSettings(connection);
    // 192.168.1.1 as the u of its octets, and fd00::1 as its octets.
    EXPECT_EQ("v([uint:16885952])",
        Dump(QVariant::fromValue(QDBusVariant(settings.value(QStringLiteral("ipv4")).value(QStringLiteral("dns")))))
            .toStdString());
    EXPECT_EQ("v([ay:fd000000000000000000000000000001])",
        Dump(QVariant::fromValue(QDBusVariant(settings.value(QStringLiteral("ipv6")).value(QStringLiteral("dns")))))
            .toStdString());

    for (const char* ip : {"ipv4", "ipv6"}) {
        settings[QLatin1String(ip)].remove(QStringLiteral("addresses"));
        settings[QLatin1String(ip)].remove(QStringLiteral("routes"));
    }
    const QString before = SettingsDump(connection);
    const QDBusMessage update =
        CallSettings(connection, kConnectionInterface, QStringLiteral("Update"), {QVariant::fromValue(settings)});
    ASSERT_EQ(QDBusMessage::ReplyMessage, update.type()) << update.errorMessage().toStdString();
    EXPECT_EQ(QStringLiteral("pass phrase"), SavedSecrets(connection).value(QStringLiteral("psk")).toString());
    const QDBusMessage empty =
        CallSettings(connection, kConnectionInterface, QStringLiteral("Update"), {QVariant::fromValue(MockSettings())});
    ASSERT_EQ(QDBusMessage::ReplyMessage, empty.type()) << empty.errorMessage().toStdString();
    EXPECT_EQ(before.toStdString(), SettingsDump(connection).toStdString());
    EXPECT_EQ(QStringLiteral("pass phrase"), SavedSecrets(connection).value(QStringLiteral("psk")).toString());

    // Where the connection is kept, after each call: in memory only (unsaved) or on disk.
    MockSettings unsaved = settings;
    unsaved[QStringLiteral("connection")][QStringLiteral("uuid")] =
        QStringLiteral("0c0ffee0-0000-4000-8000-000000000030");
    const QDBusMessage added = Add(unsaved, QStringLiteral("AddConnectionUnsaved"));
    ASSERT_EQ(QDBusMessage::ReplyMessage, added.type()) << added.errorMessage().toStdString();
    const QString temporary = QStringLiteral("/org/freedesktop/NetworkManager/Settings/1");
    EXPECT_TRUE(Unsaved(temporary));
    const struct
    {
        const char* call;
        uint flags;
        bool unsaved;
    } rows[] = {
        {"Update2", 0, true},                                                // where it is
        {"Update", 0, false}, {"Update2", 0, false}, {"Update2", 0x2, true}, // in memory
        {"Update2", 0x1, false},                                             // to disk
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(row.call)).arg(row.flags).toStdString());
        QList<QVariant> arguments{QVariant::fromValue(unsaved)};
        if (QLatin1String(row.call) == QLatin1String("Update2"))
            arguments << row.flags << QVariantMap();
        const QDBusMessage reply = CallSettings(temporary, kConnectionInterface, QLatin1String(row.call), arguments);
        ASSERT_EQ(QDBusMessage::ReplyMessage, reply.type()) << reply.errorMessage().toStdString();
        EXPECT_EQ(row.unsaved, Unsaved(temporary));
    }
}

}

namespace {

// A process of an ordinary account: the account nobody (65534), which the tests' machine has.
const unsigned kOrdinaryUid = 65534;

// Why a case that runs the client as an ordinary account cannot run here; empty when it can.
QString WhyNotAsAnOrdinaryAccount()
{
    if (Platform::Sessions::EffectiveUserId() != 0)
        return QStringLiteral("needs the superuser to run the client as another account");
    Platform::Sessions::User user;
    if (!Platform::Sessions::LookUpUser(kOrdinaryUid, &user))
        return QStringLiteral("the machine has no account of uid 65534");
    // A build under a private folder (a clone in a 0700 temporary folder) is out of its reach.
    const QString tool = TestProgramPath(QStringLiteral("WlanConnectTool"));
    if (QProcess::execute(QStringLiteral("setpriv"),
            AsAccount(kOrdinaryUid) + QStringList{QStringLiteral("test"), QStringLiteral("-x"), tool})
        != 0)
        return QStringLiteral("uid 65534 cannot reach ") + tool;
    return QString();
}

}

// The console user's own private connection for the network (permissions naming that account, as a
// desktop saves one for a user without the right to change the system's), with an outdated key:
// the service (root) writes the key the network refused into that connection, and the user's
// client, run as that account, connects with it: the connection written is the one connected, and
// none is made beside it.
TEST_F(WlanNetworkManagerTest, TheConsoleUsersPrivateConnectionIsTheOneWrittenAndConnected)
{
    const QString why = WhyNotAsAnOrdinaryAccount();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    Platform::Sessions::User console;
    ASSERT_TRUE(Platform::Sessions::LookUpUser(kOrdinaryUid, &console));
    ASSERT_TRUE(GiveTheConsoleTo(root_.Path(), kOrdinaryUid));
    const QStringList permissions{QStringLiteral("user:%1:").arg(console.name)};
    ASSERT_EQ(QDBusMessage::ReplyMessage, SetAccessPointKey(QStringLiteral("ap1"), QStringLiteral("router's key")).type());
    AddConnection(QStringLiteral("home"), "home",
        {{QStringLiteral("connection"), {{QStringLiteral("permissions"), permissions}}},
            {QStringLiteral("802-11-wireless-security"),
                {{QStringLiteral("key-mgmt"), QStringLiteral("wpa-psk")},
                    {QStringLiteral("psk"), QStringLiteral("an outdated key")}}}});
    const QString own = QStringLiteral("/org/freedesktop/NetworkManager/Settings/0");
    std::unique_ptr<Tovik::Network::Private::WlanDevice> device = StartDevice();
    ASSERT_TRUE(WaitForNetworkList(*device));

    EXPECT_EQ(QStringLiteral("home"), device->GetExternalConnectionProfileName(QStringLiteral("home"), QString()));
    EXPECT_EQ(uint32_t(Wlan::Success), ConnectFromAnotherProcess(QStringLiteral("home"), QStringLiteral("home"), kOrdinaryUid));
    ASSERT_TRUE(failures_.WaitFor(QStringLiteral("ConnectionFailed Auth")));
    EXPECT_EQ(QStringLiteral("home"),
        device->GetExternalConnectionProfileName(QStringLiteral("home"), QStringLiteral("router's key")));
    EXPECT_EQ(1, SavedConnections());
    EXPECT_EQ(QStringLiteral("router's key"), SavedSecrets(own).value(QStringLiteral("psk")).toString());
    EXPECT_EQ(permissions,
        SavedSettings(own).value(QStringLiteral("connection")).value(QStringLiteral("permissions")).toStringList());

    EXPECT_EQ(uint32_t(Wlan::Success), ConnectFromAnotherProcess(QStringLiteral("home"), QStringLiteral("home"), kOrdinaryUid));
    EXPECT_TRUE(journal_.WaitFor(Note(Wlan::SourceAcm, Wlan::AcmConnectionComplete)));
    const QList<QVariantList> activations = mock_.MethodCalls(kManagerPath, QStringLiteral("ActivateConnection"));
    ASSERT_EQ(2, activations.size());
    for (const QVariantList& activation : activations)
        EXPECT_EQ(own.toStdString(), activation.value(0).value<QDBusObjectPath>().path().toStdString());
}

// An ordinary account's client takes the connections that name it or no account, never another
// account's: of alice's private connection (the oldest) and one for every account, the latter.
TEST_F(WlanNetworkManagerTest, AnOrdinaryAccountsClientTakesNoOtherAccountsConnection)
{
    const QString why = WhyNotAsAnOrdinaryAccount();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    AddConnection(QStringLiteral("home"), "home",
        {{QStringLiteral("connection"), {{QStringLiteral("permissions"), QStringList{QStringLiteral("user:alice:")}}}},
            {QStringLiteral("802-11-wireless-security"),
                {{QStringLiteral("key-mgmt"), QStringLiteral("wpa-psk")},
                    {QStringLiteral("psk"), QStringLiteral("alice's pass phrase")}}}});
    AddConnection(QStringLiteral("home"), "home",
        {{QStringLiteral("802-11-wireless-security"),
            {{QStringLiteral("key-mgmt"), QStringLiteral("wpa-psk")},
                {QStringLiteral("psk"), QStringLiteral("everyone's pass phrase")}}}});
    EXPECT_EQ(uint32_t(Wlan::Success), ConnectFromAnotherProcess(QStringLiteral("home"), QStringLiteral("home"), kOrdinaryUid));
    EXPECT_EQ("/org/freedesktop/NetworkManager/Settings/1",
        FirstActivatedConnection().toStdString());
}

// The network refused the key of the profile handed out; before the next offer writes the
// operator's pass phrase over it, the desktop changes the connection. Where its key is no longer
// the one refused (the user typed one, turned an 802.1X connection into WPA personal, or made the
// connection again), nothing is written and the connection is handed out as it stands; where only
// other settings changed, or nothing did, the pass phrase is written.
TEST_F(WlanNetworkManagerTest, AKeyGivenToTheConnectionSinceItsRefusalIsKept)
{
    const QString routerKey = QStringLiteral("the router's key");
    const QString offered = QStringLiteral("the operator's pass phrase");
    const QVariantMap personal{
        {QStringLiteral("key-mgmt"), QStringLiteral("wpa-psk")}, {QStringLiteral("psk"), QStringLiteral("an old key")}};
    const MockSettings enterprise{{QStringLiteral("802-11-wireless-security"), {{QStringLiteral("key-mgmt"), QStringLiteral("wpa-eap")}}},
        {QStringLiteral("802-1x"),
            {{QStringLiteral("eap"), QStringList{QStringLiteral("peap")}}, {QStringLiteral("identity"), QStringLiteral("bob")},
                {QStringLiteral("phase2-auth"), QStringLiteral("mschapv2")},
                {QStringLiteral("password"), QStringLiteral("an old password")}}}};
    // The desktop's change of the connection at that path, made through NetworkManager.
    const auto update = [this](const QString& path, const std::function<void(MockSettings&)>& change) {
        MockSettings settings = SavedSettings(path);
        change(settings);
        const QDBusMessage reply =
            CallSettings(path, kConnectionInterface, QStringLiteral("Update"), {QVariant::fromValue(settings)});
        EXPECT_EQ(QDBusMessage::ReplyMessage, reply.type()) << reply.errorMessage().toStdString();
    };
    const QString security = QStringLiteral("802-11-wireless-security");
    const struct
    {
        const char* network;
        MockSettings connection;
        unsigned rsn; // what the access point offers
        std::function<void(const QString&)> desktop;
        const char* written; // the key after the offer: the offered pass phrase, or nullptr for the router's
    } rows[] = {
        {"typed", {{security, personal}}, 0x108,
            [&](const QString& path) {
                update(path, [&](MockSettings& s) { s[security][QStringLiteral("psk")] = routerKey; });
            },
            nullptr},
        {"corp", enterprise, 0x308,
            [&](const QString& path) {
                update(path, [&](MockSettings& s) {
                    s.remove(QStringLiteral("802-1x"));
                    s[security] = {{QStringLiteral("key-mgmt"), QStringLiteral("wpa-psk")}, {QStringLiteral("psk"), routerKey}};
                });
            },
            nullptr},
        {"again", {{security, personal}}, 0x108,
            [&](const QString& path) {
                ASSERT_EQ(QDBusMessage::ReplyMessage, CallSettings(path, kConnectionInterface, QStringLiteral("Delete")).type());
                AddConnection(QStringLiteral("again"), "again",
                    {{security, {{QStringLiteral("key-mgmt"), QStringLiteral("wpa-psk")}, {QStringLiteral("psk"), routerKey}}}});
            },
            nullptr},
        {"domain", {{security, personal}}, 0x108,
            [&](const QString& path) {
                update(path, [](MockSettings& s) {
                    s[QStringLiteral("ipv4")][QStringLiteral("dns-search")] = QStringList{QStringLiteral("home.example")};
                });
            },
            "offered"},
        {"kept", {{security, personal}}, 0x108, [](const QString&) {}, "offered"},
    };
    QStringList paths;
    for (const auto& row : rows) {
        const QString network = QLatin1String(row.network);
        AddAccessPoint(QStringLiteral("ap_") + network, network, 1, 0, row.rsn);
        ASSERT_EQ(QDBusMessage::ReplyMessage, SetAccessPointKey(QStringLiteral("ap_") + network, routerKey).type());
        AddConnection(network, network.toUtf8(), row.connection);
        paths << QStringLiteral("/org/freedesktop/NetworkManager/Settings/%1").arg(paths.size());
    }
    std::unique_ptr<Tovik::Network::Private::WlanDevice> device = StartDevice();
    ASSERT_TRUE(WaitForNetworkList(*device));
    int refused = 0;
    for (const auto& row : rows) {
        const QString network = QLatin1String(row.network);
        SCOPED_TRACE(row.network);
        ASSERT_EQ(network, device->GetExternalConnectionProfileName(network, QString()));
        EXPECT_EQ(uint32_t(Wlan::Success), ConnectFromAnotherProcess(network, network));
        ASSERT_TRUE(failures_.WaitForCount(++refused));
        ASSERT_EQ(QStringLiteral("ConnectionFailed Auth"), failures_.Entries().value(refused - 1));
        row.desktop(paths[refused - 1]);
        const QString path = PathOfSsid(network.toUtf8());
        const int updates = mock_.MethodCalls(path, QStringLiteral("Update")).size();

        EXPECT_EQ(network, device->GetExternalConnectionProfileName(network, offered));
        EXPECT_EQ((row.written ? offered : routerKey).toStdString(),
            SavedSecrets(path).value(QStringLiteral("psk")).toString().toStdString());
        EXPECT_EQ(row.written ? updates + 1 : updates, mock_.MethodCalls(path, QStringLiteral("Update")).size());
        if (!row.written) {
            journal_.Clear();
            EXPECT_EQ(uint32_t(Wlan::Success), ConnectFromAnotherProcess(network, network));
            EXPECT_TRUE(journal_.WaitFor(Note(Wlan::SourceAcm, Wlan::AcmConnectionComplete)));
        }
    }
    EXPECT_EQ(QStringList{QStringLiteral("home.example")},
        SavedSettings(PathOfSsid("domain")).value(QStringLiteral("ipv4")).value(QStringLiteral("dns-search")).toStringList());
    EXPECT_EQ(int(std::size(rows)), SavedConnections());
}

// A WEP connection's key type is all four keys': a key written beside kept keys is written in
// their type. A pass phrase typed for keys of their own (type 1) becomes the 104-bit key it stands
// for, which the access point that takes the pass phrase accepts; a key typed for pass phrases
// (type 2) cannot become one, and nothing is written. A connection with no other key takes the
// typed key's type; one whose keys are each read by their form keeps that, the pass phrase written
// as its key.
TEST_F(WlanNetworkManagerTest, AWepKeyIsWrittenInTheTypeOfTheKeysKept)
{
    const struct
    {
        const char* what;
        uint type;
        const char* key0;
        const char* key1; // nullptr: none
        uint sendsWith;
        const char* typed;
        uint32_t result;
        uint typeAfter;
        bool typedKeptAsIs; // else the key it stands for
    } rows[] = {
        {"keys, a pass phrase typed", 1, "0123456789", "22222", 1, "the router's phrase", Wlan::Success, 1, false},
        {"keys, a key typed", 1, "0123456789", "22222", 1, "33333", Wlan::Success, 1, true},
        {"keys of either form (type unknown), a pass phrase typed", 0, "0123456789", "a phrase", 1,
            "the router's phrase", Wlan::Success, 0, false},
        {"pass phrases, a key typed", 2, "0123456789", "old phrase", 1, "abcdef0123", Wlan::BadProfile, 2, true},
        {"one pass phrase, a key typed", 2, "old phrase", nullptr, 0, "abcdef0123", Wlan::Success, 1, true},
    };
    const QString security = QStringLiteral("802-11-wireless-security");
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString network = QStringLiteral("wep%1").arg(index);
        const QString ap = QStringLiteral("ap_wep%1").arg(index);
        AddAccessPoint(ap, network, 1, 0, 0);
        // The router's key as its owner typed it: the pass phrase it hashes, or the key.
        ASSERT_EQ(QDBusMessage::ReplyMessage, SetAccessPointKey(ap, QLatin1String(row.typed)).type());
        QVariantMap keys{{QStringLiteral("key-mgmt"), QStringLiteral("none")}, {QStringLiteral("wep-key-type"), row.type},
            {QStringLiteral("wep-key0"), QLatin1String(row.key0)}, {QStringLiteral("wep-tx-keyidx"), row.sendsWith}};
        if (row.key1)
            keys[QStringLiteral("wep-key1")] = QLatin1String(row.key1);
        AddConnection(network, network.toUtf8(), {{security, keys}});
        const QString connection = QStringLiteral("/org/freedesktop/NetworkManager/Settings/%1").arg(index++);
        const QVariantMap before = SavedSecrets(connection);

        uint32_t reason = 0;
        EXPECT_EQ(row.result,
            Wlan::SetProfile(handle_, kIf, 0,
                WlanProfileXml::Build(network, QStringLiteral("open"), QStringLiteral("WEP"), true, QLatin1String(row.typed)),
                true, &reason));
        const QVariantMap secrets = SavedSecrets(connection);
        EXPECT_EQ(row.typeAfter ? QVariant(row.typeAfter) : QVariant(),
            SavedSettings(connection).value(security).value(QStringLiteral("wep-key-type")));
        if (row.result != Wlan::Success) {
            EXPECT_TRUE(mock_.MethodCalls(connection, QStringLiteral("Update")).isEmpty());
            EXPECT_EQ(before, secrets);
            continue;
        }
        const QString sent = secrets.value(QStringLiteral("wep-key%1").arg(row.sendsWith)).toString();
        if (row.typedKeptAsIs) {
            EXPECT_EQ(QLatin1String(row.typed), sent);
        } else {
            EXPECT_EQ(26, sent.size()) << sent.toStdString();
        }
        if (row.key1) {
            EXPECT_EQ(QLatin1String(row.key0), secrets.value(QStringLiteral("wep-key0")).toString());
        }
        journal_.Clear();
        reasons_.Clear();
        ASSERT_EQ(uint32_t(Wlan::Success), Wlan::Connect(handle_, kIf, network));
        EXPECT_TRUE(journal_.WaitFor(Note(Wlan::SourceAcm, Wlan::AcmConnectionComplete)))
            << reasons_.Entries().join(' ').toStdString();
    }
}
