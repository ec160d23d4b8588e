// ByteArray compress/uncompress and deflate/inflate: added to ByteArray here
// because they use the core's deflate and inflate, which the machine alone
// goes without.
#include <algorithm>

#include "avm2/flash/class_support.h"
#include "base/deflate.h"
#include "base/inflate.h"

namespace brelvin::avm2 {

namespace {

enum class Format { Zlib, Deflate };

// The algorithm argument: "zlib" when left out; false for names not known.
bool format_arg(Machine& m, const Value* a, uint32_t n, Format& format) {
  std::u16string algorithm = n && !a[0].is_nullish() ? m.to_string(a[0])->text() : u"zlib";
  format = algorithm == u"deflate" ? Format::Deflate : Format::Zlib;
  return algorithm == u"zlib" || algorithm == u"deflate";
}

Value decompress_error(Machine& m) {
  return m.throw_error(ErrorCode::DecompressionFailed);
}

Value compress(Machine& m, Value self, const Value* a, uint32_t n) {
  std::vector<uint8_t>* bytes = bytearray_bytes(self);
  if (!bytes) return Value();
  Format format;
  if (!format_arg(m, a, n, format)) return decompress_error(m);
  ByteSpan in(bytes->data(), bytes->size());
  *bytes = format == Format::Zlib ? zlib_deflate(in) : raw_deflate(in);
  *bytearray_position(self) = static_cast<uint32_t>(bytes->size());
  return Value();
}

Value uncompress(Machine& m, Value self, const Value* a, uint32_t n) {
  std::vector<uint8_t>* bytes = bytearray_bytes(self);
  if (!bytes) return Value();
  Format format;
  if (!format_arg(m, a, n, format)) return decompress_error(m);
  ByteSpan in(bytes->data(), bytes->size());
  InflateResult r = format == Format::Zlib ? zlib_inflate(in, 1u << 28) : raw_inflate(in, 1u << 28);
  if (!r.complete) return decompress_error(m);
  *bytes = std::move(r.bytes);
  *bytearray_position(self) = 0;
  return Value();
}

// deflate() and inflate() are the raw forms, through the (overridable)
// compress and uncompress.
Value deflate(Machine& m, Value self, const Value*, uint32_t) {
  Value algorithm = Value::string(m.intern("deflate"));
  return m.call_public(self, "compress", &algorithm, 1);
}
Value inflate(Machine& m, Value self, const Value*, uint32_t) {
  Value algorithm = Value::string(m.intern("deflate"));
  return m.call_public(self, "uncompress", &algorithm, 1);
}

}  // namespace

void install_compression(Machine& m) {
  declare_members(m, m.find_class("flash.utils.ByteArray"), {
      Member::method("compress", compress),
      Member::method("uncompress", uncompress),
      Member::method("deflate", deflate),
      Member::method("inflate", inflate),
  });
}

}  // namespace brelvin::avm2
