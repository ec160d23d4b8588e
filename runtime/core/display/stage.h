// The running movie without a screen: the root clip, the frame clock, input,
// and the services scripts use (trace, parameters, instantiating symbols).
// The renderer and the page interface sit on top of it.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/memory_budget.h"
#include "base/script_budget.h"
#include "display/imports.h"
#include "display/loading.h"
#include "display/local_store.h"
#include "display/movie_clip.h"
#include "display/script_host.h"
#include "display/sounds.h"
#include "media/platform_decoders.h"

namespace brelvin::display {

class Button;
class DrawContext;
class EditText;

using ScriptHostFactory = std::unique_ptr<ScriptHost> (*)(Stage&);

// How the stage fits the player's area: "showAll" (whole stage, uniform),
// "noScale" (one stage pixel per CSS pixel), "exactFit" (stretched),
// "noBorder" (area filled, uniform, cropped).
enum class ScaleMode : uint8_t { ShowAll, NoScale, ExactFit, NoBorder };
// What the movie may reach beyond itself. "internal": no page navigation and
// no page calls; "none": that, and the script machines load nothing either.
enum class Networking : uint8_t { All, Internal, None };

// Names as scripts and the page write them, compared without case.
bool parse_scale_mode(std::string_view name, ScaleMode& mode);
const char* scale_mode_name(ScaleMode mode);
bool parse_networking(std::string_view name, Networking& mode);
// The scheme of an address as a browser reads it (tabs and newlines dropped,
// leading spaces and controls skipped), lower case; "" for a relative address.
std::string url_scheme(std::string_view url);

struct StageOptions {
  std::vector<std::pair<std::string, std::string>> parameters;  // movie parameters (flash vars)
  bool allow_script_access = false;
  bool allow_navigation = false;  // "deny" open-URL mode keeps this false ("confirm": the page asks)
  Networking networking = Networking::All;
  ScaleMode scale_mode = ScaleMode::ShowAll;
  bool force_scale = false;  // scripts cannot change the scale mode
  ScriptHostFactory avm1 = nullptr;
  ScriptHostFactory avm2 = nullptr;
  // What the movie's scripts may take per frame (ScriptBudget).
  double script_budget_ms = ScriptBudget::kDefaultMs;
  // Who performs loads (null: every load fails), the movie's own address and
  // the base address relative URLs resolve against (empty: the movie's).
  LoadBackend* load_backend = nullptr;
  std::string movie_url;
  std::string base;
  // Where shared objects last (null: they last for this run only).
  LocalStore* local_store = nullptr;
  // What the movie may hold in memory (owned by the embedding; none: no cap).
  MemoryBudget* memory = nullptr;
  // The embedder's decoders (owned by the embedding, outliving the stage so
  // the decoders a stage opened are closed there too).
  media::PlatformDecoders* platform_decoders = nullptr;
};

class Stage {
 public:
  Stage(std::shared_ptr<const swf::Movie> movie, StageOptions options);
  ~Stage();
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  const swf::Movie& movie() const { return *movie_; }
  std::shared_ptr<const swf::Movie> movie_ptr() const { return movie_; }
  // _level0: the movie the stage was made with, or what was loaded over it.
  MovieClip& root() { return *root_; }
  const MovieClip& root() const { return *root_; }
  // ActionScript 2 levels: the root is level 0, movies loaded into a level
  // number stack above it, higher numbers in front.
  MovieClip* level(int n) const;
  // The number of a level's root, -1 for any other object.
  int level_number(const DisplayObject* object) const;
  // Level roots from the back to the front.
  std::vector<MovieClip*> levels() const;
  // A new, empty level n (n > 0) for a movie to be loaded into; what was at
  // that level is removed.
  MovieClip& add_level(int n);
  void remove_level(int n);
  // Loaded movies stay for as long as the stage: objects, queued actions and
  // clip events made from them point into their bytes.
  void keep_movie(std::shared_ptr<const swf::Movie> movie) { kept_movies_.push_back(std::move(movie)); }
  // Every level, back to front.
  void draw_levels(DrawContext& ctx) const;
  // A loaded movie's root that plays (and runs its scripts) while it is off
  // the display list too, as content a Loader holds before it is shown.
  void play_off_list(const std::shared_ptr<MovieClip>& root) { off_list_.push_back(root); }
  ScriptHost* script_host() { return host_.get(); }
  Sounds& sounds() { return *sounds_; }
  // H.264 and AAC: decoded by the embedder when it can (null: never).
  media::PlatformDecoders* platform_decoders() { return options_.platform_decoders; }
  // Shared by the movie's script machine and everything a frame runs.
  ScriptBudget& script_budget() { return script_budget_; }
  const ScriptBudget& script_budget() const { return script_budget_; }
  MemoryBudget* memory_budget() { return options_.memory; }

  // Stage size in pixels (from the movie header).
  int width() const { return width_; }
  int height() const { return height_; }
  double frame_rate() const { return frame_rate_; }
  void set_frame_rate(double fps);
  uint32_t frames_run() const { return frames_run_; }

  // Runs one frame: enter-frame events, timelines, actions, exit-frame.
  void advance_frame();
  // Milliseconds of movie time; the embedder moves it before each frame.
  double now_ms() const { return now_ms_; }
  void set_now_ms(double ms) { now_ms_ = ms; }

  // --- services for scripts ---
  void trace(std::string_view line);
  void warn(std::string_view message);
  // A script error no handler caught, and a script block the machine
  // refused to load: warned like any other, and counted for tools that
  // judge a run.
  void script_error(std::string_view message);
  void script_refused(std::string_view message);
  size_t script_errors() const { return script_errors_; }
  bool scripts_refused() const { return scripts_refused_; }
  const std::vector<std::pair<std::string, std::string>>& parameters() const { return options_.parameters; }
  bool script_access_allowed() const { return options_.allow_script_access; }
  Networking networking() const { return options_.networking; }
  // Everything a movie loads goes through here (display/loading.h).
  Loads& loads() { return loads_; }
  LocalStore* local_store() const { return options_.local_store; }
  // The movie's own address (SharedObject keys, LoaderInfo.url).
  const std::string& movie_url() const { return loads_.movie_url(); }
  // A new display object for a definition (attachMovie, new Symbol()); null
  // when the id names nothing displayable. object_created is not called: the
  // caller places the object first.
  ObjectPtr instantiate(uint16_t character_id) { return instantiate(movie_, character_id); }
  ObjectPtr instantiate_export(std::string_view export_name) { return instantiate_export(movie_, export_name); }
  // The same for the definitions of a loaded movie.
  ObjectPtr instantiate(const std::shared_ptr<const swf::Movie>& movie, uint16_t character_id);
  ObjectPtr instantiate_export(const std::shared_ptr<const swf::Movie>& movie, std::string_view export_name);
  // getURL / navigateToURL; false when refused by the options: any address
  // while networking is not "all" or navigation is denied, a javascript:
  // address without script access.
  bool navigate(std::string_view url, std::string_view target);
  // Mouse position in pixels, stage space.
  Point mouse() const { return mouse_; }
  // Calls a page function (ExternalInterface.call); false when unavailable
  // (no script access, or networking not "all").
  bool call_page(std::string_view name, const std::vector<ExternalValue>& args, ExternalValue& result);

  // --- how the stage is shown (Stage.scaleMode, Stage.align) ---
  ScaleMode scale_mode() const { return scale_mode_; }
  // Scripts change the mode unless the page forces its own; false when refused.
  bool set_scale_mode(ScaleMode mode);
  // Letters T, B, L, R pin the stage to those edges of the player's area; ""
  // centres it. Read back in the order T/B then L/R.
  std::string align() const;
  void set_align(std::string_view letters);
  bool align_top() const { return align_ & kAlignTop; }
  bool align_bottom() const { return align_ & kAlignBottom; }
  bool align_left() const { return align_ & kAlignLeft; }
  bool align_right() const { return align_ & kAlignRight; }
  // The player's area in CSS pixels, set by the embedder. Under "noScale"
  // scripts see this as the stage size (stageWidth, stageHeight).
  void set_viewport_size(double width, double height);
  double stage_width() const;
  double stage_height() const;

  // --- input from the embedder (stage pixels) ---
  void mouse_move(double x, double y);
  void mouse_down(double x, double y);
  void mouse_up(double x, double y);
  static constexpr uint32_t kShift = 1, kControl = 2;  // key modifiers
  void key_down(uint32_t key_code, uint32_t char_code, uint32_t modifiers = 0);
  void key_up(uint32_t key_code, uint32_t char_code);
  // Text the page composed (an input method), pasted or cut (empty text):
  // it replaces the selection of the input field with the keyboard.
  void text_input(const std::string& utf8);
  // The field with the keyboard (input, or selectable for copying), if any.
  EditText* focused_text() const;
  // Gives a field the keyboard (nullptr: none), as a script's focus call
  // does; its text is selected whole.
  void set_focused_text(EditText* field);

  // --- hooks the embedder sets ---
  std::function<void(std::string_view)> on_trace;
  std::function<void(std::string_view)> on_warning;
  std::function<bool(std::string_view, const std::vector<ExternalValue>&, ExternalValue&)> on_page_call;
  std::function<void(std::string_view, std::string_view)> on_navigate;

  // --- used by the timeline ---
  void queue_actions(MovieClip& clip, ByteSpan actions);
  // The root timeline enters a frame (counted from 0) for the first time or again.
  void enter_root_frame(MovieClip& root, uint32_t frame) { run_root_script_tags(root, frame); }
  void object_created(DisplayObject& object);
  void object_removed(DisplayObject& object);

 private:
  struct QueuedAction {
    std::weak_ptr<DisplayObject> clip;
    ByteSpan actions;
  };
  void run_queued_actions();
  void run_root_script_tags(MovieClip& root, uint32_t frame);
  void each_level_object(const std::function<void(DisplayObject&)>& fn);
  bool plays_off_list(const MovieClip& clip) const;
  void broadcast(Event event);
  DisplayObject* pick(Point stage_twips);
  void update_hover(Point stage_twips);

  static constexpr uint8_t kAlignTop = 1, kAlignBottom = 2, kAlignLeft = 4, kAlignRight = 8;
  static constexpr int kMaxNesting = 64;
  std::shared_ptr<const swf::Movie> movie_;
  StageOptions options_;
  int nesting_ = 0;
  bool nesting_warned_ = false;
  std::unique_ptr<Sounds> sounds_;
  std::shared_ptr<MovieClip> root_;
  std::map<int, std::shared_ptr<MovieClip>> levels_;  // above the root
  std::vector<std::shared_ptr<const swf::Movie>> kept_movies_;
  std::vector<std::weak_ptr<MovieClip>> off_list_;
  ScriptBudget script_budget_;
  Loads loads_;
  Imports imports_;
  std::unique_ptr<ScriptHost> host_;
  std::deque<QueuedAction> actions_;
  int width_ = 0, height_ = 0;
  ScaleMode scale_mode_ = ScaleMode::ShowAll;
  uint8_t align_ = 0;
  double viewport_w_ = 0, viewport_h_ = 0;
  double frame_rate_ = 12;
  size_t script_errors_ = 0;
  bool scripts_refused_ = false;
  double now_ms_ = 0;
  uint32_t frames_run_ = 0;
  Point mouse_;
  bool mouse_is_down_ = false;
  std::weak_ptr<DisplayObject> hovered_, pressed_, focused_text_;
};

}  // namespace brelvin::display
