// Group commit without a database: who commits, what goes into one group,
// and whose error is whose.
#include "server/store/GroupCommit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

struct QueuedWork {
    int id = 0;
    bool fails = false;
};

// Applies a group as one transaction: nothing of it is kept when any of its
// items fails. The first group can be held until released, so that the
// callers behind it queue up.
class GroupJournal {
public:
    void Apply(const std::vector<QueuedWork*>& group) {
        {
            std::unique_lock lock(m_mutex);
            ++m_applies;
            m_threads.push_back(std::this_thread::get_id());
            m_groupSizes.push_back(group.size());
            m_released.wait(lock, [&] { return !m_holding; });
        }
        for (const QueuedWork* w : group)
            if (w->fails)
                throw std::runtime_error("refused " + std::to_string(w->id));
        std::lock_guard lock(m_mutex);
        for (const QueuedWork* w : group)
            m_committed.push_back(w->id);
    }
    void Hold() {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    void Release() {
        {
            std::lock_guard lock(m_mutex);
            m_holding = false;
        }
        m_released.notify_all();
    }
    bool Applying() {
        std::lock_guard lock(m_mutex);
        return m_applies > 0;
    }

    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_holding = false;
    int m_applies = 0;
    std::vector<std::thread::id> m_threads;
    std::vector<size_t> m_groupSizes;
    std::vector<int> m_committed;
};

using WorkCommit = devserver::GroupCommit<QueuedWork>;

TEST(GroupCommitTest, ACallerAloneCommitsOnItsOwnThread) {
    GroupJournal journal;
    WorkCommit commit(8, [&](const std::vector<QueuedWork*>& group) { journal.Apply(group); });
    for (int i = 0; i < 3; ++i) {
        QueuedWork w{i, false};
        commit.Run(w);
    }
    QueuedWork bad{3, true};
    EXPECT_THROW(commit.Run(bad), std::runtime_error);
    ASSERT_EQ(journal.m_threads.size(), 4u);
    for (const std::thread::id& id : journal.m_threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(journal.m_committed, (std::vector<int>{0, 1, 2}));
}

// One caller's commit is held while others come: they are committed in
// groups behind it, each exactly once, and the failing ones alone get an
// error, without costing the rest of their group its write.
TEST(GroupCommitTest, CallersBehindARunningCommitShareGroupsAndKeepTheirOwnErrors) {
    constexpr int CALLERS = 12;
    constexpr size_t MAX_GROUP = 4;
    GroupJournal journal;
    std::vector<int> errors(CALLERS + 1, 0);
    {
        WorkCommit commit(MAX_GROUP, [&](const std::vector<QueuedWork*>& group) { journal.Apply(group); });
        journal.Hold();
        std::thread first([&] {
            QueuedWork w{0, false};
            commit.Run(w);
        });
        while (!journal.Applying())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::vector<std::thread> callers;
        for (int i = 1; i <= CALLERS; ++i)
            callers.emplace_back([&, i] {
                QueuedWork w{i, i % 5 == 0};
                try {
                    commit.Run(w);
                } catch (const std::runtime_error& e) {
                    errors[i] = e.what() == "refused " + std::to_string(i) ? 1 : 2;
                }
            });
        // Long enough for every caller to queue; one that is late only
        // makes a group smaller.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        journal.Release();
        first.join();
        for (std::thread& t : callers)
            t.join();
    }
    std::vector<int> committed = journal.m_committed;
    std::sort(committed.begin(), committed.end());
    std::vector<int> expected;
    for (int i = 0; i <= CALLERS; ++i) {
        if (i % 5 == 0 && i > 0)
            EXPECT_EQ(errors[i], 1) << "caller " << i << " gets its own error";
        else {
            EXPECT_EQ(errors[i], 0) << "caller " << i;
            expected.push_back(i);
        }
    }
    EXPECT_EQ(committed, expected);
    size_t grouped = 0;
    for (size_t size : journal.m_groupSizes) {
        EXPECT_LE(size, MAX_GROUP);
        grouped = std::max(grouped, size);
    }
    EXPECT_EQ(grouped, MAX_GROUP) << "the queued callers were committed together";
    // The queue went to the committer, not to the held caller's thread.
    EXPECT_NE(journal.m_threads.back(), journal.m_threads.front());
}

// Callers come and go from many threads at once, through both ways in.
TEST(GroupCommitTest, ConcurrentCallersAreEachCommittedOnce) {
    constexpr int THREADS = 8, EACH = 300;
    GroupJournal journal;
    std::atomic<int> refused{0};
    {
        WorkCommit commit(16, [&](const std::vector<QueuedWork*>& group) { journal.Apply(group); });
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < EACH; ++i) {
                    QueuedWork w{t * EACH + i, i % 50 == 7};
                    try {
                        commit.Run(w);
                    } catch (const std::runtime_error&) {
                        ++refused;
                    }
                }
            });
        for (std::thread& t : threads)
            t.join();
    }
    std::vector<int> committed = journal.m_committed;
    std::sort(committed.begin(), committed.end());
    EXPECT_EQ(std::adjacent_find(committed.begin(), committed.end()), committed.end());
    EXPECT_EQ(refused.load(), THREADS * (EACH / 50));
    EXPECT_EQ(committed.size(), static_cast<size_t>(THREADS * EACH - refused.load()));
}

}  // namespace
