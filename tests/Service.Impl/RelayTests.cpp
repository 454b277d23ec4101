#include "RelayTestSupport.h"

#include "Network/MessageManager.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"
#include "Network/NetworkProfileManager.h"
#include "Scripting/CoreJsPluginManager.h"
#include "Scripting/ServiceApplicationProxy.h"
#include "Statistics/ServiceStatisticsManager.h"

#include "Platform/Clock.h"
#include "Platform/Sessions.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <thread>

#include <unistd.h>

using namespace Tovik;
using namespace Tovik::Network;

namespace {

QSharedPointer<Message> DeviceSms(const QString& id)
{
    QSharedPointer<Message> sms(new Messages::IncomingSimpleSmsMessage());
    sms->SetMessageId(id);
    sms->SetDeviceId(QStringLiteral("SM:3"));
    sms->SetAddress(QStringLiteral("+10000000001"));
    // Each its own text: one modem message read twice is stored once.
    sms->SetContent(QStringLiteral("hello from ") + id);
    sms->SetUnread(true);
    return sms;
}

// What a fresh store reads back from the service's message file.
QStringList StoredMessageIds(const QString& install)
{
    MessageManager store;
    store.Load(install + QStringLiteral("/Messages.bin"));
    QStringList ids;
    for (const QSharedPointer<Message>& message : store.GetMessages())
        ids << message->GetMessageId() + (message->IsUnread() ? QStringLiteral(" unread") : QString());
    return ids;
}

}

// The requests reach the modem unchanged and in order; the log shows each secret only as stars.
TEST_F(RelayTest, SimRequestsReachTheModemInOrderWithTheSecretsMasked)
{
    const std::unique_ptr<PipeClient> client = Connect(
        {QStringLiteral("EnterDevicePassword:s:73915064"), QStringLiteral("ChangeDevicePassword:ss:73915064:28461937"),
            QStringLiteral("ResetDevicePassword:ss:51739264:28461937"), QStringLiteral("EnterDevicePassword:s:")});
    // The once-a-second statistics tick also notes its tries refresh: only the requests count here.
    const auto requests = [this] {
        QStringList entries = journal_.Entries();
        entries.removeAll(QStringLiteral("TriesRefreshed"));
        return entries;
    };
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("EnterPassword ")));
    EXPECT_EQ((QStringList{"EnterPassword 73915064", "ChangePassword 73915064 28461937",
                  "ResetPassword 51739264 28461937", "EnterPassword "}),
        requests());

    const QString log = Log();
    for (const char* secret : {"73915064", "28461937", "51739264"})
        EXPECT_FALSE(log.contains(QLatin1String(secret))) << secret;
    EXPECT_TRUE(log.contains(QStringLiteral("MainService::Invoker_EnterDevicePassword(password = ********)")));
    EXPECT_TRUE(log.contains(
        QStringLiteral("MainService::Invoker_ChangeDevicePassword(oldPassword = ********, newPassword = ********)")));
    EXPECT_TRUE(log.contains(
        QStringLiteral("MainService::Invoker_ResetDevicePassword(masterPassword = ********, newPassword = ********)")));
    EXPECT_TRUE(log.contains(QStringLiteral("MainService::Invoker_EnterDevicePassword(password = )")));
}

// Each completion, failed or not, sends the refreshed statistics first and then its result.
TEST_F(RelayTest, CompletionsSendTheRefreshedStatisticsBeforeTheResult)
{
    const std::unique_ptr<PipeClient> client = Connect();
    RecordingModem* modem = Modem();
    modem->OnEnterPasswordCompleted(false);
    modem->OnChangePasswordCompleted(true);
    modem->OnEnterCardUnlockCodeCompleted(true);
    ASSERT_TRUE(client->WaitForCalls(QStringLiteral("ProcessEnterDeviceCardUnlockCode")))
        << client->Lines().join('\n').toStdString();

    QStringList relayed;
    for (const QString& call : client->Calls())
        if (call.startsWith(QLatin1String("Process")) || call == QLatin1String("SetNetworkStatisticsMain"))
            relayed << call;
    // The connection state machine also pushes statistics; each result comes right after one.
    const QStringList results = relayed.filter(QRegularExpression(QStringLiteral("^Process")));
    EXPECT_EQ((QStringList{"ProcessEnterDevicePasswordFailed", "ProcessChangeDevicePasswordSucceeded",
                  "ProcessEnterDeviceCardUnlockCodeSucceeded"}),
        results);
    for (const QString& result : results)
        EXPECT_EQ(QStringLiteral("SetNetworkStatisticsMain"), relayed.value(relayed.indexOf(result) - 1))
            << result.toStdString();
    // The once-a-second statistics tick refreshes the tries too.
    EXPECT_GE(journal_.Entries().count(QStringLiteral("TriesRefreshed")), 3);
}

namespace {

// The service on the manual clock, so that the save delay of the user's changes passes only when
// the test moves the clock.
class UserChangeSaveTest : public RelayTest
{
protected:
    void SetUp() override
    {
        Platform::Clock::UseSimulated(1000000);
        RelayTest::SetUp();
    }
    void TearDown() override
    {
        RelayTest::TearDown();
        Platform::Clock::UseMachine();
    }
    // The save timer is armed on the service thread, some time after the change: the clock is
    // moved on by the delay until the file shows the ids.
    bool SaveDelayPassesUntilStored(const QStringList& ids) const
    {
        for (int i = 0; i < 1000; ++i) {
            Platform::Clock::Advance(MainService::MessageSaveDelayMs);
            if (StoredMessageIds(install_) == ids)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

}

// Every change of the store reaches the client at once. A new message is in the file before that;
// the user's read marks and removals are written together once the save delay has passed, and at
// the latest when the service stops.
TEST_F(UserChangeSaveTest, NewMessagesAreSavedAtOnceAndTheUsersChangesTogether)
{
    const std::unique_ptr<PipeClient> client = Connect();
    std::shared_ptr<MessageManager> store = ServiceFacade::GetMessageManager();

    for (const char* id : {"m1", "m2", "m3"})
        store->AddMessage(DeviceSms(QLatin1String(id)));
    EXPECT_EQ((QStringList{"m1 unread", "m2 unread", "m3 unread"}), StoredMessageIds(install_));
    store->UpdateMessageUnread(QStringLiteral("m1"), false);
    store->RemoveMessage(QStringLiteral("m2"));
    ASSERT_TRUE(client->WaitForCalls(QStringLiteral("ProcessNetworkMessageRemoved")));
    EXPECT_EQ((QStringList{"ProcessNetworkMessageAdded", "ProcessNetworkMessageAdded", "ProcessNetworkMessageAdded",
                  "ProcessNetworkMessageUpdated", "ProcessNetworkMessageRemoved m2"}),
        client->Calls(QStringLiteral("ProcessNetworkMessage")));
    EXPECT_EQ((QStringList{"m1 unread", "m2 unread", "m3 unread"}), StoredMessageIds(install_));

    EXPECT_TRUE(SaveDelayPassesUntilStored({"m1", "m3 unread"})) << StoredMessageIds(install_).join(' ').toStdString();
    // The message was in the modem's memory: removing it asks the modem to delete it there.
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("DeleteMessageFromCache m2")));

    store->UpdateMessageUnread(QStringLiteral("m3"), false);
    store.reset(); // the stop waits for every user of the store to let go
    MainService::GetInstance()->StopOnOwnInvoker();
    started_ = false;
    EXPECT_EQ((QStringList{"m1", "m3"}), StoredMessageIds(install_));
}

// A device's message the disk refused is saved for again on its own, with nothing else changing
// the store: a moment later, then every MessageSaveRetryMs until a save holds it and the modem may
// let it go.
TEST_F(UserChangeSaveTest, AMessageTheDiskRefusedIsSavedForAgainUntilTheModemMayLetItGo)
{
    const std::unique_ptr<PipeClient> client = Connect();
    const QString file = install_ + QStringLiteral("/Messages.bin");
    const auto refused = [this] { return Log().count(QStringLiteral("MessageManager: could not save")); };
    const auto receive = [this, &client](const QString& id, int added) {
        Modem()->OnMessageReceived(DeviceSms(id),
            MessageReceipt([this, id] { journal_.Add(QStringLiteral("Released ") + id); }));
        ASSERT_TRUE(client->WaitForCalls(QStringLiteral("ProcessNetworkMessageAdded"), added));
        // The report is handled on the modem's thread: a call run there after it has seen it through.
        Modem()->RefreshDeviceState();
    };
    const auto released = [this](const QString& id) {
        return journal_.Entries().contains(QStringLiteral("Released ") + id);
    };
    // Moves the clock in steps of the save delay until `done`, each step waiting a moment for the
    // release of `id`; how far the clock moved, or -1.
    const auto advanceUntil = [this](const std::function<bool()>& done, const QString& id, int limitMs) {
        for (int moved = 0; moved <= limitMs; moved += MainService::MessageSaveDelayMs) {
            if (done())
                return moved;
            Platform::Clock::Advance(MainService::MessageSaveDelayMs);
            journal_.WaitFor(QStringLiteral("Released ") + id, 20);
        }
        return -1;
    };

    // No save can put its file in place of a folder; the folder goes once the message is shown.
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkdir(file));
    receive(QStringLiteral("r1"), 1);
    EXPECT_FALSE(released(QStringLiteral("r1")));
    ASSERT_TRUE(QDir().rmdir(file));
    const int first = advanceUntil(
        [&] { return released(QStringLiteral("r1")); }, QStringLiteral("r1"), 20 * MainService::MessageSaveRetryMs);
    EXPECT_GE(first, 0);
    EXPECT_LT(first, MainService::MessageSaveRetryMs);

    // The moment-later save is refused as well: the next try comes on its own.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkdir(file));
    const int before = refused();
    receive(QStringLiteral("r2"), 2);
    ASSERT_GE(advanceUntil([&] { return refused() >= before + 2; }, QStringLiteral("r2"), MainService::MessageSaveRetryMs), 0);
    ASSERT_TRUE(QDir().rmdir(file));
    EXPECT_GE(advanceUntil(
        [&] { return released(QStringLiteral("r2")); }, QStringLiteral("r2"), 20 * MainService::MessageSaveRetryMs), 0);
    EXPECT_EQ((QStringList{"r1 unread", "r2 unread"}), StoredMessageIds(install_));
}

// A message the modem reports goes into the store and so to the client and the file.
TEST_F(RelayTest, AReceivedMessageIsStoredAndSent)
{
    const std::unique_ptr<PipeClient> client = Connect();
    Modem()->OnMessageReceived(DeviceSms(QStringLiteral("r1")));
    ASSERT_TRUE(client->WaitForCalls(QStringLiteral("ProcessNetworkMessageAdded")));
    // The report is handled on the modem's thread: a call run there after it has seen it through.
    Modem()->RefreshDeviceState();
    EXPECT_EQ(QStringList{"r1 unread"}, StoredMessageIds(install_));
}

// A message the store could not save is still shown, but stays on the modem until a later save
// holds it: then the modem may delete it.
TEST_F(RelayTest, AReceivedMessageLeavesTheModemOnlyOnceItIsOnDisk)
{
    const std::unique_ptr<PipeClient> client = Connect();
    const QString file = install_ + QStringLiteral("/Messages.bin");
    // No save can put its file in place of a folder.
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkdir(file));
    const auto receipt = [this](const char* id) {
        return MessageReceipt([this, id] { journal_.Add(QStringLiteral("Released %1").arg(QLatin1String(id))); });
    };
    Modem()->OnMessageReceived(DeviceSms(QStringLiteral("r1")), receipt("r1"));
    ASSERT_TRUE(client->WaitForCalls(QStringLiteral("ProcessNetworkMessageAdded")));
    Modem()->RefreshDeviceState();
    EXPECT_EQ(QStringList(), journal_.Entries().filter(QStringLiteral("Released")));

    ASSERT_TRUE(QDir().rmdir(file));
    Modem()->OnMessageReceived(DeviceSms(QStringLiteral("r2")), receipt("r2"));
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("Released r2")));
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("Released r1")));
    EXPECT_EQ((QStringList{"r1 unread", "r2 unread"}), StoredMessageIds(install_));
}

// Battery reports of the current devices only; a network search the modem cannot make is answered
// at once; a selection result of a device that is not the current main device is dropped.
TEST_F(RelayTest, DeviceReportsReachClientsOnlyForCurrentDevices)
{
    const std::unique_ptr<PipeClient> client =
        Connect({QStringLiteral("RetrieveNetworkList"), QStringLiteral("SelectNetwork:u:25001")});
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("StartNetworkSelection 25001")));
    ASSERT_TRUE(client->WaitForCalls(QStringLiteral("ProcessNetworkListRetrievalCompleted")));
    EXPECT_EQ(
        QStringList{"ProcessNetworkListRetrievalCompleted 0 0"}, client->Calls(QStringLiteral("ProcessNetworkList")));

    const std::shared_ptr<DeviceManager> devices = ServiceFacade::GetDeviceManager();
    // Raised as for a device of a kind that is none of the current ones.
    devices->NetworkSelectionCompleted.Raise(DEVICE_KIND_Mbn, false);
    devices->BatteryStatusChanged.Raise(DEVICE_KIND_Mbn, false, 5);
    Modem()->OnBatteryStatusChanged(true, 42);
    Modem()->OnNetworkSelectionCompleted(true);
    ASSERT_TRUE(client->WaitForCalls(QStringLiteral("ProcessNetworkSelectionCompleted")));
    ASSERT_TRUE(client->WaitForCalls(QStringLiteral("SetBatteryStatus")));
    EXPECT_EQ(QStringList{"SetBatteryStatus 1 42"}, client->Calls(QStringLiteral("SetBatteryStatus")));
    EXPECT_EQ(
        QStringList{"ProcessNetworkSelectionCompleted 1"}, client->Calls(QStringLiteral("ProcessNetworkSelection")));
}

// A new profile: the clients get the list and the activation, the store is written and the modem
// holds the active profile. A client cannot store the operator's default as a profile of its own.
TEST_F(RelayTest, AProfileChangeIsSentSavedAndGivenToTheModem)
{
    // The list request is answered after the profile request before it was handled.
    const std::unique_ptr<PipeClient> client =
        Connect({QStringLiteral("AddChangeNetworkProfile:p:auto"), QStringLiteral("RetrieveNetworkList")});
    ASSERT_TRUE(client->WaitForCalls(QStringLiteral("ProcessNetworkListRetrievalCompleted")));
    EXPECT_TRUE(Log().contains(QStringLiteral("AddChangeNetworkProfile refused for the operator's default profile")));
    const std::shared_ptr<NetworkProfileManager> profiles = NetworkProfileComponent::GetManager();
    ASSERT_TRUE(profiles);
    NetworkProfile profile(QStringLiteral("{work}"));
    profile.SetName(QStringLiteral("Work"));
    profile.SetApn(QStringLiteral("work.example"));
    profiles->AddChangeNetworkProfile(profile);

    ASSERT_TRUE(client->WaitForCalls(QStringLiteral("NotifyNetworkProfileActivated {work}")));
    // The handshake's state push carries the profiles too; the change's own calls come after it.
    const QStringList lines = client->Lines();
    QStringList changed;
    for (int i = lines.indexOf(QStringLiteral("RESULT InitializeConnection")) + 1; i > 0 && i < lines.size(); ++i)
        if (lines[i].startsWith(QLatin1String("CALL NotifyNetworkProfile")))
            changed << lines[i].mid(5);
    EXPECT_EQ((QStringList{"NotifyNetworkProfileListUpdated", "NotifyNetworkProfileActivated {work}"}), changed);
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("Profile {work}")));

    NetworkProfileManager reloaded;
    reloaded.Load(QString(), install_ + QStringLiteral("/NetworkProfiles.bin"));
    EXPECT_EQ(QStringLiteral("{work}"), reloaded.GetActiveProfileId());
    EXPECT_EQ(QStringLiteral("work.example"), reloaded.GetProfile(QStringLiteral("{work}")).GetApn());
}

// New identities of the current main device reach the clients and the scripts' "Application".
TEST_F(RelayTest, DeviceInformationOfTheMainDeviceReachesClientsAndScripts)
{
    const std::unique_ptr<PipeClient> client = Connect();
    const std::shared_ptr<Scripting::CoreJsPluginManager> plugins = CoreJsPluginComponent::GetManager();
    ASSERT_TRUE(plugins);
    // Held by the connection too: the signal may come again while the service stops.
    const std::shared_ptr<Journal> changed = std::make_shared<Journal>();
    QObject::connect(plugins->GetApplication(), &Scripting::ServiceApplicationProxy::deviceInfoChanged,
        [changed] { changed->Add(QStringLiteral("changed")); });
    const int before = client->Calls(QStringLiteral("SetDeviceInfoMain")).size();

    DeviceInfo info = Modem()->GetDeviceInfo();
    info.SetImsi(QStringLiteral("001010123456789"));
    Modem()->SetDeviceInfo(info);
    Modem()->OnDeviceInfoChanged();
    ASSERT_TRUE(changed->WaitFor(QStringLiteral("changed")));
    EXPECT_EQ(QStringLiteral("001010123456789"),
        plugins->GetApplication()->getDeviceInfo().value(QStringLiteral("IMSI")).toString());
    EXPECT_TRUE(client->WaitForCalls(QStringLiteral("SetDeviceInfoMain"), before + 1));
}

// Every address of the main device is stored and pushed; only a routable one makes the statistics
// ping the device's gateway.
TEST_F(RelayTest, AnAddressIsPushedAndOnlyARoutableOneSetsThePingTarget)
{
    const std::unique_ptr<PipeClient> client = Connect();
    const int before = client->Calls(QStringLiteral("SetNetworkStatisticsMain")).size();
    Modem()->OnIpAddressChanged(QStringLiteral("169.254.10.1"));
    Modem()->OnIpAddressChanged(QStringLiteral("10.64.64.65"));
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("RetrieveDefaultGateway")));
    // The reports are worked in order: the link-local one asked for nothing before this.
    EXPECT_EQ(1, journal_.Entries().count(QStringLiteral("RetrieveDefaultGateway")));
    EXPECT_TRUE(client->WaitForCalls(QStringLiteral("SetNetworkStatisticsMain"), before + 2));
}

// Any user's client counts its own use, but only a record in the client's form is kept: an
// installation id that is a GUID and a locale name, each short. The rest is refused with one log
// line, and the connection goes on.
TEST_F(RelayTest, UsageRecordsAreKeptOnlyInTheClientsForm)
{
    const QString id = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    struct Case
    {
        QString installationId, language;
        bool kept;
    };
    const Case cases[] = {
        {id, QStringLiteral("en_US"), true},
        {id.toUpper(), QStringLiteral("es_419"), true},
        {QString(4096, QLatin1Char('x')), QStringLiteral("en_US"), false},
        {id, QString(4096, QLatin1Char('r')), false},
        {QLatin1Char('{') + id + QLatin1Char('}'), QStringLiteral("ru_RU"), false},
        {id.left(35) + QLatin1Char('g'), QStringLiteral("ru_RU"), false},
        {id, QStringLiteral("ru_RU.UTF-8"), false},
        {id, QStringLiteral("<b>ru</b>"), false},
        {QString(), QString(), false},
        // Last: what the user's total keeps.
        {id, QStringLiteral("ru_RU"), true},
    };
    QStringList operations;
    int kept = 0;
    for (const Case& c : cases) {
        operations << QStringLiteral("UpdateVozidStatistics:v:") + c.installationId + QLatin1Char(';') + c.language;
        kept += c.kept ? 1 : 0;
    }
    // A connection's operations run in order: its settings broadcast comes after all of them.
    operations << QStringLiteral("SetAutoConnect:b:1");
    const std::unique_ptr<PipeClient> client = Connect(operations);
    ASSERT_TRUE(client->WaitForCalls(QStringLiteral("SetSettings 1"))) << client->Lines().join('\n').toStdString();

    const std::shared_ptr<Statistics::ServiceStatisticsManager> statistics = ServiceFacade::GetStatisticsManager();
    ASSERT_TRUE(statistics);
    const auto users = statistics->GetRawStatistics().Users;
    ASSERT_EQ(users.keys(), QStringList{Platform::Sessions::UserSid(::geteuid())});
    const Statistics::VozidRawStatistics& total = users.first();
    EXPECT_EQ(total.OpenCount_MainWindowFromShortcut, kept);
    EXPECT_EQ(total.UserInstallationId, id);
    EXPECT_EQ(total.CurrentLanguage, QStringLiteral("ru_RU"));
    EXPECT_EQ(Log().count(QStringLiteral("VozidProxy: UpdateVozidStatistics refused for user ")), 1);
    EXPECT_FALSE(client->Lines().contains(QStringLiteral("CLOSED")));
}
