#include "../BaseLibrary/LoopbackServers.h"
#include "../BaseLibrary/process/ServiceProcessTest.h"
#include "ServiceLog.h"

#include "System/Environment.h"
#include "System/RegistryUtils.h"

#include "Platform/Files.h"
#include "Platform/Paths.h"
#include "Platform/Registry.h"

#include <QDir>
#include <QProcess>

#include <chrono>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Tovik;

namespace {

// Resident memory of a process in MiB, or -1.
qint64 ResidentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    return -1;
}

class StoreFileProgramTest : public ServiceProcessTest
{
protected:
    StoreFileProgramTest()
        : ServiceProcessTest(QStringLiteral("Lunetra Internet Service"))
        , log_(Platform::Paths::LogDir() + QStringLiteral("/LunetraInternetService.log"))
    {
        System::RegistryUtils::WriteDwordVariable(HKEY_LOCAL_MACHINE,
            QStringLiteral("Software\\Lunetra\\Lunetra Internet"), QStringLiteral("LogEnabled"), 1,
            System::REGISTRY_REDIRECTION_64);
        install_ = root_.File(QStringLiteral("install"));
        QDir().mkpath(install_);
        System::RegistryUtils::WriteStringVariable(HKEY_LOCAL_MACHINE,
            QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tovik Lunetra Internet"),
            QStringLiteral("InstallLocation"), install_ + QLatin1Char('/'), System::REGISTRY_REDIRECTION_64);
        statistics_ = QDir(System::Environment::GetGlobalApplicationDataDirectory())
                          .filePath(QStringLiteral("Lunetra/Lunetra Internet/Statistics"));
        QDir().mkpath(statistics_);
        PointServersAtLoopback();
    }
    ~StoreFileProgramTest() override
    {
        if (service_.state() != QProcess::NotRunning) {
            service_.kill();
            service_.waitForFinished(30000);
        }
    }

    // The files the service reads at start that someone with the folder's rights could swap.
    QStringList Stores() const
    {
        return {install_ + QStringLiteral("/Messages.bin"), install_ + QStringLiteral("/NetworkProfiles.bin"),
            install_ + QStringLiteral("/NetworkProfiles.key"), statistics_ + QStringLiteral("/RawStatistics.bin")};
    }

    // Started means the client pipes are open. A service that reads without end is stopped early
    // by the memory bound instead of filling the machine.
    ::testing::AssertionResult StartsWithinMemory(qint64 boundMiB)
    {
        service_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service_.setStandardOutputFile(QProcess::nullDevice());
        service_.start(TestProgramPath(QStringLiteral("LunetraInternetService")), {QStringLiteral("/APP")});
        if (!service_.waitForStarted(10000))
            return ::testing::AssertionFailure() << "the service program did not start";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ScaledWait(30000));
        const int starts = log_.Count(ServiceLog::Ready()) + 1;
        while (!log_.WaitFor(ServiceLog::Ready(), starts, 200)) {
            const qint64 resident = ResidentMiB(service_.processId());
            if (resident > boundMiB)
                return ::testing::AssertionFailure() << "the starting service holds " << resident << " MiB";
            if (service_.state() == QProcess::NotRunning || std::chrono::steady_clock::now() > deadline)
                return ::testing::AssertionFailure() << "the service did not finish starting";
        }
        return ::testing::AssertionSuccess();
    }

    void Stop()
    {
        ::kill(static_cast<pid_t>(service_.processId()), SIGINT);
        ASSERT_TRUE(service_.waitForFinished(60000));
        EXPECT_EQ(0, service_.exitCode());
    }

    ServiceLog log_;
    QString install_;
    QString statistics_;
    QProcess service_;
};

}

// A named pipe or a link to a device in place of each store: the service starts with the stores
// empty, within its usual memory, and logs each refusal. Both kinds once, one start each.
TEST_F(StoreFileProgramTest, StoresThatAreNotPlainFilesAreRefusedAndTheServiceStarts)
{
    struct Case
    {
        const char* kind;
        const char* why;
    };
    for (const Case& replaced : {Case{"fifo", "not a regular file"}, Case{"link", "a symbolic link"}}) {
        SCOPED_TRACE(replaced.kind);
        for (const QString& store : Stores()) {
            QFile::remove(store);
            const QByteArray path = QFile::encodeName(store);
            if (qstrcmp(replaced.kind, "fifo") == 0)
                ASSERT_EQ(0, ::mkfifo(path.constData(), 0600)) << path.constData();
            else
                ASSERT_EQ(0, ::symlink("/dev/zero", path.constData())) << path.constData();
        }
        const int before = log_.Text().count(QLatin1Char('\n'));
        ASSERT_TRUE(StartsWithinMemory(1024));
        const QString text = log_.Text().section(QLatin1Char('\n'), before);
        const QStringList stores = Stores();
        EXPECT_TRUE(text.contains(QStringLiteral("MessageManager: %1 not read (%2); the store starts empty")
                                      .arg(stores[0], QLatin1String(replaced.why))))
            << text.toStdString();
        EXPECT_TRUE(text.contains(
            QStringLiteral("NetworkProfileManager: %1 not read (%2)").arg(stores[1], QLatin1String(replaced.why))));
        EXPECT_TRUE(text.contains(
            QStringLiteral("NetworkProfileStoreKey: Cannot read %1: %2").arg(stores[2], QLatin1String(replaced.why))));
        EXPECT_TRUE(text.contains(
            QStringLiteral("ServiceStatisticsManager: %1 not read (%2)").arg(stores[3], QLatin1String(replaced.why))));
        Stop();
    }
}

// A named pipe in place of each content file the start reads (the operator's profiles, the balance
// commands, the installed items' registry): the service starts and logs each refusal.
TEST_F(StoreFileProgramTest, ContentFilesThatAreNotPlainFilesAreRefusedAndTheServiceStarts)
{
    const QString content = install_ + QStringLiteral("/Content.00000001");
    ASSERT_TRUE(QDir().mkpath(content + QStringLiteral("/NetworkConfig")));
    const QStringList files = {content + QStringLiteral("/NetworkConfig/profiles.xml"),
        content + QStringLiteral("/NetworkConfig/commandConfigs.xml"), install_ + QStringLiteral("/LocalRegistry.xml")};
    for (const QString& file : files)
        ASSERT_EQ(0, ::mkfifo(QFile::encodeName(file).constData(), 0600)) << file.toStdString();
    ASSERT_TRUE(StartsWithinMemory(1024));
    const QString text = log_.Text();
    for (const QString& file : files)
        EXPECT_TRUE(text.contains(QStringLiteral("%1 not read (not a regular file)").arg(file)))
            << file.toStdString() << "\n"
            << text.toStdString();
    Stop();
}

// A machine hive cut short, and one that is a named pipe or too short to be one: the service
// starts, logs (the setting that turns its log on may be what was lost), keeps a copy of a cut
// hive beside it and writes nothing over it.
TEST_F(StoreFileProgramTest, ADamagedMachineHiveIsKeptLoggedAndNotWrittenOver)
{
    const QString hive = Platform::Registry::HivePath(Platform::Registry::LocalMachine);
    QFile file(hive);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();
    // Cut inside the line that turns the log on.
    ASSERT_GT(whole.indexOf("LogEnabled"), 0) << whole.constData();
    const QByteArray cut = whole.left(whole.indexOf("LogEnabled") + 5);
    ASSERT_TRUE(Platform::Files::WriteAtomically(hive, cut.constData(), cut.size()));
    ASSERT_TRUE(StartsWithinMemory(1024));
    EXPECT_EQ(1, log_.Count(QStringLiteral("The machine settings %1 are damaged: a copy is kept as %1.bad").arg(hive)))
        << log_.Text().toStdString();
    Stop();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), cut);
    file.close();
    QFile copy(hive + QStringLiteral(".bad"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), cut);

    for (const char* kind : {"fifo", "seven bytes"}) {
        SCOPED_TRACE(kind);
        QFile::remove(hive);
        if (qstrcmp(kind, "fifo") == 0)
            ASSERT_EQ(0, ::mkfifo(QFile::encodeName(hive).constData(), 0600));
        else
            ASSERT_TRUE(Platform::Files::WriteAtomically(hive, whole.constData(), 7));
        const int before = log_.Count(QStringLiteral("The machine settings %1 ").arg(hive));
        ASSERT_TRUE(StartsWithinMemory(1024));
        EXPECT_EQ(before + 1, log_.Count(QStringLiteral("The machine settings %1 ").arg(hive)));
        Stop();
    }
}
