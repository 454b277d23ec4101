#pragma once

#include "System/RegistryUtils.h"

#include <QString>

// The service's update and statistics servers default to outside addresses: a test points them at a
// loopback port nothing listens on, so a check or an upload fails at once and stays on this machine.
inline void PointServersAtLoopback()
{
    for (const char* name : {"UpdateServerUrl", "StatisticsServerUrl"})
        Tovik::System::RegistryUtils::WriteStringVariable(HKEY_LOCAL_MACHINE,
            QStringLiteral("Software\\Lunetra\\Lunetra Internet"), QLatin1String(name),
            QStringLiteral("https://127.0.0.1:9/"), Tovik::System::REGISTRY_REDIRECTION_64);
}
