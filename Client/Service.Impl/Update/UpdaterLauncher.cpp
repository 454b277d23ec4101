#include "Update/UpdaterLauncher.h"

#include "System/Environment.h"
#include "System/IO/Path.h"
#include "System/Logger.h"

#include "Platform/Files.h"
#include "Platform/Processes.h"
#include "Platform/Trust.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>

#include <mutex>

namespace Tovik {
namespace Update {

namespace {

struct Offer
{
    QString directory;
    QString command;
    QString arguments;
};

struct LauncherState
{
    std::mutex lock;
    QMap<const void*, Offer> offers;
    int trustedOwner = -1;
    UpdaterLauncher::Starter starter;
};

LauncherState& State()
{
    static LauncherState state;
    return state;
}

}

void UpdaterLauncher::RecordOffer(
    const void* connection, const QString& directory, const QString& command, const QString& arguments)
{
    LauncherState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.offers[connection] = Offer{directory, command, arguments};
}

void UpdaterLauncher::ForgetConnection(const void* connection)
{
    LauncherState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.offers.remove(connection);
}

void UpdaterLauncher::SetTrustedOwner(int uid)
{
    LauncherState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.trustedOwner = uid;
}

void UpdaterLauncher::SetStarter(const Starter& starter)
{
    LauncherState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.starter = starter;
}

bool UpdaterLauncher::IsSafeLocation(const QString& path)
{
    int trusted;
    {
        LauncherState& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        trusted = s.trustedOwner;
    }
    const QFileInfo file(path);
    if (!file.isAbsolute() || QDir::cleanPath(path) != path)
        return false;
    Platform::Files::Info info;
    return Platform::Files::Status(path, &info, false) && info.type == Platform::Files::Type::Regular
        && Platform::Files::ChangeableByOthers(path, trusted).isEmpty();
}

UpdaterLauncher::RESULT UpdaterLauncher::Launch(
    const void* connection, const QString& directory, const QString& command)
{
    Offer offer;
    Starter starter;
    {
        LauncherState& s = State();
        std::lock_guard<std::mutex> guard(s.lock);
        const auto found = s.offers.constFind(connection);
        if (found == s.offers.constEnd() || found->directory != directory || found->command != command)
            return RESULT_NotOffered;
        offer = *found;
        starter = s.starter;
    }
    const QString program = System::IO::Path::Combine(offer.directory, offer.command);
    if (!IsSafeLocation(program)) {
        TOVIK_LOG_WARN("UpdaterLauncher: The setup is not in a folder only the system can change: " << program);
        return RESULT_UnsafeLocation;
    }
    const QString commandLine = QLatin1Char('"') + program + QStringLiteral("\" ") + offer.arguments;
    // A quote in the path would let the line split elsewhere than the program.
    const QStringList split = Platform::Processes::SplitCommandLine(commandLine);
    if (split.isEmpty() || split.first() != program) {
        TOVIK_LOG_WARN("UpdaterLauncher: The setup's path cannot be passed as one argument: " << program);
        return RESULT_UnsafeLocation;
    }
    // Checked last, just before the start, so a file changed since the download is not run.
    if (!Platform::Trust::IsFileSigned(program)) {
        TOVIK_LOG_WARN("UpdaterLauncher: The setup is not signed: " << program);
        return RESULT_NotSigned;
    }
    const bool started =
        starter ? starter(commandLine) : System::Environment::StartInteractiveProcess(commandLine, true);
    return started ? RESULT_Started : RESULT_StartFailed;
}

}
}
