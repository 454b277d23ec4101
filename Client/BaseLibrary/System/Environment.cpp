#include "System/Environment.h"

#include "System/Assert.h"
#include "System/RegistryUtils.h"
#include "System/WmiQuery.h"

#include "Platform/Clock.h"
#include "Platform/Library.h"
#include "Platform/Paths.h"
#include "Platform/Processes.h"
#include "Platform/Sessions.h"
#include "Platform/SysInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace Tovik {
namespace System {

namespace {

const QString kCurrentVersionKey = QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion");

bool CompatibilityVersionIsAtLeast(int wantMajor, int wantMinor)
{
    int major, minor, build;
    Platform::SysInfo::CompatibilityVersion(&major, &minor, &build);
    return major > wantMajor || (major == wantMajor && minor >= wantMinor);
}

bool DetectVistaOrHigher() { return CompatibilityVersionIsAtLeast(6, 0); }

bool Detect64BitOperatingSystem()
{
    const QString arch = Platform::SysInfo::Architecture();
    static const char* const wide[] = {"x86_64", "aarch64", "arm64", "ppc64", "ppc64le", "s390x", "riscv64", "mips64",
        "loongarch64", "sparc64", "ia64"};
    static const char* const narrow[] = {
        "i386", "i486", "i586", "i686", "x86", "arm", "armv6l", "armv7l", "armv8l", "mips", "ppc", "riscv32"};
    for (const char* a : wide)
        if (arch == QLatin1String(a))
            return true;
    for (const char* a : narrow)
        if (arch == QLatin1String(a))
            return false;
    Assert::ShowAssertMessage(QStringLiteral("Unexpected processor architecture: ") + arch);
    return false;
}

bool SeedRandom()
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    return true;
}
const bool seeded = SeedRandom();

// What a program needs to work in the user's session, and nothing of ours.
QStringList UserEnvironment(const Platform::Sessions::User& user)
{
    QStringList env;
    env << QStringLiteral("HOME=") + user.home << QStringLiteral("USER=") + user.name
        << QStringLiteral("LOGNAME=") + user.name << QStringLiteral("SHELL=") + user.shell
        << QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin");
    const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANG", "LC_ALL", "TZ"})
        if (own.contains(QLatin1String(name)))
            env << QLatin1String(name) + QLatin1Char('=') + own.value(QLatin1String(name));
    const QString runtime = QStringLiteral("/run/user/%1").arg(user.uid);
    if (QFileInfo(runtime).isDir()) {
        env << QStringLiteral("XDG_RUNTIME_DIR=") + runtime;
        if (QFileInfo::exists(runtime + QStringLiteral("/bus")))
            env << QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=") + runtime + QStringLiteral("/bus");
    }
    if (!user.display.isEmpty())
        env << QStringLiteral("DISPLAY=") + user.display;
    if (!Platform::Paths::Root().isEmpty())
        env << QStringLiteral("LUNETRA_ROOT=") + Platform::Paths::Root();
    return env;
}

QStringList OwnEnvironment(bool withholdDisplay)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (withholdDisplay) {
        for (const char* name :
            {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"})
            env.remove(QLatin1String(name));
    }
    if (!Platform::Paths::Root().isEmpty())
        env.insert(QStringLiteral("LUNETRA_ROOT"), Platform::Paths::Root());
    return env.toStringList();
}

}

const QString Environment::NewLine = QStringLiteral("\r\n");
const unsigned int Environment::INVALID_SESSION_ID = 0xFFFFFFFFu;
const bool Environment::IsVistaOrHigher = DetectVistaOrHigher();
const bool Environment::Is64BitOperatingSystem = Detect64BitOperatingSystem();
const bool Environment::Is64BitProcess = sizeof(void*) == 8;

QString Environment::GetCurrentApplicationPath()
{
    const QString path = Platform::Processes::ExecutablePath();
    if (!path.isEmpty())
        return path;
    const QString current = QDir::currentPath();
    return current.isEmpty() ? QStringLiteral(".") : current;
}

QString Environment::GetCurrentApplicationDirectory() { return QFileInfo(GetCurrentApplicationPath()).absolutePath(); }

QString Environment::GetBaseLibraryPath()
{
    const QString path = Platform::Library::PathOf(reinterpret_cast<const void*>(&Environment::GetBaseLibraryPath));
    if (path.startsWith(QLatin1Char('/')))
        return path;
    return GetCurrentApplicationDirectory() + QStringLiteral("/libBaseLibrary.so");
}

QString Environment::GetBaseLibraryDirectory() { return GetCurrentApplicationDirectory(); }

QString Environment::GetUserLogsDirectory() { return Platform::Paths::UserDataDir() + QStringLiteral("/Logs"); }

QString Environment::GetGlobalLogsDirectory() { return Platform::Paths::LogDir(); }

QString Environment::GetSystemDirectoryW() { return QStringLiteral("/usr/bin"); }

QString Environment::GetGlobalApplicationsDirectory()
{
    const QString root = Platform::Paths::Root();
    return root.isEmpty() ? QStringLiteral("/opt") : root + QStringLiteral("/programs");
}

QString Environment::GetUserApplicationDataDirectory() { return Platform::Paths::UserDataDir(); }

QString Environment::GetGlobalApplicationDataDirectory() { return Platform::Paths::MachineDataDir(); }

QString Environment::SessionId_ToString(unsigned int sessionId)
{
    if (sessionId == INVALID_SESSION_ID)
        return QStringLiteral("INVALID_SESSION_ID");
    return QString::number(sessionId);
}

unsigned int Environment::GetCurrentSessionId() { return Platform::Sessions::ProcessSessionId(); }

bool Environment::CurrentSessionHasConsoleAccess()
{
    return Platform::Sessions::ProcessSessionId() == Platform::Sessions::ActiveConsoleSessionId();
}

bool Environment::IsUserElevatable()
{
    return Platform::Sessions::IsAdministrator(
        Platform::Sessions::EffectiveUserId(), Platform::Sessions::EffectiveGroupId());
}

bool Environment::IsElevationEnabled()
{
    if (!CompatibilityVersionIsAtLeast(6, 0))
        return false;
    return RegistryUtils::ReadDwordVariable(HKEY_LOCAL_MACHINE,
               QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System"),
               QStringLiteral("EnableLUA"), 1, REGISTRY_REDIRECTION_DEFAULT)
        != 0;
}

bool Environment::CanUserElevate() { return IsElevationEnabled() || IsUserElevatable(); }

QString Environment::GetUserSid() { return Platform::Sessions::UserSid(Platform::Sessions::EffectiveUserId()); }

bool Environment::IsInternetAvailable() { return Platform::SysInfo::HasDefaultRoute(); }

int Environment::GetRandomNumber(int min, int max)
{
    uint32_t r;
    if (!Platform::SysInfo::RandomBytes(&r, sizeof r))
        return min;
    const double span = static_cast<double>(max) - static_cast<double>(min);
    return static_cast<int>(min + static_cast<long long>(span * r / 4294967295.0));
}

unsigned int Environment::GetTickCount() { return Platform::Clock::TickCount(); }

void Environment::Sleep(int milliseconds)
{
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool Environment::StartInteractiveProcess(const QString& commandLine, bool useOwnToken)
{
    if (Platform::Sessions::ActiveConsoleSessionId() == Platform::Sessions::kNoSession)
        return false;
    Platform::Processes::StartInfo info;
    info.arguments = Platform::Processes::SplitCommandLine(commandLine);
    if (info.arguments.isEmpty())
        return false;
    info.workingDirectory = QDir::currentPath();
    if (useOwnToken) {
        info.environment = OwnEnvironment(Platform::Sessions::EffectiveUserId() == 0);
    } else {
        Platform::Sessions::User user;
        if (!Platform::Sessions::ConsoleUser(&user))
            return false;
        if (user.uid != Platform::Sessions::EffectiveUserId()) {
            if (Platform::Sessions::EffectiveUserId() != 0)
                return false; // only the superuser may act as another user
            info.switchUser = true;
            info.uid = user.uid;
            info.gid = user.gid;
            info.userName = user.name;
        }
        info.environment = UserEnvironment(user);
    }
    return Platform::Processes::StartDetached(info);
}

QString Environment::QueryComputerSystem(const QString& property)
{
    // Linux needs no per-thread set-up for these queries, so they run on the caller's thread.
    const WmiServices services;
    WmiQuery query(&services, QStringLiteral("SELECT ") + property + QStringLiteral(" FROM Win32_ComputerSystem"));
    if (!query.Next())
        return QString();
    return query.GetStringProperty(property, QString()).trimmed();
}

QString Environment::GetComputerModel() { return QueryComputerSystem(QStringLiteral("Model")); }

QString Environment::GetComputerManufacturer() { return QueryComputerSystem(QStringLiteral("Manufacturer")); }

QString Environment::GetOperatingSystemFullName()
{
    const QString name = RegistryUtils::ReadStringVariable(
        HKEY_LOCAL_MACHINE, kCurrentVersionKey, QStringLiteral("ProductName"), QString(), REGISTRY_REDIRECTION_64);
    return name + QStringLiteral(" x") + (Is64BitOperatingSystem ? QStringLiteral("64") : QStringLiteral("32"));
}

QString Environment::OperatingSystemVersionText(bool* fromParts, int parts[3])
{
    Platform::SysInfo::CompatibilityVersion(&parts[0], &parts[1], &parts[2]);
    *fromParts = parts[0] < 6 || (parts[0] == 6 && parts[1] < 2);
    if (*fromParts)
        return QString();
    QString text = RegistryUtils::ReadStringVariable(
        HKEY_LOCAL_MACHINE, kCurrentVersionKey, QStringLiteral("CurrentVersion"), QString(), REGISTRY_REDIRECTION_64);
    const QString build = RegistryUtils::ReadStringVariable(HKEY_LOCAL_MACHINE, kCurrentVersionKey,
        QStringLiteral("CurrentBuildNumber"), QString(), REGISTRY_REDIRECTION_64);
    if (!build.isEmpty())
        text += QLatin1Char('.') + build;
    return text;
}

Version Environment::GetOperatingSystemVersion()
{
    bool fromParts = false;
    int parts[3];
    const QString text = OperatingSystemVersionText(&fromParts, parts);
    if (fromParts)
        return Version(parts[0], parts[1], parts[2], -1);
    return Version(text);
}

}
}
