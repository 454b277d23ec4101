#include "../BaseLibrary/LoopbackServers.h"
#include "../BaseLibrary/process/ServiceProcessTest.h"
#include "LinePrograms.h"
#include "TestPrograms.h"
#include "ServiceLog.h"

#include "MainService.h"
#include "Network/State.h"
#include "System/RegistryUtils.h"

#include "Platform/Paths.h"

#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Tovik;
using namespace Tovik::Network;

namespace {

const QString kProductRoot = QStringLiteral("Software\\Lunetra\\Lunetra Internet");

// The service program with the emulated devices, the device emulator program with its default
// modem (PIN 6284), and a client program that drives the connection through the client pipe.
class ConnectionFlowProgramTest : public ServiceProcessTest
{
protected:
    ConnectionFlowProgramTest()
        : ServiceProcessTest(QStringLiteral("Lunetra Internet Service"))
        , log_(Platform::Paths::LogDir() + QStringLiteral("/LunetraInternetService.log"))
        ,
        // The read-back lines follow their call; the flow is about the calls alone.
        client_({QStringLiteral("VALUE "), QStringLiteral("CONTEXT ")})
    {
        for (const char* name : {"LogEnabled", "EmulationEnabled"})
            System::RegistryUtils::WriteDwordVariable(
                HKEY_LOCAL_MACHINE, kProductRoot, QLatin1String(name), 1, System::REGISTRY_REDIRECTION_64);
        PointServersAtLoopback();
    }
    ~ConnectionFlowProgramTest() override
    {
        if (service_.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(service_.processId()), SIGINT);
            if (!service_.waitForFinished(60000))
                service_.kill();
        }
        emulator_.Write(QStringLiteral("quit"));
    }

    // With `keepErrors` the service's stderr is kept for the test instead of passed on.
    void StartPrograms(bool keepErrors = false)
    {
        emulator_.process_.start(TestProgramPath(QStringLiteral("DeviceEmulator")), QStringList());
        ASSERT_TRUE(WaitUntil([&] { return emulator_.Find(QStringLiteral("Serving ")) >= 0; }, {&emulator_}))
            << emulator_.Text().toStdString();

        service_.setProcessChannelMode(keepErrors ? QProcess::SeparateChannels : QProcess::ForwardedChannels);
        service_.start(TestProgramPath(QStringLiteral("LunetraInternetService")), {QStringLiteral("/APP")});
        ASSERT_TRUE(log_.WaitFor(ServiceLog::Ready()));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VOZID_TEST_CLIENT_STATES"), QStringLiteral("1"));
        environment.insert(QStringLiteral("VOZID_TEST_CLIENT_MESSAGES"), QStringLiteral("1"));
        client_.process_.setProcessEnvironment(environment);
        client_.process_.start(TestProgramPath(QStringLiteral("VozidTestClient")),
            {QStringLiteral("Lunetra_LunetraInternet_Service_Vozid_Pipe"), QLatin1String(MainService::BuildVersion),
                QStringLiteral("own"), QStringLiteral("own")});
        ASSERT_TRUE(WaitForClient(QStringLiteral("RESULT InitializeConnection"))) << Trace();
    }

    // The programs started and the modem's PIN entered: the modem is ready to connect.
    void StartWithThePinEntered()
    {
        ASSERT_NO_FATAL_FAILURE(StartPrograms());
        ASSERT_TRUE(WaitForState(STATE_PasswordRequired, 0)) << Trace();
        const int mark = client_.lines_.size();
        client_.Write(QStringLiteral("EnterDevicePassword:s:6284"));
        ASSERT_TRUE(WaitForState(STATE_ReadyToConnect, mark)) << Trace();
    }

    // Waits for a client line that starts with the text after the first `from` lines.
    bool WaitForClient(const QString& start, int from = 0)
    {
        return WaitUntil([&] { return client_.Find(start, from) >= 0; }, {&client_, &emulator_});
    }
    bool WaitForState(STATE state, int from)
    {
        return WaitForClient(QStringLiteral("CALL SetState %1").arg(int(state)), from);
    }

    // The pushed states from the line on, each change once.
    QList<int> States(int from) const
    {
        QList<int> states;
        for (int i = client_.Find(QStringLiteral("CALL SetState "), from); i >= 0;
             i = client_.Find(QStringLiteral("CALL SetState "), i + 1)) {
            const int state = client_.lines_[i].mid(14).toInt();
            if (states.isEmpty() || states.last() != state)
                states << state;
        }
        return states;
    }
    std::string Trace() const
    {
        return (client_.Text() + QStringLiteral("\n--- emulator\n") + emulator_.Text()).toStdString();
    }

    ServiceLog log_;
    QProcess service_;
    LineProgram emulator_;
    LineProgram client_;
};

}

// Ready, scan, connect, obtaining IP, connected, disconnect: the whole flow as a client drives it
// and sees it, with every program a process of its own.
TEST_F(ConnectionFlowProgramTest, ClientDrivesTheModemFromItsPinToConnectedAndBack)
{
    ASSERT_NO_FATAL_FAILURE(StartPrograms());

    // The modem ends its arrival asking for its PIN; the adapter's report comes last.
    ASSERT_TRUE(WaitForState(STATE_PasswordRequired, 0)) << Trace();
    ASSERT_TRUE(
        WaitUntil([&] { return emulator_.Find(QStringLiteral("<< SetWifiState Ready")) >= 0; }, {&emulator_, &client_}))
        << Trace();

    // With its PIN the modem is ready: the service scans, and the scan makes it ready to connect.
    int mark = client_.lines_.size();
    client_.Write(QStringLiteral("EnterDevicePassword:s:6284"));
    ASSERT_TRUE(WaitForClient(QStringLiteral("CALL ProcessEnterDevicePasswordSucceeded"), mark)) << Trace();
    ASSERT_TRUE(WaitForState(STATE_ReadyToConnect, mark)) << Trace();
    const QList<int> afterPin = States(mark);
    EXPECT_EQ(afterPin.mid(afterPin.size() - 2), QList<int>({STATE_Scanning, STATE_ReadyToConnect})) << Trace();

    // A scan the client asks for.
    mark = client_.lines_.size();
    client_.Write(QStringLiteral("StartScanning"));
    ASSERT_TRUE(WaitForState(STATE_Scanning, mark)) << Trace();
    ASSERT_TRUE(WaitForState(STATE_ReadyToConnect, mark)) << Trace();
    EXPECT_EQ(States(mark), QList<int>({STATE_Scanning, STATE_ReadyToConnect})) << Trace();

    mark = client_.lines_.size();
    client_.Write(QStringLiteral("StartConnecting"));
    ASSERT_TRUE(WaitForState(STATE_Connected, mark)) << Trace();
    EXPECT_EQ(
        States(mark), QList<int>({STATE_Connecting, STATE_ObtainingIp, STATE_ConnectionStatusCheck, STATE_Connected}))
        << Trace();
    const int connectedTime = client_.Find(QStringLiteral("CALL SetConnectedTime"), mark);
    EXPECT_GE(connectedTime, 0) << Trace();
    EXPECT_LT(connectedTime, client_.Find(QStringLiteral("CALL SetState 8"), mark)) << Trace();

    // Disconnecting is shown at once; the modem then searches again and is ready, and the
    // disconnect request keeps the service from connecting on its own.
    mark = client_.lines_.size();
    client_.Write(QStringLiteral("StartDisconnecting"));
    ASSERT_TRUE(WaitForState(STATE_ReadyToConnect, mark)) << Trace();
    EXPECT_EQ(States(mark), QList<int>({STATE_Disconnecting, STATE_Scanning, STATE_ReadyToConnect})) << Trace();

    // The service stops cleanly after the flow.
    ::kill(static_cast<pid_t>(service_.processId()), SIGINT);
    ASSERT_TRUE(service_.waitForFinished(60000));
    EXPECT_EQ(0, service_.exitCode());
}

// Ctrl-C with the modem and the Wi-Fi adapter open ends the program with code 0; in a build with
// AddressSanitizer that includes its leak check at exit, which must find nothing.
TEST_F(ConnectionFlowProgramTest, InterruptEndsTheProgramCleanlyWithItsDevicesOpen)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=1"));
    environment.remove(QStringLiteral("LSAN_OPTIONS"));
    service_.setProcessEnvironment(environment);
    ASSERT_NO_FATAL_FAILURE(StartPrograms(true));
    ASSERT_TRUE(WaitForState(STATE_PasswordRequired, 0)) << Trace();
    ASSERT_TRUE(
        WaitUntil([&] { return emulator_.Find(QStringLiteral("<< SetWifiState Ready")) >= 0; }, {&emulator_, &client_}))
        << Trace();

    ::kill(static_cast<pid_t>(service_.processId()), SIGINT);
    ASSERT_TRUE(service_.waitForFinished(60000));
    const QString errors = QString::fromLocal8Bit(service_.readAllStandardError());
    EXPECT_EQ(QProcess::NormalExit, service_.exitStatus());
    EXPECT_EQ(0, service_.exitCode()) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("Sanitizer"))) << errors.toStdString();
}

// An SMS with neither address nor text, sent by a client: the client sees it fail, and the emulated
// modem never gets it.
TEST_F(ConnectionFlowProgramTest, SmsWithoutAddressIsRefusedBeforeTheModem)
{
    ASSERT_NO_FATAL_FAILURE(StartWithThePinEntered());

    const int mark = client_.lines_.size();
    const int emulatorMark = emulator_.lines_.size();
    client_.Write(QStringLiteral("SendNetworkMessage:m"));
    const QString failed = QStringLiteral("CALL ProcessNetworkMessageUpdated MESSAGE_KIND_OutgoingSms %1")
                               .arg(int(Tovik::Network::MESSAGE_SENDING_STATUS_Failed));
    ASSERT_TRUE(WaitForClient(failed, mark)) << Trace();
    EXPECT_EQ(-1,
        client_.Find(QStringLiteral("CALL ProcessNetworkMessageUpdated MESSAGE_KIND_OutgoingSms %1")
                         .arg(int(Tovik::Network::MESSAGE_SENDING_STATUS_Sent)),
            mark))
        << Trace();
    EXPECT_TRUE(log_.Text().contains(QStringLiteral("not sent: it has no recipient address")));
    // The emulator hears of no SMS at all.
    for (int i = emulatorMark; i < emulator_.lines_.size(); ++i)
        EXPECT_FALSE(emulator_.lines_[i].contains(QStringLiteral("Sms"), Qt::CaseInsensitive)) << Trace();
}

// The emulated modem's program found while another account's client is connected: the superuser's
// client is told the modem's identities (and, with the PIN entered, the SIM's), the other account's
// client its name and its state but neither, at the handshake or after.
TEST_F(ConnectionFlowProgramTest, AModemFoundLaterShowsItsIdentitiesOnlyToAccountsThatMayChangeTheMachine)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to run a program as another user";
    service_.setProcessChannelMode(QProcess::ForwardedChannels);
    service_.start(TestProgramPath(QStringLiteral("LunetraInternetService")), {QStringLiteral("/APP")});
    ASSERT_TRUE(log_.WaitFor(ServiceLog::Ready()));
    ASSERT_EQ(::chmod(QFile::encodeName(root_.Path()).constData(), 0755), 0);
    const SharedTestProgram program(QStringLiteral("VozidTestClient"));
    ASSERT_FALSE(program.Path().isEmpty());
    const QStringList arguments{QStringLiteral("Lunetra_LunetraInternet_Service_Vozid_Pipe"),
        QLatin1String(MainService::BuildVersion), QStringLiteral("own"), QStringLiteral("own")};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VOZID_TEST_CLIENT_STATES"), QStringLiteral("1"));
    client_.process_.setProcessEnvironment(environment);
    client_.process_.start(program.Path(), arguments);
    LineProgram other({QStringLiteral("VALUE "), QStringLiteral("CONTEXT ")});
    other.process_.setProcessEnvironment(environment);
    other.process_.start(QStringLiteral("setpriv"),
        QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
            QStringLiteral("--"), program.Path()}
            + arguments);
    for (LineProgram* client : {&client_, &other})
        ASSERT_TRUE(
            WaitUntil([&] { return client->Find(QStringLiteral("RESULT InitializeConnection")) >= 0; }, {client}))
            << client->Text().toStdString();
    const int before = client_.lines_.size();

    emulator_.process_.start(TestProgramPath(QStringLiteral("DeviceEmulator")), QStringList());
    ASSERT_TRUE(WaitForState(STATE_PasswordRequired, before)) << Trace();
    const int mark = client_.lines_.size();
    client_.Write(QStringLiteral("EnterDevicePassword:s:6284"));
    ASSERT_TRUE(WaitForState(STATE_ReadyToConnect, mark)) << Trace();
    EXPECT_GE(client_.Find(QStringLiteral("CALL SetDeviceInfoMain"), before), 0) << Trace();
    EXPECT_GE(client_.Find(QStringLiteral("CALL SetPhoneNumber"), before), 0) << Trace();
    // The other client heard of the modem and of the PIN, in the same order the superuser's did.
    ASSERT_TRUE(WaitUntil(
        [&] { return other.Find(QStringLiteral("CALL SetState %1").arg(int(STATE_ReadyToConnect))) >= 0; }, {&other}))
        << other.Text().toStdString();
    EXPECT_GE(other.Find(QStringLiteral("CALL SetDeviceName")), 0) << other.Text().toStdString();
    for (const char* identity : {"CALL SetDeviceInfoMain", "CALL SetPhoneNumber", "CALL SetBalance"})
        EXPECT_LT(other.Find(QLatin1String(identity)), 0) << identity << "\n" << other.Text().toStdString();

    ::kill(static_cast<pid_t>(service_.processId()), SIGINT);
    ASSERT_TRUE(service_.waitForFinished(60000));
    EXPECT_EQ(0, service_.exitCode());
}

// A firmware offer waits for the superuser's client, connected through the modem; another
// account's client in the same login session sends every update call meanwhile: each is refused,
// none reaches the update manager, and the offer still waits, as the superuser's own cancel shows.
TEST_F(ConnectionFlowProgramTest, AnotherAccountsUpdateCallsLeaveAnOfferForTheSuperusersClientAsItWas)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to run a program as another user";
    ASSERT_NO_FATAL_FAILURE(StartWithThePinEntered());
    int mark = client_.lines_.size();
    client_.Write(QStringLiteral("StartConnecting"));
    ASSERT_TRUE(WaitForState(STATE_Connected, mark)) << Trace();
    // Asked for: the offer waits for an answer rather than an update that runs on its own.
    client_.Write(QStringLiteral("SetSilentUpdate:b:0"));
    emulator_.Write(QStringLiteral("set FirmwareUpdateAvailable true"));
    // The modem's notice starts an operation of the manager's own, which a check asked for meanwhile
    // finds busy: asked again until the offer comes.
    for (int tries = 0; tries < 20 && client_.Find(QStringLiteral("CALL ProcessUpdateResult 11")) < 0; ++tries) {
        mark = client_.lines_.size();
        client_.Write(QStringLiteral("CheckForUpdate"));
        ASSERT_TRUE(WaitForClient(QStringLiteral("CALL ProcessUpdateResult"), mark)) << Trace();
        QEventLoop pause;
        QTimer::singleShot(200, &pause, &QEventLoop::quit);
        pause.exec();
    }
    ASSERT_GE(client_.Find(QStringLiteral("CALL ProcessUpdateResult 11")), 0) << Trace();
    const int offered = client_.lines_.size();
    const QString before = log_.Text();

    ASSERT_EQ(::chmod(QFile::encodeName(root_.Path()).constData(), 0755), 0);
    const SharedTestProgram program(QStringLiteral("VozidTestClient"));
    ASSERT_FALSE(program.Path().isEmpty());
    const QStringList calls{QStringLiteral("InstallFirmwareUpdate:b:0"),
        QStringLiteral("ProcessUpdateInstallUserConfirmation"), QStringLiteral("DownloadUpdate:b:0"),
        QStringLiteral("ProcessUpdateInstallationFailed:b:0"),
        QStringLiteral("ProcessExternalFirmwareUpdateInstallationFailed"),
        QStringLiteral("LaunchUpdaterFromService:sss:/tmp:setup:"), QStringLiteral("CheckForUpdate"),
        QStringLiteral("TryInstallUpdate"), QStringLiteral("CancelUpdateOperation")};
    // Each call from an account of its own (the log keeps an account's first lines only), whose
    // connection stays open to the end, so that no end of one plays a part.
    std::vector<std::unique_ptr<LineProgram>> others;
    for (int i = 0; i < calls.size(); ++i) {
        others.push_back(std::make_unique<LineProgram>());
        LineProgram& other = *others.back();
        const QString uid = QString::number(61000 + i);
        other.process_.start(QStringLiteral("setpriv"),
            QStringList{QStringLiteral("--reuid=") + uid, QStringLiteral("--regid=") + uid,
                QStringLiteral("--clear-groups"), QStringLiteral("--"), program.Path(),
                QStringLiteral("Lunetra_LunetraInternet_Service_Vozid_Pipe"), QLatin1String(MainService::BuildVersion),
                QStringLiteral("own"), QStringLiteral("own")});
        ASSERT_TRUE(WaitUntil([&] { return other.Find(QStringLiteral("RESULT InitializeConnection")) >= 0; }, {&other}))
            << other.Text().toStdString();
        other.Write(calls[i]);
        // A connection's calls run in order: once this one is answered the one before has run.
        other.Write(QStringLiteral("EnterDevicePassword:s:6284"));
        ASSERT_TRUE(WaitUntil(
            [&] { return other.Find(QStringLiteral("CALL ProcessOperationRefused EnterDevicePassword")) >= 0; },
            {&other}))
            << other.Text().toStdString();
    }

    const QString during = log_.Text().mid(before.size());
    for (int i = 0; i < calls.size(); ++i) {
        const QString name = calls[i].section(QLatin1Char(':'), 0, 0);
        EXPECT_TRUE(during.contains(QStringLiteral("VozidProxy: %1 refused for user %2").arg(name).arg(61000 + i)))
            << name.toStdString();
        EXPECT_FALSE(during.contains(QStringLiteral("UpdatesManager::%1(").arg(name))) << name.toStdString();
    }
    EXPECT_LT(client_.Find(QStringLiteral("CALL ProcessUpdateResult"), offered), 0) << Trace();
    // The offer still waits for the superuser's client: its own cancel ends it.
    client_.Write(QStringLiteral("CancelUpdateOperation"));
    EXPECT_TRUE(WaitForClient(QStringLiteral("CALL ProcessUpdateResult 20"), offered)) << Trace();
    EXPECT_EQ(client_.Find(QStringLiteral("CALL ProcessUpdateResult"), offered),
        client_.Find(QStringLiteral("CALL ProcessUpdateResult 20"), offered))
        << Trace();
    // No flash began: the modem reported no download to the manager.
    EXPECT_FALSE(log_.Text().mid(before.size()).contains(QStringLiteral("DeviceManager_FirmwareUpdateDownloading(")));

    ::kill(static_cast<pid_t>(service_.processId()), SIGINT);
    ASSERT_TRUE(service_.waitForFinished(60000));
    EXPECT_EQ(0, service_.exitCode());
}
