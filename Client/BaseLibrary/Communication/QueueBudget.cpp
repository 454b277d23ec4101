/*
 * Keeps the byte accounts that hold back or refuse a connection's queued frames. Add checks a
 * weight against the process-wide marks and counts it, and Remove takes the same weight off and
 * wakes receive threads blocked in WaitForRoom. The totals, flags and share list of a budget
 * change under its one mutex, and its waiters share one condition variable. The marks are atomics
 * outside that mutex, as all budgets read them.
 */
#include "Communication/QueueBudget.h"

#include <algorithm>
#include <atomic>

namespace Tovik {
namespace Communication {

namespace {

std::atomic<qint64> pauseMark{QueueBudget::kDefaultPauseBytes};
std::atomic<qint64> closeMark{QueueBudget::kDefaultCloseBytes};
std::atomic<qint64> othersMark{QueueBudget::kDefaultOthersBytes};

}

// Pause flags already set are not looked at again here: a share paused under the old mark resumes
// at the first Remove that finds it within half of the new one.
void QueueBudget::SetLimits(qint64 pauseBytes, qint64 closeBytes, qint64 othersBytes)
{
    pauseMark = pauseBytes;
    closeMark = closeBytes;
    othersMark = othersBytes;
}

qint64 QueueBudget::PauseBytes() { return pauseMark.load(); }
qint64 QueueBudget::CloseBytes() { return closeMark.load(); }
qint64 QueueBudget::OthersBytes() { return othersMark.load(); }

qint64 QueueBudget::Bytes() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return bytes_;
}

qint64 QueueBudget::BytesOfOthers() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return others_;
}

// With from at 40 and a peak of 100, a fall to 50 gives true and makes 50 the new peak, and 25
// gives true again. At 12 the peak of 25 is too small, so false, but 0 gives true because the peak
// since empty is still 100.
bool QueueBudget::TakeTrim(qint64 from, bool gone)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (gone)
        ++gone_;
    if (peak_ >= from && bytes_ <= peak_ / 2) {
        peak_ = bytes_;
    } else if (bytes_ != 0 || (peakSinceEmpty_ < from && gone_ < kTrimAfterGone)) {
        return false;
    }
    if (bytes_ == 0)
        peak_ = peakSinceEmpty_ = 0;
    gone_ = 0;
    return true;
}

QueueBudget::Share* QueueBudget::LargestOther(const Share& adding, qint64 weight) const
{
    Share* largest = nullptr;
    // Starts below zero so that a share holding nothing can still be picked; on a tie the one
    // registered first stays.
    qint64 most = -1;
    for (Share* share : otherShares_) {
        const qint64 held = share->bytes_ + (share == &adding ? weight : 0);
        if (!share->evicted_ && held > most) {
            largest = share;
            most = held;
        }
    }
    return largest;
}

QueueBudget::Share::Share(std::shared_ptr<QueueBudget> budget, bool other, std::function<void()> close)
    : budget_(std::move(budget))
    , other_(other)
    , close_(std::move(close))
{
    if (other_) {
        std::lock_guard<std::mutex> guard(budget_->lock_);
        budget_->otherShares_.push_back(this);
    }
}

QueueBudget::Share::~Share()
{
    // Remove locks the budget itself, so it must run before the guard below: the mutex is not
    // recursive.
    if (bytes_ != 0)
        Remove(bytes_);
    if (other_) {
        std::lock_guard<std::mutex> guard(budget_->lock_);
        std::vector<Share*>& shares = budget_->otherShares_;
        shares.erase(std::find(shares.begin(), shares.end(), this));
    }
}

QueueBudget::Refusal QueueBudget::Share::Add(qint64 weight, bool always)
{
    QueueBudget& budget = *budget_;
    std::vector<std::function<void()>> closings;
    {
        std::lock_guard<std::mutex> guard(budget.lock_);
        if (!always && evicted_)
            return Refusal::Closed;
        if (!always && bytes_ > 0 && bytes_ + weight > closeMark.load())
            return Refusal::Own;
        if (!always && other_ && budget.others_ + weight > 2 * othersMark.load())
            return Refusal::Others;
        // With a mark of 64, others at 60 and a weight of 10, closing a share that holds 30 leaves
        // 60 - 30 + 10 = 40, and the loop ends. Each pass marks one more share as evicted, which
        // LargestOther then skips.
        while (!always && other_ && budget.others_ - budget.leaving_ + weight > othersMark.load()) {
            Share* largest = budget.LargestOther(*this, weight);
            if (largest == this || !largest)
                return Refusal::Others;
            largest->evicted_ = largest->closed_ = true;
            budget.leaving_ += largest->bytes_;
            if (largest->close_)
                closings.push_back(largest->close_);
            // Its receive thread, if it waits for room, ends.
            if (budget.waiting_ > 0)
                budget.fell_.notify_all();
        }
        AddLocked(weight);
    }
    for (const std::function<void()>& close : closings)
        close();
    return Refusal::None;
}

void QueueBudget::Share::AddLocked(qint64 weight)
{
    QueueBudget& budget = *budget_;
    bytes_ += weight;
    if (bytes_ > pauseMark.load())
        ownPaused_ = true;
    budget.bytes_ += weight;
    budget.peak_ = std::max(budget.peak_, budget.bytes_);
    budget.peakSinceEmpty_ = std::max(budget.peakSinceEmpty_, budget.bytes_);
    // Keeps leaving_ equal to what evicted shares hold, as Remove subtracts from it for them.
    if (evicted_)
        budget.leaving_ += weight;
    if (other_ && (budget.others_ += weight) > othersMark.load() / 2)
        budget.othersPaused_ = true;
}

void QueueBudget::Share::Remove(qint64 weight)
{
    QueueBudget& budget = *budget_;
    std::lock_guard<std::mutex> guard(budget.lock_);
    bytes_ -= weight;
    budget.bytes_ -= weight;
    if (evicted_)
        budget.leaving_ -= weight;
    bool wake = false;
    // The resume mark lies below the pause mark, so that a paused peer's requests are read in
    // bursts rather than one at a time.
    if (ownPaused_ && bytes_ <= pauseMark.load() / 2) {
        ownPaused_ = false;
        wake = true;
    }
    if (other_) {
        budget.others_ -= weight;
        if (budget.othersPaused_ && budget.others_ <= othersMark.load() / 4) {
            budget.othersPaused_ = false;
            wake = true;
        }
        // A connection with nothing queued reads whatever the others hold.
        wake = wake || bytes_ == 0;
    }
    // Wakes every waiter, since shares wait on the same condition; each checks its own state
    // again.
    if (wake && budget.waiting_ > 0)
        budget.fell_.notify_all();
}

// The caller must hold the budget's lock.
bool QueueBudget::Share::PausedLocked() const
{
    return ownPaused_ || (other_ && bytes_ > 0 && budget_->othersPaused_);
}

bool QueueBudget::Share::Paused() const
{
    std::lock_guard<std::mutex> guard(budget_->lock_);
    return PausedLocked();
}

bool QueueBudget::Share::WaitForRoom()
{
    QueueBudget& budget = *budget_;
    std::unique_lock<std::mutex> guard(budget.lock_);
    if (!closed_ && PausedLocked()) {
        ++budget.waiting_;
        budget.fell_.wait(guard, [this] { return closed_ || !PausedLocked(); });
        --budget.waiting_;
    }
    return !closed_;
}

// What the share holds stays counted until Remove or the destructor gives it back.
void QueueBudget::Share::Close()
{
    std::lock_guard<std::mutex> guard(budget_->lock_);
    closed_ = true;
    if (budget_->waiting_ > 0)
        budget_->fell_.notify_all();
}

qint64 QueueBudget::Share::Bytes() const
{
    std::lock_guard<std::mutex> guard(budget_->lock_);
    return bytes_;
}

}
}
