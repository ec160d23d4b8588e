// A fixed pool of threads for blocking file work. Jobs run in no set order.
// finish() ends the pool within a bounded time, so no job (a read stuck on a
// hung disk) can keep the process alive after its window has closed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vantreo::commands {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  // Finishes the queued jobs, waiting as long as they take.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::function<void()> job);

  // Takes no more jobs and waits up to `grace` for the queued and running
  // ones. Returns true when all have ended; false when some still run, whose
  // threads are then left to end on their own (the caller must not free what
  // those jobs use: it ends the process instead).
  bool finish(std::chrono::milliseconds grace);

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::function<void()>> jobs;
    unsigned running = 0;
    bool stopping = false;
  };
  static void run(const std::shared_ptr<State>& state);

  // Shared with the threads, which may outlive the pool after finish().
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::vector<std::thread> threads_;
};

}  // namespace vantreo::commands
