// A small SWF writer for test fixtures: bit-packed records, shapes with
// styles, placements, sprites, bitmaps, morphs, fonts and text. Not shipped.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/geometry.h"

namespace brelvin::test {

class BitWriter {
 public:
  void ub(uint32_t v, int n);
  void sb(int32_t v, int n);
  void fb(double v, int n) { sb(int32_t(v * 65536), n); }
  void align();
  void u8(uint32_t v);
  void u16(uint32_t v);
  void u32(uint32_t v);
  void string(const std::string& s);
  void bytes(const std::vector<uint8_t>& b);
  void rect(int x0, int x1, int y0, int y1);  // twips
  void matrix(const Matrix& m);
  void cxform(const ColorTransform& c, bool alpha);
  void rgb(Rgba c);
  void rgba(Rgba c);
  std::vector<uint8_t> take();

  static int bits_signed(int32_t v);
  static int bits_unsigned(uint32_t v);

 private:
  std::vector<uint8_t> out_;
  uint32_t acc_ = 0;
  int n_ = 0;
};

struct FillStyle {
  enum Kind : uint8_t { Solid = 0x00, Linear = 0x10, Radial = 0x12, Focal = 0x13, BitmapRepeat = 0x40,
                        BitmapClip = 0x41, BitmapRepeatHard = 0x42, BitmapClipHard = 0x43 };
  Kind kind = Solid;
  Rgba color;
  Matrix matrix;
  std::vector<std::pair<uint8_t, Rgba>> stops;
  int spread = 0, interpolation = 0;
  double focal = 0;
  uint16_t bitmap_id = 0;
};

struct LineStyle {
  uint16_t width = 20;  // twips
  Rgba color;
  int start_cap = 0, end_cap = 0, join = 0;  // round / none / square; round / bevel / miter
  double miter = 3;
  bool no_hscale = false, no_vscale = false;
};

// Shape records in absolute twips; the writer makes the deltas.
class ShapeBuilder {
 public:
  std::vector<FillStyle> fills;
  std::vector<LineStyle> lines;
  // Style indexes count from 1; 0 means none.
  void style(uint32_t fill0, uint32_t fill1, uint32_t line);
  void move_to(int x, int y);
  void line_to(int x, int y);
  void curve_to(int cx, int cy, int x, int y);
  void rect(int x, int y, int w, int h);  // a closed rectangle with the current styles
  std::vector<uint8_t> encode(int version) const;  // SHAPEWITHSTYLE
  std::vector<uint8_t> encode_records(int fill_bits, int line_bits) const;  // SHAPE records only

 private:
  struct Record {
    enum Op { Style, Move, Line, Curve } op;
    int a = 0, b = 0, c = 0, d = 0;
    uint32_t f0 = 0, f1 = 0, ln = 0;
  };
  std::vector<Record> records_;
  int pen_x_ = 0, pen_y_ = 0;
};

struct Placement {
  uint16_t depth = 1;
  uint16_t character = 0;  // 0: modify what is at depth
  bool has_matrix = false;
  Matrix matrix;
  bool has_cxform = false;
  ColorTransform cxform;
  int ratio = -1;
  std::string name;
  uint16_t clip_depth = 0;
  int blend = -1;  // a blend mode: written as PlaceObject3
  std::vector<std::vector<uint8_t>> filters;  // FILTER records (filter_bytes): written as PlaceObject3
  int cache_as_bitmap = -1;
};

// One FILTER record. Sizes and distances in pixels, angles in radians;
// flags as the format packs them.
struct FilterSpec {
  int type = 1;  // 0 drop shadow, 1 blur, 2 glow, 3 bevel, 4 gradient glow, 5 convolution, 6 colour matrix, 7 gradient bevel
  double blur_x = 4, blur_y = 4, angle = 0, distance = 0, strength = 1;
  int passes = 1;
  bool inner = false, knockout = false, composite_source = true, on_top = false;
  Rgba color{0, 0, 0, 255}, highlight{255, 255, 255, 255};
  std::vector<std::pair<uint8_t, Rgba>> stops;
  std::vector<float> matrix;  // colour matrix (20) or convolution kernel
  int matrix_x = 0, matrix_y = 0;
  float divisor = 1, bias = 0;
  bool clamp = true, preserve_alpha = true;
  Rgba default_color{0, 0, 0, 0};
};
std::vector<uint8_t> filter_bytes(const FilterSpec& f);

// SOUNDINFO of StartSound and button sounds; -1 leaves a field out.
struct SoundStart {
  bool sync_stop = false, no_multiple = false;
  int loops = -1;
  int64_t in_point = -1, out_point = -1;
  struct Level {
    uint32_t position;  // 44.1 kHz samples
    uint16_t left, right;
  };
  std::vector<Level> envelope;
  void encode(BitWriter& w) const;
};

class SwfWriter {
 public:
  SwfWriter(int version, int width_px, int height_px, double fps);
  void tag(uint16_t code, const std::vector<uint8_t>& body);
  void background(Rgba c);
  void file_attributes(bool as3);
  void define_shape(uint16_t id, int version, const ShapeBuilder& shape, int x0, int x1, int y0, int y1);
  void define_morph(uint16_t id, const ShapeBuilder& start, const ShapeBuilder& end, int x0, int x1, int y0, int y1);
  // Pixels straight RGBA, written as DefineBitsLossless2 format 5.
  void define_bitmap(uint16_t id, int w, int h, const std::vector<uint8_t>& rgba);
  void place(const Placement& p);
  void remove(uint16_t depth);
  void label(const std::string& name);
  void show_frame();
  // A sprite from tags written into another writer's stream.
  void define_sprite(uint16_t id, const SwfWriter& frames, uint16_t frame_count);
  // A font of square-ish glyphs given as closed polygons (1024 em), codes
  // in glyph order; DefineFont2 with layout.
  void define_font(uint16_t id, const std::vector<std::vector<std::pair<int, int>>>& glyphs,
                   const std::vector<uint16_t>& codes, const std::vector<int>& advances);
  // A font without glyphs (DefineFont2): text in it is device text.
  void define_device_font(uint16_t id, const std::string& name, bool bold, bool italic);
  // A field (DefineEditText) from (0, 0) to (x1, y1) twips in a font by id
  // (0: none, device text in the field's default format), `height` twips
  // tall text; read-only unless `input`; max_length 0: unbounded.
  void define_field(uint16_t id, int x1, int y1, uint16_t font, int height, Rgba color, const std::string& text,
                    bool input, bool multiline, bool border, uint16_t max_length = 0);
  // DefineText with one run: glyph indexes and advances in twips.
  void define_text(uint16_t id, uint16_t font, int height, Rgba color, int x, int y,
                   const std::vector<std::pair<uint32_t, int>>& glyphs, int x0, int x1, int y0, int y1);
  void do_action(const std::vector<uint8_t>& actions);
  // Sounds: codec number and rate code (0-3: 5.5, 11, 22, 44 kHz) as the
  // format packs them.
  void define_sound(uint16_t id, int codec, int rate_code, bool sixteen_bit, bool stereo, uint32_t sample_count,
                    const std::vector<uint8_t>& data);
  void start_sound(uint16_t id, const SoundStart& info);
  void stream_head(int codec, int rate_code, bool sixteen_bit, bool stereo, uint16_t samples_per_block);
  void stream_block(const std::vector<uint8_t>& data);

  const std::vector<uint8_t>& stream() const { return stream_; }
  // 'F' plain, 'C' zlib; frame count as given (or counted ShowFrames).
  std::vector<uint8_t> finish(char signature = 'F', int frame_count = -1);

 private:
  int version_, width_, height_;
  double fps_;
  int frames_ = 0;
  std::vector<uint8_t> stream_;
};

}  // namespace brelvin::test
