#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace Tovik {

// What the client's actions ask of the desktop: rights, programs and URLs. Programs start
// from an argument vector, never through a shell. Tests install a recording stand-in.
class ActionLauncher
{
public:
    // How a program that was waited for went: not started (with 5 for a refusal, else another
    // code), or ended, with its exit code where it exited on its own, or ended by us because it
    // outran WaitLimitMs.
    static const int AccessDenied = 5;
    static const int Cancelled = 1223;
    static const int FileNotFound = 2;
    struct Run
    {
        bool started = false;
        int error = 0;
        bool exitReadable = false;
        int exitCode = 0;
        bool timedOut = false;
        // A kept program that was still running when its wait ended.
        bool running = false;
        // The start of what a watched program wrote on its outputs, for the log.
        QByteArray output;
    };
    using Finished = std::function<void(const Run&)>;
    // The longest a set-up or updater may run, on Platform::Clock; one that runs longer hangs.
    static const int WaitLimitMs = 60 * 60 * 1000;

    virtual ~ActionLauncher() = default;

    virtual bool CanUserElevate();
    // Whether the user is an administrator already.
    virtual bool IsUserElevatable();
    // Starts the program and waits until it ends, or ends it once it has run for WaitLimitMs.
    virtual Run StartAndWait(const QString& program, const QStringList& arguments, const QString& directory);
    virtual bool StartDetached(const QString& program, const QStringList& arguments);
    // Starts the program as a child that this process keeps (an elevation program refuses a parent
    // that has gone), returns at once, and calls finished on the GUI thread when it has ended or
    // could not start.
    virtual void StartWatched(const QString& program, const QStringList& arguments, Finished finished);
    // Starts a program that is to outlive this client (in a session of its own, its output where
    // this process's goes), returns at once, and calls finished on the GUI thread once its start is
    // known: it ended within limitMs (on Platform::Clock), with its exit code; or it runs still,
    // and up() held or limitMs passed (running); or it could not start.
    virtual void StartKept(const QString& program, const QStringList& arguments, std::function<bool()> up,
        int limitMs, Finished finished);
    // The absolute path of an installed program, or empty.
    virtual QString FindProgram(const QString& name);
    virtual bool OpenUrl(const QUrl& url);

    static ActionLauncher& Instance();
    // Null restores the desktop's own; the caller keeps ownership.
    static void SetInstance(ActionLauncher* launcher);
};

}
