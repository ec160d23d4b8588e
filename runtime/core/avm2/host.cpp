// The machine as the stage's script host: ABC blocks, symbol classes, the
// document class, frame scripts, events, timers and collection.
#include <algorithm>
#include <map>
#include <unordered_map>

#include "display/button.h"
#include "display/edit_text.h"
#include "display/leaf_objects.h"
#include "display/video_object.h"
#include "display/script_host.h"
#include "display_api.h"
#include "flash/media_objects.h"

namespace brelvin::avm2 {

namespace {

using display::DisplayObject;
using display::MovieClip;

// Joins one script machine to a stage. The stage calls in with ABC blocks, symbol bindings,
// frames, events and the end of each frame; scripts reach back through DisplayHost for nodes and
// wrappers. A node holds a Link to its script object and that object holds the node, so each side
// can find the other. Class names must be bound before the objects that use them appear, because
// object creation and the document class look them up in tables kept here. Constructors, listeners
// and frame scripts are entered through call_from_host.
class Avm2Host;

// The stage must outlive this object: the machine's callbacks hold a reference to it, and the
// destructor still walks its root.
class Avm2Host : public display::ScriptHost, public DisplayHost {
 public:
  explicit Avm2Host(display::Stage& stage) : stage_(stage), machine_(make_options(stage)) {
    machine_.embedder = static_cast<DisplayHost*>(this);
    machine_.embedded_bytes = [this](Class* k) { return embedded_bytes(k); };
    machine_.set_clock([this] { return stage_.now_ms(); });
    // Event dispatch and the sound pass are wrapped as native functions so that call_from_host can
    // enter them like script code. Both are added as roots because the Value fields of this class
    // are not seen by the collector.
    Function* f = machine_.native_function([](Machine& m, Value self, const Value* a, uint32_t) {
      dispatch_event(m, self, static_cast<EventObj*>(a[0].o));
      return Value();
    }, "dispatch");
    machine_.add_root(f);
    dispatch_fn_ = Value::object(f);
    Function* sounds = machine_.native_function([](Machine& m, Value self, const Value*, uint32_t) {
      run_sounds(m, *static_cast<SoundRegistry*>(self.o));
      return Value();
    }, "runSounds");
    machine_.add_root(sounds);
    run_sounds_fn_ = Value::object(sounds);
    // The collector calls this from trace_roots, so whatever trace_display marks counts as live in
    // that collection.
    machine_.trace_embedding = [this] { trace_display(); };
  }
  ~Avm2Host() override {
    // The nodes outlive the machine's objects: unlink them first.
    unlink(&stage_.root());
    // tickers_ is declared after machine_ and is therefore destroyed before it. The flags and the
    // list are cleared here, while both still exist, so no object is left marked as ticking when
    // the machine is torn down.
    for (DisplayObj* t : tickers_) t->ticking = false;
    tickers_.clear();
  }

  // Static because it runs while machine_ is still being initialised; the callbacks capture the
  // stage and not the unfinished host.
  static Options make_options(display::Stage& stage) {
    Options o;
    o.on_trace = [&stage](std::string_view line) { stage.trace(line); };
    o.on_error = [&stage](std::string_view line) { stage.script_error(line); };
    o.on_warning = [&stage](std::string_view line) { stage.warn(line); };
    o.budget = &stage.script_budget();
    o.memory = stage.memory_budget();
    return o;
  }

  // --- ScriptHost ---

  void load_abc(MovieClip&, ByteSpan abc, uint32_t flags, std::string_view) override {
    std::string error;
    // Bit 0 of the flags asks for lazy initialisation: flags of 1 or 3 set it, 2 does not.
    constexpr uint32_t kLazyInitialize = 1;
    if (machine_.load_abc(abc.data, abc.size, error, (flags & kLazyInitialize) != 0)) return;
    // A block the machine refused is reported to the stage apart from one that failed to load; the
    // same error text serves both.
    if (machine_.last_load_refused()) stage_.script_refused("ABC: " + error);
    else stage_.script_error("ABC: " + error);
  }

  void bind_symbol(MovieClip& root, uint16_t id, std::string_view name) override {
    // Id 0 names the class of a movie's root. The stage's own root has its name kept for
    // make_document, a loaded movie's root joins a queue for make_loaded_document, and any other
    // id ties the class name to a symbol that node_for can instantiate.
    if (id == 0 && &root == &stage_.root()) document_class_ = std::string(name);
    else if (id == 0) pending_documents_.emplace_back(root.weak_from_this(), std::string(name));
    else symbols_[std::string(name)] = Symbol{root.movie_ptr(), id};
    // The movie is part of the key because ids are only unique within one movie: two movies may
    // each have a symbol 5.
    by_id_[{&root.movie(), id}] = std::string(name);
  }

  void run_frame_script(MovieClip& clip, uint32_t frame) override {
    // Frame scripts are stored on the wrapper, so a clip without one has none to run and no
    // wrapper is made for it.
    DisplayObj* w = linked(&clip);
    if (!w) return;
    auto it = w->frame_scripts.find(frame);
    if (it == w->frame_scripts.end()) return;
    machine_.allow_collection_in_next_call();
    machine_.call_from_host(it->second, Value::object(w), nullptr, 0);
  }

  void object_created(DisplayObject& object) override {
    auto it = by_id_.find({&movie_of(object), object.character_id()});
    // by_id_ also holds document classes under id 0, so that id is turned away here; roots get
    // their class from make_document or make_loaded_document instead.
    if (it == by_id_.end() || object.character_id() == 0) return;
    Class* cls = machine_.find_class(it->second);
    if (!cls) return;
    construct_for(object.shared_from_this(), cls);
  }

  void object_removed(DisplayObject&) override {}

  void dispatch(DisplayObject& target, display::Event event, const display::EventInfo& info) override {
    // Document classes are built before the event itself is sent, so a frameConstructed listener
    // that the constructor adds to its own object already hears this one.
    if (event == display::Event::FrameConstructed) {
      if (&target == &stage_.root() && !document_made_) make_document();
      else if (!pending_documents_.empty()) make_loaded_document(target);
    }
    const char* type = nullptr;
    bool mouse = false, broadcast = false;
    switch (event) {
      case display::Event::EnterFrame: type = "enterFrame"; broadcast = true; break;
      case display::Event::FrameConstructed: type = "frameConstructed"; broadcast = true; break;
      case display::Event::ExitFrame: type = "exitFrame"; broadcast = true; break;
      case display::Event::MouseDown: type = "mouseDown"; mouse = true; break;
      case display::Event::MouseUp: type = "mouseUp"; mouse = true; break;
      case display::Event::MouseMove: type = "mouseMove"; mouse = true; break;
      case display::Event::RollOver: type = "mouseOver"; mouse = true; break;
      case display::Event::RollOut: type = "mouseOut"; mouse = true; break;
      case display::Event::Release: type = "click"; mouse = true; break;
      case display::Event::KeyDown: type = "keyDown"; break;
      case display::Event::KeyUp: type = "keyUp"; break;
      default: return;
    }
    Str* name = machine_.intern(type);
    if (broadcast && &target == &stage_.root()) {
      // Objects off the list with frame listeners hear frame events too;
      // on the list they get theirs from the stage's walk.
      std::vector<DisplayObj*> off;
      // The listeners are picked before any of them runs, since a handler may add or remove
      // tickers and so upset a walk over tickers_ itself.
      for (DisplayObj* t : tickers_)
        if (t->node && !on_list(t->node.get()) && t->listens(name)) off.push_back(t);
      // An earlier handler may have taken this object off the list, so the pointer is used only if
      // tickers_ still holds it.
      for (DisplayObj* t : off)
        if (std::find(tickers_.begin(), tickers_.end(), t) != tickers_.end())
          fire(Value::object(t), name, false, "flash.events.Event", info, false);
    }
    if (broadcast) {
      // Broadcast events go to listeners only; no wrapper is made for them.
      DisplayObj* w = linked(&target);
      // Without a listener no event object is made, which keeps a frame cheap for the many nodes
      // that listen to nothing. The stage object has no turn of its own in this walk: it is served
      // on the root's turn, whether or not the root listens.
      if (!w || !w->listens(name)) {
        if (&target == &stage_.root() && stage_object_ && static_cast<Dispatcher*>(stage_object_)->listens(name))
          fire(Value::object(stage_object_), name, false, "flash.events.Event", info, mouse);
        return;
      }
      fire(Value::object(w), name, false, "flash.events.Event", info, mouse);
      // When both listen, the root hears the event before the stage object.
      if (&target == &stage_.root() && stage_object_ && static_cast<Dispatcher*>(stage_object_)->listens(name))
        fire(Value::object(stage_object_), name, false, "flash.events.Event", info, mouse);
      return;
    }
    if (event == display::Event::KeyDown || event == display::Event::KeyUp) {
      // Key events go to the stage object whatever target the stage passed in.
      fire(stage_object(), name, true, "flash.events.KeyboardEvent", info, false);
      return;
    }
    mouse_event(event, info);
  }

  // Mouse events follow the display list's own rules: the target is the
  // deepest interactive object under the pointer (a sprite whose drawing or
  // children are hit), else the stage; a click is a press and a release on
  // one target; over/out follow the pointer.
  void mouse_event(display::Event event, const display::EventInfo& info) {
    // Over, out and click are worked out below from moves, presses and releases, so the display
    // list's own RollOver, RollOut and Release stop here; passing them on would send scripts the
    // same change twice.
    if (event != display::Event::MouseDown && event != display::Event::MouseUp && event != display::Event::MouseMove) return;
    // Pixels become twips, 20 to the pixel: (10, 5) is tested as (200, 100).
    Point p{static_cast<float>(info.stage_x * 20), static_cast<float>(info.stage_y * 20)};
    DisplayObject* hit = pick(&stage_.root(), p);
    Value target = hit ? wrapper(hit) : stage_object();
    auto m = [&](const char* type, bool bubbles, Value at) {
      fire(at, machine_.intern(type), bubbles, "flash.events.MouseEvent", info, true);
    };
    if (event == display::Event::MouseMove) {
      // Going from A to B sends mouseOut and rollOut to A, mouseOver and rollOver to B, then
      // mouseMove to B. Moving on within B sends mouseMove alone. On the very first move hovered_
      // is undefined, so nothing gets an out event.
      if (!machine_.strict_equals(target, hovered_)) {
        Value before = hovered_;
        hovered_ = target;
        if (before.is_object()) {
          m("mouseOut", true, before);
          m("rollOut", false, before);
        }
        m("mouseOver", true, target);
        m("rollOver", false, target);
      }
      m("mouseMove", true, target);
    } else if (event == display::Event::MouseDown) {
      pressed_ = target;
      m("mouseDown", true, target);
    } else {
      m("mouseUp", true, target);
      // A press on A released over B gives only mouseUp. pressed_ is cleared afterwards, so a
      // second release without a press cannot click.
      if (machine_.strict_equals(target, pressed_)) m("click", true, target);
      pressed_ = Value();
    }
  }

  // A stored flag of a display object's script side (mouseEnabled,
  // mouseChildren); true when never set.
  bool flag(DisplayObject* node, const char* name) {
    DisplayObj* w = linked(node);
    if (!w) return true;
    // The flag is a dynamic property whose name starts with U+0001, which keeps it apart from a
    // property called plainly mouseEnabled. The key has to be interned because PropMap compares
    // key pointers, not text.
    Value* v = w->dyn.find(machine_.intern(std::u16string(1, u'\x01') + utf8_to_utf16(name)));
    return !v || machine_.to_boolean(*v);
  }

  DisplayObject* pick(DisplayObject* node, Point stage_twips) {
    if (!node->visible()) return nullptr;
    if (node->kind() == display::ObjectKind::MovieClip) {
      auto* clip = static_cast<MovieClip*>(node);
      bool children = flag(clip, "mouseChildren");
      // Children are tried from the last index down, so where two overlap the later one wins.
      for (size_t i = clip->num_children(); i-- > 0;) {
        DisplayObject* c = clip->child_at(i);
        // A child with a clip depth is a mask for other layers and cannot be a mouse target.
        if (!c || c->clip_depth() > 0) continue;
        if (DisplayObject* hit = pick(c, stage_twips)) {
          // Shapes, static text and bitmaps hand the mouse to their container,
          // and so do children of a container that keeps the mouse to itself.
          bool interactive = hit->kind() == display::ObjectKind::MovieClip || hit->kind() == display::ObjectKind::EditText ||
                             hit->kind() == display::ObjectKind::Button;
          // When the clip should take the hit but has mouseEnabled off, its search ends with null
          // and its lower children are not tried; the parent's loop then goes on to the next
          // sibling.
          if (!children || !interactive) return flag(clip, "mouseEnabled") ? clip : nullptr;
          return hit;
        }
      }
      // No child took the point, so the clip's own hit test decides, in the clip's local
      // coordinates.
      if (!flag(clip, "mouseEnabled")) return nullptr;
      return clip->hit_test(clip->global_to_local(stage_twips)) ? clip : nullptr;
    }
    if (node->kind() == display::ObjectKind::EditText && !flag(node, "mouseEnabled")) return nullptr;
    return node->hit_test(node->global_to_local(stage_twips)) ? node : nullptr;
  }

  void end_of_frame(double now_ms) override {
    // Timers run first, then the sound pass, and collection comes last, when the scripts of both
    // have returned and what they dropped can go at once. collect_if_grown does nothing until the
    // heap passes its threshold or a collection is due.
    machine_.run_timers(now_ms);
    if (sound_registry_) machine_.call_from_host(run_sounds_fn_, Value::object(sound_registry_), nullptr, 0);
    machine_.collect_if_grown();
  }

  // Display objects on the list keep their script objects alive, inside
  // scripts and between frames.
  void trace_display() {
    // Everything the host holds for scripts outside the machine's roots must be marked here. The
    // sound registry and the two native functions are absent because add_root already covers them.
    keep(&stage_.root());
    if (stage_object_) machine_.mark(stage_object_);
    machine_.mark(hovered_);
    machine_.mark(pressed_);
    for (auto& [name, fn] : callbacks_) machine_.mark(fn);
  }

  bool call_external(std::string_view name, const std::vector<display::ExternalValue>& args,
                     display::ExternalValue& result) override {
    auto it = callbacks_.find(std::string(name));
    // False means that no callback has this name; once one is found the answer is true, even if it
    // returns undefined.
    if (it == callbacks_.end()) return false;
    std::vector<Value> values;
    for (auto& a : args) {
      switch (a.kind) {
        case display::ExternalValue::Kind::Null: values.push_back(Value::null()); break;
        case display::ExternalValue::Kind::Boolean: values.push_back(Value::boolean(a.boolean)); break;
        case display::ExternalValue::Kind::Number: values.push_back(Value::number(a.number)); break;
        case display::ExternalValue::Kind::String: values.push_back(Value::string(machine_.str(std::string_view(a.string)))); break;
        // Any other kind of argument arrives in the script as undefined.
        default: values.push_back(Value());
      }
    }
    Value r = machine_.call_from_host(it->second, Value::null(), values.data(), static_cast<uint32_t>(values.size()));
    result = display::ExternalValue{};
    switch (r.kind) {
      case Kind::Null: result.kind = display::ExternalValue::Kind::Null; break;
      case Kind::Boolean: result.kind = display::ExternalValue::Kind::Boolean; result.boolean = r.b; break;
      case Kind::Int: case Kind::Number: result.kind = display::ExternalValue::Kind::Number; result.number = r.as_double(); break;
      // An object is passed back as its string form. Undefined matches no case and leaves the
      // result at its default.
      case Kind::String: case Kind::Object: result.kind = display::ExternalValue::Kind::String; result.string = machine_.to_utf8(r); break;
      default: break;
    }
    return true;
  }

  // --- DisplayHost ---

  display::Stage* stage() override { return &stage_; }

  // Gives the node's existing script object or makes one now, so scripts meet the same object each
  // time they reach the node. Kinds without a case in the switch become a MovieClip.
  Value wrapper(DisplayObject* node) override {
    if (!node) return Value::null();
    if (DisplayObj* w = linked(node)) return Value::object(w);
    const char* cls = "flash.display.MovieClip";
    switch (node->kind()) {
      case display::ObjectKind::Shape: cls = "flash.display.Shape"; break;
      case display::ObjectKind::MorphShape: cls = "flash.display.MorphShape"; break;
      case display::ObjectKind::Bitmap: cls = "flash.display.Bitmap"; break;
      case display::ObjectKind::StaticText: cls = "flash.text.StaticText"; break;
      case display::ObjectKind::EditText: cls = "flash.text.TextField"; break;
      case display::ObjectKind::Button: cls = "flash.display.SimpleButton"; break;
      case display::ObjectKind::Video: cls = "flash.media.Video"; break;
      default: break;
    }
    // An ActionScript 1/2 movie a Loader loaded.
    if (node->kind() == display::ObjectKind::MovieClip) {
      auto* clip = static_cast<MovieClip*>(node);
      if (clip->is_movie_root() && !clip->movie().is_as3()) cls = "flash.display.AVM1Movie";
    }
    // pending_ carries the node through instantiate to node_for, which uses it in place of making
    // a new one. The reset afterwards matters if nothing took it: the next object a script creates
    // would otherwise receive this node.
    pending_ = node->shared_from_this();
    Object* o = machine_.instantiate(machine_.find_class(cls));
    pending_.reset();
    return Value::object(o);
  }

  Value stage_object() override {
    // Made on first request and then kept alive by trace_display, so later calls return the same
    // object.
    if (!stage_object_) {
      Class* c = machine_.find_class("flash.display.Stage");
      stage_object_ = static_cast<DisplayObj*>(machine_.instantiate(c));
    }
    return Value::object(stage_object_);
  }

  std::shared_ptr<DisplayObject> node_for(Class* cls, NodeKind kind) override {
    std::shared_ptr<DisplayObject> node;
    if (pending_) {
      // Moving the node out empties pending_ at once, so a further display object created during
      // this construction gets a node of its own.
      node = std::move(pending_);
    } else {
      // With no node waiting, the nearest class up the base chain that is bound to a symbol
      // supplies the content: if B extends A and only A is bound, a new B is built from A's
      // symbol.
      for (Class* k = cls; k && !node; k = k->base) {
        auto it = symbols_.find(class_name(k));
        if (it != symbols_.end()) node = stage_.instantiate(it->second.movie, it->second.id);
      }
      // No class in the chain has a symbol, so an empty node of the requested kind is made and
      // attached to the stage.
      if (!node) {
        switch (kind) {
          case NodeKind::Shape: node = std::make_shared<display::ShapeObject>(nullptr); break;
          case NodeKind::Text: node = std::make_shared<display::EditText>(nullptr); break;
          case NodeKind::Bitmap: node = std::make_shared<display::BitmapObject>(nullptr); break;
          case NodeKind::Button: node = std::make_shared<display::Button>(); break;
          case NodeKind::Video: node = std::make_shared<display::VideoObject>(320, 240); break;
          default: node = std::make_shared<MovieClip>(stage_.root().movie_ptr(), nullptr); break;
        }
        node->set_stage(&stage_);
      }
    }
    return node;
  }

  // A second registration under the same name replaces the first. trace_display marks the stored
  // functions, which may have no other reference.
  void external_callback(const std::string& name, Value fn) override { callbacks_[name] = fn; }

  const swf::Definition* symbol_definition(Class* cls) override {
    // A subclass without a symbol of its own inherits the definition of its nearest bound base, in
    // the same way as node_for; embedded_bytes looks at the class alone.
    for (Class* k = cls; k; k = k->base) {
      auto it = symbols_.find(class_name(k));
      if (it != symbols_.end()) return it->second.movie->find(it->second.id);
    }
    return nullptr;
  }

  // Created on first use; until then end_of_frame skips the sound pass.
  SoundRegistry* sound_registry() override {
    if (!sound_registry_) {
      sound_registry_ = machine_.alloc<SoundRegistry>();
      machine_.add_root(sound_registry_);
    }
    return sound_registry_;
  }

  // The list neither owns its objects nor marks them for the collector, so an object has to be
  // taken off before it is destroyed. Removal keeps the order of the rest.
  void ticker(DisplayObj* object, bool add) override {
    if (add) tickers_.push_back(object);
    else tickers_.erase(std::remove(tickers_.begin(), tickers_.end(), object), tickers_.end());
  }

  // Climbs to the topmost parent. A detached subtree ends at its own top, which is not the stage's
  // root, so everything within it counts as off the list.
  bool on_list(DisplayObject* node) {
    while (node->parent()) node = node->parent();
    return node == &stage_.root();
  }

  // Called by the allocator once the node is known: links node and wrapper.
  void link(DisplayObj* w) {
    // An object without a node has nothing to link. Otherwise the node owns the Link, while the
    // Link's pointer to the wrapper is a plain one; for nodes on the display list, keep marks the
    // wrapper so that pointer stays good.
    if (!w->node) return;
    auto l = std::make_unique<Link>();
    l->wrapper = w;
    w->node->script = std::move(l);
  }

 private:
  // The span is empty when the class has no symbol or when its symbol is something other than
  // binary data.
  ByteSpan embedded_bytes(Class* k) {
    auto it = symbols_.find(class_name(k));
    if (it == symbols_.end()) return {};
    const swf::Definition* def = it->second.movie->find(it->second.id);
    if (!def || def->kind != swf::DefKind::BinaryData) return {};
    return static_cast<const swf::BinaryDataDef*>(def)->data;
  }

  // Builds the key used in symbols_: class Hero in package game reads as game.Hero, and in the
  // unnamed package as Hero. It has to match the text that bind_symbol stored.
  std::string class_name(Class* k) {
    std::string n = utf16_to_utf8(k->name->text());
    if (k->ns && !k->ns->uri->text().empty()) n = utf16_to_utf8(k->ns->uri->text()) + "." + n;
    return n;
  }

  DisplayObj* linked(DisplayObject* node) {
    // The cast gives null both for a node without script data and for one whose data is not a
    // Link.
    auto* l = dynamic_cast<Link*>(node->script.get());
    return l ? l->wrapper : nullptr;
  }

  void unlink(DisplayObject* node) {
    // The wrapper is reached through the Link, so it must let go of the node before the Link is
    // destroyed on the next line.
    if (auto* l = dynamic_cast<Link*>(node->script.get())) l->wrapper->node.reset();
    node->script.reset();
    if (node->kind() == display::ObjectKind::MovieClip) {
      auto* c = static_cast<MovieClip*>(node);
      for (size_t i = 0; i < c->num_children(); ++i) unlink(c->child_at(i));
    }
  }

  // A node without a wrapper is passed over, but its children are still visited, since a child can
  // have one when its parent has none.
  void keep(DisplayObject* node) {
    if (DisplayObj* w = linked(node)) machine_.mark(w);
    if (node->kind() == display::ObjectKind::MovieClip) {
      auto* c = static_cast<MovieClip*>(node);
      for (size_t i = 0; i < c->num_children(); ++i) keep(c->child_at(i));
    }
  }

  // Constructs cls around an existing node (a symbol placed by a timeline,
  // or the root for the document class).
  void construct_for(std::shared_ptr<DisplayObject> node, Class* cls) {
    // A movie may bind a symbol or its root to any class; only a display
    // object class can stand for a display object.
    if (!machine_.is_subclass(cls, machine_.find_class("flash.display.DisplayObject"))) {
      stage_.warn(class_name(cls) + " is not a display object class; its symbol is left without it");
      return;
    }
    // node_for will take this node, so the class is built around the object already placed and its
    // symbol is not instantiated a second time.
    pending_ = node;
    Object* o = machine_.instantiate(cls);
    pending_.reset();
    Value v = Value::object(o);
    // Named children placed by the timeline fill the class's variables of
    // the same name before the constructor runs.
    if (node->kind() == display::ObjectKind::MovieClip) {
      auto* c = static_cast<MovieClip*>(node.get());
      for (size_t i = 0; i < c->num_children(); ++i) {
        DisplayObject* child = c->child_at(i);
        if (child->name().empty()) continue;
        Name nm = machine_.public_name(machine_.intern(child->name()));
        // Only a declared variable is filled; a method or accessor of the same name is left alone.
        // A child that has no script object yet gets one here.
        if (const Binding* b = o->traits->find(nm); b && b->kind == BindKind::Slot) o->slots[b->slot] = wrapper(child);
      }
    }
    // The same link from the other side: an object built after its parent puts itself into the
    // parent's variable. If the parent has no wrapper yet, this is skipped, and the loop above
    // does the work when the parent is constructed.
    if (DisplayObject* parent = node->parent(); parent && !node->name().empty()) {
      if (DisplayObj* pw = linked(parent)) {
        Name nm = machine_.public_name(machine_.intern(node->name()));
        if (const Binding* b = pw->traits->find(nm); b && b->kind == BindKind::Slot) pw->slots[b->slot] = v;
      }
    }
    if (cls->iinit) {
      // The new object may have no other reference that the collector can see, so it is rooted
      // until its constructor returns. A class without iinit needs no call and stays as
      // instantiated.
      machine_.extra_roots.push_back(v);
      machine_.allow_collection_in_next_call();
      Value r = machine_.call_from_host(Value::object(machine_.bind_method(cls->iinit, v)), v, nullptr, 0);
      (void)r;
      machine_.extra_roots.pop_back();
    }
  }

  // The movie that defines a placed object: a clip's own, else its parent's.
  const swf::Movie& movie_of(DisplayObject& object) {
    if (object.kind() == display::ObjectKind::MovieClip) return static_cast<MovieClip&>(object).movie();
    if (MovieClip* parent = object.parent()) return parent->movie();
    // An object that is neither a clip nor inside one is looked up in the stage's main movie.
    return stage_.movie();
  }

  // A loaded movie's root gets its document class once its first frame is built.
  void make_loaded_document(DisplayObject& target) {
    for (size_t i = 0; i < pending_documents_.size(); ++i) {
      auto root = pending_documents_[i].first.lock();
      // Only a living root other than the target is skipped. An entry whose root is gone passes
      // this test, is erased below, and ends the call.
      if (root && root.get() != &target) continue;
      std::string name = pending_documents_[i].second;
      // Erased before the constructor runs, because that code may bring in further documents and
      // change the queue; the entry cannot be met twice either.
      pending_documents_.erase(pending_documents_.begin() + long(i));
      if (!root) return;
      Class* cls = machine_.find_class(name);
      if (!cls) {
        stage_.warn("document class " + name + " is not defined");
        return;
      }
      construct_for(root, cls);
      return;
    }
  }

  void make_document() {
    // Set before anything can fail or run, so a missing class is reported once and events raised
    // by the constructor do not start a second document.
    document_made_ = true;
    if (document_class_.empty()) return;
    Class* cls = machine_.find_class(document_class_);
    if (!cls) {
      stage_.warn("document class " + document_class_ + " is not defined");
      return;
    }
    construct_for(stage_.root().shared_from_this(), cls);
  }

  void fire(Value target, Str* type, bool bubbles, const char* cls, const display::EventInfo& info, bool mouse) {
    if (!target.is_object()) return;
    EventObj* e = new_event(machine_, cls, type, bubbles);
    Value ev = Value::object(e);
    if (mouse) {
      machine_.set_public(ev, "stageX", Value::number(info.stage_x));
      machine_.set_public(ev, "stageY", Value::number(info.stage_y));
      // Only a target with a display node has local coordinates; for others localX and localY are
      // not set here.
      if (DisplayObj* d = dynamic_cast<DisplayObj*>(target.o); d && d->node) {
        // The point goes in and comes back in twips. For an object shifted right by 10 pixels, a
        // stage x of 15 goes in as 300, comes back as 100, and gives a localX of 5.
        Point p = d->node->global_to_local(Point{static_cast<float>(info.stage_x * 20), static_cast<float>(info.stage_y * 20)});
        machine_.set_public(ev, "localX", Value::number(p.x / 20.0));
        machine_.set_public(ev, "localY", Value::number(p.y / 20.0));
      }
    } else if (std::string_view(cls) == "flash.events.KeyboardEvent") {
      machine_.set_public(ev, "keyCode", Value::integer(static_cast<int32_t>(info.key_code)));
      machine_.set_public(ev, "charCode", Value::integer(static_cast<int32_t>(info.char_code)));
    }
    // Event and target may be held only by C++ variables here, so both are rooted for as long as
    // the listeners run.
    machine_.extra_roots.push_back(ev);
    machine_.extra_roots.push_back(target);
    // Through call_from_host so listeners get a time budget.
    machine_.call_from_host(dispatch_fn_, target, &ev, 1);
    // Drops the two values pushed above. A nested fire removes its own pair before it returns, so
    // the last two are these again.
    machine_.extra_roots.resize(machine_.extra_roots.size() - 2);
  }

  display::Stage& stage_;
  Machine machine_;
  std::string document_class_;
  bool document_made_ = false;
  // A class's symbol, in the movie that binds it.
  struct Symbol {
    // Shared ownership keeps the movie loaded for as long as a class may still be instantiated
    // from it.
    std::shared_ptr<const swf::Movie> movie;
    uint16_t id = 0;
  };
  std::unordered_map<std::string, Symbol> symbols_;
  // The movie pointer serves only as part of the key and is not followed, so this table does not
  // keep a movie alive.
  std::map<std::pair<const swf::Movie*, uint16_t>, std::string> by_id_;
  // Weak, so a root that waits for its document class can still be unloaded.
  std::vector<std::pair<std::weak_ptr<DisplayObject>, std::string>> pending_documents_;
  std::unordered_map<std::string, Value> callbacks_;
  std::shared_ptr<DisplayObject> pending_;
  DisplayObj* stage_object_ = nullptr;
  Value dispatch_fn_;
  Value run_sounds_fn_;
  SoundRegistry* sound_registry_ = nullptr;
  Value hovered_, pressed_;  // AS3 mouse targets between events (rooted below)
  std::vector<DisplayObj*> tickers_;  // in the order they started listening
};

}  // namespace

void link_display_object(Machine& m, DisplayObj* w) {
  // The cast gives null when the machine is embedded by some other kind of host, and the object
  // then stays unlinked.
  if (auto* h = dynamic_cast<Avm2Host*>(display_host(m))) h->link(w);
}

}  // namespace brelvin::avm2

namespace brelvin::display {

// The caller owns the host and sees only the ScriptHost interface; the class itself cannot be
// named outside this source file.
std::unique_ptr<ScriptHost> create_avm2_host(Stage& stage) { return std::make_unique<avm2::Avm2Host>(stage); }

}  // namespace brelvin::display
