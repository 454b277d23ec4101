#pragma once

#include <QString>

namespace Tovik {

// Starts a detached copy of the service program with one switch ("/restart", "/stop",
// "/disable_conflicting_services"), which acts on the installed service and exits.
class ServiceProgramLauncher
{
public:
    static const char* const ProgramName;

    // The argument goes as one argument, never through a shell. False when the running program is
    // not the service program (a host embedding the service has no switches) or it did not start.
    static bool Start(const QString& argument);

    // For tests: the program started instead of the running one; empty restores the default.
    static void SetProgram(const QString& path);
};

}
