/*
 * Runs the client's action units by their paths, as the views do, and checks what leaves the
 * client. A call goes from Executable through the unit to ServiceProxy or ActionLauncher, whose
 * other ends here are a recording service behind a real pipe and a recording launcher; some
 * actions end in a message box instead, which is read and answered. The recorded lists are
 * compared whole and in order, so an extra or swapped call fails as well. The base fixture swaps
 * process-wide instances and TearDown undoes it, while further fixtures add the update tool,
 * simulated Wi-Fi and translated texts.
 */
#include "Communication/LinkFixture.h"

#include "Acceleratorable.h"
#include "Actions/AcceleratorController.h"
#include "Actions/ActionLauncher.h"
#include "Actions/VozidApplicationActions.h"
#include "Facade/VozidApplicationHttpFacade.h"
#include "GuiUnits/GuiAcceleratorUnit.h"
#include "KeyCodes.h"

#include "Communication/RemoteInvoker.h"
#include "GuiExtensionsManager.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "Localization/LocalizationManager.h"
#include "LayoutCheck.h"
#include "Screenshot.h"
#include "Scripting/ScriptingHost.h"
#include "FakePkexec.h"
#include "TestFiles.h"
#include "TestPrograms.h"
#include "UiBaseLink.h"
#include "VozidSettings.h"
#include "System/RegistryUtils.h"
#include "System/Settings.h"

#include "Platform/Clock.h"
#include "Platform/Paths.h"
#include "Platform/Pipes.h"
#include "Platform/Processes.h"
#include "Platform/Testing.h"
#include "Platform/Wlan.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <QLabel>
#include <QTimer>
#include <QUrlQuery>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Tovik;
using Tovik::Communication::PipeProtocol;
using Tovik::Communication::Protocol;
using Tovik::Communication::RemoteInvoker;
using Tovik::Communication::ServiceProxy;
using Tovik::GuiUnits::Executable;
using Tovik::System::Delegate;

namespace {

// Record turns each argument into text through these overloads, chosen by the argument's type. An
// operation with a new type of argument needs its own overload here.
QString Text(const QString& value) { return value; }
QString Text(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
QString Text(unsigned int value) { return QString::number(value); }
QString Text(Network::DEVICE_CONNECTION_MODE_PREFERENCE value) { return QString::number(static_cast<int>(value)); }
// Only the id is kept: enough to see that the right profile arrived, while the expected line stays
// short.
QString Text(const Network::NetworkProfile& value) { return QStringLiteral("profile ") + value.GetId(); }
QString Text(const QSharedPointer<Network::Message>& value)
{
    // The pointer may be null, which gets a text of its own instead of being followed.
    return value ? QStringLiteral("message ") + value->GetMessageId() : QStringLiteral("no message");
}
// The values inside are not compared; the word only marks that statistics were sent.
QString Text(const Statistics::VozidRawStatistics&) { return QStringLiteral("statistics"); }

// The service's end of the vozid pipe, recording every operation with its arguments.
class RecordingService : public RemoteInvoker
{
public:
    // The protocol is set before the link is started, so that an operation arriving at once
    // already finds its receiver.
    explicit RecordingService(const QSharedPointer<Protocol>& link)
    {
        SetProtocol(link);
        link->Start();
    }
    // Lets go of the link while lock_ and calls_ still exist: members are destroyed after this
    // body has run, and a late operation would still write to them.
    ~RecordingService() override { SetProtocol(QSharedPointer<Protocol>()); }

    QStringList Calls()
    {
        // Returns a copy made under the lock, because an operation may be recorded while the test
        // is reading.
        QMutexLocker guard(&lock_);
        return calls_;
    }

// Makes one method for each entry of SERVICE_PROXY_OPERATIONS, which does nothing but record its
// name and arguments. There is no comma after the name because SERVICE_PROXY_UNPACK has to bring
// one along with the arguments; that way an operation without arguments still expands to valid
// code.
#define RECORDING_SERVICE_MEMBER(name, params, args)                                                                   \
    void name params { Record(QStringLiteral(#name) SERVICE_PROXY_UNPACK args); }
    SERVICE_PROXY_OPERATIONS(RECORDING_SERVICE_MEMBER)
#undef RECORDING_SERVICE_MEMBER

protected:
    void InitCallbacks() override
    {
// Walks the same list as the methods above, so an operation added to SERVICE_PROXY_OPERATIONS is
// both defined and registered here without further change. The key is the operation's own name.
#define RECORDING_SERVICE_REGISTER(name, params, args)                                                                 \
    RegisterCallback(QStringLiteral(#name), nullptr, &RecordingService::name);
        SERVICE_PROXY_OPERATIONS(RECORDING_SERVICE_REGISTER)
#undef RECORDING_SERVICE_REGISTER
    }

private:
    template <typename... T> void Record(const QString& name, const T&... values)
    {
        // The fold appends the arguments from left to right after the name. ResetDevicePassword
        // with "master" and "new" becomes "ResetDevicePassword master new", and an operation
        // without arguments leaves the name alone.
        QStringList parts{name};
        (void)(parts << ... << Text(values));
        // Taken only once the text is built, so the lock covers no more than the append.
        QMutexLocker guard(&lock_);
        calls_ << parts.join(QLatin1Char(' '));
    }

    QMutex lock_;
    QStringList calls_;
};

// The set-up's install folder (the uninstall key's InstallLocation).
void SetInstallLocation(const QString& folder)
{
    // The folder is stored with a slash at its end, while the tests build the paths they expect
    // with QDir::filePath. The client must therefore join folder and program name without doubling
    // the slash.
    Tovik::System::RegistryUtils::WriteStringVariable(HKEY_LOCAL_MACHINE,
        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tovik Lunetra Internet"),
        QStringLiteral("InstallLocation"), folder + QLatin1Char('/'), Tovik::System::REGISTRY_REDIRECTION_64);
}

// An executable shell script.
void WriteProgram(const QString& path, const char* script)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(script);
    // Closed before anyone runs it: Linux refuses to execute a file that is still open for
    // writing.
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Records what the actions ask of the desktop; elevation and installed tools are settable.
class RecordingLauncher : public ActionLauncher
{
public:
    bool CanUserElevate() override { return elevate; }
    bool IsUserElevatable() override { return administrator; }
    bool StartDetached(const QString& program, const QStringList& arguments) override
    {
        // Program and arguments are joined with a bar, so an argument with a space in it, such as
        // "a b", can still be seen to be one argument.
        started << (QStringList{program} + arguments).join(QLatin1Char('|'));
        // Reports success without starting anything unless detachForReal is set, so a test can ask
        // for the desktop's tools without opening one.
        return !detachForReal || ActionLauncher::StartDetached(program, arguments);
    }
    QString FindProgram(const QString& name) override
    {
        // With searchPath the base class does the real look-up, and a test can put its own folder
        // first in PATH. Otherwise only the names in installed are found, under a made-up folder,
        // and any other gives an empty string, which stands for a program that is not there.
        if (searchPath)
            return ActionLauncher::FindProgram(name);
        return installed.contains(name) ? QStringLiteral("/opt/tools/") + name : QString();
    }
    void StartWatched(const QString& program, const QStringList& arguments, Finished finished) override
    {
        // Unlike a detached start, a watched one is recorded and then really made, because what
        // the client reports depends on how the program ends.
        watched << (QStringList{program} + arguments).join(QLatin1Char('|'));
        ActionLauncher::StartWatched(program, arguments, finished);
    }
    void StartKept(const QString& program, const QStringList& arguments, std::function<bool()> up, int limitMs,
        Finished finished) override
    {
        // Also really made. The sign that the program is up, the limit and the final callback are
        // passed on unchanged, so the waiting itself is the base class's.
        kept << (QStringList{program} + arguments).join(QLatin1Char('|'));
        ActionLauncher::StartKept(program, arguments, up, limitMs, finished);
    }
    bool OpenUrl(const QUrl& url) override
    {
        // Recorded before the answer is given, so an address shows up in the list even when
        // browser is false and the opening is refused.
        opened << url.toString();
        return browser;
    }

    // Off by default: a test that expects an elevated operation or program start has to switch it
    // on first.
    bool elevate = false;
    // Answers IsUserElevatable. False stands for a user who is no administrator, the case in which
    // the service is asked to start the set-up.
    bool administrator = false;
    // Programs are looked up on PATH as the desktop's launcher does, instead of in installed.
    bool searchPath = false;
    // Whether the desktop has a program that opens web pages.
    bool browser = true;
    // Whether a detached start is made, besides being recorded.
    bool detachForReal = false;
    // The names that FindProgram knows while searchPath is off.
    QStringList installed;
    // This list and the three after it hold one entry for each call, in call order. They are not
    // cleared between the rounds of a test, so a test that counts the entries of one round clears
    // them itself.
    QStringList watched;
    QStringList kept;
    QStringList started;
    QStringList opened;
};

// Joins the client to a recording service over a real pipe, with the launcher replaced. Set-up
// only starts listening; no service exists until a test calls ConnectService, so a test can also
// look at the client without a link.
class ActionsTest : public LinkTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the container, the properties, the root and the log
        // used by these tests belong to it.
        LinkTest::SetUp();
        // Swapped in before the units are added, so no action run by a test reaches the real
        // launcher.
        ActionLauncher::SetInstance(&launcher_);
        host_ = new Scripting::ScriptingHost();
        container_->AddInterface<Scripting::ScriptingHost>(host_);
        VozidApplicationActions::AddUnits();
        // A new random name for each test keeps tests that run side by side, and a service that
        // may be running on the machine, away from each other's pipe.
        pipe_ = QStringLiteral("ActionsTest_") + QUuid::createUuid().toString(QUuid::Id128);
        ServiceProxy::SetPipeName(pipe_);
        // The service's end lives in this very process, so the user the proxy has to expect behind
        // the pipe is the current one.
        ServiceProxy::SetServiceUserId(::geteuid());
        PipeProtocol::StartListening(pipe_, Delegate<void(QSharedPointer<Protocol>)>(this, &ActionsTest::Accept));
    }
    void TearDown() override
    {
        // The client lets go of the link first. Listening then stops before service_ is dropped,
        // so that a late link does not put a new service in its place.
        ServiceProxy::TryDisconnect();
        PipeProtocol::StopListening(pipe_);
        {
            // Has a block of its own so that the lock is free again before the rest is taken down.
            QMutexLocker guard(&lock_);
            service_.reset();
        }
        // Takes back the pointer to launcher_, which is destroyed together with the fixture.
        ActionLauncher::SetInstance(nullptr);
        LinkTest::TearDown();
        // The container was given only the raw pointer, and the fixture deletes the host itself.
        // It does so after the base TearDown, when the container no longer needs it.
        delete host_;
    }
    void Accept(QSharedPointer<Protocol> link)
    {
        // Locks because a link may be accepted while the test is asking for the service. A further
        // link replaces the service of the one before.
        QMutexLocker guard(&lock_);
        service_ = QSharedPointer<RecordingService>::create(link);
    }
    QSharedPointer<RecordingService> Service()
    {
        // Hands out a shared pointer, so the service a caller is looking at stays alive even if
        // Accept replaces it meanwhile.
        QMutexLocker guard(&lock_);
        return service_;
    }
    // The operations after the handshake, once there are count of them.
    QStringList Sent(int count)
    {
        // The first recorded call is the handshake's, so the wait is for one call more than count
        // and the first is cut off: Sent(2) waits for three calls and returns the last two. If
        // more have arrived, they are returned too, so comparing with the full expected list also
        // catches an operation too many. If the time runs out, the test is marked as failed and
        // whatever has arrived is returned.
        QStringList calls;
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return Service() && (calls = Service()->Calls()).size() >= count + 1; }, 30000));
        return calls.mid(1);
    }
    void ConnectService()
    {
        ServiceProxy::TryConnect(true);
        ASSERT_TRUE(Connected());
        // Being linked is not enough: Sent drops the first recorded call as the handshake's, so
        // that call must have arrived before a test sends its own.
        ASSERT_TRUE(SpinUntil([&] { return Service() && !Service()->Calls().isEmpty(); }));
    }

    RecordingLauncher launcher_;
    Scripting::ScriptingHost* host_ = nullptr;
    QString pipe_;
    QMutex lock_;
    QSharedPointer<RecordingService> service_;
};

// One row of the table below: the unit's path, the arguments it is run with and the line the
// service must record.
struct Forwarding
{
    const char* path;
    QList<QVariant> args;
    // The operation's name, followed by the text of each argument, separated by spaces.
    QString sent;
};

}

// Every forwarding unit, run as views and plug-ins run it, reaches the service as its operation
// with the arguments converted and in the order given.
TEST_F(ActionsTest, EachForwardingUnitSendsItsOperation)
{
    const QString profile = QStringLiteral("{6f1c}");
    // Views pass a profile or a message as a map of properties. The unit has to turn it into the
    // real type before sending, and the id that comes out at the service shows that it did.
    QVariantMap profileMap{{QStringLiteral("id"), profile}, {QStringLiteral("name"), QStringLiteral("Home")}};
    QVariantMap sms{{QStringLiteral("kind"), 0}, {QStringLiteral("messageId"), QStringLiteral("m-7")}};
    // Units and operations do not always share a name: Connect sends StartConnecting, Refresh
    // sends StartScanning, and the two LED units both send SetLedTurnedOn, each with a fixed
    // argument of its own.
    const QList<Forwarding> table = {
        {"App.Actions.RestartService", {}, "RestartService"},
        {"App.Actions.Connect", {}, "StartConnecting"},
        {"App.Actions.StartDisconnecting", {}, "StartDisconnecting"},
        {"App.Actions.Refresh", {}, "StartScanning"},
        {"App.Actions.TurnOnMainDevice", {}, "TurnOnDevice"},
        {"App.Actions.TurnOffMainDevice", {}, "TurnOffDevice"},
        {"App.Actions.TurnOnWifiDevice", {}, "TurnOnWifi"},
        {"App.Actions.TurnOffWifiDevice", {}, "TurnOffWifi"},
        {"App.Actions.TurnOnFixedDevice", {}, "TurnOnFixed"},
        {"App.Actions.TurnOffFixedDevice", {}, "TurnOffFixed"},
        {"App.Actions.TurnOnLed", {}, "SetLedTurnedOn true"},
        {"App.Actions.TurnOffLed", {}, "SetLedTurnedOn false"},
        {"App.Actions.UpdateBalance", {}, "RefreshBalance"},
        {"App.Actions.ResetDevicePassword", {"master", "new"}, "ResetDevicePassword master new"},
        {"App.Actions.SetAutoConnect", {true}, "SetAutoConnect true"},
        {"App.Actions.SetSilentUpdate", {true}, "SetSilentUpdate true"},
        {"App.Actions.SetPreferWifi", {false}, "SetPreferWifi false"},
        {"App.Actions.SetConnectionModePreference", {2}, "SetConnectionModePreference 2"},
        {"App.Actions.RemoveNetworkProfile", {"p1"}, "RemoveNetworkProfile p1"},
        {"App.Actions.ActivateNetworkProfile", {"p2"}, "ActivateNetworkProfile p2"},
        {"App.Actions.AddChangeNetworkProfile", {profileMap}, "AddChangeNetworkProfile profile " + profile},
        {"App.Actions.EnterDeviceCardUnlockCode", {"1234"}, "EnterDeviceCardUnlockCode 1234"},
        {"App.Actions.EnterDevicePassword", {"pw"}, "EnterDevicePassword pw"},
        {"App.Actions.ChangeDevicePassword", {"old", "new"}, "ChangeDevicePassword old new"},
        {"App.Actions.DisableDevicePassword", {"d"}, "DisableDevicePassword d"},
        {"App.Actions.EnableDevicePassword", {"e"}, "EnableDevicePassword e"},
        {"App.Actions.NotifyPreferredWifiNetworkAccepted", {"a", "b", "c", "d"},
            "NotifyPreferredWifiNetworkAccepted a b c d"},
        {"App.Actions.SetFixedPreferredAdapterId", {"eth1"}, "SetFixedPreferredAdapterId eth1"},
        {"App.Actions.SendNetworkMessage", {sms}, "SendNetworkMessage message m-7"},
        {"App.Actions.AddNetworkMessage", {sms}, "AddNetworkMessage message m-7"},
        {"App.Actions.RemoveNetworkMessage", {"m-7"}, "RemoveNetworkMessage m-7"},
        {"App.Actions.UpdateNetworkMessageUnread", {"m-7", true}, "UpdateNetworkMessageUnread m-7 true"},
        {"App.Actions.UpdateNetworkMessage", {sms}, "UpdateNetworkMessage message m-7"},
        {"App.Actions.RetrieveNetworkList", {}, "RetrieveNetworkList"},
        {"App.Actions.SelectNetwork", {25001u}, "SelectNetwork 25001"},
        {"App.Actions.SetAutoNetworkSelection", {}, "SetAutoNetworkSelection"},
        {"App.Update.Actions.ProcessUpdateInstallUserConfirmation", {}, "ProcessUpdateInstallUserConfirmation"},
        {"App.Update.Actions.TryInstallUpdate", {}, "TryInstallUpdate"},
    };
    ConnectService();
    // Collects the expected lines while the units run and compares once at the end. That checks
    // the order across the pipe as well as each single operation, and does without a wait for
    // every row.
    QStringList expected;
    for (const Forwarding& row : table) {
        EXPECT_TRUE(Executable::TryExecuteVariant(QLatin1String(row.path), row.args)) << row.path;
        expected << row.sent;
    }
    EXPECT_EQ(Sent(expected.size()), expected);
}

// Stopping the service and disabling others need administrator rights; a restart does not.
TEST_F(ActionsTest, ElevatedOperationsOnlyForUsersWhoCanElevate)
{
    ConnectService();
    // Without elevation only RestartService gets through, with it all three do, which makes the
    // four calls expected below. RestartService ends each round, so when it arrives with nothing
    // before it, the other two were refused and are not merely late.
    for (bool elevate : {false, true}) {
        launcher_.elevate = elevate;
        Executable::Execute(QStringLiteral("App.Actions.StopService"));
        Executable::Execute(QStringLiteral("App.Actions.DisableConflictingServices"));
        Executable::Execute(QStringLiteral("App.Actions.RestartService"));
    }
    EXPECT_EQ(Sent(4),
        (QStringList{QStringLiteral("RestartService"), QStringLiteral("StopService"),
            QStringLiteral("DisableConflictingServices"), QStringLiteral("RestartService")}));
}

// Without a service link the actions do nothing and the statistics report they were not sent;
// once linked the same actions go out.
TEST_F(ActionsTest, NothingIsSentWithoutALinkAndStatisticsSayWhetherSent)
{
    const QVariantMap statistics;
    // Run before there is a link, this must leave nothing behind. Were it kept and sent later,
    // StartConnecting would stand twice in the list compared at the end.
    Executable::Execute(QStringLiteral("App.Actions.Connect"));
    EXPECT_FALSE(
        Executable::ExecuteVariant(QStringLiteral("App.Actions.UpdateVozidStatistics"), {statistics}).toBool());
    ConnectService();
    Executable::Execute(QStringLiteral("App.Actions.Connect"));
    EXPECT_TRUE(Executable::ExecuteVariant(QStringLiteral("App.Actions.UpdateVozidStatistics"), {statistics}).toBool());
    EXPECT_EQ(
        Sent(2), (QStringList{QStringLiteral("StartConnecting"), QStringLiteral("UpdateVozidStatistics statistics")}));
}

// The network dialogs open the desktop's tools; a Wi-Fi connect without a profile opens the list
// of networks.
TEST_F(ActionsTest, NetworkDialogsOpenTheInstalledTools)
{
    // Only these two tools are found, so each dialog has to ask for the right one by name.
    launcher_.installed = QStringList{QStringLiteral("nm-connection-editor"), QStringLiteral("gnome-control-center")};
    Executable::Execute(QStringLiteral("App.Actions.ShowNetworkCenter"));
    Executable::Execute(QStringLiteral("App.Actions.ShowAvailableNetworks"));
    // The arguments are the network, the profile and the interface. The empty profile is what
    // makes this open the list of networks, so the tool is started a second time with the same
    // argument.
    Executable::ExecuteVariant(QStringLiteral("App.Actions.ConnectWifi"), {"net", "", "{guid}"});
    EXPECT_EQ(launcher_.started,
        (QStringList{QStringLiteral("/opt/tools/nm-connection-editor"),
            QStringLiteral("/opt/tools/gnome-control-center|wifi"),
            QStringLiteral("/opt/tools/gnome-control-center|wifi")}));
}

// A restart starts this program again with an argument vector, from the action and from the event.
TEST_F(ActionsTest, RestartStartsTheClientWithArguments)
{
    const QString self = QCoreApplication::applicationFilePath();
    // The client puts /restart in front of the given arguments. "a b" must stay between two bars,
    // which shows that the arguments are passed as a list and not as one command line to be split
    // again. The event below passes an empty list, and /restart stands alone.
    Executable::ExecuteVariant(QStringLiteral("App.Actions.RestartVozid"), {QStringList{"/minimized", "a b"}});
    Executable::ExecuteChildrenVariant(QStringLiteral("App.Events.RestartVozidRequired"), {QStringList{}});
    EXPECT_EQ(launcher_.started, (QStringList{self + "|/restart|/minimized|a b", self + "|/restart"}));
}

// Only web addresses are opened; the facade address is the loopback host with the port set.
TEST_F(ActionsTest, UrlsAndFacadeAddresses)
{
    // The two addresses with other schemes are missing from the launcher's list altogether, so
    // they are turned down before the launcher is asked.
    for (const char* url : {"http://example.org/a", "https://example.org/b", "file:///etc/passwd", "javascript:x()"})
        Executable::ExecuteVariant(QStringLiteral("App.Actions.OpenUrl"), {QString::fromLatin1(url)});
    EXPECT_EQ(launcher_.opened, (QStringList{"http://example.org/a", "https://example.org/b"}));

    launcher_.opened.clear();
    // No port is set yet, so neither unit has an address to work with and both return false.
    EXPECT_FALSE(Executable::ExecuteVariant(QStringLiteral("App.Actions.TryOpenHttpFacadeUrl"), {"/x"}).toBool());
    EXPECT_FALSE(Executable::ExecuteVariant(QStringLiteral("App.Actions.TryCloseHttpFacadeUrl"), {"/x"}).toBool());
    // A port in the properties is enough for an address to be built, even though no facade is
    // listening in this part of the test.
    properties_->SetPropertyVariant(QStringLiteral("HttpFacadePortNumber"), 8123);
    EXPECT_TRUE(Executable::ExecuteVariant(QStringLiteral("App.Actions.TryOpenHttpFacadeUrl"), {"/status"}).toBool());
    // A path without a leading slash is given one. Put straight after the port, the "@" would turn
    // the host and port before it into user information and make the name after it the host.
    EXPECT_TRUE(
        Executable::ExecuteVariant(QStringLiteral("App.Actions.TryOpenHttpFacadeUrl"), {"@evil.example/x"}).toBool());
    ASSERT_EQ(launcher_.opened.size(), 2);
    EXPECT_EQ(launcher_.opened[0], QStringLiteral("http://127.0.0.1:8123/status"));
    EXPECT_EQ(launcher_.opened[1], QStringLiteral("http://127.0.0.1:8123/@evil.example/x"));

    // With the facade listening, the opened address carries a fresh one-time code, never the token:
    // the browser's command line is readable by every local user.
    launcher_.opened.clear();
    // Listening on port 0 lets the system choose a free port. The probe is closed again so that
    // the facade can have it, and the checks below use the port the facade says it got.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 base = probe.serverPort();
    probe.close();
    Tovik::VozidApplicationHttpFacade facade(base);
    ASSERT_NE(facade.port(), 0);
    // The same path is opened twice, to show that each opening gets a code of its own.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(Executable::ExecuteVariant(QStringLiteral("App.Actions.TryOpenHttpFacadeUrl"), {"/status"}).toBool());
    ASSERT_EQ(launcher_.opened.size(), 2);
    QStringList codes;
    for (const QString& address : launcher_.opened) {
        const QUrl opened(address);
        EXPECT_EQ(opened.port(), facade.port());
        EXPECT_EQ(opened.path(), QStringLiteral("/status"));
        // Exactly one query item: the code is there and nothing else has been added to the
        // address.
        EXPECT_EQ(QUrlQuery(opened).queryItems().size(), 1) << qPrintable(address);
        codes << QUrlQuery(opened).queryItemValue(QStringLiteral("code"));
        EXPECT_EQ(codes.last().size(), 32);
        EXPECT_FALSE(address.contains(facade.token()));
    }
    EXPECT_NE(codes[0], codes[1]);
}

namespace {

// The set-up and the firmware updater played by the vendors' stand-in tool from a scenario.
class UpdateLaunchTest : public ActionsTest
{
protected:
    void SetUp() override
    {
        ActionsTest::SetUp();
        // On by default in this fixture; the cases about a user who cannot elevate switch it off
        // themselves.
        launcher_.elevate = true;
        tool_ = root_.File(QStringLiteral("tool"));
        // A copy inside the test's root has a path no other process shares, so a test can later
        // tell from the path whether this tool is still running.
        QFile::copy(TestProgramPath(QStringLiteral("FlashTool")), tool_);
        auto& root = Tovik::GuiUnits::GuiUnitsTree::Root();
        // Stands in for the update form. Its hiding and the results raised further down go into
        // the same log, so their order can be checked.
        root[QStringLiteral("App.UpdateForm.Actions")].AddChildUnit(
            new Tovik::GuiUnits::GuiActionUnit(QStringLiteral("Hide"), log_.Unit("hide")));
        root[QStringLiteral("App.Update.Events.UpdateResultChanged")].AddChildUnit(
            new Tovik::GuiUnits::GuiActionUnit(QStringLiteral("Recorder"), log_.Unit("result")));
        ConnectService();
    }
    // The scenario the tool plays in its working folder, and its path.
    QString Scenario(const QString& text)
    {
        // The name is fixed because the set-up is started without being told of a scenario; the
        // tool finds the file in its working folder. The firmware updater is given the returned
        // path instead. Each call replaces the scenario of the case before.
        const QString file = root_.File(QStringLiteral("scenario.txt"));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        return file;
    }
    // The results raised after the form was hidden, once there are count of them.
    QList<int> Results(int count)
    {
        // The list is built anew from the whole log at each look, so no result is counted twice.
        // The form must have been hidden before anything else was logged, also when count is 0:
        // the wait then ends at once, and the hide call must be there already. Results beyond
        // count are returned as well, so a comparison notices them.
        QList<int> results;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                results.clear();
                for (const CallLog::Call& call : log_.Calls())
                    if (call.name == QLatin1String("result"))
                        results << call.args.value(0).toInt();
                return results.size() >= count;
            },
            30000));
        EXPECT_EQ(log_.Calls().value(0).name, QStringLiteral("hide"));
        return results;
    }

    QString tool_;
};

struct LaunchCase
{
    // Names the case in the trace of a failed check.
    const char* name;
    bool elevate;
    const char* scenario; // null: no program at all
    // The result codes the views must see, in the order they are raised.
    QList<int> results;
    // The operations this case alone must add at the service; empty when it reports nothing.
    QStringList sent;
};

}

// Every way the firmware updater can go ends in one result for the views and, unless it
// succeeded, one report to the service; a crash is a failure.
TEST_F(UpdateLaunchTest, FirmwareUpdaterResults)
{
    const QString failed = QStringLiteral("ProcessExternalFirmwareUpdateInstallationFailed");
    // 22 comes when the updater is about to run, followed by 19 for success or 24 for a failure. A
    // user who cannot elevate gets 23 alone, as nothing is started. A missing program gives the
    // same pair as a crash, so its 22 does not yet mean that a process exists.
    const QList<LaunchCase> cases = {
        {"cannot elevate", false, "exit 0\n", {23}, {failed}},
        {"exits 0", true, "exit 0\n", {22, 19}, {}},
        {"exits 5", true, "exit 5\n", {22, 24}, {failed}},
        {"crashes", true, "crash\n", {22, 24}, {failed}},
        {"missing", true, nullptr, {22, 24}, {failed}},
    };
    // The service's list grows through all the cases, so this is a running total, and the end of
    // the list is compared with the case's own share. The first three cases send 1, 0 and 1
    // operations; after the third the total is 2 and the comparison starts at index 1.
    int sent = 0;
    for (const LaunchCase& c : cases) {
        SCOPED_TRACE(c.name);
        log_.Clear();
        launcher_.elevate = c.elevate;
        const QString scenario = Scenario(QString::fromLatin1(c.scenario ? c.scenario : ""));
        // Nothing is ever created under the name "absent", so this path leads to no program.
        const QString program = c.scenario ? tool_ : root_.File(QStringLiteral("absent"));
        Executable::ExecuteVariant(QStringLiteral("App.Update.Actions.StartExternalFirmwareUpdate"),
            {program, QStringLiteral("--scenario=") + scenario});
        EXPECT_EQ(Results(c.results.size()), c.results);
        sent += c.sent.size();
        // For a case that sends nothing this compares an empty list with whatever stands beyond
        // the total, so a report that has already arrived by mistake is noticed.
        EXPECT_EQ(Sent(sent).mid(sent - c.sent.size()), c.sent);
    }
    // Looks once more at the whole count, to catch a report that came only after its own case had
    // been checked.
    EXPECT_EQ(Sent(sent).size(), sent);
}

// The updater gets the service's arguments, split as a command line, and the client's language.
TEST_F(UpdateLaunchTest, FirmwareUpdaterGetsTheLanguageSwitch)
{
    const QString record = root_.File(QStringLiteral("record.txt"));
    // The record step makes the tool write down the arguments it was started with, which is the
    // only way to see here what reached it.
    const QString scenario = Scenario(QStringLiteral("record ") + record + QStringLiteral("\nexit 0\n"));
    // The arguments come as one string, as the service sends them. The quotes must keep "a b"
    // together as a single argument and must not reach the tool themselves.
    Executable::ExecuteVariant(QStringLiteral("App.Update.Actions.StartExternalFirmwareUpdate"),
        {tool_, QStringLiteral("--scenario=") + scenario + QStringLiteral(" \"a b\"")});
    EXPECT_EQ(Results(2), (QList<int>{22, 19}));
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The switch knows two languages here: any setting other than English is expected as Russian.
    const QString language = Tovik::VozidSettings::GetLanguage() == Tovik::Localization::LANGUAGE_English
        ? QStringLiteral("/lnt_lang=English")
        : QStringLiteral("/lnt_lang=Russian");
    // The first recorded line is left out of the comparison. The language switch must come last,
    // after the service's own arguments.
    EXPECT_EQ(lines.mid(1), (QStringList{QStringLiteral("--scenario=") + scenario, "a b", language}));
}

// The set-up: a clean end hands the update back to the service, a refusal is access denied,
// anything else (a crash included) a set-up error.
TEST_F(UpdateLaunchTest, SetupResults)
{
    // Within this table, true goes with result 10 and false with result 21. The pairing is not
    // general: a set-up that is stopped because it hangs reports false together with result 10, as
    // a later test shows.
    const QString failedFile = QStringLiteral("ProcessUpdateInstallationFailed true");
    const QString refused = QStringLiteral("ProcessUpdateInstallationFailed false");
    // A clean end raises no result for the views, only the operation to the service. Exit code 5
    // counts as a refusal, the same as a user who cannot elevate, while 7 stands for any other
    // failing code.
    const QList<LaunchCase> cases = {
        {"cannot elevate", false, "exit 0\n", {21}, {refused}},
        {"exits 0", true, "exit 0\n", {}, {QStringLiteral("CancelUpdateOperation")}},
        {"exits 7", true, "exit 7\n", {10}, {failedFile}},
        {"exits 5", true, "exit 5\n", {21}, {refused}},
        {"crashes", true, "crash\n", {10}, {failedFile}},
        {"missing", true, nullptr, {10}, {failedFile}},
    };
    int sent = 0;
    for (const LaunchCase& c : cases) {
        SCOPED_TRACE(c.name);
        log_.Clear();
        launcher_.elevate = c.elevate;
        // The returned path is not needed: the unit takes the folder and the program, and the tool
        // reads the scenario from that folder.
        Scenario(QString::fromLatin1(c.scenario ? c.scenario : ""));
        const QString program = c.scenario ? tool_ : root_.File(QStringLiteral("absent"));
        Executable::ExecuteVariant(QStringLiteral("App.Update.Actions.InstallUpdate"), {root_.Path(), program, false});
        sent += c.sent.size();
        // Waited for before the results are looked at. When a case expects no result, Results(0)
        // does not wait, so the arrival of the operation is what tells that the set-up has run and
        // the form has been hidden.
        EXPECT_EQ(Sent(sent).mid(sent - c.sent.size()), c.sent);
        EXPECT_EQ(Results(c.results.size()), c.results);
    }
}

// A user who is no administrator has the service start the set-up; the client starts nothing.
TEST_F(UpdateLaunchTest, SetupFromTheServiceForNonAdministrators)
{
    const QString record = root_.File(QStringLiteral("record.txt"));
    Scenario(QStringLiteral("record ") + record + QStringLiteral("\nexit 0\n"));
    // The third argument is true here and false in the other set-up tests. With it, a user who is
    // no administrator has the launch sent to the service.
    Executable::ExecuteVariant(QStringLiteral("App.Update.Actions.InstallUpdate"), {root_.Path(), tool_, true});
    EXPECT_EQ(Sent(1),
        QStringList{QStringLiteral("LaunchUpdaterFromService ") + root_.Path() + QLatin1Char(' ') + tool_
            + QStringLiteral(" /LNTUPDATE")});
    // The scenario would have written this file first of all, so its absence after the operation
    // has arrived shows that the client did not run the tool.
    EXPECT_FALSE(QFile::exists(record));
}

// A set-up or updater that hangs is waited for up to the limit on the clock, then ended; the
// views are told it failed and the service is released from the update it waits on.
TEST_F(UpdateLaunchTest, HungProgramsAreEndedAndReported)
{
    const struct
    {
        const char* name;
        const char* action;
        QList<int> results;
        QString sent;
    } cases[] = {
        {"updater", "App.Update.Actions.StartExternalFirmwareUpdate", {22, 24},
            QStringLiteral("ProcessExternalFirmwareUpdateInstallationFailed")},
        {"set-up", "App.Update.Actions.InstallUpdate", {10}, QStringLiteral("ProcessUpdateInstallationFailed false")},
    };
    // The limit is reached by advancing this clock, so the test does not have to sit through the
    // real waiting time.
    Platform::Clock::UseSimulated();
    const QString record = root_.File(QStringLiteral("record.txt"));
    int sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log_.Clear();
        // The file's return is the sign that this case's tool is running, so the one left by the
        // case before has to go.
        QFile::remove(record);
        const QString scenario =
            Scenario(QStringLiteral("record ") + record + QStringLiteral("\nsleep 600000\nexit 0\n"));
        // Two expected results mark the updater. It needs other arguments than the set-up and also
        // raises its first result as soon as it starts.
        const bool firmware = c.results.size() == 2;
        Executable::ExecuteVariant(QLatin1String(c.action),
            firmware ? QList<QVariant>{tool_, QStringLiteral("--scenario=") + scenario}
                     : QList<QVariant>{root_.Path(), tool_, false});
        // The clock may move only after the tool has begun to run. Earlier, the limit would pass
        // for a program that is still being started and not for one that hangs.
        ASSERT_TRUE(SpinUntil([&] { return QFile::exists(record); }));
        // Running: nothing is reported beyond the start.
        EXPECT_EQ(Results(firmware ? 1 : 0), firmware ? QList<int>{22} : QList<int>{});
        // Moves the clock by exactly the limit, so reaching it must already be enough to end the
        // program.
        Platform::Clock::Advance(ActionLauncher::WaitLimitMs);
        EXPECT_EQ(Results(c.results.size()), c.results);
        ++sent;
        EXPECT_EQ(Sent(sent).value(sent - 1), c.sent);
        // It is not enough to give up waiting: no running process may still have the tool's path.
        // The process may need a moment to disappear, hence the repeated look.
        EXPECT_TRUE(SpinUntil([&] {
            for (uint32_t pid : Platform::Processes::List())
                if (Platform::Processes::ExecutablePath(pid) == tool_ && Platform::Processes::IsRunning(pid))
                    return false;
            return true;
        }));
    }
    EXPECT_TRUE(Log().contains(QStringLiteral("did not end in time and was stopped")));
}

namespace {

// A client window: its key events go to the accelerators bound from "App.Accelerators".
class ClientWindow : public QWidget, public Tovik::Acceleratorable
{
public:
    explicit ClientWindow(const QString& path)
        : Acceleratorable(path, QString())
    {
    }

protected:
    bool event(QEvent* event) override
    {
        // Qt sends ShortcutOverride ahead of the key press itself. A key that belongs to an
        // accelerator is taken here and goes no further, while any other key or event is left to
        // QWidget.
        if (event->type() == QEvent::ShortcutOverride && ProcessAccelerator(static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        return QWidget::event(event);
    }
};

}

// The four keys, pressed in a client window, reach their actions; other combinations do nothing.
TEST_F(ActionsTest, HotKeysRunTheirActions)
{
    Tovik::GUI::AcceleratorController controller;
    Tovik::GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App.UpdateForm.Actions")].AddChildUnit(
        new Tovik::GuiUnits::GuiActionUnit(QStringLiteral("Hide"), log_.Unit("hide")));
    // The window's path leads to the Hide unit added just above, so the log records it when one of
    // the keys hides this form.
    ClientWindow window(QStringLiteral("App.UpdateForm"));
    Tovik::GuiUnits::AddAccelerators(QStringLiteral("App"), &window);
    window.show();
    ConnectService();
    // Needed for StopService, which is sent only for a user who can elevate.
    launcher_.elevate = true;
    const QTemporaryDir install;
    const QString repair = QDir(install.path()).filePath(QStringLiteral("RepairTool"));
    // The recording launcher does not run the file, but it has to exist and be executable: with
    // the program missing, the action shows a message box instead of asking for a start.
    WriteProgram(repair, "#!/bin/sh\nexit 0\n");
    SetInstallLocation(install.path());

    // Six combinations are pressed and four effects are expected: two operations, one hidden form
    // and one start of the repair tool. The key G comes with three different sets of modifiers, so
    // the modifiers must match exactly and not merely be contained.
    for (const auto& key : {std::make_pair(Qt::Key_G, Qt::KeyboardModifiers(Qt::ControlModifier)),
             std::make_pair(Qt::Key_G, Qt::KeyboardModifiers(Qt::NoModifier)),
             std::make_pair(Qt::Key_G, Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)),
             std::make_pair(Qt::Key_H, Qt::KeyboardModifiers(Qt::ControlModifier)),
             std::make_pair(Qt::Key_Escape, Qt::KeyboardModifiers(Qt::NoModifier)),
             std::make_pair(Qt::Key_F8, Qt::KeyboardModifiers(Qt::NoModifier))}) {
        const QKeyEvent event(QEvent::KeyPress, key.first, key.second);
        // Each key has to have a virtual key code of its own. A combination that does nothing is
        // then known to be turned down by the accelerators and not for lack of a code.
        ASSERT_NE(VirtualKeyOf(&event), 0);
        QTest::keyClick(&window, key.first, key.second);
    }
    // The same action run by its path and not by a key, which is why the repair tool stands twice
    // in the list of starts.
    Executable::Execute(QStringLiteral("App.Actions.ShowTroubleshooting"));

    EXPECT_EQ(Sent(2), (QStringList{QStringLiteral("RestartService"), QStringLiteral("StopService")}));
    ASSERT_EQ(log_.Calls().size(), 1);
    EXPECT_EQ(log_.Calls()[0].name, QStringLiteral("hide"));
    EXPECT_EQ(log_.Calls()[0].args, QVariantList{QString()});
    EXPECT_EQ(launcher_.started, (QStringList{repair, repair}));
}

// Every unit bound to the client's own functions sits at its path, and "App.Properties" gets its
// first values in order.
TEST_F(ActionsTest, RegistryAndInitialProperties)
{
    // Kept as a written list and not taken from the tree, so a unit that is lost or renamed is
    // noticed here.
    const QStringList actions = {"OpenUrl", "StartService", "RestartService", "StopService",
        "DisableConflictingServices", "RestartVozid", "Connect", "StartDisconnecting", "Refresh", "TurnOnMainDevice",
        "TurnOffMainDevice", "TurnOnWifiDevice", "TurnOffWifiDevice", "TurnOnFixedDevice", "TurnOffFixedDevice",
        "ShowMessageBox", "ShowMessageBoxWithTitle", "TurnOnLed", "TurnOffLed", "UpdateBalance", "ResetDevicePassword",
        "SetAutoConnect", "SetSilentUpdate", "SetPreferWifi", "SetConnectionModePreference", "RemoveNetworkProfile",
        "ActivateNetworkProfile", "AddChangeNetworkProfile", "ShowNetworkCenter", "ShowAvailableNetworks",
        "UpdateVozidStatistics", "EnterDeviceCardUnlockCode", "EnterDevicePassword", "ChangeDevicePassword",
        "DisableDevicePassword", "EnableDevicePassword", "NotifyPreferredWifiNetworkAccepted", "ConnectWifi",
        "SetFixedPreferredAdapterId", "SendNetworkMessage", "AddNetworkMessage", "RemoveNetworkMessage",
        "UpdateNetworkMessageUnread", "UpdateNetworkMessage", "RetrieveNetworkList", "SelectNetwork",
        "SetAutoNetworkSelection", "TryOpenHttpFacadeUrl", "TryCloseHttpFacadeUrl"};
    QStringList paths;
    for (const QString& id : actions)
        paths << QStringLiteral("App.Actions.") + id;
    for (const char* id :
        {"ProcessUpdateInstallUserConfirmation", "TryInstallUpdate", "InstallUpdate", "StartExternalFirmwareUpdate"})
        paths << QStringLiteral("App.Update.Actions.") + QLatin1String(id);
    // An event's own unit sits below the event under the same name, so the name appears twice in
    // the path.
    paths << QStringLiteral("App.Events.BrowserPluginsInstallationSucceeded.BrowserPluginsInstallationSucceeded")
          << QStringLiteral("App.Events.RestartVozidRequired.RestartVozidRequired");
    // The cast gives null both for an empty place and for a unit of another kind, so it checks
    // presence and type in one step.
    for (const QString& path : paths)
        EXPECT_NE(dynamic_cast<Tovik::GuiUnits::GuiActionUnit*>(Tovik::GuiUnits::GuiUnitsTree::Root()[path].GetUnit()),
            nullptr)
            << path.toStdString();

    // Drops what the set-up logged, so that only the properties written by the next call are
    // listed, in the order they were written.
    log_.Clear();
    VozidApplicationActions::WriteInitialProperties(QStringLiteral("label"), QStringLiteral("/content"));
    EXPECT_EQ(Changed(),
        (QStringList{"OsType", "OsVersion", "OsFullName", "ComputerManufacturer", "ComputerModel", "AppArtifact",
            "AppCode", "AppName", "AppVersion", "ContentDirectory", "IsLogEnabled"}));
    // A fixed value: the views are told "Windows" on whatever system the client runs.
    EXPECT_EQ(Property("OsType"), QVariant(QStringLiteral("Windows")));
    EXPECT_EQ(Property("AppArtifact"), QVariant(QStringLiteral("label")));
    EXPECT_EQ(Property("AppCode"), QVariant(QStringLiteral("LNT")));
    EXPECT_EQ(Property("AppName"), QVariant(QStringLiteral("Lunetra Internet")));
    EXPECT_EQ(Property("AppVersion"), QVariant(QStringLiteral("2.3.5.4210")));
    EXPECT_EQ(Property("ContentDirectory"), QVariant(QStringLiteral("/content")));
    // Whether logging is on depends on the settings, so only the type is checked.
    EXPECT_EQ(Property("IsLogEnabled").userType(), static_cast<int>(QMetaType::Bool));
}

namespace {

// A simulated machine with one Wi-Fi interface that knows the profile "Cafe" of "CafeNet".
class ConnectWifiTest : public ActionsTest
{
protected:
    void SetUp() override
    {
        ActionsTest::SetUp();
        // The simulation has to be in place before the interface is added and the profile is
        // stored in it.
        Platform::Wlan::UseSimulated();
        Platform::WlanSimulation::AddInterface(QStringLiteral("wlan0"), QStringLiteral("Test adapter"));
        Platform::Wlan::Handle handle = 0;
        uint32_t version = 0;
        ASSERT_EQ(Platform::Wlan::OpenHandle(2, &version, &handle), 0u);
        // The profile is called "Cafe" and its network "CafeNet". As the two names differ, a
        // connection that used one in place of the other would not find its profile.
        EXPECT_EQ(Platform::Wlan::SetProfile(handle, QStringLiteral("wlan0"), 0,
                      QStringLiteral("<WLANProfile><name>Cafe</name><SSIDConfig><SSID><name>CafeNet</name></SSID>"
                                     "</SSIDConfig></WLANProfile>"),
                      true, nullptr),
            0u);
        // The profile belongs to the simulated machine and not to this handle, so it is still
        // there when the action opens a handle of its own.
        Platform::Wlan::CloseHandle(handle);
    }
    void TearDown() override
    {
        // The reset clears the simulated Wi-Fi and also the chosen root, which is therefore set
        // again for what is left of the tear-down.
        Platform::Testing::Reset();
        Platform::Paths::SetRoot(root_.Path());
        ActionsTest::TearDown();
    }
    static int Connects()
    {
        // Counts the connections asked for on wlan0 since the simulation began. The list keeps
        // growing, so a test compares the count before and after its action.
        int count = 0;
        for (const QString& call : Platform::WlanSimulation::Calls())
            count += call == QStringLiteral("Connect wlan0") ? 1 : 0;
        return count;
    }
};

}

// A profile name connects the adapter through that profile; a name too long for an SSID, an API
// without a version or no Wi-Fi service connects nothing.
TEST_F(ConnectWifiTest, ConnectsByProfileName)
{
    // An SSID holds at most 32 bytes. 33 letters are one too many, and the last row uses exactly
    // 32 to show that the limit itself is still accepted.
    const QString longName(33, QLatin1Char('n'));
    struct Row
    {
        const char* name;
        // Changes the simulated machine before the action runs. The change stays in force for the
        // rows after it.
        std::function<void()> arrange;
        QString network;
        int connects;
    };
    // The order of the rows matters: version 0 is still set while the row without a service runs,
    // and the last row puts both back before it connects. Its network name is not the one stored
    // in the profile, so the profile's name decides the connection.
    const QList<Row> rows = {
        {"name of 33 characters", [] {}, longName, 0},
        {"version 0", [] { Platform::WlanSimulation::SetVersion(0); }, QStringLiteral("CafeNet"), 0},
        {"no service", [] { Platform::WlanSimulation::SetServiceRunning(false); }, QStringLiteral("CafeNet"), 0},
        {"connects",
            [] {
                Platform::WlanSimulation::SetServiceRunning(true);
                Platform::WlanSimulation::SetVersion(2);
            },
            QString(32, QLatin1Char('n')), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.arrange();
        const int before = Connects();
        Executable::ExecuteVariant(
            QStringLiteral("App.Actions.ConnectWifi"), {row.network, QStringLiteral("Cafe"), QStringLiteral("wlan0")});
        EXPECT_EQ(Connects() - before, row.connects);
    }
    Platform::Wlan::Handle handle = 0;
    uint32_t version = 0;
    ASSERT_EQ(Platform::Wlan::OpenHandle(2, &version, &handle), 0u);
    int state = 0;
    // Asks the simulated machine itself, to show that the last connection really came up and was
    // not only requested.
    EXPECT_EQ(Platform::Wlan::QueryInterfaceState(handle, QStringLiteral("wlan0"), state), 0u);
    EXPECT_EQ(state, int(Platform::Wlan::Connected));
    Platform::Wlan::CloseHandle(handle);
    // A refused connection does not fall back to opening the list of networks, which happens only
    // when no profile is given.
    EXPECT_TRUE(launcher_.started.isEmpty());
}

namespace {

// The client's message boxes with the operator library's catalogue in English or Russian.
class MessageBoxTest : public ActionsTest
{
protected:
    void SetUp() override
    {
        ActionsTest::SetUp();
        Tovik::GuiExtensionsManager::CreateInstance();
        // The expected texts come from the extension, so a library that cannot be loaded ends the
        // test here and not with a row of wrong texts later.
        ASSERT_TRUE(Tovik::UiBaseLink::IsExtensionLoaded());
    }
    void TearDown() override
    {
        // The base is taken down first, so the library is still loaded while parts of the client
        // that may use its texts go away.
        ActionsTest::TearDown();
        Tovik::GuiExtensionsManager::DeleteInstance();
    }
    static void UseLanguage(Tovik::Localization::LANGUAGE language)
    {
        Tovik::Localization::LocalizationManager::ResetInstance(language);
    }
    static const Tovik::Localization::LocalizationManager& Texts()
    {
        // Ask again after each UseLanguage instead of keeping the reference, since the instance
        // behind it may have been replaced.
        return *Tovik::Localization::LocalizationManager::GetInstance();
    }
    // Runs the action; inside its dialog, records the box and answers it with the button.
    void Answer(const QString& action, const QList<QVariant>& args, QMessageBox::StandardButton answer,
        const QString& screenshot)
    {
        // The action shows its box in an event loop of its own and does not return until the box
        // is closed, so the answer has to be queued before the action starts. The timer then fires
        // inside that loop. If no box is open at that moment nothing is recorded, seen_ stays
        // empty and the checks of the caller fail.
        seen_.clear();
        QTimer::singleShot(0, [this, answer, screenshot] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            // Recorded in a fixed order that the tests index into: the icon's number, the title,
            // the text and then one entry for each button. A box with a single button gives 4
            // entries, one with Yes and No gives 5.
            seen_ << QString::number(int(box->icon())) << box->windowTitle() << box->text();
            for (QAbstractButton* button : box->buttons())
                seen_ << button->text();
            EXPECT_FALSE(SaveScreenshot(box, screenshot).isEmpty());
            // Runs while the box is still open and laid out; the click below closes it.
            if (inspect_)
                inspect_(box);
            // Ends the loop of the box, which lets the action return to Answer.
            box->button(answer)->click();
        });
        // Returns only after the timer above has answered the box.
        Executable::ExecuteVariant(action, args);
    }

    // Runs the action, which must return before its box shows; answers the box with OK once it
    // does.
    void AnswerLater(const QString& action, const QString& screenshot)
    {
        seen_.clear();
        // Lives as long as this call, so the polling ends with it and cannot answer a box of a
        // later step.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [this, screenshot] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A filled seen_ marks the box as answered. Without this check, a tick that comes
            // before the box has closed would record and click it again.
            if (box == nullptr || !seen_.isEmpty())
                return;
            seen_ << QString::number(int(box->icon())) << box->windowTitle() << box->text();
            for (QAbstractButton* button : box->buttons())
                seen_ << button->text();
            EXPECT_FALSE(SaveScreenshot(box, screenshot).isEmpty());
            box->button(QMessageBox::Ok)->click();
        });
        // Polling already, so that a box shown inside the action is answered and told, not waited on.
        poll.start(20);
        Executable::Execute(action);
        EXPECT_TRUE(seen_.isEmpty()) << "the action waited for the program";
        // Waiting this way keeps the event loop running, which the program's end, the box and the
        // polling timer all need.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !seen_.isEmpty(); }, 30000));
        // The box's own loop has ended once the click has been taken.
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 30000));
    }

    // What the last answered box looked like. Answer and AnswerLater both empty it first, so
    // nothing of an earlier box is left.
    QStringList seen_;
    // Looks at the box as it shows, before Answer answers it.
    std::function<void(QMessageBox*)> inspect_;
};

}

// The information box takes its icon from the kind, the program's name for a missing title and
// the catalogue's own OK text.
TEST_F(MessageBoxTest, InformationBoxesUseTheCataloguesOkText)
{
    struct Row
    {
        Tovik::Localization::LANGUAGE language;
        const char* title;
        const char* kind;
        QMessageBox::Icon icon;
        const char* screenshot;
    };
    // The kind is compared without regard to case, as "WARNING" and "Critical" show, and "error"
    // gives the same icon as "critical".
    const Row rows[] = {
        {Tovik::Localization::LANGUAGE_English, "", "WARNING", QMessageBox::Warning, "warning-en"},
        {Tovik::Localization::LANGUAGE_English, "Title", "Critical", QMessageBox::Critical, "critical-en"},
        {Tovik::Localization::LANGUAGE_Russian, "", "info", QMessageBox::Information, "information-ru"},
        {Tovik::Localization::LANGUAGE_Russian, "Заголовок", "error", QMessageBox::Critical, "critical-ru"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.screenshot);
        UseLanguage(row.language);
        const QString text = row.language == Tovik::Localization::LANGUAGE_Russian
            ? QStringLiteral("Модем отключён. Подключите его снова.")
            : QStringLiteral("The modem was removed. Plug it in again.");
        // The title and the kind may be empty. The box is answered with OK, the only button it may
        // have, since the comparison below lists every button.
        Answer(QStringLiteral("App.Actions.ShowMessageBoxWithTitle"), {QString::fromUtf8(row.title), text, row.kind},
            QMessageBox::Ok, QLatin1String(row.screenshot));
        // Tests the first character, which ends the string when the title is empty; the program's
        // name is then expected in its place.
        const QString title = *row.title ? QString::fromUtf8(row.title) : QStringLiteral("Lunetra Internet");
        EXPECT_EQ(seen_, (QStringList{QString::number(int(row.icon)), title, text, Texts().MessageBox_OkButtonText()}));
    }
    // The last row was Russian. Comparing with the written word makes sure that the catalogue
    // really changed its language, which a comparison with the catalogue itself could not show.
    EXPECT_EQ(seen_.last(), QStringLiteral("Ок"));
    // This action takes only a text and a kind. The kind is empty here, and the box must fall back
    // to the information icon and the program's name.
    Answer(QStringLiteral("App.Actions.ShowMessageBox"), {QStringLiteral("Готово"), QString()}, QMessageBox::Ok,
        QStringLiteral("no-title-ru"));
    EXPECT_EQ(seen_.mid(0, 2), (QStringList{QString::number(int(QMessageBox::Information)), "Lunetra Internet"}));
}

// The plug-in box asks in the catalogue's words; only Yes restarts the client.
TEST_F(MessageBoxTest, PluginInstalledAsksWithTheCataloguesYesAndNo)
{
    const QString path =
        QStringLiteral("App.Events.BrowserPluginsInstallationSucceeded.BrowserPluginsInstallationSucceeded");
    UseLanguage(Tovik::Localization::LANGUAGE_English);
    Answer(path, {}, QMessageBox::No, QStringLiteral("plugin-en"));
    // Leaves out the icon and the title and compares the question and both buttons, Yes before No.
    EXPECT_EQ(seen_.mid(2),
        (QStringList{Texts().FlashPlayerInstalledMessageText(), Texts().MessageBox_YesButtonText(),
            Texts().MessageBox_NoButtonText()}));
    // Answering No must not restart the client, so nothing has been started so far.
    EXPECT_TRUE(launcher_.started.isEmpty());

    UseLanguage(Tovik::Localization::LANGUAGE_Russian);
    Answer(path, {}, QMessageBox::Yes, QStringLiteral("plugin-ru"));
    // Compares the two button texts with the written words, to be sure that the Russian catalogue
    // is in use.
    EXPECT_EQ(seen_.mid(3), (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));
    // The first entry in the list: the earlier No added none, and Yes restarts without further
    // arguments.
    EXPECT_EQ(launcher_.started, QStringList{QCoreApplication::applicationFilePath() + QStringLiteral("|/restart")});
}

// A connection the machine refuses at once is told to the user, with the network's name as plain
// text, in the catalogue's words.
TEST_F(MessageBoxTest, ARefusedWifiConnectionIsShown)
{
    Platform::Wlan::UseSimulated();
    // Only the interface is added. The machine knows no profile at all, which is what makes the
    // connection fail at once.
    Platform::WlanSimulation::AddInterface(QStringLiteral("wlan0"), QStringLiteral("Test adapter"));
    // Markup and an ampersand, which a box that took its text as rich text would not show as they
    // stand.
    const QString network = QStringLiteral("<b>Cafe</b> & Co");
    const ShownAsData name({network});
    for (const auto language : {Tovik::Localization::LANGUAGE_English, Tovik::Localization::LANGUAGE_Russian}) {
        UseLanguage(language);
        const bool english = language == Tovik::Localization::LANGUAGE_English;
        SCOPED_TRACE(english ? "English" : "Russian");
        // Starts at the value that must not come back, so plain text can only have been read from
        // the box itself.
        Qt::TextFormat format = Qt::RichText;
        // Queued ahead of the timer in Answer, so the format is read while the box is still open.
        QTimer::singleShot(0, [&format] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                format = box->textFormat();
        });
        // No profile of that name on the machine: the connection is refused.
        Answer(QStringLiteral("App.Actions.ConnectWifi"), {network, QStringLiteral("Cafe"), QStringLiteral("wlan0")},
            QMessageBox::Ok, english ? QStringLiteral("wifi-refused-en") : QStringLiteral("wifi-refused-ru"));
        EXPECT_EQ(seen_,
            (QStringList{QString::number(int(QMessageBox::Warning)), QStringLiteral("Lunetra Internet"),
                network + QStringLiteral(": ") + Texts().StatusTooltip_ConnectionFailState_Text(),
                Texts().MessageBox_OkButtonText()}));
        EXPECT_EQ(format, Qt::PlainText);
    }
    EXPECT_EQ(seen_.value(2), network + QStringLiteral(": Ошибка подключения"));
    // The simulated Wi-Fi ends here, and since the reset also clears the root, the test's own root
    // is set again for TearDown.
    Platform::Testing::Reset();
    Platform::Paths::SetRoot(root_.Path());
}

// The service starts through the polkit agent, for the installed program only. A start that
// cannot be tried says why, in the catalogue's language, instead of doing nothing.
TEST_F(MessageBoxTest, StartServiceThroughPkexecOrSaysWhyNot)
{
    using LM = Tovik::Localization::LocalizationManager;
    // An empty folder stands for a program that is not installed.
    const QTemporaryDir empty;
    // Each row takes away exactly one of the three conditions: the installed program, the right to
    // elevate or pkexec. The reason shown can therefore have only one cause.
    const struct
    {
        Tovik::Localization::LANGUAGE language;
        bool installed;
        bool elevate;
        bool pkexec;
        // The getter of the text that gives the reason. It is called on the catalogue of the row's
        // language, so one getter serves rows in both languages.
        const QString& (LM::*reason)() const;
        const char* screenshot;
    } rows[] = {
        {Tovik::Localization::LANGUAGE_English, false, true, true, &LM::StartService_NotInstalledText,
            "start-service-not-installed-en"},
        {Tovik::Localization::LANGUAGE_English, true, false, true, &LM::StartService_NotAllowedText,
            "start-service-not-allowed-en"},
        {Tovik::Localization::LANGUAGE_English, true, true, false, &LM::StartService_NoElevationProgramText,
            "start-service-no-pkexec-en"},
        {Tovik::Localization::LANGUAGE_Russian, true, true, false, &LM::StartService_NoElevationProgramText,
            "start-service-no-pkexec-ru"},
        {Tovik::Localization::LANGUAGE_Russian, true, false, true, &LM::StartService_NotAllowedText,
            "start-service-not-allowed-ru"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.screenshot);
        UseLanguage(row.language);
        // Installed: the test programs' folder, which holds the service program.
        SetInstallLocation(row.installed ? QCoreApplication::applicationDirPath() : empty.path());
        launcher_.elevate = row.elevate;
        // Without pkexec in this list the look-up gives an empty path, which is the case of a
        // desktop with no program for elevation.
        launcher_.installed = row.pkexec ? QStringList{QStringLiteral("pkexec")} : QStringList();
        Answer(QStringLiteral("App.Actions.StartService"), {}, QMessageBox::Ok, QLatin1String(row.screenshot));
        // Exactly one button: a box that only says why has nothing to choose.
        ASSERT_EQ(seen_.size(), 4) << seen_.join('\n').toStdString();
        EXPECT_EQ(seen_[0], QString::number(int(QMessageBox::Warning)));
        EXPECT_EQ(seen_[2], (Texts().*row.reason)());
        // The reason must be found before anything runs, so not even pkexec may have been started.
        EXPECT_TRUE(launcher_.watched.isEmpty()) << launcher_.watched.join('\n').toStdString();
    }
    // The last row was Russian, so its text is also compared with written words and not just with
    // the catalogue.
    EXPECT_TRUE(seen_[2].startsWith(QStringLiteral("Не удалось запустить службу"))) << seen_[2].toStdString();
}


// The start is a child the client keeps and waits for without holding its window: the action
// returns at once, and the box that follows says how it went.
TEST_F(MessageBoxTest, StartServiceTellsHowTheElevatedStartWent)
{
    const QTemporaryDir tools;
    // This folder holds the service program, apart from the folder with the fake pkexec. Only the
    // latter goes into PATH.
    const QTemporaryDir install;
    WriteProgram(QDir(tools.path()).filePath(QStringLiteral("pkexec")), kFakePkexec);
    // The installed service program: its exit code is the start's outcome, from a file beside it
    // (pkexec passes no variable of ours).
    WriteProgram(QDir(install.path()).filePath(QStringLiteral("LunetraInternetService")),
        "#!/bin/sh\n[ \"$1\" = /start ] || exit 2\nexit \"$(cat \"${0%/*}/start-code\")\"\n");
    const QString code = QDir(install.path()).filePath(QStringLiteral("start-code"));
    SetInstallLocation(install.path());
    // Kept to be put back at the end. The environment belongs to the whole process, so a changed
    // PATH would reach the tests that follow.
    const QByteArray path = qgetenv("PATH");
    // The fake's folder goes in front, so the look-up finds it before any real pkexec on the
    // machine, and the rest of PATH stays usable for the commands the scripts call.
    qputenv("PATH", QFile::encodeName(tools.path()) + ':' + path);
    launcher_.searchPath = true;
    launcher_.elevate = true;
    // The answer steers the fake pkexec and serviceCode the program it runs. Where pkexec refuses,
    // the program is not reached and its 0 plays no part, which is why such a row still expects a
    // warning. A dismissed and a refused password lead to the same text.
    const struct
    {
        Tovik::Localization::LANGUAGE language;
        const char* answer;
        const char* serviceCode;
        QMessageBox::Icon icon;
        QString expected;
        const char* screenshot;
    } rows[] = {
        {Tovik::Localization::LANGUAGE_English, "", "0", QMessageBox::Information, "The service has been started.",
            "start-service-started-en"},
        {Tovik::Localization::LANGUAGE_Russian, "", "0", QMessageBox::Information, "Служба запущена.",
            "start-service-started-ru"},
        {Tovik::Localization::LANGUAGE_English, "dismissed", "0", QMessageBox::Warning,
            "The service was not started: the administrator's password was not given, or the start was refused.",
            "start-service-dismissed-en"},
        {Tovik::Localization::LANGUAGE_Russian, "refused", "0", QMessageBox::Warning,
            "Служба не запущена: пароль администратора не введён или запуск запрещён.", "start-service-refused-ru"},
        {Tovik::Localization::LANGUAGE_English, "refused", "0", QMessageBox::Warning,
            "The service was not started: the administrator's password was not given, or the start was refused.",
            "start-service-refused-en"},
        {Tovik::Localization::LANGUAGE_English, "", "3", QMessageBox::Warning,
            "The service was not started: the service program ended with code 3.", "start-service-failed-en"},
        {Tovik::Localization::LANGUAGE_English, "noauthority", "0", QMessageBox::Warning,
            "The service cannot be started: the system service that asks for the administrator's password (polkit) is "
            "not available. Start the service as the administrator.",
            "start-service-no-authority-en"},
        {Tovik::Localization::LANGUAGE_Russian, "noauthority", "0", QMessageBox::Warning,
            "Не удалось запустить службу: системная служба, которая запрашивает пароль администратора (polkit), "
            "недоступна. Запустите службу от имени администратора.",
            "start-service-no-authority-ru"},
        // What the service program says when a service already runs on this machine (1056).
        {Tovik::Localization::LANGUAGE_English, "", "32", QMessageBox::Information, "The service is already running.",
            "start-service-already-running-en"},
        {Tovik::Localization::LANGUAGE_Russian, "", "32", QMessageBox::Information, "Служба уже запущена.",
            "start-service-already-running-ru"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.screenshot);
        UseLanguage(row.language);
        // Set in this process and handed down to the fake pkexec as part of its environment; an
        // empty value lets it go on to the program.
        qputenv("PKEXEC_ANSWER", row.answer);
        // The program reads its exit code from this file, so it has to be written before the
        // start.
        ASSERT_TRUE(WriteTestFile(code, row.serviceCode));
        // Cleared for each row, so that the single entry expected below is the start made by this
        // row.
        launcher_.watched.clear();
        AnswerLater(QStringLiteral("App.Actions.StartService"), QLatin1String(row.screenshot));
        ASSERT_EQ(launcher_.watched.size(), 1);
        EXPECT_EQ(launcher_.watched[0],
            QStringList({QDir(tools.path()).filePath(QStringLiteral("pkexec")),
                            QDir(install.path()).filePath(QStringLiteral("LunetraInternetService")), "/start"})
                .join('|'));
        ASSERT_EQ(seen_.size(), 4) << seen_.join('\n').toStdString();
        EXPECT_EQ(seen_[0], QString::number(int(row.icon)));
        // The box must name the outcome of the process that really ran, including the program's
        // own code: 3 appears in the text.
        EXPECT_EQ(seen_[2], row.expected);
    }
    qputenv("PATH", path);
    qunsetenv("PKEXEC_ANSWER");
}

// A stand-in of the service program run by hand (/app), which says where it was started and how,
// beside itself; with /app it then ends with the code in STANDIN_EXIT or, without one, opens the pipe named in
// STANDIN_PIPE (a file where the service's socket would be) and stays, as the service does.
const char* const kRunServiceStandIn =
    "#!/bin/sh\necho \"root=$LUNETRA_ROOT user=$(id -ru) $*\" > \"${0%/*}/started.tmp\"\n"
    "echo $$ > \"${0%/*}/pid\"\nmv \"${0%/*}/started.tmp\" \"${0%/*}/started\"\n"
    "[ \"$1\" = /app ] || exit 0\n[ -n \"$STANDIN_EXIT\" ] && exit \"$STANDIN_EXIT\"\n"
    "[ -n \"$STANDIN_PIPE\" ] && : > \"$STANDIN_PIPE\"\nexec sleep 600\n";

// Ends a stand-in that stays, and lets its kept object go.
void EndStandIn(const QString& folder)
{
    const QString pidFile = QDir(folder).filePath(QStringLiteral("pid"));
    // The script writes its process id before it turns into sleep through exec, which keeps the
    // id, so the file still names the process that stays. A missing or empty file gives 0 and
    // stops the check at the next line.
    const uint32_t pid = QString::fromLatin1(ReadTestFile(pidFile)).trimmed().toUInt();
    ASSERT_NE(pid, 0u);
    // The process may already have ended by itself, and then there is nothing to kill.
    if (Platform::Processes::IsRunning(pid))
        Platform::Processes::Kill(pid, 20000);
    // Its object sees the end on the event loop, and goes at its deferred delete.
    QTest::qWait(300);
    // Deferred deletes wait for control to return to the event loop they were posted from, so they
    // are carried out here explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QFile::remove(pidFile);
}

// Under scripts/run, whose service runs as this user on the run's root, Start starts that service
// as the run does, on this root: through pkexec, which clears the environment, root's start would
// start the machine's service from the run's program instead. A root whose service is another
// user's (root's) still asks for the administrator.
TEST_F(MessageBoxTest, StartServiceUnderARunStartsTheRunsOwnService)
{
    const QTemporaryDir tools;
    const QTemporaryDir install;
    WriteProgram(QDir(tools.path()).filePath(QStringLiteral("pkexec")), kFakePkexec);
    WriteProgram(QDir(install.path()).filePath(QStringLiteral("LunetraInternetService")), kRunServiceStandIn);
    const QString started = QDir(install.path()).filePath(QStringLiteral("started"));
    SetInstallLocation(install.path());
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(tools.path()) + ':' + path);
    const QString pipe = QStringLiteral("RunService_") + QUuid::createUuid().toString(QUuid::Id128);
    ServiceProxy::SetPipeName(pipe);
    qputenv("STANDIN_PIPE", QFile::encodeName(Platform::Pipes::PathOf(pipe)));
    launcher_.searchPath = true;
    launcher_.elevate = true;
    UseLanguage(Tovik::Localization::LANGUAGE_English);
    const unsigned self = ::geteuid();
    // Writes the setting that names the user the service belongs to. The action compares it with
    // the current user to choose between the direct start and the one through pkexec.
    auto serviceUser = [](unsigned uid) { Tovik::System::Settings::SetGlobalDword(QStringLiteral("ServiceUserId"), uid); };
    auto startedAs = [&started] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(started); }, 20000));
        const QString said = QString::fromLocal8Bit(ReadTestFile(started)).trimmed();
        QFile::remove(started);
        return said;
    };

    serviceUser(self);
    AnswerLater(QStringLiteral("App.Actions.StartService"), QStringLiteral("start-service-run"));
    // The root arrived in the program's environment and the argument is /app: it was started
    // directly, by the current user.
    EXPECT_EQ(startedAs(), QStringLiteral("root=%1 user=%2 /app").arg(root_.Path()).arg(self));
    // Nothing was watched, so pkexec had no part in this start.
    EXPECT_TRUE(launcher_.watched.isEmpty()) << launcher_.watched.join('\n').toStdString();
    EXPECT_EQ(launcher_.kept.size(), 1);
    ASSERT_EQ(seen_.size(), 4) << seen_.join('\n').toStdString();
    EXPECT_EQ(seen_[2], QStringLiteral("The service has been started."));
    EndStandIn(install.path());

    // Another user's service (a made-up account's): the start is root's, through pkexec.
    serviceUser(self + 1);
    AnswerLater(QStringLiteral("App.Actions.StartService"), QStringLiteral("start-service-not-run"));
    // The root is empty because the fake pkexec clears the environment as the real one does. The
    // user is still the current one, since the fake does not change it. The argument /start shows
    // the other way of starting.
    EXPECT_EQ(startedAs(), QStringLiteral("root= user=%1 /start").arg(self));
    EXPECT_EQ(launcher_.watched.size(), 1);
    // Still the one entry from the first half: a start through pkexec is watched and not kept.
    EXPECT_EQ(launcher_.kept.size(), 1);
    qputenv("PATH", path);
    qunsetenv("STANDIN_PIPE");
    // The fixture's own pipe name again, for the disconnecting in TearDown.
    ServiceProxy::SetPipeName(pipe_);
}

// The run's service is watched until its start is known, without holding the window: one that ends
// at once (a firmware update runs, another service has the root, its locks cannot be made) is told
// as not started with its code; one whose pipe appears, or that still runs when the wait is over,
// as started; a pipe that was there before it says nothing of it.
TEST_F(MessageBoxTest, StartUnderARunSaysWhetherTheServiceStayedUp)
{
    const QTemporaryDir install;
    WriteProgram(QDir(install.path()).filePath(QStringLiteral("LunetraInternetService")), kRunServiceStandIn);
    SetInstallLocation(install.path());
    // The service belongs to the current user in every row, so each start is made directly and no
    // pkexec is needed.
    Tovik::System::Settings::SetGlobalDword(QStringLiteral("ServiceUserId"), ::geteuid());
    const QString pipe = QStringLiteral("RunService_") + QUuid::createUuid().toString(QUuid::Id128);
    ServiceProxy::SetPipeName(pipe);
    const QString pipePath = Platform::Pipes::PathOf(pipe);
    const struct
    {
        Tovik::Localization::LANGUAGE language;
        const char* exitCode;
        bool pipe;
        QMessageBox::Icon icon;
        QString expected;
        const char* screenshot;
    } rows[] = {
        {Tovik::Localization::LANGUAGE_English, "1", false, QMessageBox::Warning,
            "The service was not started: the service program ended with code 1.", "start-run-service-failed-en"},
        {Tovik::Localization::LANGUAGE_Russian, "1", false, QMessageBox::Warning,
            "Служба не запущена: программа службы завершилась с кодом 1.", "start-run-service-failed-ru"},
        // Ended at once with 0, as a service stopped before it was up: not started either.
        {Tovik::Localization::LANGUAGE_English, "0", false, QMessageBox::Warning,
            "The service was not started: the service program ended with code 0.", "start-run-service-ended-en"},
        {Tovik::Localization::LANGUAGE_English, "", true, QMessageBox::Information, "The service has been started.",
            "start-run-service-started-en"},
        {Tovik::Localization::LANGUAGE_Russian, "", true, QMessageBox::Information, "Служба запущена.",
            "start-run-service-started-ru"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.screenshot);
        UseLanguage(row.language);
        // Passed on even when empty: the script tests for a text that is not empty, so an empty
        // value counts as none.
        qputenv("STANDIN_EXIT", row.exitCode);
        if (row.pipe)
            qputenv("STANDIN_PIPE", QFile::encodeName(pipePath));
        else
            qunsetenv("STANDIN_PIPE");
        // Two rows make the pipe. The file of the first must be gone before the second starts,
        // because a pipe that was already there is not taken as a sign of the new service.
        QFile::remove(pipePath);
        launcher_.kept.clear();
        AnswerLater(QStringLiteral("App.Actions.StartService"), QLatin1String(row.screenshot));
        ASSERT_EQ(launcher_.kept.size(), 1);
        // The program itself with /app, and nothing in front of it.
        EXPECT_EQ(launcher_.kept[0],
            QDir(install.path()).filePath(QStringLiteral("LunetraInternetService")) + QStringLiteral("|/app"));
        ASSERT_EQ(seen_.size(), 4) << seen_.join('\n').toStdString();
        // An end with code 0 is a warning too: a service that has ended is not running, whatever
        // code it gives.
        EXPECT_EQ(seen_[0], QString::number(int(row.icon)));
        EXPECT_EQ(seen_[2], row.expected);
        if (!*row.exitCode)
            EndStandIn(install.path());
    }

    // Up without its pipe: started once the wait is over, on the clock, not before.
    Platform::Clock::UseSimulated(1000000);
    UseLanguage(Tovik::Localization::LANGUAGE_English);
    qunsetenv("STANDIN_EXIT");
    qunsetenv("STANDIN_PIPE");
    // A pipe of an earlier service is no sign of this one.
    ASSERT_TRUE(WriteTestFile(pipePath, ""));
    QFile::remove(QDir(install.path()).filePath(QStringLiteral("started")));
    seen_.clear();
    // AnswerLater cannot be used here: it would wait for the box before the clock could be moved.
    // This timer answers the box in the same way while the test goes on.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !seen_.isEmpty())
            return;
        seen_ << box->text();
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(20);
    Executable::Execute(QStringLiteral("App.Actions.StartService"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(QDir(install.path()).filePath(QStringLiteral("started"))); }, 20000));
    // Real time for a box that comes too early to show itself. The simulated clock stands still
    // meanwhile, so the wait cannot be over.
    QTest::qWait(500);
    EXPECT_TRUE(seen_.isEmpty()) << seen_.join('\n').toStdString();
    // Moves the clock past the wait, and only now may the box appear and call the service started.
    Platform::Clock::Advance(10000);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !seen_.isEmpty(); }, 20000));
    EXPECT_EQ(seen_.value(0), QStringLiteral("The service has been started."));
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 20000));
    Platform::Clock::UseMachine();
    EndStandIn(install.path());
    qunsetenv("STANDIN_EXIT");
    ServiceProxy::SetPipeName(pipe_);
}

// F8 and the network dialogs name what is missing instead of doing nothing.
TEST_F(MessageBoxTest, MissingProgramsAreTold)
{
    // Stays empty, so the repair tool is looked for in the right folder and not found there.
    const QTemporaryDir install;
    SetInstallLocation(install.path());
    const QString repair = QDir(install.path()).filePath(QStringLiteral("RepairTool"));
    // ShowTroubleshooting is not among the paths listed in RegistryAndInitialProperties, and both
    // tests that run it create this controller first. It has to live as long as the action is
    // used.
    Tovik::GUI::AcceleratorController controller;
    for (const auto language : {Tovik::Localization::LANGUAGE_English, Tovik::Localization::LANGUAGE_Russian}) {
        UseLanguage(language);
        const bool english = language == Tovik::Localization::LANGUAGE_English;
        // Built anew for each language, since the expected texts depend on it. The box for the
        // repair tool names the full path, the other two the program that would have to be
        // installed.
        const struct
        {
            const char* action;
            QString expected;
            QString screenshot;
        } rows[] = {
            {"App.Actions.ShowTroubleshooting",
                english ? "The troubleshooting program cannot be started: " + repair
                        + " is missing or cannot be run. Install Lunetra Internet again."
                        : "Не удалось запустить программу устранения неполадок: файл " + repair
                        + " отсутствует или не запускается. Установите Lunetra Internet заново.",
                "repair-tool-missing"},
            {"App.Actions.ShowNetworkCenter",
                english
                    ? QStringLiteral("The desktop's network settings program (nm-connection-editor) is not installed.")
                    : QStringLiteral(
                        "Программа сетевых настроек рабочего стола (nm-connection-editor) не установлена."),
                "network-center-missing"},
            {"App.Actions.ShowAvailableNetworks",
                english
                    ? QStringLiteral("The desktop's network settings program (gnome-control-center) is not installed.")
                    : QStringLiteral(
                        "Программа сетевых настроек рабочего стола (gnome-control-center) не установлена."),
                "networks-list-missing"},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.action);
            Answer(QLatin1String(row.action), {}, QMessageBox::Ok,
                row.screenshot + (english ? QStringLiteral("-en") : QStringLiteral("-ru")));
            // One button, as there is nothing to decide.
            ASSERT_EQ(seen_.size(), 4) << seen_.join('\n').toStdString();
            EXPECT_EQ(seen_[0], QString::number(int(QMessageBox::Warning)));
            EXPECT_EQ(seen_[2], row.expected);
        }
    }
    // The launcher's list of installed tools is empty by default, so neither network tool is
    // found, and no start may be tried for any of the three.
    EXPECT_TRUE(launcher_.started.isEmpty()) << launcher_.started.join('\n').toStdString();
}

// A page the desktop cannot open is told with its address, shown whole and as it is (markup in it
// is text): the box breaks it after its separators and before a "%", inside a run only where the
// run is wider than the box, never cuts it, and a copy of it is the address itself, with nothing
// invisible in it that a browser would refuse.
TEST_F(MessageBoxTest, APageNoProgramOpensIsTold)
{
    // The launcher now refuses every address but still records it, which the comparison at the end
    // relies on.
    launcher_.browser = false;
    const struct
    {
        const char* name;
        QString address;
    } rows[] = {
        {"no-browser", QStringLiteral("https://my.lunetra.example/selfcare?lang=ru")},
        // The base station's status link, 110 characters.
        {"no-browser-long",
            QStringLiteral("https://status.lunetra.example/bs?cell=4F2A91&lac=7731&mcc=250&mnc=99&imsi=25099001234567&"
                           "iccid=8970199123456")},
        // A pay link signed with 128 hex digits, and a return address percent-encoded.
        {"no-browser-signed",
            QStringLiteral("https://pay.lunetra.example/topup?amount=300&sig=") + QString(QStringLiteral("0123456789abcdef")).repeated(8)},
        {"no-browser-encoded",
            QStringLiteral("https://pay.lunetra.example/topup?return=https%3A%2F%2Fmy.lunetra.example%2Fselfcare%2F"
                           "balance%3Flang%3Dru%26from%3Dclient%26session%3D7731")},
        // Markup in an address is shown, not rendered.
        {"no-browser-markup", QStringLiteral("https://my.lunetra.example/find?q=<b>bold</b>&x=<img src=x>")},
    };
    // The check below refers to this variable, and the loop changes it for each row, so one check
    // serves all the addresses.
    QString address;
    // The zero-width space: it allows a line to break at its place and cannot be seen. The text in
    // the box may contain it between the parts of an address.
    const QChar breakOnly(0x200B);
    inspect_ = [&address, breakOnly](QMessageBox* box) {
        // The name Qt itself gives to the label that holds a message box's text.
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        const QString text = label->text();
        // The marks are taken out before looking for the address, which must then be there in one
        // piece.
        ASSERT_TRUE(QString(text).remove(breakOnly).contains(address)) << text.toStdString();
        // The label's lines at its width: none wider than the label, and none broken inside a run
        // of letters and digits of the address that would fit a line.
        QTextLayout layout(text, label->font());
        QTextOption wrapping;
        // Breaks lines only where the text allows it. A part that cannot be broken and is too wide
        // sticks out, and the width check on each line finds it.
        wrapping.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(wrapping);
        const qreal width = label->contentsRect().width();
        layout.beginLayout();
        // Lays out the text line by line at the label's width; a line that is no longer valid
        // marks the end of the text.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(width);
        layout.endLayout();
        // One pixel is allowed for rounding, because the layout works with fractions and the label
        // with whole pixels.
        EXPECT_LE(layout.boundingRect().height(), label->contentsRect().height() + 1) << "lines cut off below";
        const QFontMetricsF metrics(label->font());
        // Counts the invisible mark as part of a word, so a run of letters and digits is followed
        // across marks that were put into it.
        auto inWord = [&text, breakOnly](int i) { return text.at(i).isLetterOrNumber() || text.at(i) == breakOnly; };
        // Where the address begins. The sentence in front of it breaks between ordinary words and
        // is not examined.
        const int first = static_cast<int>(text.indexOf(address.left(8)));
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            EXPECT_LE(line.naturalTextWidth(), width)
                << "cut: " << text.mid(line.textStart(), line.textLength()).toStdString();
            // Steps back over invisible marks to the last character that can be seen on the line
            // before. It decides whether the break lies inside a word.
            int before = line.textStart() - 1;
            while (before > 0 && text.at(before) == breakOnly)
                --before;
            // Skips the breaks that need no reason: the start of the text, a line that begins
            // before the address, and a break with something other than a letter or digit on
            // either side.
            if (i == 0 || line.textStart() <= first || line.textStart() >= text.size() || !text.at(before).isLetterOrNumber()
                || !text.at(line.textStart()).isLetterOrNumber())
                continue;
            // Widens from the break in both directions to the whole run of letters and digits
            // around it, up to the nearest separators.
            int from = before;
            while (from > 0 && inWord(from - 1))
                --from;
            int to = line.textStart();
            while (to + 1 < text.size() && inWord(to + 1))
                ++to;
            const QString run = text.mid(from, to - from + 1).remove(breakOnly);
            // Such a break is right only when the run does not fit on a line by itself. A
            // signature of 128 digits may have to be broken, while a word like "selfcare" has to
            // move to the next line as a whole.
            EXPECT_GT(metrics.horizontalAdvance(run), width)
                << "broken inside a word: " << text.mid(before, 8).remove(breakOnly).toStdString();
        }
        // Selected and copied as a person does: the address as it is.
        label->setSelection(0, static_cast<int>(text.size()));
        // Copies through the keyboard shortcut, so the text takes the same way to the clipboard as
        // it does for a person.
        QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
        const QString copied = QGuiApplication::clipboard()->text();
        EXPECT_TRUE(copied.contains(address)) << copied.toStdString();
        // The marks may be in the shown text but not in the copy, where they could not be seen and
        // would change the address.
        EXPECT_FALSE(copied.contains(breakOnly));
    };
    // Gathers what the launcher must have been asked for, one entry for each address and language.
    QStringList opened;
    for (const auto& row : rows) {
        address = row.address;
        SCOPED_TRACE(address.toStdString());
        for (const auto language : {Tovik::Localization::LANGUAGE_English, Tovik::Localization::LANGUAGE_Russian}) {
            UseLanguage(language);
            const bool english = language == Tovik::Localization::LANGUAGE_English;
            Answer(QStringLiteral("App.Actions.OpenUrl"), {address}, QMessageBox::Ok,
                QLatin1String(row.name) + (english ? QStringLiteral("-en") : QStringLiteral("-ru")));
            ASSERT_EQ(seen_.size(), 4) << seen_.join('\n').toStdString();
            EXPECT_EQ(seen_[0], QString::number(int(QMessageBox::Warning)));
            // The marks are taken out of the recorded text first, as they are no part of the
            // sentence.
            EXPECT_EQ(seen_[2].remove(breakOnly),
                english ? "No program for opening web pages is installed. Open " + address + " in a browser."
                        : QString::fromUtf8("Не установлена программа для открытия веб-страниц. Откройте ") + address
                        + QString::fromUtf8(" в браузере."));
            // The launcher records the text of a QUrl, which may be written differently from the
            // original address, so the expected entry goes through QUrl as well.
            opened << QUrl(address).toString();
        }
    }
    // Five addresses in two languages make ten entries: the launcher was asked once for each box,
    // and the refusal led to the message.
    EXPECT_EQ(launcher_.opened, opened);
}
