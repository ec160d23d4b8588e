// RegExp: a small backtracking matcher for the ECMAScript pattern language
// plus AS3's flags (s: dot matches newlines, x: spaces ignored) and named
// groups (?P<name>…). A step budget keeps pathological patterns from
// hanging the movie: past it the match fails; the frame's script budget is
// checked as it goes, so a match cannot outlast it either.
#include <algorithm>
#include <functional>
#include <memory>

#include "builtins.h"

namespace brelvin::avm2 {

namespace {

// Counted per Matcher. regexp_exec_at creates a new one, so the count begins again at each start
// position.
constexpr size_t kMaxSteps = 5000000;
// Bounds the native stack. Continuations run inside the match() call that led to them, so depth
// grows with the text consumed as well as with the nesting of the pattern.
constexpr int kMaxDepth = 2000;

// One struct serves every node type, and fields a type does not use keep their defaults. A bare
// Node is an empty Seq, which matches the empty string.
struct Node {
  enum Type { Char, Any, Set, Start, End, WordBoundary, NotWordBoundary, Group, Alt, Repeat, Backref, Look, Seq };
  Type type = Seq;
  char16_t ch = 0;
  std::vector<std::pair<char16_t, char16_t>> ranges;  // Set
  bool negate = false;
  int group = -1;  // Group: capture index, -1 non-capturing; Backref: index
  // A max of -1 means no upper limit, so + is stored as 1 and -1.
  int min = 0, max = -1;
  bool greedy = true;
  bool ahead_negative = false;
  std::vector<std::unique_ptr<Node>> kids;  // Seq: items; Alt: branches; Group/Repeat/Look: one
};

struct Flags {
  bool global = false, ignore_case = false, multiline = false, dotall = false, extended = false;
};

// Recursive descent over p: alternation() calls sequence(), which calls atom(), which calls
// alternation() again for a parenthesis. They share the cursor i. error is never cleared, and
// callers stop when they see it. p is a reference, so the pattern string must outlive the parser.
struct Parser {
  const std::u16string& p;
  Flags flags;
  size_t i = 0;
  int groups = 0;
  // Indexed by capture number and only as long as the last named group needs. (a)(?P<x>b) gives
  // two empty entries and then "x".
  std::vector<std::u16string> names;
  bool error = false;
  int depth = 0;

  bool more() const { return i < p.size(); }
  // Called between atoms and before a quantifier. atom() reads the members of a [...] set itself,
  // so spaces there still count.
  void skip_space() {
    if (!flags.extended) return;
    while (more() && (p[i] == ' ' || p[i] == '\t' || p[i] == '\n' || p[i] == '\r')) ++i;
  }

  std::unique_ptr<Node> alternation() {
    // Limits the recursion: the outermost call is depth 1, so 199 nested parentheses parse and the
    // 200th is an error. depth stays raised on this path, which does not matter once error is set.
    if (++depth > 200) { error = true; return std::make_unique<Node>(); }
    auto first = sequence();
    // Without a bar the sequence is returned as it is, so an Alt node has at least two branches.
    if (!more() || p[i] != '|') { --depth; return first; }
    auto alt = std::make_unique<Node>();
    alt->type = Node::Alt;
    alt->kids.push_back(std::move(first));
    while (more() && p[i] == '|') {
      ++i;
      alt->kids.push_back(sequence());
    }
    --depth;
    return alt;
  }

  // Stops at '|' or ')' without consuming it, since the caller decides what it means. A stray ')'
  // at the top level therefore leaves i short of the end, which regexp_init treats as malformed.
  std::unique_ptr<Node> sequence() {
    auto seq = std::make_unique<Node>();
    seq->type = Node::Seq;
    for (;;) {
      skip_space();
      if (!more() || p[i] == '|' || p[i] == ')') break;
      auto atom_node = atom();
      if (error) break;
      // With the x flag this lets "a +" read as a+.
      skip_space();
      atom_node = quantified(std::move(atom_node));
      seq->kids.push_back(std::move(atom_node));
    }
    return seq;
  }

  // Takes ownership of the atom and returns it unchanged or wrapped in a Repeat. a{2,4} gives min
  // 2 and max 4, a{3} gives 3 for both, and a{2,} leaves max at -1.
  std::unique_ptr<Node> quantified(std::unique_ptr<Node> a) {
    if (!more()) return a;
    int mn = -1, mx = -1;
    char16_t c = p[i];
    if (c == '*') { mn = 0; mx = -1; ++i; }
    else if (c == '+') { mn = 1; mx = -1; ++i; }
    else if (c == '?') { mn = 0; mx = 1; ++i; }
    else if (c == '{') {
      size_t save = i++;
      auto num = [&](int& out) {
        size_t b = i;
        long v = 0;
        // Clamping at 100000 on each digit keeps a long run of digits from overflowing.
        while (more() && p[i] >= '0' && p[i] <= '9') { v = std::min(v * 10 + (p[i] - '0'), 100000L); ++i; }
        out = static_cast<int>(v);
        return i > b;
      };
      // If the text after the brace is not a complete count, as in x{,3}, the cursor goes back to
      // the brace and the next atom() call reads it as a plain character.
      if (num(mn)) {
        mx = mn;
        if (more() && p[i] == ',') { ++i; if (!num(mx)) mx = -1; }
        if (more() && p[i] == '}') ++i;
        else { i = save; mn = -1; }
      } else {
        i = save;
        mn = -1;
      }
      if (mn < 0) {  // a literal brace
        return a;
      }
    }
    if (mn < 0) return a;
    auto r = std::make_unique<Node>();
    r->type = Node::Repeat;
    r->min = mn;
    r->max = mx;
    if (more() && p[i] == '?') { r->greedy = false; ++i; }
    r->kids.push_back(std::move(a));
    return r;
  }

  // A character with no special meaning stands for itself, so an escaped dot is just a dot.
  char16_t escape_char(char16_t c) {
    switch (c) {
      case 'n': return '\n';
      case 'r': return '\r';
      case 't': return '\t';
      case 'f': return '\f';
      case 'v': return '\v';
      case '0': return 0;
      default: return c;
    }
  }

  // Appends to the set without clearing it, so [\d\s] can build up one range list. The range from
  // tab to carriage return covers codes 9 to 13.
  void class_escape(char16_t c, Node& set) {
    auto add = [&](char16_t a, char16_t b) { set.ranges.emplace_back(a, b); };
    switch (c) {
      case 'd': add('0', '9'); break;
      case 'w': add('a', 'z'); add('A', 'Z'); add('0', '9'); add('_', '_'); break;
      case 's': add(' ', ' '); add('\t', '\r'); add(0xA0, 0xA0); add(0x2028, 0x2029); add(0xFEFF, 0xFEFF); break;
      default: break;
    }
  }

  // Expects D, W or S. Adding 32 gives the lower-case letter ('D' is 68, 'd' is 100), whose ranges
  // are then inverted through negate.
  std::unique_ptr<Node> negated_class(char16_t c) {
    auto n = std::make_unique<Node>();
    n->type = Node::Set;
    class_escape(static_cast<char16_t>(c + 32), *n);
    n->negate = true;
    return n;
  }

  // Reads exactly count digits. On failure neither i nor out has changed, so callers can fall back
  // to a literal x or u and the following characters are parsed as usual.
  bool hex(size_t count, char16_t& out) {
    if (i + count > p.size()) return false;
    int v = 0;
    for (size_t k = 0; k < count; ++k) {
      char16_t h = p[i + k];
      int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + d;
    }
    i += count;
    out = static_cast<char16_t>(v);
    return true;
  }

  std::unique_ptr<Node> atom() {
    auto n = std::make_unique<Node>();
    // Reads without a bounds test, so the caller must have checked more() first, as sequence()
    // does.
    char16_t c = p[i++];
    switch (c) {
      case '.': n->type = Node::Any; return n;
      case '^': n->type = Node::Start; return n;
      case '$': n->type = Node::End; return n;
      case '(': {
        n->type = Node::Group;
        if (more() && p[i] == '?') {
          ++i;
          char16_t k = more() ? p[i++] : 0;
          if (k == ':') n->group = -1;
          else if (k == '=' || k == '!') { n->type = Node::Look; n->ahead_negative = k == '!'; }
          else if (k == 'P' && more() && p[i] == '<') {
            ++i;
            size_t b = i;
            while (more() && p[i] != '>') ++i;
            std::u16string name = p.substr(b, i - b);
            if (more()) ++i;
            // Numbers are given at the opening parenthesis, before the contents are parsed, so in
            // ((a)b) the outer group is 1 and the inner one 2.
            n->group = ++groups;
            names.resize(groups + 1);
            names[groups] = name;
          } else { error = true; return n; }
        } else {
          n->group = ++groups;
        }
        n->kids.push_back(alternation());
        if (!more() || p[i] != ')') { error = true; return n; }
        ++i;
        return n;
      }
      case '[': {
        n->type = Node::Set;
        if (more() && p[i] == '^') { n->negate = true; ++i; }
        bool first = true;
        while (more() && (p[i] != ']' || (first && false))) {
          first = false;
          char16_t a = p[i++];
          if (a == '\\' && more()) {
            char16_t e = p[i++];
            if (e == 'd' || e == 'w' || e == 's') { class_escape(e, *n); continue; }
            if (e == 'D' || e == 'W' || e == 'S') {
              // A negated class inside a set: add its complement ranges.
              Node tmp;
              class_escape(static_cast<char16_t>(e + 32), tmp);
              std::vector<std::pair<char16_t, char16_t>> r = tmp.ranges;
              // The gaps between ranges can be collected in one pass only if the ranges are in
              // order. For \D the single range 0x30 to 0x39 yields 0 to 0x2F and then 0x3A to
              // 0xFFFF.
              std::sort(r.begin(), r.end());
              char16_t lo = 0;
              for (auto& [x, y] : r) {
                if (x > lo) n->ranges.emplace_back(lo, static_cast<char16_t>(x - 1));
                lo = static_cast<char16_t>(y + 1);
              }
              // Adds everything above the last range. None of the class ranges reaches 0xFFFF, so
              // lo has not wrapped to 0.
              n->ranges.emplace_back(lo, 0xFFFF);
              continue;
            }
            if (e == 'b') a = '\b';
            else if (e == 'x') { if (!hex(2, a)) a = 'x'; }
            else if (e == 'u') { if (!hex(4, a)) a = 'u'; }
            else a = escape_char(e);
          }
          char16_t b = a;
          // A hyphen forms a range only when something other than the closing bracket follows, so
          // in [a-] it is an ordinary member.
          if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
            ++i;
            b = p[i++];
            if (b == '\\' && more()) {
              char16_t e = p[i++];
              if (e == 'x') { if (!hex(2, b)) b = 'x'; }
              else if (e == 'u') { if (!hex(4, b)) b = 'u'; }
              else b = escape_char(e);
            }
          }
          // A reversed range such as [z-a] makes the whole pattern malformed.
          if (b < a) { error = true; return n; }
          n->ranges.emplace_back(a, b);
        }
        if (!more()) { error = true; return n; }
        ++i;
        return n;
      }
      case '\\': {
        if (!more()) { error = true; return n; }
        char16_t e = p[i++];
        switch (e) {
          case 'd': case 'w': case 's': n->type = Node::Set; class_escape(e, *n); return n;
          case 'D': case 'W': case 'S': return negated_class(e);
          case 'b': n->type = Node::WordBoundary; return n;
          case 'B': n->type = Node::NotWordBoundary; return n;
          case 'x': n->type = Node::Char; if (!hex(2, n->ch)) n->ch = 'x'; return n;
          case 'u': n->type = Node::Char; if (!hex(4, n->ch)) n->ch = 'u'; return n;
          default:
            // Further digits are taken only while the number stays within the groups opened so
            // far. With three groups, \12 means group 1 followed by a literal 2.
            if (e >= '1' && e <= '9') {
              int v = e - '0';
              while (more() && p[i] >= '0' && p[i] <= '9' && v * 10 + (p[i] - '0') <= groups) v = v * 10 + (p[i++] - '0');
              n->type = Node::Backref;
              n->group = v;
              return n;
            }
            n->type = Node::Char;
            n->ch = escape_char(e);
            return n;
        }
      }
      // A quantifier with nothing to repeat, at the start of a sequence or after another
      // quantifier as in a**, is an error.
      case '*': case '+': case '?':
        error = true;
        return n;
      default:
        n->type = Node::Char;
        n->ch = c;
        return n;
    }
  }
};

// Lower-cases ASCII and the Latin-1 capitals, whose small forms also lie 32 higher: 0xC9 becomes
// 0xE9. 0xD7 is the multiplication sign, not a letter.
char16_t fold(char16_t c) {
  if (c >= 'A' && c <= 'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

// ASCII only, so an accented letter counts as a non-word character for \b.
bool is_word(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }
bool is_line_end(char16_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

// Matches in continuation-passing style: each node is given k, which stands for the rest of the
// pattern, and calls it with the position it reached. If k returns false the node tries its next
// possibility, and that is all the backtracking there is.
struct Matcher {
  Machine& m;
  const std::u16string& s;
  Flags flags;
  std::vector<int>& caps;
  size_t steps = 0;
  int depth = 0;
  bool aborted = false;

  using Cont = std::function<bool(size_t)>;

  // The result is compared with negate at the end, so [^...] also respects case folding.
  bool set_has(const Node* n, char16_t c) const {
    bool in = false;
    for (auto& [a, b] : n->ranges) {
      if (c >= a && c <= b) { in = true; break; }
      if (flags.ignore_case) {
        char16_t f = fold(c);
        for (char16_t x : {f, static_cast<char16_t>(f >= 'a' && f <= 'z' ? f - 32 : f)})
          if (x >= a && x <= b) { in = true; break; }
        if (in) break;
      }
    }
    return in != n->negate;
  }

  bool match(const Node* n, size_t i, const Cont& k) {
    // The script budget is polled once every 4096 steps. aborted tells a forced stop from an
    // ordinary mismatch, and code that would try another path after false must test it first.
    if (++steps > kMaxSteps || depth > kMaxDepth || ((steps & 0xFFF) == 0 && m.check_budget())) {
      aborted = true;
      return false;
    }
    ++depth;
    bool r = step(n, i, k);
    --depth;
    return r;
  }

  // Matches kid idx, then the remaining kids from inside its continuation, so a failure further on
  // can make this kid try a different length.
  bool seq(const Node* n, size_t idx, size_t i, const Cont& k) {
    if (idx == n->kids.size()) return k(i);
    return match(n->kids[idx].get(), i, [&](size_t j) { return seq(n, idx + 1, j, k); });
  }

  // count is the number of iterations done and last is where the latest one began. For (a*)* on
  // "aa", the first takes both letters and the second matches nothing at 2; then i equals last and
  // the loop hands over to k.
  bool repeat(const Node* n, int count, size_t i, size_t last, const Cont& k) {
    const Node* child = n->kids[0].get();
    bool can_more = n->max < 0 || count < n->max;
    // An iteration that matched nothing may not repeat, or (a*)* never ends.
    if (count > n->min && i == last) can_more = false;
    auto more = [&]() {
      if (!can_more) return false;
      // An iteration may set captures before failing, so they are put back for whichever path is
      // tried next.
      std::vector<int> saved = caps;
      bool r = match(child, i, [&](size_t j) { return repeat(n, count + 1, j, i, k); });
      if (!r) caps = saved;
      return r;
    };
    if (count < n->min) return more();
    // Greedy tries another iteration before the rest of the pattern and lazy does the reverse. The
    // aborted tests stop the second choice from running after a forced stop.
    if (n->greedy) return more() || (!aborted && k(i));
    return k(i) || (!aborted && more());
  }

  bool step(const Node* n, size_t i, const Cont& k) {
    switch (n->type) {
      case Node::Seq: return seq(n, 0, i, k);
      case Node::Char:
        if (i >= s.size()) return false;
        if (s[i] != n->ch && !(flags.ignore_case && fold(s[i]) == fold(n->ch))) return false;
        return k(i + 1);
      case Node::Any:
        if (i >= s.size() || (!flags.dotall && is_line_end(s[i]))) return false;
        return k(i + 1);
      case Node::Set:
        if (i >= s.size() || !set_has(n, s[i])) return false;
        return k(i + 1);
      case Node::Start:
        if (i == 0 || (flags.multiline && is_line_end(s[i - 1]))) return k(i);
        return false;
      case Node::End:
        if (i == s.size() || (flags.multiline && is_line_end(s[i]))) return k(i);
        return false;
      case Node::WordBoundary: case Node::NotWordBoundary: {
        // Positions before the start and after the end count as non-word, so \b matches at the
        // edge of a word that touches either end.
        bool a = i > 0 && is_word(s[i - 1]), b = i < s.size() && is_word(s[i]);
        return ((a != b) == (n->type == Node::WordBoundary)) && k(i);
      }
      case Node::Alt:
        // Each branch runs with the whole continuation, so (a|ab)c on "abc" fails on the first
        // branch at b and then succeeds with the second.
        for (auto& kid : n->kids) {
          std::vector<int> saved = caps;
          if (match(kid.get(), i, k)) return true;
          caps = saved;
          if (aborted) return false;
        }
        return false;
      case Node::Group: {
        if (n->group < 0) return match(n->kids[0].get(), i, k);
        int g = n->group;
        int old_b = caps[2 * g], old_e = caps[2 * g + 1];
        // The capture is stored before k runs so that later back references can see it, and undone
        // if k fails. For (a*)\1 on "aaa" the group tries three letters, then two, and succeeds
        // with one.
        bool r = match(n->kids[0].get(), i, [&](size_t j) {
          int sb = caps[2 * g], se = caps[2 * g + 1];
          caps[2 * g] = static_cast<int>(i);
          caps[2 * g + 1] = static_cast<int>(j);
          if (k(j)) return true;
          caps[2 * g] = sb;
          caps[2 * g + 1] = se;
          return false;
        });
        if (!r) { caps[2 * g] = old_b; caps[2 * g + 1] = old_e; }
        return r;
      }
      // The starting value of last can never equal a real position, so the empty-iteration test
      // cannot fire on the first round.
      case Node::Repeat: return repeat(n, 0, i, static_cast<size_t>(-1), k);
      case Node::Backref: {
        int g = n->group;
        // A group that has not taken part, or does not exist, matches the empty string.
        if (2 * g + 1 >= static_cast<int>(caps.size()) || caps[2 * g] < 0) return k(i);
        size_t len = static_cast<size_t>(caps[2 * g + 1] - caps[2 * g]);
        if (i + len > s.size()) return false;
        for (size_t q = 0; q < len; ++q) {
          char16_t a = s[caps[2 * g] + q], b = s[i + q];
          if (a != b && !(flags.ignore_case && fold(a) == fold(b))) return false;
        }
        return k(i + len);
      }
      case Node::Look: {
        std::vector<int> saved = caps;
        // The continuation accepts at once, because only whether the inner pattern matches
        // matters. k then runs from i, so no text is consumed.
        bool r = match(n->kids[0].get(), i, [](size_t) { return true; });
        if (n->ahead_negative) {
          caps = saved;
          // An aborted inner match also returns false, which must not be taken as proof that the
          // pattern is absent.
          return !r && !aborted && k(i);
        }
        if (!r) { caps = saved; return false; }
        return k(i);
      }
    }
    return false;
  }
};

}  // namespace

// The compiled pattern and its state. groups excludes the whole match, so capture arrays hold 2 *
// (groups + 1) entries. last_index is consulted only when the global flag is set.
struct RegExpObj : Object {
  std::u16string source;
  Flags flags;
  std::unique_ptr<Node> root;
  int groups = 0;
  std::vector<std::u16string> names;
  uint32_t last_index = 0;
};

namespace {

// Sets the type tag that as_regexp checks. root is still null at this point, so regexp_init must
// run before any search.
Object* alloc_regexp(Machine& m, Class*) {
  RegExpObj* r = m.alloc<RegExpObj>();
  r->otype = OType::RegExp;
  return r;
}

Value regexp_init(Machine& m, Value self, const Value* a, uint32_t n) {
  RegExpObj* re = static_cast<RegExpObj*>(self.o);
  Value src = arg(a, n, 0);
  std::u16string flags;
  // Copying from another RegExp takes its source and flags and leaves the local flags string
  // empty, so a second argument is ignored. The tree is parsed afresh because each object owns its
  // own.
  if (src.is_object() && src.o->otype == OType::RegExp) {
    RegExpObj* o = static_cast<RegExpObj*>(src.o);
    re->source = o->source;
    re->flags = o->flags;
  } else {
    re->source = src.is_undefined() ? u"" : m.to_string(src)->text();
    flags = n > 1 && !a[1].is_undefined() ? m.to_string(a[1])->text() : u"";
  }
  for (char16_t f : flags) {
    if (f == 'g') re->flags.global = true;
    else if (f == 'i') re->flags.ignore_case = true;
    else if (f == 'm') re->flags.multiline = true;
    else if (f == 's') re->flags.dotall = true;
    else if (f == 'x') re->flags.extended = true;
  }
  Parser p{re->source, re->flags, 0, 0, {}, false, 0};
  re->root = p.alternation();
  // Either a reported error or unread text makes the pattern malformed.
  if (p.error || p.i != re->source.size()) {
    // Malformed patterns match nothing, as the reference player's do.
    re->root = std::make_unique<Node>();
    auto never = std::make_unique<Node>();
    // A set with no ranges that is not negated accepts no character, so the match fails at every
    // position, even on an empty string.
    never->type = Node::Set;
    re->root->kids.push_back(std::move(never));
    re->groups = 0;
  } else {
    re->groups = p.groups;
    re->names = p.names;
  }
  return Value();
}

// RegExp(r) with a single RegExp argument returns that same object; other calls construct a new
// one.
Value regexp_call(Machine& m, Value self, const Value* a, uint32_t n) {
  if (n == 1 && a[0].is_object() && a[0].o->otype == OType::RegExp) return a[0];
  return m.construct(self, a, n);
}

RegExpObj* self_re(Machine& m, Value self) {
  RegExpObj* r = as_regexp(self);
  if (!r) m.throw_error(ErrorCode::TypeCoercion, {"not a RegExp"});
  return r;
}

// With the global flag, the search starts at lastIndex and a hit moves lastIndex to the end of the
// match, so repeated calls walk through the string.
Value regexp_exec(Machine& m, Value self, const Value* a, uint32_t n) {
  RegExpObj* re = self_re(m, self);
  if (!re) return Value();
  std::u16string s = m.to_string(arg(a, n, 0))->text();
  size_t start = re->flags.global ? re->last_index : 0;
  std::vector<int> caps;
  // A lastIndex beyond the string counts as no match. Either way lastIndex returns to 0, so the
  // next call starts over.
  if (start > s.size() || !regexp_search(m, re, s, start, caps)) {
    re->last_index = 0;
    return Value::null();
  }
  if (re->flags.global) re->last_index = static_cast<uint32_t>(caps[1] == caps[0] && false ? caps[1] + 1 : caps[1]);
  return regexp_make_match(m, re, s, caps);
}

// Goes through regexp_exec, so with the global flag it moves lastIndex as well.
Value regexp_test(Machine& m, Value self, const Value* a, uint32_t n) {
  Value r = regexp_exec(m, self, a, n);
  return Value::boolean(r.is_object());
}

// One native serves seven getters. The number given at registration in install_regexp selects the
// field, so the cases must stay in the order of the names listed there.
Value regexp_flag(Machine& m, Value self, const Value*, uint32_t) {
  RegExpObj* re = self_re(m, self);
  if (!re) return Value();
  switch (m.current_native()->native_data) {
    case 0: return Value::boolean(re->flags.global);
    case 1: return Value::boolean(re->flags.ignore_case);
    case 2: return Value::boolean(re->flags.multiline);
    case 3: return Value::boolean(re->flags.dotall);
    case 4: return Value::boolean(re->flags.extended);
    case 5: return Value::string(m.str(re->source));
    default: return Value::uinteger(re->last_index);
  }
}
Value regexp_set_last_index(Machine& m, Value self, const Value* a, uint32_t n) {
  RegExpObj* re = self_re(m, self);
  if (re) re->last_index = m.to_uint32(arg(a, n, 0));
  return Value();
}
// Rebuilds the literal form with the flags in the fixed order g, i, m, s, x, whatever order they
// were given in.
Value regexp_to_string(Machine& m, Value self, const Value*, uint32_t) {
  RegExpObj* re = self_re(m, self);
  if (!re) return Value();
  std::u16string s = u"/" + re->source + u"/";
  if (re->flags.global) s += u'g';
  if (re->flags.ignore_case) s += u'i';
  if (re->flags.multiline) s += u'm';
  if (re->flags.dotall) s += u's';
  if (re->flags.extended) s += u'x';
  return Value::string(m.str(std::move(s)));
}

}  // namespace

RegExpObj* as_regexp(Value v) {
  return v.is_object() && v.o->otype == OType::RegExp ? static_cast<RegExpObj*>(v.o) : nullptr;
}
bool regexp_global(RegExpObj* re) { return re->flags.global; }
uint32_t regexp_group_count(RegExpObj* re) { return static_cast<uint32_t>(re->groups); }

// Tries one start position only. caps holds a start and end pair per group, with pair 0 for the
// whole match, and -1 marks a group that did not take part. Pair 0 is filled in only on success.
bool regexp_exec_at(Machine& m, RegExpObj* re, const std::u16string& s, size_t start, std::vector<int>& caps) {
  caps.assign(2 * (re->groups + 1), -1);
  Matcher mt{m, s, re->flags, caps};
  size_t end = 0;
  // The last continuation accepts any end position and records it, so the first complete path
  // wins, not the longest.
  bool ok = mt.match(re->root.get(), start, [&](size_t j) { end = j; return true; });
  if (!ok) return false;
  caps[0] = static_cast<int>(start);
  caps[1] = static_cast<int>(end);
  return true;
}

// Trying i equal to the length lets patterns such as $ or a* match at the very end. Checking
// thrown() stops the scan once an error is pending.
bool regexp_search(Machine& m, RegExpObj* re, const std::u16string& s, size_t start, std::vector<int>& caps) {
  for (size_t i = start; i <= s.size() && !m.thrown(); ++i)
    if (regexp_exec_at(m, re, s, i, caps)) return true;
  return false;
}

// Element 0 is the whole match and element g is group g, with a default Value for a group that did
// not match. Offsets in caps count UTF-16 units.
Value regexp_make_match(Machine& m, RegExpObj* re, const std::u16string& s, const std::vector<int>& caps) {
  Array* out = m.new_array();
  for (size_t g = 0; g * 2 < caps.size(); ++g)
    out->items.push_back(caps[2 * g] < 0 ? Value() : Value::string(m.str(s.substr(caps[2 * g], caps[2 * g + 1] - caps[2 * g]))));
  out->dyn.set(m.intern("index"), Value::integer(caps[0]));
  out->dyn.set(m.intern("input"), Value::string(m.str(s)));
  // Named groups appear a second time as dynamic properties. Group 0 has no name, so the loop
  // starts at 1.
  for (size_t g = 1; g < re->names.size(); ++g)
    if (!re->names[g].empty()) out->dyn.set(m.intern(re->names[g]), out->items[g]);
  return Value::object(out);
}

void install_regexp(Machine& m) {
  Class* c = m.define_class("", "RegExp", m.builtin(Builtin::Object), alloc_regexp);
  register_builtin(m, c, Builtin::RegExp);
  c->native_init = regexp_init;
  c->call_fn = regexp_call;
  m.proto_method(c, "exec", regexp_exec);
  m.proto_method(c, "test", regexp_test);
  m.proto_method(c, "toString", regexp_to_string);
  // The position in this list is the data number that regexp_flag switches on; lastIndex takes 6,
  // its default case.
  const char* names[] = {"global", "ignoreCase", "multiline", "dotall", "extended", "source"};
  for (int i = 0; i < 6; ++i) m.accessor(c, names[i], regexp_flag, nullptr, i);
  m.accessor(c, "lastIndex", regexp_flag, regexp_set_last_index, 6);
}

}  // namespace brelvin::avm2
