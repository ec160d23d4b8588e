// XMLNode and XML: a node tree with the navigation properties computed
// from it, a parser that reports the player's status codes, and the
// serialiser. Loading is in builtins_loading.
#include <cmath>

#include "avm1/builtins.h"
#include "avm1/ops.h"

namespace brelvin::avm1 {

namespace {

// Nesting the parser accepts and the serialiser descends; deeper documents
// are malformed for the parser and cut for the serialiser, so neither can
// exhaust the native stack or memory on hostile input.
constexpr size_t kMaxDepth = 256;

// Scripts see these numbers as nodeType. A document root is a kElement too, told apart by its null
// name.
enum NodeType : int { kElement = 1, kText = 3 };

// The tree is held in `parent` and `children` alone; siblings, first and last child are worked out
// from them on each read. The two must agree: a node with a parent stands exactly once in that
// parent's `children`, so code that changes one side must change the other.
class XmlNode final : public Object {
 public:
  explicit XmlNode(Object* proto) : Object(proto) { computed = true; }
  Class cls() const override { return Class::XmlNode; }
  int type = kElement;
  Str* name = nullptr;   // elements; null for a document root
  Str* value = nullptr;  // text nodes
  // make_node fills this in for text nodes too; get_special wraps it without a null check.
  Object* attributes = nullptr;
  XmlNode* parent = nullptr;
  std::vector<XmlNode*> children;

  // Found by a linear scan, so sibling reads cost time in proportion to the number of children. A
  // node without a parent gives -1.
  int index_in_parent() const {
    if (!parent) return -1;
    for (size_t i = 0; i < parent->children.size(); ++i)
      if (parent->children[i] == this) return int(i);
    return -1;
  }

  // Returns false for a name that is not computed, such as `status` or `ignoreWhite`, which are
  // ordinary properties.
  bool get_special(Machine& m, std::string_view n, Value& out) override {
    auto node = [](XmlNode* x) { return x ? Value::object(x) : Value::null(); };
    if (n == "nodeType") out = Value::number(type);
    else if (n == "nodeName") out = type == kElement && name ? Value::string(name) : Value::null();
    else if (n == "nodeValue") out = type == kText && value ? Value::string(value) : Value::null();
    else if (n == "attributes") out = Value::object(attributes);
    else if (n == "parentNode") out = node(parent);
    else if (n == "firstChild") out = node(children.empty() ? nullptr : children.front());
    else if (n == "lastChild") out = node(children.empty() ? nullptr : children.back());
    else if (n == "nextSibling" || n == "previousSibling") {
      int i = index_in_parent();
      int j = n == "nextSibling" ? i + 1 : i - 1;
      // A detached node has i = -1, which would make j 0 for nextSibling; testing i first keeps
      // the null parent from being followed.
      out = node(i >= 0 && j >= 0 && size_t(j) < parent->children.size() ? parent->children[size_t(j)] : nullptr);
    } else if (n == "childNodes") {
      // Built anew on each read, so a script that changes the array does not change the tree.
      Array* a = m.new_array();
      for (XmlNode* c : children) a->items.push_back(Value::object(c));
      out = Value::object(a);
    } else {
      return false;
    }
    return true;
  }

  // Writes to read-only names are swallowed by returning true, as if handled. Setting nodeName to
  // null leaves a nameless element, of which serialize writes only the children.
  bool set_special(Machine& m, std::string_view n, const Value& v) override {
    if (n == "nodeName" && type == kElement) name = v.is_nullish() ? nullptr : m.to_str(v);
    else if (n == "nodeValue" && type == kText) value = m.to_str(v);
    else if (n == "nodeType" || n == "parentNode" || n == "firstChild" || n == "lastChild" ||
             n == "childNodes" || n == "nextSibling" || n == "previousSibling" || n == "attributes")
      ;  // read-only
    else
      return false;
    return true;
  }

  void trace(Tracer& t) override {
    Object::trace(t);
    t.mark(name);
    t.mark(value);
    t.mark(attributes);
    // Marking the parent as well as the children means that a reference to one node keeps its
    // whole tree alive.
    t.mark(parent);
    for (XmlNode* c : children) t.mark(c);
  }
};

// The class is checked before the cast, so other values give null, which callers take as "do
// nothing".
XmlNode* as_node(const Value& v) {
  return v.is_object() && v.o->cls() == Class::XmlNode ? static_cast<XmlNode*>(v.o) : nullptr;
}

// The new node has no parent; linking it into a tree is left to the caller. A null proto falls
// back to the XMLNode prototype.
XmlNode* make_node(Machine& m, int type, Object* proto) {
  XmlNode* n = m.heap().make<XmlNode>(proto ? proto : m.protos.xml_node);
  n->type = type;
  n->attributes = m.new_object();
  return n;
}

// Undoes both sides of the link and leaves the node's own children in place. Does nothing for a
// node without a parent.
void detach(XmlNode* n) {
  if (!n->parent) return;
  auto& c = n->parent->children;
  for (size_t i = 0; i < c.size(); ++i)
    if (c[i] == n) {
      c.erase(c.begin() + long(i));
      break;
    }
  n->parent = nullptr;
}

// The walk starts at `of` itself, so a node counts as its own ancestor. node_append relies on this
// to refuse putting a node under itself or its descendants; the resulting loop would make walks
// along `parent` endless.
bool is_ancestor(XmlNode* maybe, XmlNode* of) {
  for (XmlNode* p = of; p; p = p->parent)
    if (p == maybe) return true;
  return false;
}

std::string escape(std::string_view s, bool attribute) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      // Quotes need escaping only inside attribute values; in text they stay readable.
      case '"': out += attribute ? "&quot;" : "\""; break;
      case '\'': out += attribute ? "&apos;" : "'"; break;
      default: out += c;
    }
  }
  return out;
}

// Appends the node's markup to `out`. A nameless element, such as a document root, writes no tag
// of its own, only its children.
void serialize(Machine& m, XmlNode* n, std::string& out, size_t depth) {
  if (depth > kMaxDepth) return;
  if (n->type == kText) {
    out += escape(n->value ? n->value->view() : "", false);
    return;
  }
  if (n->name) {
    out += '<';
    out += n->name->text();
    std::vector<Str*> names;
    // enumerate lists the latest name first, hence the backward loop; clone does the same.
    m.enumerate(n->attributes, names);
    // Attributes in the order they were set.
    for (size_t i = names.size(); i-- > 0;) {
      out += ' ';
      out += names[i]->text();
      out += "=\"";
      out += escape(m.to_string(m.get(n->attributes, names[i]->view())), true);
      out += '"';
    }
    // An element without children is written in the short form, as in <a />.
    if (n->children.empty()) {
      out += " />";
      return;
    }
    out += '>';
  }
  for (XmlNode* c : n->children) serialize(m, c, out, depth + 1);
  if (n->name) out += "</" + n->name->text() + ">";
}

// Turns the five named entities and numeric references into characters. Anything else that starts
// with & is copied as it stands, so "&nbsp;" comes out unchanged.
std::string decode_entities(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    size_t semi = s.find(';', i);
    // A semicolon more than 10 bytes away is not taken as the end of this entity. The limit also
    // leaves room for at most 8 decimal or 7 hex digits, which fit in 32 bits.
    if (semi == std::string_view::npos || semi - i > 10) {
      out += s[i];
      continue;
    }
    std::string_view e = s.substr(i + 1, semi - i - 1);
    uint32_t code = 0;
    if (e == "lt") code = '<';
    else if (e == "gt") code = '>';
    else if (e == "amp") code = '&';
    else if (e == "quot") code = '"';
    else if (e == "apos") code = '\'';
    else if (e.size() > 1 && e[0] == '#') {
      // Skips "#" or "#x" before converting, so "&#65;" and "&#x41;" both give "A".
      bool hex = e[1] == 'x' || e[1] == 'X';
      code = uint32_t(std::strtoul(std::string(e.substr(hex ? 2 : 1)).c_str(), nullptr, hex ? 16 : 10));
      if (code == 0 || code > 0x10FFFF) code = 0;
    }
    // 0 stands for "not recognised". Only the & is copied here; the following characters are
    // copied by later passes.
    if (!code) {
      out += s[i];
      continue;
    }
    utf8_append(out, code);
    // The loop's own ++i then steps past the semicolon.
    i = semi;
  }
  return out;
}

bool all_white(std::string_view s) {
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
  return true;
}

// Parses text into doc's children. Returns the player's status code.
int parse(Machine& m, XmlNode* doc, std::string_view s) {
  // Read once at the start, from the document or else its prototype, so the setting must be made
  // before parsing.
  bool ignore_white = m.to_bool(m.get(doc, "ignoreWhite"));
  // Scripts may still hold the old children, so their parent links are cleared before the list is
  // emptied.
  for (XmlNode* c : doc->children) c->parent = nullptr;
  doc->children.clear();
  // Stack of elements not yet closed, with the document at the bottom. New nodes go under the last
  // entry. An error return leaves what was built so far in the document.
  std::vector<XmlNode*> open = {doc};
  size_t i = 0;
  // Empty text makes no node, so <a></a> has no children. CDATA passes decode as false, so its
  // entities stay literal.
  auto add_text = [&](std::string_view raw, bool decode) {
    if (raw.empty() || (ignore_white && all_white(raw))) return;
    XmlNode* t = make_node(m, kText, m.protos.xml_node);
    t->value = m.str(decode ? decode_entities(raw) : std::string(raw));
    t->parent = open.back();
    open.back()->children.push_back(t);
  };
  while (i < s.size()) {
    size_t lt = s.find('<', i);
    if (lt == std::string_view::npos) {
      add_text(s.substr(i), true);
      break;
    }
    add_text(s.substr(i, lt - i), true);
    std::string_view rest = s.substr(lt);
    // The comment and CDATA tests must come before the plain "<!" test, which would match both.
    if (rest.rfind("<!--", 0) == 0) {
      size_t end = s.find("-->", lt + 4);
      if (end == std::string_view::npos) return -5;
      i = end + 3;
    } else if (rest.rfind("<![CDATA[", 0) == 0) {
      size_t end = s.find("]]>", lt + 9);
      if (end == std::string_view::npos) return -2;
      // 9 is the length of the opening marker: for <![CDATA[hi]]> at 0, end is 11 and the text is
      // 11 - 9 = 2 bytes long.
      add_text(s.substr(lt + 9, end - lt - 9), false);
      i = end + 3;
    } else if (rest.rfind("<?", 0) == 0) {
      size_t end = s.find("?>", lt + 2);
      if (end == std::string_view::npos) return -3;
      // Kept word for word as a property of the document, and written back by node_to_string.
      m.put(doc, "xmlDecl", m.text(s.substr(lt, end + 2 - lt)));
      i = end + 2;
    } else if (rest.rfind("<!", 0) == 0) {
      size_t end = s.find('>', lt + 2);
      if (end == std::string_view::npos) return -4;
      m.put(doc, "docTypeDecl", m.text(s.substr(lt, end + 1 - lt)));
      i = end + 1;
    } else if (rest.rfind("</", 0) == 0) {
      size_t end = s.find('>', lt + 2);
      if (end == std::string_view::npos) return -6;
      std::string_view name = s.substr(lt + 2, end - lt - 2);
      while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\n')) name.remove_suffix(1);
      // The size test comes first because the document at the bottom has a null name. It also
      // keeps the document from being popped. Names must match exactly, case included.
      if (open.size() < 2 || open.back()->name->view() != name) return -10;
      open.pop_back();
      i = end + 1;
    } else {
      size_t j = lt + 1;
      auto is_name_char = [](char c) {
        return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '>' && c != '/' && c != '=';
      };
      while (j < s.size() && is_name_char(s[j])) ++j;
      // No name follows the "<", as in "< a>" or "<>".
      if (j == lt + 1) return -6;
      XmlNode* e = make_node(m, kElement, m.protos.xml_node);
      e->name = m.str(s.substr(lt + 1, j - lt - 1));
      bool self_closing = false;
      for (;;) {
        while (j < s.size() && (s[j] == ' ' || s[j] == '\t' || s[j] == '\r' || s[j] == '\n')) ++j;
        if (j >= s.size()) return -6;
        if (s[j] == '>') {
          ++j;
          break;
        }
        if (s[j] == '/' && j + 1 < s.size() && s[j + 1] == '>') {
          self_closing = true;
          j += 2;
          break;
        }
        size_t k = j;
        while (k < s.size() && is_name_char(s[k])) ++k;
        // The "=" must follow the name directly, so a = "1" gives -8. A lone "/" ends up here too,
        // as it cannot start a name.
        if (k == j || k >= s.size() || s[k] != '=') return -8;
        std::string_view attr = s.substr(j, k - j);
        ++k;
        if (k >= s.size() || (s[k] != '"' && s[k] != '\'')) return -8;
        // Only the quote character that opened the value closes it, so the other kind may appear
        // inside.
        size_t close = s.find(s[k], k + 1);
        if (close == std::string_view::npos) return -8;
        m.put(e->attributes, attr, m.text(decode_entities(s.substr(k + 1, close - k - 1))));
        j = close + 1;
      }
      // Linked only once the whole tag has been read, so a tag that fails halfway leaves no
      // element behind.
      e->parent = open.back();
      open.back()->children.push_back(e);
      if (!self_closing) {
        // `open` includes the document, so up to 256 elements can be open at once; a self-closing
        // element is never pushed and is not tested.
        if (open.size() > kMaxDepth) return -6;
        open.push_back(e);
      }
      i = j;
    }
  }
  // Elements still open at the end give -9: after "<a><b></b>" the stack still holds the document
  // and a.
  return open.size() == 1 ? 0 : -9;
}

// Type 3 makes a text node and any other number an element; the second argument becomes the value
// or the name accordingly.
Value node_construct(Machine& m, Value, const Value* args, int argc) {
  int type = saturate<int>(m.to_number(arg(args, argc, 0)));
  XmlNode* n = make_node(m, type == kText ? kText : kElement, m.protos.xml_node);
  if (argc > 1) {
    if (n->type == kText) n->value = m.to_str(args[1]);
    else n->name = m.to_str(args[1]);
  }
  return Value::object(n);
}

Value xml_construct(Machine& m, Value, const Value* args, int argc) {
  XmlNode* doc = make_node(m, kElement, m.protos.xml);
  m.put(doc, "status", Value::number(0));
  m.put(doc, "loaded", Value());
  if (argc > 0 && !args[0].is_nullish()) {
    // Runs before the script can set ignoreWhite on the new object, so text given to the
    // constructor is parsed with the prototype's setting.
    int status = parse(m, doc, m.to_string(args[0]));
    m.put(doc, "status", Value::number(status));
  }
  return Value::object(doc);
}

Value xml_parse(Machine& m, Value self, const Value* args, int argc) {
  XmlNode* doc = as_node(self);
  if (!doc) return Value();
  m.put(doc, "status", Value::number(parse(m, doc, m.to_string(arg(args, argc, 0)))));
  return Value();
}

Value node_to_string(Machine& m, Value self, const Value*, int) {
  XmlNode* n = as_node(self);
  if (!n) return m.text("");
  std::string out;
  // Only a node without a parent gets the XML declaration and doctype in front, copied without
  // escaping.
  if (!n->parent) {
    Value decl = m.get(n, "xmlDecl");
    if (decl.is_string()) out += decl.s->text();
    Value doctype = m.get(n, "docTypeDecl");
    if (doctype.is_string()) out += doctype.s->text();
  }
  serialize(m, n, out, 0);
  return m.text(out);
}

Value node_append(Machine& m, Value self, const Value* args, int argc) {
  XmlNode* n = as_node(self);
  XmlNode* c = as_node(arg(args, argc, 0));
  // The checks come before detach, so a refused call leaves c where it was.
  if (!n || !c || is_ancestor(c, n)) return Value();
  // A node can have one parent only, so appending moves it; appending an existing child moves it
  // to the end.
  detach(c);
  c->parent = n;
  n->children.push_back(c);
  return Value();
}

Value node_insert_before(Machine& m, Value self, const Value* args, int argc) {
  XmlNode* n = as_node(self);
  XmlNode* c = as_node(arg(args, argc, 0));
  XmlNode* before = as_node(arg(args, argc, 1));
  if (!n || !c || !before || before->parent != n || is_ancestor(c, n)) return Value();
  detach(c);
  int at = before->index_in_parent();
  c->parent = n;
  n->children.insert(n->children.begin() + at, c);
  return Value();
}

Value node_remove(Machine&, Value self, const Value*, int) {
  if (XmlNode* n = as_node(self)) detach(n);
  return Value();
}

Value node_has_children(Machine&, Value self, const Value*, int) {
  XmlNode* n = as_node(self);
  return Value::boolean(n && !n->children.empty());
}

// Copies type, prototype, name, value and attributes; other properties, such as xmlDecl, are not
// carried over. The copy has no parent, and a shallow one has no children.
XmlNode* clone(Machine& m, XmlNode* n, bool deep, size_t depth) {
  XmlNode* c = make_node(m, n->type, n->proto());
  c->name = n->name;
  c->value = n->value;
  std::vector<Str*> names;
  m.enumerate(n->attributes, names);
  for (size_t i = names.size(); i-- > 0;) m.put(c->attributes, names[i]->view(), m.get(n->attributes, names[i]->view()));
  // Copying stops below depth 256, which bounds the recursion on trees that scripts have nested
  // deeper than the parser allows.
  if (deep && depth < kMaxDepth) {
    for (XmlNode* k : n->children) {
      XmlNode* kc = clone(m, k, true, depth + 1);
      kc->parent = c;
      c->children.push_back(kc);
    }
  }
  return c;
}

Value node_clone(Machine& m, Value self, const Value* args, int argc) {
  XmlNode* n = as_node(self);
  return n ? Value::object(clone(m, n, m.to_bool(arg(args, argc, 0)), 0)) : Value();
}

Value xml_create_element(Machine& m, Value, const Value* args, int argc) {
  XmlNode* e = make_node(m, kElement, m.protos.xml_node);
  e->name = m.to_str(arg(args, argc, 0));
  return Value::object(e);
}

Value xml_create_text(Machine& m, Value, const Value* args, int argc) {
  XmlNode* t = make_node(m, kText, m.protos.xml_node);
  t->value = m.to_str(arg(args, argc, 0));
  return Value::object(t);
}

}  // namespace

void install_xml(Machine& m) {
  Object* np = m.protos.xml_node;
  // The same native serves the call with and without `new`, so both make a node; XML does
  // likewise.
  define_class(m, m.global, "XMLNode", node_construct, node_construct, np);
  m.define_native(np, "toString", node_to_string);
  m.define_native(np, "appendChild", node_append);
  m.define_native(np, "insertBefore", node_insert_before);
  m.define_native(np, "removeNode", node_remove);
  m.define_native(np, "hasChildNodes", node_has_children);
  m.define_native(np, "cloneNode", node_clone);
  Object* xp = m.protos.xml;
  define_class(m, m.global, "XML", xml_construct, xml_construct, xp);
  m.define_native(xp, "parseXML", xml_parse);
  m.define_native(xp, "createElement", xml_create_element);
  m.define_native(xp, "createTextNode", xml_create_text);
  // A default on the prototype: a script can change it there for all documents or override it on
  // one.
  m.define(xp, "ignoreWhite", Value::boolean(false));
}

}  // namespace brelvin::avm1
