// A fixed set of encoding threads, started once with the writer: each round
// runs one task on every thread and returns only after all have finished.
// Between rounds a thread may work ahead for the next ones, in short steps.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/error.h"

namespace samplerows::parquet {

class WorkerPool {
 public:
  // Runs on worker threads; it must not throw.
  using Task = void (*)(void* context, int worker);

  // One step of a worker's own work between rounds, on that worker's thread;
  // true when more is left. It must not throw. It runs alongside the other
  // workers' tasks and the caller, so it may touch only what is the worker's
  // own and left alone by the caller.
  using IdleStep = bool (*)(void* context, int worker);

  // Starts workerCount threads (at least 1). Failing to start a thread is an
  // error; the threads already started are stopped again. With an idleStep,
  // every thread takes steps after each of its round's tasks, until none is
  // left or the next round starts. None come before a thread's first round,
  // so that they do not slow the caller's start-up.
  static MaybeError start(int workerCount, std::unique_ptr<WorkerPool>& out, IdleStep idleStep = nullptr,
                          void* idleContext = nullptr);

  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Stops and joins the threads. No round may be running.
  ~WorkerPool();

  int size() const { return static_cast<int>(threads_.size()); }

  // Calls task(context, w) once on worker w for every worker, in parallel,
  // and returns after every call has returned. Everything the calls wrote is
  // visible to the caller then. Called from one thread at a time.
  void run(Task task, void* context);

 private:
  WorkerPool() = default;
  void loop(int worker);
  void stopThreads();

  // A round is announced and its end reported through atomics, which both
  // sides poll for a short while: flushes come every few tens of
  // microseconds, much sooner than a sleeping thread wakes. Past the polling
  // the waiting side sleeps on a condition variable.
  std::atomic<std::uint64_t> round_{0};
  std::atomic<int> unfinished_{0};
  std::atomic<bool> stopping_{false};
  // Written by run() before round_ is advanced, read by the workers after.
  Task task_ = nullptr;
  void* context_ = nullptr;
  // Set before the threads start.
  IdleStep idleStep_ = nullptr;
  void* idleContext_ = nullptr;

  std::mutex mutex_;
  std::condition_variable roundStarted_;
  std::condition_variable roundFinished_;
  // Guarded by mutex_: who is asleep and needs a notification.
  int sleepingWorkers_ = 0;
  bool callerSleeping_ = false;

  std::vector<std::thread> threads_;
};

}  // namespace samplerows::parquet
