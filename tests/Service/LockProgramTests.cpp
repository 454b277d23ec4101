#include "../BaseLibrary/LoopbackServers.h"
#include "../BaseLibrary/process/ServiceProcessTest.h"
#include "ServiceLog.h"
#include "TestFiles.h"

#include "ServiceEntry.h"
#include "System/RegistryUtils.h"

#include "Platform/NamedMutex.h"

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Platform;

namespace {

const QString kName = QStringLiteral("Lunetra Internet Service");
const QStringList kAsNobody{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
    QStringLiteral("--clear-groups"), QStringLiteral("--")};

class LockProgramTest : public ServiceProcessTest
{
protected:
    LockProgramTest()
        : ServiceProcessTest(kName)
        , log_(Paths::LogDir() + QStringLiteral("/LunetraInternetService.log"))
    {
        PointServersAtLoopback();
    }
    ~LockProgramTest() override
    {
        for (const std::unique_ptr<QProcess>& holder : holders_) {
            holder->kill();
            holder->waitForFinished(10000);
        }
    }

    void Configure()
    {
        const QString install = root_.File(QStringLiteral("install"));
        QDir().mkpath(install);
        Tovik::System::RegistryUtils::WriteDwordVariable(HKEY_LOCAL_MACHINE,
            QStringLiteral("Software\\Lunetra\\Lunetra Internet"), QStringLiteral("LogEnabled"), 1,
            Tovik::System::REGISTRY_REDIRECTION_64);
        Tovik::System::RegistryUtils::WriteStringVariable(HKEY_LOCAL_MACHINE,
            QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tovik Lunetra Internet"),
            QStringLiteral("InstallLocation"), install + QLatin1Char('/'), Tovik::System::REGISTRY_REDIRECTION_64);
    }

    // The other user takes the file's flock through a read-only descriptor and keeps it; one process
    // from flock to sleep, so that killing it ends the hold.
    void HoldAsNobody(const QString& path)
    {
        auto holder = std::make_unique<QProcess>();
        holder->start(QStringLiteral("setpriv"),
            kAsNobody
                + QStringList{QStringLiteral("flock"), QStringLiteral("--no-fork"), QStringLiteral("-x"), path,
                    QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo locked; exec sleep 600")});
        ASSERT_TRUE(holder->waitForReadyRead(10000)) << path.toStdString();
        ASSERT_EQ(holder->readLine().trimmed(), QByteArray("locked")) << path.toStdString();
        holders_.push_back(std::move(holder));
    }

    int Run(const QStringList& arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(TestProgramPath(QStringLiteral("ServiceProbe")), arguments);
        EXPECT_TRUE(process.waitForFinished(120000));
        return process.exitCode();
    }

    ServiceLog log_;
    std::vector<std::unique_ptr<QProcess>> holders_;
};

}

// Another local user holds every lock file the service uses: those the service made (opened
// read-only by the other user) and those the other user made first. The service starts, serves
// and stops all the same, within the bounds of its waits, and names who held the shared lock.
TEST_F(LockProgramTest, AnotherUserHoldingEveryLockFileKeepsNeitherStartNorStop)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to run a program as another user";
    ASSERT_EQ(::chmod(QFile::encodeName(root_.Path()).constData(), 0755), 0);
    Configure();
    QString folder, reason;
    ASSERT_TRUE(NamedMutex::CheckFolder(&folder, &reason)) << reason.toStdString();

    const QString firmware = QStringLiteral("Global\\") + QLatin1String(Tovik::ServiceEntry::FirmwareUpdateMutexName);
    const QString content = QStringLiteral("Global\\Lunetra_LunetraInternet_Content_ReadWrite_Mutex");
    // Made by the service's user, as an earlier run leaves them.
    for (const QString& name : {firmware, content}) {
        NamedMutex made(name);
        ASSERT_TRUE(made.IsValid());
    }
    for (const QString& name : {firmware, content, QStringLiteral("ServiceStart.") + kName.toLower()})
        ASSERT_NO_FATAL_FAILURE(HoldAsNobody(NamedMutex::LockFilePath(name)));
    // The hives' lock files are the service's alone: the other user cannot even open them.
    const QString hiveLock = root_.File(QStringLiteral("machine/config/machine.hive.lock"));
    ASSERT_TRUE(QFile::exists(hiveLock));
    QProcess opener;
    opener.start(QStringLiteral("setpriv"), kAsNobody + QStringList{QStringLiteral("cat"), hiveLock});
    ASSERT_TRUE(opener.waitForFinished(10000));
    EXPECT_NE(opener.exitCode(), 0);

    ASSERT_EQ(0, Run({QStringLiteral("/install")}));
    ASSERT_EQ(0, Run({QStringLiteral("/start")})) << log_.Text().toStdString();
    ASSERT_TRUE(log_.WaitFor(QStringLiteral("---------------------- Service started ----------------------")))
        << log_.Text().toStdString();
    // The content lock is waited for, a bounded time, for the folder choice and for the parked
    // content; nothing else waits for the other user. Counted from the log, not timed: a loaded
    // machine stretches the start, not the number of waits.
    const int waits = log_.Count(QStringLiteral("going on without it"));
    EXPECT_GE(waits, 1) << log_.Text().toStdString();
    EXPECT_LE(waits, 2) << log_.Text().toStdString();
    EXPECT_TRUE(log_.Text().contains(QStringLiteral("(uid 65534)"))) << "the holder is named";
    EXPECT_TRUE(log_.Text().contains(QStringLiteral("going on without it")));
    EXPECT_FALSE(log_.Text().contains(QStringLiteral("firmware update is in progress")));

    ASSERT_EQ(0, Run({QStringLiteral("/stop")}));
    EXPECT_TRUE(WaitForExit());
    EXPECT_EQ(1, log_.Count(QStringLiteral("---------------------- Service stopped ----------------------")));

    // The service's own start lock is a file the other user cannot open any more.
    struct stat st;
    const QString start = NamedMutex::LockFilePath(QStringLiteral("ServiceStart.") + kName.toLower());
    ASSERT_EQ(::stat(QFile::encodeName(start).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 077, 0u);
}

namespace {

// What the program says and its exit code, run as this process's user with this root.
struct Outcome
{
    int code = -1;
    QString said;
};
Outcome RunOn(const QString& root, const QStringList& command)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LUNETRA_ROOT"), root);
    process.setProcessEnvironment(environment);
    process.start(command.first(), command.mid(1));
    EXPECT_TRUE(process.waitForFinished(120000)) << command.join(' ').toStdString();
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError())};
}

// The process whose record the lock file holds, while it lives; 0 for none. Read, never locked:
// a probe that took the lock even for a moment would keep the service it waits for from starting.
qint64 LockHolder(const QString& path)
{
    QFile file(path);
    bool number = false;
    const qint64 pid = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong(&number) : 0;
    return number && pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)) ? pid : 0;
}

}

// A user's own root, with that user's service running on it: root's start there is told that the
// service runs, and neither that nor root's start after the user's service ended takes the
// user's lock or leaves a file of root's in the root, so the user's next start works.
TEST_F(LockProgramTest, RootsStartOnAnotherUsersRootLeavesItToThem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to run a program as another user";
    ASSERT_EQ(::chmod(QFile::encodeName(root_.Path()).constData(), 0711), 0);
    const SharedTestProgram program(QStringLiteral("LunetraInternetService"));
    ASSERT_FALSE(program.Path().isEmpty());
    const QString userRoot = root_.File(QStringLiteral("user-root"));
    ASSERT_TRUE(QDir().mkpath(userRoot));
    ASSERT_EQ(::chown(QFile::encodeName(userRoot).constData(), 65534, 65534), 0);
    const QString lock = userRoot + QStringLiteral("/run/locks/Global%5cLunetra_LunetraInternet_ServiceInstanceMutex.lock");

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "the user's first run" : "the user's next run");
        QProcess service;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LUNETRA_ROOT"), userRoot);
        service.setProcessEnvironment(environment);
        service.setProcessChannelMode(QProcess::ForwardedChannels);
        service.start(QStringLiteral("setpriv"), kAsNobody + QStringList{program.Path(), QStringLiteral("/app")});
        ASSERT_TRUE(service.waitForStarted(30000));
        QElapsedTimer timer;
        timer.start();
        while (LockHolder(lock) != service.processId() && service.state() != QProcess::NotRunning
            && !timer.hasExpired(90000))
            QThread::msleep(20);
        ASSERT_EQ(LockHolder(lock), service.processId()) << "the user's service did not start";

        const struct
        {
            QString command;
            int code;
            QString said;
        } beside[] = {
            {QStringLiteral("/start"), 32, QStringLiteral("(the service already runs)")},
            {QStringLiteral("/app"), 1, QStringLiteral("Another service already runs on ") + userRoot},
        };
        for (const auto& c : beside) {
            const Outcome outcome = RunOn(userRoot, {program.Path(), c.command});
            EXPECT_EQ(outcome.code, c.code) << c.command.toStdString() << ": " << outcome.said.toStdString();
            EXPECT_TRUE(outcome.said.contains(c.said)) << outcome.said.toStdString();
        }
        EXPECT_EQ(LockHolder(lock), service.processId());
        EXPECT_EQ(service.state(), QProcess::Running);
        ::kill(static_cast<pid_t>(service.processId()), SIGTERM);
        ASSERT_TRUE(service.waitForFinished(60000));
        EXPECT_EQ(service.exitCode(), 0);

        // Nothing of the user's runs there now: root's service still does not.
        for (const QString& command : {QStringLiteral("/start"), QStringLiteral("/app"), QString()}) {
            const Outcome outcome =
                RunOn(userRoot, command.isEmpty() ? QStringList{program.Path()} : QStringList{program.Path(), command});
            EXPECT_EQ(outcome.code, 1) << command.toStdString() << ": " << outcome.said.toStdString();
            EXPECT_TRUE(outcome.said.contains(QStringLiteral("root's service does not run on ") + userRoot
                + QStringLiteral(": ") + userRoot + QStringLiteral(" can be changed by an account other than root")))
                << outcome.said.toStdString();
        }
        EXPECT_EQ(FilesNotOwnedBy(userRoot, 65534), QStringList());
    }
}

// Root's /install (and /start, which installs when needed) writes a unit that runs the program as
// root at every start: a program that another account could replace (the file, its folder, or a
// folder above that is not a sticky one of root's) is refused, naming the place. Under a folder of
// root's in the sticky /tmp it installs.
TEST_F(LockProgramTest, RootInstallsOnlyAProgramNoOtherAccountCanReplace)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root's /install refuses such a program";
    const SharedTestProgram shared(QStringLiteral("LunetraInternetService"));
    ASSERT_FALSE(shared.Path().isEmpty());
    const QString sharedFolder = QFileInfo(shared.Path()).absolutePath();
    const struct
    {
        const char* what;
        mode_t aboveMode;
        mode_t folderMode;
        uid_t folderOwner;
        uid_t programOwner;
        const char* named; // the place the refusal names, from the root of the case
    } cases[] = {
        {"the program is another user's", 0755, 0755, 0, 65534, "above/bin/LunetraInternetService"},
        {"its folder is another user's", 0755, 0755, 65534, 0, "above/bin"},
        {"others may add to its folder, sticky or not", 0755, 01777, 0, 0, "above/bin"},
        {"others may write a folder above", 0777, 0755, 0, 0, "above"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString above = root_.File(QStringLiteral("above"));
        QDir(above).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(above));
        ASSERT_EQ(0, QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), sharedFolder, above + QStringLiteral("/bin")}));
        const QString program = above + QStringLiteral("/bin/LunetraInternetService");
        ASSERT_EQ(::chmod(QFile::encodeName(above).constData(), c.aboveMode), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(above + QStringLiteral("/bin")).constData(), c.folderMode), 0);
        ASSERT_EQ(::chown(QFile::encodeName(above + QStringLiteral("/bin")).constData(), c.folderOwner, 0), 0);
        ASSERT_EQ(::chown(QFile::encodeName(program).constData(), c.programOwner, 0), 0);
        // A start installs the service when it is not installed, as root's start from a run's
        // build folder did.
        for (const char* command : {"install", "start"}) {
            const Outcome outcome = RunOn(root_.Path(), {program, QLatin1Char('/') + QLatin1String(command)});
            EXPECT_EQ(outcome.code, 1) << command << ": " << outcome.said.toStdString();
            EXPECT_TRUE(outcome.said.contains(QStringLiteral("Cannot %1 service: ").arg(QLatin1String(command))
                + root_.File(QLatin1String(c.named)) + QStringLiteral(" can be changed by an account other than root")))
                << outcome.said.toStdString();
        }
    }
    // None of those was installed: the first install from a safe place is not "already installed";
    // a root that is not there yet is made by root, and taken.
    for (const QString& root : {root_.Path(), root_.File(QStringLiteral("new/root"))}) {
        const Outcome installed = RunOn(root, {shared.Path(), QStringLiteral("/install")});
        EXPECT_EQ(installed.code, 0) << root.toStdString() << ": " << installed.said.toStdString();
        EXPECT_EQ(0, RunOn(root, {shared.Path(), QStringLiteral("/uninstall")}).code);
    }
}

// The service loads its own libraries from its folder, and device libraries and Qt's plug-ins from
// the folders directly in it: whoever can replace one of them, or the program file, runs code as
// root at the service's next start, so /install and /start refuse, naming it. Files the service
// never loads (another user's notes) and libraries it reaches by a link to a file of root's leave
// the install as it was.
TEST_F(LockProgramTest, RootInstallsOnlyWhereNoOtherAccountCanReplaceALibraryItLoads)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root's /install refuses such a program";
    const SharedTestProgram shared(QStringLiteral("LunetraInternetService"));
    ASSERT_FALSE(shared.Path().isEmpty());
    const QString sharedFolder = QFileInfo(shared.Path()).absolutePath();
    const QString elsewhere = root_.File(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QByteArray othersLibrary = QFile::encodeName(elsewhere + QStringLiteral("/libcrypto.so.3"));
    ASSERT_TRUE(QFile::copy(sharedFolder + QStringLiteral("/libPlatformCore.so"), QFile::decodeName(othersLibrary)));
    ASSERT_EQ(0, ::chown(othersLibrary.constData(), 65534, 65534));
    auto plugIn = [](const QString& bin, const char* folder, mode_t mode) {
        const QByteArray path = QFile::encodeName(bin + QLatin1Char('/') + QLatin1String(folder));
        EXPECT_EQ(0, ::mkdir(path.constData(), 0755));
        EXPECT_EQ(0, ::chmod(path.constData(), mode));
        const QByteArray library = path + "/ModemSdk.so";
        EXPECT_TRUE(QFile::copy(bin + QStringLiteral("/libPlatformCore.so"), QFile::decodeName(library)));
        return library;
    };
    using Setup = std::function<QString(const QString& bin)>;
    const struct
    {
        const char* what;
        Setup setup; // returns the place the refusal names
    } cases[] = {
        {"a library beside it is another user's",
            [](const QString& bin) {
                const QString library = bin + QStringLiteral("/libService.Impl.so");
                EXPECT_EQ(0, ::chown(QFile::encodeName(library).constData(), 65534, 0));
                return library;
            }},
        {"anyone may write a library beside it",
            [](const QString& bin) {
                const QString library = bin + QStringLiteral("/libBaseLibrary.so");
                EXPECT_EQ(0, ::chmod(QFile::encodeName(library).constData(), 0666));
                return library;
            }},
        {"its group may write the program",
            [](const QString& bin) {
                const QString program = bin + QStringLiteral("/LunetraInternetService");
                EXPECT_EQ(0, ::chmod(QFile::encodeName(program).constData(), 0775));
                return program;
            }},
        {"a library in a vendor's folder is another user's",
            [&plugIn](const QString& bin) {
                const QByteArray library = plugIn(bin, "DravoSeamless", 0755);
                EXPECT_EQ(0, ::chown(library.constData(), 65534, 65534));
                return QFile::decodeName(library);
            }},
        {"others may add to a plug-in folder",
            [&plugIn](const QString& bin) {
                plugIn(bin, "bearer", 0777);
                return bin + QStringLiteral("/bearer");
            }},
        {"a link beside it ends at another user's library",
            [&othersLibrary](const QString& bin) {
                const QString link = bin + QStringLiteral("/libcrypto.so.3");
                EXPECT_EQ(0, ::symlink(othersLibrary.constData(), QFile::encodeName(link).constData()));
                return link + QStringLiteral(" (") + QFileInfo(QFile::decodeName(othersLibrary)).canonicalFilePath()
                    + QLatin1Char(')');
            }},
    };
    auto freshCopy = [&](const QString& above) {
        QDir(above).removeRecursively();
        EXPECT_TRUE(QDir().mkpath(above));
        EXPECT_EQ(0,
            QProcess::execute(
                QStringLiteral("cp"), {QStringLiteral("-a"), sharedFolder, above + QStringLiteral("/bin")}));
        return above + QStringLiteral("/bin");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString bin = freshCopy(root_.File(QStringLiteral("above")));
        const QString named = c.setup(bin);
        for (const char* command : {"install", "start"}) {
            const Outcome outcome = RunOn(root_.Path(),
                {bin + QStringLiteral("/LunetraInternetService"), QLatin1Char('/') + QLatin1String(command)});
            EXPECT_EQ(outcome.code, 1) << command << ": " << outcome.said.toStdString();
            EXPECT_TRUE(outcome.said.contains(QStringLiteral("Cannot %1 service: ").arg(QLatin1String(command)) + named
                + QStringLiteral(" can be changed by an account other than root")))
                << outcome.said.toStdString();
        }
    }

    // Everything it loads is root's and only root's to change: read-only libraries, a vendor's
    // folder, a link to a library of root's elsewhere; another user's notes are no library.
    const QString bin = freshCopy(root_.File(QStringLiteral("above")));
    for (const QFileInfo& file : QDir(bin).entryInfoList({QStringLiteral("*.so")}, QDir::Files))
        ASSERT_EQ(0, ::chmod(QFile::encodeName(file.filePath()).constData(), 0644));
    ASSERT_EQ(0, ::chmod(plugIn(bin, "DravoSeamless", 0755).constData(), 0644));
    const QString system = root_.File(QStringLiteral("system"));
    ASSERT_TRUE(QDir().mkpath(system));
    ASSERT_TRUE(QFile::copy(bin + QStringLiteral("/libPlatformCore.so"), system + QStringLiteral("/libcrypto.so.3")));
    ASSERT_EQ(0,
        ::symlink(QFile::encodeName(system + QStringLiteral("/libcrypto.so.3")).constData(),
            QFile::encodeName(bin + QStringLiteral("/libcrypto.so.3")).constData()));
    const QByteArray notes = QFile::encodeName(bin + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(QFile(QFile::decodeName(notes)).open(QIODevice::WriteOnly));
    ASSERT_EQ(0, ::chown(notes.constData(), 65534, 65534));
    const Outcome installed =
        RunOn(root_.Path(), {bin + QStringLiteral("/LunetraInternetService"), QStringLiteral("/install")});
    EXPECT_EQ(installed.code, 0) << installed.said.toStdString();
    EXPECT_EQ(
        0, RunOn(root_.Path(), {bin + QStringLiteral("/LunetraInternetService"), QStringLiteral("/uninstall")}).code);
}

// A user who cannot write the root: the program says which folder and why, and ends at once.
TEST_F(LockProgramTest, UnwritableRootEndsWithAMessage)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to run a program as another user";
    ASSERT_EQ(::chmod(QFile::encodeName(root_.Path()).constData(), 0755), 0);
    const SharedTestProgram program(QStringLiteral("LunetraInternetService"));
    ASSERT_FALSE(program.Path().isEmpty());
    for (const QString& mode : {QStringLiteral("/app"), QString()}) {
        QProcess service;
        service.start(QStringLiteral("setpriv"),
            kAsNobody + (mode.isEmpty() ? QStringList{program.Path()} : QStringList{program.Path(), mode}));
        // It used to wait for the lock for ever: ending at all, with the message, is the point. A
        // sanitizer build on a loaded machine can take many seconds just to start.
        ASSERT_TRUE(service.waitForFinished(90000)) << mode.toStdString();
        EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(service.exitCode(), 0);
        const QString error = QString::fromLocal8Bit(service.readAllStandardError());
        EXPECT_TRUE(error.contains(Paths::LocksDir() + QStringLiteral(": Permission denied"))) << error.toStdString();
    }
}

// Terminated while it starts, the program stops once the start is over (its waits are bounded);
// terminated twice, it ends at once.
TEST_F(LockProgramTest, TerminateEndsTheProgramWhileItStarts)
{
    Configure();
    const QString stopped = QStringLiteral("---------------------- Service stopped ----------------------");
    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedChannels);
    service.start(TestProgramPath(QStringLiteral("LunetraInternetService")), {QStringLiteral("/app")});
    ASSERT_TRUE(service.waitForStarted(10000));
    ASSERT_TRUE(log_.WaitFor(QStringLiteral("Lunetra Internet version: ")));
    ::kill(static_cast<pid_t>(service.processId()), SIGTERM);
    ASSERT_TRUE(service.waitForFinished(30000));
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0);
    EXPECT_EQ(log_.Count(stopped), 1);

    // The second signal comes while the start runs, or during the stop the first one began.
    service.start(TestProgramPath(QStringLiteral("LunetraInternetService")), {QStringLiteral("/app")});
    ASSERT_TRUE(log_.WaitFor(QStringLiteral("Lunetra Internet version: "), 2));
    ::kill(static_cast<pid_t>(service.processId()), SIGTERM);
    ::kill(static_cast<pid_t>(service.processId()), SIGTERM);
    ASSERT_TRUE(service.waitForFinished(30000));
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    if (log_.Count(stopped) == 1) {
        EXPECT_EQ(service.exitCode(), 128 + SIGTERM) << "ended without its stop";
    }
}
