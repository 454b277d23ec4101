/*
 * Decides whether a log line is written or only counted, in two independent ways. A LogRepeats
 * object remembers the kinds it has seen, under its own mutex. The process-wide part keeps one
 * account per user id under accountsLock: Admit charges the current thread's peer, TakeCounts
 * collects finished counts into a local vector, and LogCounts logs them once the lock is released.
 * Logging a count passes through Admit again on the same thread, where loggingCounts lets it
 * through.
 */
#include "System/LogRepeats.h"

#include "System/Logger.h"

#include "Platform/Clock.h"
#include "Platform/Sessions.h"

#include <QHash>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <limits>

namespace Tovik {
namespace System {

bool LogRepeats::First(const char* kind)
{
    // The key holds a copy of the text, so equal kinds match even when they come from different
    // pointers.
    const QByteArray key(kind);
    std::lock_guard<std::mutex> guard(lock_);
    if (seen_.contains(key)) {
        ++count_;
        return false;
    }
    seen_.insert(key);
    return true;
}

quint64 LogRepeats::TakeCount()
{
    std::lock_guard<std::mutex> guard(lock_);
    const quint64 count = count_;
    count_ = 0;
    return count;
}

namespace {

const uint64_t kNone = std::numeric_limits<uint64_t>::max();
// Accounts kept at most; quiet ones go first when there are more.
const int kMaxAccounts = 1024;

struct Account
{
    // Clock milliseconds; a length of 0 marks an account that has not begun an interval yet.
    uint64_t start = 0;
    uint64_t length = 0;
    int lines = 0;
    int limit = 0;
    quint64 counted = 0;
    int lastPid = 0;
    // Lines were counted in this interval (its count may be logged already).
    bool over = false;
    // Looked up once when an interval begins and kept until the next one.
    bool exempt = false;
};

struct Count
{
    unsigned uid;
    int pid;
    quint64 lines;
    uint64_t milliseconds;
};

std::mutex accountsLock;
QHash<unsigned, Account> accounts;
std::atomic<int> linesPerInterval{LogRepeats::kDefaultLinesPerInterval};
std::atomic<int> intervalMs{LogRepeats::kDefaultIntervalMs};
// The end of the first interval whose count is still to be logged; kNone when none is.
std::atomic<uint64_t> countDue{kNone};

thread_local const LogRepeats::PeerScope* currentPeer = nullptr;
// Set while a count is logged: that line is the logger's own.
thread_local bool loggingCounts = false;

// Under accountsLock: takes the counts of intervals that ended by now (all of them with every).
void TakeCounts(uint64_t now, bool every, QVector<Count>* counts)
{
    // Rebuilt from the accounts left waiting, so countDue moves on to the earliest remaining end,
    // or to kNone.
    uint64_t next = kNone;
    for (auto it = accounts.begin(); it != accounts.end(); ++it) {
        Account& account = it.value();
        if (account.counted == 0)
            continue;
        const uint64_t end = account.start + account.length;
        if (every || end <= now) {
            // A count taken early reports only the time elapsed: start 1000, length 60000 and now
            // 21000 give 20000 ms.
            counts->append({it.key(), account.lastPid, account.counted, std::min(now, end) - account.start});
            account.counted = 0;
        } else {
            next = std::min(next, end);
        }
    }
    countDue = next;
}

void LogCounts(const QVector<Count>& counts)
{
    loggingCounts = true;
    // Milliseconds round up to whole seconds, so 1 ms shows as 1 s and 60000 ms as 60 s.
    for (const Count& count : counts)
        TOVIK_LOG_WARN("Log: user " << count.uid << " (process " << count.pid << "): " << count.lines
                                    << " more lines not logged in " << (count.milliseconds + 999) / 1000 << " s");
    loggingCounts = false;
}

// Accounts with a running interval or an unlogged count stay. A forgotten user starts again at the
// base length.
void Forget(uint64_t now)
{
    for (auto it = accounts.begin(); it != accounts.end();) {
        if (it->counted == 0 && it->start + it->length <= now)
            it = accounts.erase(it);
        else
            ++it;
    }
}

}

bool LogRepeats::IsExemptUser(unsigned uid) { return Platform::Sessions::MayChangeMachine(uid_t(uid)); }

void LogRepeats::SetPeerLimits(int lines, int milliseconds)
{
    linesPerInterval = lines;
    intervalMs = milliseconds;
    std::lock_guard<std::mutex> guard(accountsLock);
    // Waiting counts go with their accounts, so countDue must be reset too.
    accounts.clear();
    countDue = kNone;
}

LogRepeats::PeerScope::PeerScope(bool isValid, unsigned user, int process)
    : valid(isValid)
    , uid(user)
    , pid(process)
    , outer_(currentPeer)
{
    currentPeer = this;
}

// Scopes must end on their own thread in reverse order, or currentPeer would point at a scope that
// is gone.
LogRepeats::PeerScope::~PeerScope() { currentPeer = outer_; }

LogRepeats::Peer LogRepeats::CurrentPeer()
{
    const PeerScope* peer = currentPeer;
    return peer ? Peer{peer->valid, peer->uid, peer->pid} : Peer();
}

bool LogRepeats::Admit()
{
    if (loggingCounts)
        return true;
    const PeerScope* peer = currentPeer;
    const bool counted = peer && peer->valid && peer->uid != 0;
    // Threads without a countable peer skip the lock while no count waits. The relaxed read is
    // only a hint; countDue is read again under the lock.
    if (!counted && countDue.load(std::memory_order_relaxed) == kNone)
        return true;
    const uint64_t now = Platform::Clock::TickCount64();
    QVector<Count> counts;
    bool admitted = true;
    {
        std::lock_guard<std::mutex> guard(accountsLock);
        if (now >= countDue.load())
            TakeCounts(now, false, &counts);
        if (counted) {
            if (!accounts.contains(peer->uid) && accounts.size() >= kMaxAccounts)
                Forget(now);
            Account& account = accounts[peer->uid];
            if (account.length == 0 || now >= account.start + account.length) {
                // A new interval: longer after one that went over, as long as the user keeps on.
                const uint64_t base = uint64_t(std::max(1, intervalMs.load()));
                // With a base of 60000 ms the lengths run 60000, 120000, 240000 and so on up to
                // 3840000. An interval without counted lines brings back the base.
                account.length = account.length != 0 && account.over
                    ? std::min(account.length * 2, base * kMaxIntervalFactor)
                    : base;
                account.start = now;
                account.lines = 0;
                account.limit = linesPerInterval;
                account.over = false;
                account.exempt = IsExemptUser(peer->uid);
            }
            if (!account.exempt) {
                if (account.lines < account.limit) {
                    ++account.lines;
                } else {
                    admitted = false;
                    account.over = true;
                    ++account.counted;
                    account.lastPid = peer->pid;
                    // Only ever moves the due time earlier here, so another account's nearer end
                    // is kept.
                    countDue = std::min(countDue.load(), account.start + account.length);
                }
            }
        }
    }
    // Logged outside accountsLock so that other threads do not wait for the file. The caller has
    // not begun its own line yet, so the counts come before it.
    if (!counts.isEmpty())
        LogCounts(counts);
    return admitted;
}

void LogRepeats::LogPeerCounts()
{
    QVector<Count> counts;
    {
        std::lock_guard<std::mutex> guard(accountsLock);
        TakeCounts(Platform::Clock::TickCount64(), true, &counts);
    }
    LogCounts(counts);
}

}
}
