// Script objects live on one heap and are reclaimed by mark and sweep. The
// collector runs only between action blocks, when no native frame holds a bare
// pointer, so handlers never need to root their temporaries.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace brelvin::avm1 {

class Heap;

class Tracer {
 public:
  void mark(class Cell* cell);
  void drain();

 private:
  friend class Heap;
  std::vector<Cell*> work_;
};

class Cell {
 public:
  virtual ~Cell() = default;
  // Hands every cell this one references to the tracer.
  virtual void trace(Tracer&) {}

 private:
  friend class Heap;
  friend class Tracer;
  Cell* next_cell_ = nullptr;
  bool marked_ = false;
};

class Heap {
 public:
  Heap() = default;
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;
  ~Heap();

  template <typename T, typename... Args>
  T* make(Args&&... args) {
    T* cell = new T(std::forward<Args>(args)...);
    link(cell, sizeof(T));
    return cell;
  }

  // Roots are whatever owns script state: the machine, the display objects'
  // script halves, timers. A root source returns an id for removal.
  using RootSource = std::function<void(Tracer&)>;
  int add_roots(RootSource source);
  void remove_roots(int id);

  // Collects when enough has been allocated since the last collection.
  void maybe_collect();
  void collect();

  size_t live_cells() const { return live_cells_; }
  // Bytes allocated before the first collection and the least between two;
  // 1 makes every safe point collect (the tests' stress mode).
  void set_min_threshold(size_t bytes) {
    min_threshold_ = bytes;
    threshold_ = bytes;
  }
  size_t collections() const { return collections_; }
  // Extra bytes a cell holds outside itself (strings, vectors) count
  // towards the next collection.
  void note_allocation(size_t bytes) { since_last_ += bytes; }

 private:
  void link(Cell* cell, size_t bytes);

  Cell* cells_ = nullptr;
  size_t live_cells_ = 0;
  size_t since_last_ = 0;
  size_t threshold_ = 1 << 20;
  size_t min_threshold_ = 1 << 20;
  size_t collections_ = 0;
  int next_root_id_ = 1;
  std::vector<std::pair<int, RootSource>> roots_;
};

}  // namespace brelvin::avm1
