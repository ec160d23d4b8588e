// Loads performed by the page (fetch): start and cancel records wait here
// until the page takes them (brelvin_take_loads); the page answers through
// brelvin_load_response/_data/_finish.
#pragma once
#include <string>

#include "display/loading.h"

namespace brelvin::api {

class PageLoads : public display::LoadBackend {
 public:
  void start(uint32_t id, const display::LoadRequest& request, display::Loads& loads) override;
  void cancel(uint32_t id) override;
  // u32 count, then per record u8 op (0 start, 1 cancel) and u32 id; a start
  // goes on with the URL, the method, u32 header count and per header name
  // and value, the body (each u32 length + bytes) and the range as two f64
  // (-1: none). Valid until the next take.
  const std::string& take();

 private:
  std::string queued_, taken_;
  uint32_t count_ = 0;
};

}  // namespace brelvin::api
