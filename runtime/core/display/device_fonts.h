// Fonts of the machine the movie plays on, for text without embedded
// glyphs: chosen by a family class and name, bold and italic, covering
// whatever scripts the system's fonts cover. Natively they come from
// fontconfig and FreeType, in the browser from the page's fonts through
// canvas text. Where fontconfig finds no fonts, text falls back to the
// bundled Latin font of device_font.h.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/geometry.h"
#include "media/bitmap.h"

namespace brelvin::display {

enum class FontClass : uint8_t { Sans, Serif, Typewriter };

struct DeviceFace {
  FontClass font_class = FontClass::Sans;
  std::string family;  // the named font asked for; empty for the class alone
  bool bold = false, italic = false;
  // One string per face, for cache keys.
  std::string key() const;
  // The face as a CSS font shorthand at a size in pixels.
  std::string css(float pixels) const;
};

// "_sans", "_serif", "_typewriter", or a font name, which keeps its name
// and takes the class its look belongs to ("Times New Roman" is a serif).
DeviceFace device_face(std::string_view name, bool bold, bool italic);

struct FaceMetrics {
  float ascent = 0.8f, descent = 0.2f;  // ems
};

// A rendered glyph: coverage as premultiplied white, placed with its top-left
// corner `left` pixels right of and `top` pixels above the pen.
struct GlyphImage {
  std::shared_ptr<const media::Bitmap> coverage;
  int left = 0, top = 0;
};

class DeviceFonts {
 public:
  virtual ~DeviceFonts() = default;
  virtual FaceMetrics metrics(const DeviceFace& face) = 0;
  // In ems.
  virtual float advance(const DeviceFace& face, uint32_t code) = 0;
  // The glyph at an em of `pixels`; no coverage for blank characters or ones
  // no font has.
  virtual GlyphImage render(const DeviceFace& face, uint32_t code, int pixels) = 0;
};

// The platform's fonts (defined once per platform), nullptr when it has none.
DeviceFonts* system_fonts();

// The system fonts behind caches, as text layout and drawing use them.
bool have_device_fonts();
const FaceMetrics& device_metrics(const DeviceFace& face);
float device_advance(const DeviceFace& face, uint32_t code);
GlyphImage device_glyph(const DeviceFace& face, uint32_t code, int pixels);

class DrawContext;
class DisplayObject;
// Draws a character `size` twips tall with its pen at the origin of `pen`
// (twips to device pixels), on behalf of `obj`.
void draw_device_glyph(DrawContext& ctx, const Matrix& pen, const DeviceFace& face, uint32_t code, float size,
                       Rgba color, const DisplayObject& obj);

}  // namespace brelvin::display
