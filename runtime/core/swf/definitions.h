// Character definitions of a movie, as parsed from their tags. The display
// list instantiates them; nothing here changes after parsing.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/geometry.h"
#include "media/bitmap.h"
#include "render/filter.h"
#include "render/vector_shape.h"
#include "swf/container.h"
#include "swf/sound_parser.h"

namespace brelvin::swf {

enum class DefKind : uint8_t { Shape, MorphShape, Bitmap, Font, Text, EditText, Button, Sprite, Sound, Video, BinaryData };

struct Definition {
  explicit Definition(DefKind k) : kind(k) {}
  virtual ~Definition() = default;
  DefKind kind;
  uint16_t id = 0;
};

struct ShapeDef : Definition {
  ShapeDef() : Definition(DefKind::Shape) {}
  Rect bounds;
  render::VectorShape shape;
};

// Start and end shapes with matching verbs; a ratio picks a shape between.
struct MorphShapeDef : Definition {
  MorphShapeDef() : Definition(DefKind::MorphShape) {}
  Rect start_bounds, end_bounds;
  render::VectorShape start, end;
};

struct BitmapDef : Definition {
  BitmapDef() : Definition(DefKind::Bitmap) {}
  std::shared_ptr<const media::Bitmap> bitmap;  // empty when it could not be decoded
  std::string decode_error;
};

struct Glyph {
  render::Path path;  // font units (em square of em_size)
  uint16_t code = 0;  // character code (UCS-2 for wide fonts)
  float advance = 0;  // font units
};

struct FontDef : Definition {
  FontDef() : Definition(DefKind::Font) {}
  std::string name;
  bool bold = false, italic = false, has_layout = false;
  float em_size = 1024;  // 20480 for DefineFont3
  float ascent = 0, descent = 0, leading = 0;
  std::vector<Glyph> glyphs;
  std::map<uint32_t, float> kerning;  // (left << 16 | right) code pair → adjustment
  int glyph_for_code(uint16_t code) const;
};

struct TextGlyph {
  uint32_t index = 0;
  int32_t advance = 0;  // twips
};

struct TextRun {
  uint16_t font_id = 0;
  float height = 0;  // twips
  Rgba color;
  float x = 0, y = 0;  // twips, text space
  std::vector<TextGlyph> glyphs;
};

struct TextDef : Definition {
  TextDef() : Definition(DefKind::Text) {}
  Rect bounds;
  Matrix matrix;
  std::vector<TextRun> runs;
};

enum class TextAlign : uint8_t { Left, Right, Center, Justify };

struct EditTextDef : Definition {
  EditTextDef() : Definition(DefKind::EditText) {}
  Rect bounds;
  bool word_wrap = false, multiline = false, password = false, read_only = false, auto_size = false,
       no_select = false, border = false, html = false, use_outlines = false;
  uint16_t font_id = 0;  // 0: device font
  std::string font_class;
  float height = 240;  // twips
  Rgba color{0, 0, 0, 255};
  uint16_t max_length = 0;
  TextAlign align = TextAlign::Left;
  float left_margin = 0, right_margin = 0, indent = 0, leading = 0;
  std::string variable_name;
  std::string initial_text;
};

enum class BlendMode : uint8_t {
  Normal = 0, Layer = 2, Multiply, Screen, Lighten, Darken, Difference, Add, Subtract, Invert, Alpha, Erase,
  Overlay, Hardlight
};

using render::Filter;
using render::FilterStop;

struct ButtonRecord {
  bool up = false, over = false, down = false, hit = false;
  uint16_t character_id = 0;
  uint16_t depth = 0;
  Matrix matrix;
  ColorTransform cxform;
  BlendMode blend = BlendMode::Normal;
  std::vector<Filter> filters;
};

// Condition bits of a button action for a transition (the format's layout).
enum ButtonCondition : uint16_t {
  kIdleToOverUp = 1 << 0,
  kOverUpToIdle = 1 << 1,
  kOverUpToOverDown = 1 << 2,
  kOverDownToOverUp = 1 << 3,
  kOverDownToOutDown = 1 << 4,
  kOutDownToOverDown = 1 << 5,
  kOutDownToIdle = 1 << 6,
  kIdleToOverDown = 1 << 7,
  kOverDownToIdle = 1 << 8,
};

struct ButtonAction {
  uint16_t conditions = 0;  // the format's condition bits (bit 0 idle→over-up … key code in bits 9-15)
  ByteSpan actions;
};

struct ButtonDef : Definition {
  ButtonDef() : Definition(DefKind::Button) {}
  bool track_as_menu = false;
  std::vector<ButtonRecord> records;
  std::vector<ButtonAction> actions;
  uint16_t sounds[4] = {};  // over-up→idle, idle→over-up, over-up→over-down, over-down→over-up
  SoundInfo sound_infos[4];
  ColorTransform cxform;
};

// An onClipEvent record of PlaceObject2/3 (ActionScript 1/2 only).
struct ClipAction {
  uint32_t events = 0;  // the format's clip event flag bits
  uint8_t key_code = 0;
  ByteSpan actions;
};

// The control tags of one frame, in file order.
struct Frame {
  std::vector<Tag> tags;
};

struct Scene {
  std::string name;
  uint32_t first_frame = 0;  // counted from 0
};

struct Timeline {
  uint16_t declared_frames = 0;
  std::vector<Frame> frames;
  std::vector<std::pair<std::string, uint32_t>> labels;  // name, frame counted from 0
  std::vector<Scene> scenes;
  int frame_for_label(std::string_view name) const;  // -1 when absent; case-insensitive
};

struct SpriteDef : Definition {
  SpriteDef() : Definition(DefKind::Sprite) {}
  Timeline timeline;
};

struct SoundDef : Definition {
  SoundDef() : Definition(DefKind::Sound) {}
  uint8_t format = 0, rate = 0;
  bool sixteen_bit = false, stereo = false;
  uint32_t sample_count = 0;
  uint32_t seek_samples = 0;  // MP3: encoder delay to drop from the start
  ByteSpan data;
};

struct BinaryDataDef : Definition {
  BinaryDataDef() : Definition(DefKind::BinaryData) {}
  ByteSpan data;
};

struct VideoStreamDef : Definition {
  VideoStreamDef() : Definition(DefKind::Video) {}
  uint16_t frame_count = 0, width = 0, height = 0;
  uint8_t deblocking = 0, codec = 0;
  bool smoothing = false;
  // The VideoFrame packets of the stream wherever they sit in the movie,
  // indexed by their frame number (empty where a number never appears).
  std::vector<ByteSpan> frames;
};

}  // namespace brelvin::swf
