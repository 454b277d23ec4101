#include "LoopbackServers.h"
#include "RelayTestSupport.h"

#include "DeviceEmulator.h"
#include "Facilities/BalanceComponent.h"
#include "Facilities/BalanceManager.h"
#include "Network/MessageManager.h"
#include "Network/Private/Emulated/EmulatedDevice.h"
#include "Plugin/InterfaceProvider.h"
#include "Security/SecurityConfiguration.h"
#include "ServiceSettings.h"
#include "System/Lock.h"

#include "Platform/Clock.h"

#include <QElapsedTimer>

namespace {

const char* const kCommands = R"(<CommandConfigs>
  <CommandConfig NetworkId="25099"><Commands>
    <Command Id="balance" Type="ussd"><Request>*100#</Request><Responses><Response>
      <ResponseRegExp ValueCap="1">balance is (\d+[.,]\d+)</ResponseRegExp>
      <SmsFromRegExp></SmsFromRegExp>
      <ResultPattern>%1 RUB</ResultPattern>
    </Response></Responses></Command>
  </Commands></CommandConfig>
</CommandConfigs>)";

// A client program on the test's pipe that waits for a line with a deadline, however busy the pipe is.
class WatchingClient
{
public:
    WatchingClient(const QString& pipe, const QStringList& operations = QStringList())
    {
        process_.start(TestProgramPath(QStringLiteral("VozidTestClient")),
            QStringList{
                pipe, QLatin1String(Tovik::MainService::BuildVersion), QStringLiteral("own"), QStringLiteral("own")}
                << operations);
    }
    ~WatchingClient()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000))
            process_.kill();
        process_.waitForFinished(10000);
    }
    bool WaitForLine(const QString& line, int timeoutMs = ScaledWait(30000))
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            while (process_.canReadLine())
                lines_ << QString::fromUtf8(process_.readLine()).trimmed();
            if (lines_.contains(line))
                return true;
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0 || process_.state() == QProcess::NotRunning)
                return false;
            process_.waitForReadyRead(int(left));
        }
    }
    int Count(const QString& line) const { return lines_.count(line); }
    QString Text() const { return lines_.join(QLatin1Char('\n')); }

private:
    QProcess process_;
    QStringList lines_;
};

// The service in this process with the emulated modem, served by the device emulator, and a
// command file in its content folder.
class BalanceServiceTest : public LoggedTest
{
protected:
    void SetUp() override
    {
        using namespace Tovik;
        LoggedTest::SetUp();
        // The emulated modem's timers run on the machine's clock, whatever a test before left.
        Platform::Clock::UseMachine();
        System::Settings::InitializeSettings(ServiceSettings::ProductRoot);
        PointServersAtLoopback();
        install_ = root_.File(QStringLiteral("install"));
        ASSERT_TRUE(QDir().mkpath(install_));
        System::RegistryUtils::WriteStringVariable(HKEY_LOCAL_MACHINE,
            QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tovik Lunetra Internet"),
            QStringLiteral("InstallLocation"), install_ + QLatin1Char('/'), System::REGISTRY_REDIRECTION_64);
        System::RegistryUtils::WriteDwordVariable(HKEY_LOCAL_MACHINE, ServiceSettings::ProductRoot,
            QStringLiteral("EmulationEnabled"), 1, System::REGISTRY_REDIRECTION_64);
        for (int role = 0; role < ServiceComponent::ROLE_Count; ++role)
            ServiceComponent::RegisterFactory(static_cast<ServiceComponent::ROLE>(role), nullptr);
        Facilities::BalanceComponent::Register();
        // As the back-end registers itself when it loads; a test before may have taken it away.
        Network::Private::DeviceFactories::Register(
            Network::DEVICE_KIND_Emulated, [](Network::DeviceManager* manager) -> Network::Device* {
                return Network::Private::EmulatedDevice::CreateInstance(
                    manager, manager->GetDeviceEmulatorPipeName(), manager->GetProductVersion());
            });

        // The service keeps the security configuration made here. Its built-in customer certificate is
        // not the test PKI's, so the content check is off; the signed loader has tests of its own.
        ServiceFacade::Initialize();
        Security::SecurityConfiguration* security =
            Plugin::InterfaceProvider::GetInterface<Security::SecurityConfiguration>();
        ASSERT_NE(nullptr, security);
        {
            System::Lock lock(*security);
            security->SetSecurityEnabled(false);
        }
        ASSERT_TRUE(QDir().mkpath(install_ + QStringLiteral("/Content/NetworkConfig")));
        QFile commands(install_ + QStringLiteral("/Content/NetworkConfig/commandConfigs.xml"));
        ASSERT_TRUE(commands.open(QIODevice::WriteOnly));
        commands.write(kCommands);
        commands.close();

        emulator_.reset(new DeviceEmulatorSimulator::DeviceEmulator([](const QString&) {}));
        QString error;
        ASSERT_TRUE(emulator_->Start(QLatin1String(DeviceEmulatorSimulator::DeviceEmulator::kDefaultPipeName), &error))
            << error.toStdString();

        MainService::GetInstance()->StartOnOwnInvoker();
        started_ = true;
        pipe_ = QStringLiteral("Vozid_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        Communication::VozidProxy::StartListening(pipe_);
        const std::shared_ptr<Network::DeviceManager> devices = ServiceFacade::GetDeviceManager();
        subscriptions_.On(
            devices->CurrentMainDeviceChanged, [this](Network::DEVICE_KIND) { events_.Add(QStringLiteral("main")); });
        subscriptions_.On(
            devices->DeviceInfoChanged, [this](Network::DEVICE_KIND) { events_.Add(QStringLiteral("info")); });
    }
    void TearDown() override
    {
        using namespace Tovik;
        Communication::VozidProxy::StopListening();
        if (started_)
            MainService::GetInstance()->StopOnOwnInvoker();
        if (emulator_)
            emulator_->Stop();
        emulator_.reset();
        for (int role = 0; role < ServiceComponent::ROLE_Count; ++role)
            ServiceComponent::RegisterFactory(static_cast<ServiceComponent::ROLE>(role), nullptr);
        LoggedTest::TearDown();
    }

    // Waits until the emulated modem is the main device and its SIM is known.
    bool WaitForModem()
    {
        const std::shared_ptr<Tovik::Network::DeviceManager> devices = Tovik::ServiceFacade::GetDeviceManager();
        for (int seen = 1;; ++seen) {
            Tovik::Network::Device* main = devices->GetCurrentMainDevice();
            if (main && main->GetKind() == Tovik::Network::DEVICE_KIND_Emulated
                && !main->GetDeviceInfo().GetImsi().isEmpty())
                return true;
            if (!events_.WaitForCount(seen, ScaledWait(30000)))
                return false;
        }
    }

    // Before the service's objects go, so that it outlives their events.
    Subscriptions subscriptions_;
    Journal events_;
    QString install_;
    QString pipe_;
    bool started_ = false;
    std::unique_ptr<DeviceEmulatorSimulator::DeviceEmulator> emulator_;
};

}

TEST_F(BalanceServiceTest, AClientsRequestIsAnsweredWithTheModemsUssdReply)
{
    WatchingClient watcher(pipe_);
    // A new client is told that no balance is known yet.
    ASSERT_TRUE(watcher.WaitForLine(QStringLiteral("VALUE SetBalance"))) << watcher.Text().toStdString();
    ASSERT_TRUE(WaitForModem()) << events_.Entries().join(' ').toStdString() << Log().right(6000).toStdString();

    WatchingClient asking(pipe_, {QStringLiteral("RefreshBalance")});
    ASSERT_TRUE(watcher.WaitForLine(QStringLiteral("VALUE SetBalance 100.00 RUB")))
        << watcher.Text().toStdString() << Log().toStdString();
    EXPECT_EQ(0, watcher.Count(QStringLiteral("CALL ProcessBalanceRequestFailed")));

    // The exchange left the message list again; a client that connects now is told the balance.
    const std::shared_ptr<Tovik::Facilities::BalanceManager> balance =
        Tovik::Facilities::BalanceComponent::GetManager();
    ASSERT_TRUE(balance);
    EXPECT_EQ(QStringLiteral("100.00 RUB"), balance->GetBalance());
    for (const auto& message : Tovik::ServiceFacade::GetMessageManager()->GetMessages())
        EXPECT_NE(Tovik::Facilities::BalanceManager::BalanceLabel, message->GetLabel());
    WatchingClient late(pipe_);
    ASSERT_TRUE(late.WaitForLine(QStringLiteral("VALUE SetBalance 100.00 RUB"))) << late.Text().toStdString();
}
