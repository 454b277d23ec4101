#include "../BaseLibrary/LoopbackServers.h"
#include "../BaseLibrary/process/ServiceProcessTest.h"
#include "ServiceLog.h"

#include "DeviceEmulator.h"
#include "MainService.h"
#include "System/RegistryUtils.h"

#include "Platform/Paths.h"

#include <QProcess>

#include <functional>
#include <memory>

#include <signal.h>

namespace {

const QString kProductRoot = QStringLiteral("Software\\Lunetra\\Lunetra Internet");
const QString kWifiStatistics = QStringLiteral("CALL SetNetworkStatisticsWifi ");

// The service program with the emulated modem and Wi-Fi adapter, served by the device emulator in
// this process; the Wi-Fi adapter is connected from the start.
class TrafficProgramTest : public ServiceProcessTest
{
protected:
    TrafficProgramTest()
        : ServiceProcessTest(QStringLiteral("Lunetra Internet Service"))
        , log_(Platform::Paths::LogDir() + QStringLiteral("/LunetraInternetService.log"))
    {
        PointServersAtLoopback();
        for (const char* name : {"LogEnabled", "EmulationEnabled"})
            Tovik::System::RegistryUtils::WriteDwordVariable(
                HKEY_LOCAL_MACHINE, kProductRoot, QLatin1String(name), 1, Tovik::System::REGISTRY_REDIRECTION_64);
        qputenv("VOZID_TEST_CLIENT_TOTALS", "1");
    }

    ~TrafficProgramTest() override { qunsetenv("VOZID_TEST_CLIENT_TOTALS"); }

    void StartEmulator()
    {
        emulator_.reset(new DeviceEmulatorSimulator::DeviceEmulator([](const QString&) {}));
        ASSERT_TRUE(emulator_->Execute(QStringLiteral("set WifiConnected true")));
        QString error;
        ASSERT_TRUE(emulator_->Start(QLatin1String(DeviceEmulatorSimulator::DeviceEmulator::kDefaultPipeName), &error))
            << error.toStdString();
    }

    void StartService(QProcess& service)
    {
        service.setProcessChannelMode(QProcess::ForwardedChannels);
        service.start(
            TestProgramPath(QStringLiteral("LunetraInternetService")), QStringList() << QStringLiteral("/APP"));
        ASSERT_TRUE(log_.WaitFor(ServiceLog::Ready(), ++starts_));
    }

    void StartClient(QProcess& client)
    {
        client.start(TestProgramPath(QStringLiteral("VozidTestClient")),
            {QStringLiteral("Lunetra_LunetraInternet_Service_Vozid_Pipe"),
                QLatin1String(Tovik::MainService::BuildVersion), QStringLiteral("own"), QStringLiteral("own")});
    }

    void StopService(QProcess& service, QProcess& client)
    {
        ::kill(static_cast<pid_t>(service.processId()), SIGINT);
        ASSERT_TRUE(service.waitForFinished(60000));
        EXPECT_EQ(0, service.exitCode());
        client.closeWriteChannel();
        EXPECT_TRUE(client.waitForFinished(10000));
    }

    ServiceLog log_;
    std::unique_ptr<DeviceEmulatorSimulator::DeviceEmulator> emulator_;
    int starts_ = 0;
};

// Reads the client's lines until one that the test accepts; false when the client ends or is quiet
// for 30 seconds.
bool WaitForLine(QProcess& client, const std::function<bool(const QString&)>& accept)
{
    for (;;) {
        while (client.canReadLine())
            if (accept(QString::fromUtf8(client.readLine()).trimmed()))
                return true;
        if (client.state() == QProcess::NotRunning || !client.waitForReadyRead(30000))
            return false;
    }
}

// The Wi-Fi record's bytes received today, or -1 for another line.
qint64 WifiReceivedToday(const QString& line)
{
    return line.startsWith(kWifiStatistics)
        ? line.mid(kWifiStatistics.size()).section(QLatin1Char(' '), 0, 0).toLongLong()
        : -1;
}

}

// What a client was shown of the Wi-Fi traffic is still there when the service comes back: the stop
// saves what was counted since the last save, and the start and the adapter's arrival restore it.
TEST_F(TrafficProgramTest, WifiTrafficShownWhileConnectedSurvivesARestart)
{
    ASSERT_NO_FATAL_FAILURE(StartEmulator());
    qint64 shown = 0;
    {
        QProcess service;
        ASSERT_NO_FATAL_FAILURE(StartService(service));
        QProcess client;
        StartClient(client);
        // A few records with traffic in them, so that some of it comes after the first save.
        int counted = 0;
        ASSERT_TRUE(WaitForLine(client, [&](const QString& line) {
            const qint64 received = WifiReceivedToday(line);
            if (received > shown) {
                shown = received;
                ++counted;
            }
            return counted >= 3;
        })) << log_.Text().toStdString();
        ASSERT_NO_FATAL_FAILURE(StopService(service, client));
    }
    ASSERT_GT(shown, 0);

    QProcess service;
    ASSERT_NO_FATAL_FAILURE(StartService(service));
    QProcess client;
    StartClient(client);
    qint64 first = -1;
    ASSERT_TRUE(WaitForLine(client, [&](const QString& line) {
        first = WifiReceivedToday(line);
        return first >= 0;
    }));
    EXPECT_GE(first, shown);
    ASSERT_NO_FATAL_FAILURE(StopService(service, client));
}
