/*
 * Turns the decoded bytecode of one method into a text listing with one line per instruction.
 * disassemble walks the instructions and lets the operand string of each opcode choose how its
 * values are printed, looking indices up in the pools of the AbcFile. multiname_text and ns_text
 * turn name indices into text for it. Nothing is changed on the way, and a body that was refused
 * gives its error message in place of a listing.
 */
#include <cstdio>

#include "abc.h"

namespace brelvin::avm2 {

namespace {

std::string ns_text(const AbcFile& abc, uint32_t ns) {
  // Index 0 and an index past the table both print as a wildcard.
  if (ns == 0 || ns >= abc.namespaces.size()) return "*";
  const NamespaceInfo& n = abc.namespaces[ns];
  std::string uri = abc.strings[n.name];
  if (n.kind == kNsPrivate) return "private:" + uri;
  if (n.kind == kNsProtected || n.kind == kNsStaticProtected) return "protected:" + uri;
  if (n.kind == kNsPackageInternal) return "internal:" + uri;
  return uri;
}

}  // namespace

std::string multiname_text(const AbcFile& abc, uint32_t index) {
  if (index == 0 || index >= abc.multinames.size()) return "*";
  const MultinameInfo& m = abc.multinames[index];
  std::string name = m.name ? abc.strings[m.name] : "*";
  std::string prefix = m.is_attribute() ? "@" : "";
  switch (m.kind) {
    case kQName: case kQNameA: {
      std::string ns = ns_text(abc, m.ns);
      return prefix + (ns.empty() ? name : ns + "::" + name);
    }
    case kRTQName: case kRTQNameA: return prefix + "[ns]::" + name;
    case kRTQNameL: case kRTQNameLA: return prefix + "[ns]::[name]";
    case kMultiname: case kMultinameA: return prefix + "{...}::" + name;
    case kMultinameL: case kMultinameLA: return prefix + "{...}::[name]";
    case kTypeName: {
      std::string s = multiname_text(abc, m.base) + ".<";
      // Type arguments recurse: base Vector with parameter int gives Vector.<int> when both
      // namespaces are empty.
      for (size_t i = 0; i < m.params.size(); ++i) s += (i ? "," : "") + multiname_text(abc, m.params[i]);
      return s + ">";
    }
  }
  return "?";
}

std::string disassemble(const AbcFile& abc, const MethodBody& body) {
  if (!body.verify_error.empty()) return "  (refused: " + body.verify_error + ")\n";
  std::string out;
  char line[64];
  for (size_t i = 0; i < body.code.size(); ++i) {
    const Insn& in = body.code[i];
    const OpInfo& info = op_info(in.op);
    std::snprintf(line, sizeof line, "%5zu  %-16s", i, info.name);
    out += line;
    int n = 0;
    for (const char* k = info.operands; *k; ++k, ++n) {
      // The first operand comes from a, later ones from b; j and S use target instead.
      uint32_t v = n == 0 ? in.a : in.b;
      out += ' ';
      switch (*k) {
        case 'm': out += multiname_text(abc, v); break;
        case 's': out += '"' + abc.strings[v] + '"'; break;
        case 'i': out += std::to_string(abc.ints[v]); break;
        case 'U': out += std::to_string(abc.uints[v]); break;
        case 'd': std::snprintf(line, sizeof line, "%.17g", abc.doubles[v]); out += line; break;
        case 'n': out += ns_text(abc, v); break;
        case 'j': out += "-> " + std::to_string(in.target); break;
        case 'S':
          // b is the index of the last target, so b = 2 prints three.
          for (uint32_t c = 0; c <= in.b; ++c) out += (c ? "," : "-> ") + std::to_string(body.switch_targets[in.target + c]);
          break;
        case 'B': out += std::to_string(static_cast<int32_t>(v)); break;
        case 'D': break;
        default: out += std::to_string(v);
      }
    }
    out += '\n';
  }
  return out;
}

}  // namespace brelvin::avm2
