// What one movie may hold in memory. While a movie's Charge is active, every
// allocation counts toward its budget (the program's allocator records whose
// each block was, so a later free is taken off the same account, whoever
// frees it). Sites that can grow without bound ask `fits` before they
// allocate and refuse with the script machine's out-of-memory error, so no
// allocation has to fail for the cap to hold.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace brelvin {

namespace memory_accounts {
// Accounts are slots of a fixed table, so a block freed after its budget is
// gone finds a stale generation instead of a dangling pointer. Slot 0 is
// "counted nowhere". The allocator (memory_budget.cpp) charges them.
struct Account {
  std::atomic<size_t> used{0};
  std::atomic<uint32_t> generation{0};
  bool taken = false;
};
constexpr uint32_t kCount = 256;
inline Account table[kCount];
#ifdef __wasm__
inline uint32_t current = 0;  // one thread
#else
inline thread_local uint32_t current = 0;
#endif
}  // namespace memory_accounts

#if defined(__SANITIZE_ADDRESS__)
#define BRELVIN_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define BRELVIN_SANITIZER_ALLOCATOR 1
#endif
#endif

class MemoryBudget {
 public:
  static constexpr size_t kDefaultCap = size_t(1) << 30;

  explicit MemoryBudget(size_t cap = kDefaultCap) : cap_(cap ? cap : kDefaultCap), account_(0) {
    for (uint32_t i = 1; i < memory_accounts::kCount; ++i) {
      memory_accounts::Account& a = memory_accounts::table[i];
      if (!a.taken) {
        a.taken = true;
        a.used = 0;
        account_ = i;
        break;
      }
    }
  }
  ~MemoryBudget() {
    if (!account_) return;
    // Blocks still out (handed to the embedding) are forgotten, not misfiled.
    memory_accounts::Account& a = memory_accounts::table[account_];
    a.generation.fetch_add(1);
    a.used = 0;
    a.taken = false;
  }
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  size_t cap() const { return cap_; }
  void set_cap(size_t cap) { cap_ = cap ? cap : kDefaultCap; }
  // Bytes allocated under this budget and not yet freed.
  size_t used() const {
    return account_ ? memory_accounts::table[account_].used.load(std::memory_order_relaxed) : 0;
  }
  bool fits(size_t more) const { return more <= cap_ && used() <= cap_ - more; }
  // Whether this build counts allocations (sanitizer builds keep their own
  // allocator; there only the explicit checks hold the cap).
  static bool counting() { return counting_build; }

  // The movie met its cap at least once (reported once, and by status).
  bool reached() const { return reached_; }
  void set_reached() { reached_ = true; }

  // Allocations on this thread count toward `budget` until the Charge ends.
  class Charge {
   public:
    explicit Charge(MemoryBudget& budget) : previous_(memory_accounts::current) {
      memory_accounts::current = budget.account_;
    }
    ~Charge() { memory_accounts::current = previous_; }
    Charge(const Charge&) = delete;
    Charge& operator=(const Charge&) = delete;

   private:
    uint32_t previous_;
  };

 private:
#ifdef BRELVIN_SANITIZER_ALLOCATOR
  static constexpr bool counting_build = false;
#else
  static constexpr bool counting_build = true;
#endif
  size_t cap_;
  uint32_t account_;
  bool reached_ = false;
};

}  // namespace brelvin
