// loadMovie, loadMovieNum, unloadMovie and MovieClipLoader: movies and
// pictures loaded into clips and levels through the stage's loading
// service. A load runs until its bytes are all there; then the content
// replaces the clip's (a level is made when the server answers), its first
// frame runs on that frame, and onLoadInit follows at the frame's end.
#include <algorithm>

#include "avm1/builtins.h"
#include "avm1/display_host.h"
#include "avm1/ops.h"
#include "display/loaded_content.h"

namespace brelvin::avm1 {

namespace {

Avm1Host& host_of(Machine& m) { return *static_cast<Avm1Host*>(m.bridge()); }

// Why a load failed, in the words of onLoadError.
const char* error_name(const display::LoadResult& r) { return r.ok() ? "LoadNeverCompleted" : "URLNotFound"; }

// What a clip wrapper knew of the movie it showed goes with that movie.
void forget_script_state(Machine& m, Object* clip) {
  // A null clip is accepted, so callers need not test the wrapper they pass.
  if (!clip) return;
  clip->props() = PropertyMap();
  // Clearing the properties leaves the prototype link in place, so a class the old movie gave the
  // clip would live on without this reset.
  clip->set_proto(m.protos.movie_clip);
  if (auto* ref = Avm1Host::as_ref(Value::object(clip))) ref->loaded = false;
}

}  // namespace

// Levels are looked up late because a level may not exist when its load begins. The wrapper found
// is kept in the record, while a load aimed at a clip has level -1 and returns that clip
// unchanged. The result can be null, which movie_arrived checks before using it.
Object* Avm1Host::target_of(MovieLoad& load) {
  if (!load.clip && load.level >= 0) load.clip = wrap(stage_.level(load.level));
  return load.clip;
}

void Avm1Host::load_movie(display::LoadRequest request, Object* clip, int level, Object* loader) {
  // A load into a place where another is still running replaces it.
  for (size_t i = 0; i < movie_loads_.size(); ++i) {
    // The records in movie_loads_ own the state of each load. One already shown is passed over
    // here, since it only waits for report_loads_initialised to send its onLoadInit.
    MovieLoad& old = *movie_loads_[i];
    bool same = clip ? old.clip == clip : old.level == level;
    if (!same || old.shown) continue;
    // The service is told to stop before the record goes, because the load's callbacks hold a raw
    // pointer to it.
    stage_.loads().cancel(old.id);
    movie_loads_.erase(movie_loads_.begin() + long(i));
    break;
  }
  auto load = std::make_unique<MovieLoad>();
  load->clip = clip;
  // The clip wins when both are given. With level -1 the later steps neither wrap nor create a
  // level for this load.
  load->level = clip ? -1 : level;
  load->loader = loader;
  // The callbacks may keep this pointer because moving the unique_ptr, or growing the vector, does
  // not move the record itself.
  MovieLoad* raw = load.get();
  movie_loads_.push_back(std::move(load));
  Machine& m = *machine_;
  display::LoadCallbacks cb;
  cb.on_response = [this, raw, &m](const display::LoadResponse& response) {
    // An error answer such as 404 neither makes a level nor sends onLoadStart; the failure is
    // reported by movie_arrived.
    if (response.http_status >= 400) return;
    // A level exists from the moment its movie starts to arrive.
    if (!raw->clip && raw->level > 0 && !stage_.level(raw->level)) stage_.add_level(raw->level);
    if (!raw->loader) return;
    Value target = Value::object(target_of(*raw));
    m.broadcast(raw->loader, "onLoadStart", &target, 1);
  };
  cb.on_data = [this, raw, &m](ByteSpan, uint64_t loaded, int64_t total) {
    // The counts are stored before the loader test, so load_progress can also answer for loads
    // that have no loader to notify.
    raw->loaded = loaded;
    raw->total = total;
    if (!raw->loader) return;
    // A negative total means the size is unknown, and the bytes so far stand in for it: 500 loaded
    // with total -1 is reported as 500 of 500.
    Value args[3] = {Value::object(target_of(*raw)), Value::number(double(loaded)),
                     Value::number(double(total < 0 ? loaded : total))};
    m.broadcast(raw->loader, "onLoadProgress", args, 3);
  };
  cb.on_complete = [this, raw](const display::LoadResult& result) { movie_arrived(*raw, result); };
  raw->id = stage_.loads().start(std::move(request), std::move(cb));
}

void Avm1Host::movie_arrived(MovieLoad& load, const display::LoadResult& result) {
  Machine& m = *machine_;
  // The record is searched for by address at the time of the drop, because handlers run by a
  // broadcast can start other loads and shift the positions. It destroys load, so nothing may read
  // load afterwards.
  auto drop = [&] {
    auto it = std::find_if(movie_loads_.begin(), movie_loads_.end(), [&](auto& l) { return l.get() == &load; });
    if (it != movie_loads_.end()) movie_loads_.erase(it);
  };
  display::LoadedContent content;
  // A failed result leaves the content empty, and the single test below then covers both a failed
  // transfer and bytes that could not be read.
  if (result.ok()) content = display::read_loaded_content({result.body.data(), result.body.size()}, result.final_url);
  if (!content.ok()) {
    // The reason shown is the content's own error when the bytes came but were unreadable,
    // otherwise the service's message, and "not found" if that is empty.
    stage_.warn("movie not loaded: " + result.final_url + " (" +
                (result.ok() ? content.error : result.message.empty() ? "not found" : result.message) + ")");
    if (load.loader) {
      // A level that never came to be is named by its number.
      Object* target = target_of(load);
      Value args[3] = {target ? Value::object(target) : Value::number(load.level), m.text(error_name(result)),
                       Value::number(result.http_status)};
      m.broadcast(load.loader, "onLoadError", args, 3);
    }
    drop();
    return;
  }
  // The level can be missing even now: unload_movie may have removed it while a load without a
  // loader was still running.
  if (!load.clip && load.level > 0 && !stage_.level(load.level)) stage_.add_level(load.level);
  Object* target = target_of(load);
  display::MovieClip* clip = as_clip(Value::object(target));
  if (!clip) {
    drop();  // the clip went away while its movie loaded
    return;
  }
  if (content.movie && content.movie->is_as3())
    stage_.warn("not supported yet: an ActionScript 3 movie loaded by an ActionScript 1/2 movie plays without its scripts");
  // The old state goes before the new content is shown, so nothing the new movie puts on the
  // wrapper is wiped.
  forget_script_state(m, target);
  display::show_loaded_content(*clip, content, result.final_url, result.loaded);
  load.loaded = result.loaded;
  load.total = int64_t(result.loaded);
  // This is set before the broadcast, so that a handler which loads into the same clip does not
  // cancel this finished load, and load_progress stops counting it as running.
  load.shown = true;
  if (!load.loader) {
    // Without a loader nobody waits for onLoadInit, so the record is finished here; otherwise it
    // stays until report_loads_initialised takes it out.
    drop();
    return;
  }
  Value args[2] = {Value::object(target), Value::number(result.http_status)};
  m.broadcast(load.loader, "onLoadComplete", args, 2);
}

void Avm1Host::report_loads_initialised() {
  Machine& m = *machine_;
  for (size_t i = 0; i < movie_loads_.size();) {
    MovieLoad& load = *movie_loads_[i];
    display::MovieClip* clip = as_clip(Value::object(load.clip));
    // The index moves on only past records that stay. A shown load whose clip is gone is not held
    // back: it is removed below without an event.
    if (!load.shown || (clip && !clip->entered_first_frame())) {
      ++i;
      continue;
    }
    // The record is taken out of the list before the handler runs, since the handler may change
    // the list; the local pointer keeps it alive through the call.
    std::unique_ptr<MovieLoad> done = std::move(movie_loads_[i]);
    movie_loads_.erase(movie_loads_.begin() + long(i));
    if (clip && done->loader) {
      Value target = Value::object(done->clip);
      m.broadcast(done->loader, "onLoadInit", &target, 1);
    }
  }
}

// Levels above 0 are removed whole. A clip or level 0 stays in place and is only emptied, and a
// call with neither clip nor positive level means level 0.
void Avm1Host::unload_movie(Object* clip, int level) {
  if (!clip && level > 0) {
    stage_.remove_level(level);
    return;
  }
  if (!clip) clip = wrap(stage_.level(0));
  display::MovieClip* c = as_clip(Value::object(clip));
  if (!c) return;
  forget_script_state(*machine_, clip);
  display::show_loaded_content(*c, {}, "", 0);
  c->stop();
}

// The two outputs are left alone when the answer is false, so the caller must set them beforehand.
bool Avm1Host::load_progress(Object* clip, uint64_t& loaded, int64_t& total) const {
  for (auto& load : movie_loads_)
    if (load->clip == clip && !load->shown) {
      loaded = load->loaded;
      total = load->total;
      return true;
    }
  return false;
}

namespace {

Value loader_construct(Machine& m, Value, const Value*, int) {
  Object* o = m.new_object(m.get(m.get(m.global, "MovieClipLoader").as_object(), "prototype").as_object());
  // This must come before the addListener call, which relies on the object being a broadcaster.
  make_broadcaster(m, o);
  // The loader hears its own events too (mcl.onLoadInit = ...).
  Value self = Value::object(o);
  m.call_method(o, "addListener", &self, 1);
  return self;
}

// A clip, a path to one, or a level number.
void loader_target(Machine& m, const Value& v, Object*& clip, int& level) {
  clip = nullptr;
  level = -1;
  if (v.is_number()) {
    // Negative numbers become level 0. The clip stays null if the level does not exist yet, and
    // loadClip can still use the number.
    level = std::max(0, int(m.to_number(v)));
    clip = host_of(m).level(level);
    return;
  }
  if (v.is_object()) {
    clip = v.as_object();
    return;
  }
  // Paths start from the root, not from the calling timeline, so a temporary frame aimed at the
  // root is enough to resolve them.
  Frame f;
  f.target = f.original_target = m.root;
  clip = m.resolve_target(f, m.to_string(v));
}

Value loader_load_clip(Machine& m, Value self, const Value* args, int argc) {
  Object* o = self.as_object();
  if (!o || argc < 2) return Value::boolean(false);
  Object* clip = nullptr;
  int level = -1;
  loader_target(m, args[1], clip, level);
  std::string url = m.to_string(args[0]);
  if ((!clip && level < 0) || url.empty()) return Value::boolean(false);
  display::LoadRequest request;
  request.url = url;
  host_of(m).load_movie(std::move(request), clip, level, o);
  // True means only that the load was started; a later failure reaches the script through
  // onLoadError.
  return Value::boolean(true);
}

Value loader_unload_clip(Machine& m, Value self, const Value* args, int argc) {
  Object* clip = nullptr;
  int level = -1;
  loader_target(m, arg(args, argc, 0), clip, level);
  if (!clip && level < 0) return Value::boolean(false);
  // For level 2 the clip is withheld so that unload_movie removes the level, while level 0 passes
  // its clip and is just emptied.
  host_of(m).unload_movie(level > 0 ? nullptr : clip, level);
  return Value::boolean(true);
}

// The bytes of a running load, or of what the clip shows.
Value loader_progress(Machine& m, Value, const Value* args, int argc) {
  Object* clip = nullptr;
  int level = -1;
  loader_target(m, arg(args, argc, 0), clip, level);
  // Both stay 0 when no load is running and the target shows nothing that can be measured.
  uint64_t loaded = 0;
  int64_t total = 0;
  if (!host_of(m).load_progress(clip, loaded, total)) {
    display::MovieClip* c = Avm1Host::as_clip(Value::object(clip));
    if (c && c->loaded_bytes()) loaded = c->loaded_bytes();
    else if (c && c->is_movie_root()) loaded = c->movie().container.body.size() + 8;
    total = int64_t(loaded);
  }
  Object* p = m.new_object();
  m.put(p, "bytesLoaded", Value::number(double(loaded)));
  m.put(p, "bytesTotal", Value::number(double(total < 0 ? loaded : total)));
  return Value::object(p);
}

}  // namespace

void install_movie_loading(Machine& m, Avm1Host&) {
  Object* lp = m.new_object();
  define_class(m, m.global, "MovieClipLoader", loader_construct, loader_construct, lp);
  m.define_native(lp, "loadClip", loader_load_clip);
  m.define_native(lp, "unloadClip", loader_unload_clip);
  m.define_native(lp, "getProgress", loader_progress);
}

}  // namespace brelvin::avm1
