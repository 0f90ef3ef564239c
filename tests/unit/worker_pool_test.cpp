#include "parquet_writer/worker_pool.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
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

// Counts the idle steps per worker; each worker has stepsWanted steps of work
// after every round, or endless work when stepsWanted is negative.
struct IdleWork {
  int stepsWanted = 0;
  std::array<std::atomic<int>, 4> steps{};
  std::array<std::atomic<int>, 4> leftThisRound{};
  // Written by each worker's round, read by its steps.
  std::array<std::thread::id, 4> threads{};
  std::array<std::atomic<bool>, 4> stepOnAnotherThread{};
};

bool countStep(void* context, int worker) {
  auto& work = *static_cast<IdleWork*>(context);
  const auto w = static_cast<std::size_t>(worker);
  if (work.stepsWanted >= 0 && work.threads[w] != std::this_thread::get_id()) work.stepOnAnotherThread[w] = true;
  ++work.steps[w];
  if (work.stepsWanted < 0) return true;
  return --work.leftThisRound[w] > 0;
}

// Arms every worker for the next round's idle steps; run from the round itself.
void armIdleSteps(void* context, int worker) {
  auto& work = *static_cast<IdleWork*>(context);
  const auto w = static_cast<std::size_t>(worker);
  work.leftThisRound[w] = work.stepsWanted;
  work.threads[w] = std::this_thread::get_id();
}

template <typename Done>
bool waitFor(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(WorkerPoolTest, IdleStepsRunOnEachWorkerAfterItsRoundUntilNoneIsLeft) {
  IdleWork work;
  work.stepsWanted = 3;
  std::unique_ptr<WorkerPool> pool;
  ASSERT_FALSE(WorkerPool::start(4, pool, &countStep, &work));
  // No steps before a worker's first round.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (const std::atomic<int>& steps : work.steps) EXPECT_EQ(steps.load(), 0);

  for (int round = 1; round <= 3; ++round) {
    pool->run(&armIdleSteps, &work);
    ASSERT_TRUE(waitFor([&] {
      for (const std::atomic<int>& steps : work.steps) {
        if (steps.load() < 3 * round) return false;
      }
      return true;
    }));
    // Each worker stops once its step says none is left, on its own thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (std::size_t w = 0; w < 4; ++w) {
      EXPECT_EQ(work.steps[w].load(), 3 * round) << "worker " << w;
      EXPECT_FALSE(work.stepOnAnotherThread[w].load());
    }
  }
}

TEST(WorkerPoolTest, EndlessIdleWorkNeitherHoldsUpRoundsNorStopping) {
  IdleWork work;
  work.stepsWanted = -1;
  std::unique_ptr<WorkerPool> pool;
  ASSERT_FALSE(WorkerPool::start(4, pool, &countStep, &work));
  Rounds rounds{std::vector<int>(4, 0), std::vector<std::thread::id>(4)};
  for (int round = 1; round <= 100; ++round) {
    pool->run(&countCall, &rounds);
    for (int calls : rounds.calls) ASSERT_EQ(calls, round);
  }
  ASSERT_TRUE(waitFor([&] {
    for (const std::atomic<int>& steps : work.steps) {
      if (steps.load() == 0) return false;
    }
    return true;
  }));
  // Stopping ends the steps that would go on for ever.
  pool.reset();
}

}  // namespace
}  // namespace samplerows::parquet
