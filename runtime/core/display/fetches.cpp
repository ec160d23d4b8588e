/*
 * Keeps a table of running downloads by id and passes the embedder's answers to whoever asked for
 * them. Starting queues a request and cancelling withdraws it; the embedder drains both queues and
 * reports back by id. Receivers are held weakly, so an answer for one that is gone is dropped.
 */
#include "display/fetches.h"

#include <algorithm>
#include <utility>

namespace brelvin::display {

namespace {
uint32_t g_next_id = 1;
}

uint32_t Fetches::start(std::string url, uint64_t from, std::weak_ptr<FetchReceiver> receiver) {
  uint32_t id = g_next_id++;
  // Past 4294967295 the counter wraps to 0, which is skipped, so 0 is never handed out as an id.
  if (g_next_id == 0) g_next_id = 1;
  open_[id] = std::move(receiver);
  started_.push_back({id, std::move(url), from});
  return id;
}

void Fetches::cancel(uint32_t id) {
  if (open_.erase(id) == 0) return;
  // A request the embedder has not taken yet is simply never started.
  auto it = std::find_if(started_.begin(), started_.end(), [id](const FetchRequest& r) { return r.id == id; });
  if (it != started_.end()) started_.erase(it);
  else cancelled_.push_back(id);
}

std::vector<FetchRequest> Fetches::take_started() { return std::exchange(started_, {}); }
std::vector<uint32_t> Fetches::take_cancelled() { return std::exchange(cancelled_, {}); }

std::shared_ptr<FetchReceiver> Fetches::receiver(uint32_t id) {
  auto it = open_.find(id);
  if (it == open_.end()) return nullptr;
  auto r = it->second.lock();
  if (!r) open_.erase(it);
  return r;
}

void Fetches::opened(uint32_t id, int status, int64_t total, bool ranges) {
  if (auto r = receiver(id)) r->fetch_opened(status, total, ranges);
}

void Fetches::data(uint32_t id, ByteSpan bytes) {
  if (auto r = receiver(id)) r->fetch_data(bytes);
}

void Fetches::ended(uint32_t id, std::string_view error) {
  auto r = receiver(id);
  // The entry goes before the call, so cancelling this id from inside fetch_ended finds nothing
  // and queues nothing.
  open_.erase(id);
  if (r) r->fetch_ended(error);
}

}  // namespace brelvin::display
