/*
 * Turns the bytes of a method body into an array of instructions and refuses bodies whose
 * structure does not hold together. A table built from opcodes.def tells for each byte value which
 * operands follow and how the instruction changes the stack. A Decoder makes three passes that
 * must run in this order: decode reads instructions and notes branch targets as byte offsets, link
 * turns those offsets into instruction indexes, and check_depths walks the linked code from its
 * entry points. The passes share the offset map and the error text, and the first pass to fail
 * ends the work.
 */
#include "verify.h"

#include <algorithm>
#include <unordered_map>

#include "abc_reader.h"

namespace brelvin::avm2 {

namespace {

const OpInfo kUnknown{"unknown", "", 0, 0, 0, false};

struct OpTable {
  OpInfo ops[256];
  OpTable() {
    // Filled first, so that codes opcodes.def does not list keep an entry whose last field is
    // false; decode refuses those.
    for (auto& o : ops) o = kUnknown;
#define OP(name, code, operands, pop, push, flags) ops[code] = OpInfo{#name, operands, pop, push, flags, true};
#include "opcodes.def"
#undef OP
  }
};

// Bounds a body: a lookupswitch or a chain of branches may not make us
// track more than this many instructions.
constexpr size_t kMaxInstructions = 1u << 22;
// Deepest operand or scope stack a body may use, whatever it declares.
constexpr int32_t kMaxDepth = 1 << 16;

// raw_targets runs parallel to body.code, so body.code has to be empty when decode starts.
// raw_switch is indexed by the `a` operand that decode gives a lookupswitch.
struct Decoder {
  const AbcFile& abc;
  MethodBody& body;
  std::string error;
  std::vector<int32_t> insn_at;          // byte offset -> instruction index, -1 inside one
  std::vector<int32_t> raw_targets;      // per instruction: byte target of a branch
  std::vector<std::vector<int32_t>> raw_switch;  // per lookupswitch: byte targets

  // Keeps the first message. Returns false so that a check can end in `|| fail(...)`.
  bool fail(const std::string& why, uint32_t offset) {
    if (error.empty()) error = why + " at offset " + std::to_string(offset);
    return false;
  }

  // For the constant pools index 0 is refused, because entry 0 is reserved in the format: with a
  // table of three strings, 1 and 2 pass. Methods, classes, exceptions and registers count from 0.
  // Operand kinds without a case pass as they are.
  bool check_operand(char kind, uint32_t v, uint32_t offset) {
    switch (kind) {
      case 'm': return (v > 0 && v < abc.multinames.size()) || fail("multiname out of range", offset);
      case 's': return (v > 0 && v < abc.strings.size()) || fail("string out of range", offset);
      case 'i': return (v > 0 && v < abc.ints.size()) || fail("int constant out of range", offset);
      case 'U': return (v > 0 && v < abc.uints.size()) || fail("uint constant out of range", offset);
      case 'd': return (v > 0 && v < abc.doubles.size()) || fail("double constant out of range", offset);
      case 'n': return (v > 0 && v < abc.namespaces.size()) || fail("namespace out of range", offset);
      case 'f': return v < abc.methods.size() || fail("method out of range", offset);
      case 'c': return v < abc.classes.size() || fail("class out of range", offset);
      case 'e': return v < body.exceptions.size() || fail("exception index out of range", offset);
      case 'r': return v < body.local_count || fail("register out of range", offset);
      default: return true;
    }
  }

  bool decode(const uint8_t* code, size_t size) {
    AbcReader r(code, size);
    // One slot more than there are bytes, so that the offset just past the last instruction can be
    // looked up too.
    insn_at.assign(size + 1, -1);
    while (r.remaining() > 0) {
      if (body.code.size() >= kMaxInstructions) return fail("body too long", r.offset());
      Insn in;
      in.offset = static_cast<uint32_t>(r.offset());
      insn_at[in.offset] = static_cast<int32_t>(body.code.size());
      in.op = r.u8();
      const OpInfo& info = op_info(in.op);
      if (!info.known) return fail("unknown opcode " + std::to_string(in.op), in.offset);
      int32_t raw_target = -1;
      int n = 0;
      for (const char* k = info.operands; *k; ++k, ++n) {
        uint32_t v = 0;
        switch (*k) {
          case 'b': v = r.u8(); break;
          case 'B': v = static_cast<uint32_t>(static_cast<int8_t>(r.u8())); break;
          case 'j': {
            int32_t rel = r.s24();
            // Counts from the byte after the operand: a one-byte opcode at 10 and its three-byte
            // operand end at 14, so a distance of 6 leads to 20.
            raw_target = static_cast<int32_t>(r.offset()) + rel;
            break;
          }
          case 'S': {
            std::vector<int32_t> targets;
            // Unlike the branches above, switch distances count from the opcode itself. The
            // default target is stored first, then count + 1 cases: a count of 2 gives four
            // targets and b = 3.
            int32_t base = static_cast<int32_t>(in.offset);
            targets.push_back(base + r.s24());
            uint32_t count = r.u30();
            if (count >= r.remaining() / 3 + 1) return fail("switch too large", in.offset);
            for (uint32_t i = 0; i <= count && r.ok(); ++i) targets.push_back(base + r.s24());
            in.b = count + 1;
            in.a = static_cast<uint32_t>(raw_switch.size());
            raw_switch.push_back(std::move(targets));
            break;
          }
          case 'D':
            r.u8(); r.u30(); r.u8(); r.u30();
            break;
          default:
            v = r.u30();
            if (!check_operand(*k, v, in.offset)) return false;
        }
        if (n == 0) in.a = (*k == 'S') ? in.a : v;
        else in.b = v;
      }
      if (!r.ok()) return fail("instruction truncated", in.offset);
      // Only the low 16 bits count, as a signed number: 65535 becomes -1.
      if (in.op == op_pushshort) in.a = static_cast<uint32_t>(static_cast<int16_t>(in.a));
      body.code.push_back(in);
      raw_targets.push_back(raw_target);
    }
    insn_at[size] = static_cast<int32_t>(body.code.size());  // "end" is a valid range bound
    return true;
  }

  // Maps a byte offset to an instruction index, or records an error and returns -1. With allow_end
  // the offset past the last instruction is accepted and gives body.code.size(), which is not an
  // index that can be run.
  int32_t resolve(int32_t byte, uint32_t offset, bool allow_end) {
    if (byte < 0 || static_cast<size_t>(byte) >= insn_at.size()) { fail("branch out of the body", offset); return -1; }
    int32_t i = insn_at[byte];
    if (i < 0 || (!allow_end && static_cast<size_t>(i) >= body.code.size())) {
      fail("branch into the middle of an instruction", offset);
      return -1;
    }
    return i;
  }

  bool link(const std::vector<ExceptionInfo>& raw) {
    for (size_t i = 0; i < body.code.size(); ++i) {
      Insn& in = body.code[i];
      if (in.op == op_lookupswitch) {
        // The targets of one switch lie side by side from here on: the default at target, the
        // cases at target + 1 to target + b.
        in.target = static_cast<int32_t>(body.switch_targets.size());
        for (int32_t t : raw_switch[in.a]) {
          int32_t idx = resolve(t, in.offset, false);
          if (idx < 0) return false;
          body.switch_targets.push_back(idx);
        }
      } else if (raw_targets[i] >= 0 || (op_info(in.op).flags & kJump)) {
        // The end passes here, because only check_depths knows whether a path reaches this branch;
        // if one does, it fails there.
        in.target = resolve(raw_targets[i], in.offset, true);
        if (in.target < 0) return false;
      }
    }
    for (const ExceptionInfo& e : raw) {
      ExceptionInfo x = e;
      int32_t from = e.from < insn_at.size() ? insn_at[e.from] : -1;
      int32_t to = e.to < insn_at.size() ? insn_at[e.to] : -1;
      int32_t target = e.target < insn_at.size() ? insn_at[e.target] : -1;
      // `to` may be the end of the body, but a handler needs an instruction to start at.
      if (from < 0 || to < 0 || target < 0 || from > to || static_cast<size_t>(target) >= body.code.size())
        return fail("exception range not on instruction boundaries", e.from);
      x.from = static_cast<uint32_t>(from);
      x.to = static_cast<uint32_t>(to);
      x.target = static_cast<uint32_t>(target);
      body.exceptions.push_back(x);
    }
    return true;
  }

  // Values an instruction pops, including argument counts and the run-time
  // parts of its multiname.
  int pops(const Insn& in, const OpInfo& info) {
    int n = info.pop;
    // The argument count is the second operand when the first is of kind m, u or f, and the first
    // operand otherwise. With a fixed pop of 1, a count of 2 and a name with one run-time part,
    // the result is 4.
    if (info.flags & kArgs) n += static_cast<int>(info.operands[0] == 'm' || info.operands[0] == 'u' || info.operands[0] == 'f' ? in.b : in.a);
    if (info.flags & kArgs2) n += 2 * static_cast<int>(in.a);
    if (info.flags & kName) n += abc.multinames[in.a].runtime_parts();
    return n;
  }

  // Walks every reachable path. An instruction may be reached with a few
  // different stack and scope depths (some compilers leave values behind on
  // paths that merge); each distinct state is checked on its own, so every
  // state the interpreter can be in keeps within the body's limits.
  bool check_depths() {
    size_t n = body.code.size();
    if (n == 0) return fail("empty body", 0);
    // Also bounds the walk: an instruction is queued at most eight times.
    constexpr size_t kMaxStates = 8;
    struct State {
      int32_t stack, scope;
    };
    std::vector<std::vector<State>> seen(n);
    std::vector<std::pair<uint32_t, State>> work;
    if (body.max_scope < body.init_scope) return fail("scope depths inverted", 0);
    int32_t deepest = 0, deepest_scope = 0;
    // Queues a state unless this instruction was already entered with the same depths, which is
    // what makes the walk of a loop end.
    auto enter = [&](int32_t at, int32_t s, int32_t sc, uint32_t from) {
      if (at < 0 || static_cast<size_t>(at) >= n) return fail("falls off the end of the body", from);
      for (const State& st : seen[at])
        if (st.stack == s && st.scope == sc) return true;
      if (seen[at].size() >= kMaxStates) return fail("too many stack depths at one instruction", body.code[at].offset);
      seen[at].push_back(State{s, sc});
      work.emplace_back(static_cast<uint32_t>(at), State{s, sc});
      return true;
    };
    if (!enter(0, 0, 0, 0)) return false;
    // A handler starts with one value on the stack, the exception, and an empty scope stack. It is
    // checked even if the code it guards is not reached.
    for (const ExceptionInfo& e : body.exceptions)
      if (!enter(static_cast<int32_t>(e.target), 1, 0, 0)) return false;
    while (!work.empty()) {
      auto [i, state] = work.back();
      work.pop_back();
      const Insn& in = body.code[i];
      const OpInfo& info = op_info(in.op);
      int32_t s = state.stack - pops(in, info);
      if (s < 0) return fail("stack underflow", in.offset);
      s += info.push;
      if (s > kMaxDepth) return fail("stack overflow", in.offset);
      deepest = std::max(deepest, s);
      int32_t sc = state.scope;
      if (in.op == op_pushscope || in.op == op_pushwith) ++sc;
      if (in.op == op_popscope) --sc;
      if (sc < 0) return fail("scope stack underflow", in.offset);
      if (sc > kMaxDepth) return fail("scope stack overflow", in.offset);
      deepest_scope = std::max(deepest_scope, sc);
      // Compared with the depth before the instruction, and without the init_scope scopes, which
      // the walk leaves out of its count.
      if (in.op == op_getscopeobject && in.a >= static_cast<uint32_t>(state.scope))
        return fail("scope index out of range", in.offset);
      if (in.op == op_lookupswitch) {
        for (uint32_t k = 0; k <= in.b; ++k)
          if (!enter(body.switch_targets[in.target + k], s, sc, in.offset)) return false;
      } else if (info.flags & kJump) {
        if (!enter(in.target, s, sc, in.offset)) return false;
      }
      if (!(info.flags & kEnd) && !enter(static_cast<int32_t>(i + 1), s, sc, in.offset)) return false;
    }
    // Some compilers understate the limits; frames are sized by what the
    // code really needs.
    body.max_stack = std::max<uint32_t>(body.max_stack, static_cast<uint32_t>(deepest));
    // The walk counted from 0, so the initial scopes are added back: init_scope 2 and a depth of 3
    // raise a declared 4 to 5, while a declared 6 stays.
    body.max_scope = std::max<uint32_t>(body.max_scope, body.init_scope + static_cast<uint32_t>(deepest_scope));
    return true;
  }
};

}  // namespace

const OpInfo& op_info(uint8_t code) {
  static const OpTable table;
  return table.ops[code];
}

std::string decode_and_verify(const AbcFile& abc, MethodBody& body, const uint8_t* code, size_t size,
                              const std::vector<ExceptionInfo>& raw) {
  Decoder d{abc, body, {}, {}, {}, {}};
  // newcatch operands index the exception table, which must be known first.
  body.exceptions.assign(raw.size(), ExceptionInfo{});
  if (!d.decode(code, size)) return d.error;
  // The placeholders must go before link, which appends the converted entries.
  body.exceptions.clear();
  if (!d.link(raw) || !d.check_depths()) return d.error;
  return {};
}

}  // namespace brelvin::avm2
