#include "../NetworkCore/Network/FakeDevice.h"
#include "LogCapture.h"
#include "LoopbackServers.h"
#include "ServiceTestAccess.h"
#include "TestPrograms.h"
#include "TestRoot.h"

#include "MainService.h"
#include "Network/DeviceManager.h"
#include "Network/MessageManager.h"
#include "ServiceComponent.h"
#include "ServiceFacade.h"
#include "ServiceSettings.h"
#include "Statistics/ServiceStatisticsManager.h"
#include "System/GlobalCriticalSection.h"
#include "System/RegistryUtils.h"
#include "System/Settings.h"

#include "Platform/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <future>
#include <sys/stat.h>
#include <thread>

#include <unistd.h>

using namespace Tovik;
using namespace Tovik::Network;

using Tovik::System::ServiceTestAccess;

namespace {

const QString kProductRoot = QStringLiteral("Software\\Lunetra\\Lunetra Internet");

// A part registered for a role: it notes each step it is asked to take.
class RecordingComponent : public ServiceComponent
{
public:
    RecordingComponent(ROLE role, Journal* journal)
        : name_(QLatin1String(RoleName(role)))
        , journal_(journal)
    {
    }
    ~RecordingComponent() override { Note(QStringLiteral("Deleted")); }
    void Load(const QString&, const QString&) override { Note(QStringLiteral("Load")); }
    void Subscribe() override { Note(QStringLiteral("Subscribe")); }
    void Unsubscribe() override { Note(QStringLiteral("Unsubscribe")); }
    void Start() override { Note(QStringLiteral("Start")); }
    void Stop() override { Note(QStringLiteral("Stop")); }
    void Save(const QString&) override { Note(QStringLiteral("Save")); }

private:
    void Note(const QString& step) { journal_->Add(name_ + QLatin1Char(' ') + step); }
    QString name_;
    Journal* journal_;
};

class MainServiceTest : public RootedTest
{
protected:
    MainServiceTest()
        : backEnds_(&journal_)
        , log_(root_.File(QStringLiteral("service.log")))
    {
        PointServersAtLoopback();
        System::Settings::InitializeSettings(kProductRoot);
        install_ = root_.File(QStringLiteral("install"));
        QDir().mkpath(install_);
        System::RegistryUtils::WriteStringVariable(HKEY_LOCAL_MACHINE,
            QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tovik Lunetra Internet"),
            QStringLiteral("InstallLocation"), install_ + QLatin1Char('/'), System::REGISTRY_REDIRECTION_64);
    }

    ~MainServiceTest() override
    {
        if (started_)
            MainService::GetInstance()->StopOnOwnInvoker();
        for (int role = 0; role < ServiceComponent::ROLE_Count; ++role)
            ServiceComponent::RegisterFactory(static_cast<ServiceComponent::ROLE>(role), nullptr);
        MainService::SetContentLockTimeout(5);
        Platform::Clock::UseMachine();
    }

    void RegisterComponents()
    {
        for (int role = 0; role < ServiceComponent::ROLE_Count; ++role) {
            const auto r = static_cast<ServiceComponent::ROLE>(role);
            Journal* journal = &journal_;
            ServiceComponent::RegisterFactory(r, [r, journal] { return new RecordingComponent(r, journal); });
        }
    }

    void Start()
    {
        MainService::GetInstance()->StartOnOwnInvoker();
        started_ = true;
    }

    void Stop()
    {
        MainService::GetInstance()->StopOnOwnInvoker();
        started_ = false;
    }

    QString UsageFolder(const QString& content) const
    {
        return root_.Path() + QStringLiteral("/machine/data/Lunetra/Lunetra Internet/ContentUsage/") + content;
    }
    QString Marker(const QString& content) const
    {
        return UsageFolder(content) + QStringLiteral("/Service_") + QString::number(QCoreApplication::applicationPid());
    }

    Journal journal_;
    FakeBackEnds backEnds_;
    LogCapture log_;
    QString install_;
    bool started_ = false;
};

TEST_F(MainServiceTest, StartAndStopTakeTheirStepsInOrder)
{
    backEnds_.Add(DEVICE_KIND_ComPort);
    RegisterComponents();
    Start();
    EXPECT_TRUE(ServiceFacade::GetDeviceManager());
    EXPECT_FALSE(ServiceFacade::IsStopping());
    Stop();

    QStringList steps;
    for (const QString& entry : journal_.Entries())
        if (!entry.startsWith(QLatin1String("7 ")) || entry == QLatin1String("7 Start")
            || entry.startsWith(QLatin1String("7 Delete")))
            steps << entry;
    const QStringList expected = {// start: stores and configuration, subscriptions, managers, devices, then the pipes
        "NetworkProfileManager Load", "BalanceManager Load", "NetworkProfileManager Subscribe", "UpdatesManager Start",
        "BalanceManager Start", "7 Start", "VozidPipe Start", "TroubleshooterPipe Start",
        // stop: pipes first, stores saved before the devices go, managers deleted in the stop's order
        "TroubleshooterPipe Stop", "VozidPipe Stop", "NetworkProfileManager Unsubscribe", "UpdatesManager Stop",
        "BalanceManager Stop", "NetworkProfileManager Save", "7 Delete subscribed=0", "UpdatesManager Deleted",
        "NetworkProfileManager Deleted", "BalanceManager Deleted", "CoreJsPluginManager Deleted", "VozidPipe Deleted",
        "TroubleshooterPipe Deleted"};
    EXPECT_EQ(expected, steps);

    const QString text = log_.Text();
    const int started = text.indexOf(QLatin1String("---------------------- Service started ----------------------"));
    const int version = text.indexOf(QLatin1String("Lunetra Internet version: 2.3.5.4210"));
    const int registered = text.indexOf(QLatin1String("ServiceFacade: Registered device: DEVICE_KIND_ComPort"));
    const int stop = text.indexOf(QLatin1String("MainService::Invoker_OnStop()"));
    const int stopped = text.indexOf(QLatin1String("---------------------- Service stopped ----------------------"));
    EXPECT_TRUE(started >= 0 && started < version && version < registered && registered < stop && stop < stopped)
        << text.toStdString();

    // The stop leaves nothing behind: the stores saved, the facade empty, the marker gone.
    EXPECT_TRUE(QFile::exists(install_ + QStringLiteral("/Messages.bin")));
    EXPECT_FALSE(ServiceFacade::GetDeviceManager());
    EXPECT_FALSE(ServiceFacade::GetMessageManager());
    EXPECT_FALSE(ServiceFacade::GetComponent(ServiceComponent::ROLE_BalanceManager));
    EXPECT_FALSE(QFile::exists(Marker(QStringLiteral("Content"))));
    EXPECT_TRUE(ServiceFacade::IsStopping());
    const SignalThresholds thresholds = ServiceFacade::GetSignalThresholds(DEVICE_MODEL_Huawei);
    EXPECT_EQ(-124, thresholds.signalStrength);
    EXPECT_EQ(-11, thresholds.signalQuality);
}

TEST_F(MainServiceTest, PowerAndDeviceControlsReachTheDevices)
{
    backEnds_.Add(DEVICE_KIND_ComPort);
    Start();
    MainService* service = MainService::GetInstance();
    const unsigned long power = Platform::ServiceControlCode::PowerEvent;
    struct
    {
        unsigned long code;
        const char* device;
        const char* line;
    } cases[] = {
        {4, "7 Sleep", "Power event: PBT_APMSUSPEND"},
        {6, "7 Wakeup(6)", "Power event: PBT_APMRESUMECRITICAL"},
        {7, "7 Wakeup(7)", "Power event: PBT_APMRESUMESUSPEND"},
        {18, "7 Wakeup(18)", "Power event: PBT_APMRESUMEAUTOMATIC"},
        {10, nullptr, nullptr}, // a battery notification
        {32787, nullptr, nullptr},
    };
    QStringList expected;
    for (const auto& c : cases) {
        journal_.Clear();
        ServiceTestAccess::Control(*service, power, c.code);
        ServiceTestAccess::Flush(*service);
        QStringList seen;
        for (const QString& entry : journal_.Entries())
            if (entry.startsWith(QLatin1String("7 Sleep")) || entry.startsWith(QLatin1String("7 Wakeup")))
                seen << entry;
        EXPECT_EQ(c.device ? QStringList(QLatin1String(c.device)) : QStringList(), seen) << c.code;
        if (c.line)
            expected << QLatin1String(c.line);
    }
    QStringList lines;
    for (const QString& line : log_.Text().split(QLatin1Char('\n')))
        if (line.contains(QLatin1String("Power event")))
            lines << line.mid(line.indexOf(QLatin1String("Power event"))).trimmed();
    EXPECT_EQ(expected, lines);

    journal_.Clear();
    const QString name =
        QStringLiteral("\\\\?\\USB#VID_12D1&PID_1506&MI_02#7&1A#{86E0D1E0-8089-11D0-9CE4-08003E301F73}");
    const QString path = QStringLiteral("USB\\VID_12D1&PID_1506&MI_02\\7&1A\\{86E0D1E0-8089-11D0-9CE4-08003E301F73}");
    ServiceTestAccess::Control(*service, Platform::ServiceControlCode::DeviceEvent, 0x8000, name);
    ServiceTestAccess::Control(*service, Platform::ServiceControlCode::DeviceEvent, 0x8004, name);
    ServiceTestAccess::Flush(*service);
    EXPECT_EQ(QStringList() << QStringLiteral("7 Inserted ") + path << QStringLiteral("7 Removed ") + path,
        journal_.Entries());

    journal_.Clear();
    ServiceTestAccess::IpAddressChanged(*service);
    EXPECT_EQ(QStringList() << QStringLiteral("7 IpChanged"), journal_.Entries());
    EXPECT_TRUE(log_.Text().contains(QLatin1String("MainService: Global IP change notification received")));
}

TEST_F(MainServiceTest, RegistersTheDeviceKindsTheSettingsAndDevicesCallFor)
{
    struct
    {
        bool emulation;
        bool murocInitializes;
        bool comPortInitializes;
        QStringList kinds;
        int models;
    } cases[] = {
        {false, true, true, {"Null", "ComPort", "Muroc", "Dravo"}, 4},
        {false, false, true, {"Null", "ComPort", "Wlan", "Muroc", "Dravo"}, 4},
        {true, true, false, {"Null", "Emulated", "EmulatedWifi", "ComPort", "Muroc", "Dravo"}, 0},
    };
    for (const auto& c : cases) {
        FakeBackEnds backEnds(&journal_);
        for (DEVICE_KIND kind : {DEVICE_KIND_Emulated, DEVICE_KIND_EmulatedWifi, DEVICE_KIND_Wlan, DEVICE_KIND_Dravo})
            backEnds.Add(kind);
        backEnds.Add(DEVICE_KIND_ComPort, c.comPortInitializes);
        backEnds.Add(DEVICE_KIND_Muroc, c.murocInitializes);
        System::Settings::SetGlobalBoolean(QStringLiteral("EmulationEnabled"), c.emulation);
        ServiceFacade::Initialize();
        ServiceFacade::CreateManagers();
        QStringList kinds;
        for (int kind = DEVICE_KIND_Null; kind <= DEVICE_KIND_Dravo; ++kind)
            if (ServiceFacade::GetDeviceManager()->GetDevice(static_cast<DEVICE_KIND>(kind)))
                kinds << DeviceKindHelper::ToString(static_cast<DEVICE_KIND>(kind)).mid(12);
        EXPECT_EQ(c.kinds, kinds);
        EXPECT_EQ(c.models, ServiceFacade::GetEnabledDeviceModels().size());
        ServiceFacade::GetDeviceManager()->Stop();
        ServiceFacade::Dispose();
    }
}

TEST_F(MainServiceTest, ObjectsInUseOutliveTheStopUntilReleased)
{
    backEnds_.Add(DEVICE_KIND_ComPort);
    RegisterComponents();
    Start();
    std::shared_ptr<ServiceComponent> held = ServiceFacade::GetComponent(ServiceComponent::ROLE_BalanceManager);
    ASSERT_TRUE(held);
    auto stopped = std::async(std::launch::async, [this] { Stop(); });
    // The device manager goes before the balance manager; from then on the stop waits for us.
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("NetworkProfileManager Deleted"), ScaledWait(20000)));
    EXPECT_FALSE(ServiceFacade::GetComponent(ServiceComponent::ROLE_BalanceManager));
    EXPECT_FALSE(journal_.Entries().contains(QStringLiteral("BalanceManager Deleted")));
    held->Save(QString()); // still a whole object
    EXPECT_EQ(std::future_status::timeout, stopped.wait_for(std::chrono::seconds(0)));
    held.reset();
    stopped.get();
    EXPECT_TRUE(journal_.Entries().contains(QStringLiteral("BalanceManager Deleted")));
}

TEST_F(MainServiceTest, ContentFolderIsTheGreatestNumberOrNameInAnyCase)
{
    struct
    {
        QStringList names;
        const char* chosen;
    } cases[] = {
        {{}, "Content"},
        {{"Content.9", "Content.10"}, "Content.10"},
        {{"Content.2", "content.10"}, "content.10"},
        {{"content.10", "Content.2"}, "content.10"},
        {{"Content.00000009", "Content.00000010", "Content.00000002"}, "Content.00000010"},
        {{"Content.00000011", "Content.9"}, "Content.00000011"},
        {{"Content.99999999999999999999", "Content.100000000000000000000"}, "Content.100000000000000000000"},
        {{"Content.a", "CONTENT.B"}, "CONTENT.B"},
        {{"Content.1.5", "Content.1"}, "Content.1.5"},
        {{"Content.1.10", "Content.1.9"}, "Content.1.10"},
        {{"Content.9a", "Content.9"}, "Content.9a"},
        {{"Content.9", "Content.10b"}, "Content.10b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QLatin1String(c.chosen), MainService::ChooseContentFolderName(c.names))
            << c.names.join(',').toStdString();

    // On disk: only sub-folders count, and a missing "Content" is still the fallback.
    MainService* service = MainService::GetInstance();
    service->ChooseContentFolder();
    EXPECT_EQ(install_ + QStringLiteral("/Content"), service->GetContentFolder());
    service->DeleteContentUsageMarker();
    for (const char* name : {"Content", "Content.2", "content.10"})
        QDir().mkpath(install_ + QLatin1Char('/') + QLatin1String(name));
    QFile file(install_ + QStringLiteral("/Content.11"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    service->ChooseContentFolder();
    EXPECT_EQ(install_ + QStringLiteral("/content.10"), service->GetContentFolder());
    EXPECT_EQ(Marker(QStringLiteral("content.10")), service->GetContentUsageMarker());
    EXPECT_TRUE(QFileInfo(Marker(QStringLiteral("content.10"))).isFile());
    service->DeleteContentUsageMarker();
    EXPECT_FALSE(QFile::exists(Marker(QStringLiteral("content.10"))));
}

TEST_F(MainServiceTest, MarkersGoIntoAStickyFolderAndNeverThroughALink)
{
    MainService* service = MainService::GetInstance();
    QDir().mkpath(UsageFolder(QStringLiteral("Content")));
    const QString victim = root_.File(QStringLiteral("victim"));
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep");
    file.close();
    ASSERT_TRUE(QFile::link(victim, Marker(QStringLiteral("Content"))));

    service->ChooseContentFolder();
    struct stat st;
    ASSERT_EQ(0, ::stat(QFile::encodeName(UsageFolder(QStringLiteral("Content"))).constData(), &st));
    EXPECT_EQ(01777u, st.st_mode & 07777u);
    EXPECT_TRUE(log_.Text().contains(QLatin1String("Failed to create content-usage file: ")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ("keep", file.readAll());
    // The folder is chosen all the same.
    EXPECT_EQ(install_ + QStringLiteral("/Content"), service->GetContentFolder());
}

TEST_F(MainServiceTest, ContentRefreshMarksTheNewFolderBeforeReleasingTheOld)
{
    QDir().mkpath(install_ + QStringLiteral("/Content.1"));
    Start();
    MainService* service = MainService::GetInstance();
    ASSERT_TRUE(QFile::exists(Marker(QStringLiteral("Content.1"))));

    QDir().mkpath(install_ + QStringLiteral("/Content.2"));
    service->NotifyContentUpdated(install_ + QStringLiteral("/Content.2"), QStringList() << QStringLiteral("networks"));
    ServiceTestAccess::Flush(*service);
    EXPECT_EQ(install_ + QStringLiteral("/Content.2"), service->GetContentFolder());
    EXPECT_TRUE(QFile::exists(Marker(QStringLiteral("Content.2"))));
    EXPECT_FALSE(QFile::exists(Marker(QStringLiteral("Content.1"))));

    // Nothing new: the folder and its marker stay.
    service->NotifyContentUpdated(install_ + QStringLiteral("/Content.2"), QStringList());
    ServiceTestAccess::Flush(*service);
    EXPECT_TRUE(QFile::exists(Marker(QStringLiteral("Content.2"))));
}

TEST_F(MainServiceTest, ContentLockHeldElsewhereDelaysTheChoiceOnlyForTheBound)
{
    MainService::SetContentLockTimeout(1);
    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
        System::GlobalCriticalSection lock(QLatin1String(MainService::ContentMutexName));
        lock.Lock();
        held.set_value();
        release.get_future().wait();
        lock.Unlock();
    });
    held.get_future().wait();
    MainService::GetInstance()->ChooseContentFolder();
    release.set_value();
    holder.join();
    // The holder is named: here this very process.
    const QString line =
        QStringLiteral("The content lock was not taken within 1 s (Global\\%1 is held by pid %2 (uid %3)")
            .arg(QLatin1String(MainService::ContentMutexName))
            .arg(::getpid())
            .arg(::geteuid());
    EXPECT_TRUE(log_.Text().contains(line)) << log_.Text().toStdString();
    EXPECT_TRUE(log_.Text().contains(QLatin1String("; going on without it")));
    EXPECT_TRUE(QFile::exists(Marker(QStringLiteral("Content"))));
    MainService::GetInstance()->DeleteContentUsageMarker();
}

TEST_F(MainServiceTest, AGapOfMoreThanTwentySecondsIsAPossibleWakeup)
{
    Platform::Clock::UseSimulated(1000000);
    MainService* service = MainService::GetInstance();
    service->Invoker_DetectPossibleWakeup(); // sets the reference tick
    const QString line = QStringLiteral("MainService: A possible wakeup is detected");
    const int before = log_.Text().count(line);
    Platform::Clock::Advance(20000);
    service->Invoker_DetectPossibleWakeup();
    EXPECT_EQ(before, log_.Text().count(line));
    Platform::Clock::Advance(20001);
    service->Invoker_DetectPossibleWakeup();
    EXPECT_EQ(before + 1, log_.Text().count(line));
}

TEST_F(MainServiceTest, TargetingParametersCarryTheCachedIdentities)
{
    ServiceSettings::SetTargetingCacheValue(QStringLiteral("cached_imsi"), QStringLiteral("250990000000001"));
    ServiceSettings::SetTargetingCacheValue(QStringLiteral("cached_mac"), QStringLiteral("00:11:22:33:44:55"));
    const System::PlainTextProperties properties = MainService::BuildTargetingParameters();
    EXPECT_EQ(QStringLiteral("WIN"), properties.GetString(QStringLiteral("os_name"), QString()));
    EXPECT_EQ(QStringLiteral("2.3.5.4210"), properties.GetString(QStringLiteral("product_version"), QString()));
    EXPECT_EQ(QStringLiteral("250990000000001"), properties.GetString(QStringLiteral("cached_imsi"), QString()));
    EXPECT_EQ(QStringLiteral("00:11:22:33:44:55"), properties.GetString(QStringLiteral("cached_mac"), QString()));
    EXPECT_TRUE(properties.Contains(QStringLiteral("cached_iccid")));
    EXPECT_TRUE(properties.GetString(QStringLiteral("cached_iccid"), QStringLiteral("x")).isEmpty());
}

}

namespace {

TEST_F(MainServiceTest, UpdateStatisticsEventsBecomeOneReportEachWhileInitialised)
{
    const QString folder = Statistics::ServiceStatisticsManager::GetUpdateReportsDirectory();
    auto reports = [&] { return QDir(folder).entryList(QDir::Files).size(); };
    QMap<QString, QVariant> properties;
    properties.insert(QStringLiteral("Count"), 0);

    ServiceFacade::Initialize();
    ServiceFacade::Initialize();
    ServiceFacade::StatisticsEvent().Raise(QStringLiteral("LocalRegistryChange"), properties);
    EXPECT_EQ(1, reports());
    ServiceFacade::Dispose();
    ServiceFacade::StatisticsEvent().Raise(QStringLiteral("LocalRegistryChange"), properties);
    EXPECT_EQ(1, reports());
}

}
