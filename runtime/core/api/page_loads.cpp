#include "api/page_loads.h"

#include <cstring>

namespace brelvin::api {

namespace {

void put_u32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
}

void put_bytes(std::string& s, const void* p, size_t n) {
  put_u32(s, uint32_t(n));
  s.append(static_cast<const char*>(p), n);
}

void put_text(std::string& s, const std::string& t) { put_bytes(s, t.data(), t.size()); }

void put_f64(std::string& s, double v) {
  char b[8];
  std::memcpy(b, &v, 8);
  s.append(b, 8);
}

}  // namespace

void PageLoads::start(uint32_t id, const display::LoadRequest& r, display::Loads&) {
  queued_ += char(0);
  put_u32(queued_, id);
  put_text(queued_, r.url);
  put_text(queued_, r.method);
  put_u32(queued_, uint32_t(r.headers.size()));
  for (const auto& [name, value] : r.headers) {
    put_text(queued_, name);
    put_text(queued_, value);
  }
  put_bytes(queued_, r.body.data(), r.body.size());
  put_f64(queued_, double(r.range_start));
  put_f64(queued_, double(r.range_end));
  ++count_;
}

void PageLoads::cancel(uint32_t id) {
  queued_ += char(1);
  put_u32(queued_, id);
  ++count_;
}

const std::string& PageLoads::take() {
  taken_.clear();
  put_u32(taken_, count_);
  taken_ += queued_;
  queued_.clear();
  count_ = 0;
  return taken_;
}

}  // namespace brelvin::api
