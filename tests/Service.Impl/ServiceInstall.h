#pragma once

#include "ServiceComponent.h"
#include "System/RegistryUtils.h"
#include "System/Settings.h"

#include <QDir>
#include <QString>

// What the service started in this process reads of its machine: its settings key, and install as
// its install folder (made when missing), with no components registered yet. For the tests and
// the benchmarks that start the service in their own process.
inline void PrepareServiceInstall(const QString& install)
{
    using namespace Tovik;
    System::Settings::InitializeSettings(QStringLiteral("Software\\Lunetra\\Lunetra Internet"));
    QDir().mkpath(install);
    System::RegistryUtils::WriteStringVariable(HKEY_LOCAL_MACHINE,
        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tovik Lunetra Internet"),
        QStringLiteral("InstallLocation"), install + QLatin1Char('/'), System::REGISTRY_REDIRECTION_64);
    for (int role = 0; role < ServiceComponent::ROLE_Count; ++role)
        ServiceComponent::RegisterFactory(static_cast<ServiceComponent::ROLE>(role), nullptr);
}
