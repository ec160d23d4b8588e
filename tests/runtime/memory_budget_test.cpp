// Allocations charged to a movie's memory budget: counted while its Charge
// is active, taken off when freed by anyone, forgotten once it is gone.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/memory_budget.h"

namespace brelvin {
namespace {

TEST(MemoryBudget, CountsWhatItsChargeAllocatesUntilFreed) {
  if (!MemoryBudget::counting()) GTEST_SKIP() << "this build's allocator is the sanitizer's";
  MemoryBudget budget(1 << 20);
  std::unique_ptr<std::vector<char>> block;
  auto uncharged = std::make_unique<std::vector<char>>(100000);
  EXPECT_EQ(budget.used(), 0u);
  {
    MemoryBudget::Charge charge(budget);
    block = std::make_unique<std::vector<char>>(300000);
    MemoryBudget other(1 << 20);
    {
      MemoryBudget::Charge inner(other);
      auto elsewhere = std::make_unique<std::vector<char>>(50000);
      EXPECT_GE(other.used(), 50000u);
    }
    EXPECT_EQ(other.used(), 0u);
  }
  EXPECT_GE(budget.used(), 300000u);
  EXPECT_LT(budget.used(), 301000u);
  EXPECT_TRUE(budget.fits(500000));
  EXPECT_FALSE(budget.fits(800000));
  uncharged.reset();  // allocated outside: taken off nowhere
  block.reset();
  EXPECT_EQ(budget.used(), 0u);
}

TEST(MemoryBudget, BlocksOutlivingTheirBudgetAreNotTakenOffTheNext) {
  if (!MemoryBudget::counting()) GTEST_SKIP() << "this build's allocator is the sanitizer's";
  std::unique_ptr<std::vector<char>> survivor;
  {
    MemoryBudget gone;
    MemoryBudget::Charge charge(gone);
    survivor = std::make_unique<std::vector<char>>(200000);
  }
  MemoryBudget next;  // may take the same account
  std::unique_ptr<std::vector<char>> mine;
  {
    MemoryBudget::Charge charge(next);
    mine = std::make_unique<std::vector<char>>(1000);
  }
  size_t before = next.used();
  survivor.reset();
  EXPECT_EQ(next.used(), before);
}

}  // namespace
}  // namespace brelvin
