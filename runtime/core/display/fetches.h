// Downloads a movie asks of its embedder (a NetStream's FLV). The stage
// hands out request ids; the embedder performs the requests (fetch in the
// page, files in the tools) and answers through this table, which passes
// each answer to the request's receiver while it still wants it.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace brelvin::display {

struct FetchRequest {
  uint32_t id = 0;
  std::string url;
  uint64_t from = 0;  // first byte wanted (a range request); 0: the whole body
};

class FetchReceiver {
 public:
  virtual ~FetchReceiver() = default;
  // status: the HTTP status (0 where there is none); total: the length of
  // the whole resource, -1 when unknown; ranges: the answer starts at the
  // requested byte, and later requests may ask for ranges too.
  virtual void fetch_opened(int status, int64_t total, bool ranges) = 0;
  virtual void fetch_data(ByteSpan bytes) = 0;
  // Empty: the body is complete; otherwise why it stopped.
  virtual void fetch_ended(std::string_view error) = 0;
};

class Fetches {
 public:
  // Ids are unique across stages, so answers to a restarted movie's old
  // requests find nobody.
  uint32_t start(std::string url, uint64_t from, std::weak_ptr<FetchReceiver> receiver);
  void cancel(uint32_t id);

  // --- the embedder's side ---
  std::vector<FetchRequest> take_started();
  std::vector<uint32_t> take_cancelled();
  void opened(uint32_t id, int status, int64_t total, bool ranges);
  void data(uint32_t id, ByteSpan bytes);
  void ended(uint32_t id, std::string_view error);

 private:
  std::shared_ptr<FetchReceiver> receiver(uint32_t id);

  std::map<uint32_t, std::weak_ptr<FetchReceiver>> open_;
  std::vector<FetchRequest> started_;
  std::vector<uint32_t> cancelled_;
};

}  // namespace brelvin::display
