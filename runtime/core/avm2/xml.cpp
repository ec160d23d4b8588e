// XML and XMLList (the E4X subset movies use: parsing, children by name and
// index, attributes, text, serialisation), and describeType, which answers
// in XML.
#include <algorithm>
#include <cmath>

#include "builtins.h"

namespace brelvin::avm2 {

namespace {

// The order matters: x_method uses the value as an index into its table of kind names.
enum class XKind : uint8_t { Element, Text, Comment, Instruction, Attribute };

struct XmlObj;

// An ordered list of nodes. It refers to nodes that may also sit in a tree, so putting a node in a
// list changes neither its parent nor its siblings.
struct XmlListObj : Object {
  std::vector<XmlObj*> items;
  void trace(Machine& m) override;
  bool get_special(Machine& m, const Name& n, Value& out) override;
  bool set_special(Machine& m, const Name& n, Value v) override;
  int has_special(Machine& m, const Name& n) override;
  // Enumeration goes by position: the names are the indexes as strings, the values the nodes
  // themselves.
  uint32_t enum_count() override { return static_cast<uint32_t>(items.size()); }
  Value enum_name(Machine& m, uint32_t i) override { return Value::string(m.to_string(Value::integer(static_cast<int32_t>(i)))); }
  Value enum_value(Machine&, uint32_t i) override;
};

struct XmlObj : Object {
  XKind kind = XKind::Element;
  Str* name = nullptr;   // elements and attributes
  Str* value = nullptr;  // text, comments, attribute values
  std::vector<XmlObj*> children;
  std::vector<XmlObj*> attributes;
  XmlObj* parent = nullptr;
  void trace(Machine& m) override {
    Object::trace(m);
    m.mark(name);
    m.mark(value);
    // Because the parent is marked as well as the children, a script that holds one node keeps the
    // tree around it alive.
    m.mark(parent);
    for (XmlObj* c : children) m.mark(c);
    for (XmlObj* a : attributes) m.mark(a);
  }
  bool get_special(Machine& m, const Name& n, Value& out) override;
  bool set_special(Machine& m, const Name& n, Value v) override;
  int has_special(Machine& m, const Name& n) override;
};

// This and enum_value stand after XmlObj because turning an XmlObj* into a base pointer needs the
// complete type.
void XmlListObj::trace(Machine& m) {
  Object::trace(m);
  for (XmlObj* x : items) m.mark(x);
}

Value XmlListObj::enum_value(Machine&, uint32_t i) { return i < items.size() ? Value::object(items[i]) : Value(); }

Class* xml_class(Machine& m) { return m.builtin(Builtin::Xml); }
Class* list_class(Machine& m) { return m.builtin(Builtin::XmlList); }

XmlObj* new_node(Machine& m, XKind kind) {
  // The cast relies on alloc_xml being the allocator that install_xml gives the XML class;
  // new_list relies on alloc_list in the same way.
  XmlObj* x = static_cast<XmlObj*>(m.instantiate(xml_class(m)));
  x->kind = kind;
  return x;
}
XmlListObj* new_list(Machine& m) { return static_cast<XmlListObj*>(m.instantiate(list_class(m))); }

Object* alloc_xml(Machine& m, Class*) {
  XmlObj* x = m.alloc<XmlObj>();
  // The tag set here is what X() and L() test before they cast, so it must match the C++ type
  // allocated.
  x->otype = OType::Xml;
  return x;
}
Object* alloc_list(Machine& m, Class*) {
  XmlListObj* x = m.alloc<XmlListObj>();
  x->otype = OType::XmlList;
  return x;
}

// --- parsing ---

struct XmlParser {
  // A recursive-descent parser over s, with p as the next unread position. s is a reference, so
  // the text must outlive the parser. A method that fails leaves its reason in error, and parsing
  // is not resumed after that.
  Machine& m;
  const std::u16string& s;
  size_t p = 0;
  std::string error;
  int depth = 0;

  // Near the end of the text compare sees fewer characters than t has and reports a difference, so
  // no length check is needed. p may equal s.size() but not exceed it.
  bool at(const char16_t* t) const { return s.compare(p, std::char_traits<char16_t>::length(t), t) == 0; }
  void ws() { while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\n' || s[p] == '\r')) ++p; }
  bool fail(const char* why) { if (error.empty()) error = why; return false; }

  // Replaces entity references in text and attribute values. What it does not recognise stays as
  // written: an ampersand with no semicolon after it is copied alone, and an unknown name is
  // copied with its ampersand and semicolon.
  std::u16string decode(const std::u16string& raw) {
    std::u16string out;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '&') { out.push_back(raw[i]); continue; }
      size_t semi = raw.find(';', i);
      if (semi == std::u16string::npos) { out.push_back('&'); continue; }
      std::u16string ent = raw.substr(i + 1, semi - i - 1);
      if (ent == u"lt") out.push_back('<');
      else if (ent == u"gt") out.push_back('>');
      else if (ent == u"amp") out.push_back('&');
      else if (ent == u"quot") out.push_back('"');
      else if (ent == u"apos") out.push_back('\'');
      else if (!ent.empty() && ent[0] == '#') {
        uint32_t v = 0;
        bool hex = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X');
        for (size_t k = hex ? 2 : 1; k < ent.size(); ++k) {
          char16_t c = ent[k];
          int d = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10 : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
          // Digits stop at the first character that does not fit the base; the value read so far
          // is used. Decimal 65 and hexadecimal 41 (4 * 16 + 1) both give 'A'.
          if (d < 0) break;
          // Clamping at each step keeps a long row of digits from overflowing: 0x10FFFF * 16 + 15
          // still fits in 32 bits.
          v = std::min<uint32_t>(v * (hex ? 16 : 10) + d, 0x10FFFF);
        }
        // One UTF-16 unit is written, so a value of 0x10000 or more comes out as the replacement
        // character U+FFFD.
        out += utf8_to_utf16(utf16_to_utf8(std::u16string(1, static_cast<char16_t>(v < 0x10000 ? v : 0xFFFD))));
      } else {
        out += u"&" + ent + u";";
      }
      // Continues behind the semicolon, so decoded text is not decoded a second time.
      i = semi;
    }
    return out;
  }

  // Reads a name, or returns an empty string without moving if none starts here; callers treat
  // empty as an error. Characters from 128 up count as letters, and the test keeps them away from
  // isalnum, whose argument range is limited. A prefix with its colon stays part of the name.
  std::u16string name() {
    size_t b = p;
    while (p < s.size() && (isalnum(s[p] < 128 ? s[p] : 'a') || s[p] == '_' || s[p] == ':' || s[p] == '-' || s[p] == '.')) ++p;
    return s.substr(b, p - b);
  }

  // Skips what may stand between top-level nodes. On success p is at the end of the text or at a
  // character that is not white space. The loop is needed because comments, instructions and white
  // space may follow one another in any order.
  bool skip_misc() {
    for (;;) {
      ws();
      if (at(u"<?")) {
        size_t e = s.find(u"?>", p);
        if (e == std::u16string::npos) return fail("unterminated processing instruction");
        p = e + 2;
      } else if (at(u"<!--")) {
        size_t e = s.find(u"-->", p);
        if (e == std::u16string::npos) return fail("unterminated comment");
        p = e + 3;
      } else if (at(u"<!DOCTYPE")) {
        size_t e = s.find('>', p);
        if (e == std::u16string::npos) return fail("unterminated doctype");
        p = e + 1;
      } else {
        return true;
      }
    }
  }

  XmlObj* element() {
    // Limits the recursion. The 256th nested element lies at depth 255 for the walks below, which
    // count the root as 0, and its text at 256, so a parsed tree stays within kMaxWalkDepth. Both
    // successful returns count down again; failing ones need not, as they end the parse.
    if (++depth > 256) { fail("nested too deeply"); return nullptr; }
    ++p;  // '<'
    XmlObj* e = new_node(m, XKind::Element);
    e->name = m.intern(name());
    if (e->name->text().empty()) { fail("element without a name"); return nullptr; }
    for (;;) {
      ws();
      if (p >= s.size()) { fail("unterminated start tag"); return nullptr; }
      if (at(u"/>")) { p += 2; --depth; return e; }
      if (s[p] == '>') { ++p; break; }
      std::u16string an = name();
      ws();
      if (an.empty() || p >= s.size() || s[p] != '=') { fail("bad attribute"); return nullptr; }
      ++p;
      ws();
      if (p >= s.size() || (s[p] != '"' && s[p] != '\'')) { fail("unquoted attribute"); return nullptr; }
      char16_t q = s[p++];
      // The value runs to the same quote character that opened it, so it may contain the other
      // one. Entities are decoded after the end is found, and a quote written as an entity
      // therefore does not end the value.
      size_t end = s.find(q, p);
      if (end == std::u16string::npos) { fail("unterminated attribute"); return nullptr; }
      XmlObj* a = new_node(m, XKind::Attribute);
      a->name = m.intern(an);
      a->value = m.str(decode(s.substr(p, end - p)));
      a->parent = e;
      e->attributes.push_back(a);
      p = end + 1;
    }
    for (;;) {
      if (p >= s.size()) { fail("unterminated element"); return nullptr; }
      if (at(u"</")) {
        p += 2;
        std::u16string close = name();
        ws();
        // Compared as whole text, prefix included. White space is accepted after the name but not
        // before it.
        if (close != e->name->text() || p >= s.size() || s[p] != '>') { fail("mismatched end tag"); return nullptr; }
        ++p;
        --depth;
        return e;
      }
      XmlObj* child = nullptr;
      if (at(u"<!--")) {
        size_t end = s.find(u"-->", p);
        if (end == std::u16string::npos) { fail("unterminated comment"); return nullptr; }
        p = end + 3;
        continue;  // comments are ignored, as XML.ignoreComments says by default
      } else if (at(u"<![CDATA[")) {
        size_t end = s.find(u"]]>", p);
        if (end == std::u16string::npos) { fail("unterminated CDATA"); return nullptr; }
        child = new_node(m, XKind::Text);
        // Nine is the length of the opening marker. The content is taken as it stands: no entities
        // are decoded and blanks are kept, unlike ordinary text below.
        child->value = m.str(s.substr(p + 9, end - p - 9));
        p = end + 3;
      } else if (at(u"<?")) {
        size_t end = s.find(u"?>", p);
        if (end == std::u16string::npos) { fail("unterminated processing instruction"); return nullptr; }
        p = end + 2;
        continue;
      } else if (s[p] == '<') {
        child = element();
        // The inner call has already set the error.
        if (!child) return nullptr;
      } else {
        size_t end = s.find('<', p);
        if (end == std::u16string::npos) end = s.size();
        // Decoding comes before trimming, so blanks written as character references at either end
        // are trimmed too. Text of blanks alone makes no node.
        std::u16string text = decode(s.substr(p, end - p));
        p = end;
        // Whitespace between elements is dropped (XML.ignoreWhitespace).
        size_t b = text.find_first_not_of(u" \t\r\n"), e2 = text.find_last_not_of(u" \t\r\n");
        if (b == std::u16string::npos) continue;
        child = new_node(m, XKind::Text);
        child->value = m.str(text.substr(b, e2 - b + 1));
      }
      child->parent = e;
      e->children.push_back(child);
    }
  }
};

// --- text forms ---

std::u16string escape(const std::u16string& s, bool attr) {
  // An ampersand and a less-than sign are replaced in both modes. A greater-than sign is replaced
  // in text only, a double quote in attributes only, which is enough because the serialiser puts
  // attribute values in double quotes.
  std::u16string out;
  for (char16_t c : s) {
    if (c == '<') out += u"&lt;";
    else if (c == '>' && !attr) out += u"&gt;";
    else if (c == '&') out += u"&amp;";
    else if (c == '"' && attr) out += u"&quot;";
    else out.push_back(c);
  }
  return out;
}

// True when no child is an element. An element without children counts as simple, and so does a
// node of another kind.
bool simple(const XmlObj* x) {
  if (x->kind != XKind::Element) return true;
  for (XmlObj* c : x->children)
    if (c->kind == XKind::Element) return false;
  return true;
}

// For an element, joins the text of its direct children without escaping; text deeper down is not
// included.
std::u16string text_of(const XmlObj* x) {
  if (x->kind != XKind::Element) return x->value ? x->value->text() : u"";
  std::u16string out;
  for (XmlObj* c : x->children)
    if (c->kind == XKind::Text) out += c->value->text();
  return out;
}

// Trees built by script (appendChild) may be nested without limit or share
// nodes; walks past this depth stop with a stack overflow error.
constexpr int kMaxWalkDepth = 256;

// Writes markup: indented (toXMLString) or flat (the DOM-style view, which
// adds no line breaks). False when the tree is nested too deeply.
struct Serialiser {
  std::u16string out;
  bool flat = false;

  bool node(const XmlObj* x, int depth) {
    if (depth > kMaxWalkDepth) return false;
    // Two spaces per level: the children of the root are indented by 2, theirs by 4. The flat form
    // gets an empty pad, so the shared code below needs no second test.
    std::u16string pad(flat ? 0 : static_cast<size_t>(2 * depth), ' ');
    switch (x->kind) {
      case XKind::Text: out += pad + escape(x->value->text(), false); return true;
      case XKind::Attribute: out += escape(x->value->text(), true); return true;
      case XKind::Comment: out += pad + u"<!--" + x->value->text() + u"-->"; return true;
      // Writes nothing, yet succeeds, so that the walk goes on with the next sibling.
      case XKind::Instruction: return true;
      case XKind::Element: break;
    }
    out += pad + u"<" + x->name->text();
    for (XmlObj* a : x->attributes) out += u" " + a->name->text() + u"=\"" + escape(a->value->text(), true) + u"\"";
    if (x->children.empty()) {
      out += flat ? u" />" : u"/>";
      return true;
    }
    out += u">";
    if (flat) {
      for (XmlObj* c : x->children)
        if (!node(c, depth + 1)) return false;
    } else if (simple(x)) {
      // Text stays on the line of its tags: breaking the line here would add white space to the
      // content. Elements with element children put each child on its own line instead.
      for (XmlObj* c : x->children) out += escape(c->value ? c->value->text() : u"", false);
    } else {
      for (XmlObj* c : x->children) {
        out += u"\n";
        if (!node(c, depth + 1)) return false;
      }
      out += u"\n" + pad;
    }
    out += u"</" + x->name->text() + u">";
    return true;
  }

  // The markup of each node, one per line; a stack overflow error when too deep.
  Value finish(Machine& m, const std::vector<XmlObj*>& nodes) {
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (i) out += u"\n";
      // Each node starts at depth 0, so the items of a list are neither indented nor limited by
      // one another's nesting.
      if (!node(nodes[i], 0)) return m.throw_error(ErrorCode::StackOverflow);
    }
    return Value::string(m.str(std::move(out)));
  }
};

// Gives content where there is just text, and markup otherwise. An element holding the number 5
// yields 5 without tags; once it has an element child, the whole element is written. Content is
// returned unescaped, while toXMLString goes to the serialiser directly.
Value to_string_of(Machine& m, XmlObj* x) {
  if (x->kind == XKind::Attribute || x->kind == XKind::Text) return Value::string(x->value);
  if (x->kind == XKind::Element && simple(x)) return Value::string(m.str(text_of(x)));
  return Serialiser{}.finish(m, {x});
}

// --- access by name ---

bool is_method(Machine& m, Object* o, const Name& n) {
  // Looks along the prototype chain by local name, then in the traits. The property hooks below
  // ask this first, so that a method wins over a child of the same name; such a child can still be
  // fetched with child() or elements().
  if (!n.local) return false;
  for (Object* p = o->proto; p; p = p->proto)
    if (p->dyn.find(n.local)) return true;
  return o->traits && o->traits->find(n);
}

bool name_matches(const XmlObj* x, const Name& n) {
  // A name without a local part and the star both match everything.
  if (!n.local || n.local->text() == u"*") return true;
  // Equal pointers settle the common case of interned names; the text comparison covers equal
  // strings held in different objects. The namespace of n is not looked at.
  return x->name == n.local || (x->name && x->name->text() == n.local->text());
}

// Appends matching attributes or matching child elements to out, in tree order and one level deep.
// Since it appends, callers can run it over several nodes to build one result.
void collect(const XmlObj* x, const Name& n, std::vector<XmlObj*>& out) {
  if (n.attribute) {
    for (XmlObj* a : x->attributes)
      if (name_matches(a, n)) out.push_back(a);
    return;
  }
  for (XmlObj* c : x->children)
    if (c->kind == XKind::Element && name_matches(c, n)) out.push_back(c);
}

bool XmlObj::get_special(Machine& m, const Name& n, Value& out) {
  if (n.is_index && !n.attribute) {
    // A single node acts like a list of one: index 0 is the node itself, another index is
    // undefined.
    out = n.index == 0 ? Value::object(this) : Value();
    return true;
  }
  // Returning false leaves the name to the ordinary property lookup.
  if (!n.attribute && is_method(m, this, n)) return false;
  if (!n.local) return false;
  // The answer is a list even when nothing matches. Reading a.b.c with no b therefore gives an
  // empty list at each step instead of failing on undefined.
  XmlListObj* list = new_list(m);
  collect(this, n, list->items);
  out = Value::object(list);
  return true;
}

bool XmlObj::set_special(Machine& m, const Name& n, Value v) {
  if (!n.local || is_method(m, this, n)) return false;
  // The value is stored as text, whatever its type.
  std::u16string text = m.to_string(v)->text();
  if (n.attribute) {
    for (XmlObj* a : attributes)
      if (name_matches(a, n)) { a->value = m.str(text); return true; }
    // No attribute of that name yet, so one is added at the end.
    XmlObj* a = new_node(m, XKind::Attribute);
    a->name = n.local;
    a->value = m.str(text);
    a->parent = this;
    attributes.push_back(a);
    return true;
  }
  for (XmlObj* c : children)
    if (c->kind == XKind::Element && name_matches(c, n)) {
      // Replaces the content of the first match with one text node. The element itself stays, and
      // its attributes with it.
      c->children.clear();
      XmlObj* t = new_node(m, XKind::Text);
      t->value = m.str(text);
      t->parent = c;
      c->children.push_back(t);
      return true;
    }
  // Without a match a new element holding the text is appended. Both parent links are set by hand,
  // because nothing else keeps them in step with the child lists.
  XmlObj* e = new_node(m, XKind::Element);
  e->name = n.local;
  e->parent = this;
  XmlObj* t = new_node(m, XKind::Text);
  t->value = m.str(text);
  t->parent = e;
  e->children.push_back(t);
  children.push_back(e);
  return true;
}

// Answers 1 for at least one match and -1 for none. Unlike get_special it does not ask is_method.
int XmlObj::has_special(Machine& m, const Name& n) {
  if (!n.local) return -1;
  std::vector<XmlObj*> found;
  collect(this, n, found);
  return found.empty() ? -1 : 1;
}

bool XmlListObj::get_special(Machine& m, const Name& n, Value& out) {
  if (n.is_index && !n.attribute) {
    out = n.index < items.size() ? Value::object(items[n.index]) : Value();
    return true;
  }
  if (!n.attribute && is_method(m, this, n)) return false;
  if (!n.local) return false;
  XmlListObj* list = new_list(m);
  // The matches of each item are joined in list order: two items with two and one matching
  // children give a list of three.
  for (XmlObj* x : items) collect(x, n, list->items);
  out = Value::object(list);
  return true;
}

bool XmlListObj::set_special(Machine& m, const Name& n, Value v) {
  // With one item the target is clear and the item handles the write; an empty or longer list
  // declines.
  if (items.size() == 1) return items[0]->set_special(m, n, v);
  return false;
}

int XmlListObj::has_special(Machine& m, const Name& n) {
  // For an index the answer is definite, 1 or 0; names get -1 and are not searched for here.
  if (n.is_index) return n.index < items.size() ? 1 : 0;
  return -1;
}

// --- methods ---

XmlObj* X(Value v) { return v.is_object() && v.o->otype == OType::Xml ? static_cast<XmlObj*>(v.o) : nullptr; }
XmlListObj* L(Value v) { return v.is_object() && v.o->otype == OType::XmlList ? static_cast<XmlListObj*>(v.o) : nullptr; }

// The one node a list stands for, or the node itself.
XmlObj* single(Value v) {
  // Null for anything else, including an empty list and a list of several nodes. The methods that
  // make sense for one node start from this.
  if (XmlObj* x = X(v)) return x;
  if (XmlListObj* l = L(v); l && l->items.size() == 1) return l->items[0];
  return nullptr;
}

// Parses a whole text. As a list, any number of top-level nodes is accepted. Otherwise one node is
// returned as it is, an empty text gives an empty text node, and two or more nodes are an error.
// Failures are thrown on the machine, so a caller that goes on to use the result must check
// m.thrown() first.
Value parse_into(Machine& m, const std::u16string& text, bool as_list) {
  XmlParser p{m, text, 0, {}, 0};
  XmlListObj* list = new_list(m);
  if (!p.skip_misc()) return m.throw_error(ErrorCode::XmlParser, {p.error});
  // Each round moves on: an element consumes its opening bracket or fails, and text has at least
  // the one character just looked at.
  while (p.p < text.size()) {
    if (text[p.p] == '<') {
      XmlObj* e = p.element();
      if (!e) return m.throw_error(ErrorCode::XmlParser, {p.error});
      list->items.push_back(e);
    } else {
      // Top-level text runs to the next tag. skip_misc has removed blanks in front of it, but
      // those behind it are kept, unlike in element().
      size_t end = text.find('<', p.p);
      if (end == std::u16string::npos) end = text.size();
      std::u16string t = p.decode(text.substr(p.p, end - p.p));
      p.p = end;
      XmlObj* node = new_node(m, XKind::Text);
      node->value = m.str(t);
      list->items.push_back(node);
    }
    if (!p.skip_misc()) return m.throw_error(ErrorCode::XmlParser, {p.error});
  }
  if (as_list) return Value::object(list);
  if (list->items.size() == 1) return Value::object(list->items[0]);
  if (list->items.empty()) {
    XmlObj* t = new_node(m, XKind::Text);
    t->value = m.n.empty;
    return Value::object(t);
  }
  return m.throw_error(ErrorCode::MarkupAfterRoot);
}

// A value that is already a node, or a list of one, is handed back without copying, so changes
// through the result show in the original. Null and undefined are parsed as an empty text.
Value xml_call(Machine& m, Value self, const Value* a, uint32_t n) {
  Value v = arg(a, n, 0);
  if (X(v)) return v;
  if (XmlListObj* l = L(v); l && l->items.size() == 1) return Value::object(l->items[0]);
  return parse_into(m, v.is_nullish() ? u"" : m.to_string(v)->text(), false);
}
Value list_call(Machine& m, Value self, const Value* a, uint32_t n) {
  Value v = arg(a, n, 0);
  if (L(v)) return v;
  // Wraps the node itself in a new list; a value that is a list already is returned unchanged.
  if (XmlObj* x = X(v)) {
    XmlListObj* l = new_list(m);
    l->items.push_back(x);
    return Value::object(l);
  }
  return parse_into(m, v.is_nullish() ? u"" : m.to_string(v)->text(), true);
}

Value x_to_string(Machine& m, Value self, const Value*, uint32_t) {
  if (XmlObj* x = X(self)) return to_string_of(m, x);
  if (XmlListObj* l = L(self)) {
    // A list of one prints like its node, so that simple content reads as plain text. Other lists
    // are written as markup, one item after another, and an empty one gives an empty string.
    if (l->items.size() == 1) return to_string_of(m, l->items[0]);
    return Serialiser{}.finish(m, l->items);
  }
  return Value::string(m.n.empty);
}
Value x_to_xml_string(Machine& m, Value self, const Value*, uint32_t) {
  if (XmlObj* x = X(self)) return Serialiser{}.finish(m, {x});
  if (XmlListObj* l = L(self)) return Serialiser{}.finish(m, l->items);
  return Value::string(m.n.empty);
}

Value list_of(Machine& m, const std::vector<XmlObj*>& items) {
  XmlListObj* l = new_list(m);
  l->items = items;
  return Value::object(l);
}

// Lets x_method treat a node and a list alike. The vector is a copy; a value of another type gives
// an empty one.
std::vector<XmlObj*> nodes(Value self) {
  if (XmlObj* x = X(self)) return {x};
  if (XmlListObj* l = L(self)) return l->items;
  return {};
}

// The order must match the names table in install_xml, whose index becomes the native data that
// x_method switches on.
enum XMethod { kChildren, kElements, kAttributes, kText, kNodeName, kLength, kParent, kNodeKind, kChild, kAttribute, kDescendants, kAppend, kSimple, kComplex, kCopy, kChildIndex };

// False when the tree is nested too deeply.
bool descend(XmlObj* x, const Name& n, std::vector<XmlObj*>& out, int depth = 0) {
  if (depth > kMaxWalkDepth) return false;
  // Visits children in document order: a match is added before the matches inside it. The walk
  // starts below x, so x itself is not a candidate.
  for (XmlObj* c : x->children) {
    if (c->kind == XKind::Element && name_matches(c, n) && !n.attribute) out.push_back(c);
    if (n.attribute)
      for (XmlObj* a : c->attributes)
        if (name_matches(a, n)) out.push_back(a);
    if (!descend(c, n, out, depth + 1)) return false;
  }
  return true;
}

// Turns a script argument into a name. A leading at sign asks for attributes even if `attribute`
// is false, and is cut off: "@id" becomes id. A lone at sign has nothing behind it and stays a
// plain name.
Name name_arg(Machine& m, Value v, bool attribute) {
  Name n = m.public_name(m.intern(m.to_string(v)->text()));
  n.attribute = attribute;
  if (n.local->text().size() > 1 && n.local->text()[0] == '@') {
    n.local = m.intern(n.local->text().substr(1));
    n.attribute = true;
  }
  return n;
}

// Null (with a stack overflow error thrown) when the tree is nested too deeply.
XmlObj* copy_node(Machine& m, const XmlObj* x, XmlObj* parent, int depth = 0) {
  if (depth > kMaxWalkDepth) {
    m.throw_error(ErrorCode::StackOverflow);
    return nullptr;
  }
  XmlObj* c = new_node(m, x->kind);
  // Strings are shared with the original. That is fine because writes in these classes replace the
  // pointer and do not change a string in place.
  c->name = x->name;
  c->value = x->value;
  c->parent = parent;
  for (XmlObj* a : x->attributes) c->attributes.push_back(copy_node(m, a, c, depth + 1));
  for (XmlObj* k : x->children) {
    XmlObj* copy = copy_node(m, k, c, depth + 1);
    if (!copy) return nullptr;
    c->children.push_back(copy);
  }
  return c;
}

// One function behind many script methods, shared by XML and XMLList. The native data of the
// running method picks the case. `in` holds the nodes worked on and `out` collects the results,
// which for a list are joined over its items.
Value x_method(Machine& m, Value self, const Value* a, uint32_t n) {
  std::vector<XmlObj*> in = nodes(self), out;
  switch (m.current_native()->native_data) {
    case kChildren:
      for (XmlObj* x : in) out.insert(out.end(), x->children.begin(), x->children.end());
      return list_of(m, out);
    case kElements: {
      // Without an argument the star stands in, which matches every element.
      Name nm = name_arg(m, n ? a[0] : Value::string(m.intern("*")), false);
      for (XmlObj* x : in) collect(x, nm, out);
      return list_of(m, out);
    }
    case kAttributes:
      for (XmlObj* x : in) out.insert(out.end(), x->attributes.begin(), x->attributes.end());
      return list_of(m, out);
    case kText:
      for (XmlObj* x : in)
        for (XmlObj* c : x->children)
          if (c->kind == XKind::Text) out.push_back(c);
      return list_of(m, out);
    case kNodeName: {
      XmlObj* x = single(self);
      return x && x->name ? Value::string(x->name) : Value::null();
    }
    // A node counts as a list of one.
    case kLength: return Value::integer(static_cast<int32_t>(X(self) ? 1 : in.size()));
    case kParent: {
      XmlObj* x = single(self);
      return x && x->parent ? Value::object(x->parent) : Value();
    }
    case kNodeKind: {
      XmlObj* x = single(self);
      // In the order of XKind. A list that does not hold exactly one node answers "element".
      const char* kinds[] = {"element", "text", "comment", "processing-instruction", "attribute"};
      return Value::string(m.intern(x ? kinds[static_cast<int>(x->kind)] : "element"));
    }
    case kChild: {
      Value k = arg(a, n, 0);
      // A number picks a child by position, text nodes included, from each node in turn; a node
      // with too few children adds nothing. Another argument is taken as a name and finds elements
      // only.
      if (k.is_number()) {
        size_t i = static_cast<size_t>(m.to_number(k));
        for (XmlObj* x : in)
          if (i < x->children.size()) out.push_back(x->children[i]);
        return list_of(m, out);
      }
      Name nm = name_arg(m, k, false);
      for (XmlObj* x : in) collect(x, nm, out);
      return list_of(m, out);
    }
    case kAttribute: {
      Name nm = name_arg(m, arg(a, n, 0), true);
      for (XmlObj* x : in) collect(x, nm, out);
      return list_of(m, out);
    }
    case kDescendants: {
      Name nm = name_arg(m, n ? a[0] : Value::string(m.intern("*")), false);
      for (XmlObj* x : in)
        if (!descend(x, nm, out)) return m.throw_error(ErrorCode::StackOverflow);
      return list_of(m, out);
    }
    case kAppend: {
      XmlObj* x = single(self);
      // Without one clear target nothing is appended.
      if (!x) return self;
      Value v = arg(a, n, 0);
      XmlObj* c = single(v);
      // A value that is not a single node is turned into a string and parsed, so plain text ends
      // up as a text node. If parsing threw, nothing is added.
      if (!c) {
        Value parsed = parse_into(m, m.to_string(v)->text(), false);
        if (m.thrown()) return Value();
        c = X(parsed);
      }
      if (c) {
        // A node may not end up inside itself; one without children can only
        // be the node itself (the walk up would make deep chains quadratic).
        if (c == x) return m.throw_error(ErrorCode::XmlCyclicalLoop);
        // The walk starts at the target. With b inside a, appending a to b goes from b up to a,
        // meets the node being added and is refused.
        if (!c->children.empty())
          for (XmlObj* up = x; up; up = up->parent)
            if (up == c) return m.throw_error(ErrorCode::XmlCyclicalLoop);
        c->parent = x;
        x->children.push_back(c);
      }
      return self;
    }
    case kSimple: {
      // One node with an element child decides the answer. An empty list is simple here and not
      // complex in the next case.
      for (XmlObj* x : in) if (!simple(x)) return Value::boolean(false);
      return Value::boolean(true);
    }
    case kComplex: {
      for (XmlObj* x : in) if (!simple(x)) return Value::boolean(true);
      return Value::boolean(false);
    }
    case kCopy: {
      for (XmlObj* x : in) {
        XmlObj* copy = copy_node(m, x, nullptr);
        // copy_node has already thrown the error.
        if (!copy) return Value();
        // A node yields a node and a list yields a list. Copies are made with a null parent, so
        // they stand outside the original tree.
        if (X(self)) return Value::object(copy);
        out.push_back(copy);
      }
      return list_of(m, out);
    }
    case kChildIndex: {
      XmlObj* x = single(self);
      if (!x || !x->parent) return Value::integer(-1);
      // Finds the node by identity, not by content, and counts text nodes as positions too.
      for (size_t i = 0; i < x->parent->children.size(); ++i)
        if (x->parent->children[i] == x) return Value::integer(static_cast<int32_t>(i));
      return Value::integer(-1);
    }
  }
  return Value();
}

Value x_value_of(Machine&, Value self, const Value*, uint32_t) { return self; }

// --- describeType ---

std::u16string attr(const std::u16string& s) { return escape(s, true); }

// The public members of one set of traits, as describeType lists them. An
// interface's methods are in the interface's own namespace: all are listed.
std::u16string members(Machine& m, const Traits& t, bool of_interface = false) {
  std::vector<std::u16string> items;
  for (auto& [key, list] : t.names)
    for (const Binding& b : list) {
      // A method of an interface passes whatever its namespace; everything else must be public.
      if (b.ns != m.public_ns() && !(of_interface && b.kind == BindKind::Method)) continue;
      const char* tag = b.kind == BindKind::Method ? "method" : b.kind == BindKind::Accessor ? "accessor"
                        : b.kind == BindKind::Const ? "constant" : "variable";
      std::u16string item = u"<" + utf8_to_utf16(tag) + u" name=\"" + attr(key->text()) + u"\"";
      if (b.kind == BindKind::Accessor)
        item += std::u16string(u" access=\"") + (b.getter && b.setter ? u"readwrite" : b.getter ? u"readonly" : u"writeonly") + u"\"";
      items.push_back(item + u"/>");
    }
  // Gives a fixed order that does not depend on the traits table. Items begin with their tag, so
  // accessors come first, then constants, methods and variables, each group by name.
  std::sort(items.begin(), items.end());
  std::u16string out;
  for (auto& i : items) out += i;
  return out;
}

std::u16string bases(Machine& m, Class* c) {
  std::u16string out;
  // Nearest base first; the class itself is left out.
  for (Class* k = c ? c->base : nullptr; k; k = k->base)
    out += u"<extendsClass type=\"" + attr(m.qualified_class_name(Value::object(k))->text()) + u"\"/>";
  return out;
}

// describeType of an instance lists its class's instance members; of a
// class, the class's own (static) members and, under <factory>, what its
// instances have.
Value describe_type(Machine& m, Value, const Value* a, uint32_t n) {
  // Builds the answer as markup text and parses it at the end. That is why names go through
  // attr(): a quote or less-than sign in one would otherwise break the markup. The text has the
  // one root element type, so parse_into returns a node and not a list.
  Value v = arg(a, n, 0);
  bool is_class = v.is_object() && v.o->otype == OType::Class;
  // A class describes itself; another value is described through its class. If there is none, the
  // result has no members.
  Class* c = is_class ? static_cast<Class*>(v.o) : m.class_of(v);
  std::u16string name = attr(m.qualified_class_name(v)->text());
  std::u16string dynamic = c && c->dynamic_instances ? u"true" : u"false";
  std::u16string out = u"<type name=\"" + name + u"\"";
  if (c && c->base && !is_class) out += u" base=\"" + attr(m.qualified_class_name(Value::object(c->base))->text()) + u"\"";
  if (is_class) out += u" base=\"Class\"";
  out += u" isDynamic=\"" + (is_class ? std::u16string(u"true") : dynamic) + u"\" isFinal=\"false\" isStatic=\"" +
         (is_class ? u"true" : u"false") + u"\">";
  if (c && is_class) {
    // Static members stand directly under the root; what instances have goes into the factory
    // element.
    out += members(m, *c->ctraits);
    out += u"<factory type=\"" + name + u"\">" + bases(m, c) + members(m, *c->itraits, c->is_interface) + u"</factory>";
  } else if (c) {
    out += bases(m, c) + members(m, *c->itraits);
  }
  out += u"</type>";
  return parse_into(m, out, false);
}

// --- flash.xml.XMLDocument and XMLNode: the older DOM-style view over the same tree ---

struct XmlNodeObj : Object {
  // The wrapper owns no data of its own. It points into the tree, and marking the node keeps that
  // tree alive for as long as the wrapper is.
  XmlObj* node = nullptr;
  void trace(Machine& m) override {
    Object::trace(m);
    m.mark(node);
  }
};

Object* alloc_xml_node(Machine& m, Class*) {
  // Serves both XMLNode and XMLDocument. node stays null until wrap_node or doc_init sets it, and
  // the getters answer undefined while it is null.
  XmlNodeObj* x = m.alloc<XmlNodeObj>();
  x->otype = OType::Native;
  return x;
}

XmlNodeObj* node_obj(Value v) {
  // The tag Native does not say which C++ type is behind it, so the cast has to be a checked one.
  return v.is_object() && v.o->otype == OType::Native ? dynamic_cast<XmlNodeObj*>(v.o) : nullptr;
}
XmlObj* node_of(Value v) { XmlNodeObj* w = node_obj(v); return w ? w->node : nullptr; }

// Makes a new wrapper at each call: reading the same child twice gives two objects over one node.
// Needs the class that install_xml_document defines.
Value wrap_node(Machine& m, XmlObj* x) {
  if (!x) return Value::null();
  XmlNodeObj* w = static_cast<XmlNodeObj*>(m.instantiate(m.find_class("flash.xml.XMLNode")));
  w->node = x;
  return Value::object(w);
}

// Builds a document as a nameless element whose children are the top-level nodes. The root is
// stored before parsing, so after a parse error the document is empty but usable.
Value doc_init(Machine& m, Value self, const Value* a, uint32_t n) {
  XmlNodeObj* d = node_obj(self);
  if (!d) return Value();
  XmlObj* root = new_node(m, XKind::Element);
  // This exact string object marks the root; node_get and node_to_string compare pointers to
  // recognise it. The parser refuses elements without a name, so parsed ones do not look like a
  // root.
  root->name = m.n.empty;
  d->node = root;
  Value src = arg(a, n, 0);
  if (src.is_nullish()) return Value();
  // Parsed as a list, because a document may have several top-level nodes or none.
  Value parsed = parse_into(m, m.to_string(src)->text(), true);
  if (m.thrown()) return Value();
  for (XmlObj* c : L(parsed)->items) {
    c->parent = root;
    root->children.push_back(c);
  }
  return Value();
}

// In the order of the fields table in install_xml_document, whose index arrives as native data.
enum NodeField { kDomFirstChild, kDomLastChild, kDomChildNodes, kDomAttributes, kDomNodeValue, kDomNodeName, kDomNodeType, kDomParentNode, kDomNextSibling, kDomPreviousSibling };

Value node_get(Machine& m, Value self, const Value*, uint32_t) {
  XmlObj* x = node_of(self);
  if (!x) return Value();
  // Null for a node without a parent, before the first child and after the last.
  auto sibling = [&](int step) -> XmlObj* {
    if (!x->parent) return nullptr;
    auto& kids = x->parent->children;
    auto it = std::find(kids.begin(), kids.end(), x);
    if (step < 0) return it == kids.begin() ? nullptr : *(it - 1);
    return it + 1 == kids.end() ? nullptr : *(it + 1);
  };
  switch (m.current_native()->native_data) {
    case kDomFirstChild: return wrap_node(m, x->children.empty() ? nullptr : x->children.front());
    case kDomLastChild: return wrap_node(m, x->children.empty() ? nullptr : x->children.back());
    case kDomChildNodes: {
      Array* arr = m.new_array();
      for (XmlObj* c : x->children) arr->items.push_back(wrap_node(m, c));
      return Value::object(arr);
    }
    case kDomAttributes: {
      // A new plain object filled at each read; what a script stores in it does not reach the
      // node.
      Object* o = m.new_object();
      for (XmlObj* at : x->attributes) m.set_property(Value::object(o), m.public_name(m.intern(at->name->text())), Value::string(at->value));
      return Value::object(o);
    }
    case kDomNodeValue: return x->kind == XKind::Element ? Value::null() : Value::string(x->value);
    // The document root has no name to show and answers null, as text does.
    case kDomNodeName: return x->kind == XKind::Element && x->name != m.n.empty ? Value::string(x->name) : Value::null();
    // The DOM numbers: 1 for an element, 3 for text. Other kinds are reported as text.
    case kDomNodeType: return Value::integer(x->kind == XKind::Element ? 1 : 3);
    case kDomParentNode: return wrap_node(m, x->parent);
    case kDomNextSibling: return wrap_node(m, sibling(1));
    case kDomPreviousSibling: return wrap_node(m, sibling(-1));
  }
  return Value();
}

Value node_to_string(Machine& m, Value self, const Value*, uint32_t) {
  XmlObj* x = node_of(self);
  if (!x) return Value::string(m.n.empty);
  // Escaped, unlike toString of an XML text node, which returns the content itself.
  if (x->kind == XKind::Text) return Value::string(m.str(escape(x->value->text(), false)));
  // Set by position: out first, then flat.
  Serialiser flat{{}, true};
  // The document's nameless root writes only its children, with nothing between.
  for (XmlObj* c : x->name == m.n.empty ? x->children : std::vector<XmlObj*>{x})
    if (!flat.node(c, 0)) return m.throw_error(ErrorCode::StackOverflow);
  return Value::string(m.str(std::move(flat.out)));
}

void install_xml_document(Machine& m) {
  Class* node = m.define_class("flash.xml", "XMLNode", m.builtin(Builtin::Object), alloc_xml_node);
  node->native_init = [](Machine&, Value, const Value*, uint32_t) { return Value(); };
  const char* fields[] = {"firstChild", "lastChild", "childNodes", "attributes", "nodeValue", "nodeName", "nodeType", "parentNode", "nextSibling", "previousSibling"};
  // The loop index is passed as native data, so this table and NodeField must change together. The
  // null setter makes the fields read-only.
  for (int i = 0; i < 10; ++i) m.accessor(node, fields[i], node_get, nullptr, i);
  m.proto_method(node, "toString", node_to_string);
  // XMLDocument derives from XMLNode and so shares its getters and toString; it differs in its
  // initialiser.
  Class* doc = m.define_class("flash.xml", "XMLDocument", node, alloc_xml_node);
  doc->native_init = doc_init;
}

}  // namespace

void install_xml(Machine& m) {
  Class* object = m.builtin(Builtin::Object);
  Class* xml = m.define_class("", "XML", object, alloc_xml);
  register_builtin(m, xml, Builtin::Xml);
  xml->call_fn = xml_call;
  xml->construct_is_call = true;
  Class* list = m.define_class("", "XMLList", object, alloc_list);
  register_builtin(m, list, Builtin::XmlList);
  list->call_fn = list_call;
  list->construct_is_call = true;
  const char* names[] = {"children", "elements", "attributes", "text", "name", "length", "parent", "nodeKind", "child",
                         "attribute", "descendants", "appendChild", "hasSimpleContent", "hasComplexContent", "copy", "childIndex"};
  // Both classes get the same native functions, which tell a node from a list by looking at self.
  for (Class* c : {xml, list}) {
    // i becomes the native data, so names must follow the order of XMethod.
    for (int i = 0; i < 16; ++i) m.proto_method(c, names[i], x_method, i);
    m.proto_method(c, "localName", x_method, kDomNodeName);
    m.proto_method(c, "toString", x_to_string);
    m.proto_method(c, "toXMLString", x_to_xml_string);
    m.proto_method(c, "valueOf", x_value_of);
  }
  // These constants describe what the parser and serialiser do in any case; neither reads them.
  // Changing a value here, or prettyIndent below, would not change the output.
  for (const char* flag : {"ignoreWhitespace", "ignoreComments", "ignoreProcessingInstructions", "prettyPrinting"})
    m.static_const(xml, flag, Value::boolean(true));
  m.static_const(xml, "prettyIndent", Value::integer(2));
  m.global_function("flash.utils", "describeType", describe_type);
  install_xml_document(m);
}

}  // namespace brelvin::avm2
