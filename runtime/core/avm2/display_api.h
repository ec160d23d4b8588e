// Script objects behind flash.events and flash.display: event dispatchers,
// and display objects that wrap the core's display list nodes.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "display/display_object.h"
#include "display/movie_clip.h"
#include "display/stage.h"
#include "machine.h"

namespace brelvin::avm2 {

struct Listener {
  Str* type;
  Value fn;
  bool capture;
  int priority;
};

struct Dispatcher : Object {
  std::vector<Listener> listeners;
  void trace(Machine& m) override {
    Object::trace(m);
    for (auto& l : listeners) {
      m.mark(l.type);
      m.mark(l.fn);
    }
  }
  bool listens(Str* type) const {
    for (auto& l : listeners)
      if (l.type == type) return true;
    return false;
  }
};

class DisplayHost;
struct SoundRegistry;

// The kind of fresh node a display class's script object takes.
enum class NodeKind { Clip, Shape, Text, Bitmap, Button, Video, None };

struct DisplayObj : Dispatcher {
  std::shared_ptr<display::DisplayObject> node;  // null for the Stage object
  Object* graphics = nullptr;
  DisplayHost* host = nullptr;
  bool ticking = false;  // has frame listeners: gets frame events off the list too
  std::map<uint32_t, Value> frame_scripts;  // frame (from 1) -> function
  ~DisplayObj() override;
  void trace(Machine& m) override {
    Dispatcher::trace(m);
    m.mark(graphics);
    for (auto& [f, v] : frame_scripts) m.mark(v);
  }
};

// Links a display node to its script object; the node owns it.
struct Link : display::ScriptBinding {
  DisplayObj* wrapper = nullptr;
};

void link_display_object(Machine& m, DisplayObj* w);

struct EventObj : Object {
  Str* type = nullptr;
  bool bubbles = false, cancelable = false;
  bool stop = false, stop_now = false, prevented = false;
  int phase = 2;
  Value target, current_target;
  void trace(Machine& m) override {
    Object::trace(m);
    m.mark(type);
    m.mark(target);
    m.mark(current_target);
  }
};

// What the display classes need from the embedding: the stage, and the
// wrappers of display objects.
class DisplayHost {
 public:
  virtual ~DisplayHost() = default;
  virtual display::Stage* stage() = 0;
  // The script object of a display node, made on first use.
  virtual Value wrapper(display::DisplayObject* node) = 0;
  virtual Value stage_object() = 0;
  // The display node a new script object of this class takes (a symbol's
  // instance, the root for the document class, or a fresh node of `kind`).
  virtual std::shared_ptr<display::DisplayObject> node_for(Class* cls, NodeKind kind) = 0;
  virtual void external_callback(const std::string& name, Value fn) = 0;
  // Display objects with frame listeners get frame events even when they are
  // not on the display list; the registration does not keep them alive.
  virtual void ticker(DisplayObj* object, bool add) = 0;
  // The definition SymbolClass binds to the class or its nearest base, or null.
  virtual const swf::Definition* symbol_definition(Class* cls) = 0;
  // The channels that play, made on first use and never collected.
  virtual SoundRegistry* sound_registry() = 0;
};

// Once a frame: channels that played to their end get soundComplete, and
// generated sounds are asked for what the mix will need before the next frame.
void run_sounds(Machine& m, SoundRegistry& registry);

DisplayHost* display_host(Machine& m);
// Dispatches an event object to target (capture, target, bubble phases for
// display objects); false when a listener prevented the default.
bool dispatch_event(Machine& m, Value target, EventObj* event);
EventObj* new_event(Machine& m, const char* cls, Str* type, bool bubbles);

}  // namespace brelvin::avm2
