// The ABC block of a DoABC tag, as the AVM2 overview lays it out: constant
// pools, methods, metadata, instances, classes, scripts and method bodies.
// Everything is indexes into the pools; the machine resolves them lazily.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace brelvin::avm2 {

enum Op : uint8_t {
#define OP(name, code, operands, pop, push, flags) op_##name = code,
#include "opcodes.def"
#undef OP
};

// What the opcode table says about one opcode; `known` is false for the
// codes the table does not declare.
struct OpInfo {
  const char* name;
  const char* operands;
  uint8_t pop, push, flags;
  bool known;
};
enum OpFlags : uint8_t { kArgs = 1, kArgs2 = 2, kName = 4, kJump = 8, kEnd = 16 };
const OpInfo& op_info(uint8_t code);

enum NamespaceKind : uint8_t {
  kNsNamespace = 0x08, kNsPackage = 0x16, kNsPackageInternal = 0x17, kNsProtected = 0x18,
  kNsExplicit = 0x19, kNsStaticProtected = 0x1A, kNsPrivate = 0x05,
};
enum MultinameKind : uint8_t {
  kQName = 0x07, kQNameA = 0x0D, kRTQName = 0x0F, kRTQNameA = 0x10, kRTQNameL = 0x11,
  kRTQNameLA = 0x12, kMultiname = 0x09, kMultinameA = 0x0E, kMultinameL = 0x1B,
  kMultinameLA = 0x1C, kTypeName = 0x1D,
};
enum ConstantKind : uint8_t {
  kConstUndefined = 0x00, kConstUtf8 = 0x01, kConstInt = 0x03, kConstUInt = 0x04,
  kConstDouble = 0x06, kConstFalse = 0x0A, kConstTrue = 0x0B, kConstNull = 0x0C,
};
enum TraitKind : uint8_t {
  kTraitSlot = 0, kTraitMethod = 1, kTraitGetter = 2, kTraitSetter = 3, kTraitClass = 4,
  kTraitFunction = 5, kTraitConst = 6,
};
enum MethodFlags : uint8_t {
  kNeedArguments = 0x01, kNeedActivation = 0x02, kNeedRest = 0x04, kHasOptional = 0x08,
  kSetDxns = 0x40, kHasParamNames = 0x80,
};
enum InstanceFlags : uint8_t {
  kClassSealed = 0x01, kClassFinal = 0x02, kClassInterface = 0x04, kClassProtectedNs = 0x08,
};

struct NamespaceInfo { uint8_t kind = 0; uint32_t name = 0; };
struct MultinameInfo {
  uint8_t kind = 0;
  uint32_t ns = 0;     // namespace (QName) or namespace set (Multiname, MultinameL)
  uint32_t name = 0;   // string index, 0 = any
  uint32_t base = 0;   // TypeName: the generic's multiname
  std::vector<uint32_t> params;  // TypeName: parameter multinames
  // How many values the instruction pops to complete this name at run time.
  int runtime_parts() const;
  bool is_attribute() const;
};
struct OptionDetail { uint32_t value = 0; uint8_t kind = 0; };
struct MethodInfo {
  uint32_t return_type = 0;
  std::vector<uint32_t> param_types;
  uint32_t name = 0;
  uint8_t flags = 0;
  std::vector<OptionDetail> options;
  int32_t body = -1;
};
struct Trait {
  uint32_t name = 0;  // multiname (a QName)
  uint8_t kind = 0, attrs = 0;
  uint32_t slot_id = 0;     // slot, const, class: slot; method kinds: disp_id
  uint32_t type_name = 0;   // slot, const
  uint32_t vindex = 0;      // slot, const: default value
  uint8_t vkind = 0;
  uint32_t index = 0;       // class index, or method index
};
struct InstanceInfo {
  uint32_t name = 0, super_name = 0;
  uint8_t flags = 0;
  uint32_t protected_ns = 0;
  std::vector<uint32_t> interfaces;
  uint32_t iinit = 0;
  std::vector<Trait> traits;
};
struct ClassInfo { uint32_t cinit = 0; std::vector<Trait> traits; };
struct ScriptInfo { uint32_t init = 0; std::vector<Trait> traits; };
struct ExceptionInfo {
  uint32_t from = 0, to = 0, target = 0;  // instruction indexes after decoding
  uint32_t type = 0, var_name = 0;
};

// One decoded instruction. Branch targets are instruction indexes.
struct Insn {
  uint8_t op = 0;
  uint32_t a = 0, b = 0;
  int32_t target = -1;   // branches; lookupswitch: index of its first case in switch_targets
  uint32_t offset = 0;   // byte offset in the body, for messages
};
struct MethodBody {
  uint32_t method = 0, max_stack = 0, local_count = 0, init_scope = 0, max_scope = 0;
  std::vector<Insn> code;
  std::vector<int32_t> switch_targets;  // lookupswitch: default then cases
  std::vector<ExceptionInfo> exceptions;
  std::vector<Trait> traits;
  // Set when the code failed verification: calling the method throws a
  // VerifyError with this text; the rest of the block stays usable.
  std::string verify_error;
};

struct AbcFile {
  std::vector<int32_t> ints;
  std::vector<uint32_t> uints;
  std::vector<double> doubles;
  std::vector<std::string> strings;
  std::vector<NamespaceInfo> namespaces;
  std::vector<std::vector<uint32_t>> ns_sets;
  std::vector<MultinameInfo> multinames;
  std::vector<MethodInfo> methods;
  std::vector<InstanceInfo> instances;
  std::vector<ClassInfo> classes;
  std::vector<ScriptInfo> scripts;
  std::vector<MethodBody> bodies;
};

struct AbcResult {
  std::unique_ptr<AbcFile> abc;
  std::string error;  // empty on success
};

// Parses and verifies an ABC block. A malformed block gives an error text and
// no file; nothing of a failed block is kept. A method body whose code fails
// verification does not fail the block: it is marked (verify_error).
AbcResult parse_abc(const uint8_t* data, size_t size);

// Writes one method body as text, one instruction a line.
std::string disassemble(const AbcFile& abc, const MethodBody& body);
// A readable form of a multiname, for messages.
std::string multiname_text(const AbcFile& abc, uint32_t index);

}  // namespace brelvin::avm2
