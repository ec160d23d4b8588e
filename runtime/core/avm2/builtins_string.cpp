// String: its methods work on UTF-16 code units, as ECMAScript's do.
#include <algorithm>
#include <cmath>

#include "builtins.h"

namespace brelvin::avm2 {

namespace {

// Implements the natives behind String's methods and, in install_string, binds them to the class.
// A native turns its receiver into text, converts its arguments, clamps any positions to the
// text's length and wraps the result in a new Value. The pattern methods share one format for a
// match: a vector of start and end offsets in pairs, pair 0 for the whole match and a negative
// start for a group that took no part. Conversions and replacement callbacks can run script and
// leave an exception pending in the Machine, so loops that call them test thrown().
const std::u16string& S(Machine& m, Value self) { return m.to_string(self)->text(); }

// ECMAScript's relative index clamping: negative counts from the end.
size_t clamp_index(Machine& m, Value v, size_t len, size_t dflt) {
  // An undefined position takes the caller's default, which lets slice use 0 for its start and the
  // length for its end.
  if (v.is_undefined()) return dflt;
  double d = m.to_number(v);
  // NaN has to go before the final cast, because converting NaN to an integer type is undefined in
  // C++.
  if (std::isnan(d)) d = 0;
  // With a length of 5, -2 becomes 3, while -9 would be -4 and is raised to 0.
  if (d < 0) d = std::max(0.0, static_cast<double>(len) + d);
  // The cap is applied while the value is still a double, so Infinity never reaches the cast. The
  // result lies in 0..len, as substr needs, and a fraction is dropped: 2.7 gives 2.
  return static_cast<size_t>(std::min(d, static_cast<double>(len)));
}

Value s_length(Machine& m, Value self, const Value*, uint32_t) {
  return Value::integer(static_cast<int32_t>(m.to_string(self)->length()));
}
Value s_char_at(Machine& m, Value self, const Value* a, uint32_t n) {
  const std::u16string& s = S(m, self);
  double i = n ? m.to_number(a[0]) : 0;
  if (std::isnan(i)) i = 0;
  // The range test is made on doubles, so a huge or infinite index is turned away before it is
  // cast.
  if (i < 0 || i >= s.size()) return Value::string(m.n.empty);
  // One code unit is returned, so a character stored as a surrogate pair comes out as one of its
  // halves.
  return Value::string(m.intern(std::u16string(1, s[static_cast<size_t>(i)])));
}
Value s_char_code_at(Machine& m, Value self, const Value* a, uint32_t n) {
  const std::u16string& s = S(m, self);
  double i = n ? m.to_number(a[0]) : 0;
  if (std::isnan(i)) i = 0;
  // Truncating before the range test turns -0.5 into -0, which passes and reads the first unit.
  i = std::trunc(i);
  if (i < 0 || i >= s.size()) return Value::number(NAN);
  return Value::integer(s[static_cast<size_t>(i)]);
}
Value s_concat(Machine& m, Value self, const Value* a, uint32_t n) {
  Str* s = m.to_string(self);
  // The loop ends at the first argument whose conversion throws, so later arguments are not
  // converted.
  for (uint32_t i = 0; i < n && !m.thrown(); ++i) s = m.concat(s, m.to_string(a[i]));
  return Value::string(s);
}
Value s_index_of(Machine& m, Value self, const Value* a, uint32_t n) {
  const std::u16string& s = S(m, self);
  std::u16string needle = m.to_string(arg(a, n, 0))->text();
  double from = n > 1 ? m.to_number(a[1]) : 0;
  if (std::isnan(from) || from < 0) from = 0;
  // Capping at the length, not beyond it, keeps an empty needle findable: "abc".indexOf("", 9)
  // gives 3.
  if (from > s.size()) from = static_cast<double>(s.size());
  size_t r = s.find(needle, static_cast<size_t>(from));
  return Value::integer(r == std::u16string::npos ? -1 : static_cast<int32_t>(r));
}
Value s_last_index_of(Machine& m, Value self, const Value* a, uint32_t n) {
  const std::u16string& s = S(m, self);
  std::u16string needle = m.to_string(arg(a, n, 0))->text();
  // A missing or NaN position means a search from the end, unlike indexOf, where both mean 0.
  double from = n > 1 ? m.to_number(a[1]) : INFINITY;
  if (std::isnan(from)) from = INFINITY;
  if (from < 0) from = 0;
  // npos lets rfind start from the end and keeps Infinity away from the cast. Otherwise rfind
  // takes the last match that starts at or before this position: "abab" searched for "ab" from 1
  // gives 0.
  size_t start = from >= s.size() ? std::u16string::npos : static_cast<size_t>(from);
  size_t r = s.rfind(needle, start);
  return Value::integer(r == std::u16string::npos ? -1 : static_cast<int32_t>(r));
}
Value s_slice(Machine& m, Value self, const Value* a, uint32_t n) {
  const std::u16string& s = S(m, self);
  size_t b = clamp_index(m, arg(a, n, 0), s.size(), 0);
  size_t e = clamp_index(m, arg(a, n, 1), s.size(), s.size());
  // Crossed bounds give an empty string and are not swapped. For "hello", slice(-3, -1) becomes 2
  // and 4 and gives "ll", while slice(3, 1) gives "".
  if (b >= e) return Value::string(m.n.empty);
  return Value::string(m.str(s.substr(b, e - b)));
}
Value s_substring(Machine& m, Value self, const Value* a, uint32_t n) {
  const std::u16string& s = S(m, self);
  auto clampp = [&](Value v, double dflt) {
    double d = v.is_undefined() ? dflt : m.to_number(v);
    // Negative positions become 0 here and do not count from the end as they do in slice.
    if (std::isnan(d) || d < 0) d = 0;
    return static_cast<size_t>(std::min(d, static_cast<double>(s.size())));
  };
  size_t b = clampp(arg(a, n, 0), 0), e = clampp(arg(a, n, 1), static_cast<double>(s.size()));
  // Bounds in the wrong order are exchanged, which also keeps e - b from wrapping around:
  // substring(3, 1) of "hello" gives "el".
  if (b > e) std::swap(b, e);
  return Value::string(m.str(s.substr(b, e - b)));
}
Value s_substr(Machine& m, Value self, const Value* a, uint32_t n) {
  const std::u16string& s = S(m, self);
  // b is at most the length, so the unsigned s.size() - b below cannot wrap.
  size_t b = clamp_index(m, arg(a, n, 0), s.size(), 0);
  double len = n > 1 && !a[1].is_undefined() ? m.to_number(a[1]) : INFINITY;
  // A negative length counts back from the end of what follows the start.
  if (len < 0) len += static_cast<double>(s.size() - b);
  // This test follows the adjustment for negative lengths. For "hello", substr(1, -1) has 4 units
  // after the start, so the length becomes 3 and the result is "ell"; with -4 it becomes 0 and the
  // result is empty.
  if (std::isnan(len) || len <= 0) return Value::string(m.n.empty);
  size_t l = static_cast<size_t>(std::min(len, static_cast<double>(s.size() - b)));
  return Value::string(m.str(s.substr(b, l)));
}
Value s_case(Machine& m, Value self, const Value*, uint32_t) {
  std::u16string s = S(m, self);
  // One native serves both directions: install_string registers it with 1 for upper case and 0 for
  // lower case.
  bool upper = m.current_native()->native_data;
  for (char16_t& c : s) {
    if (upper) {
      // Four ranges are mapped by the fixed distance of 32: ASCII, Latin-1, Greek and Cyrillic.
      // 0xF7 is the division sign and 0x3C2 the final sigma, which has no capital 32 below it, so
      // both stay as they are. Other characters pass through, and the length never changes.
      if (c >= 'a' && c <= 'z') c = static_cast<char16_t>(c - 32);
      else if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) c = static_cast<char16_t>(c - 32);
      else if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) c = static_cast<char16_t>(c - 32);
      else if (c >= 0x430 && c <= 0x44F) c = static_cast<char16_t>(c - 32);
    } else {
      // The same distance is used the other way, leaving out 0xD7, the multiplication sign.
      if (c >= 'A' && c <= 'Z') c = static_cast<char16_t>(c + 32);
      else if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) c = static_cast<char16_t>(c + 32);
      else if (c >= 0x391 && c <= 0x3A9) c = static_cast<char16_t>(c + 32);
      else if (c >= 0x410 && c <= 0x42F) c = static_cast<char16_t>(c + 32);
    }
  }
  return Value::string(m.str(std::move(s)));
}
Value s_locale_compare(Machine& m, Value self, const Value* a, uint32_t n) {
  const std::u16string& s = S(m, self);
  std::u16string t = m.to_string(arg(a, n, 0))->text();
  // The order is that of code units, with no locale involved: "Z" (0x5A) comes before "a" (0x61).
  return Value::integer(s < t ? -1 : s > t ? 1 : 0);
}
Value s_from_char_code(Machine& m, Value, const Value* a, uint32_t n) {
  std::u16string s;
  // Only the low 16 bits count, so 65601 (0x10041) gives "A". A character above 0xFFFF has to be
  // passed as its two surrogates.
  for (uint32_t i = 0; i < n; ++i) s.push_back(static_cast<char16_t>(m.to_uint32(a[i]) & 0xFFFF));
  return Value::string(m.str(std::move(s)));
}
Value s_to_string(Machine& m, Value self, const Value*, uint32_t) { return Value::string(m.to_string(self)); }
Value s_call(Machine& m, Value, const Value* a, uint32_t n) {
  // The argument count is tested, not the value, so a call without arguments gives "" but an
  // explicit undefined gives "undefined".
  return Value::string(n ? m.to_string(a[0]) : m.n.empty);
}

Value s_split(Machine& m, Value self, const Value* a, uint32_t n) {
  std::u16string s = S(m, self);
  Array* out = m.new_array();
  uint32_t limit = n > 1 && !a[1].is_undefined() ? m.to_uint32(a[1]) : 0xFFFFFFFFu;
  Value sep = arg(a, n, 0);
  // The limit checks further down run after a push, so a limit of 0 must be settled before
  // anything is added.
  if (limit == 0) return Value::object(out);
  if (sep.is_undefined()) {
    out->items.push_back(Value::string(m.str(s)));
    return Value::object(out);
  }
  if (RegExpObj* re = as_regexp(sep)) {
    // The main loop never runs on empty text, so this case is decided here: a pattern that matches
    // the empty string gives an empty array, another gives one empty string.
    if (s.empty()) {
      std::vector<int> caps;
      if (!regexp_exec_at(m, re, s, 0, caps)) out->items.push_back(Value::string(m.n.empty));
      return Value::object(out);
    }
    // p is where the current piece starts and q is the position being tried. The piece is cut at
    // q, so the code relies on a match found there beginning exactly at q.
    size_t p = 0, q = 0;
    std::vector<int> caps;
    while (q < s.size() && !m.thrown()) {
      if (!regexp_exec_at(m, re, s, q, caps)) {
        ++q;
        continue;
      }
      size_t e = static_cast<size_t>(caps[1]);
      // A match that ends where the piece began would add an empty piece without moving on. With
      // an empty pattern on "ab", q = 0 is skipped, q = 1 cuts "a", and the tail is "b".
      if (e == p) { ++q; continue; }
      out->items.push_back(Value::string(m.str(s.substr(p, q - p))));
      if (out->items.size() >= limit) return Value::object(out);
      // Captured groups go between the pieces and count towards the limit: "a1b" split by a
      // captured digit gives a, 1, b. A group that took no part still fills a slot.
      for (size_t g = 1; g * 2 < caps.size(); ++g) {
        int cb = caps[2 * g], ce = caps[2 * g + 1];
        out->items.push_back(cb < 0 ? Value() : Value::string(m.str(s.substr(cb, ce - cb))));
        if (out->items.size() >= limit) return Value::object(out);
      }
      p = q = e;
    }
    // The tail is added even when empty, so text that ends in a separator yields a last empty
    // string.
    out->items.push_back(Value::string(m.str(s.substr(p))));
    return Value::object(out);
  }
  std::u16string d = m.to_string(sep)->text();
  // An empty separator must be handled apart, since find would match it at p again and again
  // without advancing.
  if (d.empty()) {
    for (size_t i = 0; i < s.size() && out->items.size() < limit; ++i)
      out->items.push_back(Value::string(m.intern(std::u16string(1, s[i]))));
    return Value::object(out);
  }
  size_t p = 0;
  for (;;) {
    size_t q = s.find(d, p);
    if (q == std::u16string::npos) break;
    out->items.push_back(Value::string(m.str(s.substr(p, q - p))));
    if (out->items.size() >= limit) return Value::object(out);
    // Continuing just past the separator makes neighbouring separators yield empty pieces: "a,,b"
    // gives "a", "", "b".
    p = q + d.size();
  }
  out->items.push_back(Value::string(m.str(s.substr(p))));
  return Value::object(out);
}

// Expands $&, $1 … $99, $`, $' and $$ in a replacement text.
std::u16string expand(const std::u16string& repl, const std::u16string& s, const std::vector<int>& caps) {
  std::u16string out;
  // The count includes group 0, the whole match, so valid group numbers are those below it.
  size_t groups = caps.size() / 2;
  for (size_t i = 0; i < repl.size(); ++i) {
    char16_t c = repl[i];
    if (c != '$' || i + 1 >= repl.size()) { out.push_back(c); continue; }
    char16_t d = repl[i + 1];
    if (d == '$') { out.push_back('$'); ++i; }
    else if (d == '&') { out += s.substr(caps[0], caps[1] - caps[0]); ++i; }
    else if (d == '`') { out += s.substr(0, caps[0]); ++i; }
    else if (d == '\'') { out += s.substr(caps[1]); ++i; }
    else if (d >= '0' && d <= '9') {
      size_t g = d - '0';
      size_t used = 1;
      // A second digit is taken only if that group exists. With two captures groups is 3, so $12
      // means group 1 followed by a literal 2.
      if (i + 2 < repl.size() && repl[i + 2] >= '0' && repl[i + 2] <= '9' && g * 10 + (repl[i + 2] - '0') < groups) {
        g = g * 10 + (repl[i + 2] - '0');
        used = 2;
      }
      // $0 and numbers without a group stay as written: the dollar sign is copied here and the
      // digits follow in later passes.
      if (g == 0 || g >= groups) { out.push_back(c); continue; }
      if (caps[2 * g] >= 0) out += s.substr(caps[2 * g], caps[2 * g + 1] - caps[2 * g]);
      // This skips the digits; the loop's own increment skips the dollar sign.
      i += used;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

Value s_replace(Machine& m, Value self, const Value* a, uint32_t n) {
  std::u16string s = S(m, self);
  Value pat = arg(a, n, 0), rep = arg(a, n, 1);
  bool fn = m.is_callable(rep);
  // The replacement is converted once, before matching starts, and only if it is not a function.
  std::u16string rtext = fn ? u"" : m.to_string(rep)->text();
  auto replacement = [&](const std::vector<int>& caps) -> std::u16string {
    if (!fn) return expand(rtext, s, caps);
    // A callback receives the whole match, the groups, the match offset and the full text, in that
    // order.
    std::vector<Value> args;
    for (size_t g = 0; g * 2 < caps.size(); ++g)
      args.push_back(caps[2 * g] < 0 ? Value::string(m.n.empty) : Value::string(m.str(s.substr(caps[2 * g], caps[2 * g + 1] - caps[2 * g]))));
    args.push_back(Value::integer(caps[0]));
    args.push_back(Value::string(m.str(s)));
    Value r = m.call(rep, Value::null(), args.data(), static_cast<uint32_t>(args.size()));
    return m.thrown() ? u"" : m.to_string(r)->text();
  };
  std::u16string out;
  if (RegExpObj* re = as_regexp(pat)) {
    bool global = regexp_global(re);
    size_t p = 0, last = 0;
    std::vector<int> caps;
    // p may equal the length, so a pattern that can match nothing still gets its match at the end.
    while (p <= s.size() && regexp_search(m, re, s, p, caps)) {
      out += s.substr(last, caps[0] - last);
      out += replacement(caps);
      if (m.thrown()) return Value();
      last = static_cast<size_t>(caps[1]);
      // After an empty match p moves on by one or the search would repeat for ever. last stays
      // behind, so the skipped unit is copied in the next round: "ab" with a global empty pattern
      // and "-" gives "-a-b-".
      p = caps[1] == caps[0] ? caps[1] + 1 : caps[1];
      if (!global) break;
    }
    if (last <= s.size()) out += s.substr(last);
    return Value::string(m.str(std::move(out)));
  }
  std::u16string needle = m.to_string(pat)->text();
  size_t q = s.find(needle);
  if (q == std::u16string::npos) return Value::string(m.str(s));
  // A string pattern replaces its first occurrence only. It is given as a match with no groups, so
  // $& works in the replacement text and $1 stays literal.
  std::vector<int> caps{static_cast<int>(q), static_cast<int>(q + needle.size())};
  out = s.substr(0, q) + replacement(caps) + s.substr(q + needle.size());
  return Value::string(m.str(std::move(out)));
}

Value s_match(Machine& m, Value self, const Value* a, uint32_t n) {
  std::u16string s = S(m, self);
  RegExpObj* re = as_regexp(arg(a, n, 0));
  if (!re) {
    // A pattern that is not a RegExp is turned into text and compiled through the class, so a bad
    // one can throw here.
    Value args[1] = {Value::string(m.to_string(arg(a, n, 0)))};
    Value r = m.construct(Value::object(m.find_class("RegExp")), args, 1);
    if (m.thrown()) return Value();
    re = as_regexp(r);
  }
  std::vector<int> caps;
  if (!regexp_global(re)) {
    if (!regexp_search(m, re, s, 0, caps)) return Value::null();
    return regexp_make_match(m, re, s, caps);
  }
  Array* out = m.new_array();
  size_t p = 0;
  while (p <= s.size() && regexp_search(m, re, s, p, caps)) {
    out->items.push_back(Value::string(m.str(s.substr(caps[0], caps[1] - caps[0]))));
    p = caps[1] == caps[0] ? caps[1] + 1 : caps[1];
  }
  // A global match leaves lastIndex at 0 whether or not anything was found.
  m.set_public(arg(a, n, 0), "lastIndex", Value::integer(0));
  // No match is reported as null, not as an empty array.
  if (out->items.empty()) return Value::null();
  return Value::object(out);
}

Value s_search(Machine& m, Value self, const Value* a, uint32_t n) {
  std::u16string s = S(m, self);
  RegExpObj* re = as_regexp(arg(a, n, 0));
  if (!re) {
    Value args[1] = {Value::string(m.to_string(arg(a, n, 0)))};
    re = as_regexp(m.construct(Value::object(m.find_class("RegExp")), args, 1));
    if (!re) return Value::integer(-1);
  }
  std::vector<int> caps;
  // The search starts at 0 and ignores the global flag.
  if (!regexp_search(m, re, s, 0, caps)) return Value::integer(-1);
  return Value::integer(caps[0]);
}

}  // namespace

void install_string(Machine& m) {
  Class* c = m.define_class("", "String", m.builtin(Builtin::Object));
  register_builtin(m, c, Builtin::String);
  c->call_fn = s_call;
  c->construct_is_call = true;
  m.accessor(c, "length", s_length, nullptr);
  m.proto_method(c, "charAt", s_char_at);
  m.proto_method(c, "charCodeAt", s_char_code_at);
  m.proto_method(c, "concat", s_concat);
  m.proto_method(c, "indexOf", s_index_of);
  m.proto_method(c, "lastIndexOf", s_last_index_of);
  m.proto_method(c, "slice", s_slice);
  m.proto_method(c, "substring", s_substring);
  m.proto_method(c, "substr", s_substr);
  // The last argument becomes native_data, which s_case reads to choose its direction.
  m.proto_method(c, "toLowerCase", s_case, 0);
  m.proto_method(c, "toUpperCase", s_case, 1);
  m.proto_method(c, "toLocaleLowerCase", s_case, 0);
  m.proto_method(c, "toLocaleUpperCase", s_case, 1);
  m.proto_method(c, "localeCompare", s_locale_compare);
  m.proto_method(c, "split", s_split);
  m.proto_method(c, "replace", s_replace);
  m.proto_method(c, "match", s_match);
  m.proto_method(c, "search", s_search);
  m.proto_method(c, "toString", s_to_string);
  m.proto_method(c, "valueOf", s_to_string);
  m.static_method(c, "fromCharCode", s_from_char_code);
}

}  // namespace brelvin::avm2
