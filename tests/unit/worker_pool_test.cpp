#include "parquet_writer/worker_pool.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace samplerows::parquet {
namespace {

struct Rounds {
  std::vector<int> calls;
  std::vector<std::thread::id> threads;
};

void countCall(void* context, int worker) {
  auto& rounds = *static_cast<Rounds*>(context);
  const auto w = static_cast<std::size_t>(worker);
  ++rounds.calls[w];
  rounds.threads[w] = std::this_thread::get_id();
}

TEST(WorkerPoolTest, EveryRoundRunsEachWorkerOnceOnItsOwnLastingThread) {
  std::unique_ptr<WorkerPool> pool;
  ASSERT_FALSE(WorkerPool::start(4, pool));
  ASSERT_EQ(pool->size(), 4);
  Rounds rounds{std::vector<int>(4, 0), std::vector<std::thread::id>(4)};
  std::vector<std::thread::id> firstThreads;
  for (int round = 1; round <= 200; ++round) {
    pool->run(&countCall, &rounds);
    // Visible without further synchronisation once run returns.
    for (int calls : rounds.calls) ASSERT_EQ(calls, round);
    if (round == 1) firstThreads = rounds.threads;
    // The same threads every round: none is started per round.
    ASSERT_EQ(rounds.threads, firstThreads);
  }
  const std::set<std::thread::id> distinct(firstThreads.begin(), firstThreads.end());
  EXPECT_EQ(distinct.size(), 4U);
  EXPECT_EQ(distinct.count(std::this_thread::get_id()), 0U);
}

TEST(WorkerPoolTest, ASingleWorkerPoolWorks) {
  std::unique_ptr<WorkerPool> pool;
  ASSERT_FALSE(WorkerPool::start(1, pool));
  Rounds rounds{std::vector<int>(1, 0), std::vector<std::thread::id>(1)};
  pool->run(&countCall, &rounds);
  EXPECT_EQ(rounds.calls[0], 1);
}

TEST(WorkerPoolTest, AWorkerCountBelowOneIsAnError) {
  std::unique_ptr<WorkerPool> pool;
  const MaybeError error = WorkerPool::start(0, pool);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), "worker count 0 is below 1");
  EXPECT_EQ(pool, nullptr);
}

}  // namespace
}  // namespace samplerows::parquet
