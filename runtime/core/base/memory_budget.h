// What one movie may hold in memory. While a movie's Charge is active, every
// allocation counts toward its budget (the program's allocator records whose
// each block was, so a later free is taken off the same account, whoever
// frees it). Sites that can grow without bound ask `fits` before they
// allocate and refuse with the script machine's out-of-memory error, so no
// allocation has to fail for the cap to hold.
#pragma once
#include <cstddef>
#include <cstdint>

namespace brelvin {

class MemoryBudget {
 public:
  static constexpr size_t kDefaultCap = size_t(1) << 30;

  explicit MemoryBudget(size_t cap = kDefaultCap);
  ~MemoryBudget();
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  size_t cap() const { return cap_; }
  void set_cap(size_t cap) { cap_ = cap ? cap : kDefaultCap; }
  // Bytes allocated under this budget and not yet freed.
  size_t used() const;
  bool fits(size_t more) const { return more <= cap_ && used() <= cap_ - more; }
  // Whether this build counts allocations (sanitizer builds keep their own
  // allocator; there only the explicit checks hold the cap).
  static bool counting();

  // The movie met its cap at least once (reported once, and by status).
  bool reached() const { return reached_; }
  void set_reached() { reached_ = true; }

  // Allocations on this thread count toward `budget` until the Charge ends.
  class Charge {
   public:
    explicit Charge(MemoryBudget& budget);
    ~Charge();
    Charge(const Charge&) = delete;
    Charge& operator=(const Charge&) = delete;

   private:
    uint32_t previous_;
  };

 private:
  size_t cap_;
  uint32_t account_;
  bool reached_ = false;
};

}  // namespace brelvin
