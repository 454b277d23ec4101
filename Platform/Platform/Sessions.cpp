/*
 * Tells which session and user are on the console and what rights a user has. Console facts come
 * from logind's state files, a process's session from /proc, and names and groups from the
 * system's account database. ConsoleUser joins the first and last of these, and MayChangeMachine
 * builds on it.
 */
#include "Platform/Sessions.h"

#include "Platform/SysInfo.h"

#include <QFile>
#include <QHash>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace Platform {

namespace {

// logind's state files: KEY=value lines.
QHash<QByteArray, QByteArray> ReadStateFile(const QString& relative, bool* found)
{
    QByteArray text;
    *found = SysInfo::ReadSystemFile(relative, &text);
    return Sessions::ParseStateText(text);
}


}

// Splits at the first equals sign, so A=b=c gives key A and value b=c. Lines without a key are
// skipped, and a repeated key keeps its last value.
QHash<QByteArray, QByteArray> Sessions::ParseStateText(const QByteArray& text)
{
    QHash<QByteArray, QByteArray> fields;
    for (const QByteArray& line : text.split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            fields.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return fields;
}

bool Sessions::ParseSessionId(const QByteArray& text, uint32_t* id)
{
    bool ok = false;
    const qulonglong v = text.toULongLong(&ok, 10);
    // Compared at 64 bits before the cast, since 4294967297 would otherwise narrow to session 1.
    // On failure the output is left untouched.
    if (!ok || v >= kNoSession)
        return false;
    *id = static_cast<uint32_t>(v);
    return true;
}

// Pid 0 means the calling process. The result is also 0 when the session cannot be read.
uint32_t Sessions::ProcessSessionId(uint32_t pid)
{
    QFile f(pid == 0 ? QStringLiteral("/proc/self/sessionid") : QStringLiteral("/proc/%1/sessionid").arg(pid));
    uint32_t id = 0;
    if (f.open(QIODevice::ReadOnly) && ParseSessionId(f.readAll().trimmed(), &id))
        return id;
    return 0;
}

uint32_t Sessions::ActiveConsoleSessionId()
{
    bool found = false;
    const auto seat = ReadStateFile(QStringLiteral("run/systemd/seats/seat0"), &found);
    // Without a seat file there is no console record, so the caller's own session stands in.
    if (!found)
        return ProcessSessionId();
    uint32_t id = 0;
    // Greeter sessions have names such as "c1": no user is logged in on the console then.
    if (ParseSessionId(seat.value("ACTIVE"), &id))
        return id;
    return kNoSession;
}

bool Sessions::ConsoleUser(User* user)
{
    bool found = false;
    const auto seat = ReadStateFile(QStringLiteral("run/systemd/seats/seat0"), &found);
    uint32_t id = 0;
    if (!found || !ParseSessionId(seat.value("ACTIVE"), &id))
        return false;
    const auto session = ReadStateFile(QStringLiteral("run/systemd/sessions/%1").arg(id), &found);
    bool ok = false;
    // If the session's file cannot be read, the seat's own record of the active user is used, and
    // display stays empty.
    const uint uid = (found ? session.value("UID") : seat.value("ACTIVE_UID")).toUInt(&ok);
    if (!ok || !LookUpUser(static_cast<uid_t>(uid), user))
        return false;
    // Set after LookUpUser, which clears this field.
    user->display = QString::fromUtf8(session.value("DISPLAY"));
    return true;
}

uid_t Sessions::CurrentUserId() { return ::geteuid(); }

bool Sessions::LookUpUser(uid_t uid, User* user)
{
    struct passwd pw;
    struct passwd* result = nullptr;
    std::vector<char> buf(16384);
    // An unknown uid is reported as success with a null result, so both are tested. The strings in
    // pw point into buf and are copied before it goes away.
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &result) != 0 || !result)
        return false;
    user->uid = pw.pw_uid;
    user->gid = pw.pw_gid;
    user->name = QString::fromLocal8Bit(pw.pw_name);
    user->home = QString::fromLocal8Bit(pw.pw_dir);
    user->shell = QString::fromLocal8Bit(pw.pw_shell);
    user->display.clear();
    return true;
}

uid_t Sessions::EffectiveUserId() { return ::geteuid(); }

// Allows root, the user this process runs as, and whoever is logged in on the console.
bool Sessions::MayChangeMachine(uid_t uid)
{
    if (uid == 0 || uid == EffectiveUserId())
        return true;
    User console;
    return ConsoleUser(&console) && console.uid == uid;
}

gid_t Sessions::EffectiveGroupId() { return ::getegid(); }

QString Sessions::UserSid(uid_t uid)
{
    // The authority 22 range that Windows-speaking Unix servers use for Unix users.
    return QStringLiteral("S-1-22-1-%1").arg(uid);
}

bool Sessions::IsAdministrator(uid_t uid, gid_t gid)
{
    if (uid == 0)
        return true;
    User user;
    if (!LookUpUser(uid, &user))
        return false;
    const QByteArray name = user.name.toLocal8Bit();
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // When the array is too small, the call fails and stores the needed size in count: for 80
    // groups the first try returns -1 with count 80, and the second fits.
    if (::getgrouplist(name.constData(), gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (::getgrouplist(name.constData(), gid, groups.data(), &count) < 0)
            return false;
    }
    // Cuts off unused entries, which are zero and would otherwise count as membership of group 0.
    groups.resize(static_cast<size_t>(count));
    for (const char* admin : {"sudo", "wheel", "admin"}) {
        struct group gr;
        struct group* result = nullptr;
        std::vector<char> buf(16384);
        // Not every system has all three groups; a missing one is skipped.
        if (::getgrnam_r(admin, &gr, buf.data(), buf.size(), &result) != 0 || !result)
            continue;
        for (gid_t g : groups)
            if (g == result->gr_gid)
                return true;
    }
    return false;
}

}
