#include "../NetworkCore/Network/FakeDevice.h"
#include "../Service/ServiceLog.h"
#include "LogCapture.h"
#include "LoopbackServers.h"
#include "TestPrograms.h"
#include "TestRoot.h"

#include "ClientPipeComponent.h"
#include "ConnectionStateMachine.h"
#include "DeviceEmulator.h"
#include "MainService.h"
#include "Network/Device.h"
#include "Network/DeviceManager.h"
#include "Network/Private/DeviceFactories.h"
#include "Network/Private/Emulated/EmulatedDevice.h"
#include "Network/Private/Emulated/EmulatedWifiDevice.h"
#include "Network/Private/Wlan/WlanDevice.h"
#include "ServiceFacade.h"
#include "ServiceSettings.h"
#include "System/RegistryUtils.h"
#include "System/Settings.h"

#include "Platform/Clock.h"
#include "Platform/Testing.h"
#include "Platform/Wlan.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace Tovik;
using namespace Tovik::Network;

namespace {

const QString kProductRoot = QStringLiteral("Software\\Lunetra\\Lunetra Internet");

// The lines an in-process emulator prints, waited for as they come.
class EmulatorLines
{
public:
    void Add(const QString& line)
    {
        std::lock_guard<std::mutex> lock(lock_);
        lines_ << line;
        changed_.notify_all();
    }
    // Waits for a line that starts with the text after the first `from` lines.
    bool WaitFor(const QString& start, int timeoutMs = ScaledWait(30000), int from = 0)
    {
        std::unique_lock<std::mutex> lock(lock_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (int i = from; i < lines_.size(); ++i)
                if (lines_[i].startsWith(start))
                    return true;
            return false;
        });
    }
    int Count()
    {
        std::lock_guard<std::mutex> lock(lock_);
        return lines_.size();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    QStringList lines_;
};

// A client program on the service's client pipe that prints every call with the pushed state.
class FlowClient
{
public:
    FlowClient()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VOZID_TEST_CLIENT_STATES"), QStringLiteral("1"));
        process_.setProcessEnvironment(environment);
        process_.start(TestProgramPath(QStringLiteral("VozidTestClient")),
            {QStringLiteral("Lunetra_LunetraInternet_Service_Vozid_Pipe"), QLatin1String(MainService::BuildVersion),
                QStringLiteral("own"), QStringLiteral("own")});
    }
    ~FlowClient()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000))
            process_.kill();
        process_.waitForFinished(10000);
    }
    // Waits for a line equal to the text after the first `from` lines.
    bool WaitFor(const QString& text, int from = 0, int timeoutMs = ScaledWait(30000))
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            while (process_.canReadLine()) {
                const QString line = QString::fromUtf8(process_.readLine()).trimmed();
                // The read-back lines follow their call; the flow is about the calls alone.
                if (!line.startsWith(QLatin1String("VALUE ")) && !line.startsWith(QLatin1String("CONTEXT ")))
                    lines_ << line;
            }
            if (lines_.indexOf(text, from) >= 0)
                return true;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || process_.state() == QProcess::NotRunning)
                return false;
            process_.waitForReadyRead(static_cast<int>(left.count()));
        }
    }
    const QStringList& Lines() const { return lines_; }
    QString Text() const { return lines_.join(QLatin1Char('\n')); }
    // The pushed states from the line on, each change once.
    QList<int> States(int from) const
    {
        QList<int> states;
        for (int i = from; i < lines_.size(); ++i) {
            if (!lines_[i].startsWith(QLatin1String("CALL SetState ")))
                continue;
            const int state = lines_[i].mid(14).toInt();
            if (states.isEmpty() || states.last() != state)
                states << state;
        }
        return states;
    }

private:
    QProcess process_;
    QStringList lines_;
};

class ConnectionFlowTest : public RootedTest
{
protected:
    ConnectionFlowTest()
        : backEnds_(&journal_)
        , log_(root_.File(QStringLiteral("service.log")))
    {
        PointServersAtLoopback();
        System::Settings::InitializeSettings(kProductRoot);
        const QString install = root_.File(QStringLiteral("install"));
        QDir().mkpath(install);
        System::RegistryUtils::WriteStringVariable(HKEY_LOCAL_MACHINE,
            QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tovik Lunetra Internet"),
            QStringLiteral("InstallLocation"), install + QLatin1Char('/'), System::REGISTRY_REDIRECTION_64);
        System::Settings::SetGlobalBoolean(QStringLiteral("EmulationEnabled"), true);
        // Other tests may have left the pipes' roles and the emulated kinds without their own.
        ClientPipeComponent::Register();
        using Private::DeviceFactories;
        if (!DeviceFactories::Find(DEVICE_KIND_Emulated))
            DeviceFactories::Register(DEVICE_KIND_Emulated, [](DeviceManager* manager) -> Device* {
                return Private::EmulatedDevice::CreateInstance(
                    manager, manager->GetDeviceEmulatorPipeName(), manager->GetProductVersion());
            });
        if (!DeviceFactories::Find(DEVICE_KIND_EmulatedWifi))
            DeviceFactories::Register(DEVICE_KIND_EmulatedWifi,
                [](DeviceManager* manager) -> Device* { return Private::EmulatedWifiDevice::CreateInstance(manager); });
        // Only the emulated devices are real here.
        for (DEVICE_KIND kind : {DEVICE_KIND_ComPort, DEVICE_KIND_Muroc, DEVICE_KIND_Wlan, DEVICE_KIND_Dravo})
            backEnds_.Add(kind);
    }
    ~ConnectionFlowTest() override
    {
        if (started_)
            MainService::GetInstance()->StopOnOwnInvoker();
        if (emulator_)
            emulator_->Stop();
    }

    // The emulator serves its pipe with the modem absent and the steps shortened.
    void StartEmulator()
    {
        emulator_.reset(
            new DeviceEmulatorSimulator::DeviceEmulator([this](const QString& line) { emulatorLines_.Add(line); }));
        for (const char* command : {"set DeviceAvailable false", "set ScanningDuration 1", "set ConnectingDuration 1",
                 "set ObtainingIpDuration 1", "set TurningOnDuration 1"})
            ASSERT_TRUE(emulator_->Execute(QLatin1String(command))) << command;
        QString error;
        ASSERT_TRUE(emulator_->Start(QLatin1String(ServiceFacade::DeviceEmulatorPipeName), &error))
            << error.toStdString();
    }
    void StartService()
    {
        // The service object outlives each test: a wake-up reference left on another clock
        // would look like a wake-up and restart the devices.
        MainService::GetInstance()->Invoker_DetectPossibleWakeup();
        MainService::GetInstance()->StartOnOwnInvoker();
        started_ = true;
    }
    std::shared_ptr<ConnectionStateMachine> Connection() { return MainService::GetInstance()->GetConnection(); }
    // The emulated modem asks for its PIN once plugged: it is sent until the modem reports it is
    // ready, since a modem still settling (it may go absent and come back once) can miss it.
    bool Unlock(Device* modem)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int mark = emulatorLines_.Count();
            modem->EnterPassword(QStringLiteral("6284"));
            if (emulatorLines_.WaitFor(QStringLiteral("<< SetMainState Ready"), 10000, mark))
                return true;
        }
        return false;
    }

    Journal journal_;
    FakeBackEnds backEnds_;
    LogCapture log_;
    EmulatorLines emulatorLines_;
    std::unique_ptr<DeviceEmulatorSimulator::DeviceEmulator> emulator_;
    bool started_ = false;
};

}

// A modem plugged in while a client listens: the client hears of the new device in the order of
// the change, then follows the connection from the scan to the disconnect.
TEST_F(ConnectionFlowTest, ClientFollowsAModemFromPlugInThroughConnectAndDisconnect)
{
    StartEmulator();
    StartService();
    FlowClient client;
    ASSERT_TRUE(client.WaitFor(QStringLiteral("RESULT InitializeConnection"))) << client.Text().toStdString();
    ASSERT_TRUE(emulatorLines_.WaitFor(QStringLiteral("<< RefreshConfiguration")));

    // The emulated modem shows up through a few passing states (switch, presence, SIM) whose
    // events may still be on their way, and each may change the current main device; it ends
    // asking for its PIN.
    const QStringList& lines = client.Lines();
    const int plugged = lines.size();
    ASSERT_TRUE(emulator_->Execute(QStringLiteral("set DeviceAvailable true")));
    ASSERT_TRUE(client.WaitFor(QStringLiteral("CALL SetTimeToStartConnecting"), plugged))
        << client.Text().toStdString();
    ASSERT_TRUE(emulatorLines_.WaitFor(QStringLiteral("<< SetMainState PasswordRequired")));
    // The adapter's report ends the arrival; a PIN sent before it may meet a device still linking.
    ASSERT_TRUE(emulatorLines_.WaitFor(QStringLiteral("<< SetWifiState Ready")));

    Device* modem = ServiceFacade::GetDeviceManager()->GetDevice(DEVICE_KIND_Emulated);
    ASSERT_TRUE(modem);

    // With its PIN the modem is ready: the service scans, and the scan makes it ready to connect.
    const int unlocked = lines.size();
    ASSERT_TRUE(Unlock(modem));
    ASSERT_TRUE(client.WaitFor(QStringLiteral("CALL SetState 2"), unlocked)) << client.Text().toStdString();
    // Events of the arrival may still come first.
    const QList<int> afterPin = client.States(unlocked);
    ASSERT_GE(afterPin.size(), 2);
    EXPECT_EQ(afterPin.mid(afterPin.size() - 2), QList<int>({STATE_Scanning, STATE_ReadyToConnect}))
        << client.Text().toStdString();
    for (int state : afterPin.mid(0, afterPin.size() - 2))
        EXPECT_TRUE(state == STATE_DeviceAbsent || state == STATE_HardwareOff || state == STATE_PasswordRequired
            || state == STATE_Scanning)
            << client.Text().toStdString();

    const int ready = lines.size();
    Connection()->StartConnecting();
    ASSERT_TRUE(client.WaitFor(QStringLiteral("CALL SetState 8"), ready)) << client.Text().toStdString();
    EXPECT_EQ(client.States(ready),
        QList<int>({STATE_Connecting, STATE_ObtainingIp, STATE_ConnectionStatusCheck, STATE_Connected}));
    const int connectedTime = lines.indexOf(QStringLiteral("CALL SetConnectedTime"), ready);
    EXPECT_GT(connectedTime, 0);
    EXPECT_LT(connectedTime, lines.indexOf(QStringLiteral("CALL SetState 8"), ready));
    // What the session carried since the modem connected is in the day, month and year totals:
    // none of them may be less than the session's own total (the stored ones started at 0).
    {
        const NetworkStatistics record = Connection()->GetNetworkStatistics();
        ASSERT_GT(record.GetTotalBytesReceived(), 0);
        for (qint64 period : {record.GetTotalBytesReceivedToday(), record.GetTotalBytesReceivedThisMonth(),
                 record.GetTotalBytesReceivedThisYear()})
            EXPECT_GE(period, record.GetTotalBytesReceived());
        for (qint64 period : {record.GetTotalBytesSentToday(), record.GetTotalBytesSentThisMonth(),
                 record.GetTotalBytesSentThisYear()})
            EXPECT_GE(period, record.GetTotalBytesSent());
    }

    // Disconnecting is shown at once; the modem then goes back to its search.
    const int connected = lines.size();
    Connection()->StartDisconnecting();
    ASSERT_TRUE(client.WaitFor(QStringLiteral("CALL SetState 1"), connected)) << client.Text().toStdString();
    EXPECT_EQ(client.States(connected), QList<int>({STATE_Disconnecting, STATE_Scanning}));

    // Every change: the pushes of the device's present state, then the change's own pushes in
    // order (the profile store and the traffic pass push in between), ending with the same state.
    const QStringList changeBody = {"CALL SetDeviceName", "CALL SetDeviceCapabilities", "CALL SetSettings 0 1 1 0",
        "CALL SetDeviceInfoMain", "CALL SetBatteryStatus 0 -1", "CALL SetConnectedTime",
        "CALL SetNetworkStatisticsMain", "CALL SetTimeToStartConnecting"};
    int changes = 0;
    const int afterHandshake = lines.indexOf(QStringLiteral("RESULT InitializeConnection"));
    ASSERT_GE(afterHandshake, 0);
    for (int i = lines.indexOf(QStringLiteral("CALL SetDeviceName"), afterHandshake); i >= 0;
         i = lines.indexOf(QStringLiteral("CALL SetDeviceName"), i + 1)) {
        ++changes;
        // The balance manager pushes from its own thread and may land just before the change.
        int state = i - 1;
        while (state > 0
            && (lines[state].startsWith(QLatin1String("CALL SetBalance"))
                || lines[state].startsWith(QLatin1String("CALL SetPhoneNumber"))))
            --state;
        ASSERT_TRUE(lines[state].startsWith(QLatin1String("CALL SetState "))) << client.Text().toStdString();
        const int end = lines.indexOf(QRegularExpression(QStringLiteral("CALL SetState \\d+")), i);
        ASSERT_GT(end, i) << client.Text().toStdString();
        int at = i;
        for (const QString& call : changeBody) {
            at = lines.indexOf(call, at);
            ASSERT_TRUE(at >= 0 && at < end) << call.toStdString() << "\n" << client.Text().toStdString();
        }
        EXPECT_EQ(lines[end], lines[state]) << client.Text().toStdString();
    }
    EXPECT_GE(changes, 1);
    EXPECT_NE(ServiceSettings::GetDeviceLastPlugTime(
                  DeviceModelHelper::GetDeviceModelId(modem->GetDeviceInfo().GetDeviceModel())),
        System::DateTime::MinValue);
}

// A service stopped while connected leaves the modem disconnected: the devices stop only after
// the modem has let go.
TEST_F(ConnectionFlowTest, StopWhileConnectedWaitsForTheModemToDisconnect)
{
    StartEmulator();
    StartService();
    ASSERT_TRUE(emulatorLines_.WaitFor(QStringLiteral("<< RefreshConfiguration")));
    ASSERT_TRUE(emulator_->Execute(QStringLiteral("set DeviceAvailable true")));
    ASSERT_TRUE(emulatorLines_.WaitFor(QStringLiteral("<< SetMainState PasswordRequired")));
    ASSERT_TRUE(emulatorLines_.WaitFor(QStringLiteral("<< SetWifiState Ready")));
    Device* modem = ServiceFacade::GetDeviceManager()->GetDevice(DEVICE_KIND_Emulated);
    ASSERT_TRUE(modem);
    ASSERT_TRUE(Unlock(modem));

    const int mark = emulatorLines_.Count();
    // The scan may still be on its way: the request is repeated until the modem connects.
    bool connected = false;
    for (int attempt = 0; attempt < 5 && !connected; ++attempt) {
        Connection()->StartConnecting();
        connected = emulatorLines_.WaitFor(QStringLiteral("<< SetMainState Connected"), 10000, mark);
    }
    ASSERT_TRUE(connected);

    MainService::GetInstance()->StopOnOwnInvoker();
    started_ = false;
    EXPECT_NE(emulator_->LastReport(QStringLiteral("SetMainState")).toStdString(), "Connected");
    EXPECT_FALSE(log_.Text().contains(QStringLiteral("still connected after")));
}

namespace {

class DeviceChangeTest : public ConnectionFlowTest
{
protected:
    DeviceChangeTest()
    {
        System::Settings::SetGlobalBoolean(QStringLiteral("EmulationEnabled"), false);
        Platform::Clock::UseSimulated(1000000);
    }
    ~DeviceChangeTest() override
    {
        if (started_)
            MainService::GetInstance()->StopOnOwnInvoker();
        started_ = false;
        Platform::Clock::UseMachine();
    }
    FakeDevice* Modem() { return Fake(*ServiceFacade::GetDeviceManager(), DEVICE_KIND_ComPort); }
    // Makes the modem the current main device (or none) and waits for the clients to be told.
    void Plug(FlowClient& client, DEVICE_STATE state)
    {
        const int from = client.Lines().size();
        Modem()->hardwareState = state;
        Modem()->UpdateDeviceState(state);
        ASSERT_TRUE(client.WaitFor(QStringLiteral("CALL SetTimeToStartConnecting"), from))
            << client.Text().toStdString();
    }
    // Returns once everything queued on the service thread before it has run.
    void Fence()
    {
        Connection()->StartConnectingIfReadyToConnect();
        ASSERT_TRUE(
            serviceLog_.WaitFor(QStringLiteral("MainService::Invoker_StartConnectingIfReadyToConnect()"), ++fences_));
    }
    // The start-up turn-on asks the switched-off modem to turn on once its delay has passed: the
    // clients see TurningOn, and SoftwareOff again as the fake modem refuses.
    void ExpectStartupTurnOn(FlowClient& client)
    {
        Fence();
        const QString turningOn = QStringLiteral("CALL SetState %1").arg(int(STATE_TurningOn));
        const int before = client.Lines().count(turningOn);
        Platform::Clock::Advance(MainService::StartupTurnOnDelayMs - 1);
        Fence();
        EXPECT_EQ(client.Lines().count(turningOn), before);
        Platform::Clock::Advance(1);
        ASSERT_TRUE(client.WaitFor(turningOn, client.Lines().size())) << client.Text().toStdString();
        ASSERT_TRUE(client.WaitFor(
            QStringLiteral("CALL SetState %1").arg(int(STATE_SoftwareOff)), client.Lines().lastIndexOf(turningOn)));
    }

    int fences_ = 0;
    ServiceLog serviceLog_{root_.File(QStringLiteral("service.log"))};
};

}

// The new device's record starts from the stored totals; the start-up turn-on is left for the
// first real device, and each plug-in of a model is recorded with its time.
TEST_F(DeviceChangeTest, StoredTotalsPlugTimesAndTheStartupTurnOn)
{
    const qint64 totals[6] = {11, 12, 13, 14, 15, 16};
    for (int i = 0; i < 6; ++i)
        ServiceSettings::SetTrafficCounter(QLatin1String(ServiceSettings::TrafficCounterNames[i]), quint64(totals[i]));
    // Saved today: older totals would roll over to zero at the first traffic pass.
    ServiceSettings::SetTrafficLastUpdateTime(System::DateTime::Now());
    ServiceSettings::SetStartWimaxOnStartup(true);
    StartService();
    FlowClient client;
    ASSERT_TRUE(client.WaitFor(QStringLiteral("RESULT InitializeConnection"))) << client.Text().toStdString();

    Plug(client, DEVICE_STATE_SoftwareOff);
    ExpectStartupTurnOn(client);
    EXPECT_FALSE(ServiceSettings::IsStartWimaxOnStartup());
    const NetworkStatistics statistics = Connection()->GetNetworkStatistics();
    EXPECT_EQ(statistics.GetTotalBytesReceivedToday(), 11);
    EXPECT_EQ(statistics.GetTotalBytesSentToday(), 12);
    EXPECT_EQ(statistics.GetTotalBytesReceivedThisMonth(), 13);
    EXPECT_EQ(statistics.GetTotalBytesSentThisMonth(), 14);
    EXPECT_EQ(statistics.GetTotalBytesReceivedThisYear(), 15);
    EXPECT_EQ(statistics.GetTotalBytesSentThisYear(), 16);
    const QString model = DeviceModelHelper::GetDeviceModelId(Modem()->GetDeviceInfo().GetDeviceModel());
    const System::DateTime firstPlug = ServiceSettings::GetDeviceLastPlugTime(model);
    EXPECT_NE(firstPlug, System::DateTime::MinValue);

    // Unplugged: a change to no device leaves the setting for the next real one.
    ServiceSettings::SetStartWimaxOnStartup(true);
    ServiceSettings::SetDeviceLastPlugTime(model, System::DateTime::MinValue);
    Plug(client, DEVICE_STATE_Absent);
    Fence();
    EXPECT_EQ(MainService::GetInstance()->GetState(), STATE_DeviceAbsent);
    EXPECT_TRUE(ServiceSettings::IsStartWimaxOnStartup());
    EXPECT_EQ(ServiceSettings::GetDeviceLastPlugTime(model), System::DateTime::MinValue);
    Plug(client, DEVICE_STATE_SoftwareOff);
    ExpectStartupTurnOn(client);
    EXPECT_FALSE(ServiceSettings::IsStartWimaxOnStartup());
    EXPECT_GE(ServiceSettings::GetDeviceLastPlugTime(model), firstPlug)
        << "a second plug-in of the model is recorded again";
}

namespace {

// The machine's Wi-Fi adapter on the simulated Wi-Fi back-end, with no modem.
class WifiFailureTest : public DeviceChangeTest
{
protected:
    WifiFailureTest()
    {
        // No other Wi-Fi back-end takes the place of the adapter's own.
        backEnds_.Add(DEVICE_KIND_Muroc, false);
        Private::DeviceFactories::Register(DEVICE_KIND_Wlan,
            [](DeviceManager* manager) -> Device* { return Private::WlanDevice::CreateInstance(manager); });
        Platform::Wlan::UseSimulated();
        Platform::WlanSimulation::AddInterface(kIf, QStringLiteral("Intel(R) Wireless-AC 9560"));
        Platform::WlanAvailableNetwork office;
        office.ssid = "office";
        office.quality = 70;
        // WPA2 personal, AES.
        office.authAlgorithm = 7;
        office.cipherAlgorithm = 4;
        Platform::WlanSimulation::SetNetworks(kIf, {office});
    }
    ~WifiFailureTest() override
    {
        if (started_)
            MainService::GetInstance()->StopOnOwnInvoker();
        started_ = false;
        Platform::Testing::Reset();
    }

    const QString kIf = QStringLiteral("wlan0");
};

}

// The user connects to a Wi-Fi network with a pass phrase the network refuses: the clients are
// told that the connection failed, for the time a failure is shown, and then get the main state
// back, which the Wi-Fi failure did not change.
TEST_F(WifiFailureTest, ARefusedPassPhraseIsShownToTheClientsAsAConnectionFailure)
{
    StartService();
    FlowClient client;
    ASSERT_TRUE(client.WaitFor(QStringLiteral("RESULT InitializeConnection"))) << client.Text().toStdString();
    Platform::WlanSimulation::CompleteScan(kIf);
    ASSERT_TRUE(serviceLog_.WaitFor(QStringLiteral("MainService::Invoker_ProcessWifiDeviceStateChanged(device = "
                                                   "DEVICE_KIND_Wlan, deviceState = DEVICE_STATE_Ready)")));
    Device* wifi = ServiceFacade::GetDeviceManager()->GetDevice(DEVICE_KIND_Wlan);
    ASSERT_TRUE(wifi);
    // What the client's connect asks of the service first; the connect itself is the machine's.
    EXPECT_EQ(QStringLiteral("office"),
        wifi->GetExternalConnectionProfileName(QStringLiteral("office"), QStringLiteral("last year's pass phrase")));

    const int before = client.Lines().size();
    Platform::WlanSimulation::FailConnection(kIf, QStringLiteral("office"), Platform::Wlan::ReasonAuthenticationFailed);
    const QString failed = QStringLiteral("CALL SetState %1").arg(int(STATE_ConnectionFail));
    ASSERT_TRUE(client.WaitFor(failed, before)) << client.Text().toStdString();
    EXPECT_EQ(MainService::GetInstance()->GetState(), STATE_DeviceAbsent);

    Platform::Clock::Advance(ConnectionStateMachine::ConnectionFailShownMs);
    ASSERT_TRUE(client.WaitFor(
        QStringLiteral("CALL SetState %1").arg(int(STATE_DeviceAbsent)), client.Lines().indexOf(failed, before)))
        << client.Text().toStdString();
    EXPECT_EQ(client.States(before), QList<int>({STATE_ConnectionFail, STATE_DeviceAbsent}));
}
