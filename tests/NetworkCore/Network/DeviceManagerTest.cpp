#include "FakeDevice.h"

#include "../../BaseLibrary/LoggedTest.h"

#include "Network/DeviceManager.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"
#include "Network/Private/NullDevice.h"

#include <gtest/gtest.h>

using namespace Tovik::Network;

namespace {

int thresholdCalls = 0;

SignalThresholds Thresholds(DEVICE_MODEL model)
{
    ++thresholdCalls;
    SignalThresholds t;
    t.signalStrength = -100 - int(model);
    t.signalQuality = int(model);
    return t;
}

class DeviceManagerTest : public LoggedTest
{
protected:
    DeviceManagerTest()
        : backEnds_(&journal_)
        , manager_(DeviceManager::ThresholdsDelegate(&Thresholds))
    {
    }
    void TearDown() override
    {
        if (!stopped_)
            Stop();
        LoggedTest::TearDown();
    }
    void Stop()
    {
        stopped_ = true;
        manager_.Stop();
    }

    Subscriptions subscriptions_;
    Journal journal_;
    FakeBackEnds backEnds_;
    DeviceManager manager_;
    bool stopped_ = false;
};

TEST_F(DeviceManagerTest, RegistersOneDevicePerKindThroughItsBackEnd)
{
    int created = 0;
    Private::DeviceFactories::Register(DEVICE_KIND_ComPort, [this, &created](DeviceManager* manager) -> Device* {
        ++created;
        return new FakeDevice(manager, DEVICE_KIND_ComPort, &journal_);
    });
    manager_.RegisterDevice(DEVICE_KIND_ComPort);
    manager_.RegisterDevice(DEVICE_KIND_ComPort);
    Private::DeviceFactories::Unregister(DEVICE_KIND_ComPort);
    EXPECT_EQ(1, created);
    EXPECT_EQ(QStringList{QStringLiteral("7 Initialize")}, journal_.Entries());

    manager_.RegisterDevice(DEVICE_KIND_Airport); // no back-end on this system
    manager_.RegisterDevice(DEVICE_KIND(15));
    EXPECT_EQ(nullptr, manager_.GetDevice(DEVICE_KIND_Airport));
    EXPECT_EQ(nullptr, manager_.GetDevice(DEVICE_KIND(15)));
    EXPECT_TRUE(Log().contains(QStringLiteral("Unexpected switch value: 15")));

    Device* null = Private::NullDevice::GetInstance();
    EXPECT_EQ(null, manager_.GetDevice(DEVICE_KIND_Null));
    EXPECT_EQ(null, manager_.GetCurrentMainDevice());
    EXPECT_EQ(null, manager_.GetCurrentWifiDevice());
    EXPECT_EQ(null, manager_.GetCurrentFixedDevice());
}

TEST_F(DeviceManagerTest, ReRaisesEveryDeviceEventUnderItsOwnNameWithTheKind)
{
    backEnds_.Add(DEVICE_KIND_HttpBased);
    manager_.RegisterDevice(DEVICE_KIND_HttpBased);
    FakeDevice* device = Fake(manager_, DEVICE_KIND_HttpBased);
    ASSERT_NE(nullptr, device);
    journal_.Clear();

    QStringList seen;
    auto note = [&seen](const char* name, DEVICE_KIND kind, const QString& value) {
        seen << QStringLiteral("%1 %2 %3").arg(QLatin1String(name)).arg(int(kind)).arg(value);
    };
    auto yes = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    subscriptions_.On(manager_.DeviceStateChanged,
        [&](DEVICE_KIND k, DEVICE_STATE s) { note("DeviceStateChanged", k, QString::number(s)); });
    subscriptions_.On(
        manager_.ScanningSucceeded, [&](DEVICE_KIND k, QString n, QString b, int q, int s, double, int, int p) {
            note("ScanningSucceeded", k, QStringLiteral("%1/%2/%3/%4/%5").arg(n, b).arg(q).arg(s).arg(p));
        });
    subscriptions_.On(manager_.ScanningFailed, [&](DEVICE_KIND k) { note("ScanningFailed", k, QString()); });
    subscriptions_.On(manager_.ConnectionFailed, [&](DEVICE_KIND k, QString p) { note("ConnectionFailed", k, p); });
    subscriptions_.On(manager_.IpAddressChanged, [&](DEVICE_KIND k, QString a) { note("IpAddressChanged", k, a); });
    subscriptions_.On(
        manager_.FirmwareUpdateDetected, [&](DEVICE_KIND k) { note("FirmwareUpdateDetected", k, QString()); });
    subscriptions_.On(manager_.FirmwareUpdateDownloading,
        [&](DEVICE_KIND k, int p) { note("FirmwareUpdateDownloading", k, QString::number(p)); });
    subscriptions_.On(manager_.FirmwareUpdateInstalling,
        [&](DEVICE_KIND k, int p) { note("FirmwareUpdateInstalling", k, QString::number(p)); });
    subscriptions_.On(manager_.FirmwareUpdateCompleted,
        [&](DEVICE_KIND k, FIRMWARE_UPDATE_RESULT r) { note("FirmwareUpdateCompleted", k, QString::number(r)); });
    subscriptions_.On(manager_.BatteryStatusChanged,
        [&](DEVICE_KIND k, bool d, int l) { note("BatteryStatusChanged", k, yes(d) + QString::number(l)); });
    subscriptions_.On(manager_.MessageReceived,
        [&](DEVICE_KIND k, MessagePointer m, MessageReceipt) { note("MessageReceived", k, m->GetContent()); });
    subscriptions_.On(manager_.MessageSendingStarted,
        [&](DEVICE_KIND k, MessagePointer m) { note("MessageSendingStarted", k, m->GetContent()); });
    subscriptions_.On(manager_.MessageSendingSucceeded,
        [&](DEVICE_KIND k, QString id, int n) { note("MessageSendingSucceeded", k, id + QString::number(n)); });
    subscriptions_.On(manager_.MessageSendingFailed,
        [&](DEVICE_KIND k, QString id, int e) { note("MessageSendingFailed", k, id + QString::number(e)); });
    subscriptions_.On(
        manager_.EnterPasswordCompleted, [&](DEVICE_KIND k, bool b) { note("EnterPasswordCompleted", k, yes(b)); });
    subscriptions_.On(
        manager_.ResetPasswordCompleted, [&](DEVICE_KIND k, bool b) { note("ResetPasswordCompleted", k, yes(b)); });
    subscriptions_.On(
        manager_.ChangePasswordCompleted, [&](DEVICE_KIND k, bool b) { note("ChangePasswordCompleted", k, yes(b)); });
    subscriptions_.On(
        manager_.EnablePasswordCompleted, [&](DEVICE_KIND k, bool b) { note("EnablePasswordCompleted", k, yes(b)); });
    subscriptions_.On(
        manager_.DisablePasswordCompleted, [&](DEVICE_KIND k, bool b) { note("DisablePasswordCompleted", k, yes(b)); });
    subscriptions_.On(manager_.EnterCardUnlockCodeCompleted,
        [&](DEVICE_KIND k, bool b) { note("EnterCardUnlockCodeCompleted", k, yes(b)); });
    subscriptions_.On(manager_.ConnectionModePreferenceChangeCompleted,
        [&](DEVICE_KIND k, bool b) { note("ConnectionModePreferenceChangeCompleted", k, yes(b)); });
    subscriptions_.On(manager_.DeviceInfoChanged, [&](DEVICE_KIND k) { note("DeviceInfoChanged", k, QString()); });
    subscriptions_.On(manager_.NetworkSelectionCompleted,
        [&](DEVICE_KIND k, bool b) { note("NetworkSelectionCompleted", k, yes(b)); });
    subscriptions_.On(manager_.NetworkListRetrievalCompleted, [&](DEVICE_KIND k, bool b, Device::NetworkMap m) {
        note("NetworkListRetrievalCompleted", k, yes(b) + m.value(7));
    });
    subscriptions_.On(manager_.DeviceMessageCacheInitialized, [&](DEVICE_KIND k, MessageList l, MessageReceipt) {
        note("DeviceMessageCacheInitialized", k, QString::number(l.size()));
    });
    subscriptions_.On(manager_.MessageDeletedFromCache,
        [&](DEVICE_KIND k, MessagePointer m) { note("MessageDeletedFromCache", k, m->GetContent()); });

    auto sms = QSharedPointer<Message>(new Messages::IncomingSimpleSmsMessage());
    sms->SetContent(QStringLiteral("hi"));
    device->OnDeviceStateChanged(DEVICE_STATE_Ready);
    device->TryRaiseOnScanningSucceeded(QStringLiteral("Net"), QStringLiteral("BS"), 20, -70, 1.5, -60, 80);
    device->OnScanningFailed();
    device->OnConnectionFailed(Device::CONNECTING_PHASE_Auth);
    device->OnIpAddressChanged(QStringLiteral("10.0.0.2"));
    device->OnFirmwareUpdateDetected();
    device->OnFirmwareUpdateDownloading(30);
    device->OnFirmwareUpdateInstalling(60);
    device->OnFirmwareUpdateCompleted(FIRMWARE_UPDATE_RESULT(1));
    device->OnBatteryStatusChanged(true, 42);
    device->OnMessageReceived(sms);
    device->OnMessageSendingStarted(sms);
    device->OnMessageSendingSucceeded(QStringLiteral("id"), 5);
    device->OnMessageSendingFailed(QStringLiteral("id"), 500);
    device->OnEnterPasswordCompleted(true);
    device->OnResetPasswordCompleted(false);
    device->OnChangePasswordCompleted(true);
    device->OnEnablePasswordCompleted(false);
    device->OnDisablePasswordCompleted(true);
    device->OnEnterCardUnlockCodeCompleted(false);
    device->OnConnectionModePreferenceChangeCompleted(true);
    device->OnDeviceInfoChanged();
    device->OnNetworkSelectionCompleted(false);
    device->OnNetworkListRetrievalCompleted(true, Device::NetworkMap{{7u, QStringLiteral("Seven")}});
    device->OnDeviceMessageCacheInitialized(MessageList{sms, sms});
    device->OnMessageDeletedFromCache(sms);

    const QStringList expected{"DeviceStateChanged 6 7", "ScanningSucceeded 6 Net/BS/20/-70/80", "ScanningFailed 6 ",
        "ConnectionFailed 6 Auth", "IpAddressChanged 6 10.0.0.2", "FirmwareUpdateDetected 6 ",
        "FirmwareUpdateDownloading 6 30", "FirmwareUpdateInstalling 6 60", "FirmwareUpdateCompleted 6 1",
        "BatteryStatusChanged 6 true42", "MessageReceived 6 hi", "MessageSendingStarted 6 hi",
        "MessageSendingSucceeded 6 id5", "MessageSendingFailed 6 id500", "EnterPasswordCompleted 6 true",
        "ResetPasswordCompleted 6 false", "ChangePasswordCompleted 6 true", "EnablePasswordCompleted 6 false",
        "DisablePasswordCompleted 6 true", "EnterCardUnlockCodeCompleted 6 false",
        "ConnectionModePreferenceChangeCompleted 6 true", "DeviceInfoChanged 6 ", "NetworkSelectionCompleted 6 false",
        "NetworkListRetrievalCompleted 6 trueSeven", "DeviceMessageCacheInitialized 6 2",
        "MessageDeletedFromCache 6 hi"};
    EXPECT_EQ(expected, seen);
}

TEST_F(DeviceManagerTest, AStateChangeOnTheWorkerRunsTheChoiceBeforeItIsReRaised)
{
    backEnds_.Add(DEVICE_KIND_ComPort);
    manager_.RegisterDevice(DEVICE_KIND_ComPort);
    FakeDevice* device = Fake(manager_, DEVICE_KIND_ComPort);
    device->SetDeviceState(DEVICE_STATE_Ready);
    subscriptions_.On(manager_.CurrentMainDeviceChanged,
        [this](DEVICE_KIND kind) { journal_.Add(QStringLiteral("main %1").arg(int(kind))); });
    subscriptions_.On(manager_.DeviceStateChanged, [this](DEVICE_KIND kind, DEVICE_STATE state) {
        journal_.Add(QStringLiteral("state %1 %2").arg(int(kind)).arg(int(state)));
    });
    manager_.Start();
    EXPECT_EQ(manager_.GetDevice(DEVICE_KIND_ComPort), manager_.GetCurrentMainDevice());
    journal_.Clear();

    device->UpdateDeviceState(DEVICE_STATE_Absent); // from this thread: handled on the device's worker
    ASSERT_TRUE(journal_.WaitForCount(3));
    EXPECT_EQ((QStringList{QStringLiteral("main 0"), QStringLiteral("state 7 0"), QStringLiteral("7 Refresh(0)")}),
        journal_.Entries());
    EXPECT_EQ(manager_.GetDevice(DEVICE_KIND_Null), manager_.GetCurrentMainDevice());
}

TEST_F(DeviceManagerTest, StopDeinitialisesAndUnsubscribesEveryDeviceBeforeDeletingAny)
{
    backEnds_.Add(DEVICE_KIND_ComPort);
    backEnds_.Add(DEVICE_KIND_Wlan, false);
    manager_.RegisterDevice(DEVICE_KIND_ComPort);
    manager_.RegisterDevice(DEVICE_KIND_Wlan);
    manager_.Start();
    FakeDevice* com = Fake(manager_, DEVICE_KIND_ComPort);

    int reRaised = 0;
    subscriptions_.On(manager_.ScanningFailed, [&reRaised](DEVICE_KIND) { ++reRaised; });
    // A device that still reports while it goes down, and a sleep arriving meanwhile.
    com->onDeinitialize = [this, com] {
        com->OnScanningFailed();
        manager_.ProcessSleep();
    };
    journal_.Clear();
    Stop();

    EXPECT_EQ(0, reRaised);
    EXPECT_EQ((QStringList{QStringLiteral("7 Deinitialize"), QStringLiteral("8 Deinitialize"),
                  QStringLiteral("7 Delete subscribed=0"), QStringLiteral("8 Delete subscribed=0")}),
        journal_.Entries());
    EXPECT_FALSE(Log().contains(QStringLiteral("DeviceManager::ProcessSleep()")));
    EXPECT_TRUE(Log().contains(QStringLiteral("DeviceManager::SetStopping(value = ")));
    // The null device stays, without this manager's handlers.
    EXPECT_TRUE(Private::NullDevice::GetInstance()->DeviceStateChanged.IsEmpty());
}

TEST_F(DeviceManagerTest, SettingsAndNotificationsReachTheDevicesThatCanTakeThem)
{
    backEnds_.Add(DEVICE_KIND_ComPort);
    backEnds_.Add(DEVICE_KIND_Wlan, false); // not initialised
    backEnds_.Add(DEVICE_KIND_Ethernet);
    manager_.RegisterDevice(DEVICE_KIND_ComPort);
    manager_.RegisterDevice(DEVICE_KIND_Wlan);
    manager_.SetPollingLogEnabled(true); // before Ethernet exists: it never hears of it
    manager_.RegisterDevice(DEVICE_KIND_Ethernet);
    Fake(manager_, DEVICE_KIND_ComPort)->ledSupported = true;
    Fake(manager_, DEVICE_KIND_ComPort)->supportedPaths = QStringList{QStringLiteral("USB\\VID_12d1&PID_14")};
    Fake(manager_, DEVICE_KIND_Wlan)->supportedPaths = QStringList{QStringLiteral("hidden")};
    Fake(manager_, DEVICE_KIND_Ethernet)->supportedPaths = QStringList{QStringLiteral("PCI\\VEN_8086")};

    manager_.SetSupplicantLogEnabled(false);
    manager_.SetConnectionModePreferenceSettings(true, false);
    manager_.UpdateLedModeSettings(true); // not started yet: nobody
    manager_.ProcessGlobalIpAddressChanged();
    manager_.Start();
    manager_.UpdateLedModeSettings(true);
    manager_.ProcessGlobalDeviceInserted(QStringLiteral("USB\\VID_12D1&PID_1506\\1"));
    manager_.ProcessGlobalDeviceRemoved(QStringLiteral("USB\\VID_12D1&PID_1506\\1"));
    manager_.ProcessGlobalIpAddressChanged();
    manager_.ProcessWakeup(18);

    QStringList com, wlan, ethernet;
    for (const QString& entry : journal_.Entries()) {
        if (entry.contains(QStringLiteral("Refresh")) || entry.contains(QStringLiteral("Initialize"))
            || entry.contains(QStringLiteral("Start")))
            continue;
        (entry.startsWith(QStringLiteral("7 "))          ? com
                : entry.startsWith(QStringLiteral("8 ")) ? wlan
                                                         : ethernet)
            << entry.mid(entry.indexOf(QLatin1Char(' ')) + 1);
    }
    EXPECT_EQ(
        (QStringList{"PollingLog(1)", "SupplicantLog(0)", "ModeSettings(1,0)", "Led(1)",
            "Inserted USB\\VID_12D1&PID_1506\\1", "Removed USB\\VID_12D1&PID_1506\\1", "IpChanged", "Wakeup(18)"}),
        com);
    EXPECT_EQ(QStringList(), wlan);
    EXPECT_EQ((QStringList{"SupplicantLog(0)", "ModeSettings(1,0)", "Inserted USB\\VID_12D1&PID_1506\\1",
                  "Removed USB\\VID_12D1&PID_1506\\1", "IpChanged", "Wakeup(18)"}),
        ethernet);
    EXPECT_EQ((QStringList{QStringLiteral("USB\\VID_12d1&PID_14"), QStringLiteral("PCI\\VEN_8086")}),
        manager_.GetSupportedDevicePaths());
}

TEST_F(DeviceManagerTest, PossibleWakeupClearsTheSleepFlagWithoutTheBackEndsWakeup)
{
    backEnds_.Add(DEVICE_KIND_ComPort);
    manager_.RegisterDevice(DEVICE_KIND_ComPort);
    manager_.Start();
    manager_.ProcessSleep();
    FakeDevice* device = Fake(manager_, DEVICE_KIND_ComPort);
    EXPECT_TRUE(device->IsAboutToSleep());
    journal_.Clear();
    manager_.ProcessPossibleWakeup();
    EXPECT_FALSE(device->IsAboutToSleep());
    EXPECT_EQ(QStringList{QStringLiteral("7 Refresh(1)")}, journal_.Entries());
    EXPECT_TRUE(Log().contains(QStringLiteral("DeviceManager::ProcessPossibleWakeup()")));
}

TEST(DeviceManagerThresholdsTest, AskTheDelegateOrFallBackWithAnAssertion)
{
    DeviceManager manager{DeviceManager::ThresholdsDelegate(&Thresholds)};
    thresholdCalls = 0;
    const SignalThresholds huawei = manager.GetSignalThresholds(DEVICE_MODEL_Huawei);
    EXPECT_EQ(1, thresholdCalls);
    EXPECT_EQ(-109, huawei.signalStrength);
    EXPECT_EQ(9, huawei.signalQuality);

    DeviceManager without{DeviceManager::ThresholdsDelegate()};
    const SignalThresholds fallback = without.GetSignalThresholds(DEVICE_MODEL_Huawei);
    EXPECT_EQ(-124, fallback.signalStrength);
    EXPECT_EQ(-11, fallback.signalQuality);
}

}
