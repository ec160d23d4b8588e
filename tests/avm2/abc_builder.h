// Test-side writer of small ABC blocks: a constant pool, script-level
// methods with hand-written code, and one script. Enough to feed the parser,
// the verifier and the machine exact bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace avm2_test {

class AbcBuilder {
 public:
  std::vector<std::string> strings;  // pool entries from 1
  std::vector<int32_t> ints;
  struct Body {
    std::vector<uint8_t> code;
    uint32_t max_stack = 8, locals = 2, init_scope = 0, max_scope = 4;
    std::vector<std::vector<uint32_t>> exceptions;  // from, to, target, type, name
    uint32_t params = 0;  // untyped, in locals 1…params
  };
  std::vector<Body> methods;   // method 0 is the script initialiser
  std::vector<std::string> slots;  // script slot traits (public names)

  uint32_t string(const std::string& s) {
    for (size_t i = 0; i < strings.size(); ++i)
      if (strings[i] == s) return static_cast<uint32_t>(i + 1);
    strings.push_back(s);
    return static_cast<uint32_t>(strings.size());
  }
  // Multiname index of a public QName; names are laid out one per string.
  uint32_t name(const std::string& s) {
    uint32_t idx = string(s);
    for (size_t i = 0; i < names_.size(); ++i)
      if (names_[i] == idx) return static_cast<uint32_t>(i + 1);
    names_.push_back(idx);
    return static_cast<uint32_t>(names_.size());
  }

  static void u30(std::vector<uint8_t>& out, uint32_t v) {
    do {
      uint8_t b = v & 0x7F;
      v >>= 7;
      if (v) b |= 0x80;
      out.push_back(b);
    } while (v);
  }
  static void s24(std::vector<uint8_t>& out, int32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v >> 16));
  }

  std::vector<uint8_t> build() {
    string("");  // the public namespace's name
    for (auto& s : slots) name(s);
    std::vector<uint8_t> o = {16, 0, 46, 0};
    u30(o, static_cast<uint32_t>(ints.size() + 1));
    for (int32_t i : ints) u30(o, static_cast<uint32_t>(i));
    u30(o, 0);  // uints
    u30(o, 0);  // doubles
    u30(o, static_cast<uint32_t>(strings.size() + 1));
    for (auto& s : strings) {
      u30(o, static_cast<uint32_t>(s.size()));
      o.insert(o.end(), s.begin(), s.end());
    }
    u30(o, 2);  // namespaces: the public package namespace
    o.push_back(0x16);
    u30(o, string(""));
    u30(o, 0);  // namespace sets
    u30(o, static_cast<uint32_t>(names_.size() + 1));
    for (uint32_t s : names_) {
      o.push_back(0x07);
      u30(o, 1);
      u30(o, s);
    }
    u30(o, static_cast<uint32_t>(methods.size()));
    for (const Body& b : methods) {
      u30(o, b.params);
      u30(o, 0);  // return type
      for (uint32_t p = 0; p < b.params; ++p) u30(o, 0);
      u30(o, 0);  // name
      o.push_back(0);
    }
    u30(o, 0);  // metadata
    u30(o, 0);  // classes
    u30(o, 1);  // scripts
    u30(o, 0);
    u30(o, static_cast<uint32_t>(slots.size()));
    for (auto& s : slots) {
      u30(o, name(s));
      o.push_back(0);  // slot
      u30(o, 0);
      u30(o, 0);
      u30(o, 0);
    }
    u30(o, static_cast<uint32_t>(methods.size()));
    for (size_t i = 0; i < methods.size(); ++i) {
      Body& b = methods[i];
      u30(o, static_cast<uint32_t>(i));
      u30(o, b.max_stack);
      u30(o, b.locals);
      u30(o, b.init_scope);
      u30(o, b.max_scope);
      u30(o, static_cast<uint32_t>(b.code.size()));
      o.insert(o.end(), b.code.begin(), b.code.end());
      u30(o, static_cast<uint32_t>(b.exceptions.size()));
      for (auto& e : b.exceptions)
        for (uint32_t v : e) u30(o, v);
      u30(o, 0);  // traits
    }
    return o;
  }

 private:
  std::vector<uint32_t> names_;
};

}  // namespace avm2_test
