#include "Platform/Processes.h"

#include "lunetra_process.h"

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Platform {

namespace {

int CloseOnExecFrom(int first)
{
#if defined(SYS_close_range) && defined(CLOSE_RANGE_CLOEXEC)
    return static_cast<int>(::syscall(SYS_close_range, first, ~0u, CLOSE_RANGE_CLOEXEC));
#else
    (void)first;
    errno = ENOSYS;
    return -1;
#endif
}

void WriteRecord(int fd, char tag, int value)
{
    char record[1 + sizeof(int)];
    record[0] = tag;
    memcpy(record + 1, &value, sizeof value);
    ssize_t rc;
    do {
        rc = ::write(fd, record, sizeof record);
    } while (rc < 0 && errno == EINTR);
}

// Owns the C strings of an argument or environment vector.
class CStrings
{
public:
    explicit CStrings(const QStringList& items)
    {
        for (const QString& s : items)
            storage_.push_back(QFile::encodeName(s));
        for (QByteArray& s : storage_)
            pointers_.push_back(s.data());
        pointers_.push_back(nullptr);
    }
    char* const* Vector() { return pointers_.data(); }

private:
    std::vector<QByteArray> storage_;
    std::vector<char*> pointers_;
};

QString ResolveProgram(const QString& program, const QStringList& environment)
{
    if (program.contains(QLatin1Char('/')))
        return program;
    QStringList path;
    for (const QString& entry : environment)
        if (entry.startsWith(QLatin1String("PATH=")))
            path = entry.mid(5).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (path.isEmpty())
        path = QStringList{QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin")};
    // Relative PATH entries would make the current folder part of the search.
    path.erase(
        std::remove_if(path.begin(), path.end(), [](const QString& p) { return !p.startsWith(QLatin1Char('/')); }),
        path.end());
    return QStandardPaths::findExecutable(program, path);
}

// What both ways of starting a program check first: the argument vector and the program's path.
bool ResolveArguments(const QStringList& arguments, const QStringList& environment, QByteArray* programPath, int* error)
{
    if (arguments.isEmpty()) {
        *error = EINVAL;
        return false;
    }
    const QString program = ResolveProgram(arguments.first(), environment);
    if (program.isEmpty()) {
        *error = ENOENT;
        return false;
    }
    *programPath = QFile::encodeName(program);
    return true;
}

// Forks with a close-on-exec pipe on which the child reports why it could not execute the
// program. -1 with errno in *error when either failed; both ends are closed then.
pid_t ForkWithReport(int report[2], int* error)
{
    if (::pipe2(report, O_CLOEXEC) != 0) {
        *error = errno;
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        *error = errno;
        ::close(report[0]);
        ::close(report[1]);
    }
    return pid;
}

// In the child, before exec (async-signal-safe calls only): no blocked signals and no handlers,
// nothing of the parent's open files but the standard streams, and those on /dev/null.
void ResetChildForExec(long maxFd)
{
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s = 1; s < NSIG; ++s)
        if (s != SIGKILL && s != SIGSTOP)
            ::signal(s, SIG_DFL);
    if (CloseOnExecFrom(3) != 0)
        for (int fd = 3; fd < maxFd; ++fd)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (null > 2)
            ::close(null);
    }
}

long MaxFd()
{
    const long maxFd = ::sysconf(_SC_OPEN_MAX);
    return maxFd < 0 || maxFd > 65536 ? 65536 : maxFd;
}

}

QString Processes::ExecutablePath(uint32_t pid)
{
    char path[PATH_MAX + 2];
    const int length = lunetra_process_exe(pid, path, sizeof path);
    return length > 0 ? QFile::decodeName(QByteArray(path, length)) : QString();
}

QVector<uint32_t> Processes::List()
{
    // The C listing stops at the room it is given: a full one may have left some out.
    QVector<uint32_t> ids(1024);
    for (;;) {
        const size_t count = lunetra_process_list(ids.data(), static_cast<size_t>(ids.size()));
        if (count < static_cast<size_t>(ids.size())) {
            ids.resize(static_cast<int>(count));
            return ids;
        }
        ids.resize(ids.size() * 2);
    }
}

bool Processes::IsRunning(uint32_t pid) { return lunetra_process_running(pid) == 1; }

bool Processes::Kill(uint32_t pid, int timeoutMs)
{
    if (pid == 0 || pid > static_cast<uint32_t>(INT_MAX))
        return false;
    return lunetra_process_end(pid, 1, timeoutMs) >= 0;
}

bool Processes::StartDetached(const StartInfo& info, pid_t* pidOut, int* errorOut)
{
    auto fail = [&](int err) {
        if (errorOut)
            *errorOut = err;
        return false;
    };
    // Everything the child needs is prepared here: after fork only async-signal-safe calls are made.
    QByteArray programPath;
    int err = 0;
    if (!ResolveArguments(info.arguments, info.environment, &programPath, &err))
        return fail(err);
    CStrings argv(info.arguments);
    CStrings envp(info.environment);
    const QByteArray cwd =
        QFile::encodeName(info.workingDirectory.isEmpty() ? QStringLiteral("/") : info.workingDirectory);
    std::vector<gid_t> groups;
    if (info.switchUser) {
        int count = 64;
        groups.resize(static_cast<size_t>(count));
        const QByteArray user = info.userName.toLocal8Bit();
        if (!user.isEmpty()) {
            if (::getgrouplist(user.constData(), info.gid, groups.data(), &count) < 0) {
                groups.resize(static_cast<size_t>(count));
                ::getgrouplist(user.constData(), info.gid, groups.data(), &count);
            }
            groups.resize(static_cast<size_t>(count));
        } else {
            groups.assign(1, info.gid);
        }
    }

    const long maxFd = MaxFd();

    int report[2];
    const pid_t middle = ForkWithReport(report, &err);
    if (middle < 0)
        return fail(err);
    if (middle == 0) {
        ::close(report[0]);
        ::setsid();
        // The second fork leaves the program to init, so the caller never has to reap it.
        const pid_t child = ::fork();
        if (child < 0) {
            WriteRecord(report[1], 'E', errno);
            ::_exit(1);
        }
        if (child > 0) {
            WriteRecord(report[1], 'P', static_cast<int>(child));
            ::_exit(0);
        }
        ResetChildForExec(maxFd);
        if (info.switchUser) {
            if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(info.gid) != 0 || ::setuid(info.uid) != 0
                || ::getuid() != info.uid || ::geteuid() != info.uid) {
                WriteRecord(report[1], 'E', errno ? errno : EPERM);
                ::_exit(127);
            }
        }
        if (::chdir(cwd.constData()) != 0 && ::chdir("/") != 0) {
            WriteRecord(report[1], 'E', errno);
            ::_exit(127);
        }
        ::execve(programPath.constData(), argv.Vector(), envp.Vector());
        WriteRecord(report[1], 'E', errno);
        ::_exit(127);
    }

    ::close(report[1]);
    int status;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) { }
    pid_t started = 0;
    int error = 0;
    char record[1 + sizeof(int)];
    for (;;) {
        const ssize_t n = ::read(report[0], record, sizeof record);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != static_cast<ssize_t>(sizeof record))
            break;
        int value;
        memcpy(&value, record + 1, sizeof value);
        if (record[0] == 'P')
            started = value;
        else
            error = value ? value : ECHILD;
    }
    ::close(report[0]);
    if (error != 0 || started == 0)
        return fail(error ? error : ECHILD);
    if (pidOut)
        *pidOut = started;
    return true;
}

QStringList Processes::SplitCommandLine(const QString& commandLine)
{
    QStringList args;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    const int n = commandLine.size();
    for (int i = 0; i < n;) {
        const QChar c = commandLine[i];
        if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            if (inArgument)
                args.append(current);
            current.clear();
            inArgument = false;
            ++i;
            continue;
        }
        inArgument = true;
        if (c == QLatin1Char('\\')) {
            int slashes = 0;
            while (i < n && commandLine[i] == QLatin1Char('\\')) {
                ++slashes;
                ++i;
            }
            if (i < n && commandLine[i] == QLatin1Char('"')) {
                current += QString(slashes / 2, QLatin1Char('\\'));
                if (slashes % 2) {
                    current += QLatin1Char('"');
                    ++i;
                }
            } else {
                current += QString(slashes, QLatin1Char('\\'));
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            if (quoted && i + 1 < n && commandLine[i + 1] == QLatin1Char('"')) {
                current += QLatin1Char('"');
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        current += c;
        ++i;
    }
    if (inArgument)
        args.append(current);
    return args;
}

ProcessGroup::~ProcessGroup()
{
    Kill();
    int code = 0;
    Wait(&code);
}

bool ProcessGroup::Start(const QStringList& arguments, int* errorOut)
{
    auto fail = [&](int err) {
        if (errorOut)
            *errorOut = err;
        return false;
    };
    std::lock_guard<std::mutex> guard(lock_);
    if (!reaped_)
        return fail(EINVAL);
    QStringList environment;
    const QByteArray path = qgetenv("PATH");
    if (!path.isNull())
        environment << QStringLiteral("PATH=") + QString::fromLocal8Bit(path);
    QByteArray programPath;
    int err = 0;
    if (!ResolveArguments(arguments, environment, &programPath, &err))
        return fail(err);
    CStrings argv(arguments);
    const long maxFd = MaxFd();
    int report[2];
    const pid_t child = ForkWithReport(report, &err);
    if (child < 0)
        return fail(err);
    if (child == 0) {
        ::close(report[0]);
        ::setpgid(0, 0);
        ResetChildForExec(maxFd);
        ::execve(programPath.constData(), argv.Vector(), environ);
        WriteRecord(report[1], 'E', errno);
        ::_exit(127);
    }
    // Both sides set the group, so it exists whichever runs first.
    ::setpgid(child, child);
    ::close(report[1]);
    char record[1 + sizeof(int)];
    ssize_t n;
    do {
        n = ::read(report[0], record, sizeof record);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof record)) {
        memcpy(&err, record + 1, sizeof err);
        int status;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
        return fail(err ? err : ECHILD);
    }
    pid_ = child;
    reaped_ = false;
    return true;
}

bool ProcessGroup::Wait(int* exitCode)
{
    pid_t pid;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (reaped_)
            return false;
        pid = pid_;
    }
    // Waits without reaping: the child stays a zombie, so its id stays the group's.
    siginfo_t info;
    memset(&info, 0, sizeof info);
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) { }
    std::lock_guard<std::mutex> guard(lock_);
    if (reaped_)
        return false;
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    reaped_ = true;
    if (WIFEXITED(status)) {
        *exitCode = WEXITSTATUS(status);
        return true;
    }
    return false;
}

void ProcessGroup::Kill()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!reaped_)
        ::kill(-pid_, SIGKILL);
}

void GroupLeaderProcess::KillGroup()
{
    const qint64 pid = processId();
    if (state() == QProcess::NotRunning || pid <= 0)
        return;
    // The leader too, should it have failed to make its group.
    ::kill(-static_cast<pid_t>(pid), SIGKILL);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
}

void GroupLeaderProcess::setupChildProcess()
{
    // In the child, between fork and exec.
    ::setpgid(0, 0);
}

void SessionLeaderProcess::setupChildProcess()
{
    // In the child, between fork and exec.
    ::setsid();
}

}
