// The one way a movie loads anything (sub-movies, images, variables, XML,
// bytes, sound, video, shared libraries). Both script machines start loads
// through Stage::loads(); the embedder performs them through a LoadBackend:
// fetch in the page, files in the native tools.
//
//   uint32_t id = stage.loads().start(request, callbacks);  // 0: none left
//   stage.loads().cancel(id);                                // no callback after this
//
// Callbacks always run on the frame loop (Stage::advance_frame, before the
// frame's scripts), in the order: on_response once (when the server
// answered), on_data per chunk as it arrives (progressive decoding), then
// on_complete exactly once, also for refused and failed loads. The URL is
// resolved against the base address (the page's `base` option) or the
// requesting movie's own address before the backend sees it; under
// Networking::None every load completes with LoadError::Security.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/bytes.h"

namespace brelvin::display {

enum class LoadError : uint8_t { None, Io, Security };

struct LoadRequest {
  std::string url;
  // The address relative URLs resolve against when no base is set; empty:
  // the root movie's address.
  std::string referrer;
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<uint8_t> body;
  // Bytes [range_start, range_end] only; range_end < 0: to the end.
  int64_t range_start = -1, range_end = -1;
};

struct LoadResponse {
  int http_status = 0;  // 0 where there is none (a file)
  int64_t total = -1;   // bytes expected, -1 when unknown
  std::string final_url;
};

struct LoadResult {
  LoadError error = LoadError::None;
  int http_status = 0;
  std::string final_url;
  std::string message;  // why it failed, for the console
  uint64_t loaded = 0;
  int64_t total = -1;
  // The whole body, when the callbacks asked to keep it.
  std::vector<uint8_t> body;
  bool ok() const { return error == LoadError::None; }
};

struct LoadCallbacks {
  std::function<void(const LoadResponse&)> on_response;
  // A chunk, the bytes so far and the total (-1 unknown).
  std::function<void(ByteSpan chunk, uint64_t loaded, int64_t total)> on_data;
  std::function<void(const LoadResult&)> on_complete;
  // Collect the body into LoadResult::body.
  bool keep_body = true;
};

class Loads;

// What the embedder implements. start() sees the resolved URL; it answers
// through loads.respond/data/finish for that id, at once or later (the
// callbacks wait for the frame loop either way). After cancel(id), or once
// the stage is gone, answers for the id are dropped.
class LoadBackend {
 public:
  virtual ~LoadBackend() = default;
  virtual void start(uint32_t id, const LoadRequest& request, Loads& loads) = 0;
  virtual void cancel(uint32_t id) = 0;
};

// The address base + relative as a browser resolves it ("\" read as "/").
std::string resolve_url(std::string_view base, std::string_view relative);

class Loads {
 public:
  Loads() = default;
  ~Loads();
  Loads(const Loads&) = delete;
  Loads& operator=(const Loads&) = delete;

  // Set by the stage: the backend (may be null: every load fails with Io),
  // the root movie's address, the base address, and whether loads are refused.
  void configure(LoadBackend* backend, std::string movie_url, std::string base, bool refused);
  const std::string& movie_url() const { return movie_url_; }
  // A request's URL as the backend will see it.
  std::string resolve(const LoadRequest& request) const;

  uint32_t start(LoadRequest request, LoadCallbacks callbacks);
  void cancel(uint32_t id);
  size_t pending() const { return loads_.size(); }

  // --- from the backend ---
  void respond(uint32_t id, const LoadResponse& response);
  void data(uint32_t id, ByteSpan chunk);
  void finish(uint32_t id, LoadError error, std::string message = {});

  // Runs the callbacks of what arrived since the last call.
  void pump();

 private:
  struct Load {
    LoadCallbacks callbacks;
    LoadResult result;
  };
  struct Arrival {
    enum class Kind : uint8_t { Response, Data, Finish } kind;
    uint32_t id;
    LoadResponse response;
    std::vector<uint8_t> bytes;
    LoadError error = LoadError::None;
    std::string message;
  };
  bool known(uint32_t id) const { return loads_.count(id) != 0; }

  LoadBackend* backend_ = nullptr;
  std::string movie_url_, base_;
  bool refused_ = false;
  std::map<uint32_t, Load> loads_;
  std::deque<Arrival> arrivals_;
};

}  // namespace brelvin::display
