// A movie ready to run and be seen: the stage, its clock at the movie's
// rate, a canvas of the viewport's size, and the status the page reads.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "base/memory_budget.h"
#include "display/draw_context.h"
#include "display/stage.h"
#include "render/canvas.h"
#include "swf/movie.h"

namespace brelvin {

struct PlayerOptions {
  std::vector<std::pair<std::string, std::string>> parameters;
  bool allow_script_access = false;
  bool allow_navigation = false;
  display::Networking networking = display::Networking::All;
  display::ScaleMode scale_mode = display::ScaleMode::ShowAll;
  bool force_scale = false;
  // Black outside the stage, nothing of the movie drawn there; otherwise the
  // movie's background fills the area and off-stage content shows.
  bool letterbox = true;
  // Device pixels per CSS pixel: one stage pixel's size under "noScale".
  double pixel_ratio = 1;
  // What the movie's scripts may take per frame before they are stopped for
  // good (short in a page, longer in the native tools).
  double script_budget_ms = ScriptBudget::kDefaultMs;
  // The movie's own address, and the base address its relative loads resolve
  // against instead when set (the `base` option).
  std::string movie_url;
  std::string base;
  // What the movie may hold in memory; past it allocations raise the
  // script machine's out-of-memory error.
  size_t memory_cap = MemoryBudget::kDefaultCap;
  // The codecs the embedder decodes for the core (H.264 video, AAC sound),
  // and why it has none when it was asked and cannot.
  bool platform_video = false;
  bool platform_audio = false;
  std::string platform_unavailable;
};

// An address a movie asked the page to open (getURL, navigateToURL).
struct Navigation {
  std::string url;
  std::string target;
};

struct PlaybackStatus {
  uint32_t current_frame = 0;
  uint32_t total_frames = 0;
  bool root_playing = false;
  bool player_playing = false;
  const char* state = "paused";  // "playing", "paused" or "completed"
  // The scripts overran a frame's budget and no longer run.
  bool scripts_stopped = false;
  // The movie met its memory cap.
  bool memory_capped = false;
};

class Player {
 public:
  // The movie's bytes are decoded into the player's own memory.
  static Result<std::unique_ptr<Player>> create(ByteSpan swf, PlayerOptions options);

  display::Stage& stage() { return *stage_; }
  // Charge work done on the stage from outside (input, page calls) to this.
  MemoryBudget& memory() { return memory_; }
  // H.264 and AAC decoded by the embedder (its work and its answers).
  media::PlatformDecoders& platform_decoders() { return platform_decoders_; }
  const swf::Movie& movie() const { return *movie_; }

  // Playing: the clock runs frames. A paused player keeps its frame.
  void set_playing(bool playing) { playing_ = playing; }
  bool playing() const { return playing_; }
  // Moves the clock by ms of wall time; runs the frames that are due (at most
  // a few per call, so a stalled page does not replay seconds at once).
  int advance(double ms);
  void run_frame();
  // Runs frame 1 if no frame has run yet, so the first picture shows as soon
  // as the movie is ready (also while paused); the clock then waits one
  // frame interval for frame 2.
  void show_first_frame();
  // Back to the state right after loading (the movie is parsed once).
  void restart();

  // Who performs the movie's loads (display/loading.h); without one every
  // load fails. Kept across restarts.
  void set_load_backend(std::unique_ptr<display::LoadBackend> backend);
  void set_location(std::string movie_url, std::string base);
  // Where shared objects last; without one they last for this run. The
  // stage is rebuilt (set it before the first frame).
  void set_local_store(std::unique_ptr<display::LocalStore> store);
  // How the movie calls the page (ExternalInterface.call); kept across
  // restarts, which build a new stage.
  void set_page_call(decltype(display::Stage::on_page_call) call);

  // Viewport in device pixels; the stage is placed in it by the scale mode
  // and alignment (the stage's, which scripts may change). Until set, the
  // movie's own size.
  void set_viewport(int width, int height);
  void set_letterbox(bool on);
  void set_pixel_ratio(double ratio);
  int viewport_width() const { return canvas_.width(); }
  int viewport_height() const { return canvas_.height(); }
  // Draws what changed since the last call; returns that area (empty when
  // nothing changed).
  IRect render();
  // The next render draws the whole viewport (after the page lost its
  // canvas contents, or to measure a full frame).
  void redraw_all() { full_redraw_ = true; }
  // How many shapes the last render found on the display list.
  size_t drawn_items() const { return last_items_.size(); }
  // The whole viewport, premultiplied RGBA (opaque where the movie is).
  const uint8_t* pixels() const { return canvas_.pixels(); }

  // A viewport point (device pixels) in stage pixels.
  Point viewport_to_stage(double x, double y) const;

  // The movie's sound, mixed as 44.1 kHz interleaved stereo. Once the page
  // pulls it, stream sound paces the frame clock (see advance).
  void mix_audio(int16_t* out, size_t frames);
  void set_volume(double volume);  // 0 to 1
  void set_muted(bool muted);

  PlaybackStatus status() const;
  // Lines of the movie's trace and of its errors since the last take.
  std::vector<std::string> take_trace();
  std::vector<std::string> take_errors();
  // Script errors no handler caught since the movie (re)started, and whether
  // a script block was refused.
  size_t script_errors() const;
  bool scripts_refused() const;
  // Addresses the movie asked to open since the last take.
  std::vector<Navigation> take_navigations();

 private:
  Player(std::shared_ptr<swf::Movie> movie, PlayerOptions options);
  void build_stage();
  Matrix device_matrix() const;

  std::shared_ptr<swf::Movie> movie_;
  PlayerOptions options_;
  // Before the stage: the stage's loads cancel through it when it goes.
  std::unique_ptr<display::LoadBackend> load_backend_;
  std::unique_ptr<display::LocalStore> local_store_;
  decltype(display::Stage::on_page_call) page_call_;
  // Before the stage: it outlives everything charged to it.
  MemoryBudget memory_;
  // Before the stage: the decoders its streams open are closed through it.
  media::PlatformDecoders platform_decoders_;
  std::unique_ptr<display::Stage> stage_;
  render::Canvas canvas_;
  // What the last frame drew, to find what the next one changes.
  std::vector<display::DrawnItem> last_items_;
  bool full_redraw_ = true;
  bool complexity_warned_ = false;  // a shape too complex to draw was reported
  Matrix last_matrix_;
  bool viewport_set_ = false;
  bool playing_ = false;
  double due_ms_ = 0, movie_time_ms_ = 0;
  bool audio_pulled_ = false;
  double volume_ = 1;
  bool muted_ = false;
  std::vector<std::string> trace_, errors_;
  std::vector<Navigation> navigations_;
};

}  // namespace brelvin
