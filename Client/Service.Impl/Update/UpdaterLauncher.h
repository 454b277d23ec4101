#pragma once

#include <QString>

#include <functional>

namespace Tovik {
namespace Update {

// Starts the setup program the update manager offered to a client that cannot elevate. Only
// what the service itself offered on that connection is started, with the arguments it
// recorded, from a folder only the trusted owner can change, and only while its signature holds.
class UpdaterLauncher
{
public:
    enum RESULT
    {
        RESULT_Started,
        RESULT_NotOffered,
        RESULT_UnsafeLocation,
        RESULT_NotSigned,
        RESULT_StartFailed
    };
    using Starter = std::function<bool(const QString& commandLine)>;

    // Called by the connection's InstallUpdate sender when it offers the setup for the service to run.
    static void RecordOffer(
        const void* connection, const QString& directory, const QString& command, const QString& arguments);
    static void ForgetConnection(const void* connection);

    // The client's arguments are never used: a client only names which offer it accepts.
    static RESULT Launch(const void* connection, const QString& directory, const QString& command);

    // Whether the folder and every folder above it can be changed by nobody but the trusted
    // owner or the superuser, and the file is a plain file of theirs that others cannot write.
    static bool IsSafeLocation(const QString& path);

    // For tests: the account trusted besides the superuser (none by default) and the starter
    // (by default the interactive start in the console session).
    static void SetTrustedOwner(int uid);
    static void SetStarter(const Starter& starter);
};

}
}
