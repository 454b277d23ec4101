#include "ServiceProgramFixture.h"

#include "Network/Messages/OutgoingSmsMessage.h"
#include "System/Lock.h"
#include "System/RegistryUtils.h"

#include "Platform/Paths.h"

#include <QProcess>
#include <QRegularExpression>

#include <signal.h>

using namespace Tovik;
using namespace Tovik::Network;
using Tovik::Communication::ServiceEvents;
using Tovik::Communication::ServiceProxy;

// The handshake brings the service's whole state into the properties and the events.
TEST_F(ServiceProgramTest, HandshakeBringsTheServiceState)
{
    StartService();
    ASSERT_TRUE(ConnectWithinTimeout());
    ASSERT_TRUE(WaitFor([&] { return Property("AppState") == QVariant(3); }));
    ASSERT_TRUE(WaitFor([&] { return events_.Names().contains(QStringLiteral("SetSupportedDevicePaths")); }));
    // No modem: the null device's answers, as the service sends them.
    EXPECT_EQ(Property("MainState"), QVariant(0));
    EXPECT_EQ(Property("IsTurnOffSupported"), QVariant(true));
    EXPECT_EQ(Property("IsLedSupported"), QVariant(false));
    EXPECT_EQ(Property("WifiState"), QVariant(0));
    EXPECT_TRUE(
        Property("InstallationId").toString().contains(QRegularExpression(QStringLiteral("^[0-9a-fA-F-]{36}$"))))
        << Property("InstallationId").toString().toStdString();
    EXPECT_EQ(QString::fromLatin1(Property("IsAutoConnectEnabled").typeName()), QStringLiteral("bool"));
    EXPECT_TRUE(events_.Names().contains(QStringLiteral("NotifyNetworkProfileListUpdated")));
    EXPECT_FALSE(Log().contains(QStringLiteral("Cannot deserialize")));
    EXPECT_FALSE(Log().contains(QStringLiteral(" not found!!!")));
}

// Every operation the client can send is one the service decodes, in the client's order: the
// link survives them all and the settings they carry come back from the service.
TEST_F(ServiceProgramTest, EveryOperationReachesTheService)
{
    StartService();
    ASSERT_TRUE(ConnectWithinTimeout());
    ASSERT_TRUE(WaitFor([&] { return Property("AppState") == QVariant(3); }));
    auto sms = QSharedPointer<Message>(new Messages::OutgoingSmsMessage());
    sms->SetAddress(QStringLiteral("+70001112233"));
    sms->SetContent(QStringLiteral("hello"));
    NetworkProfile profile(QStringLiteral("{6a1c8d0e-0000-4000-8000-000000000001}"));
    profile.SetName(QStringLiteral("Work"));
    profile.SetApn(QStringLiteral("work.apn"));
    const int profileLists = events_.Names().count(QStringLiteral("NotifyNetworkProfileListUpdated"));
    // As the client's usage counting makes it: its installation id and the system locale's name.
    Statistics::VozidRawStatistics usage;
    usage.Init(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"), QStringLiteral("en_US"));
    {
        System::Lock guard(ServiceProxy::SyncRoot);
        ServiceProxy* p = ServiceProxy::GetInstance();
        ASSERT_NE(p, nullptr);
        p->InvokeAsync_ProcessVozidSessionActivated();
        p->InvokeAsync_ProcessVozidSessionDeactivated();
        p->InvokeAsync_SetAutoConnect(true);
        p->InvokeAsync_SetLedTurnedOn(true);
        p->InvokeAsync_StartScanning();
        p->InvokeAsync_StartConnecting();
        p->InvokeAsync_StartDisconnecting();
        p->InvokeAsync_TurnOnDevice();
        p->InvokeAsync_TurnOffDevice();
        p->InvokeAsync_TurnOnWifi();
        p->InvokeAsync_TurnOffWifi();
        p->InvokeAsync_TurnOnFixed();
        p->InvokeAsync_TurnOffFixed();
        p->InvokeAsync_UpdateVozidStatistics(usage);
        p->InvokeAsync_CheckForUpdate();
        p->InvokeAsync_SetSilentUpdate(true);
        p->InvokeAsync_SetPreferWifi(true);
        p->InvokeAsync_DownloadUpdate(true);
        p->InvokeAsync_InstallFirmwareUpdate(true);
        p->InvokeAsync_CancelUpdateOperation();
        p->InvokeAsync_ProcessUpdateInstallUserConfirmation();
        p->InvokeAsync_ProcessUpdateInstallationFailed(false);
        p->InvokeAsync_ProcessExternalFirmwareUpdateInstallationFailed();
        p->InvokeAsync_TryInstallUpdate();
        p->InvokeAsync_LaunchUpdaterFromService(
            QStringLiteral("/nonexistent"), QStringLiteral("setup"), QStringLiteral("/LNTUPDATE"));
        p->InvokeAsync_NotifyUserDiscardsServiceMeter();
        p->InvokeAsync_EnterDevicePassword(QStringLiteral("1111"));
        p->InvokeAsync_ResetDevicePassword(QStringLiteral("12345678"), QStringLiteral("2222"));
        p->InvokeAsync_ChangeDevicePassword(QStringLiteral("1111"), QStringLiteral("2222"));
        p->InvokeAsync_EnableDevicePassword(QStringLiteral("2222"));
        p->InvokeAsync_DisableDevicePassword(QStringLiteral("2222"));
        p->InvokeAsync_EnterDeviceCardUnlockCode(QStringLiteral("12345678"));
        p->InvokeAsync_SetConnectionModePreference(DEVICE_CONNECTION_MODE_PREFERENCE_LtePreferred);
        p->InvokeAsync_SendNetworkMessage(sms);
        p->InvokeAsync_AddNetworkMessage(sms);
        p->InvokeAsync_UpdateNetworkMessageUnread(QStringLiteral("m1"), false);
        p->InvokeAsync_UpdateNetworkMessage(sms);
        p->InvokeAsync_RemoveNetworkMessage(QStringLiteral("m1"));
        p->InvokeAsync_RefreshBalance();
        p->InvokeAsync_AddChangeNetworkProfile(profile);
        p->InvokeAsync_ActivateNetworkProfile(profile.GetId());
        p->InvokeAsync_RemoveNetworkProfile(profile.GetId());
        p->InvokeAsync_NotifyPreferredWifiNetworkAccepted(
            QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"));
        p->InvokeAsync_SetFixedPreferredAdapterId(QStringLiteral("eth0"));
        p->InvokeAsync_RetrieveNetworkList();
        p->InvokeAsync_SelectNetwork(25001u);
        p->InvokeAsync_SetAutoNetworkSelection();
    }
    // Answered only when the service has gone through everything before it.
    EXPECT_TRUE(SucceedsOnceCaughtUp([](ServiceProxy& p) { return p.Invoke_SetPreferWifi(false); }));
    EXPECT_TRUE(Connected());

    // The settings as the last operation left them; the one before it had Wi-Fi preferred.
    const auto settings = [this] {
        return QVariantList{Property("IsAutoConnectEnabled"), Property("IsLedEnabled"),
            Property("IsSilentUpdateEnabled"), Property("IsPreferWifiEnabled")};
    };
    ASSERT_TRUE(WaitFor([&] { return settings() == (QVariantList{true, true, true, false}); }));
    ASSERT_TRUE(WaitFor(
        [&] { return events_.Names().count(QStringLiteral("NotifyNetworkProfileListUpdated")) >= profileLists + 2; }));
    const QString log = ServiceLog().Text();
    for (const char* fault :
        {"not found!!!", "Cannot deserialize", "before InitializeConnection", " refused for user "})
        EXPECT_FALSE(log.contains(QLatin1String(fault))) << fault;
    EXPECT_FALSE(Log().contains(QStringLiteral("Cannot deserialize")));
}

// A service that dies shows as stopped; the client's attempts find it again when it is back.
TEST_F(ServiceProgramTest, ServiceKilledAndRestarted)
{
    StartService();
    ASSERT_TRUE(ConnectWithinTimeout());
    ASSERT_TRUE(WaitFor([&] { return Property("AppState") == QVariant(3); }));
    const QVariant installation = Property("InstallationId");

    service_.kill();
    service_.waitForFinished(30000);
    ASSERT_TRUE(WaitFor([&] { return !Connected(); }));
    ASSERT_TRUE(WaitFor([&] { return Property("AppState") == QVariant(1); }));
    EXPECT_EQ(Property("MainState"), QVariant(0));
    EXPECT_EQ(Property("InstallationId"), installation);
    ServiceProxy::TryConnect(false);
    EXPECT_FALSE(Connected());

    StartService();
    ASSERT_TRUE(ConnectWithinTimeout());
    ASSERT_TRUE(WaitFor([&] { return Property("AppState") == QVariant(3); }));
    EXPECT_EQ(Property("InstallationId"), installation);
}

// The service's broadcasts keep coming while the client drops and makes its link.
TEST_F(ServiceProgramTest, BroadcastsWhileTheClientReconnects)
{
    StartService();
    for (int round = 0; round < 6; ++round) {
        ASSERT_TRUE(ConnectWithinTimeout());
        {
            System::Lock guard(ServiceProxy::SyncRoot);
            if (ServiceProxy* p = ServiceProxy::GetInstance())
                for (int i = 0; i < 100; ++i)
                    p->InvokeAsync_SetLedTurnedOn(i % 2 == 0);
        }
        QCoreApplication::processEvents();
        ServiceProxy::TryDisconnect();
    }
    ASSERT_TRUE(ConnectWithinTimeout());
    ASSERT_TRUE(WaitFor([&] { return Property("AppState") == QVariant(3); }));
    EXPECT_TRUE(SucceedsOnceCaughtUp([](ServiceProxy& p) { return p.Invoke_SetLedTurnedOn(true); }));
    ASSERT_TRUE(WaitFor([&] { return Property("IsLedEnabled") == QVariant(true); }));
}

// A modem behind the service: its identity, state and figures reach the properties, and the PIN
// the client sends is the one the modem checks.
TEST_F(EmulatedDeviceProgramTest, ModemStateAndPinThroughTheService)
{
    StartService();
    ASSERT_TRUE(ConnectWithinTimeout());
    ASSERT_TRUE(WaitForMainState(STATE_PasswordRequired)) << emulator_.Text().toStdString();
    EXPECT_EQ(Property("AppState"), QVariant(3));
    // The modem's identity comes with its own report, which may follow the state.
    EXPECT_TRUE(WaitFor([&] { return !Property("Imei").toString().isEmpty(); }));
    EXPECT_FALSE(Property("ModelName").toString().isEmpty());

    SendPassword(QStringLiteral("0000"));
    ASSERT_TRUE(WaitFor([&] { return events_.Names().contains(QStringLiteral("ProcessEnterDevicePasswordFailed")); }));
    EXPECT_EQ(Property("MainState"), QVariant(int(STATE_PasswordRequired)));

    SendPassword(QStringLiteral("6284"));
    ASSERT_TRUE(
        WaitFor([&] { return events_.Names().contains(QStringLiteral("ProcessEnterDevicePasswordSucceeded")); }));
    ASSERT_TRUE(WaitForMainState(STATE_ReadyToConnect)) << emulator_.Text().toStdString();
    ASSERT_TRUE(WaitFor([&] { return Property("NetworkName").toString() == QStringLiteral("Emulated Operator"); }));
    EXPECT_EQ(Property("NetworkTechnology"), QVariant(int(NETWORK_TECHNOLOGY_Lte)));
    EXPECT_TRUE(properties_->HasProperty(QStringLiteral("SignalStrength")));

    // Reports with lists, maps and messages, decoded as the service encodes them.
    auto sms = QSharedPointer<Message>(new Messages::OutgoingSmsMessage());
    sms->SetAddress(QStringLiteral("+70001112233"));
    sms->SetContent(QStringLiteral("hello"));
    {
        System::Lock guard(ServiceProxy::SyncRoot);
        ServiceProxy* proxy = ServiceProxy::GetInstance();
        ASSERT_NE(proxy, nullptr);
        proxy->InvokeAsync_RetrieveNetworkList();
        proxy->InvokeAsync_SendNetworkMessage(sms);
        proxy->InvokeAsync_RefreshBalance();
    }
    for (const char* name : {"ProcessNetworkListRetrievalCompleted", "ProcessNetworkMessageAdded"})
        EXPECT_TRUE(WaitFor([&] { return events_.Names().contains(QLatin1String(name)); }))
            << name << "\n"
            << events_.Names().join(QLatin1Char(' ')).toStdString();
    // The balance request is answered one way or the other.
    EXPECT_TRUE(WaitFor([&] {
        return !Property("Balance").toString().isEmpty()
            || events_.Names().contains(QStringLiteral("ProcessBalanceRequestFailed"));
    })) << events_.Names().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(Log().contains(QStringLiteral("Cannot deserialize")));
}
