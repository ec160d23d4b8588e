/*
 * Queues start and cancel requests as bytes in call order and hands the whole batch over on take,
 * which begins a new one.
 */
#include "api/page_loads.h"

#include "api/records.h"

namespace brelvin::api {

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
  // A second buffer keeps the returned bytes intact through later start and cancel calls, which
  // append only to queued_.
  taken_.clear();
  put_u32(taken_, count_);
  taken_ += queued_;
  queued_.clear();
  count_ = 0;
  return taken_;
}

}  // namespace brelvin::api
