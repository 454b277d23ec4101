#pragma once

#include "Localization/Language.h"

#include <QString>

namespace Tovik {

// The client's typed settings: per-user values it reads and writes, machine-wide values it only
// reads. InitializeSettings must run before any other accessor.
class VozidSettings
{
public:
    static const char* const ProductVersion;

    static void InitializeSettings();

    // The stored choice; Russian when none (or no valid one) is stored.
    static Localization::LANGUAGE GetLanguage();
    static void SetLanguage(Localization::LANGUAGE language);

    static bool IsLogEnabled();
    static bool IsAssertEnabled();
    static bool IsEmulationEnabled();
    static bool IsStatisticsEnabled();
    static bool IsShowTrayIcon();
    static void SetShowTrayIcon(bool value);

    static QString GetMachineId();
    static QString GetInstallationId();
    // Made on the first call for a user and kept from then on.
    static QString GetUserInstallationId();
    static unsigned int GetStatPathID();
    static unsigned int GetUpdatePathID();
    static QString GetCachedTargetingParameter(const QString& name);
    // Ends with "/".
    static QString GetInstallLocation();

    static void DisableIntelSettings();
};

}
