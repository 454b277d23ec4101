#pragma once

#include <QString>

namespace Platform {

// Every location the system writes to comes from here, so that a test or a demo run can keep all of
// its files under one folder (LUNETRA_ROOT).
class Paths
{
public:
    // The root given by LUNETRA_ROOT; empty when the usual system places are used.
    static QString Root();
    // For tests: overrides LUNETRA_ROOT for this process (empty string: back to the environment).
    static void SetRoot(const QString& root);

    static QString MachineDataDir();   // machine-wide application data
    static QString MachineConfigDir(); // machine registry hive and global settings
    static QString UserDataDir();      // per-user application data
    static QString UserConfigDir();    // per-user registry hive
    static QString RuntimeDir();       // sockets, pid files
    static QString LocksDir();         // named machine-wide locks
    static QString PipesDir();         // named pipes
    static QString LogDir();           // machine-wide logs (the service's)
    static QString DevicesDir();       // the simulated device tree
    static QString TempDir();

    // Creates the folder and its parents when missing; mode applies to the folders it creates.
    static bool EnsureDir(const QString& path, unsigned mode = 0755);
    // A folder where every user may add files and remove only their own (sticky, writable by all);
    // false when the path is a link or not a folder.
    static bool EnsureSharedDir(const QString& path);

    static bool IsPrivileged();
};

}
