#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <mutex>
#include <sys/types.h>

namespace Platform {

// Processes of the machine: listing (/proc), their programs, termination, and starting a program
// from an argument vector (fork and exec, never a shell).
class Processes
{
public:
    // The program file of a process; 0 means this process. Empty when it cannot be read.
    static QString ExecutablePath(uint32_t pid = 0);
    // The ids of all processes, ascending.
    static QVector<uint32_t> List();
    // Alive and not yet a zombie.
    static bool IsRunning(uint32_t pid);
    // Sends SIGKILL and waits up to timeoutMs for the process to end. False when it could not be
    // signalled (no such process, no right to); true once the signal went out, ended or not.
    static bool Kill(uint32_t pid, int timeoutMs);

    struct StartInfo
    {
        QStringList arguments;   // [0] is the program: a path, or a name looked up in PATH
        bool switchUser = false; // run as uid/gid with that user's groups (needs the superuser)
        uid_t uid = 0;
        gid_t gid = 0;
        QString userName;         // for the supplementary groups
        QStringList environment;  // NAME=value entries, exactly what the program gets
        QString workingDirectory; // empty or unusable: "/"
    };
    // Starts the program detached in a session of its own, with standard streams on /dev/null, and
    // does not wait for it. False (with errno in *error) when the program could not be executed.
    static bool StartDetached(const StartInfo& info, pid_t* pid = nullptr, int* error = nullptr);

    // Splits a command line the way Windows programs parse theirs: blanks separate arguments,
    // double quotes group, backslashes escape quotes only before a quote.
    static QStringList SplitCommandLine(const QString& commandLine);
};

// A child program in a process group of its own, standard streams on /dev/null: started from an
// argument vector (never a shell), waited for on one thread and killed, with everything it
// started, from another. The group is killed before the child is reaped, so its id cannot have
// been given to another process meanwhile.
class ProcessGroup
{
public:
    ProcessGroup() = default;
    // Kills what is left of a started group and reaps the child.
    ~ProcessGroup();
    ProcessGroup(const ProcessGroup&) = delete;
    ProcessGroup& operator=(const ProcessGroup&) = delete;

    // arguments[0]: a path, or a name looked up in PATH. False (errno in *error) when it could not
    // be executed.
    bool Start(const QStringList& arguments, int* error = nullptr);
    // Blocks until the child ends, kills the rest of its group and reaps it. True for a normal
    // exit, with its code; false when it was killed by a signal or never started.
    bool Wait(int* exitCode);
    // SIGKILL to the whole group while the child is not yet reaped; later calls do nothing.
    void Kill();

private:
    std::mutex lock_;
    pid_t pid_ = 0;
    bool reaped_ = true;
};

// A QProcess whose program leads a process group of its own, so that it can be ended together
// with whatever it started.
class GroupLeaderProcess : public QProcess
{
public:
    using QProcess::QProcess;
    // SIGKILL to the program's whole group. Only while the program is not yet reaped (called on
    // the process object's thread, before its end was delivered), so the group id is still its own.
    void KillGroup();

protected:
    void setupChildProcess() override;
};

// A QProcess whose program leads a session of its own: a terminal's signals and hang-up do not
// reach it, and it goes on when this process ends, as long as its object is never destroyed while
// it runs (QProcess's destructor kills its program).
class SessionLeaderProcess : public QProcess
{
public:
    using QProcess::QProcess;

protected:
    void setupChildProcess() override;
};

}
