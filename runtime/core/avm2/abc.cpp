/*
 * Turns the bytes of an ABC block into an AbcFile, checking indexes between its tables as they are
 * read. parse_abc runs one Parser through the tables in file order, and that order matters:
 * strings are in place before the namespaces that name them, multinames before methods, methods
 * before the traits and bodies that point at them. The steps share a forward-only reader and the
 * first error text, and a step that returns false stops the chain. Class traits can come before
 * the class table, so they are checked last. Code goes to the verifier, whose complaint marks one
 * body and spares the block.
 */
#include "abc.h"

#include "abc_reader.h"
#include "verify.h"

namespace brelvin::avm2 {

namespace {

// No real movie comes near these; they bound what a hostile block can make
// us allocate before it runs out of bytes.
constexpr uint32_t kMaxPool = 1u << 22;
// Caps a list inside one entry, such as parameters, traits or interfaces, while kMaxPool caps
// whole tables. A count equal to the cap is still accepted.
constexpr uint32_t kMaxList = 1u << 16;
constexpr uint32_t kMaxCode = 1u << 24;

// The state shared by the reading steps. They fill abc in place, so after a failure it is half
// built and parse_abc drops it.
struct Parser {
  AbcReader r;
  AbcFile& abc;
  std::string error;

  // Keeps the first message, so the cause is reported and not what follows from it, and fails the
  // reader, which ends the loops that test r.ok(). The false it returns lets callers write "return
  // bad(...)" or "r.ok() || bad(...)".
  bool bad(const char* what) {
    if (error.empty()) error = what;
    r.fail();
    return false;
  }
  // Pools store entry 0 implicitly; the count in the file includes it.
  uint32_t pool_count(uint32_t min_bytes) {
    // A minimum of 0 turns off the reader's own size check, which would charge bytes for the
    // implicit entry. Counts 0 and 1 both mean nothing is stored; for 8-byte doubles a count of 3
    // needs 16 bytes left.
    uint32_t n = r.count(kMaxPool, 0);
    if (n > 0 && static_cast<uint64_t>(n - 1) * min_bytes > r.remaining()) { r.fail(); return 0; }
    return n;
  }

  // Each pool starts with its implicit entry and the loops run from 1, so an index from the file
  // is used as it stands, with nothing subtracted.
  bool read_constant_pool() {
    uint32_t n = pool_count(1);
    abc.ints.assign(1, 0);
    for (uint32_t i = 1; i < n && r.ok(); ++i) abc.ints.push_back(r.s32());
    n = pool_count(1);
    abc.uints.assign(1, 0);
    for (uint32_t i = 1; i < n && r.ok(); ++i) abc.uints.push_back(r.u32());
    n = pool_count(8);
    // Entry 0 of the doubles is NaN, where the integer pools have 0.
    abc.doubles.assign(1, 0.0 / 0.0);
    for (uint32_t i = 1; i < n && r.ok(); ++i) abc.doubles.push_back(r.d64());
    n = pool_count(1);
    abc.strings.assign(1, std::string());
    for (uint32_t i = 1; i < n && r.ok(); ++i) abc.strings.push_back(r.string());
    n = pool_count(2);
    abc.namespaces.assign(1, NamespaceInfo{});
    for (uint32_t i = 1; i < n && r.ok(); ++i) {
      NamespaceInfo ns;
      ns.kind = r.u8();
      ns.name = r.u30();
      // An overrun makes u30 give 0, which passes this test, so a pool cut off here is reported as
      // truncated further down and not as a bad index.
      if (ns.name >= abc.strings.size()) return bad("namespace name out of range");
      abc.namespaces.push_back(ns);
    }
    n = pool_count(1);
    abc.ns_sets.assign(1, {});
    for (uint32_t i = 1; i < n && r.ok(); ++i) {
      uint32_t count = r.count(kMaxList);
      std::vector<uint32_t> set;
      for (uint32_t k = 0; k < count && r.ok(); ++k) {
        uint32_t ns = r.u30();
        if (ns == 0 || ns >= abc.namespaces.size()) return bad("namespace set entry out of range");
        set.push_back(ns);
      }
      abc.ns_sets.push_back(std::move(set));
    }
    n = pool_count(2);
    abc.multinames.assign(1, MultinameInfo{});
    for (uint32_t i = 1; i < n && r.ok(); ++i) {
      if (!read_multiname()) return false;
    }
    if (!r.ok()) return bad("constant pool truncated");
    return check_type_names();
  }

  // Type names (Vector.<T>) may name entries later in the pool (compilers
  // write them first), so they are checked once the whole pool is read: every
  // reference in range, and no type name reaching itself through its
  // parameters.
  bool check_type_names() {
    // Ranges are checked first because the walk below uses the references as indexes without
    // testing them. A parameter may be 0, a base may not.
    const size_t n = abc.multinames.size();
    for (const MultinameInfo& m : abc.multinames) {
      if (m.kind != kTypeName) continue;
      if (m.base == 0 || m.base >= n) return bad("type name base out of range");
      for (uint32_t p : m.params)
        if (p >= n) return bad("type name parameter out of range");
    }
    // A depth-first walk with its own stack, so a long chain of type names costs heap memory and
    // not call depth. kOnPath marks entries still being followed; kDone marks those with every
    // reference followed, which need no second visit.
    enum Mark : uint8_t { kUnseen, kOnPath, kDone };
    std::vector<uint8_t> mark(n, kUnseen);
    std::vector<std::pair<uint32_t, size_t>> path;  // entry, next reference to follow
    for (uint32_t start = 1; start < n; ++start) {
      if (abc.multinames[start].kind != kTypeName || mark[start] != kUnseen) continue;
      path.push_back({start, 0});
      mark[start] = kOnPath;
      while (!path.empty()) {
        auto& [at, next] = path.back();
        const MultinameInfo& m = abc.multinames[at];
        // next is 0 for the base, then counts the parameters from 1. With one parameter, 0 follows
        // base, 1 follows params[0] and 2 is past the end, so the entry is done.
        if (next > m.params.size()) {
          mark[at] = kDone;
          path.pop_back();
          continue;
        }
        uint32_t to = next == 0 ? m.base : m.params[next - 1];
        // Stepped before the push below, which may move the vector and leave at and next dangling.
        // When the walk comes back to this entry it goes on with the following reference.
        ++next;
        if (to == 0 || abc.multinames[to].kind != kTypeName || mark[to] == kDone) continue;
        // Meeting an entry that is still on the path closes a loop, as when entry 5 has parameter
        // 6 and entry 6 has parameter 5.
        if (mark[to] == kOnPath) return bad("type name refers to itself");
        mark[to] = kOnPath;
        path.push_back({to, 0});
      }
    }
    return true;
  }

  bool check_string(uint32_t s) { return s < abc.strings.size() || bad("string index out of range"); }

  // Reads one entry and appends it. The field order depends on the kind: kQName stores namespace
  // then name, kMultiname stores name then namespace set.
  bool read_multiname() {
    MultinameInfo m;
    m.kind = r.u8();
    switch (m.kind) {
      case kQName: case kQNameA:
        m.ns = r.u30();
        m.name = r.u30();
        // Namespace 0 is let through here, while the kinds that use a namespace set refuse set 0.
        if (m.ns >= abc.namespaces.size()) return bad("multiname namespace out of range");
        if (!check_string(m.name)) return false;
        break;
      case kRTQName: case kRTQNameA:
        m.name = r.u30();
        if (!check_string(m.name)) return false;
        break;
      case kRTQNameL: case kRTQNameLA:
        break;
      case kMultiname: case kMultinameA:
        m.name = r.u30();
        m.ns = r.u30();
        if (!check_string(m.name)) return false;
        if (m.ns == 0 || m.ns >= abc.ns_sets.size()) return bad("multiname namespace set out of range");
        break;
      case kMultinameL: case kMultinameLA:
        m.ns = r.u30();
        if (m.ns == 0 || m.ns >= abc.ns_sets.size()) return bad("multiname namespace set out of range");
        break;
      case kTypeName: {
        // Stored unchecked, since base and parameters may point at entries not read yet;
        // check_type_names tests them later.
        m.base = r.u30();
        uint32_t count = r.count(kMaxList);
        for (uint32_t k = 0; k < count && r.ok(); ++k) m.params.push_back(r.u30());
        break;
      }
      default:
        return bad("unknown multiname kind");
    }
    abc.multinames.push_back(std::move(m));
    return r.ok();
  }

  // zero_ok is for places where index 0 is a legal entry, such as a return type or a superclass. A
  // failed read yields 0, so a place that refuses 0 refuses a cut-off index too.
  bool check_mn(uint32_t m, bool zero_ok) {
    if ((m == 0 && !zero_ok) || m >= abc.multinames.size()) return bad("multiname index out of range");
    return true;
  }

  bool read_methods() {
    // A method takes at least four bytes: parameter count, return type, name and flags. Refusing
    // counts that cannot fit keeps the reserve in proportion to the input.
    uint32_t n = r.count(kMaxPool, 4);
    abc.methods.reserve(n);
    for (uint32_t i = 0; i < n && r.ok(); ++i) {
      MethodInfo m;
      uint32_t params = r.count(kMaxList);
      m.return_type = r.u30();
      if (!check_mn(m.return_type, true)) return false;
      for (uint32_t k = 0; k < params && r.ok(); ++k) {
        uint32_t t = r.u30();
        if (!check_mn(t, true)) return false;
        m.param_types.push_back(t);
      }
      m.name = r.u30();
      if (!check_string(m.name)) return false;
      m.flags = r.u8();
      if (m.flags & kHasOptional) {
        uint32_t count = r.count(kMaxList, 2);
        if (count > params) return bad("more optional parameters than parameters");
        for (uint32_t k = 0; k < count && r.ok(); ++k) {
          OptionDetail o;
          o.value = r.u30();
          o.kind = r.u8();
          m.options.push_back(o);
        }
      }
      if (m.flags & kHasParamNames) {
        // Parameter names are read only to get past them. They have no count of their own, one for
        // each parameter.
        for (uint32_t k = 0; k < params && r.ok(); ++k) r.u30();
      }
      abc.methods.push_back(std::move(m));
    }
    return r.ok() || bad("method table truncated");
  }

  // Nothing is kept from the metadata, but its length is only found by walking it, and the class
  // table starts right after. An item is a key and a value, hence items * 2.
  bool read_metadata() {
    uint32_t n = r.count(kMaxPool, 2);
    for (uint32_t i = 0; i < n && r.ok(); ++i) {
      r.u30();
      uint32_t items = r.count(kMaxList, 2);
      for (uint32_t k = 0; k < items * 2 && r.ok(); ++k) r.u30();
    }
    return r.ok() || bad("metadata truncated");
  }

  // Reads one trait list, the same form for instances, classes, scripts and bodies. The methods
  // must be loaded already, since method traits are checked against them.
  bool read_traits(std::vector<Trait>& out) {
    uint32_t n = r.count(kMaxList, 3);
    out.reserve(n);
    for (uint32_t i = 0; i < n && r.ok(); ++i) {
      Trait t;
      t.name = r.u30();
      if (!check_mn(t.name, false)) return false;
      if (abc.multinames[t.name].kind != kQName) return bad("trait name is not a qualified name");
      uint8_t kind = r.u8();
      // The low four bits are the kind, the high four the attributes: 0x41 is a method trait with
      // attribute 4, so a metadata list follows its fields.
      t.kind = kind & 0x0F;
      t.attrs = kind >> 4;
      switch (t.kind) {
        case kTraitSlot: case kTraitConst:
          t.slot_id = r.u30();
          t.type_name = r.u30();
          if (!check_mn(t.type_name, true)) return false;
          t.vindex = r.u30();
          // The kind byte is stored only when there is a default value; reading it regardless
          // would shift everything after it.
          if (t.vindex) t.vkind = r.u8();
          break;
        case kTraitClass:
          t.slot_id = r.u30();
          // Left unchecked here, because abc.classes is still empty while instance traits are
          // read; check_class_references tests it.
          t.index = r.u30();
          break;
        case kTraitMethod: case kTraitGetter: case kTraitSetter: case kTraitFunction:
          t.slot_id = r.u30();
          t.index = r.u30();
          if (t.index >= abc.methods.size()) return bad("trait method out of range");
          break;
        default:
          return bad("unknown trait kind");
      }
      // The metadata indexes are skipped, as the metadata itself is not kept.
      if (t.attrs & 0x4) {
        uint32_t count = r.count(kMaxList);
        for (uint32_t k = 0; k < count && r.ok(); ++k) r.u30();
      }
      // Slot ids number the slots of this list; one past its length would
      // make every instance carry that many slots.
      if (t.slot_id > n && (t.kind == kTraitSlot || t.kind == kTraitConst || t.kind == kTraitClass)) {
        return bad("trait slot id out of range");
      }
      out.push_back(t);
    }
    return r.ok() || bad("traits truncated");
  }

  // Instances and classes are parallel tables with one count: the file holds n instances, then n
  // class entries with no second count.
  bool read_classes() {
    uint32_t n = r.count(kMaxPool, 4);
    abc.instances.resize(n);
    for (uint32_t i = 0; i < n && r.ok(); ++i) {
      InstanceInfo& in = abc.instances[i];
      in.name = r.u30();
      in.super_name = r.u30();
      if (!check_mn(in.name, false) || !check_mn(in.super_name, true)) return false;
      in.flags = r.u8();
      if (in.flags & kClassProtectedNs) {
        in.protected_ns = r.u30();
        if (in.protected_ns >= abc.namespaces.size()) return bad("protected namespace out of range");
      }
      uint32_t count = r.count(kMaxList);
      for (uint32_t k = 0; k < count && r.ok(); ++k) {
        uint32_t m = r.u30();
        if (!check_mn(m, false)) return false;
        in.interfaces.push_back(m);
      }
      in.iinit = r.u30();
      if (in.iinit >= abc.methods.size()) return bad("instance initialiser out of range");
      if (!read_traits(in.traits)) return false;
    }
    abc.classes.resize(n);
    for (uint32_t i = 0; i < n && r.ok(); ++i) {
      abc.classes[i].cinit = r.u30();
      if (abc.classes[i].cinit >= abc.methods.size()) return bad("class initialiser out of range");
      if (!read_traits(abc.classes[i].traits)) return false;
    }
    return r.ok() || bad("class table truncated");
  }

  bool read_scripts() {
    uint32_t n = r.count(kMaxPool, 2);
    abc.scripts.resize(n);
    for (uint32_t i = 0; i < n && r.ok(); ++i) {
      abc.scripts[i].init = r.u30();
      if (abc.scripts[i].init >= abc.methods.size()) return bad("script initialiser out of range");
      if (!read_traits(abc.scripts[i].traits)) return false;
    }
    return r.ok() || bad("script table truncated");
  }

  bool read_bodies() {
    uint32_t n = r.count(kMaxPool, 6);
    abc.bodies.resize(n);
    for (uint32_t i = 0; i < n && r.ok(); ++i) {
      MethodBody& b = abc.bodies[i];
      b.method = r.u30();
      if (b.method >= abc.methods.size()) return bad("body for an unknown method");
      // body starts at -1, so 0 or more means an earlier entry has claimed this method.
      if (abc.methods[b.method].body >= 0) return bad("two bodies for one method");
      abc.methods[b.method].body = static_cast<int32_t>(i);
      b.max_stack = r.u30();
      b.local_count = r.u30();
      b.init_scope = r.u30();
      b.max_scope = r.u30();
      uint32_t code_length = r.u30();
      // Tested before here() is taken, so code points at code_length bytes that are all inside the
      // input.
      if (code_length > kMaxCode || code_length > r.remaining()) return bad("code length out of range");
      const uint8_t* code = r.here();
      r.skip(code_length);
      uint32_t count = r.count(kMaxList, 5);
      std::vector<ExceptionInfo> raw;
      for (uint32_t k = 0; k < count && r.ok(); ++k) {
        ExceptionInfo e;
        e.from = r.u30();
        e.to = r.u30();
        e.target = r.u30();
        e.type = r.u30();
        e.var_name = r.u30();
        if (!check_mn(e.type, true) || !check_mn(e.var_name, true)) return false;
        raw.push_back(e);
      }
      if (!read_traits(b.traits)) return false;
      // After an overrun the fields above may be zeros, so the code is not verified; the return
      // below reports the truncation.
      if (!r.ok()) break;
      std::string why = decode_and_verify(abc, b, code, code_length, raw);
      // The partly decoded output is cleared, so nobody can run it, while the traits and limits
      // stay.
      if (!why.empty()) {
        b.verify_error = "method body " + std::to_string(i) + ": " + why;
        b.code.clear();
        b.switch_targets.clear();
        b.exceptions.clear();
      }
    }
    return r.ok() || bad("method bodies truncated");
  }

  bool check_class_references() {
    auto check_traits = [&](const std::vector<Trait>& traits) {
      for (const Trait& t : traits)
        if (t.kind == kTraitClass && t.index >= abc.classes.size()) return bad("trait class out of range");
      return true;
    };
    for (auto& in : abc.instances) if (!check_traits(in.traits)) return false;
    for (auto& c : abc.classes) if (!check_traits(c.traits)) return false;
    for (auto& s : abc.scripts) if (!check_traits(s.traits)) return false;
    for (auto& b : abc.bodies) if (!check_traits(b.traits)) return false;
    // newclass operands were checked by the verifier against the class count.
    return true;
  }
};

}  // namespace

// Counts what must come from the operand stack: a namespace for the RTQName kinds, a name for the
// MultinameL kinds, both for the RTQNameL kinds.
int MultinameInfo::runtime_parts() const {
  switch (kind) {
    case kRTQName: case kRTQNameA: case kMultinameL: case kMultinameLA: return 1;
    case kRTQNameL: case kRTQNameLA: return 2;
    default: return 0;
  }
}

bool MultinameInfo::is_attribute() const {
  return kind == kQNameA || kind == kRTQNameA || kind == kRTQNameLA || kind == kMultinameA ||
         kind == kMultinameLA;
}

AbcResult parse_abc(const uint8_t* data, size_t size) {
  // The parser holds a reference to this file. Moving the unique_ptr out at the end leaves the
  // file where it is.
  auto abc = std::make_unique<AbcFile>();
  Parser p{AbcReader(data, size), *abc, {}};
  uint16_t minor = p.r.u16();
  uint16_t major = p.r.u16();
  (void)minor;
  if (!p.r.ok() || major != 46) return {nullptr, "not an ABC block (major version " + std::to_string(major) + ")"};
  bool ok = p.read_constant_pool() && p.read_methods() && p.read_metadata() && p.read_classes() &&
            p.read_scripts() && p.read_bodies() && p.check_class_references();
  // The text is empty when the input ended inside a multiname, since read_multiname then returns
  // false without a message.
  if (!ok) return {nullptr, p.error.empty() ? "ABC block truncated" : p.error};
  if (abc->scripts.empty()) return {nullptr, "ABC block has no scripts"};
  return {std::move(abc), {}};
}

}  // namespace brelvin::avm2
