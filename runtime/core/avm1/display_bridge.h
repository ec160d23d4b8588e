// What the script machine needs of the display side: the timeline actions,
// clips made and removed by scripts, the mouse, dragging, addresses. The
// player implements it over its display list; without a stage the machine
// runs pure script (the tests' semantic cases) and these actions do nothing.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "avm1/value.h"

namespace brelvin::avm1 {

class Object;

enum class UrlMethod : uint8_t { None, Get, Post };

struct UrlRequest {
  std::string url;
  std::string target;  // window name, "_levelN", or a clip path
  UrlMethod method = UrlMethod::None;
  bool load_variables = false;  // LoadVariables / loadVariables
  bool load_into_target = false;  // the target names a clip, not a window
  std::string variables;  // url-encoded, for Get/Post
  Object* target_object = nullptr;  // the clip the target names, for loads into it
};

class DisplayBridge {
 public:
  virtual ~DisplayBridge() = default;

  // Timeline control of a clip object (a MovieClip wrapper).
  virtual void goto_frame(Object* clip, uint32_t frame, bool play) = 0;  // frame from 1
  virtual bool goto_label(Object* clip, std::string_view label, bool play) = 0;
  virtual void set_playing(Object* clip, bool playing) = 0;
  virtual void step(Object* clip, int delta) = 0;  // next/previous frame, stopped
  virtual uint32_t frames_loaded(Object* clip) = 0;
  // The Call action: run the actions of a frame of a clip now.
  virtual void call_frame(Object* clip, std::string_view frame) = 0;

  // duplicateMovieClip / removeMovieClip by object.
  virtual Object* duplicate(Object* clip, std::string_view name, int depth) = 0;
  virtual void remove(Object* clip) = 0;
  virtual void start_drag(Object* clip, bool lock_center, bool constrained, double x1,
                          double y1, double x2, double y2) = 0;
  virtual void stop_drag() = 0;
  // Slash path of a clip ("/a/b"), empty for objects that are not clips.
  virtual std::string target_path(Object* clip) = 0;
  // The root of level n, or null.
  virtual Object* level(int n) = 0;
  // What _root means for code on a clip: its level's root, or the nearest
  // clip above it with _lockroot set; null: the machine's own root.
  virtual Object* root_of(Object* clip) { return nullptr; }

  // GetURL and its relatives, already checked against the options.
  virtual void open_url(const UrlRequest& request) = 0;
  virtual void stop_sounds() = 0;
  virtual void toggle_quality() = 0;
};

}  // namespace brelvin::avm1
