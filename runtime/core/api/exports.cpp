// The module's C interface for the page glue (runtime/web/engine/). One
// handle per runtime element; every pointer the page passes points into this
// module's memory, allocated through brelvin_alloc.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "api/external_values.h"
#include "api/page_decoders.h"
#include "api/page_loads.h"
#include "api/page_store.h"
#include "display/edit_text.h"
#include "player/player.h"

// Every export is declared from the one list the page glue's types are
// generated from; a definition below that differs from its line fails to
// compile, and a line without a definition fails to link (every_export).
#define BRELVIN_EXPORT(name, result, params) \
  extern "C" __attribute__((export_name(#name), visibility("default"))) result name params;
#include "api/exports.def"
#undef BRELVIN_EXPORT

// Asks the page to run a page function (ExternalInterface.call). The request
// and the answer use the external-value byte form; the page writes the answer
// into memory it takes from brelvin_alloc and returns its address, with the
// length at that address's first four bytes. 0: no answer.
extern "C" __attribute__((import_module("brelvin"), import_name("page_call"))) uint32_t
brelvin_page_call(uint32_t handle, const char* name, uint32_t name_len, const char* args, uint32_t args_len);

using namespace brelvin;

namespace {

struct Instance {
  std::unique_ptr<Player> player;
  api::PageLoads* loads = nullptr;  // owned by the player
  std::string output;  // the last take's encoded lines
  std::string decoding;  // the last take of work for the page's decoders
  std::string external_result;
  std::string selection;  // the last brelvin_selected_text answer
};

std::string g_error;

// Text the page passed (a zero length may come with a null pointer).
std::string text(const char* p, uint32_t n) { return n ? std::string(p, n) : std::string(); }

Instance* as_instance(uint32_t h) { return reinterpret_cast<Instance*>(uintptr_t(h)); }

void put_u32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
}

// Movie parameters as "name=value" pairs separated by NUL bytes.
std::vector<std::pair<std::string, std::string>> parse_parameters(const char* p, uint32_t len) {
  std::vector<std::pair<std::string, std::string>> out;
  std::string all(p ? p : "", p ? len : 0);
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    std::string kv = all.substr(start, end - start);
    size_t eq = kv.find('=');
    if (!kv.empty()) out.emplace_back(kv.substr(0, eq), eq == std::string::npos ? "" : kv.substr(eq + 1));
    start = end + 1;
  }
  return out;
}

}  // namespace

void* brelvin_alloc(uint32_t size) { return std::malloc(size ? size : 1); }
void brelvin_free(void* p) { std::free(p); }
const char* brelvin_last_error() { return g_error.c_str(); }

// flags: bit 0 script access, bit 1 navigation allowed (the page may still
// ask first), bits 2-3 scale mode (display::ScaleMode), bit 4 scale forced,
// bits 5-6 networking (display::Networking), bit 7 letterbox, bits 8 and 9
// the page decodes H.264 video and AAC sound (WebCodecs).
uint32_t brelvin_create(const uint8_t* swf, uint32_t len, const char* params, uint32_t params_len, uint32_t flags,
                        double script_budget_ms, double memory_cap_mib) {
  PlayerOptions options;
  options.script_budget_ms = script_budget_ms;
  if (memory_cap_mib > 0 && memory_cap_mib < 4096) options.memory_cap = size_t(memory_cap_mib * 1048576);
  options.parameters = parse_parameters(params, params_len);
  options.allow_script_access = flags & 1;
  options.allow_navigation = flags & 2;
  options.scale_mode = display::ScaleMode((flags >> 2) & 3);
  options.force_scale = flags & 16;
  uint32_t networking = (flags >> 5) & 3;
  options.networking = networking <= 2 ? display::Networking(networking) : display::Networking::None;
  options.letterbox = flags & 128;
  options.platform_video = flags & 256;
  options.platform_audio = flags & 512;
  options.platform_unavailable = "this browser has no WebCodecs decoder";
  auto player = Player::create({swf, len}, options);
  if (!player.ok()) {
    g_error = player.error();
    return 0;
  }
  auto* inst = new Instance{std::move(player.value()), nullptr, {}, {}, {}};
  auto loads = std::make_unique<api::PageLoads>();
  inst->loads = loads.get();
  inst->player->set_load_backend(std::move(loads));
  uint32_t handle = uint32_t(reinterpret_cast<uintptr_t>(inst));
  // Before the hooks below: a new store rebuilds the stage.
  inst->player->set_local_store(std::make_unique<api::PageStore>(handle));
  inst->player->set_page_call([handle](std::string_view name, const std::vector<display::ExternalValue>& args,
                                       display::ExternalValue& result) {
    std::string encoded = api::encode_values(args);
    uint32_t at = brelvin_page_call(handle, name.data(), uint32_t(name.size()), encoded.data(), uint32_t(encoded.size()));
    if (!at) return false;
    uint32_t n;
    std::memcpy(&n, reinterpret_cast<void*>(uintptr_t(at)), 4);
    std::vector<display::ExternalValue> values;
    api::decode_values({reinterpret_cast<const uint8_t*>(uintptr_t(at)) + 4, n}, values);
    std::free(reinterpret_cast<void*>(uintptr_t(at)));
    if (!values.empty()) result = values[0];
    return true;
  });
  return handle;
}

void brelvin_destroy(uint32_t h) { delete as_instance(h); }
void brelvin_restart(uint32_t h) { as_instance(h)->player->restart(); }
void brelvin_set_playing(uint32_t h, int playing) { as_instance(h)->player->set_playing(playing != 0); }
void brelvin_show_first_frame(uint32_t h) { as_instance(h)->player->show_first_frame(); }
int brelvin_advance(uint32_t h, double ms) { return as_instance(h)->player->advance(ms); }
// The next frames of the movie's sound, 44.1 kHz interleaved stereo.
void brelvin_mix_audio(uint32_t h, int16_t* out, uint32_t frames) { as_instance(h)->player->mix_audio(out, frames); }
void brelvin_set_volume(uint32_t h, double volume, int muted) {
  Player& p = *as_instance(h)->player;
  p.set_volume(volume);
  p.set_muted(muted != 0);
}
void brelvin_set_viewport(uint32_t h, int w, int hgt) { as_instance(h)->player->set_viewport(w, hgt); }
// Letterbox on or off (it may follow the page's full-screen state) and
// device pixels per CSS pixel.
void brelvin_set_display(uint32_t h, int letterbox, double pixel_ratio) {
  Player& p = *as_instance(h)->player;
  p.set_letterbox(letterbox != 0);
  p.set_pixel_ratio(pixel_ratio);
}

// Renders what changed; writes x0, y0, x1, y1 to rect. Returns 0 when
// nothing changed.
int brelvin_render(uint32_t h, int32_t* rect) {
  IRect r = as_instance(h)->player->render();
  rect[0] = r.x0, rect[1] = r.y0, rect[2] = r.x1, rect[3] = r.y1;
  return r.empty() ? 0 : 1;
}
const uint8_t* brelvin_pixels(uint32_t h) { return as_instance(h)->player->pixels(); }

// out: current frame, total frames, root playing, player playing, state
// (0 paused, 1 playing, 2 completed), scripts stopped by the frame budget,
// the memory cap met.
void brelvin_status(uint32_t h, int32_t* out) {
  PlaybackStatus s = as_instance(h)->player->status();
  out[0] = int32_t(s.current_frame);
  out[1] = int32_t(s.total_frames);
  out[2] = s.root_playing;
  out[3] = s.player_playing;
  out[4] = std::strcmp(s.state, "playing") == 0 ? 1 : std::strcmp(s.state, "completed") == 0 ? 2 : 0;
  out[5] = s.scripts_stopped;
  out[6] = s.memory_capped;
}

// out: frames, frame rate, width, height, version, ActionScript 3, background RGB.
void brelvin_metadata(uint32_t h, double* out) {
  const Player& p = *as_instance(h)->player;
  const swf::Header& hd = p.movie().header();
  out[0] = hd.frame_count;
  out[1] = hd.frame_rate;
  out[2] = (hd.frame_size.x_max - hd.frame_size.x_min) / 20.0;
  out[3] = (hd.frame_size.y_max - hd.frame_size.y_min) / 20.0;
  out[4] = hd.version;
  out[5] = p.movie().is_as3() ? 1 : 0;
  const Rgba& bg = p.movie().background;
  out[6] = double(bg.r << 16 | bg.g << 8 | bg.b);
}

// kind: 0 move, 1 down, 2 up; x, y in viewport pixels.
void brelvin_mouse(uint32_t h, int kind, double x, double y) {
  Player& p = *as_instance(h)->player;
  MemoryBudget::Charge charge(p.memory());
  Point s = p.viewport_to_stage(x, y);
  if (kind == 0) p.stage().mouse_move(s.x, s.y);
  else if (kind == 1) p.stage().mouse_down(s.x, s.y);
  else p.stage().mouse_up(s.x, s.y);
}

// modifiers: bit 0 shift, bit 1 control (or the Mac's command key).
void brelvin_key(uint32_t h, int down, uint32_t code, uint32_t chr, uint32_t modifiers) {
  Player& p = *as_instance(h)->player;
  MemoryBudget::Charge charge(p.memory());
  if (down) p.stage().key_down(code, chr, modifiers);
  else p.stage().key_up(code, chr);
}

void brelvin_text_input(uint32_t h, const char* t, uint32_t len) {
  Player& p = *as_instance(h)->player;
  MemoryBudget::Charge charge(p.memory());
  p.stage().text_input(text(t, len));
}

// 0: no field has the keyboard, 1: a selectable one, 2: an input field.
int brelvin_text_focus(uint32_t h) {
  display::EditText* field = as_instance(h)->player->stage().focused_text();
  return field ? field->editable() ? 2 : 1 : 0;
}

// The focused field's selection (for copying), NUL-terminated UTF-8.
const char* brelvin_selected_text(uint32_t h) {
  Instance& inst = *as_instance(h);
  display::EditText* field = inst.player->stage().focused_text();
  inst.selection = field ? field->selected_text() : std::string();
  return inst.selection.c_str();
}

// Trace lines (kind 0), errors (kind 1) and addresses to open (kind 2: the
// target, a NUL, the address) since the last call: u32 count, then per line
// u8 kind, u32 length, UTF-8.
const char* brelvin_take_output(uint32_t h) {
  Instance& inst = *as_instance(h);
  std::vector<std::string> trace = inst.player->take_trace();
  std::vector<std::string> errors = inst.player->take_errors();
  std::vector<Navigation> navigations = inst.player->take_navigations();
  inst.output.clear();
  put_u32(inst.output, uint32_t(trace.size() + errors.size() + navigations.size()));
  for (int kind = 0; kind < 2; ++kind)
    for (const std::string& line : kind == 0 ? trace : errors) {
      inst.output += char(kind);
      put_u32(inst.output, uint32_t(line.size()));
      inst.output += line;
    }
  for (const Navigation& n : navigations) {
    inst.output += char(2);
    put_u32(inst.output, uint32_t(n.target.size() + 1 + n.url.size()));
    inst.output += n.target;
    inst.output += '\0';
    inst.output += n.url;
  }
  return inst.output.data();
}

// Work for the page's decoders since the last take (api/page_decoders.h),
// valid until the next take.
const uint8_t* brelvin_take_decoding(uint32_t h) {
  Instance& inst = *as_instance(h);
  inst.decoding = api::encode_decoder_work(inst.player->platform_decoders().take_work());
  return reinterpret_cast<const uint8_t*>(inst.decoding.data());
}

// What the page's decoders gave back: a picture as RGBA (its presentation
// time in microseconds), interleaved 16-bit sound, the end of a flush, a
// failure that ends the decoder.
void brelvin_decoded_video(uint32_t h, uint32_t id, double time_us, int width, int height, const uint8_t* rgba,
                           uint32_t len) {
  as_instance(h)->player->platform_decoders().frame(id, int64_t(time_us), width, height, {rgba, len});
}
void brelvin_decoded_audio(uint32_t h, uint32_t id, double time_us, int rate, int channels, const int16_t* samples,
                           uint32_t count) {
  if (rate <= 0 || channels <= 0 || channels > 255) return;
  as_instance(h)->player->platform_decoders().sound(id, int64_t(time_us), uint32_t(rate), uint8_t(channels),
                                                            samples, count);
}
void brelvin_decoder_drained(uint32_t h, uint32_t id) { as_instance(h)->player->platform_decoders().drained(id); }
void brelvin_decoder_failed(uint32_t h, uint32_t id, const char* message, uint32_t message_len) {
  as_instance(h)->player->platform_decoders().failed(id, text(message, message_len));
}

// Calls a callback the movie registered; the answer (external-value byte
// form, u32 length first) stays valid until the next call. 0: no callback.
const char* brelvin_call_external(uint32_t h, const char* name, uint32_t name_len, const uint8_t* args, uint32_t args_len) {
  Instance& inst = *as_instance(h);
  MemoryBudget::Charge charge(inst.player->memory());
  display::ScriptHost* host = inst.player->stage().script_host();
  if (!host) return nullptr;
  std::vector<display::ExternalValue> values, result(1);
  api::decode_values({args, args_len}, values);
  if (!host->call_external(std::string_view(name, name_len), values, result[0])) return nullptr;
  std::string encoded = api::encode_values(result);
  inst.external_result.clear();
  put_u32(inst.external_result, uint32_t(encoded.size()));
  inst.external_result += encoded;
  return inst.external_result.data();
}

// The movie's own address and the page's base option (empty: none), for
// resolving what the movie loads.
void brelvin_set_location(uint32_t h, const char* url, uint32_t url_len, const char* base, uint32_t base_len) {
  as_instance(h)->player->set_location(text(url, url_len), text(base, base_len));
}

// The loads to start and cancel since the last call (api/page_loads.h).
const char* brelvin_take_loads(uint32_t h) { return as_instance(h)->loads->take().data(); }

// The server's answer to load id: HTTP status, expected bytes (-1 unknown),
// the address after redirects.
void brelvin_load_response(uint32_t h, uint32_t id, int http_status, double total, const char* url, uint32_t url_len) {
  as_instance(h)->player->stage().loads().respond(id, {http_status, int64_t(total), text(url, url_len)});
}

void brelvin_load_data(uint32_t h, uint32_t id, const uint8_t* bytes, uint32_t len) {
  as_instance(h)->player->stage().loads().data(id, {bytes, len});
}

// error: 0 none, 1 input/output, 2 security.
void brelvin_load_finish(uint32_t h, uint32_t id, int error, const char* message, uint32_t message_len) {
  display::LoadError e = error == 2 ? display::LoadError::Security : error == 1 ? display::LoadError::Io
                                                                               : display::LoadError::None;
  as_instance(h)->player->stage().loads().finish(id, e, text(message, message_len));
}

// Takes the address of every listed export, so a listed one left undefined
// is a link error rather than a module the page finds it missing from.
#define BRELVIN_EXPORT(name, result, params) reinterpret_cast<void (*)()>(&name),
[[maybe_unused]] __attribute__((used)) static void (*const every_export[])() = {
#include "api/exports.def"
};
#undef BRELVIN_EXPORT
