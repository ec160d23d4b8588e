// The seam between the display list and a script machine. The stage calls a
// ScriptHost for everything scripted in a movie; a script machine reaches the
// display list through Stage (display/stage.h) and the display object classes.
// Every method has a do-nothing default, so a movie plays its timeline even
// with no script machine linked.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace brelvin::display {

class DisplayObject;
class MovieClip;
class Button;
class Stage;

// Events the stage raises; a script machine maps them to its own names
// (onEnterFrame / Event.ENTER_FRAME, onPress / MouseEvent.MOUSE_DOWN …).
enum class Event : uint8_t {
  EnterFrame,        // every frame, before the timelines advance
  FrameConstructed,  // after the timelines advanced and new children exist
  ExitFrame,         // after frame scripts ran
  Load,              // an object was placed and its first frame built
  Unload,            // an object left the display list
  MouseDown,
  MouseUp,
  MouseMove,
  RollOver,
  RollOut,
  Press,           // down on this object
  Release,         // up on the object that was pressed
  ReleaseOutside,  // up elsewhere after a press on this object
  DragOver,
  DragOut,
  KeyDown,
  KeyUp,
};

struct EventInfo {
  double stage_x = 0, stage_y = 0;  // pixels
  uint32_t key_code = 0;            // key events
  uint32_t char_code = 0;
};

// A value crossing to and from page script (ExternalInterface).
struct ExternalValue {
  enum class Kind : uint8_t { Undefined, Null, Boolean, Number, String };
  Kind kind = Kind::Undefined;
  bool boolean = false;
  double number = 0;
  std::string string;
};

class ScriptHost {
 public:
  virtual ~ScriptHost() = default;

  // --- ActionScript 1/2 ---
  // A frame's DoAction, run after that frame's display list changes, in tag order.
  virtual void run_frame_actions(MovieClip& clip, ByteSpan actions) {}
  // DoInitAction for a sprite, run once, before the frame's DoAction blocks.
  virtual void run_init_actions(MovieClip& root, uint16_t sprite_id, ByteSpan actions) {}
  // A button's condition actions whose condition bits matched a transition.
  virtual void run_button_actions(Button& button, ByteSpan actions) {}

  // --- ActionScript 3 ---
  // DoABC blocks in file order, each before the frame that contains it
  // runs; root is the main timeline of the movie they come from (the
  // stage's root, or a movie a Loader loaded).
  virtual void load_abc(MovieClip& root, ByteSpan abc, uint32_t flags, std::string_view name) {}
  // SymbolClass: id 0 is the document class of root's movie.
  virtual void bind_symbol(MovieClip& root, uint16_t character_id, std::string_view class_name) {}
  // A clip entered a frame; frame scripts (addFrameScript) of that frame run here.
  virtual void run_frame_script(MovieClip& clip, uint32_t frame) {}

  // --- both ---
  // An object was made by a timeline or by instantiate(): construct its
  // script object (class instance, onClipEvent(initialize)).
  virtual void object_created(DisplayObject& object) {}
  // The object left the display list.
  virtual void object_removed(DisplayObject& object) {}
  // An event for one object; broadcast events (EnterFrame …) come once per object.
  virtual void dispatch(DisplayObject& target, Event event, const EventInfo& info) {}
  // Once per frame after everything else: timers, intervals, collection.
  virtual void end_of_frame(double now_ms) {}

  // Page script calls a callback the movie registered; false when none.
  virtual bool call_external(std::string_view name, const std::vector<ExternalValue>& args,
                             ExternalValue& result) {
    return false;
  }
};

// Provided by the script machine libraries (brelvin_avm1, brelvin_avm2).
// Programs choose what is linked through display/script_machines.h.
std::unique_ptr<ScriptHost> create_avm1_host(Stage& stage);
std::unique_ptr<ScriptHost> create_avm2_host(Stage& stage);

}  // namespace brelvin::display
