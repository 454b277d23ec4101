#pragma once

#include <QString>

namespace Tovik {

// Where systemd manages the machine, a service installed for automatic start is started at boot
// by a unit that runs it under its supervisor (lunetra-service-host, as our service manager does)
// and stops it through the service manager.
class SystemdUnit
{
public:
    static const char* const UnitName;

    // The administrator's unit folder (under the run-time root when one is set).
    static QString UnitDirectory();
    static QString UnitPath();
    static bool IsSystemdRunning();
    static QString Text(const QString& programPath);

    // Writes the unit and links it into the multi-user target; false when either fails.
    static bool Install(const QString& programPath);
    // Removes both; a unit that is not there counts as removed.
    static bool Uninstall();
};

}
