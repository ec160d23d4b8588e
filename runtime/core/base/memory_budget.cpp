#include "base/memory_budget.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace brelvin {
namespace {

// Accounts are slots of a fixed table, so a block freed after its budget is
// gone finds a stale generation instead of a dangling pointer. Slot 0 is
// "counted nowhere".
struct Account {
  std::atomic<size_t> used{0};
  std::atomic<uint32_t> generation{0};
  bool taken = false;
};
constexpr uint32_t kAccounts = 256;
Account g_accounts[kAccounts];

#ifdef __wasm__
uint32_t g_current = 0;  // one thread
#else
thread_local uint32_t g_current = 0;
#endif

#if defined(__SANITIZE_ADDRESS__)
#define BRELVIN_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define BRELVIN_SANITIZER_ALLOCATOR 1
#endif
#endif

}  // namespace

MemoryBudget::MemoryBudget(size_t cap) : cap_(cap ? cap : kDefaultCap), account_(0) {
  for (uint32_t i = 1; i < kAccounts; ++i) {
    if (!g_accounts[i].taken) {
      g_accounts[i].taken = true;
      g_accounts[i].used = 0;
      account_ = i;
      break;
    }
  }
}

MemoryBudget::~MemoryBudget() {
  if (!account_) return;
  // Blocks still out (handed to the embedding) are forgotten, not misfiled.
  g_accounts[account_].generation.fetch_add(1);
  g_accounts[account_].used = 0;
  g_accounts[account_].taken = false;
}

size_t MemoryBudget::used() const { return account_ ? g_accounts[account_].used.load(std::memory_order_relaxed) : 0; }

MemoryBudget::Charge::Charge(MemoryBudget& budget) : previous_(g_current) { g_current = budget.account_; }
MemoryBudget::Charge::~Charge() { g_current = previous_; }

#ifdef BRELVIN_SANITIZER_ALLOCATOR
bool MemoryBudget::counting() { return false; }
#else
bool MemoryBudget::counting() { return true; }
#endif

}  // namespace brelvin

#ifndef BRELVIN_SANITIZER_ALLOCATOR
// The program's allocator: malloc with a 16-byte header naming the account
// and generation a block was charged to, and its size.
namespace {

struct alignas(16) BlockHeader {
  uint64_t size;
  uint32_t account;
  uint32_t generation;
};
static_assert(sizeof(BlockHeader) == 16, "the header keeps malloc's alignment");

void* charged_alloc(size_t size) {
  using brelvin::g_accounts;
  void* raw = std::malloc(size + sizeof(BlockHeader));
  if (!raw) {
    // Nothing can go on without the block; the caps keep a movie far below
    // this, so it means the machine itself is out of memory.
    std::fputs("out of memory\n", stderr);
    std::abort();
  }
  auto* h = static_cast<BlockHeader*>(raw);
  uint32_t a = brelvin::g_current;
  h->size = size;
  h->account = a;
  h->generation = a ? g_accounts[a].generation.load(std::memory_order_relaxed) : 0;
  if (a) g_accounts[a].used.fetch_add(size, std::memory_order_relaxed);
  return h + 1;
}

void charged_free(void* p) {
  using brelvin::g_accounts;
  if (!p) return;
  auto* h = static_cast<BlockHeader*>(p) - 1;
  if (uint32_t a = h->account; a && g_accounts[a].generation.load(std::memory_order_relaxed) == h->generation)
    g_accounts[a].used.fetch_sub(h->size, std::memory_order_relaxed);
  std::free(h);
}

}  // namespace

void* operator new(size_t size) { return charged_alloc(size); }
void* operator new[](size_t size) { return charged_alloc(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return charged_alloc(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return charged_alloc(size); }
void operator delete(void* p) noexcept { charged_free(p); }
void operator delete[](void* p) noexcept { charged_free(p); }
void operator delete(void* p, size_t) noexcept { charged_free(p); }
void operator delete[](void* p, size_t) noexcept { charged_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { charged_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { charged_free(p); }
#endif
