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
#include "Platform/NamedMutex.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace Tovik {

using System::IO::Path;

const char* const ServiceEntry::FirmwareUpdateMutexName = "Lunetra_LunetraInternet_FirmwareUpdateMutex";

namespace {

const char* const kSwitches[] = {
    "/install", "/uninstall", "/start", "/stop", "/disable_conflicting_services", "/restart", "/app"};
const int kLogSizeLimit = 2097152;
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
    try {
        TOVIK_LOG_ERROR(text << code);
    } catch (...) {
    }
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
    if (ServiceSettings::IsLogEnabled())
        logger->SetLogEnabled(true);
}

int ServiceEntry::Main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Prepare();
    return Dispatch(FindSwitch(QCoreApplication::arguments().mid(1)));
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
        if ((result = service->Start()) != 0)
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
        if ((result = service->Start()) != 0)
            LogError("Cannot start service. Error code: ", result);
        return static_cast<int>(result);
    }
    if (command == QLatin1String("/app"))
        return RunApplication();
    if (IsFirmwareUpdateInProgress()) {
        try {
            TOVIK_LOG_ERROR("Cannot start service due to external firmware update is in progress");
        } catch (...) {
        }
        return 1;
    }
    return RunService();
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
