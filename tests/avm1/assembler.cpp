/*
 * Turns a text listing into action bytes in two passes, and packs such bytes into an uncompressed
 * SWF file. The assembler first cuts the listing into lines, then walks them recursively, writing
 * into one byte buffer; nested bodies share that buffer and the line position. Lengths, body sizes
 * and branch offsets are written as zeros and patched by offset once known, so branches may name
 * labels that come later. The movie builder appends tags in call order, so a frame's content has
 * to be added before the call that shows the frame. Its file header is made last, when the frame
 * count and total length are known.
 */
#include "assembler.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

#include "avm1/bytecode.h"

namespace brelvin::avm1::test {

namespace {

// The cast keeps bytes above 127 from reaching std::tolower as negative values, for which its
// behaviour is undefined.
std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Splits operands on white space and commas, keeping quoted text whole.
std::vector<std::string> tokens(const std::string& s) {
  // Quoted tokens keep their quotes in the result, so that push_value can tell the string "1" from
  // the number 1. Text whose closing quote is missing still gets one and runs to the end of the
  // operands.
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    if (std::isspace(static_cast<unsigned char>(s[i])) || s[i] == ',') {
      ++i;
      continue;
    }
    if (s[i] == '"') {
      std::string t = "\"";
      ++i;
      while (i < s.size() && s[i] != '"') {
        // A backslash takes the next character with it: \n and \t become control characters and
        // any other character stands for itself, so \" does not end the string.
        if (s[i] == '\\' && i + 1 < s.size()) {
          ++i;
          t += s[i] == 'n' ? '\n' : s[i] == 't' ? '\t' : s[i];
        } else {
          t += s[i];
        }
        ++i;
      }
      ++i;
      out.push_back(t + "\"");
      continue;
    }
    // A bare word ends at white space or a comma only. A quote in the middle of it has no special
    // meaning, so an option value such as catch=e cannot contain spaces.
    size_t j = i;
    while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j])) && s[j] != ',') ++j;
    out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// The size test keeps a lone quote character from counting as both the opening and the closing
// one.
bool is_quoted(const std::string& t) { return t.size() >= 2 && t.front() == '"' && t.back() == '"'; }
std::string unquote(const std::string& t) { return is_quoted(t) ? t.substr(1, t.size() - 2) : t; }

// A little-endian byte buffer: u16(0x1234) appends 34 12. Values are cut to the width of the field
// without a check.
class Writer {
 public:
  std::vector<uint8_t> out;
  void u8(uint32_t v) { out.push_back(uint8_t(v)); }
  void u16(uint32_t v) {
    u8(v & 0xFF);
    u8(v >> 8 & 0xFF);
  }
  void u32(uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  void str(const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
    u8(0);
  }
  // Overwrites two bytes that were already written, so `at` must come from an earlier placeholder.
  // Callers keep offsets rather than pointers because the vector may reallocate while a body is
  // emitted.
  void put16(size_t at, uint32_t v) {
    out[at] = uint8_t(v & 0xFF);
    out[at + 1] = uint8_t(v >> 8 & 0xFF);
  }
};

// One action, label or brace. "} catch {" becomes a closing line whose op is "catch", while a
// plain "}" has an empty op; close() and try_block() rely on that difference.
struct Line {
  std::string op;    // lower case
  std::string rest;  // operands
  bool opens = false;  // ends with "{"
  bool closes = false;  // is "}" (possibly "} catch {")
};

class Assembler {
 public:
  // Quote state starts afresh on each line, so a string cannot span lines. Comments are cut before
  // the split at ";", so a ";" inside a comment does not start another action.
  explicit Assembler(const std::string& listing) {
    std::istringstream in(listing);
    std::string raw;
    while (std::getline(in, raw)) {
      size_t comment = std::string::npos;
      bool quoted = false;
      for (size_t i = 0; i < raw.size(); ++i) {
        if (quoted && raw[i] == '\\') {
          ++i;
          continue;
        }
        if (raw[i] == '"') quoted = !quoted;
        if (!quoted && raw[i] == '#') { comment = i; break; }
      }
      if (comment != std::string::npos) raw = raw.substr(0, comment);
      // ";" separates actions outside quotes.
      std::string piece;
      quoted = false;
      // The index runs one past the end on purpose: that last step hands over the final piece,
      // which has no ";" after it.
      for (size_t i = 0; i <= raw.size(); ++i) {
        if (quoted && i + 1 < raw.size() && raw[i] == '\\') {
          piece += raw[i++];
          piece += raw[i];
          continue;
        }
        if (i < raw.size() && raw[i] == '"') quoted = !quoted;
        if (i == raw.size() || (raw[i] == ';' && !quoted)) {
          add_line(piece);
          piece.clear();
        } else {
          piece += raw[i];
        }
      }
    }
  }

  // Emits everything first and resolves branches afterwards, when labels_ is complete. The bytes
  // are returned even when an error is set, so the caller has to look at the error first.
  Assembly run() {
    Assembly a;
    size_t pos = 0;
    block(pos, false);
    if (error_.empty() && pos != lines_.size()) error_ = "unbalanced }";
    for (auto& [at, label] : branches_) {
      auto it = labels_.find(label.first);
      if (it == labels_.end()) {
        error_ = "unknown label " + label.first;
        break;
      }
      // Offsets count from the byte after the branch's offset field. With "loop:" at 0 and "jump
      // loop" right after it, the opcode is at 0, the length at 1, the offset at 3 and the base is
      // 5, so the field gets -5, stored as FB FF.
      long delta = long(it->second) - long(label.second);
      w_.put16(at, uint32_t(uint16_t(int16_t(delta))));
    }
    a.bytes = w_.out;
    a.error = error_;
    return a;
  }

 private:
  void add_line(std::string s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return;
    size_t b = s.find_last_not_of(" \t");
    s = s.substr(a, b - a + 1);
    Line l;
    // A "}" closes a block only as the first character of a piece, so after an action on the same
    // line it needs a ";" before it.
    if (s[0] == '}') {
      l.closes = true;
      s = s.substr(1);
      size_t k = s.find_first_not_of(" \t");
      s = k == std::string::npos ? "" : s.substr(k);
    }
    if (!s.empty() && s.back() == '{') {
      l.opens = true;
      s.pop_back();
    }
    size_t sp = s.find_first_of(" \t");
    l.op = lower(sp == std::string::npos ? s : s.substr(0, sp));
    l.rest = sp == std::string::npos ? "" : s.substr(sp + 1);
    lines_.push_back(l);
  }

  // Emits lines until a closing "}" (not consumed) or the end.
  void block(size_t& pos, bool nested) {
    // Stops at the first error. The closing line is left for the caller because try_block() has to
    // see whether a "catch" or "finally" follows the brace.
    while (pos < lines_.size() && error_.empty()) {
      const Line& l = lines_[pos];
      if (l.closes) {
        if (!nested) error_ = "unbalanced }";
        return;
      }
      // Moves on before the action runs, so that an action with a body finds the body's first line
      // at pos.
      ++pos;
      action(l, pos);
    }
    if (nested && error_.empty()) error_ = "missing }";
  }

  // The body after an opening line; returns its byte size.
  size_t body(size_t& pos) {
    // Measures the body by the growth of the buffer, which includes any bodies nested inside it.
    size_t start = w_.out.size();
    block(pos, true);
    return w_.out.size() - start;
  }

  // Looks names up in the machine's own action table, so the listing uses the same names. On
  // failure the returned 0 is also a possible code; callers must test error_ instead.
  uint8_t code_of(const std::string& name) {
    for (int c = 0; c < 256; ++c) {
      const ActionInfo& i = action_info(uint8_t(c));
      if (i.name && lower(i.name) == name) return uint8_t(c);
    }
    error_ = "unknown action " + name;
    return 0;
  }

  // Writes the action code and a zero length, and returns where the length sits. Pair it with
  // end_record(), which subtracts 2 because the length does not count its own field.
  size_t begin_record(uint8_t code) {
    w_.u8(code);
    size_t at = w_.out.size();
    w_.u16(0);
    return at;
  }
  void end_record(size_t at) { w_.put16(at, uint32_t(w_.out.size() - at - 2)); }

  // Writes a type byte and then the value. Quoted text is tested first, so "null" in quotes is
  // pushed as a string and not as the null value.
  void push_value(const std::string& t) {
    if (is_quoted(t)) {
      w_.u8(0);
      w_.str(unquote(t));
    } else if (t == "null") {
      w_.u8(2);
    } else if (t == "undefined") {
      w_.u8(3);
    } else if (t.rfind("r:", 0) == 0) {
      w_.u8(4);
      w_.u8(uint32_t(std::stoi(t.substr(2))));
    } else if (t == "true" || t == "false") {
      w_.u8(5);
      w_.u8(t == "true");
    } else if (t.rfind("c:", 0) == 0) {
      int i = std::stoi(t.substr(2));
      // Small pool indexes take one byte, larger ones two: c:7 gives 08 07 and c:300 gives 09 2C
      // 01.
      if (i < 256) {
        w_.u8(8);
        w_.u8(uint32_t(i));
      } else {
        w_.u8(9);
        w_.u16(uint32_t(i));
      }
    } else {
      // A word that is no number, such as foo, reads as 0 from strtod and is pushed as the integer
      // 0 without an error.
      double d = t == "NaN" ? std::nan("") : t == "Infinity" ? INFINITY : t == "-Infinity" ? -INFINITY
                                                                           : std::strtod(t.c_str(), nullptr);
      // Whole numbers in 32-bit range become integers, unless written with a point: 5 gives type
      // 7, 5.0 gives type 6. That lets a test choose the double form. -0 must be a double because
      // an integer has no negative zero; NaN and the infinities fail the comparisons and go there
      // too.
      if (d == std::floor(d) && std::fabs(d) < 2147483648.0 && t.find('.') == std::string::npos &&
          t != "-0") {
        w_.u8(7);
        w_.u32(uint32_t(int32_t(d)));
      } else {
        // Doubles are stored high word first.
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        w_.u8(6);
        w_.u32(uint32_t(bits >> 32));
        w_.u32(uint32_t(bits));
      }
    }
  }

  // Collects key=value words from index `from` on. Words without "=" are skipped, and a repeated
  // key keeps its last value.
  std::map<std::string, std::string> options(const std::vector<std::string>& toks, size_t from) {
    std::map<std::string, std::string> o;
    for (size_t i = from; i < toks.size(); ++i) {
      size_t eq = toks[i].find('=');
      if (eq == std::string::npos) continue;
      o[toks[i].substr(0, eq)] = toks[i].substr(eq + 1);
    }
    return o;
  }

  void action(const Line& l, size_t& pos) {
    // A label emits no bytes; it names the offset of whatever comes next. The op was lower-cased
    // but branch operands are not, so branches must name labels in lower case.
    if (!l.op.empty() && l.op.back() == ':' && l.rest.empty()) {
      labels_[l.op.substr(0, l.op.size() - 1)] = w_.out.size();
      return;
    }
    std::vector<std::string> toks = tokens(l.rest);
    // The full parameter list of definefunction2 spans several commas, so
    // its options come from the raw text split on spaces only.
    if (l.op == "definefunction" || l.op == "definefunction2") return function(l, pos, toks);
    if (l.op == "with") {
      // The record holds only the 16-bit body size; the body follows the record and is not part of
      // its length. An empty body gives 94 02 00 00 00. The record is therefore ended before
      // body() runs.
      size_t at = begin_record(0x94);
      size_t size_at = w_.out.size();
      w_.u16(0);
      end_record(at);
      w_.put16(size_at, uint32_t(body(pos)));
      close(pos);
      return;
    }
    if (l.op == "try") return try_block(pos, toks);
    uint8_t code = code_of(l.op);
    if (!error_.empty()) return;
    const ActionInfo& info = action_info(code);
    // Codes below 0x80 are a single byte with no length field, so the record code below must not
    // run for them.
    if (code < 0x80) {
      w_.u8(code);
      return;
    }
    size_t at = begin_record(code);
    // A missing numeric operand counts as 0.
    auto num = [&](size_t i) { return i < toks.size() ? uint32_t(std::stoul(toks[i])) : 0u; };
    switch (info.operands) {
      case Operands::Push:
        for (auto& t : toks) push_value(t);
        break;
      case Operands::Branch:
        // Remembers both the field to patch and the position just after it, which is the base the
        // offset is measured from.
        branches_.push_back({w_.out.size(), {toks.empty() ? "" : toks[0], w_.out.size() + 2}});
        w_.u16(0);
        break;
      case Operands::Frame: w_.u16(num(0)); break;
      case Operands::U8: w_.u8(num(0)); break;
      case Operands::WaitForFrame:
        w_.u16(num(0));
        w_.u8(num(1));
        break;
      case Operands::GotoFrame2:
        // Bit 1 announces that a 16-bit scene bias follows, so it is set exactly when a second
        // operand is given.
        w_.u8(num(0) | (toks.size() > 1 ? 2 : 0));
        if (toks.size() > 1) w_.u16(num(1));
        break;
      case Operands::String: w_.str(toks.empty() ? "" : unquote(toks[0])); break;
      case Operands::TwoStrings:
        w_.str(toks.size() > 0 ? unquote(toks[0]) : "");
        w_.str(toks.size() > 1 ? unquote(toks[1]) : "");
        break;
      case Operands::ConstantPool:
        w_.u16(uint32_t(toks.size()));
        for (auto& t : toks) w_.str(unquote(t));
        break;
      case Operands::None: break;  // a record with no operands (Call)
      default: error_ = "operands of " + l.op + " need their own form"; break;
    }
    end_record(at);
  }

  // Consumes a plain "}" only; a brace followed by a word does not end this kind of block. An
  // earlier error from the body is kept rather than replaced.
  void close(size_t& pos) {
    if (pos < lines_.size() && lines_[pos].closes && lines_[pos].op.empty()) ++pos;
    else if (error_.empty()) error_ = "missing }";
  }

  // Writes the name, parameters and body size as one record, then the body behind it. The size
  // field has to be the record's last field, so the parameters are complete before it is reserved.
  void function(const Line& l, size_t& pos, const std::vector<std::string>& toks) {
    bool v2 = l.op == "definefunction2";
    size_t at = begin_record(v2 ? 0x8E : 0x9B);
    std::string name = toks.empty() ? "" : unquote(toks[0]);
    w_.str(name);
    if (!v2) {
      w_.u16(uint32_t(toks.size() - 1));
      for (size_t i = 1; i < toks.size(); ++i) w_.str(toks[i]);
    } else {
      // definefunction2 name regs=N flags=a,b params=1:x,0:y: split the raw
      // text on spaces only, since the lists use commas.
      std::map<std::string, std::string> o;
      std::istringstream in(l.rest);
      std::string word;
      while (in >> word) {
        size_t eq = word.find('=');
        if (eq != std::string::npos) o[word.substr(0, eq)] = word.substr(eq + 1);
      }
      // Each parameter is a register number and a name: params=1:a,0:b gives (1, a) and (0, b).
      // Register 0 means the argument is stored as a named variable instead of in a register.
      std::vector<std::pair<int, std::string>> params;
      std::string list = o["params"];
      for (size_t i = 0; i < list.size();) {
        size_t comma = list.find(',', i);
        std::string p = list.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
        size_t colon = p.find(':');
        params.push_back({std::stoi(p.substr(0, colon)), p.substr(colon + 1)});
        if (comma == std::string::npos) break;
        i = comma + 1;
      }
      uint16_t flags = 0;
      // The added comma lets every name be matched together with its end, and a match must start
      // the list or follow a comma. In "nothis,args," the text "this," occurs at position 2 and so
      // does not set the "this" flag.
      std::string fl = o["flags"] + ",";
      const std::pair<const char*, uint16_t> names[] = {
          {"this", kPreloadThis}, {"nothis", kSuppressThis}, {"args", kPreloadArguments},
          {"noargs", kSuppressArguments}, {"super", kPreloadSuper}, {"nosuper", kSuppressSuper},
          {"root", kPreloadRoot}, {"parent", kPreloadParent}, {"global", kPreloadGlobal}};
      for (auto& [n, bit] : names)
        if (fl.find(std::string(n) + ",") == 0 || fl.find("," + std::string(n) + ",") != std::string::npos)
          flags |= bit;
      w_.u16(uint32_t(params.size()));
      // Without regs= the function asks for 4 registers.
      w_.u8(o.count("regs") ? uint32_t(std::stoi(o["regs"])) : 4u);
      w_.u8(flags & 0xFF);
      w_.u8(flags >> 8);
      for (auto& [reg, pname] : params) {
        w_.u8(uint32_t(reg));
        w_.str(pname);
      }
    }
    size_t size_at = w_.out.size();
    w_.u16(0);
    end_record(at);
    w_.put16(size_at, uint32_t(body(pos)));
    close(pos);
  }

  // Flags and sizes come before the three bodies but depend on them, so all are reserved here and
  // filled in at the end.
  void try_block(size_t& pos, const std::vector<std::string>& toks) {
    std::map<std::string, std::string> o = options(toks, 0);
    bool has_catch = o.count("catch") > 0;
    bool in_register = has_catch && o["catch"].rfind("r:", 0) == 0;
    size_t at = begin_record(0x8F);
    size_t flags_at = w_.out.size();
    w_.u8(0);
    size_t sizes_at = w_.out.size();
    // Sizes of the try, catch and finally bodies, in that order. Bodies are emitted in listing
    // order, so "catch" has to come before "finally" for the sizes to match them.
    w_.u16(0);
    w_.u16(0);
    w_.u16(0);
    // The caught value goes either to a register, stored as one byte, or to a named variable,
    // stored as a string. Bit 2 of the flags tells the reader which form is present.
    if (in_register) w_.u8(uint32_t(std::stoi(o["catch"].substr(2))));
    else w_.str(has_catch ? o["catch"] : "");
    end_record(at);
    size_t try_size = body(pos), catch_size = 0, finally_size = 0;
    bool saw_catch = false, saw_finally = false;
    // Each body() call leaves its "}" in place. A brace with a word continues the statement here;
    // the plain one ends the loop and is taken by close().
    while (pos < lines_.size() && lines_[pos].closes && !lines_[pos].op.empty()) {
      const Line& l = lines_[pos++];
      if (l.op == "catch") {
        saw_catch = true;
        catch_size = body(pos);
      } else if (l.op == "finally") {
        saw_finally = true;
        finally_size = body(pos);
      } else {
        error_ = "unexpected } " + l.op;
        return;
      }
    }
    close(pos);
    // The catch and finally bits follow the blocks actually found, so catch=e without a "} catch
    // {" block leaves bit 0 clear.
    w_.out[flags_at] = uint8_t((saw_catch ? 1 : 0) | (saw_finally ? 2 : 0) | (in_register ? 4 : 0));
    w_.put16(sizes_at, uint32_t(try_size));
    w_.put16(sizes_at + 2, uint32_t(catch_size));
    w_.put16(sizes_at + 4, uint32_t(finally_size));
  }

  std::vector<Line> lines_;
  Writer w_;
  std::string error_;
  // Label name to byte offset in the output. One map serves the whole listing, function bodies
  // included, so a reused name keeps its last position.
  std::map<std::string, size_t> labels_;
  // Where a branch offset goes -> (label, offset it is relative to).
  std::vector<std::pair<size_t, std::pair<std::string, size_t>>> branches_;
};

}  // namespace

Assembly assemble(const std::string& listing) {
  Assembler a(listing);
  Assembly out = a.run();
  // Added after branches are resolved, so a label on the last line of the listing points at this
  // byte.
  if (out.ok()) out.bytes.push_back(0);  // End
  return out;
}

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void put_string(std::vector<uint8_t>& out, const std::string& s) {
  out.insert(out.end(), s.begin(), s.end());
  out.push_back(0);
}

// Bit fields, most significant first, padded to a byte.
class Bits {
 public:
  // Appends the low n bits of v: put(16, 5) adds 10000. Negative values must be masked to their
  // two's complement width or cast to unsigned first.
  void put(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) bits_.push_back((v >> i) & 1);
  }
  std::vector<uint8_t> bytes() {
    while (bits_.size() % 8) bits_.push_back(false);
    std::vector<uint8_t> out;
    for (size_t i = 0; i < bits_.size(); i += 8) {
      uint32_t b = 0;
      for (size_t k = 0; k < 8; ++k) b = b << 1 | (bits_[i + k] ? 1 : 0);
      out.push_back(uint8_t(b));
    }
    return out;
  }

 private:
  std::vector<bool> bits_;
};

// The short header packs the code above a 6-bit length: code 9 with 3 bytes is 0x0243, stored as
// 43 02. Length 63 means that a 32-bit length follows, so bodies of 63 bytes or more need the long
// form. Sprites (39) use it at any size.
void put_tag(std::vector<uint8_t>& out, uint32_t code, const std::vector<uint8_t>& body) {
  if (body.size() < 63 && code != 39) {
    put16(out, code << 6 | uint32_t(body.size()));
  } else {
    put16(out, code << 6 | 63);
    put32(out, uint32_t(body.size()));
  }
  out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

MovieBuilder::MovieBuilder(int swf_version, int width, int height, int frame_rate)
    : version_(swf_version), width_(width), height_(height), rate_(frame_rate) {
  // A white background, written in the constructor so that it precedes all other tags.
  tag(9, {0xFF, 0xFF, 0xFF});
}

void MovieBuilder::tag(uint32_t code, const std::vector<uint8_t>& body) { put_tag(tags_, code, body); }

// Adds a block to the frame being built, so call it before show_frame(). The bytes go in as given
// and need their own End, which assemble() appends.
MovieBuilder& MovieBuilder::actions(const std::vector<uint8_t>& bytes) {
  tag(12, bytes);
  return *this;
}

MovieBuilder& MovieBuilder::init_actions(uint16_t sprite_id, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> body;
  put16(body, sprite_id);
  body.insert(body.end(), bytes.begin(), bytes.end());
  tag(59, body);
  return *this;
}

MovieBuilder& MovieBuilder::label(const std::string& name) {
  std::vector<uint8_t> body;
  put_string(body, name);
  tag(43, body);
  return *this;
}

// A sprite has a tag stream of its own inside the body. Frames {A, empty} become actions, show,
// show, end. These inner frames do not touch frames_, which counts the main timeline only.
MovieBuilder& MovieBuilder::sprite(uint16_t id, const std::vector<std::vector<uint8_t>>& frames) {
  std::vector<uint8_t> body;
  put16(body, id);
  put16(body, uint32_t(frames.size()));
  for (auto& f : frames) {
    if (!f.empty()) put_tag(body, 12, f);
    put_tag(body, 1, {});
  }
  put_tag(body, 0, {});
  tag(39, body);
  return *this;
}

MovieBuilder& MovieBuilder::export_symbol(uint16_t id, const std::string& name) {
  std::vector<uint8_t> body;
  put16(body, 1);
  put16(body, id);
  put_string(body, name);
  tag(56, body);
  return *this;
}

MovieBuilder& MovieBuilder::import_symbol(const std::string& url, uint16_t id, const std::string& name) {
  std::vector<uint8_t> body;
  put_string(body, url);
  // ImportAssets2 has these two fixed bytes between the address and the symbol count.
  body.push_back(1);
  body.push_back(0);
  put16(body, 1);
  put16(body, id);
  put_string(body, name);
  tag(71, body);
  return *this;
}

MovieBuilder& MovieBuilder::sound(uint16_t id, const std::vector<int16_t>& samples) {
  std::vector<uint8_t> body;
  put16(body, id);
  body.push_back(3 << 4 | 3 << 2 | 2);  // little-endian PCM, 44 kHz, 16-bit, mono
  // The count is in samples, not bytes: three samples give 3 here and six bytes of data.
  uint32_t n = uint32_t(samples.size());
  for (int i = 0; i < 4; ++i) body.push_back(uint8_t(n >> (8 * i)));
  for (int16_t v : samples) put16(body, uint16_t(v));
  tag(14, body);
  return *this;
}

MovieBuilder& MovieBuilder::video_stream(uint16_t id, int width, int height) {
  std::vector<uint8_t> body;
  put16(body, id);
  put16(body, 0);  // no frames of its own
  put16(body, uint32_t(width));
  put16(body, uint32_t(height));
  body.push_back(0);  // no deblocking, no smoothing
  body.push_back(2);  // Sorenson H.263
  tag(60, body);
  return *this;
}

MovieBuilder& MovieBuilder::place(uint16_t id, int depth, const std::string& name, double x, double y,
                                  const std::vector<ClipAction>& clip_actions) {
  std::vector<uint8_t> body;
  // The flags announce which optional fields follow: character and matrix are written for every
  // placement, name and clip actions only when given. The fields must then appear in the order
  // used below.
  uint8_t flags = 0x02 | 0x04 | (name.empty() ? 0 : 0x20) | (clip_actions.empty() ? 0 : 0x80);
  body.push_back(flags);
  put16(body, uint32_t(depth));
  put16(body, id);
  Bits m;
  m.put(0, 1);  // no scale
  m.put(0, 1);  // no rotation
  // Both coordinates are 20-bit signed twips, 20 to a pixel: x = 10 gives 200 and x = -1 gives
  // 0xFFFEC. The range is about 26214 pixels either way. The matrix takes 47 bits, padded to 6
  // bytes.
  m.put(20, 5);
  m.put(uint32_t(int32_t(x * 20)) & 0xFFFFF, 20);
  m.put(uint32_t(int32_t(y * 20)) & 0xFFFFF, 20);
  auto mb = m.bytes();
  body.insert(body.end(), mb.begin(), mb.end());
  if (!name.empty()) put_string(body, name);
  if (!clip_actions.empty()) {
    put16(body, 0);
    // The union of all handlers' events comes before the handlers themselves. The list ends with a
    // zero event word, so a handler with events 0 would end it early.
    uint32_t all = 0;
    for (auto& a : clip_actions) all |= a.events;
    put32(body, all);
    for (auto& a : clip_actions) {
      put32(body, a.events);
      put32(body, uint32_t(a.actions.size()));
      body.insert(body.end(), a.actions.begin(), a.actions.end());
    }
    put32(body, 0);
  }
  tag(26, body);
  return *this;
}

MovieBuilder& MovieBuilder::show_frame() {
  tag(1, {});
  // The file header needs this count, so main timeline frames must be added through this method.
  ++frames_;
  return *this;
}

// Builds the file in a new buffer and leaves tags_ unchanged; the final end tag goes only into the
// copy, so it can be called again after more content is added.
std::vector<uint8_t> MovieBuilder::finish() {
  std::vector<uint8_t> out = {'F', 'W', 'S', uint8_t(version_), 0, 0, 0, 0};
  Bits rect;
  // The stage rectangle is x min, x max, y min, y max in 16-bit signed twips: a width of 200 is
  // stored as 4000. The sign bit limits each side to 1638 pixels. The 69 bits are padded to 9
  // bytes.
  rect.put(16, 5);
  rect.put(0, 16);
  rect.put(uint32_t(width_ * 20), 16);
  rect.put(0, 16);
  rect.put(uint32_t(height_ * 20), 16);
  auto rb = rect.bytes();
  out.insert(out.end(), rb.begin(), rb.end());
  // The rate is 8.8 fixed point, so 24 frames a second is 0x1800, stored as 00 18.
  put16(out, uint32_t(rate_) << 8);
  put16(out, frames_);
  out.insert(out.end(), tags_.begin(), tags_.end());
  put_tag(out, 0, {});
  uint32_t size = uint32_t(out.size());
  // Fills in the total length, header and end tag included, over the four zeros written at the
  // start.
  for (int i = 0; i < 4; ++i) out[4 + size_t(i)] = uint8_t(size >> (8 * i));
  return out;
}

std::vector<uint8_t> movie_with_actions(int swf_version, const std::vector<std::vector<uint8_t>>& frames,
                                        int width, int height, int frame_rate) {
  MovieBuilder b(swf_version, width, height, frame_rate);
  // Even an empty entry gets an action tag here, whereas sprite() leaves it out.
  for (auto& f : frames) b.actions(f).show_frame();
  return b.finish();
}

}  // namespace brelvin::avm1::test
