/*
 * Drives a real update manager against a local update server, recorded clients and a fake device,
 * and checks what it sends, which state it ends in and what it leaves on disk and in the settings.
 * Tests publish a release, start the manager, call it as a client session would, and then wait for
 * a recorded line or for the worker's queue to run dry before they look at the state. The periodic
 * trigger and the bound on unanswered offers run on a simulated clock, so hours pass without
 * waiting. One test walks through the states with each client call and compares the effects with
 * the manager's own admission table.
 */
#include "UpdateFixture.h"

#include "Update/UpdatesManager.h"

#include "ServiceFacade.h"
#include "ServiceSettings.h"
#include "System/Environment.h"
#include "System/Lock.h"

#include "Platform/Clock.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

using namespace Tovik::Update;
using Tovik::ServiceSettings;

namespace {

// The statistics event is given a plain function, which has no fixture to write to, so its record
// lives at file scope. SetUp empties it, or one test would see the events of another.
std::mutex statisticsLock;
QStringList statistics;

// Keeps just the event names, except that a registry change also carries its count: one changed
// item is recorded as "LocalRegistryChange 1".
void RecordStatistics(const QString& name, const QMap<QString, QVariant>& values)
{
    std::lock_guard<std::mutex> guard(statisticsLock);
    statistics.append(
        name == QLatin1String("LocalRegistryChange") ? name + " " + values.value("Count").toString() : name);
}

// The expected lines below spell these sessions out as text: "5 ..." was sent to kClient and "7
// ..." to kOther. Changing a number here means changing those strings too.
const unsigned int kClient = 5;
const unsigned int kOther = 7;

}

namespace Tovik {
namespace Update {

// Puts a started manager in a state as if an operation of the session had brought it there.
class UpdatesManagerTestAccess
{
public:
    // Writes the three fields under one hold of the manager's lock, so the worker can't see a new
    // state with an old mode or session. Nothing is sent to the client and no work is posted by
    // this.
    static void Put(UpdatesManager& manager, UPDATES_MANAGER_STATE state, UPDATES_MANAGER_MODE mode, unsigned int session)
    {
        System::Lock lock(manager.lock_);
        manager.state_ = state;
        manager.mode_ = mode;
        manager.operationSession_ = session;
    }
    // Held, it keeps the worker from acting on what the holder's calls post.
    static System::CriticalSection& LockOf(UpdatesManager& manager) { return manager.lock_; }
};

}
}

// Holds one manager at a time and the two fakes it talks to. The fakes outlive a restart of the
// manager, so a test that starts several managers in a row clears the recorded calls where it
// needs a fresh list.
class UpdatesManagerTest : public UpdateFixture
{
protected:
    void SetUp() override
    {
        UpdateFixture::SetUp();
        // The interval is in seconds: 100000 is more than 27 hours, so the periodic trigger stays
        // out of the tests that run on the machine's clock. Tests of the trigger set 60 before
        // they start the manager.
        Tovik::System::Settings::SetGlobalDword("UpdateTriggersInterval", 100000);
        ServiceSettings::SetSilentUpdate(false);
        {
            std::lock_guard<std::mutex> guard(statisticsLock);
            statistics.clear();
        }
        Tovik::ServiceFacade::StatisticsEvent() +=
            Tovik::System::Delegate<void(const QString&, const QMap<QString, QVariant>&)>(&RecordStatistics);
    }
    void TearDown() override
    {
        // The manager goes first, while the statistics handler and the base fixture it works
        // against are still there. The pointer is used without a check, so a test has to have
        // started a manager by now.
        manager_->Stop();
        manager_.reset();
        // A delegate built anew from the same function stands for the one added in SetUp. Left
        // subscribed, the handler would be added once more by the next test and record its events
        // twice.
        Tovik::ServiceFacade::StatisticsEvent() -=
            Tovik::System::Delegate<void(const QString&, const QMap<QString, QVariant>&)>(&RecordStatistics);
        UpdateFixture::TearDown();
    }
    void StartManager()
    {
        // A second call builds the new manager before the old one is destroyed by the assignment;
        // tests that restart therefore stop the old one first.
        manager_ = std::make_unique<UpdatesManager>(clients_, device_);
        manager_->Start();
    }
    // An offer to the client of kClient, waiting in PendingUserAnswer.
    void Offer()
    {
        // The release has to be on the server before the check asks for it. The state is read
        // after the result line has arrived, because the check runs on the worker.
        Publish(Release());
        StartManager();
        manager_->CheckForUpdate(kClient, false);
        ASSERT_TRUE(clients_->WaitFor("5 Result UpdateAvailable"));
        ASSERT_EQ(UPDATES_MANAGER_STATE_PendingUserAnswer, manager_->GetState());
    }
    QStringList Statistics()
    {
        std::lock_guard<std::mutex> guard(statisticsLock);
        return statistics;
    }

    std::shared_ptr<RecordingClients> clients_ = std::make_shared<RecordingClients>();
    std::shared_ptr<FakeDevice> device_ = std::make_shared<FakeDevice>();
    std::unique_ptr<UpdatesManager> manager_;
};

TEST_F(UpdatesManagerTest, ManualUpdateIsOfferedDownloadedWithAResumeInstalledAndHandedOver)
{
    Offer();
    // The setup's transfer breaks off after 70000 bytes, so the download has to go on with a
    // request for the range "bytes=70000-", which is looked for among the server's requests below.
    server_.CutNextAfter("/LNT/Setup/LunetraSetup.bin", 70000);
    manager_->DownloadUpdate(false, kClient);
    const QString download = install_ + "/Download";
    // The hand-off is the last line of the operation, so once it is there the earlier ones can be
    // compared without further waits. The closing 1 is the flag that the call comes from the
    // service.
    ASSERT_TRUE(clients_->WaitFor("5 InstallUpdate " + download + " Setup/LunetraSetup.bin /quiet 1"));
    EXPECT_EQ(UPDATES_MANAGER_STATE_Installing, manager_->GetState());

    const QStringList calls = clients_->Calls();
    const QStringList expectedOrder = {"5 Result CheckingUpdate", "5 Result UpdateAvailable",
        "5 Result UpdateDownloading", "5 DownloadProgress 0", "5 DownloadProgress 100",
        "* ContentUpdated " + install_ + "/Content.00000001 Maps", "* LastCheck 0 0   0",
        "5 InstallUpdate " + download + " Setup/LunetraSetup.bin /quiet 1"};
    // Checks order but allows other lines in between, such as further progress values. Each search
    // starts behind the last match. A line that isn't found gives -1, which fails the comparison,
    // and qMax keeps the old position: after a match at 4 the next line is still searched for from
    // 5.
    int at = -1;
    for (const QString& line : expectedOrder) {
        const int found = calls.indexOf(line, at + 1);
        EXPECT_GT(found, at) << line.toStdString() << "\n" << calls.join('\n').toStdString();
        at = qMax(at, found);
    }
    EXPECT_TRUE(server_.Requests().size() > 0);
    bool resumed = false;
    for (const UpdateServer::Request& r : server_.Requests())
        resumed = resumed || r.range == "bytes=70000-";
    EXPECT_TRUE(resumed);

    // The Maps item is put in place by the service itself, in a content folder of its own and in
    // the local registry, while the setup is left to the client.
    QFile data(install_ + "/Content.00000001/Maps/data.txt");
    ASSERT_TRUE(data.open(QIODevice::ReadOnly));
    EXPECT_EQ(QByteArray("maps v2"), data.readAll());
    QFile registry(install_ + "/LocalRegistry.xml");
    ASSERT_TRUE(registry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(registry.readAll().contains("<Id>Maps</Id>"));
    // The whole list is compared, so an extra event or another order fails as well.
    EXPECT_EQ(QStringList({"UpdateCheck", "DownloadCompleted", "LocalRegistryChange 1"}), Statistics());
    EXPECT_FALSE(ServiceSettings::IsLastCheckUpdateAvailable());

    // The setup is with the client; its cancel ends the operation.
    manager_->CancelUpdateOperation(kClient);
    ASSERT_TRUE(clients_->WaitFor("5 Result Canceled"));
    EXPECT_EQ(UPDATES_MANAGER_STATE_Idle, manager_->GetState());
}

TEST_F(UpdatesManagerTest, TamperedPackageIsReportedAndNothingIsInstalled)
{
    Offer();
    // Tampering starts after the offer, so the check has passed on the untouched release and the
    // setup's own verification has to notice the change.
    server_.Tamper("/LNT/Setup/LunetraSetup.bin");
    manager_->DownloadUpdate(false, kClient);
    ASSERT_TRUE(clients_->WaitFor("5 Result SetupFileError"));
    // The operation stays with its client in the state it had before the download, instead of
    // dropping to Idle.
    EXPECT_EQ(UPDATES_MANAGER_STATE_PendingUserAnswer, manager_->GetState());
    EXPECT_TRUE(ServiceSettings::IsLastUpdateCheckFailed());
    // An empty install folder shows two things: the refused download was removed, and the Maps
    // item of the same release wasn't installed either.
    EXPECT_TRUE(Entries(install_).isEmpty()) << Entries(install_).join(',').toStdString();
}

TEST_F(UpdatesManagerTest, TamperedIndexFailsTheManualCheck)
{
    Publish(Release());
    // Here the index itself is altered, before the manager starts, so the operation ends at the
    // check and no offer is made.
    server_.Tamper("/LNT/index2.xml");
    StartManager();
    manager_->CheckForUpdate(kClient, false);
    ASSERT_TRUE(clients_->WaitFor("5 Result UpdateCheckFailed"));
    // A manual check that fails also ends in PendingUserAnswer, not in Idle: the operation still
    // belongs to the session that asked.
    EXPECT_EQ(UPDATES_MANAGER_STATE_PendingUserAnswer, manager_->GetState());
    EXPECT_TRUE(Entries(install_).isEmpty());
}

TEST_F(UpdatesManagerTest, AnswersFromAnotherSessionAreRefused)
{
    Offer();
    clients_->Clear();
    // The operation belongs to session 5 and the calls come from session 7. The text of each entry
    // is what the log has to show after "UpdatesManager: " once its call was refused.
    const struct
    {
        const char* operation;
        std::function<void()> call;
    } answers[] = {
        {"DownloadUpdate()", [&] { manager_->DownloadUpdate(false, kOther); }},
        {"InstallFirmwareUpdate()", [&] { manager_->InstallFirmwareUpdate(false, kOther); }},
        {"CancelUpdateOperation()", [&] { manager_->CancelUpdateOperation(kOther); }},
        {"ProcessUpdateInstallationFailed()", [&] { manager_->ProcessUpdateInstallationFailed(true, kOther); }},
        {"ProcessExternalFirmwareUpdateInstallationFailed()",
            [&] { manager_->ProcessExternalFirmwareUpdateInstallationFailed(kOther); }},
        {"ProcessUpdateInstallUserConfirmation",
            [&] {
                // The name of a waiting setup is there just for this call. It is emptied again so
                // that the checks further down don't find a setup to offer.
                ServiceSettings::SetUpdateFileName("Setup/LunetraSetup.bin");
                manager_->ProcessUpdateInstallUserConfirmation(kOther);
                ServiceSettings::SetUpdateFileName(QString());
            }},
    };
    for (const auto& a : answers) {
        a.call();
        EXPECT_TRUE(Log().contains(QString("UpdatesManager: ") + a.operation)) << a.operation;
        EXPECT_EQ(UPDATES_MANAGER_STATE_PendingUserAnswer, manager_->GetState()) << a.operation;
    }
    EXPECT_TRUE(Log().contains("called for another sessionId_: 5"));
    // While the offer is open, a check from another session and one from its own session get
    // different answers, and neither starts a second operation.
    manager_->CheckForUpdate(kOther, false);
    manager_->CheckForUpdate(kClient, true);
    // The calls were cleared before the loop, so this exact list also proves that the six refused
    // answers sent nothing to any client.
    EXPECT_EQ(QStringList({"7 Result UpdateActiveAnotherVozid", "5 Result UpdateActiveThisVozid"}), clients_->Calls());

    // Rejected: back to Idle, and the operation's session still answers a late cancel.
    manager_->DownloadUpdate(true, kClient);
    // The rejection takes effect within the call, so the state is read without a wait. Its time is
    // stored, and the automatic offers are held back by it.
    EXPECT_EQ(UPDATES_MANAGER_STATE_Idle, manager_->GetState());
    EXPECT_NE(Tovik::System::DateTime::MinValue, ServiceSettings::GetLastUpdateUserRejectedTime());
    manager_->CancelUpdateOperation(kClient);
    EXPECT_TRUE(clients_->WaitFor("5 Result Canceled"));
}

TEST_F(UpdatesManagerTest, FirmwareOfferIsFollowedThroughTheDeviceProgress)
{
    // With silent updates on, the regular release isn't offered to the client, but firmware still
    // is.
    ServiceSettings::SetSilentUpdate(true);
    device_->state.isNull = false;
    device_->state.available = true;
    device_->state.deviceModel = 10;
    device_->state.oldVersion = "1.0";
    device_->state.newVersion = "2.0";
    clients_->active = kClient;
    StartManager();
    // The mobile connection coming up starts an automatic operation, which offers the firmware to
    // the active client (the server has nothing: the check fails quietly).
    manager_->SetWwanConnected(true);
    ASSERT_TRUE(clients_->WaitFor("5 Result FirmwareUpdateAvailable"));
    EXPECT_FALSE(clients_->Calls().contains("5 Result UpdateCheckFailed"));
    EXPECT_EQ(UPDATES_MANAGER_STATE_PendingUserAnswerForFirmware, manager_->GetState());
    // Read as available 1, type 2, versions 1.0 and 2.0, device model 10. It goes to "*" because
    // every client may show the offer, while the question itself goes to session 5.
    EXPECT_TRUE(clients_->Calls().contains("* LastCheck 1 2 1.0 2.0 10"));

    // The answer starts the flash within the call: the device has counted one start and the state
    // has moved on when it returns.
    manager_->InstallFirmwareUpdate(false, kClient);
    EXPECT_EQ(1, device_->starts);
    EXPECT_EQ(UPDATES_MANAGER_STATE_DownloadingFirmware, manager_->GetState());
    for (int percent : {10, 40})
        manager_->DeviceManager_FirmwareUpdateDownloading(Tovik::Network::DEVICE_KIND_Dravo, percent);
    // The next step depends on 40 being the latest progress known. Without this wait the lines for
    // session 9 could be mixed with the progress lines and the exact comparison below would fail.
    ASSERT_TRUE(clients_->WaitFor("* FirmwareProgress 40"));
    // Session 9 appears in the middle of the download and is told where things stand: the current
    // result, the latest progress of 40 rather than the earlier 10, and the last check.
    manager_->ProcessVozidActivation(true, 9);
    manager_->DeviceManager_FirmwareUpdateInstalling(Tovik::Network::DEVICE_KIND_Dravo, 50);
    manager_->DeviceManager_FirmwareUpdateCompleted(
        Tovik::Network::DEVICE_KIND_Dravo, Tovik::Network::FIRMWARE_UPDATE_RESULT_DeviceLostOnInstall);
    ASSERT_TRUE(clients_->WaitFor("* Result FirmwareDeviceLostOnInstall"));
    EXPECT_EQ(UPDATES_MANAGER_STATE_Idle, manager_->GetState());

    QStringList calls = clients_->Calls();
    // Cuts off the offer and what came before it; from the start of the flash on the list has to
    // match line by line. The installing report of 50 adds a result line but no progress line.
    calls = calls.mid(calls.indexOf("* Result FirmwareDownloading"));
    EXPECT_EQ(QStringList({"* Result FirmwareDownloading", "* FirmwareProgress 10", "* FirmwareProgress 40",
                  "9 Result FirmwareDownloading", "9 FirmwareProgress 40", "9 LastCheck 0 0   0",
                  "* Result FirmwareInstalling", "* Result FirmwareDeviceLostOnInstall"}),
        calls);
}

TEST_F(UpdatesManagerTest, FirmwareOfferWithoutTheMobileConnectionNeedsAnExternalUpdater)
{
    // The order of the cases matters. The first ends in Idle, so the second check can start, and
    // the second leaves the firmware offer open for the calls after the loop.
    const struct
    {
        bool external;
        const char* answer;
        UPDATES_MANAGER_STATE state;
    } cases[] = {
        {false, "5 Result FirmwareUpdateAvailableDeviceOff", UPDATES_MANAGER_STATE_Idle},
        {true, "5 Result FirmwareUpdateAvailable", UPDATES_MANAGER_STATE_PendingUserAnswerForFirmware},
    };
    ServiceSettings::SetSilentUpdate(true);
    device_->state = {false, true, false, 10, "1.0", "2.0"};
    StartManager();
    for (const auto& c : cases) {
        clients_->Clear();
        device_->state.external = c.external;
        manager_->CheckForUpdate(kClient, false);
        ASSERT_TRUE(clients_->WaitFor(c.answer)) << c.answer;
        EXPECT_EQ(c.state, manager_->GetState()) << c.answer;
    }
    // The external updater is started in the session that is active, not in the one that answered.
    // The first call comes while nobody is active; with session 7 active, the second call of
    // session 5 gives "7 StartExternal". The state stays open in between, which is why a second
    // answer is possible.
    manager_->InstallFirmwareUpdate(false, kClient);
    clients_->active = kOther;
    manager_->InstallFirmwareUpdate(false, kClient);
    EXPECT_TRUE(clients_->Calls().contains("7 StartExternal flasher --port 3"));
    EXPECT_EQ(UPDATES_MANAGER_STATE_PendingUserAnswerForFirmware, manager_->GetState());
    // The updater program does the flashing in this case, so the device link must not be told to
    // start.
    EXPECT_EQ(0, device_->starts);
}

TEST_F(UpdatesManagerTest, StartForgetsAHandedOverSetupAndRemovesStaleUsageFoldersWithoutFollowingLinks)
{
    const QString usage = Tovik::Update::Private::UpdateLayout::GetContentUsageDirectory();
    // Three usage folders show the rule. Number 2 has a content folder beside it and stays, number
    // 1 has none and goes although it holds a file, and number 9 is a link that goes without its
    // target being touched.
    ASSERT_TRUE(QDir().mkpath(install_ + "/Content.00000002"));
    ASSERT_TRUE(QDir().mkpath(usage + "/Content.00000002"));
    ASSERT_TRUE(QDir().mkpath(usage + "/Content.00000001"));
    // Opening a temporary file object for writing creates the empty file, and its destructor
    // closes it at the end of the statement.
    QFile(usage + "/Content.00000001/Vozid_1").open(QIODevice::WriteOnly);
    const QString outside = root_.File("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    QFile keep(outside + "/keep.txt");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    ASSERT_TRUE(QFile::link(outside, usage + "/Content.00000009"));
    // A setup name together with the permission to clean the download folder is how a setup looks
    // that was handed over before the service stopped.
    ServiceSettings::SetUpdateFileName("Setup/LunetraSetup.bin");
    ServiceSettings::SetDownloadFolderCleanAllowed(true);

    // The checks follow at once, with no wait for the worker, so the clean-up has to be done by
    // the time Start returns.
    StartManager();

    EXPECT_EQ(QStringList({"Content.00000002"}), Entries(usage));
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.txt"));
    EXPECT_TRUE(ServiceSettings::GetUpdateFileName().isEmpty());
}

TEST_F(UpdatesManagerTest, SilentSetupWaitsForTheClientAndIsCheckedAgainBeforeEachHandOff)
{
    ServiceSettings::SetSilentUpdate(true);
    Publish(Release());
    StartManager();
    manager_->SetWwanConnected(true);
    // Nobody is active to take the setup: it waits for a client's check.
    ASSERT_TRUE(clients_->WaitFor("* LastCheck 1 1   0"));
    // A waiting setup doesn't keep the operation open: the manager is Idle, and the setup is
    // remembered through the stored file name and arguments.
    EXPECT_EQ(UPDATES_MANAGER_STATE_Idle, manager_->GetState());
    EXPECT_EQ("Setup/LunetraSetup.bin /quiet", ServiceSettings::GetUpdateFileName());
    EXPECT_TRUE(ServiceSettings::IsLastUpdateCheckFailed());
    EXPECT_TRUE(QFileInfo::exists(install_ + "/Content.00000001/Maps/data.txt"));
    EXPECT_EQ(QStringList({"* ContentUpdated " + install_ + "/Content.00000001 Maps", "* LastCheck 1 1   0"}),
        clients_->Calls())
        << "silent downloads show no progress";

    clients_->Clear();
    // Both calls answer on the calling thread, so the full list is compared without a wait. The
    // check reports the waiting setup and the confirmation hands it over.
    manager_->CheckForUpdate(kClient, false);
    manager_->ProcessUpdateInstallUserConfirmation(kClient);
    const QString download = install_ + "/Download";
    EXPECT_EQ(QStringList({"5 Result UpdateReadyToInstall", "* LastCheck 1 1   0", "* LastCheck 0 0   0",
                  "5 InstallUpdate " + download + " Setup/LunetraSetup.bin /quiet 1"}),
        clients_->Calls());
    EXPECT_EQ(UPDATES_MANAGER_STATE_Installing, manager_->GetState());
    // From the hand-off on the folder may be cleaned; a later start with this flag set forgets the
    // setup.
    EXPECT_TRUE(ServiceSettings::IsDownloadFolderCleanAllowed());

    // The setup changed on disk since: the next hand-off refuses it and forgets the download.
    QFile setup(download + "/Setup/LunetraSetup.bin");
    // ReadWrite doesn't truncate, so the two bytes replace the start of the file and its length
    // stays the same. Only a check of the content can tell that the setup has changed.
    ASSERT_TRUE(setup.open(QIODevice::ReadWrite));
    setup.write("MZ");
    setup.close();
    clients_->Clear();
    // The confirmation is taken a second time although the state is Installing, and the setup is
    // verified again before it would be handed over.
    manager_->ProcessUpdateInstallUserConfirmation(kClient);
    EXPECT_EQ(QStringList({"5 Result SetupFileError"}), clients_->Calls());
    EXPECT_EQ(UPDATES_MANAGER_STATE_Idle, manager_->GetState());
    EXPECT_FALSE(QFileInfo::exists(download));
    EXPECT_TRUE(ServiceSettings::GetUpdateFileName().isEmpty());
}

TEST_F(UpdatesManagerTest, ForcedCheckDuringASilentCheckRunsOnceIdle)
{
    ServiceSettings::SetSilentUpdate(true);
    // Just the first item of the release is published, the hidden Maps item, so the silent
    // operation has no setup to leave behind.
    Publish({Release().first()});
    // A slow digest keeps the silent check running while the client asks.
    server_.SetPace(16, 30);
    StartManager();
    manager_->SetWwanConnected(true);
    // The first request proves that the silent check is under way before the client asks;
    // otherwise the forced check could come first and be served at once. The normal pace is then
    // restored so the rest finishes quickly.
    ASSERT_TRUE(server_.WaitForRequests(1, 30000));
    server_.SetPace(0, 0);
    manager_->CheckForUpdate(kClient, true);
    // The client gets an answer within the call, while its request is kept for later.
    EXPECT_EQ(QStringList({"5 Result NoSilentUpdate"}), clients_->Calls());

    // Hidden items only: the silent operation ends in Idle, which replays the forced check (a
    // firmware-only check in silent mode).
    ASSERT_TRUE(clients_->WaitFor("5 Result NoSilentUpdate", 2));
    EXPECT_EQ(QStringList({"5 Result NoSilentUpdate", "* ContentUpdated " + install_ + "/Content.00000001 Maps",
                  "5 Result CheckingUpdate", "5 Result NoSilentUpdate"}),
        clients_->Calls());
    // Mode and state are now those of the client's replayed check, not of the silent operation
    // that went before it.
    EXPECT_EQ(UPDATES_MANAGER_MODE_Fdu, manager_->GetMode());
    EXPECT_EQ(UPDATES_MANAGER_STATE_PendingUserAnswer, manager_->GetState());
}

TEST_F(UpdatesManagerTest, AutomaticOfferWaitsAWeekAfterARejection)
{
    // A week is 604800 seconds. Three days are 259200, so the offer is still held back; eight days
    // are 691200, so it is made again.
    const struct
    {
        const char* name;
        long long rejectedSecondsAgo;
        bool offered;
    } cases[] = {
        {"rejected three days ago", 3 * 86400, false},
        {"rejected eight days ago", 8 * 86400, true},
    };
    Publish(Release());
    clients_->active = kClient;
    StartManager();
    for (const auto& c : cases) {
        ServiceSettings::SetLastUpdateUserRejectedTime(
            Tovik::System::DateTime::Now() - Tovik::System::TimeSpan(c.rejectedSecondsAgo));
        ServiceSettings::SetLastUpdateCheckFailed(false);
        // Each case installs into a folder of its own, "/0" or "/1" after its flag. In a shared
        // folder the Maps item would be in place already for the second case, and the line waited
        // for below would not come again.
        Tovik::Update::Private::UpdateLayout::SetInstallLocation(install_ + "/" + QString::number(c.offered));
        clients_->Clear();
        // The automatic operation starts when the connection comes up, so it has to go down first;
        // for the second case it is still up from the first.
        manager_->SetWwanConnected(false);
        manager_->SetWwanConnected(true);
        // Hidden items come silently either way.
        ASSERT_TRUE(clients_->WaitFor(
            "* ContentUpdated " + install_ + "/" + QString::number(c.offered) + "/Content.00000001 Maps"))
            << c.name;
        if (c.offered) {
            ASSERT_TRUE(clients_->WaitFor("5 Result UpdateAvailable")) << c.name;
            EXPECT_EQ(UPDATES_MANAGER_STATE_PendingUserAnswer, manager_->GetState()) << c.name;
        } else {
            EXPECT_EQ(UPDATES_MANAGER_STATE_Idle, manager_->GetState()) << c.name;
            EXPECT_FALSE(clients_->Calls().contains("5 Result UpdateAvailable")) << c.name;
        }
    }

    // Accepted, handed over, then reported broken by the client: the download is forgotten.
    manager_->DownloadUpdate(false, kClient);
    const QString download = install_ + "/1/Download";
    ASSERT_TRUE(clients_->WaitFor("5 InstallUpdate " + download + " Setup/LunetraSetup.bin /quiet 1"));
    // The first argument decides about the files. With false the setup stays on disk and the
    // permission to clean is withdrawn; with true the download folder is removed. The state stays
    // Installing after both.
    manager_->ProcessUpdateInstallationFailed(false, kClient);
    EXPECT_FALSE(ServiceSettings::IsDownloadFolderCleanAllowed());
    EXPECT_TRUE(QFileInfo::exists(download + "/Setup/LunetraSetup.bin"));
    manager_->ProcessUpdateInstallationFailed(true, kClient);
    EXPECT_FALSE(QFileInfo::exists(download));
    EXPECT_EQ(UPDATES_MANAGER_STATE_Installing, manager_->GetState());
}

// The periodic trigger on the manual clock: its first run comes one period after the start, and it
// checks only when the last check is older than the interval its outcome gives; with no update
// server configured it asks no server and says so once.
TEST_F(UpdatesManagerTest, PeriodicTriggerChecksWhenTheNextCheckIsDue)
{
    Platform::Clock::UseSimulated(1000000);
    // Puts the machine's clock back when the test body ends, also when a failed assertion leaves
    // it early, so TearDown and later tests don't run on the simulated one.
    struct ClockBack
    {
        ~ClockBack() { Platform::Clock::UseMachine(); }
    } clockBack;
    Tovik::System::Settings::SetGlobalDword("UpdateTriggersInterval", 60);
    Publish({});
    const Tovik::System::DateTime now = Tovik::System::DateTime::Now();
    // An hour after a check nothing is due, whether it failed or not, but four hours after a
    // failed one a new check is. MinValue means that no check was made yet, which is due at once.
    const struct
    {
        const char* name;
        bool serverConfigured;
        Tovik::System::DateTime lastCheck;
        bool lastFailed;
        bool checks;
    } cases[] = {
        {"never checked", true, Tovik::System::DateTime::MinValue, false, true},
        {"checked an hour ago", true, now - Tovik::System::TimeSpan(3600), false, false},
        {"failed four hours ago", true, now - Tovik::System::TimeSpan(4 * 3600), true, true},
        {"failed an hour ago", true, now - Tovik::System::TimeSpan(3600), true, false},
        {"no update server", false, Tovik::System::DateTime::MinValue, false, false},
    };
    for (const auto& c : cases) {
        Tovik::System::Settings::SetGlobalString("UpdateServerUrl", c.serverConfigured ? server_.Url() : QString());
        ServiceSettings::SetLastUpdateCheckTime(c.lastCheck);
        ServiceSettings::SetLastUpdateCheckFailed(c.lastFailed);
        // The server counts requests over the whole test, so each case compares with the number it
        // started from.
        const size_t before = server_.Requests().size();
        if (manager_)
            manager_->Stop();
        StartManager();
        manager_->WaitForQueuedWork(); // the timer is started on the worker
        // The calls the trigger queues run before the probes' own: after two, its check is over.
        auto settle = [this] {
            manager_->WaitForQueuedWork();
            manager_->WaitForQueuedWork();
        };
        // The period is 60 seconds: at 59999 ms nothing may have been asked, and one more
        // millisecond completes the 60000 and lets the trigger run. This also proves that the
        // start itself doesn't check.
        Platform::Clock::Advance(59999);
        settle();
        EXPECT_EQ(before, server_.Requests().size()) << c.name << ": before the first period";
        Platform::Clock::Advance(1);
        settle();
        EXPECT_EQ(c.checks, server_.Requests().size() > before) << c.name;
        EXPECT_EQ(UPDATES_MANAGER_STATE_Idle, manager_->GetState()) << c.name;
        // The stored time moves on when a check was made, and also without a server, where nothing
        // is asked but the attempt still counts. In the two cases that aren't due it keeps the old
        // value.
        EXPECT_EQ(c.checks || !c.serverConfigured, ServiceSettings::GetLastUpdateCheckTime() >= now) << c.name;
    }
    EXPECT_EQ(1, Log().count("No update server is configured"));
}

// A client's connection or activation asks the update server only when a check is due by the
// interval, as the trigger timer does, and only for a session that may start one.
TEST_F(UpdatesManagerTest, ActivationsAskTheServerOnlyWhenACheckIsDueAndTheSessionMayStartOne)
{
    StartManager();
    const auto settle = [this] {
        // The activation's routine, then the check it posts.
        manager_->WaitForQueuedWork();
        manager_->WaitForQueuedWork();
    };
    const auto requests = [this] { return server_.Requests().size(); };
    // The last argument marks a session that may not start a check, so even five activations with
    // no check made yet reach the server zero times.
    for (int i = 0; i < 5; ++i)
        manager_->ProcessVozidActivation(true, kOther, false);
    settle();
    EXPECT_EQ(0, requests());

    manager_->ProcessVozidActivation(true, kClient);
    settle();
    // One check may take several requests, so the total after it is remembered and compared,
    // rather than a fixed number.
    const auto first = requests();
    EXPECT_GT(first, 0);
    // Ten more calls right after the first check add no request, since the interval has only just
    // begun.
    for (int i = 0; i < 5; ++i) {
        manager_->ProcessVozidActivation(true, kClient);
        manager_->ProcessVozidActivation(false, kClient);
    }
    settle();
    EXPECT_EQ(first, requests());

    // The interval over (a day after a failed check is more than it), the next one asks again.
    ServiceSettings::SetLastUpdateCheckTime(Tovik::System::DateTime::Now() - Tovik::System::TimeSpan(86400 + 60));
    // The first argument is false here and the server is asked all the same: once a check is due,
    // both kinds of activation call lead to it.
    manager_->ProcessVozidActivation(false, kClient);
    settle();
    EXPECT_GT(requests(), first);
}

// An offer nobody answers ends after the bound, on the manual clock, as a cancel does: its client
// is told and the next session's check is served. The bound counts from the latest offer, and an
// answer given in time stands.
TEST_F(UpdatesManagerTest, AnOfferNobodyAnswersEndsAfterTheBound)
{
    Platform::Clock::UseSimulated(1000000);
    struct ClockBack
    {
        ~ClockBack() { Platform::Clock::UseMachine(); }
    } clockBack;
    Tovik::System::Settings::SetGlobalDword("UpdateTriggersInterval", 60);
    // The cast comes before the multiplication, so the milliseconds are computed in 64 bits.
    const uint64_t bound = uint64_t(UpdatesManager::PendingAnswerSeconds) * 1000;
    const uint64_t period = 60000;
    Offer();
    manager_->WaitForQueuedWork(); // the timer is started on the worker
    // Waits twice after moving the clock: once for what the timer queued and once for what that
    // work posted in turn.
    const auto advance = [this](uint64_t ms) {
        Platform::Clock::Advance(ms);
        manager_->WaitForQueuedWork();
        manager_->WaitForQueuedWork();
    };
    // One trigger period before the bound the offer must still stand. The next step adds that
    // period, which makes exactly the bound, and the offer ends.
    advance(bound - period);
    EXPECT_EQ(UPDATES_MANAGER_STATE_PendingUserAnswer, manager_->GetState());
    advance(period);
    ASSERT_TRUE(clients_->WaitFor("5 Result Canceled", 1, 10000)) << clients_->Calls().join('\n').toStdString();
    EXPECT_EQ(UPDATES_MANAGER_STATE_Idle, manager_->GetState());

    clients_->Clear();
    // Session 7 gets its offer a full bound after the first one. That it still stands after
    // another bound less one period shows that the time counts from this offer and not from the
    // first.
    manager_->CheckForUpdate(kOther, false);
    ASSERT_TRUE(clients_->WaitFor("7 Result UpdateAvailable"));
    advance(bound - period);
    EXPECT_EQ(UPDATES_MANAGER_STATE_PendingUserAnswer, manager_->GetState());
    manager_->DownloadUpdate(false, kOther);
    ASSERT_TRUE(clients_->WaitFor("7 InstallUpdate " + install_ + "/Download Setup/LunetraSetup.bin /quiet 1"));
    // Together with the step before, this is one period more than the bound. The answer came in
    // time, so the installation goes on and nothing is canceled.
    advance(2 * period);
    EXPECT_EQ(UPDATES_MANAGER_STATE_Installing, manager_->GetState());
    EXPECT_FALSE(clients_->Calls().contains("7 Result Canceled"));
}

// Every call a client causes, in every state, made twice by the operation's own client in the
// forced mode (where the acceptances once skipped the state): a refused call changes and sends
// nothing, an answered one only answers its caller, a taken one acts. However the table reads, a
// running firmware flash is never left, started again or told canceled, and outside it the device
// starts at most once.
TEST_F(UpdatesManagerTest, EveryCallInEveryStateIsTakenOnlyWhereTheTableSays)
{
    using Tovik::System::DateTime;
    // Pairs each entry of the admission table with the public call behind it. A forced check has
    // an entry of its own, so CheckForUpdate appears twice, once with false and once with true.
    // The assertion after the table fails the build when a call is added without a line here.
    const struct
    {
        UPDATES_MANAGER_CALL call;
        const char* name;
        std::function<void(UpdatesManager&)> make;
    } calls[] = {
        {UPDATES_MANAGER_CALL_CheckForUpdate, "CheckForUpdate", [](UpdatesManager& m) { m.CheckForUpdate(kClient, false); }},
        {UPDATES_MANAGER_CALL_TryInstallUpdate, "TryInstallUpdate", [](UpdatesManager& m) { m.CheckForUpdate(kClient, true); }},
        {UPDATES_MANAGER_CALL_DownloadUpdate, "DownloadUpdate", [](UpdatesManager& m) { m.DownloadUpdate(false, kClient); }},
        {UPDATES_MANAGER_CALL_ProcessUpdateInstallUserConfirmation, "ProcessUpdateInstallUserConfirmation",
            [](UpdatesManager& m) { m.ProcessUpdateInstallUserConfirmation(kClient); }},
        {UPDATES_MANAGER_CALL_ProcessUpdateInstallationFailed, "ProcessUpdateInstallationFailed",
            [](UpdatesManager& m) { m.ProcessUpdateInstallationFailed(false, kClient); }},
        {UPDATES_MANAGER_CALL_InstallFirmwareUpdate, "InstallFirmwareUpdate",
            [](UpdatesManager& m) { m.InstallFirmwareUpdate(false, kClient); }},
        {UPDATES_MANAGER_CALL_ProcessExternalFirmwareUpdateInstallationFailed,
            "ProcessExternalFirmwareUpdateInstallationFailed",
            [](UpdatesManager& m) { m.ProcessExternalFirmwareUpdateInstallationFailed(kClient); }},
        {UPDATES_MANAGER_CALL_CancelUpdateOperation, "CancelUpdateOperation",
            [](UpdatesManager& m) { m.CancelUpdateOperation(kClient); }},
        {UPDATES_MANAGER_CALL_ProcessVozidDisconnection, "ProcessVozidDisconnection",
            [](UpdatesManager& m) { m.ProcessVozidDisconnection(kClient); }},
        {UPDATES_MANAGER_CALL_SetSilentUpdate, "SetSilentUpdate",
            [](UpdatesManager& m) { m.SetSilentUpdate(true); }},
        {UPDATES_MANAGER_CALL_ProcessVozidActivation, "ProcessVozidActivation",
            [](UpdatesManager& m) { m.ProcessVozidActivation(true, kClient, false); }},
    };
    static_assert(sizeof calls / sizeof calls[0] == UPDATES_MANAGER_CALL_Count, "every call");
    // What a call may have changed besides the state and the sends.
    const auto settings = [] {
        return QStringList{QString::number(ServiceSettings::IsSilentUpdate()),
            QString::number(ServiceSettings::IsDownloadFolderCleanAllowed()), ServiceSettings::GetUpdateFileName(),
            QString::number(ServiceSettings::GetLastFirmwareUpdateUserRejectedTime() != DateTime::MinValue)};
    };
    device_->state = {false, true, false, 10, "1.0", "2.0"};
    // Walks the enum by number, so it relies on Idle being the first state, InstallingFirmware the
    // last and the values between them having no gaps. A state added outside this range would not
    // be visited.
    for (int s = UPDATES_MANAGER_STATE_Idle; s <= UPDATES_MANAGER_STATE_InstallingFirmware; ++s) {
        const auto state = static_cast<UPDATES_MANAGER_STATE>(s);
        const bool flash = state == UPDATES_MANAGER_STATE_DownloadingFirmware
            || state == UPDATES_MANAGER_STATE_InstallingFirmware;
        for (const auto& c : calls) {
            const std::string where = UPDATES_MANAGER_STATE_ToString(state).toStdString() + " " + c.name;
            if (manager_)
                manager_->Stop();
            // The manager is started before the settings are written, because Start forgets a
            // handed-over setup and would empty the file name this test relies on.
            StartManager();
            ServiceSettings::SetSilentUpdate(false);
            ServiceSettings::SetUpdateFileName("Setup/LunetraSetup.bin");
            ServiceSettings::SetDownloadFolderCleanAllowed(true);
            ServiceSettings::SetLastFirmwareUpdateUserRejectedTime(DateTime::MinValue);
            device_->starts = 0;
            // A check taken over by a client is one the client did not start itself.
            Tovik::Update::UpdatesManagerTestAccess::Put(*manager_, state,
                state == UPDATES_MANAGER_STATE_CheckingForUpdate ? UPDATES_MANAGER_MODE_Rdu : UPDATES_MANAGER_MODE_Fdu,
                kClient);
            // Start may have sent and logged things of its own. The calls are cleared and the
            // log's length is noted, so that what follows is judged by the two calls alone.
            clients_->Clear();
            const int logAt = Log().size();
            const QStringList settingsBefore = settings();

            const auto settle = [this] {
                manager_->WaitForQueuedWork();
                manager_->WaitForQueuedWork();
            };
            // The second comes before the worker has run what the first began; a taken call may
            // leave a state in which its second is refused (the refusal is logged at once).
            bool wrongState;
            {
                Tovik::System::Lock hold(Tovik::Update::UpdatesManagerTestAccess::LockOf(*manager_));
                c.make(*manager_);
                wrongState = Log().mid(logAt).contains("called for a wrong state");
                c.make(*manager_);
            }
            // Must come after the lock is released: the worker needs it to act, so waiting for the
            // queue while holding it would not end.
            settle();

            const QString log = Log().mid(logAt);
            const QStringList sent = clients_->Calls();
            // The end state alone isn't enough, as an operation may leave a state and come back to
            // it. The log of state changes since the calls shows that too.
            const bool stateLeft = manager_->GetState() != state || log.contains("UpdatesManager: state = ");
            const bool changed = settings() != settingsBefore;
            const bool worked = log.contains("UpdatesManager::Invoker_RunUpdateOperation");
            // The expectation is taken from the manager's own table, so this checks that the calls
            // obey it. What the table must never allow during a flash is checked separately below.
            switch (UpdatesManager::Admission(c.call, state)) {
            case UPDATES_MANAGER_ADMISSION_Refused:
                EXPECT_FALSE(stateLeft || changed || worked || device_->starts > 0) << where;
                EXPECT_TRUE(sent.isEmpty()) << where << ": " << sent.join(", ").toStdString();
                // A refused call is logged, except a disconnection, which is passed over in
                // silence.
                EXPECT_EQ(c.call != UPDATES_MANAGER_CALL_ProcessVozidDisconnection,
                    log.contains("called for a wrong state"))
                    << where;
                break;
            case UPDATES_MANAGER_ADMISSION_Answered:
                EXPECT_FALSE(stateLeft || changed || worked || device_->starts > 0) << where;
                EXPECT_FALSE(sent.isEmpty()) << where;
                // An answer goes to the caller, session 5, and to nobody else; a line for "*"
                // would fail here.
                for (const QString& line : sent)
                    EXPECT_TRUE(line.startsWith("5 ")) << where << ": " << line.toStdString();
                break;
            case UPDATES_MANAGER_ADMISSION_Taken:
                // Any single trace is enough, since the calls act in different ways: a new state,
                // a changed setting, posted work, a device start or a line sent.
                EXPECT_TRUE(stateLeft || changed || worked || device_->starts > 0 || !sent.isEmpty()) << where;
                EXPECT_FALSE(wrongState) << where;
                break;
            }
            // Holds whatever the table says, so a wrong entry in it is caught here as well. The
            // call is made twice, hence at most one start and one download outside a flash.
            if (flash) {
                EXPECT_EQ(state, manager_->GetState()) << where;
                EXPECT_FALSE(sent.contains("5 Result Canceled")) << where;
                EXPECT_EQ(0, device_->starts) << where;
            } else {
                EXPECT_LE(device_->starts, 1) << where;
                EXPECT_LE(sent.count("5 Result UpdateDownloading"), 1) << where;
            }
        }
    }
}

// In silent mode a client's check looks only at the firmware and takes the server's answer from
// the last automatic check: "nothing new" only after one that succeeded; a failed one, none made
// yet, or no update server at all is told as the check's failure.
TEST_F(UpdatesManagerTest, SilentManualCheckSaysNothingNewOnlyAfterACheckThatSucceeded)
{
    using Tovik::System::DateTime;
    const DateTime hourAgo = DateTime::Now() - Tovik::System::TimeSpan(3600);
    // The time and the failure flag have to agree: an hour-old check without a failure gives
    // "NoSilentUpdate", while no time at all counts as failed even with the flag clear. Without a
    // server the stored success doesn't help either.
    const struct
    {
        const char* name;
        bool serverConfigured;
        DateTime lastCheck;
        bool lastFailed;
        const char* answer;
    } cases[] = {
        {"last check succeeded", true, hourAgo, false, "5 Result NoSilentUpdate"},
        {"last check failed", true, hourAgo, true, "5 Result UpdateCheckFailed"},
        {"no check yet", true, DateTime::MinValue, false, "5 Result UpdateCheckFailed"},
        {"no update server", false, hourAgo, false, "5 Result UpdateCheckFailed"},
    };
    ServiceSettings::SetSilentUpdate(true);
    for (const auto& c : cases) {
        Tovik::System::Settings::SetGlobalString("UpdateServerUrl", c.serverConfigured ? server_.Url() : QString());
        ServiceSettings::SetLastUpdateCheckTime(c.lastCheck);
        ServiceSettings::SetLastUpdateCheckFailed(c.lastFailed);
        if (manager_)
            manager_->Stop();
        StartManager();
        clients_->Clear();
        // The client's check in silent mode must not reach the server, so this number has to be
        // the same afterwards.
        const size_t requests = server_.Requests().size();
        manager_->CheckForUpdate(kClient, false);
        manager_->WaitForQueuedWork();
        // Compares the whole exchange as one string: the check is announced and then answered
        // once, with nothing after it.
        EXPECT_EQ("5 Result CheckingUpdate, " + std::string(c.answer), clients_->Calls().join(", ").toStdString())
            << c.name;
        EXPECT_EQ(UPDATES_MANAGER_STATE_PendingUserAnswer, manager_->GetState()) << c.name;
        EXPECT_EQ(requests, server_.Requests().size()) << c.name << ": the server is left to the automatic checks";
    }
}

// A forced check accepts what it finds on its client's behalf, now that the acceptance follows the
// state it sets: a regular update is downloaded and handed over without a question, and in silent
// mode a setup that waits is handed over at once.
TEST_F(UpdatesManagerTest, ForcedCheckAcceptsWhatItFindsAtOnce)
{
    const QString handOver = "5 InstallUpdate " + install_ + "/Download Setup/LunetraSetup.bin /quiet 1";
    Publish(Release());
    StartManager();
    manager_->CheckForUpdate(kClient, true);
    ASSERT_TRUE(clients_->WaitFor(handOver)) << clients_->Calls().join('\n').toStdString();
    // The offer is accepted for the client, so the question must not have been sent on the way to
    // the download.
    EXPECT_FALSE(clients_->Calls().contains("5 Result UpdateAvailable"));
    EXPECT_EQ(UPDATES_MANAGER_STATE_Installing, manager_->GetState());
    // Ends the first operation so that the next check isn't turned away as already active. The
    // downloaded setup is still on disk and serves as the waiting one in the second half.
    manager_->CancelUpdateOperation(kClient);
    ASSERT_TRUE(clients_->WaitFor("5 Result Canceled"));

    ServiceSettings::SetSilentUpdate(true);
    // Names the setup with its argument, in the form a silent download stores it.
    ServiceSettings::SetUpdateFileName("Setup/LunetraSetup.bin /quiet");
    clients_->Clear();
    manager_->CheckForUpdate(kClient, true);
    // One line and no wait: the waiting setup is handed over within the call, without a result
    // line asking the client to confirm.
    EXPECT_EQ(handOver.toStdString(), clients_->Calls().join('|').toStdString());
    EXPECT_EQ(UPDATES_MANAGER_STATE_Installing, manager_->GetState());
}
