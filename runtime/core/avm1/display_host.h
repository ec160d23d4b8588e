// The machine under a movie: implements the display side's ScriptHost (the
// timeline hands it action blocks and events) and the machine's
// DisplayBridge (scripts reach back to clips), and wraps display objects in
// script objects.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "avm1/display_bridge.h"
#include "avm1/machine.h"
#include "display/edit_text.h"
#include "display/movie_clip.h"
#include "display/script_host.h"
#include "display/stage.h"

namespace brelvin::avm1 {

class Avm1Host;

// Script depths sit this far below the display list's depths: timeline depth
// 1 is script depth -16383.
constexpr int kDepthOffset = 16384;

// onClipEvent flag bits as the placement records store them.
enum ClipEventBit : uint32_t {
  kClipLoad = 1u << 0, kClipEnterFrame = 1u << 1, kClipUnload = 1u << 2,
  kClipMouseMove = 1u << 3, kClipMouseDown = 1u << 4, kClipMouseUp = 1u << 5,
  kClipKeyDown = 1u << 6, kClipKeyUp = 1u << 7, kClipData = 1u << 8,
  kClipInitialize = 1u << 9, kClipPress = 1u << 10, kClipRelease = 1u << 11,
  kClipReleaseOutside = 1u << 12, kClipRollOver = 1u << 13, kClipRollOut = 1u << 14,
  kClipDragOver = 1u << 15, kClipDragOut = 1u << 16, kClipKeyPress = 1u << 17,
  kClipConstruct = 1u << 18,
};

// The script half of a display object: movie clips, buttons and text
// fields. It follows its object weakly: once the object has left the display
// list the wrapper reads as an empty clip.
class DisplayObjectRef final : public Object {
 public:
  DisplayObjectRef(Object* proto, Avm1Host* host, display::DisplayObject& obj);
  Class cls() const override { return cls_; }
  display::DisplayObject* object() const { return obj_.lock().get(); }
  display::MovieClip* clip() const;
  display::EditText* text() const;

  bool get_special(Machine& m, std::string_view name, Value& out) override;
  bool set_special(Machine& m, std::string_view name, const Value& v) override;
  bool get_late(Machine& m, std::string_view name, Value& out) override;
  void special_keys(Machine& m, std::vector<Str*>& out) override;
  bool default_text(Machine& m, std::string& out) override;

  bool loaded = false;  // onLoad ran

 private:
  Avm1Host* host_;
  std::weak_ptr<display::DisplayObject> obj_;
  Class cls_;
};

class Avm1Host final : public display::ScriptHost, public DisplayBridge {
 public:
  explicit Avm1Host(display::Stage& stage);
  ~Avm1Host() override;

  Machine& machine() { return *machine_; }
  display::Stage& stage() { return stage_; }
  // The script object of a display object (made on first use).
  Object* wrap(display::DisplayObject* obj);
  static DisplayObjectRef* as_ref(const Value& v);
  static display::MovieClip* as_clip(const Value& v);
  std::string dot_path(display::DisplayObject* obj);
  std::string slash_path(display::DisplayObject* obj);
  // _url: the address of the movie the object belongs to.
  std::string url_of(display::DisplayObject* obj);

  // --- loading movies and pictures (movie_loads.cpp) ---
  // Loads into a clip (the clip's wrapper), or into level n when clip is
  // null; loader, a MovieClipLoader or null, hears onLoadStart, onLoadProgress,
  // onLoadComplete and onLoadInit, or onLoadError. A new load into the same
  // place replaces one still running.
  void load_movie(display::LoadRequest request, Object* clip, int level, Object* loader);
  // Empties a clip, or removes level n (level 0 is emptied).
  void unload_movie(Object* clip, int level);
  // Bytes of a load running into the clip; false when none runs.
  bool load_progress(Object* clip, uint64_t& loaded, int64_t& total) const;

  // Key state for Key.isDown / getCode / getAscii.
  bool key_is_down(uint32_t code) const { return keys_down_.count(code) > 0; }
  uint32_t last_key = 0, last_ascii = 0;
  // ExternalInterface.addCallback: name -> (instance, function).
  std::map<std::string, std::pair<Value, Value>> callbacks;
  // Text fields bound to a variable, refreshed every frame.
  std::vector<std::weak_ptr<display::DisplayObject>> bound_fields;
  bool high_quality = true;  // ToggleQuality; read back through _quality
  Object* key_object = nullptr;
  Object* mouse_object = nullptr;
  Object* stage_object = nullptr;
  // Sound objects with a voice playing, for onSoundComplete.
  std::vector<std::pair<media::VoiceId, Object*>> playing_sounds;
  std::weak_ptr<display::DisplayObject> dragged;
  std::weak_ptr<display::DisplayObject> focus;  // Selection's text field
  bool drag_lock = false, drag_constrained = false;
  double drag_rect[4] = {0, 0, 0, 0};
  double drag_dx = 0, drag_dy = 0;

  // --- display::ScriptHost ---
  void run_frame_actions(display::MovieClip& clip, ByteSpan actions) override;
  void run_init_actions(display::MovieClip& root, uint16_t sprite_id, ByteSpan actions) override;
  void run_button_actions(display::Button& button, ByteSpan actions) override;
  void object_created(display::DisplayObject& object) override;
  void object_removed(display::DisplayObject& object) override;
  void dispatch(display::DisplayObject& target, display::Event event,
                const display::EventInfo& info) override;
  void end_of_frame(double now_ms) override;
  bool call_external(std::string_view name, const std::vector<display::ExternalValue>& args,
                     display::ExternalValue& result) override;

  // --- DisplayBridge ---
  void goto_frame(Object* clip, uint32_t frame, bool play) override;
  bool goto_label(Object* clip, std::string_view label, bool play) override;
  void set_playing(Object* clip, bool playing) override;
  void step(Object* clip, int delta) override;
  uint32_t frames_loaded(Object* clip) override;
  void call_frame(Object* clip, std::string_view frame) override;
  Object* duplicate(Object* clip, std::string_view name, int depth) override;
  void remove(Object* clip) override;
  void start_drag(Object* clip, bool lock_center, bool constrained, double x1, double y1,
                  double x2, double y2) override;
  void stop_drag() override;
  std::string target_path(Object* clip) override;
  void load_variables(const UrlRequest& r);
  Object* level(int n) override;
  Object* root_of(Object* clip) override;
  void open_url(const UrlRequest& request) override;
  void stop_sounds() override;
  void toggle_quality() override;

  // Runs clip events and on* handlers of one object for an event.
  void fire(display::DisplayObject& obj, uint32_t clip_bit, std::string_view method,
            const Value* args = nullptr, int argc = 0);
  // Instantiates an exported symbol into parent at a display depth.
  Object* attach(display::MovieClip& parent, std::string_view export_name,
                 std::string_view name, int depth, Object* init);
  // Places a new object made by a script and runs its construction; false
  // (with a warning) when that would nest clips too deeply.
  bool place_scripted(display::MovieClip& parent, display::ObjectPtr obj, std::string_view name,
                      int depth, Object* init);

 private:
  struct Registry;
  struct Binding;
  void bind_class(display::DisplayObject& obj, Object* wrapper);
  void fire_everywhere(uint32_t clip_bit, std::string_view method);
  void update_drag();
  void sync_bound_fields();
  void report_sounds_complete();
  struct MovieLoad {
    uint32_t id = 0;
    Object* clip = nullptr;  // the wrapper loaded into; null for a level not made yet
    int level = -1;
    Object* loader = nullptr;
    uint64_t loaded = 0;
    int64_t total = -1;
    bool shown = false;  // in place; onLoadInit waits for its first frame
  };
  void movie_arrived(MovieLoad& load, const display::LoadResult& result);
  void report_loads_initialised();
  Object* target_of(MovieLoad& load);
  std::vector<std::unique_ptr<MovieLoad>> movie_loads_;

  display::Stage& stage_;
  std::unique_ptr<Machine> machine_;
  std::shared_ptr<Registry> registry_;
  std::unordered_set<uint32_t> keys_down_;
  int roots_id_ = 0;
  bool nesting_warned_ = false;
};

// Installers of the classes that need the host.
void install_movie_clip(Machine& m, Avm1Host& host);
void install_display_classes(Machine& m, Avm1Host& host);  // Button, TextField, TextFormat, Color
void install_input(Machine& m, Avm1Host& host);            // Key, Mouse, Stage, ExternalInterface
void install_media(Machine& m, Avm1Host& host);            // Sound, Selection
void install_system(Machine& m, Avm1Host& host);           // System
void install_movie_loading(Machine& m, Avm1Host& host);    // MovieClipLoader
void install_net_stream(Machine& m, Avm1Host& host);       // NetConnection, NetStream, Video

}  // namespace brelvin::avm1
