// Branches, blocks, exceptions, and the timeline and address actions.
#include <cmath>
#include <cstdlib>

#include "avm1/ops.h"
#include "avm1/display_bridge.h"

namespace brelvin::avm1::ops {

namespace {

// Nesting of with and try blocks inside one frame; real code stays far
// below, and each level costs a scope.
constexpr size_t kMaxBlocks = 64;

bool is_number_text(std::string_view s) {
  // Only plain digits count as a frame number, so an empty text, "-1" or "1.5" is treated as a
  // label.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Frame values of GotoFrame2 and Call: a number, a label, or "path:frame".
void split_frame_target(Machine& m, Frame& f, std::string_view text, Object*& clip,
                        std::string_view& frame) {
  clip = f.target;
  frame = text;
  // The last colon divides the text, so "/a:b:5" gives path "/a:b" and frame "5". The clip is null
  // if the path leads nowhere, and frame is a view into text, which must outlive it.
  size_t colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    clip = m.resolve_target(f, text.substr(0, colon));
    frame = text.substr(colon + 1);
  }
}

bool url_allowed(Machine& m, const UrlRequest& r) {
  const Options& o = m.options();
  // With networking off nothing passes, not even the fscommand addresses let through below.
  if (o.networking == Networking::None) return false;
  bool loads = r.load_variables || r.load_into_target ||
               r.target.rfind("_level", 0) == 0;
  // Searching backwards from position 0 can match only at the start, so these calls are prefix
  // tests.
  if (r.url.rfind("fscommand:", 0) == 0 || r.url.rfind("FSCommand:", 0) == 0) return true;
  if (loads) return true;
  // Script URLs run page code: only for movies the page trusts.
  if (r.url.rfind("javascript:", 0) == 0 || r.url.rfind("vbscript:", 0) == 0)
    return o.allow_script_access && o.networking == Networking::All &&
           o.open_url == OpenUrlMode::Allow;
  // An ordinary address needs both settings: full networking and permission to open pages.
  return o.networking == Networking::All && o.open_url == OpenUrlMode::Allow;
}

std::string encode_component(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Bytes are read as unsigned so that the high half of one above 127 is a valid index into hex.
  // Each byte is escaped by itself: "a b&" becomes "a+b%26".
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        c == '-' || c == '_' || c == '.' || c == '*' || c == '@') {
      out += char(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

void request_url(Machine& m, const UrlRequest& r) {
  if (!url_allowed(m, r)) {
    m.report("address not opened (the player's options forbid it): " + r.url);
    return;
  }
  if (m.bridge()) m.bridge()->open_url(r);
}

std::string url_encode_variables(Machine& m, Object* obj) {
  std::string out;
  if (!obj) return out;
  std::vector<Str*> names;
  m.enumerate(obj, names);
  for (Str* name : names) {
    Value v = m.get(obj, name->view());
    // Objects are not sent, except wrappers of a primitive (new String("x")).
    if (v.is_object() && v.o->primitive.is_undefined()) continue;
    // The separator depends on the text so far, not on the position in the list, so a skipped
    // object leaves no stray "&".
    if (!out.empty()) out += '&';
    out += encode_component(name->view());
    out += '=';
    out += encode_component(m.to_string(v));
  }
  return out;
}

void If(Machine& m, Frame& f, const Insn& in) {
  if (!m.to_bool(m.pop())) return;
  // A jump backwards closes a loop, and a loop must pass the safe point on each round; forward
  // jumps need none.
  if (in.a < f.pc) m.loop_safe_point();
  f.pc = in.a;
}

void Return(Machine& m, Frame& f, const Insn&) {
  f.result = m.pop();
  f.returned = true;
}

void Throw(Machine& m, Frame&, const Insn&) { m.throw_value(m.pop()); }

void With(Machine& m, Frame& f, const Insn& in) {
  // The operand is popped before the depth check, so the stack has lost it on either path.
  Object* obj = m.to_object(m.pop());
  if (f.blocks.size() >= kMaxBlocks) {
    m.abort("with and try blocks nested too deeply");
    return;
  }
  // The block records the scope and stack height from before the with, so it has to be pushed
  // before f.scope changes. It is pushed even when there is no object, and names are then looked
  // up in the old chain.
  f.blocks.push_back({Frame::Block::With, f.pc, in.a, 0, f.scope, m.stack.size(),
                      Frame::Block::FallThrough, 0, {}});
  if (obj) f.scope = m.heap().make<Scope>(obj, f.scope);
}

void Try(Machine& m, Frame& f, const Insn& in) {
  if (f.blocks.size() >= kMaxBlocks) {
    m.abort("with and try blocks nested too deeply");
    return;
  }
  // The operand picks the TryDef of this code. The same index goes into the block, along with the
  // scope and stack height at entry.
  const TryDef& d = f.code->trys[in.a];
  f.blocks.push_back(
      {Frame::Block::Try, d.try_begin, d.catch_begin, in.a, f.scope, m.stack.size(),
       Frame::Block::FallThrough, 0, {}});
}

void NextFrame(Machine& m, Frame& f, const Insn&) {
  // The timeline actions do nothing when no bridge is attached or the frame has no target.
  if (m.bridge() && f.target) m.bridge()->step(f.target, 1);
}

void PreviousFrame(Machine& m, Frame& f, const Insn&) {
  if (m.bridge() && f.target) m.bridge()->step(f.target, -1);
}

void Play(Machine& m, Frame& f, const Insn&) {
  if (m.bridge() && f.target) m.bridge()->set_playing(f.target, true);
}

void Stop(Machine& m, Frame& f, const Insn&) {
  if (m.bridge() && f.target) m.bridge()->set_playing(f.target, false);
}

void ToggleQuality(Machine& m, Frame&, const Insn&) {
  if (m.bridge()) m.bridge()->toggle_quality();
}

void StopSounds(Machine& m, Frame&, const Insn&) {
  if (m.bridge()) m.bridge()->stop_sounds();
}

void GotoFrame(Machine& m, Frame& f, const Insn& in) {
  // The operand counts frames from 0 and the bridge from 1, so operand 0 goes to frame 1.
  if (m.bridge() && f.target) m.bridge()->goto_frame(f.target, in.a + 1, false);
}

void GoToLabel(Machine& m, Frame& f, const Insn& in) {
  if (m.bridge() && f.target) m.bridge()->goto_label(f.target, f.code->literals[in.a]->view(), false);
}

void GotoFrame2(Machine& m, Frame& f, const Insn& in) {
  // The value is popped before the bridge is tested, so the stack stays balanced without one.
  Value v = m.pop();
  bool play = in.a & 1;
  uint32_t bias = in.b;
  if (!m.bridge()) return;
  if (v.is_string()) {
    Object* clip;
    std::string_view frame;
    split_frame_target(m, f, v.s->view(), clip, frame);
    if (!clip) return;
    // The length limit keeps the parsed number well inside 32 bits; nine or more digits are looked
    // up as a label. The bias is added to frame numbers and not to labels.
    if (is_number_text(frame) && frame.size() < 9)
      m.bridge()->goto_frame(clip, uint32_t(std::strtoul(std::string(frame).c_str(), nullptr, 10)) + bias, play);
    else m.bridge()->goto_label(clip, frame, play);
    return;
  }
  double n = m.to_number(v);
  // NaN and numbers below 1 leave the timeline where it is.
  if (!f.target || std::isnan(n) || n < 1) return;
  // The cap applies before the bias: 20000 with a bias of 5 asks for frame 16005.
  m.bridge()->goto_frame(f.target, uint32_t(std::min(n, 16000.0)) + bias, play);
}

void Call(Machine& m, Frame& f, const Insn&) {
  std::string text = m.to_string(m.pop());
  if (!m.bridge()) return;
  Object* clip;
  std::string_view frame;
  split_frame_target(m, f, text, clip, frame);
  if (clip) m.bridge()->call_frame(clip, frame);
}

void WaitForFrame(Machine& m, Frame& f, const Insn& in) {
  uint32_t loaded = m.bridge() && f.target ? m.bridge()->frames_loaded(f.target) : 0;
  // The operand counts from 0: with operand 4 the fifth frame is needed, so 4 loaded frames cause
  // the skip. The jump never passes the end of the block being run.
  if (in.a + 1 > loaded) f.pc = std::min<uint32_t>(f.pc + in.b, f.end);
}

void WaitForFrame2(Machine& m, Frame& f, const Insn& in) {
  double frame = m.to_number(m.pop());
  uint32_t loaded = m.bridge() && f.target ? m.bridge()->frames_loaded(f.target) : 0;
  // Written as a negated test so that NaN, which fails each comparison, counts as not loaded and
  // skips.
  if (!(frame <= double(loaded))) f.pc = std::min<uint32_t>(f.pc + in.a, f.end);
}

// tellTarget moves the timeline actions and the variables: the new target
// takes the timeline's place in the scope chain.
void retarget(Machine& m, Frame& f, Object* target) {
  // A target that could not be resolved falls back to the timeline the code started on.
  f.target = target ? target : f.original_target;
  if (!f.blocks.empty()) return;  // with blocks keep the chain they saved
  Scope* globals = m.heap().make<Scope>(m.global, nullptr);
  Scope* base = f.target ? m.heap().make<Scope>(f.target, globals) : globals;
  if (f.activation) {
    // Inside a function the chain is built from the outside in: the scope the function was defined
    // in, then the new target if it differs from the original, then the activation. Local
    // variables therefore still win over the target's.
    Scope* outer = f.callee && f.callee->scope ? f.callee->scope : base;
    if (f.target != f.original_target) outer = m.heap().make<Scope>(f.target, outer);
    f.scope = m.heap().make<Scope>(f.activation, outer);
  } else {
    f.scope = base;
  }
}

void SetTarget(Machine& m, Frame& f, const Insn& in) {
  std::string_view path = f.code->literals[in.a]->view();
  // An empty path ends the redirection and returns to the original target.
  retarget(m, f, path.empty() ? f.original_target : m.resolve_target(f, path));
}

void SetTarget2(Machine& m, Frame& f, const Insn&) {
  Value v = m.pop();
  Object* target = nullptr;
  if (v.is_object()) target = v.o;
  else {
    std::string path = m.to_string(v);
    target = path.empty() ? f.original_target : m.resolve_target(f, path);
  }
  retarget(m, f, target);
}

void GetURL(Machine& m, Frame& f, const Insn& in) {
  UrlRequest r;
  r.url = f.code->literals[in.a]->text();
  r.target = f.code->literals[in.b]->text();
  request_url(m, r);
}

void GetURL2(Machine& m, Frame& f, const Insn& in) {
  UrlRequest r;
  // The target was pushed last, so it comes off before the address.
  r.target = m.to_string(m.pop());
  r.url = m.to_string(m.pop());
  // The low two bits choose how variables are sent, and 0 and 3 both mean not at all. With 0x81
  // the request is a GET that loads variables.
  uint32_t method = in.a & 3;
  r.method = method == 1 ? UrlMethod::Get : method == 2 ? UrlMethod::Post : UrlMethod::None;
  r.load_into_target = in.a & 0x40;
  r.load_variables = in.a & 0x80;
  // The variables come from the current target, so a tellTarget in force changes which clip's
  // variables are sent.
  if (r.method != UrlMethod::None) r.variables = url_encode_variables(m, f.target);
  // Only loads need the target as an object; for other requests it stays a plain name.
  if (r.load_variables || r.load_into_target) r.target_object = m.resolve_target(f, r.target);
  request_url(m, r);
}

}  // namespace brelvin::avm1::ops
