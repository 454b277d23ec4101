#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Tovik {
namespace Communication {

// What the frames queued to be sent on the connections of one listener hold (or on one connection
// of its own): each connection's share, and the shares of the users without a kept place together.
// It decides when a connection's receive thread reads nothing more from its peer, when it reads
// on, and which sends are refused.
//
// One connection: past the pause mark its receive thread waits until its queue is down to half of
// that; a send that would take it past the close mark is refused (one frame alone always queues).
// Users without a kept place, together: past half the mark of others, those of their connections
// with anything queued wait until the others' queues are down to a quarter of it or their own is
// empty, so that a peer that reads holds nothing up. A send that would take them past that mark
// closes the connection of theirs that holds the most, whose queue then no longer counts while it
// goes, so that a peer that reads is not closed for what others left unread; the send is refused
// when its own connection is that one, or when what they hold, going or not, would pass twice the
// mark. The superuser, the program's own user and the console's user count only on their own.
class QueueBudget
{
public:
    static const qint64 kDefaultPauseBytes = qint64(1) << 20;
    static const qint64 kDefaultCloseBytes = qint64(32) << 20;
    static const qint64 kDefaultOthersBytes = qint64(64) << 20;
    // Process-wide, for every budget from its next count on.
    static void SetLimits(qint64 pauseBytes, qint64 closeBytes, qint64 othersBytes = kDefaultOthersBytes);
    static qint64 PauseBytes();
    static qint64 CloseBytes();
    static qint64 OthersBytes();

    enum class Refusal
    {
        None,
        // The connection's own queue would pass the close mark.
        Own,
        // Those of other users together would pass their mark, and this connection holds the most.
        Others,
        // The budget closed this connection to make room for the others'.
        Closed
    };

    // One connection's queue. What it still holds when it goes is given back.
    class Share
    {
    public:
        // other: the peer's user has no kept place. close: ends the connection when the budget
        // closes the share to make room; run on the thread of the send that needed the room, with
        // no lock of the budget held.
        Share(std::shared_ptr<QueueBudget> budget, bool other, std::function<void()> close = {});
        ~Share();
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

        // Counts a send of that weight; refused, and nothing counted, past a mark, unless always.
        Refusal Add(qint64 weight, bool always = false);
        void Remove(qint64 weight);
        // Whether the receive thread is to read nothing now.
        bool Paused() const;
        // Waits while paused; false once closed.
        bool WaitForRoom();
        // Ends every wait for good.
        void Close();
        qint64 Bytes() const;
        const std::shared_ptr<QueueBudget>& Budget() const { return budget_; }

    private:
        friend class QueueBudget;

        bool PausedLocked() const;
        void AddLocked(qint64 weight);

        const std::shared_ptr<QueueBudget> budget_;
        const bool other_;
        const std::function<void()> close_;
        qint64 bytes_ = 0;
        bool ownPaused_ = false;
        bool closed_ = false;
        // Closed by the budget: what it holds is going and counts as such.
        bool evicted_ = false;
    };

    // What all shares hold, and those of other users.
    qint64 Bytes() const;
    qint64 BytesOfOthers() const;
    // True once what the shares hold has fallen to half of its peak since the last time this was
    // true, after a peak of at least `from` bytes; and once it is down to nothing after a peak of
    // that much since it was last, or after kTrimAfterGone connections went (gone: one more just
    // did): the moments to give freed memory back.
    static const int kTrimAfterGone = 8;
    bool TakeTrim(qint64 from, bool gone = false);

private:
    // The share of other users that holds the most and is not going, this one counted with the
    // weight it is about to take; null for none.
    Share* LargestOther(const Share& adding, qint64 weight) const;

    mutable std::mutex lock_;
    std::condition_variable fell_;
    int waiting_ = 0;
    qint64 bytes_ = 0;
    qint64 others_ = 0;
    // Of others_, what the shares the budget closed still hold.
    qint64 leaving_ = 0;
    std::vector<Share*> otherShares_;
    qint64 peak_ = 0;
    qint64 peakSinceEmpty_ = 0;
    int gone_ = 0;
    bool othersPaused_ = false;
};

}
}
