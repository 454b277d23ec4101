// The vendor-SDK device end to end: its own interface, the SDK libraries it binds at run time,
// HTTP, and the loopback modem simulator. The SDK libraries stay resident for the whole process
// (as in the service); each case attaches and detaches them again.
#include "SdkTestRoot.h"

#include "FakeDevice.h"
#include "ModemDevice.h"

#include "Network/Messages/IncomingIncompleteSmsMessage.h"
#include "Network/Messages/IncomingUssdMessage.h"
#include "Network/Messages/OutgoingSmsMessage.h"
#include "Network/Messages/OutgoingUssdMessage.h"
#include "Network/Private/DeviceFactories.h"
#include "Network/Private/DravoApi/DravoApiDevice.h"
#include "Platform/Clock.h"
#include "System/Logger.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>
#include <iostream>

using namespace Tovik::Network;
using Tovik::Network::Private::DravoApiDevice;
using Lunetra::Simulators::ModemDevice;

namespace {

class Resident : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_NE(dlopen(MODEMSDK_PATH, RTLD_NOW), nullptr) << dlerror();
        ASSERT_NE(dlopen(MODEMSDKDEVICES_PATH, RTLD_NOW), nullptr) << dlerror();
    }
};

const auto* const kRoot = ::testing::AddGlobalTestEnvironment(new SdkTest::Environment);
const auto* const kResident = ::testing::AddGlobalTestEnvironment(new Resident);

QString Text(const std::string& s) { return QString::fromStdString(s); }

class DravoApiDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        logFile_ = Text(SdkTest::root()) + QStringLiteral("/device.log");
        QFile::remove(logFile_);
        Tovik::System::Logger::GetInstance()->SetFilename(logFile_);
        Tovik::System::Logger::GetInstance()->SetLogEnabled(true);
        Platform::Clock::UseManual(5000000);
        sim_ = std::make_shared<ModemDevice>();
        auto sim = sim_;
        SdkTest::modem().setHandler([sim](const Lunetra::Simulators::HttpModem::Request& r) { return sim->answer(r); });
        SdkTest::writeConfig("WriteLog=1\nSdkType=2\n");
        DravoApiDevice::SetLibraryFolder(QString());
    }

    void TearDown() override
    {
        if (device_) {
            device_->Deinitialize();
            delete device_;
        }
        SdkTest::modem().setHandler(nullptr);
        if (HasFailure())
            std::cerr << Log().toStdString() << journal_.Entries().join(QStringLiteral("\n")).toStdString() << "\n";
        Platform::Clock::UseReal();
        Tovik::System::Logger::GetInstance()->SetLogEnabled(false);
    }

    void Create()
    {
        device_ = static_cast<DravoApiDevice*>(DravoApiDevice::CreateInstance(nullptr));
        subscriptions_.On(device_->DeviceStateChanged, [this](DEVICE_KIND, DEVICE_STATE s) { Note("State %1", s); });
        subscriptions_.On(device_->ScanningSucceeded, [this](DEVICE_KIND, QString name, QString station, int, int strength,
                                                            double, int, int) {
            journal_.Add(QStringLiteral("ScanningSucceeded %1 %2 %3").arg(name, station).arg(strength));
        });
        subscriptions_.On(device_->ScanningFailed, [this](DEVICE_KIND) { journal_.Add(QStringLiteral("ScanningFailed")); });
        subscriptions_.On(device_->ConnectionFailed, [this](DEVICE_KIND, QString p) { journal_.Add("ConnectionFailed " + p); });
        subscriptions_.On(device_->EnterPasswordCompleted, [this](DEVICE_KIND, bool ok) { Note("EnterPassword %1", ok); });
        subscriptions_.On(device_->EnablePasswordCompleted, [this](DEVICE_KIND, bool ok) { Note("EnablePassword %1", ok); });
        subscriptions_.On(device_->DisablePasswordCompleted, [this](DEVICE_KIND, bool ok) { Note("DisablePassword %1", ok); });
        subscriptions_.On(device_->MessageSendingStarted, [this](DEVICE_KIND, Device::MessagePointer m) {
            journal_.Add("SendingStarted " + m->GetMessageId());
        });
        subscriptions_.On(device_->MessageSendingSucceeded, [this](DEVICE_KIND, QString id, int) { journal_.Add("Sent " + id); });
        subscriptions_.On(device_->MessageSendingFailed, [this](DEVICE_KIND, QString id, int code) {
            journal_.Add(QStringLiteral("SendingFailed %1 %2").arg(id).arg(code));
        });
        subscriptions_.On(device_->MessageReceived, [this](DEVICE_KIND, Device::MessagePointer m) {
            std::lock_guard<std::mutex> guard(lock_);
            received_ << m;
            journal_.Add(QStringLiteral("Received %1 %2").arg(int(m->GetKind())).arg(m->GetContent()));
        });
        subscriptions_.On(device_->NetworkListRetrievalCompleted, [this](DEVICE_KIND, bool ok, Device::NetworkMap map) {
            std::lock_guard<std::mutex> guard(lock_);
            networks_ = map;
            Note("NetworkList %1", ok);
        });
    }

    void Attach()
    {
        Create();
        device_->Initialize();
        ASSERT_TRUE(device_->IsInitialized());
        device_->Start();
    }

    void Note(const char* format, int value) { journal_.Add(QString::fromLatin1(format).arg(value)); }

    // One round of the device's poll.
    void Poll() { Platform::Clock::Advance(1000); }

    // Waits for an event that starts with prefix, without polling.
    bool WaitFor(const QString& prefix, int timeoutMs = 20000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const QStringList entries = journal_.Entries();
            for (const QString& e : entries)
                if (e.startsWith(prefix))
                    return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !journal_.WaitForCount(entries.size() + 1, int(left.count())))
                return false;
        }
    }

    // Polls until an event that starts with prefix is raised (the modem answers over HTTP in real time).
    bool PollUntil(const QString& prefix, int rounds = 20)
    {
        for (int i = 0; i < rounds; ++i) {
            Poll();
            if (WaitFor(prefix, 1500))
                return true;
        }
        return false;
    }

    QStringList Events(const QString& prefix = QString()) const
    {
        QStringList out;
        for (const QString& e : journal_.Entries())
            if (e.startsWith(prefix))
                out << e;
        return out;
    }

    QString Log()
    {
        Tovik::System::Logger::GetInstance()->Flush(5000);
        QFile f(logFile_);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }

    Subscriptions subscriptions_;
    Journal journal_;
    std::mutex lock_;
    QList<Device::MessagePointer> received_;
    Device::NetworkMap networks_;
    std::shared_ptr<ModemDevice> sim_;
    DravoApiDevice* device_ = nullptr;
    QString logFile_;
};

TEST_F(DravoApiDeviceTest, AttachReadsIdentityScansAndCloseOnRemoval)
{
    Attach();
    ASSERT_TRUE(PollUntil(QStringLiteral("State 8")));
    const DeviceInfo info = device_->GetDeviceInfo();
    EXPECT_EQ(info.GetImei(), QStringLiteral("350000000000001"));
    EXPECT_EQ(info.GetImsi(), QStringLiteral("001010000000001"));
    EXPECT_EQ(info.GetIccid(), QStringLiteral("8900100000000000001"));
    EXPECT_FALSE(info.GetModelName().isEmpty());

    // Found only once the SIM has been usable for 3 s.
    ASSERT_TRUE(PollUntil(QStringLiteral("ScanningSucceeded"), 6));
    NetworkStatistics statistics;
    device_->UpdateNetworkStatisticsSignal(statistics);
    device_->UpdateNetworkStatisticsNetworkName(statistics);
    device_->UpdateNetworkStatisticsPasswordProtectionMode(statistics);
    EXPECT_EQ(statistics.GetPasswordProtectionMode(), PASSWORD_PROTECTION_MODE_Disabled);

    SdkTest::writeAdapters("");
    ASSERT_TRUE(PollUntil(QStringLiteral("State 0")));
    const QStringList states = Events(QStringLiteral("State"));
    EXPECT_EQ(states, (QStringList{"State 8", "State 0"}));
    EXPECT_EQ(device_->GetDeviceInfo().GetImsi(), QString());
    SdkTest::writeAdapters("127.0.0.1");
}

}
