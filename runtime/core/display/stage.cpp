/*
 * Runs a movie frame by frame without a screen. advance_frame sets the order: loads, EnterFrame,
 * script tags of root frames, timelines, FrameConstructed, frame scripts, queued actions,
 * ExitFrame, then the end of the frame for sound and host. Objects are built by instantiate, and
 * actions handed to queue_actions wait for run_queued_actions. The root, the numbered levels and
 * off-list roots share one walk, each_level_object, which also carries broadcasts. Without a
 * script host the timelines still advance and script work is dropped.
 */
#include "display/stage.h"

#include <algorithm>

#include "display/button.h"
#include "display/edit_text.h"
#include "display/leaf_objects.h"
#include "display/timeline.h"
#include "display/video_object.h"
#include "base/reader.h"
#include "swf/tag_codes.h"

namespace brelvin::display {

Stage::Stage(std::shared_ptr<const swf::Movie> movie, StageOptions options)
    : movie_(std::move(movie)), options_(std::move(options)), script_budget_(options_.script_budget_ms) {
  const swf::Rect& size = movie_->header().frame_size;
  // The header gives twips, 20 to a pixel: a span of 11000 becomes 550 pixels. The clamp keeps an
  // empty or reversed rectangle from giving a size below 1.
  width_ = std::clamp((size.x_max - size.x_min) / 20, 1, 8192);
  height_ = std::clamp((size.y_max - size.y_min) / 20, 1, 8192);
  set_frame_rate(movie_->header().frame_rate);
  scale_mode_ = options_.scale_mode;
  loads_.configure(options_.load_backend, options_.movie_url, options_.base,
                   options_.networking == Networking::None);
  sounds_ = std::make_unique<Sounds>(*this);
  root_ = std::make_shared<MovieClip>(movie_, &movie_->timeline);
  root_->set_stage(this);
  root_->set_name("root");
  ScriptHostFactory factory = movie_->is_as3() ? options_.avm2 : options_.avm1;
  // The host comes last because its factory gets this stage and may use the root, sounds and loads
  // at once. With no factory host_ stays null, which the calls below test for.
  if (factory) host_ = factory(*this);
}

// The host goes while the clips are still held, then the clips go while loads_ and imports_ still
// exist. Left to member destruction, those two would go before the clips.
Stage::~Stage() {
  host_.reset();
  levels_.clear();
  root_.reset();
}

MovieClip* Stage::level(int n) const {
  if (n == 0) return root_.get();
  auto it = levels_.find(n);
  return it == levels_.end() ? nullptr : it->second.get();
}

int Stage::level_number(const DisplayObject* object) const {
  if (object == root_.get()) return 0;
  for (auto& [n, clip] : levels_)
    if (clip.get() == object) return n;
  return -1;
}

std::vector<MovieClip*> Stage::levels() const {
  std::vector<MovieClip*> out{root_.get()};
  for (auto& [n, clip] : levels_) out.push_back(clip.get());
  return out;
}

MovieClip& Stage::add_level(int n) {
  remove_level(n);
  auto clip = std::make_shared<MovieClip>(movie_, nullptr);
  clip->set_stage(this);
  levels_[n] = clip;
  return *clip;
}

void Stage::remove_level(int n) {
  auto it = levels_.find(n);
  if (it == levels_.end()) return;
  // Held so the clip outlives its map entry: Unload is dispatched in object_removed, when
  // level_number already gives -1 for it.
  std::shared_ptr<MovieClip> keep = it->second;
  levels_.erase(it);
  object_removed(*keep);
}

void Stage::draw_levels(DrawContext& ctx) const {
  root_->draw(ctx);
  for (auto& [n, clip] : levels_) clip->draw(ctx);
}

// The negated test also catches NaN, which fails the comparison and would otherwise become the
// frame rate.
void Stage::set_frame_rate(double fps) {
  // A movie that declares no rate runs at 12 frames per second; the clock
  // goes no faster than 1000.
  if (!(fps > 0.01)) fps = 12;
  frame_rate_ = std::min(fps, 1000.0);
}

void Stage::trace(std::string_view line) {
  if (on_trace) on_trace(line);
}

void Stage::warn(std::string_view message) {
  if (on_warning) on_warning(message);
}

void Stage::script_error(std::string_view message) {
  ++script_errors_;
  warn(message);
}

void Stage::script_refused(std::string_view message) {
  scripts_refused_ = true;
  warn(message);
}

ObjectPtr Stage::instantiate(const std::shared_ptr<const swf::Movie>& movie, uint16_t id) {
  const swf::Definition* def = movie->find(id);
  if (!def) {
    // An imported symbol is the library's, once the library is there.
    std::shared_ptr<const swf::Movie> library;
    // The library != movie test keeps an import that resolves to its own movie from calling itself
    // without end.
    uint16_t library_id = 0;
    if (imports_.resolve(*movie, id, library, library_id) && library != movie) return instantiate(library, library_id);
    return nullptr;
  }
  // A sprite or button that holds itself (directly or through others) would
  // build forever: nesting stops at kMaxNesting levels.
  if (nesting_ >= kMaxNesting) {
    if (!nesting_warned_) warn("symbols nested too deeply (a symbol that contains itself?); the innermost are left out");
    nesting_warned_ = true;
    return nullptr;
  }
  // Counts depth through each return below, the one for kinds with no display object included. The
  // outermost call sees 0, so 64 levels are built and the 65th is refused.
  struct Nest {
    int& n;
    explicit Nest(int& v) : n(++v) {}
    ~Nest() { --n; }
  } nest(nesting_);
  ObjectPtr obj;
  switch (def->kind) {
    case swf::DefKind::Shape:
      obj = std::make_shared<ShapeObject>(static_cast<const swf::ShapeDef*>(def));
      break;
    case swf::DefKind::MorphShape:
      obj = std::make_shared<MorphObject>(*static_cast<const swf::MorphShapeDef*>(def));
      break;
    case swf::DefKind::Bitmap:
      obj = std::make_shared<BitmapObject>(static_cast<const swf::BitmapDef*>(def)->bitmap);
      break;
    case swf::DefKind::Text:
      obj = std::make_shared<StaticTextObject>(*static_cast<const swf::TextDef*>(def));
      break;
    case swf::DefKind::EditText:
      obj = std::make_shared<EditText>(static_cast<const swf::EditTextDef*>(def));
      break;
    case swf::DefKind::Button:
      obj = std::make_shared<Button>(*static_cast<const swf::ButtonDef*>(def));
      break;
    case swf::DefKind::Video:
      obj = std::make_shared<VideoObject>(*static_cast<const swf::VideoStreamDef*>(def));
      break;
    case swf::DefKind::Sprite:
      obj = std::make_shared<MovieClip>(movie, &static_cast<const swf::SpriteDef*>(def)->timeline);
      break;
    default:
      return nullptr;
  }
  // The id, the stage and, for a button, the movie are set before build and goto_frame, so they
  // are in place when the contents are made.
  obj->set_character_id(id);
  obj->set_stage(this);
  if (obj->kind() == ObjectKind::Button) {
    static_cast<Button&>(*obj).set_movie(movie);
    static_cast<Button&>(*obj).build();
  }
  if (obj->kind() == ObjectKind::MovieClip) {
    auto& clip = static_cast<MovieClip&>(*obj);
    Timeline::goto_frame(clip, 1);
  }
  return obj;
}

// An id of 0 means no such export. The movie's own export wins over an import of the same name,
// and of several imports the first counts.
ObjectPtr Stage::instantiate_export(const std::shared_ptr<const swf::Movie>& movie, std::string_view name) {
  uint16_t id = movie->exported_id(name);
  // Imported names can be attached like the movie's own exports.
  for (const swf::ImportEntry& e : movie->imports)
    if (!id && e.name == name) id = e.id;
  return id ? instantiate(movie, id) : nullptr;
}

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// In the order of ScaleMode, since the index is cast to the enum and back.
constexpr const char* kScaleNames[] = {"showAll", "noScale", "exactFit", "noBorder"};

}  // namespace

bool parse_scale_mode(std::string_view name, ScaleMode& mode) {
  for (int i = 0; i < 4; ++i)
    if (same_text(name, kScaleNames[i])) {
      mode = ScaleMode(i);
      return true;
    }
  return false;
}

const char* scale_mode_name(ScaleMode mode) { return kScaleNames[int(mode) & 3]; }

bool parse_networking(std::string_view name, Networking& mode) {
  // In the order of Networking, whose value is the index; on no match mode is left as it was.
  const char* names[] = {"all", "internal", "none"};
  for (int i = 0; i < 3; ++i)
    if (same_text(name, names[i])) {
      mode = Networking(i);
      return true;
    }
  return false;
}

// A line break inside the word does not hide a scheme: "Java", a newline, then "Script:x" gives
// "javascript".
std::string url_scheme(std::string_view url) {
  std::string s;
  for (char c : url)
    if (c != '\t' && c != '\n' && c != '\r') s += c;
  size_t start = 0;
  while (start < s.size() && static_cast<unsigned char>(s[start]) <= ' ') ++start;
  std::string scheme;
  for (size_t i = start; i < s.size(); ++i) {
    char c = lower(s[i]);
    if (c == ':') return scheme;
    bool letter = c >= 'a' && c <= 'z';
    // A scheme starts with a letter, so "/a:b" stops at the slash and counts as relative, and ":x"
    // gives an empty scheme.
    if (!letter && (scheme.empty() || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) break;
    scheme += c;
  }
  return "";
}

bool Stage::set_scale_mode(ScaleMode mode) {
  if (options_.force_scale) return false;
  scale_mode_ = mode;
  return true;
}

std::string Stage::align() const {
  std::string out;
  if (align_ & kAlignTop) out += 'T';
  else if (align_ & kAlignBottom) out += 'B';
  if (align_ & kAlignLeft) out += 'L';
  else if (align_ & kAlignRight) out += 'R';
  return out;
}

// The letters replace the whole old setting. Case and order don't matter and other letters are
// ignored: "rbtx" sets right, bottom and top, then reads back as "TR".
void Stage::set_align(std::string_view letters) {
  uint8_t a = 0;
  for (char c : letters) {
    c = lower(c);
    if (c == 't') a |= kAlignTop;
    else if (c == 'b') a |= kAlignBottom;
    else if (c == 'l') a |= kAlignLeft;
    else if (c == 'r') a |= kAlignRight;
  }
  // Top wins over bottom and left over right, as read back.
  if (a & kAlignTop) a &= uint8_t(~kAlignBottom);
  if (a & kAlignLeft) a &= uint8_t(~kAlignRight);
  align_ = a;
}

// A negative size or NaN becomes 0, which stage_width and stage_height take as no area known.
void Stage::set_viewport_size(double width, double height) {
  viewport_w_ = width > 0 ? width : 0;
  viewport_h_ = height > 0 ? height : 0;
}

double Stage::stage_width() const {
  return scale_mode_ == ScaleMode::NoScale && viewport_w_ > 0 ? viewport_w_ : width_;
}

double Stage::stage_height() const {
  return scale_mode_ == ScaleMode::NoScale && viewport_h_ > 0 ? viewport_h_ : height_;
}

// True means the options allow it, even when no on_navigate hook is set; call_page counts a
// missing hook as a refusal.
bool Stage::navigate(std::string_view url, std::string_view target) {
  if (!options_.allow_navigation || options_.networking != Networking::All) return false;
  // A script address runs in the page: only for movies the page trusts.
  if (url_scheme(url) == "javascript" && !options_.allow_script_access) return false;
  if (on_navigate) on_navigate(url, target);
  return true;
}

bool Stage::call_page(std::string_view name, const std::vector<ExternalValue>& args, ExternalValue& result) {
  if (!options_.allow_script_access || options_.networking != Networking::All || !on_page_call) return false;
  return on_page_call(name, args, result);
}

// The bytes behind the span must last until the queue runs; the clip is held weakly and may be
// gone by then.
void Stage::queue_actions(MovieClip& clip, ByteSpan actions) {
  actions_.push_back({clip.weak_from_this(), actions});
}

void Stage::object_created(DisplayObject& object) {
  if (host_) host_->object_created(object);
}

// The object's stream sound stops with or without a host. Unload is dispatched before the host's
// object_removed, so its handlers run before the host is told the object is gone.
void Stage::object_removed(DisplayObject& object) {
  sounds_->forget(&object);
  if (host_) {
    host_->dispatch(object, Event::Unload, {});
    host_->object_removed(object);
  }
}

void Stage::run_queued_actions() {
  // Actions may queue more (a goto inside a frame script); bounded so a
  // movie that keeps jumping cannot stall the frame.
  for (int budget = 100000; !actions_.empty() && budget > 0 && !script_budget_.stopped(); --budget) {
    QueuedAction a = actions_.front();
    actions_.pop_front();
    // The lock holds the clip alive while its actions run. Entries whose clip has died, or that
    // find no host, use up budget and are dropped.
    auto obj = a.clip.lock();
    if (!obj || obj->kind() != ObjectKind::MovieClip || !host_) continue;
    host_->run_frame_actions(static_cast<MovieClip&>(*obj), a.actions);
  }
  // What the budget left over is dropped, not carried into the next frame.
  actions_.clear();
}

// DoABC, SymbolClass and DoInitAction of a root frame run once, the first
// time the frame is reached, before its objects are built.
void Stage::run_root_script_tags(MovieClip& root, uint32_t frame) {
  const swf::Timeline& timeline = root.movie().timeline;
  std::vector<bool>& done = root.script_frames_done();
  if (frame >= timeline.frames.size()) return;
  if (done.size() < timeline.frames.size()) done.resize(timeline.frames.size(), false);
  if (done[frame]) return;
  // Marked before the tags run, so a script that jumps back to this frame does not run them again.
  // With no host it is marked all the same.
  done[frame] = true;
  if (!host_) return;
  // Keeps the movie's tags alive while its scripts may unload it.
  std::shared_ptr<const swf::Movie> movie = root.movie_ptr();
  for (const swf::Tag& tag : timeline.frames[frame].tags) {
    Reader r(tag.body);
    switch (swf::TagCode(tag.code)) {
      case swf::TagCode::DoABC: {
        uint32_t flags = r.u32();
        std::string_view name = r.string();
        if (r.ok()) host_->load_abc(root, r.rest(), flags, name);
        break;
      }
      case swf::TagCode::DoABCOld:
        host_->load_abc(root, tag.body, 0, {});
        break;
      case swf::TagCode::SymbolClass: {
        uint16_t count = r.u16();
        // The count comes from the data, so the loop also ends when the reader fails, and a pair
        // cut short is not bound.
        for (uint16_t i = 0; i < count && r.ok(); ++i) {
          uint16_t id = r.u16();
          std::string_view name = r.string();
          if (r.ok()) host_->bind_symbol(root, id, name);
        }
        break;
      }
      case swf::TagCode::DoInitAction: {
        uint16_t id = r.u16();
        if (r.ok()) host_->run_init_actions(root, id, r.rest());
        break;
      }
      default:
        break;
    }
  }
}

// Calls fn on the object, then does the same for its children. The snapshots hold shared pointers,
// so a child removed by a handler stays alive through the walk.
static void each_object(DisplayObject& obj, const std::function<void(DisplayObject&)>& fn) {
  fn(obj);
  if (obj.kind() == ObjectKind::Button) {
    // The children of the button's current state (sprites there animate).
    auto& button = static_cast<Button&>(obj);
    std::vector<ObjectPtr> kids;
    for (size_t i = 0; i < button.num_children(); ++i) kids.push_back(button.child_at(i)->shared_from_this());
    for (auto& k : kids) each_object(*k, fn);
    return;
  }
  if (obj.kind() != ObjectKind::MovieClip) return;
  auto& clip = static_cast<MovieClip&>(obj);
  // A handler may change the child list: walk a snapshot.
  std::vector<ObjectPtr> kids;
  for (size_t i = 0; i < clip.num_children(); ++i) kids.push_back(clip.child_ptr(i));
  // A child that an earlier handler took out or moved elsewhere no longer has this clip as its
  // parent and is skipped.
  for (auto& k : kids)
    if (k->parent() == &clip) each_object(*k, fn);
}

bool Stage::plays_off_list(const MovieClip& clip) const {
  for (auto& weak : off_list_)
    if (weak.lock().get() == &clip) return true;
  return false;
}

void Stage::each_level_object(const std::function<void(DisplayObject&)>& fn) {
  std::vector<std::shared_ptr<MovieClip>> roots{root_};
  for (auto& [n, clip] : levels_) roots.push_back(clip);
  // Loaded roots off the list: those whose topmost holder is not a level
  // (on the list they are walked with their level).
  for (size_t i = 0; i < off_list_.size();) {
    std::shared_ptr<MovieClip> root = off_list_[i].lock();
    if (!root) {
      off_list_.erase(off_list_.begin() + long(i));
      continue;
    }
    ++i;
    MovieClip* top = root.get();
    while (top->parent()) top = top->parent();
    // The walk starts at the topmost holder, not at the loaded root, so whatever holds it gets fn
    // too.
    if (level_number(top) < 0) roots.push_back(std::static_pointer_cast<MovieClip>(top->shared_from_this()));
  }
  for (auto& root : roots) each_object(*root, fn);
}

void Stage::broadcast(Event event) {
  if (!host_) return;
  each_level_object([&](DisplayObject& o) { host_->dispatch(o, event, {}); });
}

void Stage::advance_frame() {
  ++frames_run_;
  script_budget_.begin_frame();
  loads_.pump();
  broadcast(Event::EnterFrame);
  // The root's frame scripts come first, so classes exist before objects.
  for (MovieClip* root : levels()) {
    if (!root->is_movie_root() || imports_.waiting(*this, root->movie_ptr())) continue;
    uint32_t next = root->current_frame() + 1;
    if (next > root->total_frames()) next = 1;
    // A stopped root at frame 0 has entered no frame yet, so it still gets its first one.
    // run_root_script_tags counts from 0, hence next - 1.
    if (root->playing() || root->current_frame() == 0) run_root_script_tags(*root, next - 1);
  }

  // Children advance before their parent's new frame can replace them; a
  // clip placed during this frame has just entered its first frame.
  std::vector<std::weak_ptr<MovieClip>> clips;
  // The list is complete before anything advances, so clips placed along the way are not advanced
  // as well this frame. Weak pointers let clips destroyed meanwhile drop out.
  each_level_object([&](DisplayObject& o) {
    if (o.kind() == ObjectKind::MovieClip)
      clips.push_back(std::static_pointer_cast<MovieClip>(o.shared_from_this()));
  });
  for (auto& weak : clips) {
    auto clip = weak.lock();
    // A clip removed by an earlier clip's frame this round stays where it is.
    if (!clip || (!clip->parent() && !clip->in_button() && level_number(clip.get()) < 0 && !plays_off_list(*clip)))
      continue;
    // A movie stays before its first frame until its shared libraries are there.
    if (clip->is_movie_root() && imports_.waiting(*this, clip->movie_ptr())) continue;
    if (clip->playing() || clip->current_frame() == 0) Timeline::advance(*clip);
  }
  broadcast(Event::FrameConstructed);
  // Clips that entered a frame, the ones placed during this frame included.
  std::vector<std::shared_ptr<MovieClip>> entered;
  each_level_object([&](DisplayObject& o) {
    if (o.kind() != ObjectKind::MovieClip) return;
    auto& clip = static_cast<MovieClip&>(o);
    if (!clip.frame_changed()) return;
    // Cleared before the scripts run, so a change flagged while they run is kept for the next
    // frame's pass.
    clip.clear_frame_changed();
    entered.push_back(std::static_pointer_cast<MovieClip>(clip.shared_from_this()));
  });
  if (host_)
    for (auto& clip : entered) host_->run_frame_script(*clip, clip->current_frame());
  run_queued_actions();
  broadcast(Event::ExitFrame);
  // Comes after the timelines and scripts, so a stream that got no block is ended in this same
  // frame and not one later. The list behind finished is then fresh for the host's end_of_frame.
  sounds_->end_frame();
  if (host_) host_->end_of_frame(now_ms_);
}

}  // namespace brelvin::display
