// swf-info FILE: the header, the tag list and the definitions of a movie.
#include <cstdio>
#include <string>

#include "file_bytes.h"
#include "swf/movie.h"
#include "swf/tag_codes.h"

using namespace brelvin;

namespace {

// The switch has no default, so a compiler that checks enum switches can point out a kind added
// later; a value outside the enumerators ends at "?".
const char* kind_name(swf::DefKind k) {
  switch (k) {
    case swf::DefKind::Shape: return "shape";
    case swf::DefKind::MorphShape: return "morph shape";
    case swf::DefKind::Bitmap: return "bitmap";
    case swf::DefKind::Font: return "font";
    case swf::DefKind::Text: return "text";
    case swf::DefKind::EditText: return "edit text";
    case swf::DefKind::Button: return "button";
    case swf::DefKind::Sprite: return "sprite";
    case swf::DefKind::Sound: return "sound";
    case swf::DefKind::Video: return "video";
    case swf::DefKind::BinaryData: return "binary data";
  }
  return "?";
}

// Prints one line per tag and calls itself for the tags inside a sprite, four columns further in
// at each level.
void print_tags(ByteSpan stream, int indent) {
  swf::TagReader tags(stream);
  swf::Tag tag;
  while (tags.next(tag)) {
    std::printf("%*s%-28s code %3u  length %zu\n", indent, "", swf::tag_name(tag.code), unsigned(tag.code), tag.body.size);
    // A sprite's body starts with a two-byte id and a two-byte frame count, so its own tags begin
    // at offset 4. A shorter body has nothing to descend into and is only listed.
    if (tag.code == uint16_t(swf::TagCode::DefineSprite) && tag.body.size >= 4)
      print_tags(tag.body.sub(4, tag.body.size), indent + 4);
  }
  // The loop ends the same way at the end of the stream and at damage; only the reader's error
  // tells them apart. Tags read before the damage are already printed.
  if (!tags.error().empty()) std::printf("%*s(damaged: %s)\n", indent, "", tags.error().c_str());
}

// The kind decides which derived type d is cast to. The casts are unchecked, so each case has to
// name the type that carries that kind.
void print_definition(const swf::Definition& d) {
  std::printf("  %5u %-12s", unsigned(d.id), kind_name(d.kind));
  switch (d.kind) {
    case swf::DefKind::Shape:
      std::printf(" %zu layers", static_cast<const swf::ShapeDef&>(d).shape.layers.size());
      break;
    case swf::DefKind::Bitmap: {
      const auto& b = static_cast<const swf::BitmapDef&>(d);
      // A bitmap that could not be decoded still has a definition, with a null picture and the
      // reason in decode_error.
      if (b.bitmap) std::printf(" %dx%d", b.bitmap->width(), b.bitmap->height());
      else std::printf(" (not decoded: %s)", b.decode_error.c_str());
      break;
    }
    case swf::DefKind::Font: {
      const auto& f = static_cast<const swf::FontDef&>(d);
      std::printf(" \"%s\" %zu glyphs%s%s", f.name.c_str(), f.glyphs.size(), f.bold ? " bold" : "", f.italic ? " italic" : "");
      break;
    }
    case swf::DefKind::Sprite:
      std::printf(" %zu frames", static_cast<const swf::SpriteDef&>(d).timeline.frames.size());
      break;
    case swf::DefKind::Button:
      std::printf(" %zu records", static_cast<const swf::ButtonDef&>(d).records.size());
      break;
    case swf::DefKind::Text:
      std::printf(" %zu runs", static_cast<const swf::TextDef&>(d).runs.size());
      break;
    case swf::DefKind::EditText: {
      const auto& e = static_cast<const swf::EditTextDef&>(d);
      // Bounds are in twips, 20 to a pixel, so an x_max of 2400 prints as 120. The text is cut at
      // 40 bytes to keep the entry short.
      std::printf(" (%g,%g)-(%g,%g) px%s var \"%s\" text \"%.40s\"", e.bounds.x_min / 20.0, e.bounds.y_min / 20.0,
                  e.bounds.x_max / 20.0, e.bounds.y_max / 20.0, e.read_only ? " read-only" : " input",
                  e.variable_name.c_str(), e.initial_text.c_str());
      break;
    }
    // Morph shapes, sounds, videos and binary data end up here and show just their id and kind.
    default:
      break;
  }
  std::printf("\n");
}

}  // namespace

// Exit status: 2 for a wrong argument count, 1 when the file cannot be read or parsed, else 0.
// Damage that print_tags meets is printed but leaves the status at 0.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: swf-info FILE\n");
    return 2;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!tools::read_file(argv[1], bytes, error)) {
    std::fprintf(stderr, "swf-info: %s\n", error.c_str());
    return 1;
  }
  // The span points into bytes, which lives until main returns and must not be resized while the
  // movie is in use.
  auto movie = swf::load_movie({bytes.data(), bytes.size()});
  if (!movie.ok()) {
    std::fprintf(stderr, "swf-info: %s: %s\n", argv[1], movie.error().c_str());
    return 1;
  }
  const swf::Movie& m = *movie.value();
  const swf::Header& h = m.header();
  const char* comp = h.compression == swf::Compression::None ? "FWS" : h.compression == swf::Compression::Zlib ? "CWS" : "ZWS";
  std::printf("signature   %s\nversion     %u\nfile length %u\n", comp, unsigned(h.version), h.file_length);
  // Integer division drops part pixels: 11000 twips give 550, and so do 11010. The header's frame
  // count is printed beside the timeline's because a file can declare a number its tags do not
  // bear out.
  std::printf("size        %d x %d px\nframe rate  %g fps\nframes      %u (timeline has %zu)\n",
              (h.frame_size.x_max - h.frame_size.x_min) / 20, (h.frame_size.y_max - h.frame_size.y_min) / 20, h.frame_rate,
              unsigned(h.frame_count), m.timeline.frames.size());
  std::printf("ActionScript %s\nbackground  #%02x%02x%02x\n", m.is_as3() ? "3" : "1/2", m.background.r, m.background.g,
              m.background.b);
  if (!m.metadata.empty()) std::printf("metadata    %.200s\n", m.metadata.c_str());
  std::printf("\ntags:\n");
  const auto& body = m.container.body;
  // Walks the raw tags from the container's body instead of the dictionary, so tags that define
  // nothing are listed too.
  print_tags({body.data() + m.container.tags_offset, body.size() - m.container.tags_offset}, 2);
  std::printf("\ndefinitions (%zu):\n", m.dictionary.size());
  for (const auto& [id, def] : m.dictionary) print_definition(*def);
  // Frames are stored from 0 and printed from 1, so a label on stored frame 0 reads as frame 1;
  // scenes are shifted the same way.
  for (const auto& [name, frame] : m.timeline.labels) std::printf("label  \"%s\" frame %u\n", name.c_str(), frame + 1);
  for (const auto& s : m.timeline.scenes) std::printf("scene  \"%s\" from frame %u\n", s.name.c_str(), s.first_frame + 1);
  for (const auto& e : m.exports) std::printf("export %u as \"%s\"\n", unsigned(e.id), e.name.c_str());
  for (const auto& e : m.imports) std::printf("import \"%s\" as %u from %s\n", e.name.c_str(), unsigned(e.id), e.url.c_str());
  for (const auto& [id, name] : m.symbol_classes) std::printf("class  %u = %s\n", unsigned(id), name.c_str());
  for (const auto& w : m.warnings) std::printf("warning: %s\n", w.c_str());
  return 0;
}
