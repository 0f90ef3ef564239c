#include "parquet_writer/worker_pool.h"

#include <chrono>
#include <exception>
#include <string>

namespace samplerows::parquet {
namespace {

// Polls this long before sleeping: a few times the gap between two flushes
// of a busy writer.
constexpr std::chrono::microseconds kPollTime{200};

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Polls until done() holds; false when it did not within kPollTime.
template <typename Done>
bool poll(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + kPollTime;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (done()) return true;
      relax();
    }
    if (std::chrono::steady_clock::now() >= deadline) return done();
  }
}

}  // namespace

MaybeError WorkerPool::start(int workerCount, std::unique_ptr<WorkerPool>& out, IdleStep idleStep, void* idleContext) {
  if (workerCount < 1) return Error("worker count " + std::to_string(workerCount) + " is below 1");
  std::unique_ptr<WorkerPool> pool(new WorkerPool);
  pool->idleStep_ = idleStep;
  pool->idleContext_ = idleContext;
  try {
    pool->threads_.reserve(static_cast<std::size_t>(workerCount));
    for (int w = 0; w < workerCount; ++w) {
      pool->threads_.emplace_back([p = pool.get(), w] { p->loop(w); });
    }
  } catch (const std::exception& e) {
    pool->stopThreads();
    return Error(std::string("starting the encoding workers: ") + e.what());
  }
  out = std::move(pool);
  return std::nullopt;
}

WorkerPool::~WorkerPool() { stopThreads(); }

void WorkerPool::stopThreads() {
  stopping_.store(true);
  { std::lock_guard<std::mutex> lock(mutex_); }
  roundStarted_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void WorkerPool::run(Task task, void* context) {
  task_ = task;
  context_ = context;
  unfinished_.store(size());
  // Publishes task_ and context_ to the workers that see the new round.
  round_.fetch_add(1);
  {
    // A worker that found the old round under the lock is waiting by now.
    std::lock_guard<std::mutex> lock(mutex_);
    if (sleepingWorkers_ > 0) roundStarted_.notify_all();
  }
  if (poll([this] { return unfinished_.load() == 0; })) return;
  std::unique_lock<std::mutex> lock(mutex_);
  callerSleeping_ = true;
  roundFinished_.wait(lock, [this] { return unfinished_.load() == 0; });
  callerSleeping_ = false;
}

void WorkerPool::loop(int worker) {
  std::uint64_t done = 0;
  for (;;) {
    const auto started = [this, &done] { return stopping_.load() || round_.load() != done; };
    if (idleStep_ != nullptr && done > 0) {
      while (!started() && idleStep_(idleContext_, worker)) {
      }
    }
    if (!poll(started)) {
      std::unique_lock<std::mutex> lock(mutex_);
      ++sleepingWorkers_;
      roundStarted_.wait(lock, started);
      --sleepingWorkers_;
    }
    if (stopping_.load()) return;
    done = round_.load();
    task_(context_, worker);
    // The pool outlives this: it is destroyed only after joining the threads.
    if (unfinished_.fetch_sub(1) == 1) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (callerSleeping_) roundFinished_.notify_one();
    }
  }
}

}  // namespace samplerows::parquet
