// flash.display.Loader and LoaderInfo: movies and pictures loaded through
// the stage's loading service or from bytes, and what a movie learns about
// itself (size, rate, version, address, parameters); flash.system's
// ApplicationDomain and LoaderContext.
//
// A Loader's LoaderInfo hears open, progress and httpStatus as the bytes
// arrive; then the content takes the Loader's place in the display list and
// plays from its first frame (on the list or not), and once that frame ran
// (its document class built) init and complete follow. A failed load is an
// ioError or securityError, as for the other loaders.
#include "avm2/flash/class_support.h"
#include "avm2/flash/net_loading.h"
#include "display/leaf_objects.h"
#include "display/loaded_content.h"
#include "display/stage.h"
#include "display/url_variables.h"

namespace brelvin::avm2 {

namespace {

// Where the loading classes keep what scripts must not see.
const char* const kInfo = "\x01info";
const char* const kLoader = "\x01loader";
const char* const kContent = "\x01content";
const char* const kContentType = "\x01contentType";
const char* const kUrl = "\x01url";
const char* const kLoaded = "\x01bytesLoaded";
const char* const kTotal = "\x01bytesTotal";
const char* const kMainInfo = "\x01main";

Class* info_class(Machine& m) { return m.find_class("flash.display.LoaderInfo"); }

// The LoaderInfo of the movie the player was made with.
Value main_info(Machine& m) {
  Class* c = info_class(m);
  Str* key = m.intern(kMainInfo);
  if (Value* v = c->dyn.find(key); v && v->is_object()) return *v;
  Value info = m.construct_from_host(c, nullptr, 0);
  c->dyn.set(key, info);
  return info;
}

// A Loader's LoaderInfo, made with it on first use.
Value info_of_loader(Machine& m, Value loader) {
  Value info = m.get_public(loader, kInfo);
  if (info.is_object()) return info;
  info = m.construct_from_host(info_class(m), nullptr, 0);
  m.set_public(info, kLoader, loader);
  m.set_public(loader, kInfo, info);
  return info;
}

bool is_loader_info(Value info, Machine& m) { return m.get_public(info, kLoader).is_object(); }

// The main timeline of the movie a LoaderInfo tells of, or null (a picture,
// or nothing loaded yet).
display::MovieClip* movie_root_of(Machine& m, Value info) {
  if (!is_loader_info(info, m)) {
    display::Stage* st = stage_of(m);
    return st ? &st->root() : nullptr;
  }
  display::MovieClip* holder = clip_of(m.get_public(info, kLoader));
  if (!holder) return nullptr;
  for (size_t i = 0; i < holder->num_children(); ++i) {
    display::DisplayObject* c = holder->child_at(i);
    if (c->kind() == display::ObjectKind::MovieClip && static_cast<display::MovieClip*>(c)->is_movie_root())
      return static_cast<display::MovieClip*>(c);
  }
  return nullptr;
}

Value text(Machine& m, std::string_view s) { return Value::string(m.str(s)); }

Value object_of_pairs(Machine& m, const std::vector<std::pair<std::string, std::string>>& pairs) {
  Object* o = m.new_object();
  for (auto& [k, v] : pairs) o->dyn.set(m.intern(k), text(m, v));
  return Value::object(o);
}

Value parameters(Machine& m, Value self, const Value*, uint32_t) {
  if (is_loader_info(self, m)) {
    // A loaded movie's parameters are the variables of its address's query.
    std::string url = m.to_utf8(m.get_public(self, kUrl));
    size_t q = url.find('?');
    return object_of_pairs(m, q == std::string::npos ? decltype(display::decode_variables("")){}
                                                     : display::decode_variables(url.substr(q + 1)));
  }
  display::Stage* st = stage_of(m);
  return object_of_pairs(m, st ? st->parameters() : std::vector<std::pair<std::string, std::string>>{});
}

enum LoaderInfoField {
  kWidth, kHeight, kFrameRate, kSwfVersion, kActionScriptVersion, kBytesLoaded, kBytesTotal, kAddress,
  kLoaderAddress, kType, kContentField, kLoaderField, kDomain, kSameDomain,
};

Value loader_info_get(Machine& m, Value self, const Value*, uint32_t) {
  display::Stage* st = stage_of(m);
  display::MovieClip* root = movie_root_of(m, self);
  const swf::Movie* movie = root ? &root->movie() : nullptr;
  bool loaded = is_loader_info(self, m);
  switch (static_cast<LoaderInfoField>(m.current_native()->native_data)) {
    case kWidth:
    case kHeight: {
      if (!movie) {
        // A picture's size is the picture's.
        display::DisplayObject* content = node_of(m.get_public(self, kContent));
        return Value::integer(content ? int32_t(m.current_native()->native_data == kWidth ? content->width() : content->height()) : 0);
      }
      const swf::Rect& r = movie->header().frame_size;
      return Value::integer(m.current_native()->native_data == kWidth ? (r.x_max - r.x_min) / 20 : (r.y_max - r.y_min) / 20);
    }
    case kFrameRate: return Value::number(movie ? movie->header().frame_rate : st ? st->frame_rate() : 24);
    case kSwfVersion: return Value::integer(movie ? movie->header().version : 10);
    case kActionScriptVersion: return Value::integer(movie && !movie->is_as3() ? 2 : 3);
    case kBytesLoaded:
    case kBytesTotal:
      if (loaded) {
        Value v = m.get_public(self, m.current_native()->native_data == kBytesLoaded ? kLoaded : kTotal);
        return v.is_undefined() ? Value::integer(0) : v;
      }
      return Value::number(movie ? double(movie->container.body.size() + 8) : 0);
    case kAddress:
      if (loaded) {
        Value v = m.get_public(self, kUrl);
        return v.is_undefined() ? Value::null() : v;
      }
      return text(m, st ? st->movie_url() : "");
    case kLoaderAddress: return text(m, st ? st->movie_url() : "");
    case kType: {
      if (!loaded) return text(m, "application/x-shockwave-flash");
      Value v = m.get_public(self, kContentType);
      return v.is_undefined() ? Value::null() : v;
    }
    case kContentField: {
      if (!loaded) return st ? wrapper_of(m, &st->root()) : Value::null();
      Value v = m.get_public(self, kContent);
      return v.is_undefined() ? Value::null() : v;
    }
    case kLoaderField: return loaded ? m.get_public(self, kLoader) : Value::null();
    case kDomain: return m.get_public(Value::object(m.find_class("flash.system.ApplicationDomain")), "currentDomain");
    case kSameDomain: return Value::boolean(true);
  }
  return Value();
}

// --- Loader ---

const char* picture_type(ByteSpan b) {
  if (b.size >= 2 && b[0] == 0xFF && b[1] == 0xD8) return "image/jpeg";
  if (b.size >= 1 && b[0] == 0x89) return "image/png";
  return "image/gif";
}

void fire_plain(Machine& m, Value target, const char* type) {
  fire(m, target, new_event(m, "flash.events.Event", m.intern(type), false));
}

// Runs at each frame's end until the content has run its first frame:
// then the content is known to scripts, and init and complete follow.
Value announce_when_ready(Machine& m, Value, const Value* a, uint32_t n) {
  Value loader = arg(a, n, 0);
  Value info = info_of_loader(m, loader);
  // A newer load or an unload dropped this content.
  if (!m.strict_equals(m.get_public(info, "\x01pending"), arg(a, n, 1))) return Value();
  display::MovieClip* root = movie_root_of(m, info);
  if (root && !root->entered_first_frame()) {
    m.add_timer(0, false, Value::object(m.native_function(announce_when_ready, "ready")), {loader, arg(a, n, 1)});
    return Value();
  }
  m.set_public(info, "\x01pending", Value());
  if (root) m.set_public(info, kContent, wrapper_of(m, root));
  fire_plain(m, info, "init");
  fire_plain(m, info, "complete");
  return Value();
}

// Drops what the Loader shows.
void clear_content(Machine& m, Value loader) {
  Value info = info_of_loader(m, loader);
  m.set_public(info, "\x01pending", Value());
  m.set_public(info, kContent, Value());
  if (display::MovieClip* holder = clip_of(loader))
    while (holder->num_children() > 0) holder->remove_child(holder->child_at(holder->num_children() - 1));
}

// The bytes of a movie or a picture become the Loader's content; url: its
// address (empty: the one the load asked for).
void show_content(Machine& m, Value loader, ByteSpan bytes, std::string url) {
  display::Stage* stage = stage_of(m);
  display::MovieClip* holder = clip_of(loader);
  Value info = info_of_loader(m, loader);
  if (!stage || !holder) return;
  if (url.empty()) url = m.to_utf8(m.get_public(info, kUrl));
  display::LoadedContent content = display::read_loaded_content(bytes, url);
  if (!content.ok()) {
    EventObj* e = new_event(m, "flash.events.IOErrorEvent", m.intern("ioError"), false);
    m.set_public(Value::object(e), "text", text(m, "Error #2124: Loaded file is an unknown type."));
    m.set_public(Value::object(e), "errorID", Value::integer(2124));
    fire(m, info, e);
    return;
  }
  clear_content(m, loader);
  m.set_public(info, kUrl, text(m, url));
  m.set_public(info, kLoaded, Value::number(double(bytes.size)));
  m.set_public(info, kTotal, Value::number(double(bytes.size)));
  if (content.movie) {
    m.set_public(info, kContentType, text(m, "application/x-shockwave-flash"));
    if (!content.movie->is_as3())
      m.warn_once("not supported yet: ActionScript 1/2 scripts of a movie loaded by an ActionScript 3 movie (AVM1Movie)");
    stage->keep_movie(content.movie);
    auto root = std::make_shared<display::MovieClip>(content.movie, &content.movie->timeline);
    root->set_stage(stage);
    holder->place_at_depth(root, 1);
    stage->play_off_list(root);
  } else {
    m.set_public(info, kContentType, text(m, picture_type(bytes)));
    Value data = bitmap_data_from(m, content.picture);
    Value bitmap = m.construct_from_host(m.find_class("flash.display.Bitmap"), &data, 1);
    if (display::DisplayObject* node = node_of(bitmap)) holder->place_at_depth(node->shared_from_this(), 1);
    m.set_public(info, kContent, bitmap);
  }
  // Each showing has its own token, so a superseded one announces nothing.
  Value token = Value::object(m.new_object());
  m.set_public(info, "\x01pending", token);
  m.add_timer(0, false, Value::object(m.native_function(announce_when_ready, "ready")), {loader, token});
}

Value loader_load(Machine& m, Value self, const Value* a, uint32_t n) {
  display::LoadRequest request;
  if (!request_from(m, arg(a, n, 0), request)) return Value();
  Value info = info_of_loader(m, self);
  cancel_load(m, info);
  clear_content(m, self);
  if (display::Stage* st = stage_of(m)) m.set_public(info, kUrl, text(m, st->loads().resolve(request)));
  Machine* mp = &m;
  LoadEvents events;
  events.on_progress = [mp, info](uint64_t loaded, int64_t total) {
    mp->set_public(info, kLoaded, Value::number(double(loaded)));
    mp->set_public(info, kTotal, Value::number(total < 0 ? 0 : double(total)));
  };
  // LoaderInfo.url keeps the address asked for, query and all.
  events.on_complete = [mp, self](const display::LoadResult& r) {
    show_content(*mp, self, {r.body.data(), r.body.size()}, "");
  };
  uint32_t id = start_load(m, info, std::move(request), std::move(events));
  if (id) remember_load(m, info, id);
  return Value();
}

Value loader_load_bytes(Machine& m, Value self, const Value* a, uint32_t n) {
  std::vector<uint8_t>* bytes = bytearray_bytes(arg(a, n, 0));
  if (!bytes) return m.throw_error(ErrorCode::NullParameter, {"bytes"});
  Value info = info_of_loader(m, self);
  cancel_load(m, info);
  std::vector<uint8_t> copy = *bytes;
  // Bytes have the address of the movie that loads them.
  display::Stage* st = stage_of(m);
  show_content(m, self, {copy.data(), copy.size()}, st ? st->movie_url() : "");
  return Value();
}

Value loader_unload(Machine& m, Value self, const Value*, uint32_t) {
  Value info = info_of_loader(m, self);
  bool had = m.get_public(info, kContent).is_object();
  clear_content(m, self);
  if (had) fire_plain(m, info, "unload");
  return Value();
}

Value loader_close(Machine& m, Value self, const Value*, uint32_t) {
  cancel_load(m, info_of_loader(m, self));
  return Value();
}

Value loader_content(Machine& m, Value self, const Value*, uint32_t) {
  Value v = m.get_public(info_of_loader(m, self), kContent);
  return v.is_undefined() ? Value::null() : v;
}

Value content_loader_info(Machine& m, Value self, const Value*, uint32_t) { return info_of_loader(m, self); }

// --- ApplicationDomain ---

// Every movie's classes live in one domain here: definitions of a loaded
// movie are found once its first frame has run, and a name defined twice
// keeps its first definition, as a child domain sees its parent's first.
Value domain_definition(Machine& m, Value, const Value* a, uint32_t n) {
  std::string name = m.to_utf8(arg(a, n, 0));
  for (size_t at; (at = name.find("::")) != std::string::npos;) name.replace(at, 2, ".");
  Class* c = m.find_class(name);
  bool has = m.current_native()->native_data == 1;
  if (has) return Value::boolean(c != nullptr);
  if (!c) return m.throw_error(ErrorCode::NotDefined, {name});
  return Value::object(c);
}

Value current_domain(Machine& m, Value, const Value*, uint32_t) {
  Class* c = m.find_class("flash.system.ApplicationDomain");
  Str* key = m.intern("\x01current");
  if (Value* v = c->dyn.find(key); v && v->is_object()) return *v;
  Value d = m.construct_from_host(c, nullptr, 0);
  c->dyn.set(key, d);
  return d;
}

Value domain_init(Machine& m, Value self, const Value* a, uint32_t n) {
  m.set_public(self, "\x01parent", arg(a, n, 0));
  return Value();
}

Value domain_parent(Machine& m, Value self, const Value*, uint32_t) {
  Value v = m.get_public(self, "\x01parent");
  return v.is_object() ? v : Value::null();
}

Value context_init(Machine& m, Value self, const Value* a, uint32_t n) {
  m.set_public(self, "checkPolicyFile", Value::boolean(n > 0 && m.to_boolean(a[0])));
  m.set_public(self, "applicationDomain", n > 1 ? a[1] : Value::null());
  m.set_public(self, "securityDomain", n > 2 ? a[2] : Value::null());
  m.set_public(self, "allowCodeImport", Value::boolean(true));
  m.set_public(self, "parameters", Value::null());
  return Value();
}

}  // namespace

Value loader_info_of(Machine& m, display::DisplayObject* node) {
  display::Stage* st = stage_of(m);
  // Inside a loaded movie: the LoaderInfo of the Loader that holds it.
  for (display::DisplayObject* n = node; n; n = n->parent()) {
    if (n->kind() != display::ObjectKind::MovieClip || !static_cast<display::MovieClip*>(n)->is_movie_root()) continue;
    if (st && n == &st->root()) break;
    if (n->parent()) return info_of_loader(m, wrapper_of(m, n->parent()));
  }
  return main_info(m);
}

void install_display_loader(Machine& m) {
  Class* loader_info = m.define_class("flash.display", "LoaderInfo", m.find_class("flash.events.EventDispatcher"));
  declare_members(m, loader_info, {
      Member::getter("parameters", parameters),
      Member::getter("width", loader_info_get, kWidth),
      Member::getter("height", loader_info_get, kHeight),
      Member::getter("frameRate", loader_info_get, kFrameRate),
      Member::getter("swfVersion", loader_info_get, kSwfVersion),
      Member::getter("actionScriptVersion", loader_info_get, kActionScriptVersion),
      Member::getter("url", loader_info_get, kAddress),
      Member::getter("loaderURL", loader_info_get, kLoaderAddress),
      Member::getter("contentType", loader_info_get, kType),
      Member::getter("bytesLoaded", loader_info_get, kBytesLoaded),
      Member::getter("bytesTotal", loader_info_get, kBytesTotal),
      Member::getter("content", loader_info_get, kContentField),
      Member::getter("loader", loader_info_get, kLoaderField),
      Member::getter("applicationDomain", loader_info_get, kDomain),
      Member::getter("sameDomain", loader_info_get, kSameDomain),
      Member::getter("childAllowsParent", loader_info_get, kSameDomain),
      Member::getter("parentAllowsChild", loader_info_get, kSameDomain),
  });
  Class* loader = m.define_class("flash.display", "Loader", m.find_class("flash.display.DisplayObjectContainer"));
  declare_members(m, loader, {
      Member::method("load", loader_load),
      Member::method("loadBytes", loader_load_bytes),
      Member::method("unload", loader_unload),
      Member::method("unloadAndStop", loader_unload),
      Member::method("close", loader_close),
      Member::getter("contentLoaderInfo", content_loader_info),
      Member::getter("content", loader_content),
  });
  m.define_class("flash.display", "AVM1Movie", m.find_class("flash.display.DisplayObject"));

  Class* object = m.builtin(Builtin::Object);
  Class* domain = m.define_class("flash.system", "ApplicationDomain", object);
  domain->native_init = domain_init;
  declare_members(m, domain, {
      Member::static_property("currentDomain", current_domain, nullptr),
      Member::method("getDefinition", domain_definition, 0),
      Member::method("hasDefinition", domain_definition, 1),
      Member::getter("parentDomain", domain_parent),
  });
  Class* context = m.define_class("flash.system", "LoaderContext", object);
  context->native_init = context_init;
}

}  // namespace brelvin::avm2
