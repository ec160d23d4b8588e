// Non-owning views over bytes, and the error record every fallible step returns.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace brelvin {

struct ByteSpan {
  const uint8_t* data = nullptr;
  size_t size = 0;

  ByteSpan() = default;
  ByteSpan(const uint8_t* d, size_t n) : data(d), size(n) {}
  bool empty() const { return size == 0; }
  const uint8_t* begin() const { return data; }
  const uint8_t* end() const { return data + size; }
  uint8_t operator[](size_t i) const { return data[i]; }
  // Clamped: a range past the end yields what remains (possibly nothing).
  ByteSpan sub(size_t offset, size_t n) const {
    if (offset > size) return {};
    size_t left = size - offset;
    return {data + offset, n < left ? n : left};
  }
};

// A value or a message. Errors are plain text meant for a person reading a
// tool's output or the page's console.
template <typename T>
class Result {
 public:
  Result(T value) : value_(std::move(value)), ok_(true) {}
  static Result failure(std::string message) {
    Result r;
    r.error_ = std::move(message);
    return r;
  }
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  T& value() { return value_; }
  const T& value() const { return value_; }
  T* operator->() { return &value_; }

 private:
  Result() = default;
  T value_{};
  std::string error_;
  bool ok_ = false;
};

}  // namespace brelvin
