#include "VozidSettings.h"

#include "System/Environment.h"
#include "System/Guid.h"
#include "System/IO/Path.h"
#include "System/Lock.h"
#include "System/RegistryUtils.h"
#include "System/Settings.h"
#include "System/Version.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace Tovik {

using System::RegistryUtils;
using System::Settings;

const char* const VozidSettings::ProductVersion = "2.3.5.4210";

namespace {

const System::REGISTRY_REDIRECTION kView = System::REGISTRY_REDIRECTION_64;
const char kProductKey[] = "Software\\Lunetra\\Lunetra Internet";
const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tovik Lunetra Internet";
const unsigned int kUnset = 0xFFFFFFFFu;

}

void VozidSettings::InitializeSettings()
{
    System::Lock lock(Settings::SyncRoot);
    Settings::InitializeSettings(QLatin1String(kProductKey));
    const QString stored = Settings::GetUserString(QStringLiteral("KeyVersion"), QString());
    const System::Version storedVersion = stored.isEmpty() ? System::Version(0, 0, 0, 0) : System::Version(stored);
    const System::Version product{QLatin1String(ProductVersion)};
    if (storedVersion < product)
        Settings::SetUserString(QStringLiteral("KeyVersion"), product.ToString());
}

Localization::LANGUAGE VozidSettings::GetLanguage()
{
    return Localization::LanguageHelper::GetProductLanguage();
}

void VozidSettings::SetLanguage(Localization::LANGUAGE language)
{
    Settings::SetUserDword(QStringLiteral("Language"), static_cast<unsigned int>(language));
}

bool VozidSettings::IsLogEnabled() { return Settings::GetGlobalBoolean(QStringLiteral("LogEnabled"), false); }

bool VozidSettings::IsAssertEnabled() { return Settings::GetGlobalBoolean(QStringLiteral("AssertEnabled"), false); }

bool VozidSettings::IsEmulationEnabled()
{
    return Settings::GetGlobalBoolean(QStringLiteral("EmulationEnabled"), false);
}

bool VozidSettings::IsStatisticsEnabled() { return Settings::GetGlobalBoolean(QStringLiteral("STCEnabled"), true); }

bool VozidSettings::IsShowTrayIcon() { return Settings::GetUserBoolean(QStringLiteral("ShowTrayIcon"), true); }

void VozidSettings::SetShowTrayIcon(bool value) { Settings::SetUserBoolean(QStringLiteral("ShowTrayIcon"), value); }

QString VozidSettings::GetMachineId()
{
    System::Lock lock(Settings::SyncRoot);
    const QString maker = RegistryUtils::ReadStringVariable(
        HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Tovik"), QStringLiteral("MachineId"), QString(), kView);
    if (!maker.isEmpty())
        return maker;
    return RegistryUtils::ReadStringVariable(
        HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Lunetra"), QStringLiteral("MachineId"), QString(), kView);
}

QString VozidSettings::GetInstallationId()
{
    return Settings::GetGlobalString(QStringLiteral("InstallationId"), QString());
}

QString VozidSettings::GetUserInstallationId()
{
    System::Lock lock(Settings::SyncRoot);
    QString id = Settings::GetUserString(QStringLiteral("UserInstallationId"), QString());
    if (id.isEmpty()) {
        id = System::Guid::Generate().ToString().toLower();
        Settings::SetUserString(QStringLiteral("UserInstallationId"), id);
    }
    return id;
}

unsigned int VozidSettings::GetStatPathID() { return Settings::GetGlobalDword(QStringLiteral("StatPathID"), kUnset); }

unsigned int VozidSettings::GetUpdatePathID()
{
    return Settings::GetGlobalDword(QStringLiteral("UpdatePathID"), kUnset);
}

QString VozidSettings::GetCachedTargetingParameter(const QString& name)
{
    return Settings::GetGlobalString(QStringLiteral("TargetingCache"), name, QString());
}

QString VozidSettings::GetInstallLocation()
{
    System::Lock lock(Settings::SyncRoot);
    const QString location = RegistryUtils::ReadStringVariable(
        HKEY_LOCAL_MACHINE, QLatin1String(kUninstallKey), QStringLiteral("InstallLocation"), QString(), kView);
    if (!location.isEmpty())
        return location;
    return System::Environment::GetCurrentApplicationDirectory() + QLatin1Char('/');
}

void VozidSettings::DisableIntelSettings()
{
    System::Lock lock(Settings::SyncRoot);
    const QString key = QStringLiteral("Software\\Intel\\Wireless\\WiMAX");
    for (const char* name : {"ShowDisconnectedBecauseOfWiFiPopup", "ShowConnectedFirewallWarningPopup",
             "ShowTurningWiMAXOnWillBreakWiFiPopup", "ShowComputerIsEnabledForWiMAXPopup", "ShowTrayIcon"})
        RegistryUtils::WriteDwordVariable(
            HKEY_CURRENT_USER, key, QLatin1String(name), 0, System::REGISTRY_REDIRECTION_DEFAULT);
    const QString ini =
        QDir::toNativeSeparators(System::IO::Path::Combine(System::Environment::GetUserApplicationDataDirectory(),
            QStringLiteral("Intel/Wireless/Settings/Settings.ini")));
    if (!QFile::exists(ini))
        return;
    QSettings settings(ini, QSettings::IniFormat);
    settings.setValue(QStringLiteral("IWA/HideAlerts"), QStringLiteral("1"));
    settings.setValue(QStringLiteral("IWA/HideInformation"), QStringLiteral("1"));
}

}
