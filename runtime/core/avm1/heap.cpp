#include "avm1/heap.h"

namespace brelvin::avm1 {

void Tracer::mark(Cell* cell) {
  if (!cell || cell->marked_) return;
  cell->marked_ = true;
  work_.push_back(cell);
}

void Tracer::drain() {
  // A work list instead of recursion: prototype chains and linked lists made
  // by scripts can be arbitrarily deep.
  while (!work_.empty()) {
    Cell* cell = work_.back();
    work_.pop_back();
    cell->trace(*this);
  }
}

Heap::~Heap() {
  for (Cell* c = cells_; c;) {
    Cell* next = c->next_cell_;
    delete c;
    c = next;
  }
}

void Heap::link(Cell* cell, size_t bytes) {
  cell->next_cell_ = cells_;
  cells_ = cell;
  ++live_cells_;
  since_last_ += bytes;
}

int Heap::add_roots(RootSource source) {
  int id = next_root_id_++;
  roots_.emplace_back(id, std::move(source));
  return id;
}

void Heap::remove_roots(int id) {
  for (size_t i = 0; i < roots_.size(); ++i) {
    if (roots_[i].first == id) {
      roots_.erase(roots_.begin() + long(i));
      return;
    }
  }
}

void Heap::maybe_collect() {
  if (since_last_ >= threshold_) collect();
}

void Heap::collect() {
  Tracer tracer;
  for (auto& root : roots_) root.second(tracer);
  tracer.drain();
  Cell** link = &cells_;
  size_t live = 0;
  while (Cell* c = *link) {
    if (c->marked_) {
      c->marked_ = false;
      ++live;
      link = &c->next_cell_;
    } else {
      *link = c->next_cell_;
      delete c;
    }
  }
  live_cells_ = live;
  since_last_ = 0;
  // Grow with the live set so a big movie does not collect constantly.
  threshold_ = min_threshold_ <= 1 ? 1 : live * 256 > min_threshold_ ? live * 256 : min_threshold_;
  ++collections_;
}

}  // namespace brelvin::avm1
