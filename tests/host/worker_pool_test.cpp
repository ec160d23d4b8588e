#include "commands/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace vantreo::commands {
namespace {

using namespace std::chrono_literals;

TEST(WorkerPool, FinishRunsTheQueuedJobs) {
  std::atomic<int> ran{0};
  WorkerPool pool(2);
  for (int i = 0; i < 50; ++i) pool.submit([&ran] { ++ran; });
  EXPECT_TRUE(pool.finish(10s));
  EXPECT_EQ(ran.load(), 50);
}

// A job stuck in a system call must not hold up the end of the process.
TEST(WorkerPool, AStuckJobIsLeftBehindAfterTheGraceTime) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto pool = std::make_unique<WorkerPool>(1);
  pool->submit([released] { released.wait(); });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(pool->finish(50ms));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  pool.reset();  // the pool goes while its thread still runs
  release.set_value();
}

}  // namespace
}  // namespace vantreo::commands
