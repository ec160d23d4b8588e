// Action records decoded and checked once, before any of them runs. A block
// that fails the check does not run at all: SWF files are untrusted, and a
// half-run block is harder to reason about than a missing one.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "avm1/heap.h"
#include "avm1/value.h"
#include "base/bytes.h"

namespace brelvin::avm1 {

enum class Operands : uint8_t {
  None, Push, Frame, TwoStrings, String, WaitForFrame, U8, GotoFrame2,
  Branch, ConstantPool, With, DefineFunction, DefineFunction2, Try,
};

enum class Op : uint8_t {
  End = 0x00,
#define ACTION(code, name, ver, operands, pops, pushes) name = code,
#include "avm1/actions.def"
#undef ACTION
  // Not an action of the format: an action code this machine does not know,
  // skipped like the player skipped it.
  Unknown = 0xFF,
};

struct ActionInfo {
  const char* name = nullptr;
  uint8_t version = 0;
  Operands operands = Operands::None;
  int8_t pops = 0;
  int8_t pushes = 0;
};
// Indexed by action code; name is null for codes that are not actions.
const ActionInfo& action_info(uint8_t code);

// One pushed value of a Push record.
struct PushItem {
  enum Type : uint8_t {
    String = 0, Float = 1, Null = 2, Undefined = 3, Register = 4, Boolean = 5,
    Double = 6, Integer = 7, Constant8 = 8, Constant16 = 9,
  };
  Type type;
  uint32_t index = 0;  // string literal, register or constant index; boolean
  double number = 0;
};

struct FunctionDef {
  uint32_t name = 0;  // literal index; literal 0 is always ""
  bool v2 = false;
  uint8_t register_count = 0;
  uint16_t flags = 0;  // DefineFunction2 preload and suppress bits
  struct Param {
    uint8_t reg;  // 0: an ordinary local
    uint32_t name;
  };
  std::vector<Param> params;
  uint32_t body_begin = 0, body_end = 0;  // instruction indexes
  // What a call must set up, worked out from the body: an activation object
  // for locals held by name, and whether closures made in the body keep its
  // scope (otherwise the activation dies with the call).
  bool needs_activation = true;
  bool captures_scope = true;
};

// DefineFunction2 flag bits, in the order the record packs them.
enum FunctionFlags : uint16_t {
  kPreloadThis = 0x0001, kSuppressThis = 0x0002,
  kPreloadArguments = 0x0004, kSuppressArguments = 0x0008,
  kPreloadSuper = 0x0010, kSuppressSuper = 0x0020,
  kPreloadRoot = 0x0040, kPreloadParent = 0x0080,
  kPreloadGlobal = 0x0100,
};

struct TryDef {
  bool has_catch = false, has_finally = false, catch_in_register = false;
  uint8_t catch_register = 0;
  uint32_t catch_name = 0;
  // Instruction indexes: try body [try_begin, catch_begin), catch body
  // [catch_begin, finally_begin), finally body [finally_begin, end).
  uint32_t try_begin = 0, catch_begin = 0, finally_begin = 0, end = 0;
};

struct Insn {
  Op op;
  uint8_t code;     // the raw action code (differs from op for Unknown)
  uint32_t offset;  // byte offset of the action in the block
  // Meaning by operand format: branch target or block end (instruction
  // index), first push item and count, literal indexes, frame, flags; for
  // the variable actions `b` is their VarCache.
  uint32_t a = 0, b = 0;
};

class Object;

// What a variable action found last time: the objects its lookup passed
// (the scope chain's objects and their prototypes), each with the shape it
// had, the last one holding the name at `index`. Good while every one of
// them keeps its shape and no collection ran since (objects cannot move or
// be freed between collections, so the pointers stand for the same objects).
struct VarCache {
  static constexpr int kDepth = 6;
  Str* name = nullptr;
  size_t epoch = 0;
  uint32_t index = 0;
  uint8_t count = 0;
  Object* objects[kDepth];
  uint32_t shapes[kDepth];
};

class Code final : public Cell {
 public:
  int swf_version = 0;
  std::vector<Insn> insns;
  std::vector<PushItem> pushes;
  std::vector<Str*> literals;  // literal 0 is ""
  std::vector<std::vector<uint32_t>> pools;  // literal indexes per ConstantPool
  std::vector<FunctionDef> functions;
  std::vector<TryDef> trys;
  // Whether any string of the block spells "arguments": functions of a
  // block that never names it get no arguments object.
  bool names_arguments = true;
  // One per GetVariable, SetVariable and CallFunction, at the action's `b`.
  std::vector<VarCache> var_caches;

  void trace(Tracer& t) override {
    for (Str* s : literals) t.mark(s);
  }
};

// Largest action block accepted; DoAction tags are far smaller in practice.
constexpr size_t kMaxBlockBytes = 16u << 20;

// Decodes and checks a block. On failure returns null and explains why.
Code* decode_actions(Heap& heap, ByteSpan bytes, int swf_version, std::string* error);

// A readable listing, one action a line ("0012 Push "x", 1").
std::string disassemble(const Code& code);

}  // namespace brelvin::avm1
