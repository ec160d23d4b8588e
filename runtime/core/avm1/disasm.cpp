// A readable listing of decoded actions, for tools and test failures.
#include <cstdio>

#include "avm1/bytecode.h"

namespace brelvin::avm1 {

namespace {

std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    // Quotes and backslashes get a backslash in front and are then appended as usual, while a
    // newline is replaced by two characters, so that it does not split the line of the listing.
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') out += "\\n";
    else out += c;
  }
  return out + "\"";
}

std::string push_item(const Code& code, const PushItem& p) {
  switch (p.type) {
    case PushItem::String: return quoted(code.literals[p.index]->view());
    case PushItem::Float:
    case PushItem::Double:
    case PushItem::Integer: return number_to_string(p.number);
    case PushItem::Null: return "null";
    case PushItem::Undefined: return "undefined";
    case PushItem::Register: return "r:" + std::to_string(p.index);
    case PushItem::Boolean: return p.index ? "true" : "false";
    // Constants are shown by index, since which pool applies depends on the ConstantPool action
    // that ran last.
    case PushItem::Constant8:
    case PushItem::Constant16: return "c:" + std::to_string(p.index);
  }
  return "?";
}

}  // namespace

// Lines open with the byte offset in hexadecimal, but the numbers after '#' are instruction
// indexes in decimal, counted from 0. To follow "-> #7", count lines instead of reading offsets:
// it means the eighth instruction listed.
std::string disassemble(const Code& code) {
  std::string out;
  for (size_t i = 0; i < code.insns.size(); ++i) {
    const Insn& in = code.insns[i];
    char head[32];
    std::snprintf(head, sizeof head, "%04x ", in.offset);
    out += head;
    const ActionInfo& info = action_info(in.code);
    out += info.name ? info.name : "Unknown";
    // An unknown action has a and b still at 0, so nothing is read from the tables for it.
    switch (in.op == Op::Unknown ? Operands::None : info.operands) {
      case Operands::Push:
        for (uint32_t k = 0; k < in.b; ++k)
          out += (k ? ", " : " ") + push_item(code, code.pushes[in.a + k]);
        break;
      case Operands::Branch:
      case Operands::With: out += " -> #" + std::to_string(in.a); break;
      case Operands::Frame:
      case Operands::U8: out += " " + std::to_string(in.a); break;
      case Operands::WaitForFrame:
      case Operands::GotoFrame2: out += " " + std::to_string(in.a) + " " + std::to_string(in.b); break;
      case Operands::String: out += " " + quoted(code.literals[in.a]->view()); break;
      case Operands::TwoStrings:
        out += " " + quoted(code.literals[in.a]->view()) + " " + quoted(code.literals[in.b]->view());
        break;
      case Operands::ConstantPool:
        for (uint32_t lit : code.pools[in.a]) out += " " + quoted(code.literals[lit]->view());
        break;
      case Operands::DefineFunction:
      case Operands::DefineFunction2: {
        const FunctionDef& f = code.functions[in.a];
        // A function f with x in register 1 and y held by name reads as "f" (r1:x, y) body #5..#9,
        // where instruction 9 is the first after the body.
        out += " " + quoted(code.literals[f.name]->view()) + " (";
        for (size_t k = 0; k < f.params.size(); ++k) {
          if (k) out += ", ";
          if (f.params[k].reg) out += "r" + std::to_string(f.params[k].reg) + ":";
          out += code.literals[f.params[k].name]->text();
        }
        out += ") body #" + std::to_string(f.body_begin) + "..#" + std::to_string(f.body_end);
        break;
      }
      case Operands::Try: {
        // try_begin is left out because it is the instruction right after this one.
        const TryDef& t = code.trys[in.a];
        out += " catch #" + std::to_string(t.catch_begin) + " finally #" +
               std::to_string(t.finally_begin) + " end #" + std::to_string(t.end);
        break;
      }
      case Operands::None: break;
    }
    out += '\n';
  }
  return out;
}

}  // namespace brelvin::avm1
