#include "Communication/QueueBudget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <vector>

using Tovik::Communication::QueueBudget;
using Refusal = QueueBudget::Refusal;

namespace {

const qint64 kPause = 1 << 20;
const qint64 kClose = 32 << 20;
const qint64 kOthers = 64 << 20;
// A small reply with its record, as the transport weighs it.
const qint64 kReply = 300;

class QueueBudgetTest : public ::testing::Test
{
protected:
    void SetUp() override { QueueBudget::SetLimits(kPause, kClose, kOthers); }
    void TearDown() override
    {
        QueueBudget::SetLimits(
            QueueBudget::kDefaultPauseBytes, QueueBudget::kDefaultCloseBytes, QueueBudget::kDefaultOthersBytes);
    }

    // As a receive thread does: replies of the share's peer queue while it is not paused.
    static void QueueUntilPaused(QueueBudget::Share& share, qint64 weight = kReply)
    {
        for (int i = 0; i < 1000000 && !share.Paused(); ++i)
            ASSERT_EQ(Refusal::None, share.Add(weight));
    }

    static bool Returns(std::future<bool>& wait)
    {
        return wait.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    }

    const std::shared_ptr<QueueBudget> budget_ = std::make_shared<QueueBudget>();
};

}

// Six users with 32 connections each whose peers send requests and read nothing: together they hold
// about half the others' mark, not a pause mark for each connection, and nothing of them is refused.
// The superuser's connection on the same listener still queues on its own mark.
TEST_F(QueueBudgetTest, ManyConnectionsOfOtherUsersShareOneBoundAndTheSuperuserKeepsItsOwn)
{
    std::vector<std::unique_ptr<QueueBudget::Share>> others;
    for (int user = 0; user < 6; ++user)
        for (int connection = 0; connection < 32; ++connection)
            others.push_back(std::make_unique<QueueBudget::Share>(budget_, true));
    // Round after round, as their receive threads take turns.
    for (int round = 0; round < 2000; ++round)
        for (auto& share : others) {
            if (!share->Paused()) {
                ASSERT_EQ(Refusal::None, share->Add(kReply));
            }
        }
    EXPECT_LE(budget_->BytesOfOthers(), kOthers / 2 + qint64(others.size()) * kReply);
    EXPECT_GE(budget_->BytesOfOthers(), kOthers / 2);
    for (auto& share : others)
        EXPECT_TRUE(share->Paused());

    QueueBudget::Share root(budget_, false);
    ASSERT_NO_FATAL_FAILURE(QueueUntilPaused(root));
    EXPECT_GT(root.Bytes(), kPause);
    EXPECT_EQ(budget_->BytesOfOthers() + root.Bytes(), budget_->Bytes());

    // What goes back, when the connections end, is given back whole.
    others.clear();
    EXPECT_EQ(0, budget_->BytesOfOthers());
    EXPECT_EQ(root.Bytes(), budget_->Bytes());
}

// A send that would take the others past their mark closes the connection of theirs that holds
// the most, not the one sent to, whose peer may read everything: the reader's frame is counted,
// and what the closed one holds no longer counts while it goes. The one sent to is refused, and
// nothing of it counted, only when it holds the most itself, or past twice the mark with what is
// going. A connection's own close mark and the superuser's connection go on as before; a frame that
// must go (always) is counted whatever the marks.
TEST_F(QueueBudgetTest, SendsPastTheOthersMarkCloseTheShareThatHoldsTheMost)
{
    // A close mark above the others' lets one connection hold nearly all of them.
    const qint64 close = 2 * kOthers;
    QueueBudget::SetLimits(kPause, close, kOthers);
    int hogClosed = 0;
    int readerClosed = 0;
    int secondClosed = 0;
    QueueBudget::Share hog(budget_, true, [&hogClosed] { ++hogClosed; });
    QueueBudget::Share reader(budget_, true, [&readerClosed] { ++readerClosed; });
    ASSERT_EQ(Refusal::None, hog.Add(kOthers - 1000));
    EXPECT_EQ(Refusal::Others, hog.Add(2000)) << "it holds the most itself";
    EXPECT_EQ(kOthers - 1000, hog.Bytes());
    EXPECT_EQ(0, hogClosed) << "refused, for its sender to close";

    EXPECT_EQ(Refusal::None, reader.Add(2000));
    ASSERT_EQ(1, hogClosed);
    EXPECT_EQ(2000, reader.Bytes());
    EXPECT_FALSE(hog.WaitForRoom()) << "its receive thread ends";
    EXPECT_EQ(Refusal::Closed, hog.Add(kReply));
    EXPECT_EQ(Refusal::None, hog.Add(kReply, true));
    EXPECT_EQ(kOthers + 1000 + kReply, budget_->BytesOfOthers()) << "all still there until written or dropped";

    // The closed one's bytes no longer count, up to twice the mark with them.
    QueueBudget::Share second(budget_, true, [&secondClosed] { ++secondClosed; });
    ASSERT_EQ(Refusal::None, second.Add(kOthers - 3000));
    EXPECT_EQ(Refusal::Others, reader.Add(2000)) << "twice the mark with what is going";
    EXPECT_EQ(0, secondClosed);
    // Once the closed one's queue has gone, the next that holds the most makes room.
    hog.Remove(kOthers - 1000 + kReply);
    EXPECT_EQ(Refusal::None, reader.Add(2000));
    EXPECT_EQ(1, secondClosed);
    EXPECT_EQ(0, readerClosed);
    EXPECT_EQ(4000, reader.Bytes());

    QueueBudget::Share root(budget_, false);
    EXPECT_EQ(Refusal::None, root.Add(close - 10));
    EXPECT_EQ(Refusal::Own, root.Add(20));
    EXPECT_EQ(close - 10, root.Bytes());
    // One frame alone always queues, even over the close mark.
    QueueBudget::Share large(budget_, false);
    EXPECT_EQ(Refusal::None, large.Add(close + 1));
}

// Reading resumes at half the pause mark, not at the mark, and the others' connections at a quarter
// of their mark; a connection with nothing queued reads whatever the others hold.
TEST_F(QueueBudgetTest, PausesEndBelowTheMarksThatBeganThem)
{
    QueueBudget::Share own(budget_, false);
    ASSERT_EQ(Refusal::None, own.Add(kPause + 1));
    EXPECT_TRUE(own.Paused());
    own.Remove(kPause / 2);
    EXPECT_TRUE(own.Paused()) << "below the pause mark, above half of it";
    own.Remove(1);
    EXPECT_FALSE(own.Paused());
    ASSERT_EQ(Refusal::None, own.Add(kPause / 2));
    EXPECT_FALSE(own.Paused()) << "up to the mark again, not past it";

    std::vector<std::unique_ptr<QueueBudget::Share>> holders;
    for (int i = 0; i < 48; ++i) {
        holders.push_back(std::make_unique<QueueBudget::Share>(budget_, true));
        ASSERT_EQ(Refusal::None, holders.back()->Add(kPause - 1));
    }
    ASSERT_GT(budget_->BytesOfOthers(), kOthers / 2);
    QueueBudget::Share reader(budget_, true);
    EXPECT_FALSE(reader.Paused()) << "nothing queued of its own";
    ASSERT_EQ(Refusal::None, reader.Add(kReply));
    EXPECT_TRUE(reader.Paused());
    EXPECT_FALSE(own.Paused()) << "a kept place's connection counts on its own";

    // The holders go until the others hold a quarter of their mark and a little more.
    while (budget_->BytesOfOthers() - (kPause - 1) > kOthers / 4)
        holders.pop_back();
    EXPECT_TRUE(reader.Paused());
    holders.pop_back();
    EXPECT_FALSE(reader.Paused());
    // Once resumed, the others read on up to half their mark again.
    EXPECT_FALSE(holders.front()->Paused());
}

// A receive thread waiting for room goes on when its own queue has gone out, when the others'
// queues went down (their connections ended included), or when the connection closes.
TEST_F(QueueBudgetTest, AWaitForRoomEndsWhenWhatHeldItGoes)
{
    auto reader = std::make_shared<QueueBudget::Share>(budget_, true);
    auto holder = std::make_unique<QueueBudget::Share>(budget_, true);
    ASSERT_EQ(Refusal::None, holder->Add(kOthers / 2 + 1));
    ASSERT_EQ(Refusal::None, reader->Add(kReply));

    std::future<bool> wait = std::async(std::launch::async, [reader] { return reader->WaitForRoom(); });
    reader->Remove(kReply);
    ASSERT_TRUE(Returns(wait));
    EXPECT_TRUE(wait.get());

    ASSERT_EQ(Refusal::None, reader->Add(kReply));
    wait = std::async(std::launch::async, [reader] { return reader->WaitForRoom(); });
    holder.reset();
    ASSERT_TRUE(Returns(wait));
    EXPECT_TRUE(wait.get());

    ASSERT_EQ(Refusal::None, reader->Add(kPause + 1));
    wait = std::async(std::launch::async, [reader] { return reader->WaitForRoom(); });
    reader->Close();
    ASSERT_TRUE(Returns(wait));
    EXPECT_FALSE(wait.get());
    EXPECT_FALSE(reader->WaitForRoom());
}

// Freed memory goes back once the queues have fallen to half of their peak, and once they are
// empty, not for every connection that ends on the way down; and after many connections went,
// whatever they had queued.
TEST_F(QueueBudgetTest, TrimComesEachTimeTheQueuesHalved)
{
    const qint64 from = 1 << 20;
    std::vector<std::unique_ptr<QueueBudget::Share>> shares;
    for (int i = 0; i < 8; ++i) {
        shares.push_back(std::make_unique<QueueBudget::Share>(budget_, true));
        ASSERT_EQ(Refusal::None, shares.back()->Add(from / 2));
    }
    std::vector<int> trimmedAt;
    while (!shares.empty()) {
        shares.pop_back();
        if (budget_->TakeTrim(from))
            trimmedAt.push_back(int(shares.size()));
    }
    EXPECT_EQ((std::vector<int>{4, 2, 1, 0}), trimmedAt);
    EXPECT_FALSE(budget_->TakeTrim(from));

    QueueBudget::Share small(budget_, false);
    ASSERT_EQ(Refusal::None, small.Add(from - 1));
    small.Remove(from - 1);
    EXPECT_FALSE(budget_->TakeTrim(from)) << "a peak below the mark";

    std::vector<bool> trims;
    for (int i = 0; i < QueueBudget::kTrimAfterGone; ++i)
        trims.push_back(budget_->TakeTrim(from, true));
    EXPECT_EQ(std::vector<bool>(size_t(QueueBudget::kTrimAfterGone) - 1, false), std::vector<bool>(trims.begin(), trims.end() - 1));
    EXPECT_TRUE(trims.back());
    EXPECT_FALSE(budget_->TakeTrim(from, true));
}
