#include "ServiceEntry.h"

#include "MainService.h"
#include "ServiceFacade.h"
#include "ServiceSettings.h"
#include "System/Assert.h"
#include "System/Environment.h"
#include "System/GlobalCriticalSection.h"
#include "System/HttpUtils.h"
#include "System/IO/Path.h"
#include "System/Logger.h"
#include "System/RegistryUtils.h"
#include "SystemdUnit.h"
#include "Update/UpdatesManager.h"

#include "Platform/ConsoleControl.h"
#include "Platform/Files.h"
#include "Platform/NamedMutex.h"
#include "Platform/Paths.h"
#include "Platform/Pipes.h"
#include "Platform/Registry.h"
#include "Platform/ServiceControl.h"
#include "Platform/ServiceDispatcher.h"
#include "Platform/Sessions.h"

#include "lunetra_named_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace Tovik {

using System::IO::Path;

const char* const ServiceEntry::FirmwareUpdateMutexName = LUNETRA_FIRMWARE_UPDATE_LOCK;

namespace {

const char* const kSwitches[] = {
    "/install", "/uninstall", "/start", "/stop", "/disable_conflicting_services", "/restart", "/app"};
const int kLogSizeLimit = 2097152;
// Held by the process that runs the service object, so that one root has one service.
const char* const kInstanceMutexName = "Global\\Lunetra_LunetraInternet_ServiceInstanceMutex";
// ERROR_INVALID_PARAMETER, as the other operations' codes are the system's errors.
const int kUnknownSwitchExitCode = 87;
// A service started by the manager right after its predecessor stopped waits for it to be gone.
const int kInstanceWaitMs = 10000;

const char* const kHelp =
    "Usage: LunetraInternetService [switch]\n"
    "\n"
    "The Lunetra Internet service. Its files are under the folder LUNETRA_ROOT names; without it\n"
    "under /var/lib/lunetra-internet, /run/lunetra-internet and /var/log/lunetra-internet.\n"
    "\n"
    "Switches (any case; when several are given, the first of this list decides):\n"
    "  /install                       install the service (and its systemd unit where systemd runs)\n"
    "  /uninstall                     remove the service\n"
    "  /start                         start the installed service\n"
    "  /stop                          stop the service\n"
    "  /disable_conflicting_services  stop and disable the services that conflict with this one\n"
    "  /restart                       stop, then start the service\n"
    "  /app                           run the service in this process until Ctrl-C or SIGTERM\n"
    "  (none)                         run as the service; only the service manager starts it so\n"
    "  --help, -h                     print this text\n"
    "\n"
    "Exit codes:\n"
    "  0      done (with /app: stopped by Ctrl-C or SIGTERM)\n"
    "  1      not started: a firmware update is in progress, another service runs on this\n"
    "         root, or the service's lock cannot be created; as root, also not started or\n"
    "         installed when an account other than root can change the root's folders or,\n"
    "         for /install, /start, /restart and the service, the program, a library in its\n"
    "         folder or in a folder directly in it, or those folders\n"
    "  other  the low byte of the error code of the failed operation, which stderr shows whole:\n"
    "         5 access denied, 36 (1060) not installed, 32 (1056) already running,\n"
    "         38 (1062) not running, 39 (1063) not started by the service manager,\n"
    "         49 (1073) already installed\n"
    "  87     unknown switch\n"
    "\n"
    "Every failure prints one line on stderr; the log, when the machine value LogEnabled is 1, is\n"
    "<root>/log/LunetraInternetService.log.\n";

// What a failed operation's code means to the person who ran the program.
QString Meaning(unsigned int code)
{
    using namespace Platform::ServiceError;
    switch (code) {
    case AccessDenied:
        return QStringLiteral("access denied: this user may not change the services under ")
            + (Platform::Paths::Root().isEmpty() ? QStringLiteral("this machine") : Platform::Paths::Root());
    case DoesNotExist:
        return QStringLiteral("the service is not installed; /install installs it");
    case AlreadyRunning:
        return QStringLiteral("the service already runs");
    case NotActive:
        return QStringLiteral("the service does not run");
    case FailedControllerConnect:
        return QStringLiteral("not started by the service manager: use /start, or /app to run it here");
    case Exists:
        return QStringLiteral("the service is already installed");
    case RequestTimeout:
        return QStringLiteral("the service did not answer in time");
    case ProcessAborted:
        return QStringLiteral("the service's process ended unexpectedly");
    case Disabled:
        return QStringLiteral("the service is disabled");
    default:
        return QStringLiteral("error ") + QString::number(code);
    }
}

// Whatever the log setting, a failure leaves one line where the person who ran the program sees it.
void Complain(const QString& text)
{
    std::fprintf(stderr, "LunetraInternetService: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// The root a relative LUNETRA_ROOT names is taken from the folder the program was started in,
// before the program makes its own folder the current one; the processes it starts inherit it.
void PinRelativeRoot()
{
    const QString root = Platform::Paths::Root();
    if (!root.isEmpty() && QDir::isRelativePath(root))
        qputenv("LUNETRA_ROOT", QFile::encodeName(QDir::current().absoluteFilePath(root)));
}
const QString kLayersKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers");

void RemoveCompatibilityEntries(const QString& program, const QString& folder)
{
    using System::RegistryUtils;
    try {
        RegistryUtils::DeleteVariable(HKEY_CURRENT_USER, kLayersKey, program, System::REGISTRY_REDIRECTION_64);
        RegistryUtils::DeleteVariable(HKEY_LOCAL_MACHINE, kLayersKey, program, System::REGISTRY_REDIRECTION_64);
        for (const char* name : {"LunetraInternet", "TraceMonitor", "RepairTool"})
            RegistryUtils::DeleteVariable(HKEY_LOCAL_MACHINE, kLayersKey, Path::Combine(folder, QLatin1String(name)),
                System::REGISTRY_REDIRECTION_64);
    } catch (...) {
        // Never a reason not to start.
    }
}

// A name the loader or DynamicLibrary may load: "X.so", or a versioned "X.so.3".
bool IsLibraryName(const QString& name)
{
    return name.endsWith(QLatin1String(".so")) || name.contains(QLatin1String(".so."));
}

// What the service would load through a link: the file it ends at, or for a link that ends
// nowhere, the folder in which a file of that name would be made.
QString LoadedThrough(const QFileInfo& entry)
{
    if (!entry.isSymLink())
        return entry.absoluteFilePath();
    const QString end = entry.canonicalFilePath();
    return end.isEmpty() ? QFileInfo(entry.symLinkTarget()).absolutePath() : end;
}

// The first library the service could load from its folder that an account other than root can
// change; empty for none. The loader takes the program's own libraries from its folder, the
// device libraries and Qt's plug-ins come from the folders directly in it (a vendor's folder, a
// plug-in kind's folder), and a library loaded by name is looked for there first.
QString ChangeableLibrary(const QString& programFolder)
{
    const QDir::Filters all = QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    QFileInfoList folders{QFileInfo(programFolder)};
    folders += QDir(programFolder).entryInfoList(QDir::Dirs | all, QDir::Name);
    for (const QFileInfo& folder : folders) {
        if (folder.absoluteFilePath() != programFolder) {
            const QString open = Platform::Files::ChangeableByOthers(LoadedThrough(folder));
            if (!open.isEmpty())
                return folder.isSymLink() ? folder.absoluteFilePath() + QStringLiteral(" (") + open + QLatin1Char(')')
                                          : open;
        }
        for (const QFileInfo& file : QDir(folder.absoluteFilePath()).entryInfoList(QDir::Files | all, QDir::Name)) {
            if (!IsLibraryName(file.fileName()))
                continue;
            const QString open = Platform::Files::ChangeableByOthers(LoadedThrough(file));
            if (!open.isEmpty())
                return file.isSymLink() ? file.absoluteFilePath() + QStringLiteral(" (") + open + QLatin1Char(')')
                                        : open;
        }
    }
    return QString();
}
}

QString ServiceEntry::FindSwitch(const QStringList& arguments)
{
    for (const char* candidate : kSwitches)
        for (const QString& argument : arguments)
            if (argument.compare(QLatin1String(candidate), Qt::CaseInsensitive) == 0)
                return QLatin1String(candidate);
    return QString();
}

bool ServiceEntry::IsFirmwareUpdateInProgress()
{
    const QString name = QStringLiteral("Global\\") + QLatin1String(FirmwareUpdateMutexName);
    const QFileInfo lockFile(Platform::NamedMutex::LockFilePath(name));
    if (!lockFile.exists())
        return false;
    // Only the service's own user (or the administrator) speaks for a firmware update: a lock
    // someone else left in the folder never keeps the service down.
    const uint self = QFileInfo(QStringLiteral("/proc/self")).ownerId();
    if (lockFile.isSymLink() || (lockFile.ownerId() != self && lockFile.ownerId() != 0)) {
        TOVIK_LOG_WARN("Ignoring a firmware-update lock of another user: " << lockFile.filePath());
        return false;
    }
    if (!System::GlobalCriticalSection::Exists(QLatin1String(FirmwareUpdateMutexName)))
        return false;
    // Anyone may open the lock file to hold it: the holder must be one of those two as well.
    const long holder = System::GlobalCriticalSection::HolderUid(QLatin1String(FirmwareUpdateMutexName));
    if (holder >= 0 && holder != long(self) && holder != 0) {
        TOVIK_LOG_WARN("Ignoring a firmware-update lock held by another user: "
            << System::GlobalCriticalSection::DescribeHolder(QLatin1String(FirmwareUpdateMutexName)));
        return false;
    }
    return true;
}

void ServiceEntry::LogError(const char* text, unsigned int code)
{
    Complain(QLatin1String(text) + QString::number(code) + QStringLiteral(" (") + Meaning(code) + QLatin1Char(')'));
    try {
        TOVIK_LOG_ERROR(text << code);
    } catch (...) {
    }
}

QString ServiceEntry::UnknownSwitch(const QStringList& arguments)
{
    for (const QString& argument : arguments)
        if (argument.size() > 1 && (argument.startsWith(QLatin1Char('-')) || argument.startsWith(QLatin1Char('/'))))
            return argument;
    return QString();
}

bool ServiceEntry::IsHelpAsked(const QStringList& arguments)
{
    for (const QString& argument : arguments)
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return true;
    return false;
}

const char* ServiceEntry::HelpText() { return kHelp; }

std::unique_ptr<Platform::NamedMutex> ServiceEntry::TakeInstance(int timeoutMs)
{
    // Private: another local user must not be able to hold it and keep the service from starting.
    auto mutex = std::make_unique<Platform::NamedMutex>(QLatin1String(kInstanceMutexName), Platform::NamedMutex::Private);
    const Platform::NamedMutex::Result result = mutex->Wait(timeoutMs);
    if (result == Platform::NamedMutex::Acquired || result == Platform::NamedMutex::Abandoned)
        return mutex;
    const QString root = Platform::Paths::Root().isEmpty() ? QStringLiteral("this machine") : Platform::Paths::Root();
    QString text;
    if (result == Platform::NamedMutex::Timeout)
        text = QStringLiteral("Another service already runs on ") + root + QStringLiteral("; this one does not start");
    else
        text = QStringLiteral("Cannot create the service's lock ")
            + Platform::NamedMutex::LockFilePath(QLatin1String(kInstanceMutexName)) + QStringLiteral(": ")
            + qt_error_string(mutex->LastError());
    Complain(text);
    try {
        TOVIK_LOG_ERROR(text);
    } catch (...) {
    }
    return nullptr;
}

bool ServiceEntry::IsServiceRunningHere()
{
    Platform::NamedMutex mutex(QLatin1String(kInstanceMutexName), Platform::NamedMutex::Private);
    return mutex.Wait(0) == Platform::NamedMutex::Timeout;
}

// A service run by hand ("/app") is unknown to the service manager, whose start would launch a
// second process that then gives way to the first: that is "already running", not a failure.
unsigned int ServiceEntry::StartUnlessRunning()
{
    // The manager's own service holds the lock until its process has ended, also for a while after
    // a stop: only a holder while no process of the manager runs is another service.
    if (Platform::ServiceControl::WaitForExit(QLatin1String(MainService::ServiceName), 0) && IsServiceRunningHere())
        return Platform::ServiceError::AlreadyRunning;
    const unsigned int result = MainService::GetInstance()->Start();
    if (result == Platform::ServiceError::ProcessAborted && IsServiceRunningHere())
        return Platform::ServiceError::AlreadyRunning;
    return result;
}

void ServiceEntry::Prepare()
{
    const QString program = QCoreApplication::applicationFilePath();
    const QString folder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    RemoveCompatibilityEntries(program, folder);
    ServiceSettings::Initialize();
    if (ServiceSettings::IsAssertEnabled())
        System::Assert::SetEnabled(true);
    QDir::setCurrent(folder);
    System::HttpUtils::SetUserAgentVersion(
        QStringLiteral("Lunetra Internet"), QStringLiteral("LNT") + QLatin1String(MainService::BuildVersion));
    System::Logger* logger = System::Logger::GetInstance();
    logger->SetFilename(
        Path::Combine(System::Environment::GetGlobalLogsDirectory(), QStringLiteral("LunetraInternetService.log")));
    logger->SetMaxSize(kLogSizeLimit);
    // A damaged machine hive may have lost the setting that turns the log on: it is logged anyway,
    // and kept as it was, so that nothing more of it is lost.
    const bool damaged = Platform::Registry::IsDamaged(Platform::Registry::LocalMachine);
    if (damaged || ServiceSettings::IsLogEnabled())
        logger->SetLogEnabled(true);
    if (damaged) {
        const QString hive = Platform::Registry::HivePath(Platform::Registry::LocalMachine);
        const QString copy = hive + QStringLiteral(".bad");
        // Only a plain file is copied: a named pipe in its place would hold the start up.
        Platform::FileHandle plain;
        if (Platform::Files::OpenRegular(hive, qint64(64) << 20, &plain) == Platform::Files::ReadResult::Read
            && Platform::Files::Copy(hive, copy, true, false))
            TOVIK_LOG_ERROR("The machine settings " << hive << " are damaged: a copy is kept as " << copy
                                                    << "; they are read as far as they go and not written");
        else
            TOVIK_LOG_ERROR("The machine settings " << hive
                                                    << " cannot be read and no copy of them could be kept; they "
                                                       "are not written");
    }
}

int ServiceEntry::Main(int argc, char** argv)
{
    // Before any thread: the allocator settles its bound on arenas once it has a few.
    Platform::Pipes::ShareAllocatorArenas();
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (IsHelpAsked(arguments)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    // The service manager starts the service without arguments: a switch of no known kind is a
    // typing mistake, not a request to run as the service.
    const QString unknown = FindSwitch(arguments).isEmpty() ? UnknownSwitch(arguments) : QString();
    if (!unknown.isEmpty()) {
        Complain(QStringLiteral("unknown switch ") + unknown + QStringLiteral(" (see --help)"));
        return kUnknownSwitchExitCode;
    }
    PinRelativeRoot();
    const QString command = FindSwitch(arguments);
    // Before anything of the root is touched: the log, the settings and the locks are made there.
    if (const int refused = RefusedForRoot(command))
        return refused;
    Prepare();
    return Dispatch(command);
}

// Root's service runs its program and the libraries it loads, and makes and reads its files, with
// root's rights: an account that could change any of them, or the root's folders, would take those
// rights through them.
// Stopping a service stays open, so that one started before can still be ended.
int ServiceEntry::RefusedForRoot(const QString& command)
{
    if (Platform::Sessions::EffectiveUserId() != 0 || command == QLatin1String("/stop"))
        return 0;
    const QString root = Platform::Paths::Root();
    // A root not made yet is made by root, in the nearest folder that is there.
    QString made = root;
    while (!made.isEmpty() && made != QLatin1String("/") && !QFileInfo::exists(made) && !QFileInfo(made).isSymLink())
        made = QFileInfo(made).absolutePath();
    const QString openRoot = root.isEmpty() ? QString() : Platform::Files::ChangeableByOthers(made);
    if (!openRoot.isEmpty()) {
        // Read from the system's table of locks, not taken even for a moment: a service of the
        // root's owner that runs there is told as running.
        if (Platform::NamedMutex::HolderUid(QLatin1String(kInstanceMutexName)) >= 0) {
            const bool start = command == QLatin1String("/start") || command == QLatin1String("/restart");
            Complain(start ? QStringLiteral("Cannot start service. Error code: ")
                    + QString::number(Platform::ServiceError::AlreadyRunning) + QStringLiteral(" (")
                    + Meaning(Platform::ServiceError::AlreadyRunning) + QLatin1Char(')')
                           : QStringLiteral("Another service already runs on ") + root
                    + QStringLiteral("; this one does not start"));
            return start ? static_cast<int>(Platform::ServiceError::AlreadyRunning & 0xff) : 1;
        }
        Complain(QStringLiteral("root's service does not run on ") + root + QStringLiteral(": ") + openRoot
            + QStringLiteral(" can be changed by an account other than root; run it as the owner of that folder, or "
                             "on a folder only root can change"));
        return 1;
    }
    // What the service manager runs as root again and again: a start installs the service when
    // it is not installed yet.
    const bool install = command == QLatin1String("/install");
    if (!install && command != QLatin1String("/start") && command != QLatin1String("/restart") && !command.isEmpty())
        return 0;
    const QString program = QCoreApplication::applicationFilePath();
    QString openProgram = Platform::Files::ChangeableByOthers(program);
    if (openProgram.isEmpty())
        openProgram = ChangeableLibrary(QCoreApplication::applicationDirPath());
    if (openProgram.isEmpty())
        return 0;
    Complain(QStringLiteral("Cannot %1 service: ").arg(install ? QStringLiteral("install") : QStringLiteral("start"))
        + openProgram
        + QStringLiteral(" can be changed by an account other than root, who would run a program of their own as "
                         "root at the service's next start; install it from a folder only root can change"));
    return 1;
}

int ServiceEntry::Dispatch(const QString& command)
{
    MainService* service = MainService::GetInstance();
    unsigned int result = 0;
    if (command == QLatin1String("/install")) {
        result = service->Install();
        if (result != 0)
            LogError("Cannot install service. Error code: ", result);
        else if (SystemdUnit::IsSystemdRunning() && !SystemdUnit::Install(QCoreApplication::applicationFilePath()))
            TOVIK_LOG_WARN("Cannot write the systemd unit " << SystemdUnit::UnitPath());
        ServiceFacade::Initialize();
        Update::UpdatesManager::InstallPendingSetupItems();
        return static_cast<int>(result);
    }
    if (command == QLatin1String("/uninstall")) {
        result = service->Uninstall();
        if (result != 0)
            LogError("Cannot uninstall service. Error code: ", result);
        else if (!SystemdUnit::Uninstall())
            TOVIK_LOG_WARN("Cannot remove the systemd unit " << SystemdUnit::UnitPath());
        return static_cast<int>(result);
    }
    if (command == QLatin1String("/start")) {
        if ((result = StartUnlessRunning()) != 0)
            LogError("Cannot start service. Error code: ", result);
        return static_cast<int>(result);
    }
    if (command == QLatin1String("/stop")) {
        if ((result = service->Stop()) != 0)
            LogError("Cannot stop service. Error code: ", result);
        return static_cast<int>(result);
    }
    if (command == QLatin1String("/disable_conflicting_services")) {
        if ((result = service->DisableConflictingServices()) != 0)
            LogError("Cannot disable conflicting services. Error code: ", result);
        return static_cast<int>(result);
    }
    if (command == QLatin1String("/restart")) {
        if (unsigned int stopped = service->Stop())
            LogError("Cannot stop service. Error code: ", stopped);
        if ((result = StartUnlessRunning()) != 0)
            LogError("Cannot start service. Error code: ", result);
        return static_cast<int>(result);
    }
    if (command == QLatin1String("/app"))
        return RunApplication();
    if (IsFirmwareUpdateInProgress()) {
        Complain(QStringLiteral("Cannot start service due to external firmware update is in progress"));
        try {
            TOVIK_LOG_ERROR("Cannot start service due to external firmware update is in progress");
        } catch (...) {
        }
        return 1;
    }
    // Only a process the manager started becomes the service; any other gets the dispatcher's error.
    std::unique_ptr<Platform::NamedMutex> instance;
    if (qEnvironmentVariableIsSet(Platform::ServiceDispatcher::ServiceNameVariable())
        && !(instance = TakeInstance(kInstanceWaitMs)))
        return 1;
    result = static_cast<unsigned int>(RunService());
    if (result != 0)
        Complain(QStringLiteral("Cannot start service. Error code: ") + QString::number(result) + QStringLiteral(" (")
            + Meaning(result) + QLatin1Char(')'));
    return static_cast<int>(result);
}

bool ServiceEntry::CanMakeLocks()
{
    QString path, reason;
    if (Platform::NamedMutex::CheckFolder(&path, &reason))
        return true;
    const QByteArray line = "LunetraInternetService: cannot create its locks in " + QFile::encodeName(path) + ": "
        + reason.toLocal8Bit() + "\n";
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
    std::fflush(stderr);
    LogError("Cannot create the service's locks. Error code: ", 1);
    return false;
}

int ServiceEntry::RunApplication()
{
    if (!CanMakeLocks())
        return 1;
    const std::unique_ptr<Platform::NamedMutex> instance = TakeInstance(0);
    if (!instance)
        return 1;
    // Taken before the start, so that an interrupt during it still ends in the stop once the start
    // is over (every wait in it is bounded); a second interrupt meanwhile ends the program at once
    // (every file is replaced whole, so nothing is half written).
    Platform::ConsoleControl::QuitOnInterrupt(QCoreApplication::instance());
    Platform::ConsoleControl::SetRepeatEndsAtOnce(true);
    MainService* service = MainService::GetInstance();
    service->StartOnOwnInvoker();
    Platform::ConsoleControl::SetRepeatEndsAtOnce(false);
    const int code = QCoreApplication::exec();
    // Run by hand, the service is stopped as a service would be: its stores saved, its marker gone.
    Platform::ConsoleControl::SetRepeatEndsAtOnce(true);
    service->StopOnOwnInvoker();
    return code;
}

int ServiceEntry::RunService()
{
    if (!CanMakeLocks())
        return 1;
    return static_cast<int>(System::Service::RunService<MainService>());
}

}
