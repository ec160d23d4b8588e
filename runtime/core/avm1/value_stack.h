// The operand stack. Push hands out room for all its values at once and the
// binary actions work on the top two in place, so a value costs a store, not
// a capacity check and a copy.
#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

#include "avm1/value.h"

namespace brelvin::avm1 {

class ValueStack {
 public:
  ValueStack() { reserve(256); }
  ValueStack(const ValueStack&) = delete;
  ValueStack& operator=(const ValueStack&) = delete;

  size_t size() const { return size_t(top_ - base_); }
  bool empty() const { return top_ == base_; }
  Value* data() { return base_; }
  Value* begin() { return base_; }
  Value* end() { return top_; }
  Value& back() { return top_[-1]; }
  void pop_back() { --top_; }
  void push_back(const Value& v) {
    Value copy = v;  // v may live in the stack, which growing moves
    if (top_ == end_) grow(1);
    *top_++ = copy;
  }
  // Room for n more values, to be written by the caller.
  Value* extend(size_t n) {
    if (size_t(end_ - top_) < n) grow(n);
    Value* at = top_;
    top_ += n;
    return at;
  }
  void resize(size_t n) {
    size_t have = size();
    if (n <= have) {
      top_ = base_ + n;
      return;
    }
    Value* at = extend(n - have);
    for (size_t i = 0; i < n - have; ++i) at[i] = Value();
  }
  void reserve(size_t n) {
    if (n > storage_.size()) grow(n - size());
  }

 private:
  void grow(size_t more) {
    size_t used = size();
    size_t want = std::max(storage_.size() * 2, used + more);
    std::vector<Value> bigger(want);
    for (size_t i = 0; i < used; ++i) bigger[i] = base_[i];
    storage_.swap(bigger);
    base_ = storage_.data();
    top_ = base_ + used;
    end_ = base_ + storage_.size();
  }

  std::vector<Value> storage_;
  Value* base_ = nullptr;
  Value* top_ = nullptr;
  Value* end_ = nullptr;
};

}  // namespace brelvin::avm1
