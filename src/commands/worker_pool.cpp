/*
 * Runs submitted jobs on a fixed set of threads that share a queue through State. Each thread
 * holds its own shared pointer to State, so threads detached when the grace runs out can go on
 * after the pool is gone. Stopping refuses new jobs, but those already queued still run.
 */
#include "commands/worker_pool.h"

namespace vantreo::commands {

WorkerPool::WorkerPool(unsigned threads) {
  if (threads == 0) threads = 1;
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([state = state_] { run(state); });
}

WorkerPool::~WorkerPool() { finish(std::chrono::milliseconds::max()); }

void WorkerPool::submit(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->stopping) return;  // the window has closed: nobody waits for a reply
    state_->jobs.push_back(std::move(job));
  }
  state_->wake.notify_one();
}

bool WorkerPool::finish(std::chrono::milliseconds grace) {
  if (threads_.empty()) return true;
  bool done;
  {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->stopping = true;
    state_->wake.notify_all();
    const auto ended = [this] { return state_->jobs.empty() && state_->running == 0; };
    // Adding the largest duration to the current time would overflow in wait_for, so it means
    // waiting without limit.
    if (grace == std::chrono::milliseconds::max()) {
      state_->idle.wait(lock, ended);
      done = true;
    } else {
      done = state_->idle.wait_for(lock, grace, ended);
    }
  }
  for (std::thread& thread : threads_) {
    if (done) thread.join();
    else thread.detach();
  }
  threads_.clear();
  return done;
}

void WorkerPool::run(const std::shared_ptr<State>& state) {
  std::unique_lock<std::mutex> lock(state->mutex);
  while (true) {
    state->wake.wait(lock, [&] { return state->stopping || !state->jobs.empty(); });
    if (state->jobs.empty()) return;
    std::function<void()> job = std::move(state->jobs.front());
    state->jobs.pop_front();
    // Counted under the same lock as the removal, so finish cannot see an empty queue while this
    // job is uncounted.
    ++state->running;
    lock.unlock();
    job();
    job = nullptr;  // what the job holds is released outside the lock
    lock.lock();
    --state->running;
    if (state->jobs.empty() && state->running == 0) state->idle.notify_all();
  }
}

}  // namespace vantreo::commands
