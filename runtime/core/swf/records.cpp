/*
 * Reads colours, matrices and colour transforms, moving the caller's reader past each. Colours are
 * whole bytes, while the other two are bit fields that state their own widths and end by aligning
 * to a byte. Failure is recorded only in the reader, so callers check it afterwards.
 */
#include "swf/records.h"

namespace brelvin::swf {

Rgba read_rgb(Reader& r) {
  Rgba c;
  c.r = r.u8();
  c.g = r.u8();
  c.b = r.u8();
  c.a = 255;
  return c;
}

Rgba read_rgba(Reader& r) {
  Rgba c = read_rgb(r);
  c.a = r.u8();
  return c;
}

Rgba read_argb(Reader& r) {
  Rgba c;
  c.a = r.u8();
  c.r = r.u8();
  c.g = r.u8();
  c.b = r.u8();
  return c;
}

Matrix read_matrix(Reader& r) {
  Matrix m;
  // An absent scale or skew pair keeps the defaults of Matrix; the translation has no flag.
  if (r.flag()) {
    int bits = int(r.ub(5));
    m.a = r.fb(bits);
    m.d = r.fb(bits);
  }
  if (r.flag()) {
    int bits = int(r.ub(5));
    m.b = r.fb(bits);
    m.c = r.fb(bits);
  }
  int bits = int(r.ub(5));
  m.tx = r.sb(bits);
  m.ty = r.sb(bits);
  r.align();
  return m;
}

static ColorTransform read_cxform_fields(Reader& r, bool alpha) {
  ColorTransform c;
  // The add flag comes first, but the multiply terms come first in the data.
  bool has_add = r.flag();
  bool has_mult = r.flag();
  int bits = int(r.ub(4));
  if (has_mult) {
    c.mr = int16_t(r.sb(bits));
    c.mg = int16_t(r.sb(bits));
    c.mb = int16_t(r.sb(bits));
    if (alpha) c.ma = int16_t(r.sb(bits));
  }
  if (has_add) {
    c.ar = int16_t(r.sb(bits));
    c.ag = int16_t(r.sb(bits));
    c.ab = int16_t(r.sb(bits));
    if (alpha) c.aa = int16_t(r.sb(bits));
  }
  r.align();
  return c;
}

ColorTransform read_cxform(Reader& r) { return read_cxform_fields(r, false); }
ColorTransform read_cxform_with_alpha(Reader& r) { return read_cxform_fields(r, true); }

}  // namespace brelvin::swf
