// The program's allocator: malloc with a 16-byte header naming the account
// and generation a block was charged to, and its size. Sanitizer builds keep
// their own allocator.
#include "base/memory_budget.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#ifndef BRELVIN_SANITIZER_ALLOCATOR
namespace {

using brelvin::memory_accounts::table;

struct alignas(16) BlockHeader {
  uint64_t size;
  uint32_t account;
  uint32_t generation;
};
static_assert(sizeof(BlockHeader) == 16, "the header keeps malloc's alignment");

void* charged_alloc(size_t size) {
  void* raw = std::malloc(size + sizeof(BlockHeader));
  if (!raw) {
    // Nothing can go on without the block; the caps keep a movie far below
    // this, so it means the machine itself is out of memory.
    std::fputs("out of memory\n", stderr);
    std::abort();
  }
  auto* h = static_cast<BlockHeader*>(raw);
  uint32_t a = brelvin::memory_accounts::current;
  h->size = size;
  h->account = a;
  h->generation = a ? table[a].generation.load(std::memory_order_relaxed) : 0;
  if (a) table[a].used.fetch_add(size, std::memory_order_relaxed);
  return h + 1;
}

void charged_free(void* p) {
  if (!p) return;
  auto* h = static_cast<BlockHeader*>(p) - 1;
  if (uint32_t a = h->account; a && table[a].generation.load(std::memory_order_relaxed) == h->generation)
    table[a].used.fetch_sub(h->size, std::memory_order_relaxed);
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
