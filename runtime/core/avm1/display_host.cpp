/*
 * Joins the script machine to the display list in both directions. Stage events enter through
 * dispatch, the run_ methods and end_of_frame, which find an object's handlers and run them;
 * scripts come back through the bridge methods, which turn an Object into its display object and
 * act on it. The link is one wrapper per display object, made by wrap when first needed and kept
 * alive for the collector by a Binding stored on the object. A clip that no script has touched may
 * have none, and the event code uses that to pass it over.
 */
#include "avm1/display_host.h"

#include <cmath>

#include "avm1/builtins.h"
#include "avm1/loading.h"
#include "display/button.h"
#include "swf/tag_codes.h"

namespace brelvin::avm1 {

// Wrappers of living display objects are roots: what scripts set on a clip
// (handlers, variables) lasts as long as the clip. The registry outlives the
// host because display objects may be destroyed after it.
struct Avm1Host::Registry {
  // The raw pointers stay valid because a Binding adds itself when built and removes itself when
  // destroyed.
  std::unordered_set<Binding*> live;
};

struct Avm1Host::Binding final : display::ScriptBinding {
  Binding(Object* w, std::shared_ptr<Registry> r) : wrapper(w), registry(std::move(r)) {
    registry->live.insert(this);
  }
  // The body runs before the members are destroyed, so registry is still held here even if this
  // Binding is its last owner.
  ~Binding() override { registry->live.erase(this); }
  Object* wrapper;
  std::shared_ptr<Registry> registry;
};

namespace {

Options machine_options(display::Stage& stage) {
  Options o;
  int version = stage.movie().header().version;
  o.swf_version = version > 0 ? version : 8;
  o.allow_script_access = stage.script_access_allowed();
  // The stage applies the page's navigation options to every address; the
  // machine lets addresses through to it.
  o.open_url = OpenUrlMode::Allow;
  o.networking = Networking::All;
  o.budget = &stage.script_budget();
  o.memory = stage.memory_budget();
  return o;
}

void each_object(display::DisplayObject& obj, const std::function<void(display::DisplayObject&)>& fn) {
  fn(obj);
  if (obj.kind() != display::ObjectKind::MovieClip) return;
  auto& clip = static_cast<display::MovieClip&>(obj);
  // The children are copied because fn may run scripts that add or remove some. The copies keep
  // them alive, and the parent test skips one that has left this clip meanwhile. fn has already
  // run on the clip itself, so children it added are included.
  std::vector<display::ObjectPtr> kids;
  for (size_t i = 0; i < clip.num_children(); ++i) kids.push_back(clip.child_ptr(i));
  for (auto& k : kids)
    if (k->parent() == &clip) each_object(*k, fn);
}

// Every object of every level, the lowest level first.
void each_level_object(display::Stage& stage, const std::function<void(display::DisplayObject&)>& fn) {
  std::vector<display::ObjectPtr> roots;
  for (display::MovieClip* level : stage.levels()) roots.push_back(level->shared_from_this());
  for (auto& root : roots) each_object(*root, fn);
}

// The exports of the movie that defines a placed object.
const std::vector<swf::ExportEntry>& exports_of(display::Stage& stage, display::DisplayObject& obj) {
  if (obj.kind() == display::ObjectKind::MovieClip) return static_cast<display::MovieClip&>(obj).movie().exports;
  return stage.movie().exports;
}

// "_level3" names level 3; -1 for any other target.
int level_target(std::string_view target) {
  if (target.size() <= 6 || target.substr(0, 6) != "_level") return -1;
  int n = 0;
  for (char c : target.substr(6)) {
    // The size test comes before the multiplication, so n cannot overflow: it is at most 100000
    // here and grows to 1000009 at most. "_level12" goes through 1 to 12, while "_level1a" gives
    // -1.
    if (c < '0' || c > '9' || n > 100000) return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The request a getURL-family action makes: its variables in the address
// (GET) or as a form body (POST).
display::LoadRequest variables_request(const UrlRequest& r) {
  display::LoadRequest request;
  request.url = r.url;
  if (r.method == UrlMethod::Post) {
    request.method = "POST";
    request.body.assign(r.variables.begin(), r.variables.end());
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  } else if (r.method == UrlMethod::Get && !r.variables.empty()) {
    // With x=1 as variables, "page" becomes "page?x=1" and "page?a=2" becomes "page?a=2&x=1". With
    // UrlMethod::None the variables are left out.
    request.url += (request.url.find('?') == std::string::npos ? "?" : "&") + r.variables;
  }
  return request;
}

// keyPress codes of onClipEvent(keyPress "<Left>") for the keys that have
// no character.
uint32_t key_press_code(uint32_t key_code, uint32_t char_code) {
  switch (key_code) {
    case 37: return 1;
    case 39: return 2;
    case 36: return 3;
    case 35: return 4;
    case 45: return 5;
    case 46: return 6;
    case 8: return 8;
    case 13: return 13;
    case 38: return 14;
    case 40: return 15;
    case 33: return 16;
    case 34: return 17;
    case 9: return 18;
    case 27: return 19;
    // Keys not listed are matched by their character, while a listed key gives its own code
    // whatever char_code says: key 37 gives 1, and an unlisted key with character 97 gives 97.
    default: return char_code;
  }
}

}  // namespace

Avm1Host::Avm1Host(display::Stage& stage)
    : stage_(stage), machine_(std::make_unique<Machine>(machine_options(stage))),
      registry_(std::make_shared<Registry>()) {
  Machine& m = *machine_;
  m.set_observers([this](std::string_view s) { stage_.trace(s); },
                  [this](std::string_view s) { stage_.script_error(s); });
  m.set_bridge(this);
  m.set_clock([this] { return stage_.now_ms(); });
  // Marks the cells the host itself refers to; without this a collection could free a wrapper
  // whose clip is still on stage. A new member that keeps an Object between script runs has to be
  // marked here too.
  roots_id_ = m.heap().add_roots([this](Tracer& t) {
    for (Binding* b : registry_->live) t.mark(b->wrapper);
    t.mark(key_object);
    t.mark(mouse_object);
    t.mark(stage_object);
    for (auto& [voice, sound] : playing_sounds) t.mark(sound);
    for (auto& load : movie_loads_) {
      t.mark(load->clip);
      t.mark(load->loader);
    }
    for (auto& [name, cb] : callbacks) {
      cb.first.trace(t);
      cb.second.trace(t);
    }
  });
  install_movie_clip(m, *this);
  install_display_classes(m, *this);
  install_input(m, *this);
  install_filters(m);
  install_loading(m);
  install_shared_object(m);
  install_media(m, *this);
  install_system(m, *this);
  install_movie_loading(m, *this);
  install_net_stream(m, *this);
  m.root = wrap(&stage.root());
  // Movie parameters are variables of the main timeline.
  for (auto& [key, value] : stage.parameters()) m.put(m.root, key, m.text(value));
}

Avm1Host::~Avm1Host() {
  // Goes first because the callback captures this and reads members that are about to be
  // destroyed.
  machine_->heap().remove_roots(roots_id_);
  // Bindings left on display objects keep the registry but no longer point
  // at live cells.
  for (Binding* b : registry_->live) b->wrapper = nullptr;
  registry_->live.clear();
}

// --- wrappers -------------------------------------------------------------------

Object* Avm1Host::wrap(display::DisplayObject* obj) {
  if (!obj) return nullptr;
  // An object keeps one wrapper, so scripts that reach it by different ways see the same
  // properties. A Binding whose wrapper was cleared by a destroyed host is passed over and
  // replaced below.
  if (auto* b = dynamic_cast<Binding*>(obj->script.get()); b && b->wrapper) return b->wrapper;
  Machine& m = *machine_;
  Object* proto = m.protos.object;
  switch (obj->kind()) {
    case display::ObjectKind::MovieClip: proto = m.protos.movie_clip; break;
    case display::ObjectKind::Button: proto = m.protos.button; break;
    case display::ObjectKind::EditText: proto = m.protos.text_field; break;
    case display::ObjectKind::Video: proto = m.protos.video; break;
    default: break;
  }
  auto* ref = m.heap().make<DisplayObjectRef>(proto, this, *obj);
  // Objects met after their first frame count as loaded.
  ref->loaded = obj->kind() != display::ObjectKind::MovieClip ||
                static_cast<display::MovieClip*>(obj)->entered_first_frame();
  obj->script = std::make_unique<Binding>(ref, registry_);
  return ref;
}

DisplayObjectRef* Avm1Host::as_ref(const Value& v) {
  Object* o = v.as_object();
  if (!o) return nullptr;
  // The class tag is what makes the cast below valid. Other classes give null, so callers use this
  // as their test for a display object.
  Class c = o->cls();
  if (c != Class::Clip && c != Class::Button && c != Class::TextField) return nullptr;
  return static_cast<DisplayObjectRef*>(o);
}

display::MovieClip* Avm1Host::as_clip(const Value& v) {
  DisplayObjectRef* r = as_ref(v);
  return r ? r->clip() : nullptr;
}

// Names from the level's root down, and the level's number; a loop rather
// than recursion, since scripts can nest clips arbitrarily deep.
static std::vector<const std::string*> names_below_level(display::Stage& stage, display::DisplayObject* obj,
                                                         int& level) {
  // The list runs from obj outwards and leaves out the topmost object, whose place is told by
  // level instead; callers walk it backwards. A negative level number counts as level 0. The
  // pointers refer to names stored in the objects, so the list must be used before anything
  // renames or frees them.
  std::vector<const std::string*> names;
  display::DisplayObject* o = obj;
  for (; o && o->parent(); o = o->parent()) names.push_back(&o->name());
  level = std::max(0, stage.level_number(o));
  return names;
}

std::string Avm1Host::dot_path(display::DisplayObject* obj) {
  if (!obj) return "";
  int level = 0;
  auto names = names_below_level(stage_, obj, level);
  std::string out = "_level" + std::to_string(level);
  for (size_t i = names.size(); i-- > 0;) out += "." + *names[i];
  return out;
}

std::string Avm1Host::slash_path(display::DisplayObject* obj) {
  if (!obj) return "/";
  int level = 0;
  auto names = names_below_level(stage_, obj, level);
  // Slash paths leave out level 0: an item inside menu gives "/menu/item" there but
  // "_level2/menu/item" on level 2, where dot_path writes "_level0.menu.item" and
  // "_level2.menu.item". A root alone gives "/" or "_level2".
  std::string out = level ? "_level" + std::to_string(level) : "";
  if (names.empty()) return level ? out : "/";
  for (size_t i = names.size(); i-- > 0;) out += "/" + *names[i];
  return out;
}

std::string Avm1Host::url_of(display::DisplayObject* obj) {
  // Starts with obj itself and takes the nearest enclosing clip that has a loaded address, so
  // objects inside a loaded movie report that movie's address and the rest report the stage's.
  for (display::DisplayObject* o = obj; o; o = o->parent())
    if (o->kind() == display::ObjectKind::MovieClip) {
      const std::string& url = static_cast<display::MovieClip*>(o)->loaded_url();
      if (!url.empty()) return url;
    }
  return stage_.movie_url();
}

// --- running code ---------------------------------------------------------------

void Avm1Host::run_frame_actions(display::MovieClip& clip, ByteSpan actions) {
  machine_->run_actions(actions, wrap(&clip));
  machine_->safe_point();
}

void Avm1Host::run_init_actions(display::MovieClip& root, uint16_t, ByteSpan actions) {
  machine_->run_actions(actions, wrap(&root));
  machine_->safe_point();
}

void Avm1Host::run_button_actions(display::Button& button, ByteSpan actions) {
  // Button code runs on the timeline that holds the button, not on the button, so the names it
  // uses belong to the parent clip. A button without a parent falls back to the root.
  display::DisplayObject* timeline = button.parent();
  machine_->run_actions(actions, wrap(timeline ? timeline : &stage_.root()));
  machine_->safe_point();
}

// Looks for a class registered under an export name of the object's character. If several names
// share the character, those without a class are passed over and the first with one wins. The
// prototype is set before the constructor is called, so the constructor can already use the
// class's methods on the wrapper.
void Avm1Host::bind_class(display::DisplayObject& obj, Object* wrapper) {
  Machine& m = *machine_;
  Object* table = m.get(m.global, "__registeredClasses").as_object();
  if (!table) return;
  for (const auto& e : exports_of(stage_, obj)) {
    if (e.id != obj.character_id()) continue;
    Value ctor = m.get(table, e.name);
    Object* c = ctor.as_object();
    if (!c) continue;
    if (Object* proto = m.get(c, "prototype").as_object()) wrapper->set_proto(proto);
    m.define(wrapper, "__constructor__", ctor, kDontEnum);
    m.call(ctor, Value::object(wrapper), nullptr, 0, wrapper->proto());
    return;
  }
}

// Decides whether a new clip needs a wrapper at once. It does if a class is registered for it, if
// it carries clip event handlers, or if it was wrapped already, as place_scripted does; others
// wait until something calls wrap. The order for a wrapped clip is fixed: initialize handlers,
// then the class constructor, then construct handlers.
void Avm1Host::object_created(display::DisplayObject& obj) {
  if (obj.kind() == display::ObjectKind::EditText) {
    auto& text = static_cast<display::EditText&>(obj);
    if (!text.variable().empty()) bound_fields.push_back(obj.weak_from_this());
    return;
  }
  if (obj.kind() != display::ObjectKind::MovieClip) return;
  bool has_class = false;
  if (Object* table = machine_->get(machine_->global, "__registeredClasses").as_object()) {
    for (const auto& e : exports_of(stage_, obj))
      if (e.id == obj.character_id() && machine_->has_property(table, e.name)) has_class = true;
  }
  uint32_t events = 0;
  for (auto& a : obj.clip_actions) events |= a.events;
  bool existing = dynamic_cast<Binding*>(obj.script.get()) != nullptr;
  if (!has_class && !events && !existing) return;
  auto* ref = static_cast<DisplayObjectRef*>(wrap(&obj));
  // wrap may have counted the clip as loaded; clearing the flag lets a later Load,
  // FrameConstructed or end_of_frame deliver onLoad.
  ref->loaded = false;
  fire(obj, kClipInitialize, "");
  if (has_class) bind_class(obj, ref);
  fire(obj, kClipConstruct, "");
}

void Avm1Host::object_removed(display::DisplayObject& obj) {
  if (dragged.lock().get() == &obj) dragged.reset();
}

// Runs the clip event handlers matching clip_bit first, then the method of that name on the
// wrapper. Passing 0 or an empty name leaves out that half. A wrapper is created only when a
// matching handler needs one, so an object with neither gets no method call.
void Avm1Host::fire(display::DisplayObject& obj, uint32_t clip_bit, std::string_view method,
                    const Value* args, int argc) {
  Object* wrapper = nullptr;
  if (auto* b = dynamic_cast<Binding*>(obj.script.get())) wrapper = b->wrapper;
  if (clip_bit) {
    for (size_t i = 0; i < obj.clip_actions.size(); ++i) {
      if (!(obj.clip_actions[i].events & clip_bit)) continue;
      if (!wrapper) wrapper = wrap(&obj);
      machine_->run_actions(obj.clip_actions[i].actions, wrapper);
    }
  }
  if (wrapper && !method.empty()) {
    Value r;
    machine_->call_method(wrapper, method, args, argc, &r);
  }
}

void Avm1Host::fire_everywhere(uint32_t clip_bit, std::string_view method) {
  each_level_object(stage_, [&](display::DisplayObject& o) {
    bool wrapped = dynamic_cast<Binding*>(o.script.get()) != nullptr;
    bool has_event = false;
    for (auto& a : o.clip_actions) has_event |= (a.events & clip_bit) != 0;
    if (wrapped || has_event) fire(o, clip_bit, method);
  });
}

void Avm1Host::dispatch(display::DisplayObject& target, display::Event event,
                        const display::EventInfo& info) {
  using display::Event;
  Machine& m = *machine_;
  // Climbs from the target through its parents and stops at the first object with a clip handler
  // for the bit or a function under the method's name. That object alone gets the event; if none
  // is found, the event is dropped.
  auto fire_up = [&](uint32_t bit, std::string_view method) {
    // The nearest object with a handler for it takes a targeted mouse event.
    for (display::DisplayObject* o = &target; o; o = o->parent()) {
      bool has = false;
      for (auto& a : o->clip_actions) has |= (a.events & bit) != 0;
      if (auto* b = dynamic_cast<Binding*>(o->script.get()); b && b->wrapper) {
        Value fn = m.get(b->wrapper, method);
        has |= is_function(fn);
      }
      if (has) {
        fire(*o, bit, method);
        return;
      }
    }
  };
  switch (event) {
    case Event::EnterFrame: {
      bool wrapped = dynamic_cast<Binding*>(target.script.get()) != nullptr;
      if (wrapped || !target.clip_actions.empty()) fire(target, kClipEnterFrame, "onEnterFrame");
      break;
    }
    case Event::FrameConstructed:
    case Event::Load: {
      auto* b = dynamic_cast<Binding*>(target.script.get());
      auto* ref = b && b->wrapper ? static_cast<DisplayObjectRef*>(b->wrapper) : nullptr;
      // The loaded flag lets the first of the two events through and holds back the second. It is
      // set before the handlers run, so an event raised from within them does not fire onLoad
      // again.
      if (ref && !ref->loaded && target.kind() == display::ObjectKind::MovieClip) {
        ref->loaded = true;
        fire(target, kClipLoad, "onLoad");
      }
      break;
    }
    case Event::ExitFrame: break;
    case Event::Unload: fire(target, kClipUnload, "onUnload"); break;
    case Event::MouseDown:
    case Event::MouseUp:
    case Event::MouseMove: {
      const char* name = event == Event::MouseDown ? "onMouseDown"
                         : event == Event::MouseUp ? "onMouseUp" : "onMouseMove";
      uint32_t bit = event == Event::MouseDown ? kClipMouseDown
                     : event == Event::MouseUp ? kClipMouseUp : kClipMouseMove;
      // The dragged object moves first, so the handlers below see its new position.
      if (event == Event::MouseMove) update_drag();
      fire_everywhere(bit, name);
      if (mouse_object) m.broadcast(mouse_object, name);
      break;
    }
    case Event::Press:
      // A click on a text field focuses it, as Selection.setFocus would.
      if (target.kind() == display::ObjectKind::EditText) {
        Value field = Value::object(wrap(&target));
        Object* selection = m.get(m.global, "Selection").as_object();
        m.call_method(selection, "setFocus", &field, 1);
      }
      fire_up(kClipPress, "onPress");
      break;
    case Event::Release: fire_up(kClipRelease, "onRelease"); break;
    case Event::ReleaseOutside: fire_up(kClipReleaseOutside, "onReleaseOutside"); break;
    case Event::RollOver: fire_up(kClipRollOver, "onRollOver"); break;
    case Event::RollOut: fire_up(kClipRollOut, "onRollOut"); break;
    case Event::DragOver: fire_up(kClipDragOver, "onDragOver"); break;
    case Event::DragOut: fire_up(kClipDragOut, "onDragOut"); break;
    case Event::KeyDown:
    case Event::KeyUp: {
      bool down = event == Event::KeyDown;
      // The key state is updated before any handler runs, so code that asks for the last key
      // during the event gets this one. last_key and last_ascii keep their values when a key is
      // released.
      if (down) {
        keys_down_.insert(info.key_code);
        last_key = info.key_code;
        last_ascii = info.char_code;
      } else {
        keys_down_.erase(info.key_code);
      }
      fire_everywhere(down ? kClipKeyDown : kClipKeyUp, "");
      if (down) {
        // keyPress handlers are matched by one code each, so they need a pass of their own, which
        // comes after the keyDown handlers on all levels.
        uint32_t press = key_press_code(info.key_code, info.char_code);
        each_level_object(stage_, [&](display::DisplayObject& o) {
          for (size_t i = 0; i < o.clip_actions.size(); ++i) {
            const auto& a = o.clip_actions[i];
            if ((a.events & kClipKeyPress) && a.key_code == press)
              machine_->run_actions(a.actions, wrap(&o));
          }
        });
      }
      if (key_object) m.broadcast(key_object, down ? "onKeyDown" : "onKeyUp");
      break;
    }
  }
  m.safe_point();
}

// The order matters: timers and sound callbacks can attach clips, whose onLoad is then due in the
// walk below, and bound fields are synced after these so that the text shows the values they left.
void Avm1Host::end_of_frame(double) {
  machine_->tick_timers();
  report_sounds_complete();
  // Clips attached by scripts during the frame get their onLoad now.
  each_level_object(stage_, [&](display::DisplayObject& o) {
    auto* b = dynamic_cast<Binding*>(o.script.get());
    auto* ref = b && b->wrapper ? static_cast<DisplayObjectRef*>(b->wrapper) : nullptr;
    if (ref && !ref->loaded && o.kind() == display::ObjectKind::MovieClip) {
      ref->loaded = true;
      fire(o, kClipLoad, "onLoad");
    }
  });
  report_loads_initialised();
  sync_bound_fields();
  machine_->safe_point();
}

void Avm1Host::sync_bound_fields() {
  Machine& m = *machine_;
  // i moves on only when an entry is kept: after an erase the next entry has slid into the same
  // position.
  for (size_t i = 0; i < bound_fields.size();) {
    auto obj = bound_fields[i].lock();
    if (!obj) {
      bound_fields.erase(bound_fields.begin() + long(i));
      continue;
    }
    ++i;
    auto& text = static_cast<display::EditText&>(*obj);
    display::DisplayObject* owner = obj->parent() ? obj->parent() : &stage_.root();
    Frame f;
    f.target = f.original_target = wrap(owner);
    // The variable is looked up as code on the owner clip would see it: the clip first, then the
    // globals. If it is undefined, the field keeps its text.
    f.scope = m.heap().make<Scope>(f.target, m.heap().make<Scope>(m.global, nullptr));
    Value v = m.get_variable(f, text.variable());
    if (v.is_undefined()) continue;
    std::string s = m.to_string(v);
    if (s != text.text()) text.set_text(s);
  }
}

bool Avm1Host::call_external(std::string_view name, const std::vector<display::ExternalValue>& args,
                             display::ExternalValue& result) {
  // False means that no callback has this name; a call that returns undefined still gives true,
  // with a default result. A callback is stored as its this value and its function, in that order.
  auto it = callbacks.find(std::string(name));
  if (it == callbacks.end()) return false;
  Machine& m = *machine_;
  std::vector<Value> values;
  for (auto& a : args) {
    switch (a.kind) {
      case display::ExternalValue::Kind::Undefined: values.push_back(Value()); break;
      case display::ExternalValue::Kind::Null: values.push_back(Value::null()); break;
      case display::ExternalValue::Kind::Boolean: values.push_back(Value::boolean(a.boolean)); break;
      case display::ExternalValue::Kind::Number: values.push_back(Value::number(a.number)); break;
      case display::ExternalValue::Kind::String: values.push_back(m.text(a.string)); break;
    }
  }
  Value r = m.call(it->second.second, it->second.first, values.data(), int(values.size()));
  result = {};
  switch (r.kind) {
    case Kind::Undefined: break;
    case Kind::Null: result.kind = display::ExternalValue::Kind::Null; break;
    case Kind::Boolean:
      result.kind = display::ExternalValue::Kind::Boolean;
      result.boolean = r.b;
      break;
    case Kind::Number:
      result.kind = display::ExternalValue::Kind::Number;
      result.number = r.n;
      break;
    default:
      // Strings and objects both leave as text. safe_point waits until this conversion is done, as
      // r is a plain local that the root callback does not mark.
      result.kind = display::ExternalValue::Kind::String;
      result.string = m.to_string(r);
      break;
  }
  m.safe_point();
  return true;
}

// --- the bridge ------------------------------------------------------------------

void Avm1Host::goto_frame(Object* clip, uint32_t frame, bool play) {
  if (auto* c = as_clip(Value::object(clip))) c->goto_frame(std::max<uint32_t>(frame, 1), play);
}

bool Avm1Host::goto_label(Object* clip, std::string_view label, bool play) {
  auto* c = as_clip(Value::object(clip));
  return c && c->goto_label(label, play);
}

void Avm1Host::set_playing(Object* clip, bool playing) {
  if (auto* c = as_clip(Value::object(clip))) playing ? c->play() : c->stop();
}

void Avm1Host::step(Object* clip, int delta) {
  // Only the sign of delta counts: one frame forward if positive, otherwise one back.
  if (auto* c = as_clip(Value::object(clip))) delta > 0 ? c->next_frame() : c->prev_frame();
}

uint32_t Avm1Host::frames_loaded(Object* clip) {
  auto* c = as_clip(Value::object(clip));
  return c ? c->frames_loaded() : 0;
}

void Avm1Host::call_frame(Object* clip, std::string_view frame) {
  auto* c = as_clip(Value::object(clip));
  if (!c || !c->timeline()) return;
  const swf::Timeline& t = *c->timeline();
  int index = -1;
  // At most eight digits are taken as a number, which keeps atoi within int; a longer run of
  // digits is looked up as a label. "3" gives index 2, and "0" gives -1, which is refused below.
  bool digits = !frame.empty() && frame.size() < 9;
  for (char ch : frame) digits &= ch >= '0' && ch <= '9';
  if (digits) index = std::atoi(std::string(frame).c_str()) - 1;
  else index = t.frame_for_label(frame);
  if (index < 0 || size_t(index) >= t.frames.size()) return;
  for (const swf::Tag& tag : t.frames[size_t(index)].tags)
    if (tag.code == uint16_t(swf::TagCode::DoAction)) machine_->run_actions(tag.body, clip);
}

bool Avm1Host::place_scripted(display::MovieClip& parent, display::ObjectPtr obj, std::string_view name,
                              int depth, Object* init) {
  // Tested before anything is changed, so a refusal leaves the parent as it was. The warning is
  // given once per host, however many clips a script goes on trying to add.
  if (!parent.can_hold(*obj)) {
    if (!nesting_warned_) stage_.warn("clips nested too deeply; the deeper ones are not made");
    nesting_warned_ = true;
    return false;
  }
  obj->set_name(std::string(name));
  display::DisplayObject* raw = obj.get();
  parent.place_at_depth(std::move(obj), depth);
  Object* wrapper = wrap(raw);
  // Lets end_of_frame send onLoad even if wrap marked the object as loaded. The init values are
  // then copied before the creation is announced, so that code run on creation finds them set.
  static_cast<DisplayObjectRef*>(wrapper)->loaded = false;
  if (init) {
    std::vector<Str*> names;
    machine_->enumerate(init, names);
    for (Str* n : names) machine_->put(wrapper, n->view(), machine_->get(init, n->view()));
  }
  stage_.object_created(*raw);
  return true;
}

Object* Avm1Host::attach(display::MovieClip& parent, std::string_view export_name, std::string_view name,
                         int depth, Object* init) {
  display::ObjectPtr obj = stage_.instantiate_export(parent.movie_ptr(), export_name);
  if (!obj) return nullptr;
  display::DisplayObject* raw = obj.get();
  return place_scripted(parent, std::move(obj), name, depth, init) ? wrap(raw) : nullptr;
}

Object* Avm1Host::duplicate(Object* clip, std::string_view name, int depth) {
  DisplayObjectRef* ref = as_ref(Value::object(clip));
  display::DisplayObject* src = ref ? ref->object() : nullptr;
  if (!src || !src->parent() || src == &stage_.root()) return nullptr;
  display::ObjectPtr copy;
  auto* src_clip = src->kind() == display::ObjectKind::MovieClip ? static_cast<display::MovieClip*>(src) : nullptr;
  // An object with a character is built anew from its definition, and a clip without one starts as
  // an empty clip of the same movie. Placement, colour, visibility and clip handlers are copied
  // below; variables that scripts set on the source are not.
  if (src->character_id()) copy = stage_.instantiate(src_clip ? src_clip->movie_ptr() : stage_.movie_ptr(), src->character_id());
  else if (src_clip) copy = std::make_shared<display::MovieClip>(src_clip->movie_ptr(), nullptr);
  if (!copy) return nullptr;
  copy->set_matrix(src->matrix());
  copy->set_color_transform(src->color_transform());
  copy->set_visible(src->visible());
  copy->clip_actions = src->clip_actions;
  display::DisplayObject* raw = copy.get();
  return place_scripted(*src->parent(), std::move(copy), name, depth, nullptr) ? wrap(raw) : nullptr;
}

void Avm1Host::remove(Object* clip) {
  DisplayObjectRef* ref = as_ref(Value::object(clip));
  display::DisplayObject* obj = ref ? ref->object() : nullptr;
  // Only clips in the script's depth range may be removed by script.
  if (!obj || !obj->parent() || obj->depth() < kDepthOffset) return;
  obj->parent()->remove_child(obj);
}

void Avm1Host::start_drag(Object* clip, bool lock_center, bool constrained, double x1, double y1,
                          double x2, double y2) {
  DisplayObjectRef* ref = as_ref(Value::object(clip));
  display::DisplayObject* obj = ref ? ref->object() : nullptr;
  if (!obj) return;
  dragged = obj->weak_from_this();
  drag_lock = lock_center;
  drag_constrained = constrained;
  // The corners may come in any order, but std::clamp in update_drag needs the low bound first. x1
  // = 100 and x2 = 20 give the range 20 to 100.
  drag_rect[0] = std::min(x1, x2);
  drag_rect[1] = std::min(y1, y2);
  drag_rect[2] = std::max(x1, x2);
  drag_rect[3] = std::max(y1, y2);
  drag_dx = drag_dy = 0;
  if (!lock_center && obj->parent()) {
    Point m = stage_.mouse();
    // Twips are 1/20 of a pixel, hence the factors of 20. The offset keeps the grabbed point under
    // the pointer: an object at x = 50 with the pointer at 60 gets drag_dx = -10, and a pointer at
    // 80 then puts it at 70. With lock_center the offset stays 0.
    Point local = obj->parent()->global_to_local({m.x * 20, m.y * 20});
    drag_dx = obj->x() - local.x / 20;
    drag_dy = obj->y() - local.y / 20;
  }
  update_drag();
}

void Avm1Host::stop_drag() { dragged.reset(); }

void Avm1Host::update_drag() {
  auto obj = dragged.lock();
  if (!obj || !obj->parent()) return;
  Point m = stage_.mouse();
  Point local = obj->parent()->global_to_local({m.x * 20, m.y * 20});
  double x = local.x / 20 + drag_dx, y = local.y / 20 + drag_dy;
  if (drag_constrained) {
    x = std::clamp(x, drag_rect[0], drag_rect[2]);
    y = std::clamp(y, drag_rect[1], drag_rect[3]);
  }
  obj->set_x(x);
  obj->set_y(y);
  obj->lock_transform();
}

std::string Avm1Host::target_path(Object* clip) {
  DisplayObjectRef* ref = as_ref(Value::object(clip));
  return ref ? slash_path(ref->object()) : "";
}

Object* Avm1Host::level(int n) { return wrap(stage_.level(n)); }

Object* Avm1Host::root_of(Object* clip) {
  DisplayObjectRef* ref = as_ref(Value::object(clip));
  display::DisplayObject* o = ref ? ref->object() : nullptr;
  if (!o) return nullptr;
  // The test starts with the object itself, so a clip with lock_root is its own root. Otherwise
  // the loop ends at the topmost object.
  for (; o->parent(); o = o->parent())
    if (o->kind() == display::ObjectKind::MovieClip && static_cast<display::MovieClip*>(o)->lock_root) break;
  return wrap(o);
}

// Sorts a request three ways: variables to load, a movie for a clip or level, or an address for
// the page. For a clip or level, an empty address unloads instead of loading.
void Avm1Host::open_url(const UrlRequest& r) {
  if (r.load_variables) {
    load_variables(r);
    return;
  }
  int level = level_target(r.target);
  if (r.load_into_target || level >= 0) {
    Object* clip = r.load_into_target ? r.target_object : nullptr;
    if (r.load_into_target && !clip && level < 0) {
      stage_.warn("loadMovie: no clip at " + r.target);
      return;
    }
    if (r.url.empty()) unload_movie(clip, level);
    else load_movie(variables_request(r), clip, level, nullptr);
    return;
  }
  display::LoadRequest sent = variables_request(r);
  if (!sent.body.empty()) {
    // A page address cannot be opened with a body from here: the variables
    // would be lost silently.
    stage_.warn("not supported yet: getURL with POST variables (sent as GET)");
    sent = variables_request(UrlRequest{r.url, r.target, UrlMethod::Get, false, false, r.variables, nullptr});
  }
  if (!stage_.navigate(sent.url, r.target)) stage_.warn("address not opened (the page's options forbid it): " + r.url);
}

// loadVariables / loadVariablesNum: the variables land on the target clip
// (when it still exists), which then hears onData.
void Avm1Host::load_variables(const UrlRequest& r) {
  display::MovieClip* clip = as_clip(Value::object(r.target_object));
  if (!clip) {
    stage_.warn("loadVariables: no clip at " + r.target);
    return;
  }
  start_script_load(*machine_, r.target_object, variables_request(r),
                    [](Machine& m, Object* target, const display::LoadResult& result) {
                      // The target is tested again because its clip may have gone while the load
                      // was under way. The variables are set before onData is called, so that the
                      // handler can read them.
                      if (!result.ok() || !as_clip(Value::object(target))) return;
                      decode_into(m, target, std::string(result.body.begin(), result.body.end()));
                      m.call_method(target, "onData", nullptr, 0);
                    });
}

void Avm1Host::stop_sounds() {
  stage_.sounds().stop_owned(nullptr);
  // Clearing the list also means that report_sounds_complete finds none of these sounds, so no
  // onSoundComplete follows.
  playing_sounds.clear();
}

void Avm1Host::report_sounds_complete() {
  // The callbacks wait until the loop is over, because onSoundComplete may start another sound and
  // change playing_sounds during the walk.
  std::vector<Object*> done;
  for (size_t i = 0; i < playing_sounds.size();) {
    if (stage_.sounds().mixer().playing(playing_sounds[i].first)) {
      ++i;
      continue;
    }
    // A sound stopped by a script or a sync stop ends without the call.
    if (stage_.sounds().finished(playing_sounds[i].first)) done.push_back(playing_sounds[i].second);
    playing_sounds.erase(playing_sounds.begin() + long(i));
  }
  for (Object* sound : done) machine_->call_method(sound, "onSoundComplete", nullptr, 0);
}

void Avm1Host::toggle_quality() { high_quality = !high_quality; }

}  // namespace brelvin::avm1

namespace brelvin::display {

std::unique_ptr<ScriptHost> create_avm1_host(Stage& stage) {
  return std::make_unique<avm1::Avm1Host>(stage);
}

}  // namespace brelvin::display
