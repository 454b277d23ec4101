#include "InstallTestSupport.h"
#include "LinePrograms.h"
#include "LoopbackServers.h"
#include "ServiceLog.h"
#include "process/ServiceProcessTest.h"

#include "MainService.h"
#include "Network/State.h"
#include "System/RegistryUtils.h"

#include "Platform/Paths.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <signal.h>

namespace {

const QString kProductRoot = QStringLiteral("Software\\Lunetra\\Lunetra Internet");
// A blank in the prefix: the unit and the links must carry it.
const char* const kPrefix = "/opt/lunetra internet";

// This build installed into a staging folder under a prefix with a blank in it, run from there.
class InstallTest : public ServiceProcessTest
{
protected:
    InstallTest()
        : ServiceProcessTest(QStringLiteral("Lunetra Internet Service"))
        , log_(Platform::Paths::LogDir() + QStringLiteral("/LunetraInternetService.log"))
    {
        for (const char* name : {"LogEnabled", "EmulationEnabled"})
            Tovik::System::RegistryUtils::WriteDwordVariable(
                HKEY_LOCAL_MACHINE, kProductRoot, QLatin1String(name), 1, Tovik::System::REGISTRY_REDIRECTION_64);
        Tovik::System::RegistryUtils::WriteStringVariable(HKEY_LOCAL_MACHINE,
            QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tovik Lunetra Internet"),
            QStringLiteral("InstallLocation"), root_.File(QStringLiteral("install/")),
            Tovik::System::REGISTRY_REDIRECTION_64);
        QDir().mkpath(root_.File(QStringLiteral("install")));
        PointServersAtLoopback();
        prefix_ = stage_.path() + QLatin1String(kPrefix);
        programFolder_ = prefix_ + QStringLiteral("/" LUNETRA_INSTALL_DIR);
    }
    ~InstallTest() override
    {
        if (service_.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(service_.processId()), SIGINT);
            if (!service_.waitForFinished(60000))
                service_.kill();
        }
        if (emulator_.process_.state() == QProcess::Running)
            emulator_.Write(QStringLiteral("quit"));
    }

    // Runs an installed program to its end and gives its exit code.
    int RunInstalled(const QString& path, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(path, arguments);
        EXPECT_TRUE(process.waitForFinished(120000));
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QTemporaryDir stage_;
    QString prefix_;
    QString programFolder_;
    ServiceLog log_;
    QProcess service_;
    LineProgram emulator_;
    LineProgram client_{{QStringLiteral("VALUE "), QStringLiteral("CONTEXT ")}};
};

}

// The install lays out the program folder whole and nothing of the tests: every program and
// library it installs finds its libraries in the installed folder or the system, none in the build.
TEST_F(InstallTest, InstallsTheProgramFolderWithRelativeLibraryPathsAndNoTestPrograms)
{
    const QString prefix = QLatin1String(kPrefix);
    const QStringList installed = InstallBuild(stage_.path(), prefix);
    ASSERT_FALSE(HasFailure());
    const QString folder = prefix + QStringLiteral("/" LUNETRA_INSTALL_DIR "/");
    for (const char* file : {"LunetraInternetService", "lunetra-service-host", "lunetra-reg", "DeviceTool",
             "DeviceTool.ini", "FirmwareFlasher", "RepairTool", "RndisSetup", "DravoSeamless/ModemSdk.so",
             "DravoSeamless/ModemSdkDevices.so", "libBaseLibrary.so", "libNetworkCore.so", "libPlatformCore.so",
             "Desk.UI.LNT.Graph.so"})
        EXPECT_TRUE(installed.contains(folder + QLatin1String(file))) << file;
    QStringList reported = installed;
    reported.sort();
    EXPECT_EQ(FilesUnder(stage_.path()), reported) << "the install wrote files it did not report";

    int elfFiles = 0;
    QSet<QString> needed;
    for (const QString& path : installed) {
        const QString name = QFileInfo(path).fileName();
        EXPECT_FALSE(name.endsWith(QLatin1String("Tests")) || name.endsWith(QLatin1String(".a"))) << path.toStdString();
        for (const char* simulator : {"DeviceEmulator", "AtModem", "HttpModem", "QmiModem", "UpdateServer",
                 "VendorTool", "FlashTool", "ArtGenerator", "VozidTestClient", "ServiceProbe"})
            EXPECT_NE(QLatin1String(simulator), name) << path.toStdString();
        const QString staged = stage_.path() + path;
        if (!IsElf(staged))
            continue;
        ++elfFiles;
        QString output;
        EXPECT_TRUE(RunToEnd(QStringLiteral("ldd"), {staged}, &output)) << output.toStdString();
        EXPECT_FALSE(output.contains(QLatin1String("not found"))) << path.toStdString() << "\n" << output.toStdString();
        EXPECT_FALSE(output.contains(QLatin1String(LUNETRA_BUILD_DIR))) << path.toStdString() << "\n"
                                                                        << output.toStdString();
        EXPECT_EQ("", LibraryPathFault(staged, true).toStdString()) << path.toStdString();
        QString dynamic;
        EXPECT_TRUE(RunToEnd(QStringLiteral("readelf"), {QStringLiteral("--dynamic"), staged}, &dynamic));
        static const QRegularExpression neededEntry(QStringLiteral("\\(NEEDED\\)\\s+Shared library: \\[([^\\]]+)\\]"));
        for (auto match = neededEntry.globalMatch(dynamic); match.hasNext();)
            needed.insert(match.next().captured(1));
    }
    EXPECT_GE(elfFiles, 10);
    // A library of the "lib" kind is there for an installed file that links it (the others are
    // loaded by name).
    for (const QString& path : installed) {
        const QString name = QFileInfo(path).fileName();
        if (name.startsWith(QLatin1String("lib")) && name.endsWith(QLatin1String(".so"))) {
            EXPECT_TRUE(needed.contains(name)) << name.toStdString() << ": nothing installed links it";
        }
    }

    // The programs a person starts are links into the program folder.
    QStringList links{QStringLiteral("lunetra-internet-service")};
    if (LUNETRA_CLIENT_INSTALLED)
        links << QStringLiteral("lunetra-internet");
    for (const QString& link : links) {
        const QFileInfo info(stage_.path() + prefix + QStringLiteral("/bin/") + link);
        EXPECT_TRUE(info.isSymLink()) << link.toStdString();
        EXPECT_TRUE(info.symLinkTarget().startsWith(stage_.path() + folder)) << link.toStdString();
        EXPECT_TRUE(info.isExecutable()) << link.toStdString();
    }

    // The client's menu entry, autostart entry and icons come with the client, and start its link.
    const QString applications =
        stage_.path() + prefix + QStringLiteral("/share/applications/lunetra-internet.desktop");
    const QString autostart = stage_.path() + prefix + QStringLiteral("/etc/xdg/autostart/lunetra-internet.desktop");
    const QString icon =
        stage_.path() + prefix + QStringLiteral("/share/icons/hicolor/48x48/apps/lunetra-internet.png");
    for (const QString& entry : {applications, autostart, icon})
        EXPECT_EQ(bool(LUNETRA_CLIENT_INSTALLED), QFileInfo::exists(entry)) << entry.toStdString();
    if (LUNETRA_CLIENT_INSTALLED) {
        QFile menu(applications), session(autostart);
        ASSERT_TRUE(menu.open(QIODevice::ReadOnly) && session.open(QIODevice::ReadOnly));
        EXPECT_TRUE(menu.readAll().contains("\nExec=lunetra-internet\n"));
        EXPECT_TRUE(session.readAll().contains("\nExec=lunetra-internet /minimized\n"));
    }
}

// The loader's search of every program and library of the build, read from the files themselves:
// a test that loads a library goes through a sanitizer's own loading in the sanitizer builds, where
// the file's library folders take no part. Test programs may also name the build's own folders.
TEST(BuildTreeTest, ProgramsAndLibrariesSearchOnlyTheirOwnFolder)
{
    const QDir bin(QStringLiteral(LUNETRA_BUILD_DIR "/bin"));
    int elfFiles = 0;
    QDirIterator it(bin.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!IsElf(path))
            continue;
        ++elfFiles;
        EXPECT_EQ("", LibraryPathFault(path, false).toStdString()) << bin.relativeFilePath(path).toStdString();
    }
    EXPECT_GE(elfFiles, 50);
}

// From the install tree: "/install" writes a unit that starts the installed program, the service
// runs there in application mode and serves a client over its pipe with the emulator's modem, and
// "/uninstall" plus the removal of the installed files leave only data behind.
TEST_F(InstallTest, InstalledServiceRunsAgainstTheEmulatorAndUninstallLeavesOnlyData)
{
    const QStringList installed = InstallBuild(stage_.path(), QLatin1String(kPrefix));
    ASSERT_FALSE(HasFailure());
    const QString service = prefix_ + QStringLiteral("/bin/lunetra-internet-service");
    const QString program = programFolder_ + QStringLiteral("/LunetraInternetService");

    // A machine run by systemd, as the service sees it under its root.
    ASSERT_TRUE(QDir().mkpath(root_.File(QStringLiteral("run/systemd/system"))));
    ASSERT_EQ(0, RunInstalled(service, {QStringLiteral("/install")}));
    const QString unitPath = root_.File(QStringLiteral("etc/systemd/system/lunetra-internet.service"));
    const QString wanted =
        root_.File(QStringLiteral("etc/systemd/system/multi-user.target.wants/lunetra-internet.service"));
    QFile unit(unitPath);
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(unit.readAll());
    // systemd runs the installed supervisor, which runs the service: a crash fails the unit.
    const QString host = QFileInfo(program).path() + QStringLiteral("/lunetra-service-host");
    EXPECT_TRUE(QFileInfo(host).isExecutable()) << host.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nExecStart=\"") + host + QStringLiteral("\" \"") + name_
        + QStringLiteral("\"\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nRestart=on-failure\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nCapabilityBoundingSet="))) << text.toStdString();
    EXPECT_TRUE(QFileInfo(wanted).isSymLink());
    Platform::ServiceConfig config;
    ASSERT_EQ(0u, Platform::ServiceControl::QueryConfig(name_, &config));
    ASSERT_FALSE(config.command.isEmpty());
    EXPECT_EQ(program, config.command.first());

    emulator_.process_.start(TestProgramPath(QStringLiteral("DeviceEmulator")), QStringList());
    ASSERT_TRUE(WaitUntil([&] { return emulator_.Find(QStringLiteral("Serving ")) >= 0; }, {&emulator_}))
        << emulator_.Text().toStdString();
    service_.setProcessChannelMode(QProcess::ForwardedChannels);
    service_.start(service, {QStringLiteral("/app")});
    ASSERT_TRUE(log_.WaitFor(ServiceLog::Ready())) << log_.Text().toStdString();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VOZID_TEST_CLIENT_STATES"), QStringLiteral("1"));
    client_.process_.setProcessEnvironment(environment);
    client_.process_.start(TestProgramPath(QStringLiteral("VozidTestClient")),
        {QStringLiteral("Lunetra_LunetraInternet_Service_Vozid_Pipe"), QLatin1String(Tovik::MainService::BuildVersion),
            QStringLiteral("own"), QStringLiteral("own")});
    const QString pinPrompt = QStringLiteral("CALL SetState %1").arg(int(Tovik::Network::STATE_PasswordRequired));
    ASSERT_TRUE(WaitUntil([&] { return client_.Find(pinPrompt) >= 0; }, {&client_, &emulator_}))
        << client_.Text().toStdString() << "\n--- emulator\n"
        << emulator_.Text().toStdString();
    // The service pushes the states from its own threads; the answer to the call can come after them.
    EXPECT_TRUE(WaitUntil([&] { return client_.Find(QStringLiteral("RESULT InitializeConnection")) >= 0; }, {&client_}))
        << client_.Text().toStdString();

    client_.process_.closeWriteChannel();
    ASSERT_TRUE(client_.process_.waitForFinished(30000));
    ::kill(static_cast<pid_t>(service_.processId()), SIGINT);
    ASSERT_TRUE(service_.waitForFinished(60000));
    EXPECT_EQ(0, service_.exitCode());
    emulator_.Write(QStringLiteral("quit"));
    ASSERT_TRUE(emulator_.process_.waitForFinished(30000));

    ASSERT_EQ(0, RunInstalled(service, {QStringLiteral("/uninstall")}));
    EXPECT_FALSE(QFileInfo::exists(unitPath));
    EXPECT_FALSE(QFileInfo(wanted).isSymLink() || QFileInfo::exists(wanted));
    EXPECT_EQ(uint32_t(Platform::ServiceError::DoesNotExist), Platform::ServiceControl::QueryConfig(name_, &config));

    // The package tool removes what the install reported: nothing else was laid out.
    for (const QString& path : installed)
        EXPECT_TRUE(QFile::remove(stage_.path() + path)) << path.toStdString();
    EXPECT_EQ(QStringList(), FilesUnder(stage_.path()));

    // What stays under the root is data: settings, stores, logs and the install folder's stores;
    // the run-time folder keeps only the lock files and the test's own systemd marker.
    const QStringList data{QStringLiteral("/machine/"), QStringLiteral("/users/"), QStringLiteral("/log/"),
        QStringLiteral("/install/"), QStringLiteral("/run/locks/"), QStringLiteral("/lsan.supp")};
    for (const QString& file : FilesUnder(root_.Path())) {
        bool isData = false;
        for (const QString& start : data)
            isData = isData || file.startsWith(start);
        EXPECT_TRUE(isData) << file.toStdString();
    }
    for (const QString& file : FilesUnder(root_.File(QStringLiteral("run/locks"))))
        EXPECT_TRUE(file.endsWith(QLatin1String(".lock"))) << file.toStdString();
    EXPECT_TRUE(QFileInfo::exists(root_.File(QStringLiteral("log/LunetraInternetService.log"))));
}

namespace {

// The package's postrm on a root of its own (dpkg's DPKG_ROOT): removal keeps what the service
// made; purge takes its data, logs and runtime folder and leaves the users' folders and other
// packages' files alone.
TEST(MaintainerScriptTest, PurgeTakesWhatTheServiceMadeAndRemovalKeepsIt)
{
    const QTemporaryDir root;
    const QStringList made = {QStringLiteral("var/lib/lunetra-internet/machine/registry.hive"),
        QStringLiteral("var/lib/lunetra-internet/install/Messages.bin"),
        QStringLiteral("var/log/lunetra-internet/LunetraInternetService.log"),
        QStringLiteral("run/lunetra-internet/pipes/Lunetra_LunetraInternet_Pipe")};
    const QStringList others = {
        QStringLiteral("home/user/.local/share/Lunetra/Lunetra Internet/Logs/LunetraInternet.log"),
        QStringLiteral("var/lib/other-package/state"), QStringLiteral("run/other/pid")};
    for (const QString& path : made + others) {
        ASSERT_TRUE(QDir(root.path()).mkpath(QFileInfo(path).path()));
        QFile file(QDir(root.path()).filePath(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DPKG_ROOT"), root.path());
    const QString postrm = QStringLiteral(LUNETRA_BUILD_DIR "/packaging/deb/postrm");
    QString output;
    ASSERT_TRUE(RunToEnd(postrm, {QStringLiteral("remove")}, &output, environment)) << output.toStdString();
    for (const QString& path : made + others)
        EXPECT_TRUE(QFile::exists(QDir(root.path()).filePath(path))) << "removal keeps " << path.toStdString();
    ASSERT_TRUE(RunToEnd(postrm, {QStringLiteral("purge")}, &output, environment)) << output.toStdString();
    for (const char* folder : {"var/lib/lunetra-internet", "var/log/lunetra-internet", "run/lunetra-internet"})
        EXPECT_FALSE(QFileInfo::exists(QDir(root.path()).filePath(QLatin1String(folder)))) << folder;
    for (const QString& path : others)
        EXPECT_TRUE(QFile::exists(QDir(root.path()).filePath(path))) << "purge keeps " << path.toStdString();
}

}
