/*
 * Measures and draws text that has no embedded glyphs, using the platform's fonts. device_face
 * turns a requested name into a face, and the face's key indexes static caches of metrics,
 * advances and rendered glyphs that ask system_fonts only on a miss. draw_device_glyph takes a
 * cached white glyph, tints and places it through the draw context, then restores that context.
 * The caches have no lock, so calls must not overlap between threads.
 */
#include "display/device_fonts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "display/draw_context.h"

namespace brelvin::display {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast keeps bytes above 0x7f from reaching tolower as negative values, which would be
  // undefined.
  for (char& c : out) c = char(std::tolower(uint8_t(c)));
  return out;
}

bool contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

// Expects a lower-case name. Typewriter words are tried first, so a name holding both "mono" and
// "serif" is Typewriter; "ms sans serif" is kept out of the serif test by its "sans" and ends as
// Sans.
FontClass class_of(const std::string& name) {
  static const char* const serifs[] = {"times", "georgia", "garamond", "palatino", "book antiqua", "cambria",
                                       "baskerville", "bodoni", "century", "constantia", "minion", "simsun",
                                       "\xe5\xae\x8b\xe4\xbd\x93" /* 宋体 */, "mingliu", "mincho", "batang", "song"};
  static const char* const typewriters[] = {"courier", "mono", "console", "consolas", "monaco", "typewriter",
                                            "fixedsys", "terminal"};
  for (const char* t : typewriters)
    if (contains(name, t)) return FontClass::Typewriter;
  if (contains(name, "serif") && !contains(name, "sans")) return FontClass::Serif;
  for (const char* s : serifs)
    if (contains(name, s)) return FontClass::Serif;
  return FontClass::Sans;
}

// Caches are bounded: a movie cycling through sizes or characters cannot
// grow them without end (dropped entries are rendered again when met).
constexpr size_t kMaxGlyphs = 4096;
constexpr size_t kMaxAdvances = 65536;

}  // namespace

// Bold Arial in the Sans class gives "Arial|0b-". The three characters after the last bar have a
// fixed width and the final one is never a digit, so callers can append a character code without
// two faces sharing a key.
std::string DeviceFace::key() const {
  std::string k = family;
  k += '|';
  k += char('0' + int(font_class));
  k += bold ? 'b' : '-';
  k += italic ? 'i' : '-';
  return k;
}

std::string DeviceFace::css(float pixels) const {
  std::string s;
  if (italic) s += "italic ";
  if (bold) s += "bold ";
  char size[32];
  std::snprintf(size, sizeof size, "%gpx ", double(pixels));
  s += size;
  if (!family.empty()) {
    s += '"';
    // Characters that could end or escape the quoted name are dropped, so the family stays one CSS
    // string.
    for (char c : family)
      if (c != '"' && c != '\\' && c != ';') s += c;
    s += "\", ";
  }
  s += font_class == FontClass::Serif ? "serif" : font_class == FontClass::Typewriter ? "monospace" : "sans-serif";
  return s;
}

DeviceFace device_face(std::string_view name, bool bold, bool italic) {
  DeviceFace f;
  f.bold = bold;
  f.italic = italic;
  std::string n = lower(name);
  // The three generic names return with an empty family, leaving only the class to choose a font
  // by.
  if (n == "_sans") return f;
  if (n == "_serif") {
    f.font_class = FontClass::Serif;
    return f;
  }
  if (n == "_typewriter") {
    f.font_class = FontClass::Typewriter;
    return f;
  }
  f.family = std::string(name);
  f.font_class = class_of(n);
  return f;
}

bool have_device_fonts() { return system_fonts() != nullptr; }

// Returns a reference into the cache, which stays valid because this map is never cleared and
// rehashing does not move its elements. Clearing it like the other two would leave callers with
// dangling references.
const FaceMetrics& device_metrics(const DeviceFace& face) {
  static std::unordered_map<std::string, FaceMetrics> cache;
  auto it = cache.find(face.key());
  if (it != cache.end()) return it->second;
  FaceMetrics m;
  if (DeviceFonts* fonts = system_fonts()) m = fonts->metrics(face);
  return cache.emplace(face.key(), m).first->second;
}

float device_advance(const DeviceFace& face, uint32_t code) {
  static std::unordered_map<std::string, float> cache;
  std::string key = face.key();
  key += std::to_string(code);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  DeviceFonts* fonts = system_fonts();
  // Without system fonts each character is taken as half an em wide.
  float a = fonts ? fonts->advance(face, code) : 0.5f;
  if (cache.size() >= kMaxAdvances) cache.clear();
  cache.emplace(std::move(key), a);
  return a;
}

GlyphImage device_glyph(const DeviceFace& face, uint32_t code, int pixels) {
  static std::unordered_map<std::string, GlyphImage> cache;
  std::string key = face.key();
  key += std::to_string(code);
  key += '@';
  key += std::to_string(pixels);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  GlyphImage g;
  if (DeviceFonts* fonts = system_fonts()) g = fonts->render(face, code, pixels);
  // The whole cache goes at once, before the insert, so it never exceeds the bound. Callers hold
  // copies that share the bitmap, so their glyphs survive the clearing. Results without coverage
  // are cached too.
  if (cache.size() >= kMaxGlyphs) cache.clear();
  return cache.emplace(std::move(key), std::move(g)).first->second;
}

// Device glyphs are rendered at the size they cover on the device, up to a
// bound past which the image is scaled, and tinted by the text colour.
void draw_device_glyph(DrawContext& ctx, const Matrix& pen, const DeviceFace& face, uint32_t code, float size,
                       Rgba color, const DisplayObject& obj) {
  constexpr int kMaxGlyphPixels = 512;
  // The root of the determinant is the pen's average scale: 240 twips under a uniform scale of
  // 0.05 want 12 pixels.
  double wanted = size * std::sqrt(std::fabs(pen.determinant()));
  // Written as a negation so NaN is rejected too. Anything that passes rounds to at least 1, so
  // the division by pixels below is never by zero.
  if (!(wanted >= 0.5)) return;
  int pixels = int(std::min<double>(std::lround(wanted), kMaxGlyphPixels));
  GlyphImage glyph = device_glyph(face, code, pixels);
  if (!glyph.coverage) return;
  double twips_per_pixel = size / pixels;
  // Read from the right: the image moves to its offset from the pen in image pixels, is scaled to
  // twips, then goes to the device. top counts upwards while y runs down, hence the minus.
  Matrix m = pen * Matrix::scale(twips_per_pixel, twips_per_pixel) * Matrix::translate(glyph.left, -glyph.top);
  // Upright text at its own size lands on whole pixels, as the page draws it.
  if (m.b == 0 && m.c == 0 && std::fabs(m.a - 1) < 1e-3 && std::fabs(m.d - 1) < 1e-3) {
    m.tx = std::round(m.tx);
    m.ty = std::round(m.ty);
  }
  ColorTransform saved_cx = ctx.cxform;
  ColorTransform tint;
  // Maps 0..255 onto 0..256, where 256 means unchanged: 255 gives 256, 128 gives 129 and 0 gives
  // 0.
  auto channel = [](uint8_t v) { return int16_t((v * 256 + 127) / 255); };
  tint.mr = channel(color.r);
  tint.mg = channel(color.g);
  tint.mb = channel(color.b);
  tint.ma = channel(color.a);
  ctx.cxform = saved_cx * tint;
  Matrix saved = ctx.matrix;
  ctx.matrix = m;
  ctx.draw_bitmap(obj, glyph.coverage, float(glyph.coverage->width()), float(glyph.coverage->height()), true);
  ctx.matrix = saved;
  ctx.cxform = saved_cx;
}

}  // namespace brelvin::display
