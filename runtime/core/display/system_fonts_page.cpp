// The browser build's system fonts: the page measures and draws with its own
// fonts through canvas text, a face given as a CSS font shorthand (the
// browser's font fallback finds scripts the named font lacks).
#if defined(__wasm__)
#include <cstdlib>
#include <cstring>

#include "display/device_fonts.h"

// Writes the ascent and descent (two f32, ems) of the font.
extern "C" __attribute__((import_module("brelvin"), import_name("font_metrics"))) void
brelvin_font_metrics(const char* css, uint32_t css_len, float* out);
// The advance of a character in ems.
extern "C" __attribute__((import_module("brelvin"), import_name("font_advance"))) float
brelvin_font_advance(const char* css, uint32_t css_len, uint32_t code);
// Renders a character: writes width, height, left and top (four i32) and
// answers memory from brelvin_alloc holding width x height coverage bytes,
// or 0 for a blank glyph.
extern "C" __attribute__((import_module("brelvin"), import_name("font_glyph"))) uint32_t
brelvin_font_glyph(const char* css, uint32_t css_len, uint32_t code, int32_t* out);

namespace brelvin::display {
namespace {

// Metrics and advances are asked for at one size and scaled.
constexpr float kMeasurePixels = 256;

class PageFonts : public DeviceFonts {
 public:
  FaceMetrics metrics(const DeviceFace& face) override {
    std::string css = face.css(kMeasurePixels);
    float m[2] = {0.8f, 0.2f};
    brelvin_font_metrics(css.data(), uint32_t(css.size()), m);
    return {m[0], m[1]};
  }
  float advance(const DeviceFace& face, uint32_t code) override {
    std::string css = face.css(kMeasurePixels);
    return brelvin_font_advance(css.data(), uint32_t(css.size()), code);
  }
  GlyphImage render(const DeviceFace& face, uint32_t code, int pixels) override {
    GlyphImage out;
    std::string css = face.css(float(pixels));
    int32_t box[4] = {0, 0, 0, 0};
    uint32_t at = brelvin_font_glyph(css.data(), uint32_t(css.size()), code, box);
    if (!at) return out;
    auto* coverage = reinterpret_cast<uint8_t*>(uintptr_t(at));
    if (box[0] > 0 && box[1] > 0 && uint64_t(box[0]) * uint64_t(box[1]) <= media::Bitmap::kMaxPixels) {
      auto image = std::make_shared<media::Bitmap>(box[0], box[1]);
      for (int y = 0; y < box[1]; ++y)
        for (int x = 0; x < box[0]; ++x) std::memset(image->row(y) + x * 4, coverage[size_t(y) * box[0] + x], 4);
      out.coverage = std::move(image);
      out.left = box[2];
      out.top = box[3];
    }
    std::free(coverage);
    return out;
  }
};

}  // namespace

DeviceFonts* system_fonts() {
  static PageFonts fonts;
  return &fonts;
}

}  // namespace brelvin::display
#endif
