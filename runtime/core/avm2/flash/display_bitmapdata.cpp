// flash.display.BitmapData and Bitmap: script-owned pixels, drawn by the
// Bitmaps that show them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "avm2/display_api.h"
#include "avm2/flash/class_support.h"
#include "display/draw_context.h"
#include "display/leaf_objects.h"
#include "render/canvas.h"
#include "render/renderer.h"
#include "swf/definitions.h"

namespace brelvin::avm2 {

using display::DisplayObject;

namespace {

// Holds the pixels a script owns and carries out the reads, writes, copies and drawing on them,
// and ties them to the Bitmap nodes that show them. The pixels sit in a shared bitmap that is
// handed to a node without copying, so a write reaches the screen once touched() has invalidated
// the nodes in shown_by. A null bitmap means disposed, or refused by the memory budget, and the
// operations test for it before using pixels. Those links are weak, so showing a BitmapData does
// not keep the node alive.
struct BitmapDataObj : Object {
  std::shared_ptr<render::Bitmap> bitmap;
  bool transparent = true;
  // Bitmaps showing these pixels: changed pixels mean they must redraw.
  std::vector<std::weak_ptr<display::DisplayObject>> shown_by;
  void touched() {
    for (auto& w : shown_by)
      if (auto node = w.lock()) node->invalidate();
  }
};

Object* alloc_bitmap_data(Machine& m, Class*) {
  BitmapDataObj* b = m.alloc<BitmapDataObj>();
  // bitmap_data_of accepts only Native objects, so without this tag each method would treat the
  // new object as foreign.
  b->otype = OType::Native;
  return b;
}

BitmapDataObj* bitmap_data_of(Value v) {
  return v.is_object() && v.o->otype == OType::Native ? dynamic_cast<BitmapDataObj*>(v.o) : nullptr;
}

// Pixels are premultiplied RGBA; scripts speak straight ARGB.
uint32_t get_argb(const render::Bitmap& b, int x, int y) {
  const uint8_t* p = b.row(y) + x * 4;
  uint32_t a = p[3];
  // Zero alpha would divide by zero below, and premultiplying has already wiped the colour, so the
  // result is 0 in all channels.
  if (a == 0) return 0;
  // Undoes the premultiplication with rounding: a stored 100 at alpha 128 gives (25500 + 64) / 128
  // = 199. The cap at 255 covers a stored channel larger than its alpha.
  auto un = [&](uint8_t c) { return static_cast<uint32_t>(std::min(255u, (c * 255u + a / 2) / a)); };
  return a << 24 | un(p[0]) << 16 | un(p[1]) << 8 | un(p[2]);
}
void set_argb(render::Bitmap& b, int x, int y, uint32_t argb, bool transparent) {
  uint8_t* p = b.row(y) + x * 4;
  // An opaque bitmap ignores the alpha it is given and stores 255, which also leaves the colours
  // unscaled.
  uint32_t a = transparent ? argb >> 24 : 255;
  // The 127 rounds to nearest: 199 at alpha 128 gives (25472 + 127) / 255 = 100, the value
  // get_argb turns back into 199.
  auto pre = [&](uint32_t c) { return static_cast<uint8_t>((c * a + 127) / 255); };
  p[0] = pre(argb >> 16 & 255);
  p[1] = pre(argb >> 8 & 255);
  p[2] = pre(argb & 255);
  p[3] = static_cast<uint8_t>(a);
}

// The pixels of the embedded picture SymbolClass binds a class (or its
// nearest base) to; null for a class bound to none.
std::shared_ptr<const render::Bitmap> symbol_pixels(Machine& m, Class* cls) {
  DisplayHost* host = display_host(m);
  const swf::Definition* def = host ? host->symbol_definition(cls) : nullptr;
  // The kind check is what makes the downcast below valid; a class bound to some other kind of
  // symbol counts as bound to none.
  if (!def || def->kind != swf::DefKind::Bitmap) return nullptr;
  const auto& pixels = static_cast<const swf::BitmapDef*>(def)->bitmap;
  return pixels && !pixels->empty() ? pixels : nullptr;
}

// A copy of an embedded picture's pixels to own, null past the memory budget.
std::shared_ptr<render::Bitmap> own_copy(Machine& m, const render::Bitmap& pixels) {
  // The budget is charged four bytes a pixel before anything is allocated. The size_t cast makes
  // the product wide enough for large pictures.
  if (!m.reserve(size_t(pixels.width()) * pixels.height() * 4)) return nullptr;
  return std::make_shared<render::Bitmap>(pixels);
}

Value bitmap_data_init(Machine& m, Value self, const Value* a, uint32_t n) {
  BitmapDataObj* b = bitmap_data_of(self);
  if (!b) return Value();
  // A class bound to an embedded picture starts with its pixels, whatever
  // size its constructor passes on (compilers pass 0 x 0).
  if (auto pixels = symbol_pixels(m, b->cls)) {
    b->bitmap = own_copy(m, *pixels);
    b->transparent = n > 2 ? m.to_boolean(a[2]) : true;
    return Value();
  }
  double w = number_arg(m, a, n, 0), h = number_arg(m, a, n, 1);
  // Written as a negated test so that NaN, which fails every comparison, is refused too. The area
  // limit bites before the side limits do: 4096 x 4096 is 16777216, one pixel too many, though
  // each side is allowed.
  if (!(w >= 1 && h >= 1 && w <= 8191 && h <= 8191 && w * h <= 16777215))
    return m.throw_error(ErrorCode::InvalidBitmapData);
  b->transparent = n > 2 ? m.to_boolean(a[2]) : true;
  // Without a fill argument the bitmap starts opaque white.
  uint32_t fill = n > 3 ? m.to_uint32(a[3]) : 0xFFFFFFFF;
  if (!m.reserve(static_cast<size_t>(w * h) * 4)) return Value();
  // Fractional sizes are cut to whole pixels: 10.9 wide becomes 10. The test above guarantees at
  // least one pixel each way.
  b->bitmap = std::make_shared<render::Bitmap>(static_cast<int>(w), static_cast<int>(h));
  for (int y = 0; y < b->bitmap->height(); ++y)
    for (int x = 0; x < b->bitmap->width(); ++x) set_argb(*b->bitmap, x, y, fill, b->transparent);
  return Value();
}

enum SizeField { kWidth, kHeight, kTransparent, kRect };

Value size_get(Machine& m, Value self, const Value*, uint32_t) {
  BitmapDataObj* b = bitmap_data_of(self);
  if (!b || !b->bitmap) return Value::integer(0);
  // The four getters share this function; the table in install_bitmap_data puts the SizeField in
  // native_data.
  switch (static_cast<SizeField>(m.current_native()->native_data)) {
    case kWidth: return Value::integer(b->bitmap->width());
    case kHeight: return Value::integer(b->bitmap->height());
    case kTransparent: return Value::boolean(b->transparent);
    case kRect: break;
  }
  return rect_object(m, 0, 0, b->bitmap->width(), b->bitmap->height());
}

// getPixel and setPixel leave the alpha channel out; the 32 forms keep it.
enum class Channels { Rgb, Argb };

// Also covers a foreign object and a disposed bitmap, so the pixel functions need no other check
// before they touch a row.
bool inside(BitmapDataObj* b, int x, int y) {
  return b && b->bitmap && x >= 0 && y >= 0 && x < b->bitmap->width() && y < b->bitmap->height();
}

Value read_pixel(Machine& m, Value self, const Value* a, uint32_t n, Channels channels) {
  BitmapDataObj* b = bitmap_data_of(self);
  int x = m.to_int32(arg(a, n, 0)), y = m.to_int32(arg(a, n, 1));
  // Outside the bitmap, a read gives 0 and raises no error.
  if (!inside(b, x, y)) return Value::integer(0);
  uint32_t v = get_argb(*b->bitmap, x, y);
  if (channels == Channels::Rgb) v &= 0xFFFFFF;
  return Value::uinteger(v);
}
Value get_pixel(Machine& m, Value self, const Value* a, uint32_t n) { return read_pixel(m, self, a, n, Channels::Rgb); }
Value get_pixel32(Machine& m, Value self, const Value* a, uint32_t n) { return read_pixel(m, self, a, n, Channels::Argb); }

Value write_pixel(Machine& m, Value self, const Value* a, uint32_t n, Channels channels) {
  BitmapDataObj* b = bitmap_data_of(self);
  int x = m.to_int32(arg(a, n, 0)), y = m.to_int32(arg(a, n, 1));
  if (!inside(b, x, y)) return Value();
  uint32_t v = m.to_uint32(arg(a, n, 2));
  if (channels == Channels::Rgb) v |= 0xFF000000;
  set_argb(*b->bitmap, x, y, v, b->transparent);
  b->touched();
  return Value();
}
Value set_pixel(Machine& m, Value self, const Value* a, uint32_t n) { return write_pixel(m, self, a, n, Channels::Rgb); }
Value set_pixel32(Machine& m, Value self, const Value* a, uint32_t n) { return write_pixel(m, self, a, n, Channels::Argb); }

struct PixelRect { int x, y, w, h; };
PixelRect pixel_rect_of(Machine& m, Value r) {
  return {m.to_int32(m.get_public(r, "x")), m.to_int32(m.get_public(r, "y")), m.to_int32(m.get_public(r, "width")),
          m.to_int32(m.get_public(r, "height"))};
}

// The rectangle is clipped to the bitmap by the loop bounds: x = -5 and width 20 on a bitmap 10
// wide fills columns 0 to 9. An empty or negative size fills nothing. The redraw is asked for
// once, after the last pixel.
Value fill_rect(Machine& m, Value self, const Value* a, uint32_t n) {
  BitmapDataObj* b = bitmap_data_of(self);
  if (!b || !b->bitmap) return Value();
  PixelRect r = pixel_rect_of(m, arg(a, n, 0));
  uint32_t color = m.to_uint32(arg(a, n, 1));
  for (int y = std::max(0, r.y); y < std::min(b->bitmap->height(), r.y + r.h); ++y)
    for (int x = std::max(0, r.x); x < std::min(b->bitmap->width(), r.x + r.w); ++x) set_argb(*b->bitmap, x, y, color, b->transparent);
  b->touched();
  return Value();
}

Value copy_pixels(Machine& m, Value self, const Value* a, uint32_t n) {
  BitmapDataObj* b = bitmap_data_of(self);
  BitmapDataObj* src = bitmap_data_of(arg(a, n, 0));
  if (!b || !b->bitmap || !src || !src->bitmap) return Value();
  PixelRect r = pixel_rect_of(m, arg(a, n, 1));
  int dx = m.to_int32(m.get_public(arg(a, n, 2), "x")), dy = m.to_int32(m.get_public(arg(a, n, 2), "y"));
  render::Bitmap copy = *src->bitmap;  // source and destination may be one bitmap
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x) {
      int sx = r.x + x, sy = r.y + y, tx = dx + x, ty = dy + y;
      // Each pixel is clipped against both bitmaps, and a skipped one does not shift the rest: a
      // source rectangle starting at x = -2 leaves the first two destination columns as they were.
      if (sx < 0 || sy < 0 || sx >= copy.width() || sy >= copy.height()) continue;
      if (tx < 0 || ty < 0 || tx >= b->bitmap->width() || ty >= b->bitmap->height()) continue;
      // Both sides hold premultiplied RGBA, so four bytes move as they are. This replaces the
      // destination pixel and does no blending.
      std::memcpy(b->bitmap->row(ty) + tx * 4, copy.row(sy) + sx * 4, 4);
    }
  b->touched();
  return Value();
}

Value dispose(Machine&, Value self, const Value*, uint32_t) {
  // Lets go of this object's share only; a node that was given the same bitmap may still hold it.
  // From here on the null pointer marks the object as disposed.
  if (BitmapDataObj* b = bitmap_data_of(self)) b->bitmap.reset();
  return Value();
}

Value clone(Machine& m, Value self, const Value*, uint32_t) {
  BitmapDataObj* b = bitmap_data_of(self);
  if (!b || !b->bitmap) return Value::null();
  // Instantiates the class of the original, so the clone of a subclass is of that subclass.
  BitmapDataObj* c = static_cast<BitmapDataObj*>(m.instantiate(b->cls));
  if (!m.reserve(size_t(b->bitmap->width()) * b->bitmap->height() * 4)) return Value();
  // Copies the pixels themselves, so later writes to either object leave the other alone. The
  // shown_by list is not carried over, as no Bitmap shows the clone yet.
  c->bitmap = std::make_shared<render::Bitmap>(*b->bitmap);
  c->transparent = b->transparent;
  return Value::object(c);
}

// lock() and unlock() only batch the redraws of the Bitmaps showing the
// pixels; those redraw once a frame here whatever the script does.
Value lock_or_unlock(Machine&, Value, const Value*, uint32_t) { return Value(); }

// Another bitmap drawn at the matrix's offset, premultiplied source-over.
void draw_bitmap(BitmapDataObj* b, const render::Bitmap& source, const Matrix& place) {
  // The source may be the destination itself; without the copy, an offset draw would read pixels
  // it had already blended.
  render::Bitmap copy = source;
  int w = b->bitmap->width(), h = b->bitmap->height();
  // Only tx and ty are used, rounded to whole pixels, so scale and rotation have no effect on a
  // bitmap source.
  int dx = static_cast<int>(std::lround(place.tx)), dy = static_cast<int>(std::lround(place.ty));
  for (int y = 0; y < copy.height(); ++y)
    for (int x = 0; x < copy.width(); ++x) {
      int tx = x + dx, ty = y + dy;
      if (tx < 0 || ty < 0 || tx >= w || ty >= h) continue;
      const uint8_t* s = copy.row(y) + x * 4;
      uint8_t* d = b->bitmap->row(ty) + tx * 4;
      // The source is premultiplied, so it is added unscaled and only the destination is weighted:
      // 100 at alpha 128 over 200 gives 100 + 200 * 127 / 255 = 199. The same formula yields the
      // new alpha when c is 3.
      for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(s[c] + d[c] * (255 - s[3]) / 255);
    }
}

// draw(source, matrix): renders a display object (in its own space, its own
// transform left out) or another bitmap onto this one with the renderer
// that draws the screen.
Value draw(Machine& m, Value self, const Value* a, uint32_t n) {
  BitmapDataObj* b = bitmap_data_of(self);
  if (!b || !b->bitmap) return Value();
  Matrix place = matrix_of(m, arg(a, n, 1), Matrix{});
  // A BitmapData is no display object and has no node, so it is tried first; the renderer path
  // below takes only nodes.
  if (BitmapDataObj* src = bitmap_data_of(arg(a, n, 0))) {
    if (!src->bitmap) return Value();
    draw_bitmap(b, *src->bitmap, place);
    b->touched();
    return Value();
  }
  DisplayObject* node = node_of(arg(a, n, 0));
  if (!node) return m.throw_error(ErrorCode::NullParameter, {"source"});
  int w = b->bitmap->width(), h = b->bitmap->height();
  render::Canvas canvas(w, h);
  // The canvas starts with the present pixels so that the node is drawn over them, and the whole
  // canvas is copied back afterwards. Both copies rely on the canvas having the same size and
  // four-byte layout as the bitmap.
  std::memcpy(canvas.pixels(), b->bitmap->data(), static_cast<size_t>(w) * h * 4);
  render::Renderer renderer(canvas);
  display::DrawContext ctx(&renderer, 1.0f);
  // Nodes measure in twentieths of a pixel, so the scale brings 200 units down to 10 pixels.
  ctx.matrix = place * Matrix::scale(1 / 20.0, 1 / 20.0);
  node->draw(ctx);
  std::memcpy(b->bitmap->data(), canvas.pixels(), static_cast<size_t>(w) * h * 4);
  b->touched();
  return Value();
}

// --- Bitmap ---

Str* bitmap_data_key(Machine& m) { return m.intern("\x01" "bitmapData"); }

// Three things are kept in step: the node gets the pixels, the data learns which node to
// invalidate, and the script object is stored for the getter. Null or a foreign value gives the
// node a null bitmap and registers nothing. The constructor goes through here too, so there is one
// place that makes the link.
Value set_bitmap_data(Machine& m, Value self, const Value* a, uint32_t n) {
  DisplayObj* d = display_object_of(self);
  if (!d || !d->node || d->node->kind() != display::ObjectKind::Bitmap) return Value();
  static_cast<display::BitmapObject*>(d->node.get())->set_bitmap(bitmap_of(arg(a, n, 0)));
  if (BitmapDataObj* data = bitmap_data_of(arg(a, n, 0))) data->shown_by.push_back(d->node);
  self.o->dyn.set(bitmap_data_key(m), arg(a, n, 0));
  return Value();
}

// new Bitmap(data): a Bitmap class bound to an embedded picture and given no
// data shows the picture, in BitmapData of its own.
Value bitmap_init(Machine& m, Value self, const Value* a, uint32_t n) {
  // An explicit null or undefined counts as no data. If the class has no embedded picture either,
  // the call falls through to the setter with whatever was passed.
  if (n == 0 || a[0].is_nullish()) {
    if (auto pixels = symbol_pixels(m, self.o->cls)) {
      // The data is filled in directly, without a size or colour being passed. Past the memory
      // budget own_copy gives null, and the Bitmap then has a BitmapData without pixels.
      auto* data = static_cast<BitmapDataObj*>(m.instantiate(m.find_class("flash.display.BitmapData")));
      data->bitmap = own_copy(m, *pixels);
      Value v = Value::object(data);
      return set_bitmap_data(m, self, &v, 1);
    }
  }
  return set_bitmap_data(m, self, a, n);
}

// Hands back the very object that was set, so a script can compare it and write to its pixels;
// before the first set it gives null.
Value get_bitmap_data(Machine& m, Value self, const Value*, uint32_t) {
  Value* v = self.o->dyn.find(bitmap_data_key(m));
  return v ? *v : Value::null();
}

}  // namespace

// The caller must pass a non-null bitmap, as its size is read at once. Past the memory budget the
// result is undefined, so callers cannot count on an object.
Value bitmap_data_from(Machine& m, const std::shared_ptr<const media::Bitmap>& pixels) {
  auto* b = static_cast<BitmapDataObj*>(m.instantiate(m.find_class("flash.display.BitmapData")));
  if (!m.reserve(size_t(pixels->width()) * pixels->height() * 4)) return Value();
  b->bitmap = std::make_shared<render::Bitmap>(*pixels);
  return Value::object(b);
}

// Shares the live pixels and makes no copy. A Bitmap node given this pointer therefore sees later
// writes, and needs only to be invalidated.
std::shared_ptr<const render::Bitmap> bitmap_of(Value v) {
  BitmapDataObj* b = bitmap_data_of(v);
  return b ? b->bitmap : nullptr;
}

void install_bitmap_data(Machine& m) {
  // The allocator is passed here so that instances are BitmapDataObj, which the static_casts after
  // instantiate depend on.
  Class* bitmap_data = m.define_class("flash.display", "BitmapData", m.builtin(Builtin::Object), alloc_bitmap_data);
  bitmap_data->native_init = bitmap_data_init;
  declare_members(m, bitmap_data, {
      Member::getter("width", size_get, kWidth),
      Member::getter("height", size_get, kHeight),
      Member::getter("transparent", size_get, kTransparent),
      Member::getter("rect", size_get, kRect),
      Member::method("getPixel", get_pixel),
      Member::method("getPixel32", get_pixel32),
      Member::method("setPixel", set_pixel),
      Member::method("setPixel32", set_pixel32),
      Member::method("fillRect", fill_rect),
      Member::method("copyPixels", copy_pixels),
      Member::method("dispose", dispose),
      Member::method("clone", clone),
      Member::method("draw", draw),
      Member::method("lock", lock_or_unlock),
      Member::method("unlock", lock_or_unlock),
  });
  // Bitmap derives from the script class DisplayObject, which must already be defined. Its pixels
  // belong to the BitmapData it shows, while smoothing and pixelSnapping are plain stored values
  // that nothing here reads when drawing.
  Class* bitmap = m.define_class("flash.display", "Bitmap", m.find_class("flash.display.DisplayObject"));
  bitmap->native_init = bitmap_init;
  declare_members(m, bitmap, {
      Member::property("bitmapData", get_bitmap_data, set_bitmap_data),
      Member::stored("smoothing", Member::Default::False),
      Member::stored("pixelSnapping"),
  });
}

}  // namespace brelvin::avm2
