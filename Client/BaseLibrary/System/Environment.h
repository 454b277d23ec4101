#pragma once

#include "System/Version.h"

#include <QString>

namespace Tovik {
namespace System {

// Static facts about the machine, the session and the running program, and the start of a program
// in the console user's session. Nothing throws: failures give an empty text, 0 or false.
class Environment
{
public:
    static const QString NewLine;
    static const unsigned int INVALID_SESSION_ID;
    static const bool IsVistaOrHigher;
    static const bool Is64BitOperatingSystem;
    static const bool Is64BitProcess;

    static QString GetCurrentApplicationPath();
    static QString GetCurrentApplicationDirectory();
    static QString GetBaseLibraryPath();
    static QString GetBaseLibraryDirectory();
    static QString GetUserLogsDirectory();
    static QString GetGlobalLogsDirectory();
    static QString GetSystemDirectoryW();
    static QString GetGlobalApplicationsDirectory();
    static QString GetUserApplicationDataDirectory();
    static QString GetGlobalApplicationDataDirectory();

    static QString SessionId_ToString(unsigned int sessionId);
    static unsigned int GetCurrentSessionId();
    static bool CurrentSessionHasConsoleAccess();
    static bool IsUserElevatable();
    static bool IsElevationEnabled();
    // Whether the user may run a program with administrator rights.
    static bool CanUserElevate();
    static QString GetUserSid();
    static bool IsInternetAvailable();

    // An integer from min to max, both included.
    static int GetRandomNumber(int min, int max);
    static unsigned int GetTickCount();
    static void Sleep(int milliseconds);

    // Starts the command line (split into arguments, never given to a shell) in the active console
    // session without waiting for it. With useOwnToken the program runs with this process's rights;
    // a privileged caller then withholds its display variables, so a program with the service's
    // rights never works on the user's display. Without it the program runs as the console user,
    // with that user's groups and environment.
    static bool StartInteractiveProcess(const QString& commandLine, bool useOwnToken);

    static QString GetComputerModel();
    static QString GetComputerManufacturer();
    static QString GetOperatingSystemFullName();
    static Version GetOperatingSystemVersion();

private:
    // The text GetOperatingSystemVersion parses.
    static QString OperatingSystemVersionText(bool* fromParts, int parts[3]);
    static QString QueryComputerSystem(const QString& property);
};

}
}
