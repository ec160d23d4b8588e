/*
 * Turns a raw block of action records into a Code cell, or refuses the block whole. Decoder::run
 * walks the bytes once, appending one Insn per action, while decode_one files larger operands in
 * side tables and leaves their index in the instruction. Jumps and body ends are noted as byte
 * offsets on the way and turned into instruction indexes when the walk is over. Only then can
 * learn_function_needs scan the function bodies, since it relies on those resolved indexes.
 */
#include "avm1/bytecode.h"

#include <cstring>
#include <unordered_map>

#include "avm1/object.h"
#include "base/reader.h"

namespace brelvin::avm1 {

namespace {

struct InfoTable {
  ActionInfo info[256];
  InfoTable() {
#define ACTION(code, name, ver, operands, pops, pushes) \
  info[code] = ActionInfo{#name, ver, Operands::operands, pops, pushes};
#include "avm1/actions.def"
#undef ACTION
    info[0] = ActionInfo{"End", 1, Operands::None, 0, 0};
  }
};

const InfoTable& table() {
  static const InfoTable t;
  return t;
}

class Decoder {
 public:
  Decoder(Heap& heap, ByteSpan bytes, int version, Code* code)
      : heap_(heap), bytes_(bytes), code_(code) {
    code_->swf_version = version;
    // Fills literal 0 with the empty string before any record is read, so a table entry whose name
    // index is still 0 refers to a valid string.
    code_->literals.push_back(heap_.make<Str>(std::string()));
  }

  bool run(std::string* error);

 private:
  bool decode_one(size_t offset, size_t record_end, uint8_t action, Reader& r, Insn& insn);
  void learn_function_needs();
  uint32_t literal(std::string_view s) {
    code_->literals.push_back(heap_.make<Str>(std::string(s)));
    return uint32_t(code_->literals.size() - 1);
  }
  // Forward references are kept as byte offsets until every instruction
  // start is known.
  void ref(int kind, size_t owner, size_t offset) {
    // The owner is an index rather than a pointer because the tables may reallocate as they grow.
    // For kInsnA it is the slot the instruction is about to take, as run pushes it after
    // decode_one returns.
    fixups_.push_back({owner, kind, offset});
    if (offset > reach_) reach_ = offset;
  }
  bool fail(std::string* error, const std::string& why, size_t at) {
    if (error) *error = why + " at offset " + std::to_string(at);
    return false;
  }

  struct Fixup {
    size_t owner;  // which table entry
    int kind;      // which field receives the index
    size_t offset;
  };

  Heap& heap_;
  ByteSpan bytes_;
  Code* code_;
  std::vector<Fixup> fixups_;
  size_t reach_ = 0;
  std::string why_;
};

// Fixup kinds: which field of which table entry receives an instruction index.
enum : int {
  kInsnA = 1, kFunctionEnd, kTryCatch, kTryFinally, kTryEnd,
};

// Expects an action with a name in the table and a reader limited to that action's record. One
// r.ok() test after the switch catches a record that was too short for its fields. On false, why_
// holds the reason and run drops the block, so entries already added to the tables do not matter.
bool Decoder::decode_one(size_t offset, size_t record_end, uint8_t action, Reader& r,
                         Insn& insn) {
  const ActionInfo& info = table().info[action];
  size_t index = code_->insns.size();
  switch (info.operands) {
    case Operands::None: break;
    case Operands::Push: {
      insn.a = uint32_t(code_->pushes.size());
      // A Push record has no item count: items run to the end of the record, and the count in b
      // comes from how far the table grew. With 5 items already stored and 3 read, a is 5 and b is
      // 8 - 5 = 3.
      while (!r.at_end() && r.ok()) {
        PushItem item{PushItem::Type(r.u8())};
        switch (item.type) {
          case PushItem::String: item.index = literal(r.string()); break;
          case PushItem::Float: item.number = r.f32(); break;
          case PushItem::Null:
          case PushItem::Undefined: break;
          case PushItem::Register:
          case PushItem::Boolean:
          case PushItem::Constant8: item.index = r.u8(); break;
          case PushItem::Double: {
            // Stored as two little-endian words, the high word first.
            uint64_t hi = r.u32();
            uint64_t lo = r.u32();
            uint64_t bits = hi << 32 | lo;
            std::memcpy(&item.number, &bits, 8);
            break;
          }
          case PushItem::Integer: item.number = double(r.s32()); break;
          case PushItem::Constant16: item.index = r.u16(); break;
          default: why_ = "unknown push type"; return false;
        }
        code_->pushes.push_back(item);
      }
      insn.b = uint32_t(code_->pushes.size() - insn.a);
      break;
    }
    case Operands::Frame: insn.a = r.u16(); break;
    case Operands::TwoStrings:
      insn.a = literal(r.string());
      insn.b = literal(r.string());
      break;
    case Operands::String: insn.a = literal(r.string()); break;
    case Operands::WaitForFrame:
      insn.a = r.u16();
      insn.b = r.u8();
      break;
    case Operands::U8: insn.a = r.u8(); break;
    case Operands::GotoFrame2:
      insn.a = r.u8();
      // The 16-bit operand is present in the record only when flag 2 is set; otherwise b keeps its
      // default 0.
      if (insn.a & 2) insn.b = r.u16();
      break;
    case Operands::Branch: {
      int16_t delta = r.s16();
      // The delta counts from the end of this record. A branch at offset 10 with a 2-byte operand
      // ends at 15, so a delta of -5 leads back to the branch itself. The sum is signed, so a
      // target before the block shows as negative instead of wrapping.
      long target = long(record_end) + delta;
      if (target < 0) {
        why_ = "branch before the block";
        return false;
      }
      ref(kInsnA, index, size_t(target));
      break;
    }
    case Operands::ConstantPool: {
      uint16_t count = r.u16();
      // A string takes at least its terminating byte, so a count above the bytes left cannot be
      // met; refusing it here keeps the reserve below in proportion to the record.
      if (count > r.remaining()) {
        why_ = "constant pool count exceeds its record";
        return false;
      }
      std::vector<uint32_t> pool;
      pool.reserve(count);
      for (uint16_t i = 0; i < count && r.ok(); ++i) pool.push_back(literal(r.string()));
      insn.a = uint32_t(code_->pools.size());
      code_->pools.push_back(std::move(pool));
      break;
    }
    case Operands::With: {
      uint16_t size = r.u16();
      ref(kInsnA, index, record_end + size);
      break;
    }
    case Operands::DefineFunction:
    case Operands::DefineFunction2: {
      FunctionDef def;
      def.v2 = info.operands == Operands::DefineFunction2;
      def.name = literal(r.string());
      uint16_t nparams = r.u16();
      if (nparams > r.remaining()) {
        why_ = "parameter count exceeds its record";
        return false;
      }
      if (def.v2) {
        def.register_count = r.u8();
        // The first byte gives bits 0 to 7 and the lowest bit of the second becomes bit 8. Bytes
        // 0x2A and 0x01 make 0x012A: kSuppressThis, kSuppressArguments, kSuppressSuper and
        // kPreloadGlobal.
        uint8_t hi = r.u8(), lo = r.u8();
        def.flags = uint16_t(hi | (lo & 1) << 8);
      }
      for (uint16_t i = 0; i < nparams && r.ok(); ++i) {
        FunctionDef::Param p{};
        if (def.v2) p.reg = r.u8();
        p.name = literal(r.string());
        def.params.push_back(p);
      }
      uint16_t size = r.u16();
      def.body_begin = uint32_t(index + 1);
      insn.a = uint32_t(code_->functions.size());
      code_->functions.push_back(def);
      ref(kFunctionEnd, insn.a, record_end + size);
      break;
    }
    case Operands::Try: {
      TryDef def;
      uint8_t flags = r.u8();
      def.has_catch = flags & 1;
      def.has_finally = flags & 2;
      def.catch_in_register = flags & 4;
      uint16_t try_size = r.u16(), catch_size = r.u16(), finally_size = r.u16();
      if (def.catch_in_register) def.catch_register = r.u8();
      else def.catch_name = literal(r.string());
      def.try_begin = uint32_t(index + 1);
      size_t body = record_end;
      insn.a = uint32_t(code_->trys.size());
      code_->trys.push_back(def);
      // The three sizes follow one another from the end of the record. If it ends at 20 and the
      // sizes are 10, 6 and 4, catch begins at 30, finally at 36, and the whole ends at 40. A
      // section of size 0 begins and ends at the same index.
      ref(kTryCatch, insn.a, body + try_size);
      ref(kTryFinally, insn.a, body + try_size + catch_size);
      ref(kTryEnd, insn.a, body + try_size + catch_size + finally_size);
      break;
    }
  }
  if (!r.ok()) {
    why_ = std::string("malformed ") + info.name + " record";
    return false;
  }
  return true;
}

bool Decoder::run(std::string* error) {
  if (bytes_.size > kMaxBlockBytes) return fail(error, "action block too large", 0);
  std::unordered_map<size_t, uint32_t> starts;
  size_t pos = 0;
  while (pos < bytes_.size) {
    size_t offset = pos;
    uint8_t action = bytes_[pos++];
    uint16_t length = 0;
    if (action >= 0x80) {
      if (bytes_.size - pos < 2) return fail(error, "truncated action header", offset);
      length = uint16_t(bytes_[pos] | bytes_[pos + 1] << 8);
      pos += 2;
      if (length > bytes_.size - pos) return fail(error, "action longer than its block", offset);
    }
    starts[offset] = uint32_t(code_->insns.size());
    Insn insn{Op(action), action, uint32_t(offset)};
    // An unknown action still takes an instruction and a place in starts, so a jump onto it
    // resolves, while its payload is skipped by length.
    if (!table().info[action].name) {
      insn.op = Op::Unknown;
    } else {
      Reader r(bytes_.data + pos, length);
      if (!decode_one(offset, pos + length, action, r, insn)) return fail(error, why_, offset);
    }
    if (insn.op == Op::GetVariable || insn.op == Op::SetVariable || insn.op == Op::CallFunction)
      insn.b = uint32_t(code_->var_caches.size()), code_->var_caches.emplace_back();
    code_->insns.push_back(insn);
    pos += length;
    // The block ends at its End action unless something refers beyond it.
    if (action == 0 && pos > reach_) break;
  }
  size_t decoded_end = pos;
  // The end counts as a valid target and maps to insns.size(), one past the last instruction, so
  // whoever follows a branch or a body end must accept that index.
  starts[decoded_end] = uint32_t(code_->insns.size());
  for (const Fixup& f : fixups_) {
    auto it = starts.find(f.offset);
    if (it == starts.end()) {
      return fail(error, f.offset > decoded_end ? "reference past the block"
                                                : "reference into the middle of an action",
                  f.offset);
    }
    uint32_t target = it->second;
    switch (f.kind) {
      case kInsnA: code_->insns[f.owner].a = target; break;
      case kFunctionEnd: code_->functions[f.owner].body_end = target; break;
      case kTryCatch: code_->trys[f.owner].catch_begin = target; break;
      case kTryFinally: code_->trys[f.owner].finally_begin = target; break;
      case kTryEnd: code_->trys[f.owner].end = target; break;
    }
  }
  learn_function_needs();
  return true;
}

// The scan of a body includes the functions nested in it, so an inner local also counts for the
// outer function. That changes nothing there, as the nested definition already sets captures, and
// captures implies an activation.
void Decoder::learn_function_needs() {
  code_->names_arguments = false;
  for (Str* s : code_->literals)
    if (same_property_name(s->view(), "arguments", true)) code_->names_arguments = true;
  for (FunctionDef& def : code_->functions) {
    bool has_arguments = !(def.flags & kSuppressArguments) && code_->names_arguments;
    bool needs = !def.v2 || has_arguments;
    for (const FunctionDef::Param& p : def.params) needs |= p.reg == 0;
    bool captures = false;
    for (uint32_t i = def.body_begin; i < def.body_end; ++i) {
      switch (code_->insns[i].op) {
        case Op::DefineFunction:
        case Op::DefineFunction2: captures = true; break;
        // Locals by name, a catch variable, tellTarget's chain of scopes.
        case Op::DefineLocal:
        case Op::DefineLocal2:
        case Op::Try:
        case Op::SetTarget:
        case Op::SetTarget2: needs = true; break;
        default: break;
      }
    }
    def.needs_activation = needs || captures;
    def.captures_scope = captures;
  }
}

}  // namespace

const ActionInfo& action_info(uint8_t code) { return table().info[code]; }

Code* decode_actions(Heap& heap, ByteSpan bytes, int swf_version, std::string* error) {
  Code* code = heap.make<Code>();
  Decoder decoder(heap, bytes, swf_version, code);
  if (!decoder.run(error)) return nullptr;
  heap.note_allocation(bytes.size * 4);
  return code;
}

}  // namespace brelvin::avm1
