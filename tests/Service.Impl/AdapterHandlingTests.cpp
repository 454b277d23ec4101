#include "../NetworkCore/Network/FakeDevice.h"
#include "EventWaits.h"
#include "LogCapture.h"
#include "LoopbackServers.h"
#include "ServiceTestAccess.h"
#include "TestRoot.h"

#include "ConnectionStateMachine.h"
#include "MainService.h"
#include "Network/DeviceManager.h"
#include "ServiceFacade.h"
#include "ServiceSettings.h"
#include "Statistics/ServiceStatisticsManager.h"
#include "System/RegistryUtils.h"
#include "System/Settings.h"
#include "System/SingleThreadSynchronizeInvoke.h"

#include "Platform/Clock.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace Tovik;
using namespace Tovik::Network;
using Tovik::System::DateTime;

namespace {

const QString kProductRoot = QStringLiteral("Software\\Lunetra\\Lunetra Internet");
const DEVICE_KIND kKinds[] = {DEVICE_KIND_ComPort, DEVICE_KIND_Wlan, DEVICE_KIND_Ethernet};

// An adapter whose byte counts, address and switch answers the test sets.
class TestAdapter : public FakeDevice
{
public:
    TestAdapter(DeviceManager* manager, DEVICE_KIND kind)
        : FakeDevice(manager, kind, nullptr)
    {
    }
    void UpdateNetworkStatisticsTraffic(NetworkStatistics& statistics) override
    {
        statistics.UpdateTraffic(received, sent);
    }
    QString RetrieveIpAddress() override { return QStringLiteral("10.1.2.3"); }
    bool IsTurnOffSupported() const override { return true; }
    bool TurnOff() override
    {
        ++turnOffs;
        return turnOffAccepted;
    }
    bool TurnOn() override
    {
        ++turnOns;
        return turnOnAccepted;
    }
    bool StartDisconnecting() override
    {
        ++disconnects;
        return true;
    }
    // The state the adapter reports now and on a refresh.
    void Report(DEVICE_STATE state)
    {
        hardwareState = state;
        SetDeviceState(state);
    }

    std::atomic<qint64> received{0};
    std::atomic<qint64> sent{0};
    std::atomic<int> turnOffs{0};
    std::atomic<int> turnOns{0};
    std::atomic<int> disconnects{0};
    std::atomic<bool> turnOffAccepted{false};
    std::atomic<bool> turnOnAccepted{false};
};

// Runs a step on the service thread and returns when it has run.
struct Step
{
    std::function<void()> body;
    void Run() { body(); }
};

class AdapterHandlingTest : public RootedTest
{
protected:
    AdapterHandlingTest()
    {
        PointServersAtLoopback();
        System::Settings::InitializeSettings(kProductRoot);
        const QString install = root_.File(QStringLiteral("install"));
        QDir().mkpath(install);
        System::RegistryUtils::WriteStringVariable(HKEY_LOCAL_MACHINE,
            QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tovik Lunetra Internet"),
            QStringLiteral("InstallLocation"), install + QLatin1Char('/'), System::REGISTRY_REDIRECTION_64);
        // Saves come from the stop and the adapter changes only, not from the interval.
        System::Settings::SetGlobalDword(QStringLiteral("RawStatisticsFlushInterval"), 3599999);
        oldDirectory_ = QDir::currentPath();
        QDir::setCurrent(root_.Path());
        // The service's own one-second timer stays still: the tests run the ticks.
        Platform::Clock::UseSimulated(1000000);
        for (DEVICE_KIND kind : kKinds)
            Private::DeviceFactories::Register(kind, [kind](DeviceManager* manager) -> Device* {
                // The service build registers no wired adapter of its own: the test's comes in with
                // the modem, so that it is in the table before any thread of the service reads it.
                if (kind == DEVICE_KIND_ComPort)
                    manager->RegisterDevice(DEVICE_KIND_Ethernet);
                return new TestAdapter(manager, kind);
            });
    }

    ~AdapterHandlingTest() override
    {
        if (started_)
            MainService::GetInstance()->StopOnOwnInvoker();
        for (DEVICE_KIND kind : kKinds)
            Private::DeviceFactories::Unregister(kind);
        Platform::Clock::UseMachine();
        QDir::setCurrent(oldDirectory_);
    }

    void Start()
    {
        service_->StartOnOwnInvoker();
        started_ = true;
        wifi_ = dynamic_cast<TestAdapter*>(ServiceFacade::GetDeviceManager()->GetDevice(DEVICE_KIND_Wlan));
        fixed_ = dynamic_cast<TestAdapter*>(ServiceFacade::GetDeviceManager()->GetDevice(DEVICE_KIND_Ethernet));
        modem_ = dynamic_cast<TestAdapter*>(ServiceFacade::GetDeviceManager()->GetDevice(DEVICE_KIND_ComPort));
        ASSERT_TRUE(wifi_ && fixed_ && modem_);
    }

    void Stop()
    {
        service_->StopOnOwnInvoker();
        started_ = false;
    }

    void OnService(std::function<void()> body)
    {
        Step step{std::move(body)};
        System::ServiceTestAccess::Run(*service_, System::Delegate<void()>(&step, &Step::Run));
    }

    // The adapters become the current ones in the state given.
    void Adopt(DEVICE_STATE wifiState, DEVICE_STATE fixedState)
    {
        wifi_->Report(wifiState);
        fixed_->Report(fixedState);
        OnService([this] {
            service_->Invoker_ProcessCurrentWifiDeviceChanged(DEVICE_KIND_Wlan);
            service_->Invoker_ProcessCurrentFixedDeviceChanged(DEVICE_KIND_Ethernet);
        });
    }

    void Tick(const DateTime& now)
    {
        OnService([this, now] { service_->Invoker_UpdateNetworkStatisticsAt(now); });
    }

    // The modem's state reaches the connection through the device manager's threads.
    bool WaitForMainState(STATE state)
    {
        return PollUntil([&] {
            if (service_->GetState() == state)
                return true;
            System::ServiceTestAccess::Flush(*service_);
            return false;
        });
    }

    // The modem becomes the current main device and connects.
    void ConnectModem()
    {
        modem_->Report(DEVICE_STATE_Ready);
        modem_->RefreshDeviceState();
        ASSERT_TRUE(WaitForMainState(STATE_Scanning));
        modem_->Report(DEVICE_STATE_Connected);
        modem_->RefreshDeviceState();
        ASSERT_TRUE(WaitForMainState(STATE_Connected));
    }

    static qint64 Stored(const char* name)
    {
        return static_cast<qint64>(System::Settings::GetGlobalQword(QLatin1String(name), 0));
    }

    MainService* service_ = MainService::GetInstance();
    TestAdapter* wifi_ = nullptr;
    TestAdapter* fixed_ = nullptr;
    TestAdapter* modem_ = nullptr;
    bool started_ = false;
    QString oldDirectory_;
};

}

TEST_F(AdapterHandlingTest, TrafficCountedWhileConnectedIsSavedAtStopAndBackAfterTheStart)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Adopt(DEVICE_STATE_Connected, DEVICE_STATE_Connected);
    ASSERT_EQ(WIFI_STATE_Connected, service_->GetWifiState());
    ASSERT_EQ(FIXED_STATE_Connected, service_->GetFixedState());
    EXPECT_EQ(QStringLiteral("10.1.2.3"), service_->GetNetworkStatisticsFixed().GetIpAddress());

    const DateTime now(true, 2026, 3, 10, 12, 0, 0);
    wifi_->received = 1000; // the first sample of a connection is only its base
    fixed_->received = 50;
    Tick(now);
    wifi_->received = 5000;
    wifi_->sent = 700;
    fixed_->received = 2050;
    Tick(now);
    EXPECT_EQ(4000, service_->GetNetworkStatisticsWifi().GetTotalBytesReceivedToday());
    EXPECT_EQ(700, service_->GetNetworkStatisticsWifi().GetTotalBytesSentThisYear());
    EXPECT_EQ(2000, service_->GetNetworkStatisticsFixed().GetTotalBytesReceivedThisMonth());

    Stop();
    EXPECT_EQ(4000, Stored("WifiTotalBytesReceivedToday"));
    EXPECT_EQ(700, Stored("WifiTotalBytesSentThisYear"));
    EXPECT_EQ(2000, Stored("FixedTotalBytesReceivedToday"));
    EXPECT_EQ(now, ServiceSettings::GetTrafficLastUpdateTime());

    ASSERT_NO_FATAL_FAILURE(Start());
    Adopt(DEVICE_STATE_Connected, DEVICE_STATE_Connected);
    EXPECT_EQ(4000, service_->GetNetworkStatisticsWifi().GetTotalBytesReceivedToday());
    EXPECT_EQ(2000, service_->GetNetworkStatisticsFixed().GetTotalBytesReceivedToday());

    // The first tick of the next day starts the day's counters afresh and keeps the month's.
    Tick(DateTime(true, 2026, 3, 11, 0, 0, 1));
    EXPECT_EQ(0, service_->GetNetworkStatisticsWifi().GetTotalBytesReceivedToday());
    EXPECT_EQ(4000, service_->GetNetworkStatisticsWifi().GetTotalBytesReceivedThisMonth());
    EXPECT_EQ(0, service_->GetNetworkStatisticsFixed().GetTotalBytesReceivedToday());
    EXPECT_EQ(2000, service_->GetNetworkStatisticsFixed().GetTotalBytesReceivedThisMonth());
}

TEST_F(AdapterHandlingTest, AnAdapterChangeSavesTheTrafficBeforeItReloadsTheCounters)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Adopt(DEVICE_STATE_Connected, DEVICE_STATE_Connected);
    const DateTime now(true, 2026, 3, 10, 12, 0, 0);
    wifi_->received = 100;
    fixed_->received = 100;
    Tick(now);
    wifi_->received = 900;
    fixed_->received = 400;
    Tick(now);
    ASSERT_EQ(0, Stored("WifiTotalBytesReceivedToday")); // not yet saved: the interval is an hour

    OnService([this] { service_->Invoker_ProcessCurrentWifiDeviceChanged(DEVICE_KIND_Null); });
    EXPECT_EQ(800, Stored("WifiTotalBytesReceivedToday"));
    EXPECT_EQ(300, Stored("FixedTotalBytesReceivedToday"));
    EXPECT_EQ(WIFI_STATE_DeviceAbsent, service_->GetWifiState());
    EXPECT_EQ(800, service_->GetNetworkStatisticsWifi().GetTotalBytesReceivedToday());
}

TEST_F(AdapterHandlingTest, StatusLogGetsALineForEachTickThatRefreshedASignal)
{
    System::Settings::SetGlobalBoolean(QStringLiteral("DeviceStatusLogEnabled"), true);
    ASSERT_NO_FATAL_FAILURE(Start());
    const DateTime now(true, 2026, 3, 10, 12, 0, 0);
    // No modem and no Wi-Fi signal: nothing to write.
    Adopt(DEVICE_STATE_Scanning, DEVICE_STATE_Absent);
    Tick(now);
    EXPECT_FALSE(QFile::exists(root_.File(QStringLiteral("DeviceStatus.csv"))));
    // Only Wi-Fi is there: its signal refresh alone writes the main record's line.
    Adopt(DEVICE_STATE_Ready, DEVICE_STATE_Absent);
    Tick(now);
    Tick(now);
    QFile file(root_.File(QStringLiteral("DeviceStatus.csv")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(3, lines.size()); // two lines and the empty rest after the last line end
    EXPECT_EQ(14, lines[0].split(';').size());
    EXPECT_TRUE(lines[0].endsWith('\r'));
    System::Settings::SetGlobalBoolean(QStringLiteral("DeviceStatusLogEnabled"), false);
    Tick(now);
    file.seek(0);
    EXPECT_EQ(2, file.readAll().count('\n'));
}

TEST_F(AdapterHandlingTest, SwitchRequestsAskTheAdapterOnlyWhenNeededAndARefusalRestoresTheState)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Adopt(DEVICE_STATE_Connected, DEVICE_STATE_Scanning);
    ASSERT_EQ(FIXED_STATE_CableUnplugged, service_->GetFixedState());

    // Already on: the adapters are not asked.
    OnService([this] {
        service_->Invoker_TurnOnWifiDevice(DEVICE_KIND_Wlan);
        service_->Invoker_TurnOnFixedDevice(DEVICE_KIND_Ethernet);
    });
    EXPECT_EQ(0, wifi_->turnOns);
    EXPECT_EQ(0, fixed_->turnOns);

    // Refused: back where they were.
    OnService([this] {
        service_->Invoker_TurnOffWifiDevice(DEVICE_KIND_Wlan);
        service_->Invoker_TurnOffFixedDevice(DEVICE_KIND_Ethernet);
    });
    EXPECT_EQ(1, wifi_->turnOffs);
    EXPECT_EQ(1, fixed_->turnOffs);
    EXPECT_EQ(WIFI_STATE_Connected, service_->GetWifiState());
    EXPECT_EQ(FIXED_STATE_CableUnplugged, service_->GetFixedState());

    // Accepted: turning off until the adapters report their new state; the address is gone at once.
    wifi_->turnOffAccepted = true;
    fixed_->turnOffAccepted = true;
    OnService([this] {
        service_->Invoker_TurnOffWifiDevice(DEVICE_KIND_Wlan);
        service_->Invoker_TurnOffFixedDevice(DEVICE_KIND_Ethernet);
    });
    EXPECT_EQ(WIFI_STATE_TurningOff, service_->GetWifiState());
    EXPECT_EQ(FIXED_STATE_TurningOff, service_->GetFixedState());
    EXPECT_TRUE(service_->GetNetworkStatisticsWifi().GetIpAddress().isEmpty());

    // From off, a refused turn-on puts the off state back.
    wifi_->Report(DEVICE_STATE_SoftwareOff);
    fixed_->Report(DEVICE_STATE_SoftwareOff);
    OnService([this] {
        service_->Invoker_ProcessWifiDeviceStateChanged(DEVICE_KIND_Wlan, DEVICE_STATE_SoftwareOff);
        service_->Invoker_ProcessFixedDeviceStateChanged(DEVICE_KIND_Ethernet, DEVICE_STATE_SoftwareOff);
        service_->Invoker_TurnOnWifiDevice(DEVICE_KIND_Wlan);
        service_->Invoker_TurnOnFixedDevice(DEVICE_KIND_Ethernet);
    });
    EXPECT_EQ(1, wifi_->turnOns);
    EXPECT_EQ(1, fixed_->turnOns);
    EXPECT_EQ(WIFI_STATE_SoftwareOff, service_->GetWifiState());
    EXPECT_EQ(FIXED_STATE_SoftwareOff, service_->GetFixedState());

    // The client request posts the turn-off with the current fixed kind.
    fixed_->turnOffAccepted = false;
    service_->TurnOffFixed();
    OnService([] {});
    EXPECT_EQ(3, fixed_->turnOffs);
    EXPECT_EQ(FIXED_STATE_SoftwareOff, service_->GetFixedState());
}

TEST_F(AdapterHandlingTest, WifiConnectingDropsAMobileConnectionOnlyWhenWifiIsPreferred)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(ConnectModem());

    struct
    {
        bool preferWifi;
        NetworkTechnologies technologies;
        int disconnects;
    } cases[] = {
        {false, NETWORK_TECHNOLOGY_3g, 0},
        {true, NETWORK_TECHNOLOGY_Wimax, 0},
        {true, NETWORK_TECHNOLOGY_2g, 1},
        {true, NetworkTechnologies(NETWORK_TECHNOLOGY_Wimax) | NETWORK_TECHNOLOGY_3g, 1},
    };
    for (const auto& c : cases) {
        DeviceInfo info = modem_->GetDeviceInfo();
        info.SetSupportedNetworkTechnologies(c.technologies);
        modem_->SetDeviceInfo(info);
        ServiceSettings::SetPreferWifi(c.preferWifi);
        modem_->disconnects = 0;
        // The main state is read when the event arrives: it is Connected for every case.
        ASSERT_EQ(STATE_Connected, service_->GetState());
        Adopt(DEVICE_STATE_Connected, DEVICE_STATE_Absent);
        System::ServiceTestAccess::Flush(*service_);
        EXPECT_EQ(c.disconnects, modem_->disconnects) << c.preferWifi << " " << int(c.technologies);
        EXPECT_EQ(WIFI_STATE_Connected, service_->GetWifiState());
        // Back to Connected for the next case.
        if (modem_->disconnects) {
            modem_->Report(DEVICE_STATE_Connected);
            OnService([this] {
                service_->GetConnection()->Invoker_ProcessMainDeviceStateChanged(
                    DEVICE_KIND_ComPort, DEVICE_STATE_Connected);
            });
        }
    }
}

TEST_F(AdapterHandlingTest, ServiceMeterDismissalIsRecordedOnlyWhileConnected)
{
    LogCapture log(root_.File(QStringLiteral("service.log")));
    const QString recorded = QStringLiteral("ServiceStatisticsManager::AddMainDeviceServiceMeterDiscarding(");
    ASSERT_NO_FATAL_FAILURE(Start());
    modem_->Report(DEVICE_STATE_Ready);
    modem_->RefreshDeviceState();
    ASSERT_TRUE(WaitForMainState(STATE_Scanning));
    service_->NotifyUserDiscardsServiceMeter();
    EXPECT_EQ(0, log.Text().count(recorded));

    modem_->Report(DEVICE_STATE_Connected);
    modem_->RefreshDeviceState();
    ASSERT_TRUE(WaitForMainState(STATE_Connected));
    service_->NotifyUserDiscardsServiceMeter();
    EXPECT_EQ(1, log.Text().count(recorded));

    // The statistics stopped: nothing to record in.
    ServiceFacade::GetStatisticsManager()->Stop();
    service_->NotifyUserDiscardsServiceMeter();
    EXPECT_EQ(1, log.Text().count(recorded));
}

TEST_F(AdapterHandlingTest, LeavingAFixedConnectionEndsItsStatisticsEntry)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    DeviceInfo info;
    info.SetSupportedNetworkTechnologies(NETWORK_TECHNOLOGY_Ethernet);
    info.SetMacAddress(QStringLiteral("02:00:00:00:00:12"));
    fixed_->SetDeviceInfo(info);
    Adopt(DEVICE_STATE_Absent, DEVICE_STATE_Connected);
    const auto entries = [&] {
        return ServiceFacade::GetStatisticsManager()
            ->GetRawStatistics()
            .Devices.value(info.GetDeviceId())
            .BaseStations.value(QString())
            .Entries.size();
    };
    const DateTime now(true, 2026, 3, 10, 12, 0, 0);
    Tick(now);
    Tick(now);
    ASSERT_EQ(1, entries());

    // Connected again while connected: the same connection goes on.
    OnService(
        [this] { service_->Invoker_ProcessFixedDeviceStateChanged(DEVICE_KIND_Ethernet, DEVICE_STATE_Connected); });
    Tick(now);
    EXPECT_EQ(1, entries());

    // Turning off leaves Connected: the next connection is a new entry.
    fixed_->turnOffAccepted = true;
    OnService([this] {
        service_->Invoker_TurnOffFixedDevice(DEVICE_KIND_Ethernet);
        service_->Invoker_ProcessFixedDeviceStateChanged(DEVICE_KIND_Ethernet, DEVICE_STATE_Connected);
    });
    Tick(now);
    EXPECT_EQ(2, entries());
}

// Each start has a connection machine of its own, which its stop lets go: the modem's reports and
// the clients' requests still on their way across the restarts reach at most the live machine,
// and no earlier one is kept.
TEST_F(AdapterHandlingTest, RestartsWithReportsInFlightKeepNoEarlierConnection)
{
    // A burst of requests for each start, which may still be queued when its stop comes. Bursts,
    // not an endless stream: a stop drains what is queued, and a caller that never pauses would
    // keep it draining.
    WaitableCounter bursts;
    std::atomic<bool> done{false};
    std::thread client([&] {
        for (int seen = 0; !done;) {
            if (!bursts.WaitFor(seen + 1, 60000) || done)
                continue;
            seen = bursts.Value();
            for (int i = 0; i < 200; ++i) {
                service_->StartScanning();
                service_->StartConnectingIfReadyToConnect();
            }
        }
    });
    std::vector<std::weak_ptr<ConnectionStateMachine>> machines;
    for (int run = 0; run < 8; ++run) {
        ASSERT_NO_FATAL_FAILURE(Start());
        machines.push_back(service_->GetConnection());
        ASSERT_FALSE(machines.back().expired());
        bursts.Increment();
        // None of these is a link, so the stop does not wait for a disconnect.
        for (DEVICE_STATE state : {DEVICE_STATE_Ready, DEVICE_STATE_SoftwareOff, DEVICE_STATE_Ready})
            modem_->Report(state);
        Stop();
    }
    done = true;
    bursts.Increment();
    client.join();
    EXPECT_EQ(nullptr, service_->GetConnection());
    for (size_t run = 0; run < machines.size(); ++run)
        EXPECT_TRUE(machines[run].expired()) << "run " << run;
}
