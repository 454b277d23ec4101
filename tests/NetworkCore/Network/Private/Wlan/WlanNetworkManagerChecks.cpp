// The machine's Wi-Fi back-end against a NetworkManager stand-in (python3-dbusmock's template) on a
// private bus of the test's own: scanning, connecting with a pass phrase, turning the radio off.
#include "FakeDevice.h"
#include "TestRoot.h"

#include "Network/Private/Wlan/WlanProfileXml.h"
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

// A bus daemon and the NetworkManager stand-in on it, both ended with the test.
class NetworkManagerMock
{
public:
    ~NetworkManagerMock()
    {
        QDBusConnection::disconnectFromBus(kControl);
        for (QProcess* process : {&mock_, &daemon_}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(10000);
            }
        }
    }

    static bool Available()
    {
        QProcess probe;
        probe.start(kPython, {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
        return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }

    // Empty when it runs; otherwise why it does not.
    QString Start()
    {
        daemon_.start(QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!daemon_.waitForStarted(10000))
            return QStringLiteral("dbus-daemon cannot be started: ") + daemon_.errorString();
        while (!daemon_.canReadLine())
            if (!daemon_.waitForReadyRead(30000))
                return QStringLiteral("dbus-daemon printed no address");
        address_ = QString::fromLocal8Bit(daemon_.readLine()).trimmed();
        bus_ = QDBusConnection::connectToBus(address_, kControl);
        if (!bus_.isConnected())
            return QStringLiteral("the private bus cannot be reached");

        QDBusServiceWatcher watcher(kService, bus_, QDBusServiceWatcher::WatchForRegistration);
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
        QObject::connect(
            &mock_, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The template serves the system bus; here that is the private one.
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
        mock_.setProcessEnvironment(environment);
        mock_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock_.start(kPython,
            {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                QStringLiteral("networkmanager")});
        if (!bus_.interface()->isServiceRegistered(kService))
            loop.exec();
        if (!bus_.interface()->isServiceRegistered(kService))
            return QStringLiteral("the NetworkManager stand-in did not start");
        return QString();
    }

    QString Address() const { return address_; }

    QDBusMessage Call(const QString& path, const QString& method, const QList<QVariant>& arguments = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, path, kMock, method);
        call.setArguments(arguments);
        return bus_.call(call, QDBus::Block, 30000);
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
    QProcess daemon_;
    QProcess mock_;
    QString address_;
    QDBusConnection bus_{QString()};
};

class WlanNetworkManagerTest : public RootedTest
{
protected:
    void SetUp() override
    {
        qDBusRegisterMetaType<MockSettings>();
        if (!NetworkManagerMock::Available())
            GTEST_SKIP() << "python3-dbusmock is not installed";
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
            }));
    }

    void TearDown() override
    {
        if (handle_)
            Wlan::CloseHandle(handle_);
        Platform::Testing::Reset();
    }

    static QString Note(unsigned source, unsigned code) { return QStringLiteral("%1 %2 wlan0").arg(source).arg(code); }

    NetworkManagerMock mock_;
    QString device_;
    Wlan::Handle handle_ = 0;
    Journal journal_;
};

TEST_F(WlanNetworkManagerTest, ScanListsTheAccessPoints)
{
    std::vector<Platform::WlanInterfaceInfo> interfaces;
    ASSERT_EQ(uint32_t(Wlan::Success), Wlan::EnumInterfaces(handle_, interfaces));
    ASSERT_EQ(1u, interfaces.size());
    EXPECT_EQ(QStringLiteral("wlan0"), interfaces[0].id);
    EXPECT_EQ(int(Wlan::Disconnected), interfaces[0].state);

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

TEST_F(WlanNetworkManagerTest, ConnectHandsThePassPhraseToNetworkManagerOnly)
{
    const QString passPhrase = QStringLiteral("s3cret pass phrase");
    const QString xml = WlanProfileXml::Build(
        QStringLiteral("home"), QStringLiteral("WPA2PSK"), QStringLiteral("AES"), true, passPhrase);
    uint32_t reason = 0;
    ASSERT_EQ(uint32_t(Wlan::Success), Wlan::SetProfile(handle_, QStringLiteral("wlan0"), 0, xml, false, &reason));
    ASSERT_EQ(uint32_t(Wlan::Success), Wlan::Connect(handle_, QStringLiteral("wlan0"), QStringLiteral("home")));

    const QList<QVariantList> calls = mock_.MethodCalls(kManagerPath, QStringLiteral("AddAndActivateConnection"));
    ASSERT_EQ(1, calls.size());
    ASSERT_EQ(3, calls[0].size());
    MockSettings settings;
    calls[0][0].value<QDBusArgument>() >> settings;
    const QVariantMap security = settings.value(QStringLiteral("802-11-wireless-security"));
    EXPECT_EQ(passPhrase, security.value(QStringLiteral("psk")).toString());
    EXPECT_EQ(QStringLiteral("wpa-psk"), security.value(QStringLiteral("key-mgmt")).toString());
    EXPECT_EQ(QByteArray("home"), settings.value(QStringLiteral("802-11-wireless")).value(QStringLiteral("ssid")));
    EXPECT_EQ(QStringLiteral("home"), settings.value(QStringLiteral("connection")).value(QStringLiteral("id")));
    EXPECT_EQ(device_, calls[0][1].value<QDBusObjectPath>().path());
    EXPECT_EQ(
        QStringLiteral("/org/freedesktop/NetworkManager/AccessPoint/ap1"), calls[0][2].value<QDBusObjectPath>().path());

    // Nothing of ours keeps the key.
    QDirIterator files(root_.Path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(passPhrase.toUtf8())) << file.fileName().toStdString();
    }
    // The profile was used up: connecting again activates the connection NetworkManager keeps.
    EXPECT_EQ(uint32_t(Wlan::Success), Wlan::Connect(handle_, QStringLiteral("wlan0"), QStringLiteral("home")));
    EXPECT_EQ(1, mock_.MethodCalls(kManagerPath, QStringLiteral("ActivateConnection")).size());
    EXPECT_EQ(uint32_t(Wlan::NotFound), Wlan::Connect(handle_, QStringLiteral("wlan0"), QStringLiteral("nowhere")));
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

}
