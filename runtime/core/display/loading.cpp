/*
 * Resolves addresses and carries loads from a request to its callbacks. start records a load and
 * hands it to the backend, whose answers are only queued; pump later takes them in order, updates
 * the load's result and runs the callbacks. The map of loads decides what is alive: answers with
 * an unknown id are dropped both when queued and when pumped. Nothing is locked, so the backend
 * has to answer on the thread that pumps.
 */
#include "display/loading.h"

namespace brelvin::display {

namespace {

// Ids never repeat in a process, so an answer for a load of a stage that was
// rebuilt (a restart) finds nothing and is dropped.
uint32_t g_next_id = 1;

// "." and ".." segments of a path (RFC 3986, 5.2.4).
std::string remove_dot_segments(std::string_view path) {
  std::vector<std::string_view> out;
  bool absolute = !path.empty() && path[0] == '/';
  size_t i = absolute ? 1 : 0;
  bool trailing = false;
  // Running up to and including size() yields an empty last segment after a final slash, which
  // keeps that slash: "/a/" gives "a" and "", joined again as "/a/".
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view seg = path.substr(i, slash - i);
    trailing = seg == "." || seg == "..";
    if (seg == "..") {
      // A ".." with nothing left to remove is ignored, so "/a/../../b" becomes "/b".
      if (!out.empty()) out.pop_back();
    } else if (seg != ".") {
      out.push_back(seg);
    }
    i = slash + 1;
  }
  std::string s = absolute ? "/" : "";
  for (size_t k = 0; k < out.size(); ++k) {
    if (k) s += '/';
    s += out[k];
  }
  // A final dot segment names a folder, so "/a/b/.." becomes "/a/" and not "/a".
  if (trailing && !out.empty()) s += '/';
  return s;
}

// Where a scheme ends (the ':'), or npos. One letter is a drive ("C:").
size_t scheme_end(std::string_view url) {
  for (size_t i = 0; i < url.size(); ++i) {
    char c = url[i];
    bool letter = (c | 32) >= 'a' && (c | 32) <= 'z';
    // Any character not allowed in a scheme ends the scan below, so a colon later in a path or
    // query is not taken for one.
    if (c == ':') return i >= 2 ? i : std::string_view::npos;
    if (!(letter || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))))
      return std::string_view::npos;
  }
  return std::string_view::npos;
}

// The path with its dot segments removed, the query and fragment kept.
std::string normalise(std::string_view path_and_query) {
  // Dots after the "?" or "#" are data: "a/../b?p=../c" becomes "b?p=../c".
  size_t q = path_and_query.find_first_of("?#");
  if (q == std::string_view::npos) return remove_dot_segments(path_and_query);
  return remove_dot_segments(path_and_query.substr(0, q)) + std::string(path_and_query.substr(q));
}

}  // namespace

std::string resolve_url(std::string_view base_in, std::string_view rel_in) {
  std::string rel(rel_in);
  while (!rel.empty() && (rel.front() == ' ' || rel.front() == '\t' || rel.front() == '\n' || rel.front() == '\r'))
    rel.erase(0, 1);
  size_t rs = scheme_end(rel);
  // Backslashes are separators only outside a scheme-less or hierarchical
  // address's query; movies made on Windows write them in paths.
  size_t q = rel.find_first_of("?#");
  for (size_t i = 0; i < rel.size() && i < q; ++i)
    if (rel[i] == '\\') rel[i] = '/';
  // An address with its own scheme ignores the base, and its dot segments are left as they are.
  if (rs != std::string::npos) return rel;
  std::string base(base_in);
  // The base's fragment never carries over to the result.
  size_t bf = base.find('#');
  if (bf != std::string::npos) base.resize(bf);
  if (rel.empty()) return base;
  if (rel[0] == '#') return base + rel;
  size_t bs = scheme_end(base);
  std::string scheme = bs == std::string::npos ? "" : base.substr(0, bs + 1);
  std::string rest = base.substr(scheme.size());
  std::string authority;
  if (rest.compare(0, 2, "//") == 0) {
    size_t end = rest.find_first_of("/?", 2);
    if (end == std::string::npos) end = rest.size();
    authority = rest.substr(0, end);
    rest = rest.substr(end);
  }
  // Tested before the single slash, which would match this form too and wrongly keep the base's
  // host.
  if (rel.compare(0, 2, "//") == 0) return scheme + rel;
  if (rel[0] == '/') return scheme + authority + normalise(rel);
  size_t bq = rest.find('?');
  std::string base_path = bq == std::string::npos ? rest : rest.substr(0, bq);
  if (rel[0] == '?') return scheme + authority + base_path + rel;
  size_t slash = base_path.rfind('/');
  std::string dir = slash == std::string::npos ? (authority.empty() ? "" : "/") : base_path.substr(0, slash + 1);
  return scheme + authority + normalise(dir + rel);
}

// Open loads are cancelled at the backend, which was given a reference to this object in start().
// Their on_complete does not run.
Loads::~Loads() {
  if (backend_)
    for (auto& [id, load] : loads_) backend_->cancel(id);
}

void Loads::configure(LoadBackend* backend, std::string movie_url, std::string base, bool refused) {
  backend_ = backend;
  movie_url_ = std::move(movie_url);
  // The base may itself be relative to the movie's address, so movie_url_ has to be assigned
  // first.
  base_ = base.empty() ? "" : resolve_url(movie_url_, base);
  // A base names a folder: "dir" and "dir/" both mean the folder.
  if (!base_.empty() && base_.back() != '/' && base_.find('?') == std::string::npos) base_ += '/';
  refused_ = refused;
}

std::string Loads::resolve(const LoadRequest& request) const {
  // A configured base wins over the request's referrer, and the root movie's address is the last
  // resort.
  const std::string& against = !base_.empty() ? base_ : !request.referrer.empty() ? request.referrer : movie_url_;
  return resolve_url(against, request.url);
}

uint32_t Loads::start(LoadRequest request, LoadCallbacks callbacks) {
  uint32_t id = g_next_id++;
  // Skips 0 when the counter wraps, because callers read 0 as no load.
  if (g_next_id == 0) g_next_id = 1;
  request.url = resolve(request);
  // The load must be in the map before anything answers: respond, data and finish drop unknown
  // ids, and a backend may answer from inside its start().
  Load& load = loads_[id];
  load.callbacks = std::move(callbacks);
  load.result.final_url = request.url;
  // Refused and backendless loads queue an ordinary finish, so their on_complete comes from pump()
  // and never from inside start().
  if (refused_) finish(id, LoadError::Security, "loading is not allowed here (allowNetworking \"none\"): " + request.url);
  else if (!backend_) finish(id, LoadError::Io, "nothing can be loaded here: " + request.url);
  else backend_->start(id, request, *this);
  return id;
}

void Loads::cancel(uint32_t id) {
  // Erasing first makes any answer the backend gives during its cancel() unknown. Arrivals queued
  // earlier stay in the queue and are skipped by pump().
  if (loads_.erase(id) && backend_) backend_->cancel(id);
}

void Loads::respond(uint32_t id, const LoadResponse& response) {
  if (known(id)) arrivals_.push_back({Arrival::Kind::Response, id, response, {}, LoadError::None, {}});
}

void Loads::data(uint32_t id, ByteSpan chunk) {
  if (known(id) && chunk.size)
    arrivals_.push_back({Arrival::Kind::Data, id, {}, std::vector<uint8_t>(chunk.data, chunk.data + chunk.size),
                         LoadError::None, {}});
}

void Loads::finish(uint32_t id, LoadError error, std::string message) {
  // The load stays in the map until pump() reaches this arrival. A second finish then finds no
  // load, so on_complete runs once.
  if (known(id)) arrivals_.push_back({Arrival::Kind::Finish, id, {}, {}, error, std::move(message)});
}

void Loads::pump() {
  // Callbacks may start and cancel loads: only what is queued now runs, and
  // each load is looked up again before each callback.
  size_t count = arrivals_.size();
  for (size_t i = 0; i < count && !arrivals_.empty(); ++i) {
    // Taken out of the queue before any callback, since a callback can append arrivals; those wait
    // for the next call.
    Arrival a = std::move(arrivals_.front());
    arrivals_.pop_front();
    auto it = loads_.find(a.id);
    if (it == loads_.end()) continue;
    LoadResult& r = it->second.result;
    switch (a.kind) {
      case Arrival::Kind::Response: {
        r.http_status = a.response.http_status;
        r.total = a.response.total;
        if (!a.response.final_url.empty()) r.final_url = a.response.final_url;
        // Called through a copy: the callback may cancel its own load, which would destroy the
        // function while it runs. Neither r nor the iterator may be used after the call.
        auto on_response = it->second.callbacks.on_response;
        if (on_response) on_response(a.response);
        break;
      }
      case Arrival::Kind::Data: {
        // Counted even when the body is not kept, so progress is right for callers that only
        // stream.
        r.loaded += a.bytes.size();
        if (it->second.callbacks.keep_body) r.body.insert(r.body.end(), a.bytes.begin(), a.bytes.end());
        auto on_data = it->second.callbacks.on_data;
        if (on_data) on_data({a.bytes.data(), a.bytes.size()}, r.loaded, r.total);
        break;
      }
      case Arrival::Kind::Finish: {
        // Moved out and erased before the callback, so pending() no longer counts it and
        // cancelling its id there does nothing.
        Load load = std::move(it->second);
        loads_.erase(it);
        load.result.error = a.error;
        load.result.message = std::move(a.message);
        // A successful load of unknown length reports what arrived: 500 bytes with total -1 become
        // a total of 500.
        if (load.result.ok() && load.result.total < 0) load.result.total = int64_t(load.result.loaded);
        if (load.callbacks.on_complete) load.callbacks.on_complete(load.result);
        break;
      }
    }
  }
}

}  // namespace brelvin::display
