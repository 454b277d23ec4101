#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <sys/types.h>

namespace Platform {

// Login sessions and users. Session ids are the kernel's audit session ids, which logind also uses
// as its session names; a process outside any login session (a service) is in session 0. The active
// console session is the one logind shows on seat0. A machine without logind has no seat: there
// every session counts as the console's, but no console user is known.
class Sessions
{
public:
    static const uint32_t kNoSession = 0xFFFFFFFFu;

    // 0 means this process.
    static uint32_t ProcessSessionId(uint32_t pid = 0);
    // Readers of logind's files: a state file's KEY=value lines, and a session id (decimal).
    static QHash<QByteArray, QByteArray> ParseStateText(const QByteArray& text);
    static bool ParseSessionId(const QByteArray& text, uint32_t* id);
    // kNoSession when no user session is active on the console.
    static uint32_t ActiveConsoleSessionId();

    struct User
    {
        uid_t uid = 0;
        gid_t gid = 0;
        QString name;
        QString home;
        QString shell;
        QString display; // X display of the session, when logind knows it
    };
    // The user of the active console session; false when there is none or it is unknown.
    static bool ConsoleUser(User* user);
    // The effective user of this process.
    static uid_t CurrentUserId();
    // The account record of a user id.
    static bool LookUpUser(uid_t uid, User* user);

    // The textual security identifier of a Unix user, in the form Windows peers expect.
    static QString UserSid(uid_t uid);
    // The superuser or a member of an administrators' group (sudo, wheel, admin).
    static bool IsAdministrator(uid_t uid, gid_t gid);
    // Whose requests may change the machine through this process: the superuser, the user of the
    // active console session, and the account this process runs as, which owns it already (it
    // can signal it and read its memory), seat or no seat.
    static bool MayChangeMachine(uid_t uid);

    // Who this process acts as.
    static uid_t EffectiveUserId();
    static gid_t EffectiveGroupId();
};

}
