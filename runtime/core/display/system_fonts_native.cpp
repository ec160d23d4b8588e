// The native build's system fonts: fontconfig picks, for each face, the
// installed fonts in order of fitness, and a character takes the first of
// them that has it (so Chinese in a Latin face comes from a CJK font);
// FreeType measures and renders. Bold or italic missing from the font
// found is made up from the regular outlines.
#if !defined(__wasm__)
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <cstring>
#include <unordered_map>
#include <vector>

#include "display/device_fonts.h"

namespace brelvin::display {
namespace {

// One entry of a face's sorted font list. The pointer in charset stays valid only while the
// matching font set is held in sets_, so entries and sets have to be dropped together.
struct Candidate {
  std::string file;
  int index = 0;
  FcCharSet* charset = nullptr;  // owned by the face's font set
  bool make_bold = false, make_italic = false;
  FT_Face ft = nullptr;  // opened when first used
  bool failed = false;
};

class NativeFonts : public DeviceFonts {
 public:
  NativeFonts() {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    // When FreeType fails to start, FcInit is not called, and usable_ stays false so that the
    // destructor does not call FcFini either.
    usable_ = library_ && FcInit();
  }
  // Everything goes back at exit, fontconfig's own state too (leak checkers
  // would report it otherwise).
  ~NativeFonts() {
    // Faces and font sets must go first: FT_Done_FreeType destroys faces still open, and closing
    // one after that would touch freed memory.
    forget_faces();
    if (library_) FT_Done_FreeType(library_);
    if (usable_) FcFini();
  }
  bool usable() const { return usable_; }

  FaceMetrics metrics(const DeviceFace& face) override {
    FaceMetrics m;
    for (Candidate& c : candidates(face)) {
      FT_Face ft = open(c);
      // Fonts without scalable outlines have units_per_EM 0 and would divide by zero, so the next
      // candidate is tried. If none will do, the defaults of FaceMetrics are returned.
      if (!ft || !ft->units_per_EM) continue;
      m.ascent = float(ft->ascender) / ft->units_per_EM;
      // FreeType gives the descender as negative below the baseline: -512 at 2048 units per em
      // becomes 0.25.
      m.descent = float(-ft->descender) / ft->units_per_EM;
      break;
    }
    return m;
  }

  float advance(const DeviceFace& face, uint32_t code) override {
    FT_Face ft = nullptr;
    Candidate* c = font_for(face, code, ft);
    if (!c || !ft->units_per_EM) return 0.5f;
    // Unscaled loading gives the advance in font units, whatever pixel size render() last set on
    // this shared face: 1229 of 2048 units is about 0.6 em.
    if (FT_Load_Char(ft, code, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return 0.5f;
    return float(ft->glyph->advance.x) / ft->units_per_EM;
  }

  GlyphImage render(const DeviceFace& face, uint32_t code, int pixels) override {
    GlyphImage out;
    FT_Face ft = nullptr;
    Candidate* c = font_for(face, code, ft);
    if (!c || FT_Set_Pixel_Sizes(ft, 0, FT_UInt(pixels)) != 0) return out;
    if (FT_Load_Char(ft, code, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0) return out;
    FT_GlyphSlot slot = ft->glyph;
    // Both adjustments work on the loaded outline, so they have to come before FT_Render_Glyph
    // turns it into pixels.
    if (c->make_italic) FT_GlyphSlot_Oblique(slot);
    if (c->make_bold) FT_GlyphSlot_Embolden(slot);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return out;
    const FT_Bitmap& b = slot->bitmap;
    // A blank such as a space ends here, with no coverage image.
    if (b.width == 0 || b.rows == 0 || b.pixel_mode != FT_PIXEL_MODE_GRAY) return out;
    auto image = std::make_shared<media::Bitmap>(int(b.width), int(b.rows));
    for (unsigned y = 0; y < b.rows; ++y) {
      // The pitch is signed and may differ from the width. Without the cast to long, a negative
      // pitch times the unsigned y would wrap.
      const uint8_t* src = b.buffer + long(y) * b.pitch;
      uint8_t* dst = image->row(int(y));
      // The coverage goes into all four bytes of the pixel: 128 becomes 128, 128, 128, 128.
      for (unsigned x = 0; x < b.width; ++x) std::memset(dst + x * 4, src[x], 4);
    }
    out.coverage = std::move(image);
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    return out;
  }

 private:
  // Movies name fonts freely: past a bound the faces found so far are let go.
  static constexpr size_t kMaxFaces = 64;

  // Invalidates each reference and pointer that candidates() and font_for() have handed out.
  void forget_faces() {
    for (auto& [key, list] : faces_)
      for (Candidate& c : list)
        if (c.ft) FT_Done_Face(c.ft);
    faces_.clear();
    for (FcFontSet* set : sets_) FcFontSetDestroy(set);
    sets_.clear();
  }

  std::vector<Candidate>& candidates(const DeviceFace& face) {
    auto it = faces_.find(face.key());
    if (it != faces_.end()) return it->second;
    // The bound is checked before the new entry is made, or the list about to be filled would be
    // cleared as well. With 64 faces held, the 65th starts from an empty cache.
    if (faces_.size() >= kMaxFaces) forget_faces();
    std::vector<Candidate>& list = faces_[face.key()];
    FcPattern* pattern = FcPatternCreate();
    if (!face.family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.family.c_str()));
    const char* generic = face.font_class == FontClass::Serif ? "serif"
                          : face.font_class == FontClass::Typewriter ? "monospace" : "sans-serif";
    // Added after the movie's own family, the generic one ranks below it and serves when that
    // family is not installed.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
    FcPatternAddInteger(pattern, FC_WEIGHT, face.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, face.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    // FcTrue trims fonts that add no characters to those sorted before them.
    FcFontSet* set = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
    FcPatternDestroy(pattern);
    // The empty list stays in the cache, so a face whose sort failed is not sorted again until the
    // cache is emptied.
    if (!set) return list;
    sets_.push_back(set);
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* font = set->fonts[i];
      FcChar8* file = nullptr;
      if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
      Candidate c;
      c.file = reinterpret_cast<const char*>(file);
      FcPatternGetInteger(font, FC_INDEX, 0, &c.index);
      FcPatternGetCharSet(font, FC_CHARSET, 0, &c.charset);
      int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
      FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
      FcPatternGetInteger(font, FC_SLANT, 0, &slant);
      // A semibold font counts as bold enough, and an oblique one as italic, so neither is altered
      // a second time.
      c.make_bold = face.bold && weight < FC_WEIGHT_DEMIBOLD;
      c.make_italic = face.italic && slant == FC_SLANT_ROMAN;
      list.push_back(std::move(c));
    }
    return list;
  }

  FT_Face open(Candidate& c) {
    // A file that fails to open is marked, so later lookups pass over it without trying the disk
    // again.
    if (!c.ft && !c.failed && FT_New_Face(library_, c.file.c_str(), c.index, &c.ft) != 0) {
      c.ft = nullptr;
      c.failed = true;
    }
    return c.ft;
  }

  Candidate* font_for(const DeviceFace& face, uint32_t code, FT_Face& ft) {
    for (Candidate& c : candidates(face)) {
      // The charset rules a font out without opening its file. A font that has no charset listed
      // is opened and asked directly.
      if (c.charset && !FcCharSetHasChar(c.charset, code)) continue;
      ft = open(c);
      if (ft && FT_Get_Char_Index(ft, code) != 0) return &c;
    }
    return nullptr;
  }

  FT_Library library_ = nullptr;
  bool usable_ = false;
  std::unordered_map<std::string, std::vector<Candidate>> faces_;
  std::vector<FcFontSet*> sets_;
};

}  // namespace

// The fonts are set up on the first call and kept until exit. Null means that one of the two
// libraries did not start.
DeviceFonts* system_fonts() {
  static NativeFonts fonts;
  return fonts.usable() ? &fonts : nullptr;
}

}  // namespace brelvin::display
#endif
