#include "../BaseLibrary/LoopbackServers.h"
#include "../BaseLibrary/process/ServiceProcessTest.h"
#include "LinePrograms.h"
#include "ServiceLog.h"
#include "SmallDisk.h"

#include "MainService.h"
#include "Network/MessageManager.h"
#include "Network/NetworkProfileManager.h"
#include "System/RegistryUtils.h"

#include "Platform/AtomicFile.h"
#include "Platform/Paths.h"

#include <QDir>
#include <QDirIterator>
#include <QProcessEnvironment>
#include <QSet>

#include <signal.h>

using namespace Tovik;
using namespace Tovik::Network;

namespace {

const QString kProductRoot = QStringLiteral("Software\\Lunetra\\Lunetra Internet");

// The service program killed (SIGKILL) at different moments while SMS arrive from the device
// emulator and a client adds profiles: what a client was shown is on disk after each kill.
class CrashProgramTest : public ServiceProcessTest
{
protected:
    CrashProgramTest()
        : ServiceProcessTest(QStringLiteral("Lunetra Internet Service"))
        , log_(Platform::Paths::LogDir() + QStringLiteral("/LunetraInternetService.log"))
    {
        for (const char* name : {"LogEnabled", "EmulationEnabled"})
            System::RegistryUtils::WriteDwordVariable(
                HKEY_LOCAL_MACHINE, kProductRoot, QLatin1String(name), 1, System::REGISTRY_REDIRECTION_64);
        install_ = root_.File(QStringLiteral("install"));
        QDir().mkpath(install_);
        System::RegistryUtils::WriteStringVariable(HKEY_LOCAL_MACHINE,
            QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tovik Lunetra Internet"),
            QStringLiteral("InstallLocation"), install_ + QLatin1Char('/'), System::REGISTRY_REDIRECTION_64);
        PointServersAtLoopback();
    }
    ~CrashProgramTest() override
    {
        if (service_.state() != QProcess::NotRunning) {
            service_.kill();
            service_.waitForFinished(30000);
        }
        emulator_.Write(QStringLiteral("quit"));
    }

    void StartService()
    {
        service_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service_.setStandardOutputFile(QProcess::nullDevice());
        service_.start(TestProgramPath(QStringLiteral("LunetraInternetService")), {QStringLiteral("/APP")});
        ASSERT_TRUE(service_.waitForStarted(10000));
    }
    void Kill()
    {
        service_.kill();
        ASSERT_TRUE(service_.waitForFinished(30000));
    }

    // What the client was shown: the addresses of added messages and the ids of listed profiles.
    void Collect(const LineProgram& client)
    {
        for (const QString& line : client.lines_) {
            const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (fields.value(1) == QLatin1String("ProcessNetworkMessageAdded") && fields.size() >= 4)
                shownMessages_ << fields[3];
            else if (fields.value(1) == QLatin1String("NotifyNetworkProfileListUpdated"))
                for (const QString& id : fields.mid(2))
                    shownProfiles_ << id;
        }
    }

    void ExpectNothingShownIsLost(int round)
    {
        MessageManager messages;
        messages.Load(install_ + QStringLiteral("/Messages.bin"));
        QSet<QString> stored;
        for (const auto& message : messages.GetMessages())
            stored << message->GetAddress();
        for (const QString& address : shownMessages_)
            EXPECT_TRUE(stored.contains(address)) << "round " << round << ": message from " << address.toStdString();
        NetworkProfileManager profiles;
        profiles.Load(QString(), install_ + QStringLiteral("/NetworkProfiles.bin"));
        QSet<QString> ids;
        for (const NetworkProfile& profile : profiles.GetAllProfiles())
            ids << profile.GetId();
        for (const QString& id : shownProfiles_)
            EXPECT_TRUE(ids.contains(id)) << "round " << round << ": profile " << id.toStdString();
    }

    // What the writer leaves beside a file it was writing for, under its own names.
    QStringList LeftTemporaries() const
    {
        QStringList folders{root_.Path()};
        for (QDirIterator it(root_.Path(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
             it.hasNext();)
            folders << it.next();
        QStringList left;
        for (const QString& path : folders) {
            const QDir folder(path);
            const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
            for (const QString& name : names)
                for (const QString& target : names)
                    if (Platform::AtomicFile::LeftoverOf(target, name) != Platform::AtomicFile::Leftover::None)
                        left << folder.filePath(name);
        }
        return left;
    }

    // Starts a client on the running service and waits until the emulated modem can take SMS.
    void StartClient(LineProgram& client, int emulatorMark)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VOZID_TEST_CLIENT_IDS"), QStringLiteral("1"));
        client.process_.setProcessEnvironment(environment);
        client.process_.start(TestProgramPath(QStringLiteral("VozidTestClient")),
            {QStringLiteral("Lunetra_LunetraInternet_Service_Vozid_Pipe"), QLatin1String(MainService::BuildVersion),
                QStringLiteral("own"), QStringLiteral("own")});
        ASSERT_TRUE(WaitUntil(
            [&] { return client.Find(QStringLiteral("RESULT InitializeConnection")) >= 0; }, {&client, &emulator_}));
        // The devices of this start report to the emulator; that can come before or after the client's link.
        ASSERT_TRUE(WaitUntil([&] { return emulator_.Find(QStringLiteral("<< SetWifiState"), emulatorMark) >= 0; },
            {&emulator_, &client}));
        // The modem takes SMS only once it is open, and it reports its SIM as it opens.
        ASSERT_TRUE(
            WaitUntil([&] { return emulator_.Find(QStringLiteral("<< SetCardUnlockTries"), emulatorMark) >= 0; },
                {&emulator_, &client}));
    }

    static int Count(const LineProgram& client, const QString& start)
    {
        int n = 0;
        for (int i = client.Find(start); i >= 0; i = client.Find(start, i + 1))
            ++n;
        return n;
    }

    // SMS from the emulator and new profiles from the client, until the client was shown count
    // of each in all (the rest may still be on their way).
    void SendTraffic(LineProgram& client, int tag, int burst, int count)
    {
        for (int i = 0; i < burst; ++i) {
            emulator_.Write(QStringLiteral("event SmsReceived +7900%1%2 round %1 message %2")
                                .arg(tag)
                                .arg(i, 2, 10, QLatin1Char('0')));
            client.Write(QStringLiteral("AddChangeNetworkProfile:p:new"));
        }
        ASSERT_TRUE(WaitUntil(
            [&] {
                return Count(client, QStringLiteral("CALL ProcessNetworkMessageAdded ")) >= count
                    && Count(client, QStringLiteral("CALL NotifyNetworkProfileListUpdated ")) >= count;
            },
            {&client, &emulator_}))
            << client.Text().toStdString();
    }

    ServiceLog log_;
    QString install_;
    QProcess service_;
    LineProgram emulator_;
    QSet<QString> shownMessages_;
    QSet<QString> shownProfiles_;
};

}

TEST_F(CrashProgramTest, KilledAtAnyMomentLosesNothingAClientWasShown)
{
    emulator_.process_.start(TestProgramPath(QStringLiteral("DeviceEmulator")), QStringList());
    ASSERT_TRUE(WaitUntil([&] { return emulator_.Find(QStringLiteral("Serving ")) >= 0; }, {&emulator_}));

    const int rounds = 4;
    int starts = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const int roundMark = emulator_.lines_.size();
        ASSERT_NO_FATAL_FAILURE(StartService());
        if (round == 1) {
            // Killed in the middle of its start, while it loads and writes its settings.
            ASSERT_TRUE(log_.WaitFor(QStringLiteral("Lunetra Internet version: "), round + 1));
            ASSERT_NO_FATAL_FAILURE(Kill());
            // On a loaded machine the start may have got as far as opening its pipes before the kill.
            starts = log_.Count(ServiceLog::Ready());
            ExpectNothingShownIsLost(round);
            continue;
        }
        ASSERT_TRUE(log_.WaitFor(ServiceLog::Ready(), ++starts)) << log_.Text().toStdString();

        LineProgram client;
        ASSERT_NO_FATAL_FAILURE(StartClient(client, roundMark));
        // A burst of both kinds of traffic; the kill comes after a few of them were shown, a
        // little later each round, with the rest still on their way.
        ASSERT_NO_FATAL_FAILURE(SendTraffic(client, round, 12, 2 + round));
        ASSERT_NO_FATAL_FAILURE(Kill());
        ASSERT_TRUE(WaitUntil([&] { return client.Find(QStringLiteral("CLOSED")) >= 0; }, {&client}));
        Collect(client);
        ExpectNothingShownIsLost(round);
    }
    EXPECT_FALSE(shownMessages_.isEmpty());
    EXPECT_FALSE(shownProfiles_.isEmpty());

    // The next start clears what the killed writes left, and a stop leaves nothing behind either.
    ASSERT_NO_FATAL_FAILURE(StartService());
    ASSERT_TRUE(log_.WaitFor(ServiceLog::Ready(), ++starts));
    ::kill(static_cast<pid_t>(service_.processId()), SIGINT);
    ASSERT_TRUE(service_.waitForFinished(60000));
    ExpectNothingShownIsLost(rounds);
    EXPECT_EQ(LeftTemporaries().join(QLatin1Char(' ')).toStdString(), "");
}

// The disk under the service fills up while SMS arrive and a client adds profiles; the service is
// killed there, and started again once there is room: every message and profile stored before the
// disk filled is still there.
TEST_F(CrashProgramTest, AFullDiskLosesNothingStoredBefore)
{
    SmallDisk disk;
    MOUNT_SMALL_DISK_OR_SKIP(disk, install_, 1024);
    emulator_.process_.start(TestProgramPath(QStringLiteral("DeviceEmulator")), QStringList());
    ASSERT_TRUE(WaitUntil([&] { return emulator_.Find(QStringLiteral("Serving ")) >= 0; }, {&emulator_}));
    ASSERT_NO_FATAL_FAILURE(StartService());
    ASSERT_TRUE(log_.WaitFor(ServiceLog::Ready(), 1)) << log_.Text().toStdString();
    {
        LineProgram client;
        ASSERT_NO_FATAL_FAILURE(StartClient(client, 0));
        ASSERT_NO_FATAL_FAILURE(SendTraffic(client, 1, 10, 10));
        Collect(client);
        ASSERT_NO_FATAL_FAILURE(ExpectNothingShownIsLost(0));

        ASSERT_TRUE(disk.Fill());
        ASSERT_NO_FATAL_FAILURE(SendTraffic(client, 2, 10, 20));
        EXPECT_TRUE(log_.Text().contains(QStringLiteral("MessageManager: could not save "))) << log_.Text().toStdString();
        ASSERT_NO_FATAL_FAILURE(Kill());
        ASSERT_TRUE(WaitUntil([&] { return client.Find(QStringLiteral("CLOSED")) >= 0; }, {&client}));
    }
    ExpectNothingShownIsLost(1);

    disk.Free();
    ASSERT_NO_FATAL_FAILURE(StartService());
    ASSERT_TRUE(log_.WaitFor(ServiceLog::Ready(), 2)) << log_.Text().toStdString();
    ::kill(static_cast<pid_t>(service_.processId()), SIGINT);
    ASSERT_TRUE(service_.waitForFinished(60000));
    ExpectNothingShownIsLost(2);
    EXPECT_EQ(shownMessages_.size(), 10);
    EXPECT_FALSE(shownProfiles_.isEmpty());
}
