/*
 * Runs a loaded movie at its own frame rate and keeps a canvas showing it. advance turns wall time
 * into due frames, which run_frame runs on the stage; render then compares the items the stage
 * would draw with those of the last call and repaints the area that differs. Changes to the
 * placement or the canvas set full_redraw_, which makes the next render skip that comparison. The
 * stage is replaceable: build_stage makes a new one on restart and hands it what the player keeps,
 * such as options, volume and the page's callback.
 */
#include "player/player.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "display/script_host.h"

namespace brelvin {

Result<std::unique_ptr<Player>> Player::create(ByteSpan swf, PlayerOptions options) {
  Result<std::shared_ptr<swf::Movie>> movie = swf::load_movie(swf);
  if (!movie.ok()) return Result<std::unique_ptr<Player>>::failure(movie.error());
  return std::unique_ptr<Player>(new Player(movie.value(), std::move(options)));
}

Player::Player(std::shared_ptr<swf::Movie> movie, PlayerOptions options)
    : movie_(std::move(movie)), options_(std::move(options)), memory_(options_.memory_cap), canvas_(1, 1) {
  MemoryBudget::Charge charge(memory_);
  for (const std::string& w : movie_->warnings) errors_.push_back(w);
  platform_decoders_.set_available(options_.platform_video, options_.platform_audio);
  platform_decoders_.set_unavailable_reason(options_.platform_unavailable);
  build_stage();
}

void Player::build_stage() {
  display::StageOptions so;
  so.parameters = options_.parameters;
  so.allow_script_access = options_.allow_script_access;
  so.allow_navigation = options_.allow_navigation;
  so.networking = options_.networking;
  so.scale_mode = options_.scale_mode;
  so.force_scale = options_.force_scale;
  so.script_budget_ms = options_.script_budget_ms;
  so.load_backend = load_backend_.get();
  so.movie_url = options_.movie_url;
  so.base = options_.base;
  so.local_store = local_store_.get();
  so.memory = &memory_;
  so.platform_decoders = &platform_decoders_;
  so.avm1 = &display::create_avm1_host;
  so.avm2 = &display::create_avm2_host;
  // The old stage goes first; a plain assignment would build the new one while the old still held
  // its loads, decoders and memory.
  stage_.reset();
  stage_ = std::make_unique<display::Stage>(movie_, so);
  stage_->on_page_call = page_call_;
  // Bounded so a movie tracing in a loop cannot fill memory between takes.
  stage_->on_trace = [this](std::string_view line) {
    if (trace_.size() < 100000) trace_.emplace_back(line);
  };
  stage_->on_warning = [this](std::string_view line) {
    if (errors_.size() < 10000) errors_.emplace_back(line);
  };
  stage_->on_navigate = [this](std::string_view url, std::string_view target) {
    // The page reads the target up to its first NUL byte.
    if (navigations_.size() < 16) navigations_.push_back({std::string(url), std::string(target.substr(0, target.find('\0')))});
  };
  if (viewport_set_) stage_->set_viewport_size(canvas_.width() / options_.pixel_ratio, canvas_.height() / options_.pixel_ratio);
  full_redraw_ = true;
  due_ms_ = movie_time_ms_ = 0;
  stage_->sounds().mixer().set_volume(float(volume_));
  stage_->sounds().mixer().set_muted(muted_);
}

void Player::restart() {
  MemoryBudget::Charge charge(memory_);
  build_stage();
  // These items name objects of the destroyed stage, whose addresses the new one may reuse. Trace
  // lines, errors and navigations not yet taken are kept.
  last_items_.clear();
}

void Player::show_first_frame() {
  if (stage_->frames_run() > 0) return;
  run_frame();
  // Drops time already owed, so frame 2 comes a full interval later.
  due_ms_ = 0;
}

void Player::set_load_backend(std::unique_ptr<display::LoadBackend> backend) {
  load_backend_ = std::move(backend);
  set_location(options_.movie_url, options_.base);
}

void Player::set_location(std::string movie_url, std::string base) {
  options_.movie_url = std::move(movie_url);
  options_.base = std::move(base);
  stage_->loads().configure(load_backend_.get(), options_.movie_url, options_.base,
                            options_.networking == display::Networking::None);
}

void Player::set_page_call(decltype(display::Stage::on_page_call) call) {
  page_call_ = std::move(call);
  stage_->on_page_call = page_call_;
}

void Player::set_local_store(std::unique_ptr<display::LocalStore> store) {
  local_store_ = std::move(store);
  restart();
}

void Player::run_frame() {
  MemoryBudget::Charge charge(memory_);
  // Movie time moves by the nominal interval, 40 ms at 25 frames a second, whatever the wall clock
  // did.
  movie_time_ms_ += 1000.0 / stage_->frame_rate();
  stage_->set_now_ms(movie_time_ms_);
  stage_->advance_frame();
}

// At 25 frames a second a frame is 40 ms. Without sound pacing, 100 ms owed runs two frames and
// keeps 20, exactly 160 runs four, and more than 160 is cut to 40 and runs one.
int Player::advance(double ms) {
  MemoryBudget::Charge charge(memory_);
  // Written as !(ms > 0) so that NaN is turned away along with zero and negative times.
  if (!playing_ || !(ms > 0)) return 0;
  double frame_ms = 1000.0 / stage_->frame_rate();
  due_ms_ += ms;
  int ran = 0;
  // A page that was hidden comes back to its frame, not to a burst of frames.
  if (due_ms_ > frame_ms * 4) due_ms_ = frame_ms;
  display::Sounds& sounds = stage_->sounds();
  // Before the first mix_audio call no sound is being heard, so waiting for it would stall the
  // picture; the clock alone then sets the pace.
  bool paced = audio_pulled_ && sounds.has_stream();
  while (due_ms_ >= frame_ms && ran < 4) {
    // Picture follows stream sound: a frame waits while the sound already
    // fed is more than a frame ahead of what was heard.
    if (paced && sounds.stream_lead_ms() > frame_ms) break;
    // Taken off only once the frame is sure to run: a break above leaves the time owed, and the
    // frame can follow on a later call.
    due_ms_ -= frame_ms;
    run_frame();
    ++ran;
  }
  // ...and a starved stream gets its next frame early (a dropped frame).
  if (paced && ran == 0 && sounds.stream_lead_ms() < frame_ms / 2) {
    run_frame();
    ++ran;
  }
  return ran;
}

void Player::mix_audio(int16_t* out, size_t frames) {
  MemoryBudget::Charge charge(memory_);
  audio_pulled_ = true;
  stage_->sounds().mix(out, frames);
}

void Player::set_volume(double volume) {
  volume_ = std::clamp(volume, 0.0, 1.0);
  stage_->sounds().mixer().set_volume(float(volume_));
}

void Player::set_muted(bool muted) {
  muted_ = muted;
  stage_->sounds().mixer().set_muted(muted);
}

void Player::set_viewport(int width, int height) {
  width = std::clamp(width, 1, 8192);
  height = std::clamp(height, 1, 8192);
  // At most 16 million pixels (64 MiB): a larger request is scaled down.
  constexpr double kMaxPixels = 16.0 * 1024 * 1024;
  if (double(width) * height > kMaxPixels) {
    // 8192 by 8192 is four times the limit, so f is 0.5 and the canvas 4096 by 4096; the square
    // root keeps the proportions.
    double f = std::sqrt(kMaxPixels / (double(width) * height));
    width = std::max(1, int(width * f));
    height = std::max(1, int(height * f));
  }
  viewport_set_ = true;
  // Done before the early return below: the first call may ask for the size the canvas already
  // has, and the stage must still learn it.
  stage_->set_viewport_size(width / options_.pixel_ratio, height / options_.pixel_ratio);
  if (width == canvas_.width() && height == canvas_.height()) return;
  canvas_.resize(width, height);
  full_redraw_ = true;
}

void Player::set_letterbox(bool on) {
  if (on == options_.letterbox) return;
  options_.letterbox = on;
  full_redraw_ = true;
}

void Player::set_pixel_ratio(double ratio) {
  // std::clamp would let NaN through, so non-finite ratios become 1 first.
  ratio = std::isfinite(ratio) ? std::clamp(ratio, 0.25, 8.0) : 1.0;
  if (ratio == options_.pixel_ratio) return;
  options_.pixel_ratio = ratio;
  stage_->set_viewport_size(canvas_.width() / ratio, canvas_.height() / ratio);
  full_redraw_ = true;
}

// Maps the movie's twips, 20 to a stage pixel, to device pixels. With ShowAll a 550 by 400 stage
// in an 1100 by 1000 viewport scales by min(2, 2.5) = 2, is 800 high and, when centred, starts 100
// pixels down.
Matrix Player::device_matrix() const {
  const swf::Rect& frame = movie_->header().frame_size;
  double sw = stage_->width(), sh = stage_->height();
  double vw = canvas_.width(), vh = canvas_.height();
  double sx = 1, sy = 1;
  switch (stage_->scale_mode()) {
    case display::ScaleMode::ShowAll: sx = sy = std::min(vw / sw, vh / sh); break;
    case display::ScaleMode::NoBorder: sx = sy = std::max(vw / sw, vh / sh); break;
    case display::ScaleMode::ExactFit: sx = vw / sw, sy = vh / sh; break;
    case display::ScaleMode::NoScale: sx = sy = options_.pixel_ratio; break;
  }
  // What is left over (or cut off) goes by the stage's alignment.
  auto offset = [](double spare, bool low, bool high) { return low ? 0 : high ? spare : spare / 2; };
  // Under NoBorder the spare can be negative, and centring it crops both sides equally.
  double ox = offset(vw - sw * sx, stage_->align_left(), stage_->align_right());
  double oy = offset(vh - sh * sy, stage_->align_top(), stage_->align_bottom());
  return {sx / 20, 0, 0, sy / 20, ox - frame.x_min * sx / 20, oy - frame.y_min * sy / 20};
}

Point Player::viewport_to_stage(double x, double y) const {
  Matrix inv;
  if (!device_matrix().invert(inv)) return {};
  Point p = inv.apply({float(x), float(y)});
  const swf::Rect& frame = movie_->header().frame_size;
  return {(p.x - frame.x_min) / 20.f, (p.y - frame.y_min) / 20.f};
}

static bool same_item(const display::DrawnItem& a, const display::DrawnItem& b) {
  // Whatever can change an item's pixels has to be compared here, or a change in it would leave
  // the old picture standing.
  return a.object == b.object && a.version == b.version && a.matrix == b.matrix && a.cxform == b.cxform &&
         a.mask_level == b.mask_level && a.bounds == b.bounds;
}

// Items that differ between the frames mark their old and new areas; any
// change of order among the items both frames share redraws everything.
static IRect changed_area(const std::vector<display::DrawnItem>& before, const std::vector<display::DrawnItem>& after,
                          const IRect& all) {
  // A multimap, since one object may draw several items; a match is erased so that two equal items
  // need two partners.
  std::multimap<const void*, size_t> unmatched;
  for (size_t i = 0; i < before.size(); ++i) unmatched.emplace(before[i].object, i);
  std::vector<bool> matched(before.size(), false);
  std::vector<const void*> order_after, order_before;
  IRect dirty;
  for (const auto& it : after) {
    auto range = unmatched.equal_range(it.object);
    auto hit = range.second;
    for (auto i = range.first; i != range.second; ++i)
      if (same_item(before[i->second], it)) {
        hit = i;
        break;
      }
    if (hit == range.second) {
      dirty = dirty.united(it.bounds);
      continue;
    }
    matched[hit->second] = true;
    unmatched.erase(hit);
    order_after.push_back(it.object);
  }
  for (size_t i = 0; i < before.size(); ++i) {
    if (matched[i]) order_before.push_back(before[i].object);
    else dirty = dirty.united(before[i].bounds);
  }
  // Swapping A and B alters neither item, so the union above misses it; only the order tells.
  if (order_before != order_after) return all;
  // Returns before the margin is added, which would make an empty area look dirty.
  if (dirty.empty()) return dirty;
  // Anti-aliased edges reach one pixel beyond the rounded bounds.
  return IRect{dirty.x0 - 2, dirty.y0 - 2, dirty.x1 + 2, dirty.y1 + 2}.intersected(all);
}

IRect Player::render() {
  MemoryBudget::Charge charge(memory_);
  if (!viewport_set_) set_viewport(stage_->width(), stage_->height());
  Matrix m = device_matrix();
  // A script may have changed the scale mode or alignment.
  if (!(m == last_matrix_)) full_redraw_ = true;
  last_matrix_ = m;
  // The geometric mean of both scales, with the twips factor undone: ExactFit at 2 by 0.5 gives 1.
  float stage_scale = float(std::sqrt(double(m.a) * m.d) * 20);
  std::vector<display::DrawnItem> items;
  // A first pass without a renderer just lists what would be drawn, so the changed area is known
  // before a pixel is touched.
  display::DrawContext collect(nullptr, stage_scale);
  collect.matrix = m;
  collect.collect = &items;
  stage_->draw_levels(collect);

  IRect all{0, 0, canvas_.width(), canvas_.height()};
  IRect dirty = full_redraw_ ? all : changed_area(last_items_, items, all);
  last_items_ = std::move(items);
  full_redraw_ = false;
  if (dirty.empty()) return dirty;

  canvas_.set_clip(all);
  canvas_.set_clip(dirty);
  if (options_.letterbox) {
    canvas_.clear({0, 0, 0, 255});
    const swf::Rect& frame = movie_->header().frame_size;
    Point tl = m.apply({float(frame.x_min), float(frame.y_min)});
    Point br = m.apply({float(frame.x_max), float(frame.y_max)});
    IRect stage_area{int(std::lround(tl.x)), int(std::lround(tl.y)), int(std::lround(br.x)), int(std::lround(br.y))};
    IRect saved = canvas_.clip();
    canvas_.set_clip(stage_area.intersected(dirty));
    canvas_.clear(movie_->background);
    // The clip stays on the stage area while the movie draws, which keeps off-stage content out of
    // the black bars.
    canvas_.set_clip(saved.intersected(stage_area.empty() ? saved : stage_area));
  } else {
    canvas_.clear(movie_->background);
  }
  render::Renderer renderer(canvas_);
  display::DrawContext ctx(&renderer, stage_scale);
  ctx.matrix = m;
  stage_->draw_levels(ctx);
  canvas_.set_clip(all);
  if (renderer.refused_edges() && !complexity_warned_) {
    stage_->warn("a shape too complex to draw within a frame (" + std::to_string(renderer.refused_edges()) +
                 " edges) is left out");
    complexity_warned_ = true;
  }
  return dirty;
}

PlaybackStatus Player::status() const {
  PlaybackStatus s;
  const display::MovieClip& root = stage_->root();
  s.current_frame = root.current_frame();
  s.total_frames = root.total_frames();
  s.root_playing = root.playing();
  s.player_playing = playing_;
  // A root still playing on its last frame is not done. A one-frame movie, at its last frame from
  // the start, stays "playing" even when stopped.
  bool at_end = s.total_frames > 0 && s.current_frame >= s.total_frames && !root.playing();
  s.state = !playing_ ? "paused" : (at_end && s.total_frames > 1 ? "completed" : "playing");
  s.scripts_stopped = stage_->script_budget().stopped();
  s.memory_capped = memory_.reached();
  return s;
}

// The exchange leaves an empty list, so the caps in build_stage count entries since the last take.
std::vector<std::string> Player::take_trace() { return std::exchange(trace_, {}); }
std::vector<std::string> Player::take_errors() { return std::exchange(errors_, {}); }
size_t Player::script_errors() const { return stage_->script_errors(); }
bool Player::scripts_refused() const { return stage_->scripts_refused(); }
std::vector<Navigation> Player::take_navigations() { return std::exchange(navigations_, {}); }

}  // namespace brelvin
