// Runs a piece of a test on a thread with a 1 MiB stack, the stack the
// WebAssembly module has: content that drives native recursion overflows it
// long before it would overflow a main thread's 8 MiB.
#pragma once
#include <pthread.h>

#include <functional>

namespace brelvin::test {

constexpr size_t kSmallStackBytes = 1 << 20;

// Returns false if the thread could not be started.
inline bool on_small_stack(const std::function<void()>& body) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, kSmallStackBytes);
  pthread_t thread;
  auto run = [](void* p) -> void* {
    (*static_cast<const std::function<void()>*>(p))();
    return nullptr;
  };
  bool started = pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)) == 0;
  pthread_attr_destroy(&attr);
  if (started) pthread_join(thread, nullptr);
  return started;
}

}  // namespace brelvin::test
