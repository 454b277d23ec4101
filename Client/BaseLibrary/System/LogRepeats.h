#pragma once

#include <QByteArray>
#include <QSet>
#include <QtGlobal>

#include <mutex>

namespace Tovik {
namespace System {

// What a peer can make the log say over and over, logged first and counted after, so that a peer
// cannot push the rest of the log out.
//
// Per connection: each kind of line is logged the first time only, later ones are counted; the
// owner logs the count when the connection ends.
//
// Per peer user, over all the user's connections: every line logged on behalf of a peer (by a
// thread inside a PeerScope) counts on the account of the peer's user, as the kernel names it. The
// first kDefaultLinesPerInterval lines of an interval are logged, the rest are counted, and the
// count is logged once the interval is over, naming the user and its process. An interval in which
// lines were counted makes the next one twice as long (up to kMaxIntervalFactor times), so a user
// who never stops adds fewer and fewer lines. The superuser, the program's own user and the
// console's user are not counted.
class LogRepeats
{
public:
    // True the first time kind comes: the caller logs its line. Later ones are counted.
    bool First(const char* kind);
    // The lines counted (and not logged) since the last call; the count starts again.
    quint64 TakeCount();

    static constexpr int kDefaultLinesPerInterval = 10;
    static constexpr int kDefaultIntervalMs = 60000;
    static constexpr int kMaxIntervalFactor = 64;
    // For tests: the bound from now on, for accounts that begin an interval (on Platform::Clock).
    static void SetPeerLimits(int linesPerInterval, int intervalMs);

    // Whose lines the current thread logs: the peer of its innermost PeerScope, or none (invalid).
    struct Peer
    {
        bool valid = false;
        unsigned uid = 0;
        int pid = 0;
    };
    static Peer CurrentPeer();

    // The lines the current thread logs while one lives are the peer's (an invalid peer, one whose
    // user the kernel did not name, counts on no account). Scopes nest.
    class PeerScope
    {
    public:
        PeerScope(bool valid, unsigned uid, int pid);
        explicit PeerScope(const Peer& peer)
            : PeerScope(peer.valid, peer.uid, peer.pid)
        {
        }
        ~PeerScope();
        PeerScope(const PeerScope&) = delete;
        PeerScope& operator=(const PeerScope&) = delete;

        const bool valid;
        const unsigned uid;
        const int pid;

    private:
        const PeerScope* outer_;
    };

    // Asked by the logger before each line: false when the line is one too many for the current
    // thread's peer user, and has been counted instead. Logs the counts whose intervals are over.
    static bool Admit();
    // Logs every count not yet logged, intervals over or not (when the listeners stop).
    static void LogPeerCounts();

    // The superuser, the program's own user or the console's user: not counted here, and with
    // places of their own on a listener.
    static bool IsExemptUser(unsigned uid);

private:
    std::mutex lock_;
    QSet<QByteArray> seen_;
    quint64 count_ = 0;
};

}
}
