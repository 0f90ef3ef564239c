#include "parquet_writer/worker_pool.h"

#include <exception>
#include <string>

namespace samplerows::parquet {

MaybeError WorkerPool::start(int workerCount, std::unique_ptr<WorkerPool>& out) {
  if (workerCount < 1) return Error("worker count " + std::to_string(workerCount) + " is below 1");
  std::unique_ptr<WorkerPool> pool(new WorkerPool);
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
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  roundStarted_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void WorkerPool::run(Task task, void* context) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task_ = task;
    context_ = context;
    unfinished_ = size();
    ++round_;
  }
  roundStarted_.notify_all();
  std::unique_lock<std::mutex> lock(mutex_);
  roundFinished_.wait(lock, [this] { return unfinished_ == 0; });
}

void WorkerPool::loop(int worker) {
  std::uint64_t done = 0;
  for (;;) {
    Task task = nullptr;
    void* context = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      roundStarted_.wait(lock, [this, done] { return stopping_ || round_ != done; });
      if (stopping_) return;
      done = round_;
      task = task_;
      context = context_;
    }
    task(context, worker);
    // Notified under the lock: once run() has seen the count reach 0 the
    // pool may be destroyed.
    std::lock_guard<std::mutex> lock(mutex_);
    if (--unfinished_ == 0) roundFinished_.notify_one();
  }
}

}  // namespace samplerows::parquet
