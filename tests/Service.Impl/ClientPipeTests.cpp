#include "Communication/PipeProtocol.h"
#include "Communication/TroubleshooterProxy.h"
#include "Communication/VozidProxy.h"
#include "Communication/VozidRules.h"
#include "MainService.h"

#include "Platform/Clock.h"
#include "Platform/Sessions.h"

#include "ConsoleSeat.h"
#include "LoggedTest.h"
#include "RemoteTestSupport.h"
#include "TestPrograms.h"
#include "ThreadTestSupport.h"
#include "RemoteCallFrames.h"
#include "VozidClient.h"

#include <QElapsedTimer>
#include <QUuid>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

using Tovik::MainService;
using Tovik::Communication::TroubleshooterProxy;
using Tovik::Communication::VozidProxy;

namespace {

const QString Version = QLatin1String(MainService::BuildVersion);

class ClientPipeTest : public LoggedTest
{
protected:
    void SetUp() override
    {
        LoggedTest::SetUp();
        const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(12);
        vozidPipe_ = QStringLiteral("Vozid_") + tag;
        troubleshooterPipe_ = QStringLiteral("Troubleshooter_") + tag;
        VozidProxy::StartListening(vozidPipe_);
        TroubleshooterProxy::StartListening(troubleshooterPipe_);
    }
    void TearDown() override
    {
        TroubleshooterProxy::StopListening();
        VozidProxy::StopListening();
        TroubleshooterProxy::SetContextFiller(TroubleshooterProxy::ContextFiller());
        LoggedTest::TearDown();
    }

    QString vozidPipe_;
    QString troubleshooterPipe_;
    // setpriv's arguments that run the program after them as that user.
    static QStringList AsAccount(unsigned uid)
    {
        return {QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
            QStringLiteral("--clear-groups"), QStringLiteral("--")};
    }
    const QStringList asNobody_ = AsAccount(65534);
};

}

TEST_F(ClientPipeTest, HandshakePushesTheStateAndAnswersLast)
{
    VozidClient client(vozidPipe_, Version, {});
    ASSERT_TRUE(client.WaitFor(QStringLiteral("RESULT InitializeConnection")))
        << client.Lines().join('\n').toStdString();
    const QStringList lines = client.Lines();
    const int settings = lines.indexOf(QRegularExpression(QStringLiteral("CALL SetSettings .*")));
    const int paths = lines.indexOf(QStringLiteral("CALL SetSupportedDevicePaths"));
    ASSERT_GE(settings, 0) << lines.join(QLatin1Char('\n')).toStdString();
    ASSERT_GT(paths, settings);
    EXPECT_EQ(lines.last(), QStringLiteral("RESULT InitializeConnection"));
    // Defaults: no auto-connect, LED on, silent update on, Wi-Fi not preferred.
    EXPECT_EQ(lines[settings], QStringLiteral("CALL SetSettings 0 1 1 0"));
}

TEST_F(ClientPipeTest, RefusedHandshakesGetNothing)
{
    struct Case
    {
        const char* name;
        QString version, session, sid;
    };
    const Case cases[] = {
        {"later build", Version + QLatin1Char('1'), "own", "own"},
        {"shorter build", Version.left(Version.size() - 1), "own", "own"},
        {"other session", Version, QString::number(Platform::Sessions::ProcessSessionId() + 1), "own"},
        {"other user", Version, "own", "S-1-5-21-1-2-3-999999"},
    };
    for (const Case& c : cases) {
        VozidClient client(
            vozidPipe_, c.version, {}, {}, TestProgramPath(QStringLiteral("VozidTestClient")), c.session, c.sid);
        EXPECT_TRUE(client.WaitFor(QStringLiteral("CLOSED"))) << c.name;
        EXPECT_TRUE(client.Calls().isEmpty()) << c.name << ": " << client.Lines().join(' ').toStdString();
        EXPECT_FALSE(client.Lines().contains(QStringLiteral("RESULT InitializeConnection"))) << c.name;
    }
    EXPECT_TRUE(Log().contains(QStringLiteral("has version ") + Version + QLatin1Char('1')
        + QStringLiteral(" but Service's version is ") + Version));
    EXPECT_EQ(VozidProxy::GetActiveSessionId(), VozidProxy::INVALID_SESSION_ID);
}

TEST_F(ClientPipeTest, UnknownOperationDropsOnlyItsConnection)
{
    VozidClient good(vozidPipe_, Version, {});
    ASSERT_TRUE(good.WaitFor(QStringLiteral("RESULT InitializeConnection")));
    // Letter case counts: "startScanning" is not an operation.
    VozidClient bad(vozidPipe_, Version, {QStringLiteral("startScanning")});
    EXPECT_TRUE(bad.WaitFor(QStringLiteral("CLOSED")));
    EXPECT_TRUE(Log().contains(QStringLiteral("Callback for startScanning not found!!!")));
    // The other client still hears broadcasts.
    VozidProxy::InvokeAsyncAll(QStringLiteral("ProcessAutomatic2g3gDisconnection"));
    EXPECT_TRUE(good.WaitFor(QStringLiteral("CALL ProcessAutomatic2g3gDisconnection")));
    EXPECT_FALSE(good.Lines().contains(QStringLiteral("CLOSED")));
}

// The typed senders put their arguments in wire order; a session's call goes to that session only.
TEST_F(ClientPipeTest, TypedSendersReachTheirClients)
{
    VozidClient client(vozidPipe_, Version, {});
    ASSERT_TRUE(client.WaitFor(QStringLiteral("RESULT InitializeConnection")));
    const unsigned int session = Platform::Sessions::ProcessSessionId();
    VozidProxy::InvokeAsyncAll(&VozidProxy::InvokeAsync_SetDeviceCapabilities, true, false, true, true, false, false);
    VozidProxy::InvokeAsyncSession(
        session + 1, &VozidProxy::InvokeAsync_SetInstallationIds, QStringLiteral("elsewhere"), QStringLiteral("x"));
    VozidProxy::InvokeAsyncSession(session, &VozidProxy::InvokeAsync_SetInstallationIds, QStringLiteral("machine"),
        QStringLiteral("installation"));
    VozidProxy::InvokeAsyncAll(&VozidProxy::InvokeAsync_SetWifiState, Tovik::Network::WIFI_STATE_HardwareOff);
    ASSERT_TRUE(client.WaitFor(QStringLiteral("VALUE SetWifiState 7"))) << client.Lines().join('\n').toStdString();
    const QStringList values = client.Lines().filter(QRegularExpression(QStringLiteral("^VALUE ")));
    EXPECT_EQ(values.mid(values.size() - 3).join('|').toStdString(),
        "VALUE SetDeviceCapabilities 1 0 1 1 0 0|VALUE SetInstallationIds machine installation|VALUE SetWifiState 7");
}

// Values the service pushes every second, to a client that shook hands and has read nothing since:
// one of each kind waits for it, however long it stays silent.
TEST_F(ClientPipeTest, PushedValuesForASilentClientStayOneOfEachKind)
{
    std::unique_ptr<Platform::PipeStream> silent = Platform::Pipes::Connect(vozidPipe_);
    ASSERT_TRUE(silent);
    const QByteArray hello = RemoteCallFrame(1, 1, QStringLiteral("InitializeConnection"), Version,
        quint32(Platform::Sessions::ProcessSessionId()), Platform::Sessions::UserSid(::getuid()), false);
    ASSERT_TRUE(silent->Write(hello.constData(), size_t(hello.size())));
    RemoteCallHead head;
    while (ReadRemoteCall(*silent, &head) && head.kind != 2) { }
    ASSERT_EQ(QStringLiteral("InitializeConnection"), head.name);

    // Hours of them, as fast as they can be sent: past what the kernel holds for the client.
    const Tovik::Network::NetworkStatistics statistics;
    for (int i = 0; i < 20000; ++i) {
        VozidProxy::InvokeAsyncAll(QStringLiteral("SetNetworkStatisticsMain"), statistics);
        VozidProxy::InvokeAsyncAll(QStringLiteral("SetNetworkStatisticsWifi"), statistics);
        VozidProxy::InvokeAsyncAll(&VozidProxy::InvokeAsync_SetBatteryStatus, true, i % 100);
    }
    const qint64 queued = Tovik::Communication::PipeProtocol::QueuedBytes(vozidPipe_);
    EXPECT_GT(queued, 0) << "nothing waits: the kernel took every frame";
    EXPECT_LE(queued, 3 * 4096);
}

TEST_F(ClientPipeTest, NothingButTheHandshakeBeforeIt)
{
    VozidClient early(vozidPipe_, QStringLiteral("-"), {QStringLiteral("SetAutoConnect:b:1")});
    EXPECT_TRUE(early.WaitFor(QStringLiteral("CLOSED")));
    EXPECT_TRUE(early.Calls().isEmpty());
    VozidClient context(troubleshooterPipe_, QStringLiteral("-"), {QStringLiteral("RequestForContext:s:x")});
    EXPECT_TRUE(context.WaitFor(QStringLiteral("CLOSED")));
    EXPECT_TRUE(context.Calls().isEmpty());
}

// Every operation of the client pipe decodes with its arguments: the connection stays open through
// all of them, and a short message closes it.
TEST_F(ClientPipeTest, EveryInboundOperationDecodes)
{
    const QStringList operations{"ProcessVozidSessionActivated", "ProcessVozidSessionDeactivated", "SetLedTurnedOn:b:1",
        "DisableConflictingServices", "StartScanning", "StartConnecting", "StartDisconnecting", "TurnOnDevice",
        "TurnOffDevice", "TurnOnWifi", "TurnOffWifi", "TurnOnFixed", "TurnOffFixed", "UpdateVozidStatistics:v",
        "CheckForUpdate", "SetSilentUpdate:b:1", "SetPreferWifi:b:0", "DownloadUpdate:b:1", "InstallFirmwareUpdate:b:0",
        "CancelUpdateOperation", "ProcessUpdateInstallUserConfirmation", "ProcessUpdateInstallationFailed:b:1",
        "ProcessExternalFirmwareUpdateInstallationFailed", "TryInstallUpdate", "LaunchUpdaterFromService:sss:d:c:a",
        "NotifyUserDiscardsServiceMeter", "EnterDevicePassword:s:1234", "ResetDevicePassword:ss:12345678:1234",
        "ChangeDevicePassword:ss:1234:4321", "EnableDevicePassword:s:1234", "DisableDevicePassword:s:1234",
        "EnterDeviceCardUnlockCode:s:5678", "SetConnectionModePreference:u:2", "SendNetworkMessage:m",
        "AddNetworkMessage:m", "RemoveNetworkMessage:s:id", "UpdateNetworkMessageUnread:sb:id:1",
        "UpdateNetworkMessage:m", "RefreshBalance", "AddChangeNetworkProfile:p", "RemoveNetworkProfile:s:p",
        "ActivateNetworkProfile:s:p", "NotifyPreferredWifiNetworkAccepted:ssss:a:b:c:d",
        "SetFixedPreferredAdapterId:s:eth0", "RetrieveNetworkList", "SelectNetwork:u:7",
        // Last: its broadcast shows the connection outlived every operation before it.
        "SetAutoConnect:b:1"};
    VozidClient client(vozidPipe_, Version, operations);
    ASSERT_TRUE(client.WaitFor(QStringLiteral("CALL SetSettings 1 1 1 0"))) << client.Lines().join('\n').toStdString();
    EXPECT_FALSE(client.Lines().contains(QStringLiteral("CLOSED")));
    EXPECT_FALSE(Log().contains(QStringLiteral("Cannot deserialize")));

    // A PIN operation without its PIN: closed, and only the size is logged.
    VozidClient shortPin(vozidPipe_, Version, {QStringLiteral("ChangeDevicePassword:s:98761234")});
    EXPECT_TRUE(shortPin.WaitFor(QStringLiteral("CLOSED")));
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("Cannot deserialize callback for ChangeDevicePassword")));
    EXPECT_FALSE(log.contains(QStringLiteral("98761234")));
    EXPECT_FALSE(log.contains(QStringLiteral("39003800370036"), Qt::CaseInsensitive));
}

TEST_F(ClientPipeTest, TroubleshooterGetsItsOwnContextAnswers)
{
    // The console user's troubleshooter, as at a desktop (root's reads the context anyway).
    ASSERT_TRUE(GiveTheConsoleTo(root_.Path(), ::geteuid()));
    TroubleshooterProxy::SetContextFiller(
        [](QMap<QString, QString>& context) { context["CTX_IP_ADDRESS"] = "10.0.0.2"; });
    VozidClient first(troubleshooterPipe_, Version, {QStringLiteral("RequestForContext:s:first")});
    VozidClient second(troubleshooterPipe_, Version, {QStringLiteral("RequestForContext:s:")});
    ASSERT_TRUE(first.WaitFor(QStringLiteral("CALL ProcessContext")));
    ASSERT_TRUE(second.WaitFor(QStringLiteral("CALL ProcessContext")));
    EXPECT_EQ(first.Calls(), QStringList{QStringLiteral("CALL ProcessContext first")});
    EXPECT_EQ(second.Calls(), QStringList{QStringLiteral("CALL ProcessContext")});

    VozidClient stale(troubleshooterPipe_, Version + QLatin1Char('x'), {QStringLiteral("RequestForContext:s:late")});
    EXPECT_TRUE(stale.WaitFor(QStringLiteral("CLOSED")));
    EXPECT_TRUE(stale.Calls().isEmpty());
}

// Another user than the console's may connect but neither stop the service, send an SMS or a
// USSD request, connect, enter a PIN, record a service-meter dismissal nor read the context. The
// refusals of what a client's form or button waits for (the message, the connection, the PIN) are
// told to the client; the others are not.
TEST_F(ClientPipeTest, AnotherUserCannotControlTheService)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to run a program as another user";
    ASSERT_EQ(::chmod(QFile::encodeName(root_.Path()).constData(), 0755), 0);
    const SharedTestProgram program(QStringLiteral("VozidTestClient"));
    ASSERT_FALSE(program.Path().isEmpty());
    // The log keeps an account's first lines of a minute only: accounts of their own for each run
    // and for the dismissal.
    static unsigned runs = 0;
    const unsigned uid = 64000 + 2 * runs++;
    const QStringList asNobody = AsAccount(uid);
    VozidClient user(vozidPipe_, Version,
        {QStringLiteral("StopService"), QStringLiteral("RestartService"), QStringLiteral("SendNetworkMessage:m"),
            QStringLiteral("StartConnecting"), QStringLiteral("EnterDevicePassword:s:1234"),
            QStringLiteral("SetAutoConnect:b:1"), QStringLiteral("End")},
        asNobody, program.Path());
    // A connection's operations run in order: once "End" has closed it the others have run.
    ASSERT_TRUE(user.WaitFor(QStringLiteral("CLOSED"))) << user.Lines().join('\n').toStdString();
    EXPECT_TRUE(user.Lines().contains(QStringLiteral("RESULT InitializeConnection")));
    VozidClient meter(vozidPipe_, Version, {QStringLiteral("NotifyUserDiscardsServiceMeter"), QStringLiteral("End")},
        AsAccount(uid + 1), program.Path());
    ASSERT_TRUE(meter.WaitFor(QStringLiteral("CLOSED"))) << meter.Lines().join('\n').toStdString();
    const QString log = Log();
    for (const char* operation : {"StopService", "RestartService", "SendNetworkMessage", "StartConnecting",
             "EnterDevicePassword", "SetAutoConnect"})
        EXPECT_TRUE(log.contains(QStringLiteral("VozidProxy: %1 refused for user %2").arg(operation).arg(uid)))
            << operation;
    EXPECT_TRUE(
        log.contains(QStringLiteral("VozidProxy: NotifyUserDiscardsServiceMeter refused for user %1").arg(uid + 1)));
    EXPECT_FALSE(user.Lines().contains(QStringLiteral("CALL SetSettings 1 1 1 0")));
    EXPECT_EQ(user.Lines().filter(QStringLiteral("CALL ProcessOperationRefused")).join('|').toStdString(),
        "CALL ProcessOperationRefused SendNetworkMessage|CALL ProcessOperationRefused StartConnecting|"
        "CALL ProcessOperationRefused EnterDevicePassword");

    VozidClient context(
        troubleshooterPipe_, Version, {QStringLiteral("RequestForContext:s:mine")}, asNobody_, program.Path());
    EXPECT_TRUE(context.WaitFor(QStringLiteral("CLOSED")));
    EXPECT_TRUE(context.Calls().isEmpty());
}

// Another account's program in this login session, connected first, is not the session's client:
// a call for the session reaches the superuser's client only, and a call for a connection reaches
// that one connection, each of the two.
TEST_F(ClientPipeTest, CallsForTheSessionOrAConnectionReachOnlyTheirClient)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to run a program as another user";
    ASSERT_EQ(::chmod(QFile::encodeName(root_.Path()).constData(), 0755), 0);
    const SharedTestProgram program(QStringLiteral("VozidTestClient"));
    ASSERT_FALSE(program.Path().isEmpty());
    VozidClient other(vozidPipe_, Version, {}, asNobody_, program.Path());
    ASSERT_TRUE(other.WaitFor(QStringLiteral("RESULT InitializeConnection"))) << other.Lines().join('\n').toStdString();
    VozidClient own(vozidPipe_, Version, {});
    ASSERT_TRUE(own.WaitFor(QStringLiteral("RESULT InitializeConnection")));
    const QList<QSharedPointer<VozidProxy>> connections = VozidProxy::Snapshot();
    ASSERT_EQ(2, connections.size());
    const unsigned int otherId = connections[0]->GetConnectionId();
    const unsigned int ownId = connections[1]->GetConnectionId();
    EXPECT_NE(otherId, ownId);

    VozidProxy::InvokeAsyncSession(Platform::Sessions::ProcessSessionId(), &VozidProxy::InvokeAsync_ProcessOperationRefused,
        QStringLiteral("session"));
    VozidProxy::InvokeAsyncConnection(ownId, &VozidProxy::InvokeAsync_ProcessOperationRefused, QStringLiteral("own"));
    VozidProxy::InvokeAsyncConnection(otherId, QStringLiteral("ProcessOperationRefused"), QStringLiteral("other"));
    VozidProxy::InvokeAsyncConnection(VozidProxy::INVALID_SESSION_ID, QStringLiteral("ProcessOperationRefused"), QStringLiteral("none"));
    ASSERT_TRUE(own.WaitFor(QStringLiteral("CALL ProcessOperationRefused own")));
    ASSERT_TRUE(other.WaitFor(QStringLiteral("CALL ProcessOperationRefused other")));
    EXPECT_EQ("CALL ProcessOperationRefused session|CALL ProcessOperationRefused own",
        own.Lines().filter(QStringLiteral("CALL ProcessOperationRefused")).join('|').toStdString());
    EXPECT_EQ("CALL ProcessOperationRefused other",
        other.Lines().filter(QStringLiteral("CALL ProcessOperationRefused")).join('|').toStdString());
}

// Connections that never shake hands are closed when their time is up, on either pipe; those that
// did stay.
TEST_F(ClientPipeTest, ConnectionsWithoutAHandshakeAreClosedInTime)
{
    Platform::Clock::UseSimulated(1000);
    auto silent = Platform::Pipes::Connect(vozidPipe_);
    auto silentTroubleshooter = Platform::Pipes::Connect(troubleshooterPipe_);
    ASSERT_TRUE(silent && silentTroubleshooter);
    // Each pipe accepts in order: once these have shaken hands, the silent ones' time runs.
    VozidClient client(vozidPipe_, Version, {});
    VozidClient troubleshooter(troubleshooterPipe_, Version, {});
    ASSERT_TRUE(client.WaitFor(QStringLiteral("RESULT InitializeConnection")));
    ASSERT_TRUE(troubleshooter.WaitFor(QStringLiteral("RESULT InitializeConnection")));

    Platform::Clock::Advance(VozidProxy::HandshakeTimeoutMs);
    EXPECT_TRUE(ClosedByPeer(*silent));
    EXPECT_TRUE(ClosedByPeer(*silentTroubleshooter));
    Platform::Clock::UseMachine();
    EXPECT_EQ(2, Log().count(QStringLiteral("PipeProtocol: No handshake within 10000 ms, connection closed")));

    VozidProxy::InvokeAsyncAll(QStringLiteral("ProcessAutomatic2g3gDisconnection"));
    EXPECT_TRUE(client.WaitFor(QStringLiteral("CALL ProcessAutomatic2g3gDisconnection")));
    EXPECT_FALSE(client.Lines().contains(QStringLiteral("CLOSED")));
    EXPECT_FALSE(troubleshooter.Lines().contains(QStringLiteral("CLOSED")));
}

// A client that leaves takes its connection's threads with it, without waiting for the next one.
TEST_F(ClientPipeTest, DepartedClientsLeaveNoThreads)
{
    const QString sender = QStringLiteral("PipeProtocol::Sender").left(15);
    const QString receiver = QStringLiteral("PipeProtocol::ReceiveThreadRoutine()").left(15);
    const int senders = ThreadNames().count(sender);
    const int receivers = ThreadNames().count(receiver);
    {
        VozidClient client(vozidPipe_, Version, {});
        ASSERT_TRUE(client.WaitFor(QStringLiteral("RESULT InitializeConnection")));
    }
    EXPECT_TRUE(ThreadsNamedBecome(sender, senders)) << ThreadNames().join(' ').toStdString();
    EXPECT_TRUE(ThreadsNamedBecome(receiver, receivers)) << ThreadNames().join(' ').toStdString();
    EXPECT_TRUE(VozidProxy::Snapshot().isEmpty());
}

// The table names every call the pipe dispatches, and nothing it does not: a call added without
// a row, or a row left behind, shows here.
TEST_F(ClientPipeTest, TheTableHasARowForEveryCallDispatched)
{
    VozidClient client(vozidPipe_, Version, {});
    ASSERT_TRUE(client.WaitFor(QStringLiteral("RESULT InitializeConnection")));
    QStringList rows;
    for (const Tovik::Communication::VozidCallRule& rule : Tovik::Communication::VozidRules::Calls())
        rows << QLatin1String(rule.name);
    QStringList dispatched = VozidProxy::DispatchedCalls();
    EXPECT_EQ(rows.size(), QSet<QString>(rows.begin(), rows.end()).size());
    std::sort(rows.begin(), rows.end());
    std::sort(dispatched.begin(), dispatched.end());
    EXPECT_EQ(rows.join(' ').toStdString(), dispatched.join(' ').toStdString());
}

// The walks of the table take their answers from it, so a row opened to every account would pass
// them: which calls are open is pinned here, and opening another one changes this list too.
TEST(VozidRulesTest, OnlyTheseCallsAreOpenToEveryAccount)
{
    QStringList open;
    for (const Tovik::Communication::VozidCallRule& rule : Tovik::Communication::VozidRules::Calls())
        if (rule.caller == Tovik::Communication::VozidCallRule::CALLER_Anyone)
            open << QLatin1String(rule.name);
    open.sort();
    EXPECT_EQ(QStringList({QStringLiteral("InitializeConnection"), QStringLiteral("NotifyPreferredWifiNetworkAccepted"),
                  QStringLiteral("ProcessVozidSessionActivated"), QStringLiteral("ProcessVozidSessionDeactivated"),
                  QStringLiteral("UpdateVozidStatistics")}),
        open)
        << open.join(' ').toStdString();
}

// Each push reaches the accounts its row names, however the service sends it: the superuser's
// client gets every one, another account's only those for everyone, and a name without a row
// goes where the console user's data goes.
TEST_F(ClientPipeTest, EachPushReachesTheAudienceOfItsRow)
{
    using Tovik::Communication::VozidPushRule;
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to run a program as another user";
    ASSERT_EQ(::chmod(QFile::encodeName(root_.Path()).constData(), 0755), 0);
    const SharedTestProgram program(QStringLiteral("VozidTestClient"));
    ASSERT_FALSE(program.Path().isEmpty());
    VozidClient own(vozidPipe_, Version, {}, {}, program.Path());
    VozidClient other(vozidPipe_, Version, {}, AsAccount(65531), program.Path());
    ASSERT_TRUE(own.WaitFor(QStringLiteral("RESULT InitializeConnection")));
    ASSERT_TRUE(other.WaitFor(QStringLiteral("RESULT InitializeConnection")));
    const int ownFrom = own.Lines().size();
    const int otherFrom = other.Lines().size();

    QStringList all, everyone;
    for (const VozidPushRule& rule : Tovik::Communication::VozidRules::Pushes()) {
        all << QLatin1String(rule.name);
        if (rule.audience == VozidPushRule::AUDIENCE_Everyone)
            everyone << QLatin1String(rule.name);
    }
    EXPECT_EQ(all.size(), QSet<QString>(all.begin(), all.end()).size());
    ASSERT_FALSE(everyone.isEmpty());
    ASSERT_LT(everyone.size(), all.size());
    const QString unknown = QStringLiteral("SetSomethingNew");
    // Without arguments: the test client prints the name of what it cannot read.
    for (const QString& name : all + QStringList{unknown})
        VozidProxy::InvokeAsyncAll(name);
    const auto names = [](const VozidClient& client, int from) {
        QStringList got;
        for (const QString& line : client.Lines().mid(from))
            if (line.startsWith(QLatin1String("CALL ")))
                got << line.section(QLatin1Char(' '), 1, 1);
        got.removeDuplicates();
        got.sort();
        return got;
    };
    QStringList ownExpected = all + QStringList{unknown};
    ownExpected.sort();
    everyone.sort();
    // Values a client keeps the newest of go out apart from the others, and the handshake sent
    // some of these names already: the lines since are read until each name has come.
    const auto readUntil = [&names](VozidClient& client, int from, const QStringList& wanted) {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            const QStringList got = names(client, from);
            const bool complete =
                std::all_of(wanted.begin(), wanted.end(), [&got](const QString& name) { return got.contains(name); });
            if (complete || waited.elapsed() > ScaledWait(30000))
                return;
            client.WaitFor(QStringLiteral("none such"), 100);
        }
    };
    readUntil(own, ownFrom, ownExpected);
    readUntil(other, otherFrom, everyone);
    EXPECT_EQ(names(own, ownFrom).join(' ').toStdString(), ownExpected.join(' ').toStdString());
    EXPECT_EQ(names(other, otherFrom).join(' ').toStdString(), everyone.join(' ').toStdString());
}
