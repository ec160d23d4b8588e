// AMF3 through ByteArray.writeObject/readObject: bytes checked against
// encodings worked out by hand from the format's rules, then read back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "avm2/amf3.h"
#include "avm2/builtins.h"
#include "avm2/machine.h"

using namespace brelvin::avm2;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds script values in a live Machine and checks their AMF3 encoding byte for byte, then
// decodes the bytes and encodes the result again, so reader and writer must agree with the table
// and with each other. Two further tests hand raw streams straight to the reader: one checks
// object identity and string sharing, the other that malformed or too deeply nested input raises a
// script exception. The last test parses a small XMLDocument and walks its nodes. Small helpers
// construct the values through the host interface.
Value make(Machine& m, const char* cls, Value arg) { return m.construct_from_host(m.find_class(cls), &arg, 1); }
Value text(Machine& m, const char* s) { return Value::string(m.str(std::string_view(s))); }

// Constructs an empty Vector of the element type, then fills the underlying Array directly.
// Nothing is converted on the way, so callers must pass items already of the element's kind.
Value vector(Machine& m, Builtin element, std::vector<Value> items) {
  Value v = m.construct_from_host(m.apply_type(m.builtin(Builtin::Vector), m.builtin(element)), nullptr, 0);
  static_cast<Array*>(v.o)->items = std::move(items);
  return v;
}

// The value is a function because objects belong to a Machine, and each case runs in a new one.
struct Case {
  const char* what;
  std::function<Value(Machine&)> value;
  Bytes bytes;
};

// Integers hold 7 bits a byte with the top bit meaning more follows, except a fourth byte, which
// holds 8: 128 is 0x81 0x00. Lengths are shifted left one with the low bit set for inline data, so
// the 5 bytes of "hello" give 0x0B; a clear low bit means a table reference.
const Case kCases[] = {
    {"undefined", [](Machine&) { return Value(); }, {0x00}},
    {"null", [](Machine&) { return Value::null(); }, {0x01}},
    {"false", [](Machine&) { return Value::boolean(false); }, {0x02}},
    {"true", [](Machine&) { return Value::boolean(true); }, {0x03}},
    {"int one byte", [](Machine&) { return Value::integer(127); }, {0x04, 0x7F}},
    {"int two bytes", [](Machine&) { return Value::integer(128); }, {0x04, 0x81, 0x00}},
    {"int three bytes", [](Machine&) { return Value::integer(0x4000); }, {0x04, 0x81, 0x80, 0x00}},
    {"largest int", [](Machine&) { return Value::integer((1 << 28) - 1); }, {0x04, 0xBF, 0xFF, 0xFF, 0xFF}},
    {"minus one", [](Machine&) { return Value::integer(-1); }, {0x04, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"smallest int", [](Machine&) { return Value::integer(-(1 << 28)); }, {0x04, 0xC0, 0x80, 0x80, 0x00}},
    {"past 29 bits is a double", [](Machine&) { return Value::integer(1 << 28); },
     {0x05, 0x41, 0xB0, 0, 0, 0, 0, 0, 0}},
    {"fraction", [](Machine&) { return Value::number(1.5); }, {0x05, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}},
    {"negative zero stays a double", [](Machine&) { return Value::number(-0.0); }, {0x05, 0x80, 0, 0, 0, 0, 0, 0, 0}},
    {"empty string", [](Machine& m) { return text(m, ""); }, {0x06, 0x01}},
    {"string", [](Machine& m) { return text(m, "hello"); }, {0x06, 0x0B, 'h', 'e', 'l', 'l', 'o'}},
    {"string as UTF-8", [](Machine& m) { return text(m, "\xC3\xA9"); }, {0x06, 0x05, 0xC3, 0xA9}},
    {"repeated string by reference",
     [](Machine& m) {
       Array* a = m.new_array();
       // The second "a" becomes 0x06 0x00, a reference to string 0.
       a->items = {text(m, "a"), text(m, "a")};
       return Value::object(a);
     },
     {0x09, 0x05, 0x01, 0x06, 0x03, 'a', 0x06, 0x00}},
    {"array with named part",
     [](Machine& m) {
       Array* a = m.new_array();
       a->items = {Value::integer(1)};
       // The named part precedes the dense items, and an empty name, 0x01, ends it.
       m.set_public(Value::object(a), "k", Value::boolean(true));
       return Value::object(a);
     },
     {0x09, 0x03, 0x03, 'k', 0x03, 0x01, 0x04, 0x01}},
    {"anonymous object",
     [](Machine& m) {
       Value o = Value::object(m.new_object());
       m.set_public(o, "a", Value::integer(1));
       return o;
     },
     {0x0A, 0x0B, 0x01, 0x03, 'a', 0x04, 0x01, 0x01}},
    {"same object twice, then its traits by reference",
     [](Machine& m) {
       Value o = Value::object(m.new_object());
       Array* a = m.new_array();
       // The array itself is object 0, so the second o is reference 1, written 0x02. The third
       // object is new but shares o's traits, hence 0x01: inline object, traits reference 0.
       a->items = {o, o, Value::object(m.new_object())};
       return Value::object(a);
     },
     {0x09, 0x07, 0x01, 0x0A, 0x0B, 0x01, 0x01, 0x0A, 0x02, 0x0A, 0x01, 0x01}},
    {"date", [](Machine& m) { return make(m, "Date", Value::number(1000)); },
     {0x08, 0x01, 0x40, 0x8F, 0x40, 0, 0, 0, 0, 0}},
    {"byte array",
     [](Machine& m) {
       Value b = m.construct_from_host(m.find_class("flash.utils.ByteArray"), nullptr, 0);
       Value v = Value::integer(7);
       // Writing moves the position past the byte, yet the encoding must hold the whole array.
       m.call(m.get_public(b, "writeByte"), b, &v, 1);
       return b;
     },
     {0x0C, 0x03, 0x07}},
    {"vector of int", [](Machine& m) { return vector(m, Builtin::Int, {Value::integer(1), Value::integer(-1)}); },
     {0x0D, 0x05, 0x00, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"vector of uint", [](Machine& m) { return vector(m, Builtin::Uint, {Value::uinteger(0x80000000u)}); },
     {0x0E, 0x03, 0x00, 0x80, 0, 0, 0}},
    {"vector of Number", [](Machine& m) { return vector(m, Builtin::Number, {Value::number(1.5)}); },
     {0x0F, 0x03, 0x00, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}},
    {"vector of String", [](Machine& m) { return vector(m, Builtin::String, {text(m, "a")}); },
     {0x10, 0x03, 0x00, 0x0D, 'S', 't', 'r', 'i', 'n', 'g', 0x06, 0x03, 'a'}},
    {"xml", [](Machine& m) { return make(m, "XML", text(m, "<a/>")); }, {0x0B, 0x09, '<', 'a', '/', '>'}},
};

TEST(Avm2Amf3, WritesHandWorkedBytesAndReadsThemBack) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Machine m;
    Value v = c.value(m);
    // A failed ASSERT leaves the whole test, so later cases do not run; a failed EXPECT lets them
    // go on.
    ASSERT_FALSE(m.thrown());
    Value ba = m.construct_from_host(m.find_class("flash.utils.ByteArray"), nullptr, 0);
    m.call(m.get_public(ba, "writeObject"), ba, &v, 1);
    ASSERT_FALSE(m.thrown());
    EXPECT_EQ(*bytearray_bytes(ba), c.bytes);
    // Read from the start: the value must come back and encode the same way.
    *bytearray_position(ba) = 0;
    Value back = m.call(m.get_public(ba, "readObject"), ba, nullptr, 0);
    ASSERT_FALSE(m.thrown()) << m.to_utf8(m.take_exception());
    // The reader must stop exactly at the end, neither leaving bytes over nor relying on more.
    EXPECT_EQ(*bytearray_position(ba), c.bytes.size());
    Bytes again;
    // Repeated objects and strings only encode as references again if reading kept them shared.
    amf3_write(m, back, again);
    EXPECT_EQ(again, c.bytes);
  }
}

TEST(Avm2Amf3, ReadValuesKeepTheirKindsAndSharing) {
  Machine m;
  // Property names enter the same string table as values, so the closing 0x06 0x00 finds "n". The
  // empty class name takes no entry.
  Bytes in = {0x09, 0x07, 0x01, 0x0A, 0x0B, 0x01, 0x03, 'n', 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0x01,
              0x0A, 0x02, 0x06, 0x00};  // [o, o, "n"] with o = {n: -1}
  uint32_t pos = 0;
  Value v = amf3_read(m, in, pos);
  ASSERT_FALSE(m.thrown());
  ASSERT_TRUE(v.is_object());
  auto& items = static_cast<Array*>(v.o)->items;
  ASSERT_EQ(items.size(), 3u);
  // Pointer equality: two equal copies of o would not do.
  EXPECT_EQ(items[0].o, items[1].o);
  // The 29 bits are all ones and must be sign-extended; unsigned they would read as 536870911.
  EXPECT_EQ(m.to_number(m.get_public(items[0], "n")), -1);
  EXPECT_EQ(m.to_utf8(items[2]), "n");
}

TEST(Avm2Amf3, BadStreamsAreErrorsNotCrashes) {
  // The huge count decodes to 134217727 elements, with no data behind it.
  const Bytes bad[] = {
      {},                          // nothing at all
      {0x05, 0x3F},                // double cut short
      {0x06, 0x0B, 'h'},           // string longer than the stream
      {0x06, 0x02},                // string reference with an empty table
      {0x09, 0x02},                // object reference with an empty table
      {0x0A, 0x05},                // traits reference with an empty table
      {0x09, 0xBF, 0xFF, 0xFF, 0xFF, 0x01},  // huge dense count
      {0x0C, 0x21, 0x00},          // byte array cut short
      {0x11},                      // unknown marker
      {0x04, 0x81},                // integer cut short
  };
  for (const Bytes& in : bad) {
    // A new Machine per stream keeps one stream's exception from passing the next one's check.
    Machine m;
    uint32_t pos = 0;
    amf3_read(m, in, pos);
    EXPECT_TRUE(m.thrown()) << "input of " << in.size() << " bytes";
  }
  // Deep nesting stops at a limit.
  Bytes nested;
  // Each triple opens a one-element array whose element is the next triple. The final null makes
  // the stream well formed, so only its depth can raise the error.
  for (int i = 0; i < 5000; ++i) nested.insert(nested.end(), {0x09, 0x03, 0x01});
  nested.push_back(0x01);
  Machine m;
  uint32_t pos = 0;
  amf3_read(m, nested, pos);
  EXPECT_TRUE(m.thrown());
}

TEST(Avm2XmlDocument, ParsesAndWalksTheTree) {
  Machine m;
  Value doc = make(m, "flash.xml.XMLDocument", text(m, "<foo a=\"1\"><bar>aa</bar><bar/></foo>"));
  ASSERT_FALSE(m.thrown());
  Value foo = m.get_public(doc, "firstChild");
  EXPECT_EQ(m.to_utf8(m.get_public(foo, "nodeName")), "foo");
  EXPECT_EQ(m.to_utf8(m.get_public(m.get_public(foo, "attributes"), "a")), "1");
  Value kids = m.get_public(foo, "childNodes");
  ASSERT_TRUE(kids.is_object());
  // The source has no whitespace between tags, so the two bar elements are the only children.
  EXPECT_EQ(static_cast<Array*>(kids.o)->items.size(), 2u);
  Value bar = m.get_public(foo, "firstChild");
  Value aa = m.get_public(bar, "firstChild");
  EXPECT_EQ(m.to_utf8(m.get_public(aa, "nodeValue")), "aa");
  EXPECT_EQ(m.to_number(m.get_public(aa, "nodeType")), 3);
  // An element has no value of its own; its text sits in a child node of type 3.
  EXPECT_TRUE(m.get_public(bar, "nodeValue").is_nullish());
  EXPECT_EQ(m.to_utf8(m.get_public(m.get_public(bar, "nextSibling"), "nodeName")), "bar");
  // Empty elements are written with a space before the slash, so the text differs from the input
  // there.
  EXPECT_EQ(m.to_utf8(m.call(m.get_public(doc, "toString"), doc, nullptr, 0)), "<foo a=\"1\"><bar>aa</bar><bar /></foo>");
  // Construction from the host reports a parse error and gives no document.
  EXPECT_FALSE(make(m, "flash.xml.XMLDocument", text(m, "<foo>")).is_object());
}

}  // namespace
