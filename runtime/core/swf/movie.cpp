/*
 * Builds a movie from a file: the container is opened, then one pass over the tags fills the
 * dictionary, the root timeline and the movie-wide settings. Tags that act on a frame are kept
 * with that frame, while definitions are parsed at once, so a tag that looks up a character finds
 * only those defined before it. Damage the parsers report becomes a warning and the pass goes on;
 * only a container that cannot be opened fails the load. Stored spans point into the container's
 * body, which therefore has to be in its final place before reading starts.
 */
#include "swf/movie.h"

#include "swf/bitmap_parser.h"
#include "swf/button_parser.h"
#include "swf/font_text_parser.h"
#include "swf/records.h"
#include "swf/shape_parser.h"
#include "swf/tag_codes.h"

namespace brelvin::swf {
namespace {

// Tags that belong to a frame and run when it is entered.
bool is_control_tag(TagCode c) {
  // A tag listed here is stored with its frame and never reaches definition(), so adding or
  // removing a case also changes which code handles it.
  switch (c) {
    case TagCode::PlaceObject:
    case TagCode::PlaceObject2:
    case TagCode::PlaceObject3:
    case TagCode::RemoveObject:
    case TagCode::RemoveObject2:
    case TagCode::DoAction:
    case TagCode::DoInitAction:
    case TagCode::StartSound:
    case TagCode::StartSound2:
    case TagCode::SoundStreamHead:
    case TagCode::SoundStreamHead2:
    case TagCode::SoundStreamBlock:
    case TagCode::DoABC:
    case TagCode::DoABCOld:
    case TagCode::SymbolClass:
    case TagCode::VideoFrame:
    case TagCode::FrameLabel:
      return true;
    default:
      return false;
  }
}

// Holds the state of a single load: the bitmap total, the video streams met so far and whether the
// full dictionary was reported. It keeps a reference to the movie, so it must not outlive it.
class Loader {
 public:
  explicit Loader(Movie& m) : movie_(m) {}

  // Collects control tags into the current frame until ShowFrame closes it. Sprites come through
  // here with root false, which leaves definitions, scene data and symbol classes inside their
  // stream unread, while labels and video frames are still handled.
  void read_timeline(ByteSpan stream, Timeline& tl, bool root) {
    TagReader tags(stream);
    Tag tag;
    Frame frame;
    while (tags.next(tag)) {
      auto code = TagCode(tag.code);
      if (code == TagCode::ShowFrame) {
        tl.frames.push_back(std::move(frame));
        // The frame was just moved from, so it is reset before it collects more tags.
        frame = {};
        continue;
      }
      if (code == TagCode::FrameLabel) {
        Reader r(tag.body);
        std::string_view name = r.string();
        // The label belongs to the frame still being built, whose zero-based index is the number
        // of finished ones: after two ShowFrame tags it is 2.
        if (r.ok()) tl.labels.emplace_back(std::string(name), uint32_t(tl.frames.size()));
      }
      if (code == TagCode::DefineSceneAndFrameLabelData && root) read_scenes(tag, tl);
      // The payload is indexed now, and the tag also stays in its frame below, so playback can
      // tell when the picture is due.
      if (code == TagCode::VideoFrame) index_video_frame(tag);
      if (is_control_tag(code)) {
        frame.tags.push_back(tag);
        if (code == TagCode::SymbolClass && root) read_symbol_classes(tag);
      } else if (root) {
        definition(tag);
      }
    }
    if (!tags.error().empty()) movie_.warnings.push_back(tags.error());
    // Tags after the last ShowFrame form a final frame, and a stream without frames gets an empty
    // one, so a timeline has at least one frame.
    if (!frame.tags.empty() || tl.frames.empty()) tl.frames.push_back(std::move(frame));
  }

 private:
  // Files a payload under its stream and frame number. The stream is shared with the dictionary,
  // so the entry shows up there too. Frames of a stream not defined yet are dropped.
  void index_video_frame(const Tag& tag) {
    Reader r(tag.body);
    uint16_t stream = r.u16();
    uint16_t number = r.u16();
    auto it = videos_.find(stream);
    if (!r.ok() || it == videos_.end()) return;
    std::vector<ByteSpan>& frames = it->second->frames;
    // Numbers may skip or come out of order, so the list grows to fit: frame 5 in an empty list
    // makes six entries, the first five left at their default. The 16-bit number keeps the list at
    // 65536 entries or fewer.
    if (frames.size() <= number) frames.resize(size_t(number) + 1);
    frames[number] = r.rest();
  }

  template <typename T>
  void add(std::shared_ptr<T> def, uint16_t id) {
    // The id is set here because the dictionary holds its definitions as const.
    def->id = id;
    if (movie_.dictionary.size() >= kMaxDefinitions) {
      // Reported once, so a long file cannot flood the warnings.
      if (!warned_full_) movie_.warnings.push_back("too many definitions; the rest are ignored");
      warned_full_ = true;
      return;
    }
    // A repeated id replaces the earlier definition.
    movie_.dictionary[id] = std::move(def);
  }

  // Finds a font that a later tag has to amend. The kind is checked before the downcast, and
  // removing const is valid because the definitions are created as non-const objects in
  // definition().
  FontDef* font(uint16_t id) {
    auto it = movie_.dictionary.find(id);
    if (it == movie_.dictionary.end() || it->second->kind != DefKind::Font) return nullptr;
    return const_cast<FontDef*>(static_cast<const FontDef*>(it->second.get()));
  }
  ButtonDef* button(uint16_t id) {
    auto it = movie_.dictionary.find(id);
    if (it == movie_.dictionary.end() || it->second->kind != DefKind::Button) return nullptr;
    return const_cast<ButtonDef*>(static_cast<const ButtonDef*>(it->second.get()));
  }

  void warn(const Tag& tag, const std::string& what) {
    movie_.warnings.push_back(std::string(tag_name(tag.code)) + " at offset " + std::to_string(tag.offset) + ": " + what);
  }

  // Parses one root-level tag. The character id is read before a parser is called, since parsers
  // start after it. A damaged character is still added after its warning, so later tags can find
  // what was read of it.
  void definition(const Tag& tag) {
    Reader r(tag.body);
    auto code = TagCode(tag.code);
    std::string error;
    switch (code) {
      case TagCode::DefineShape:
      case TagCode::DefineShape2:
      case TagCode::DefineShape3:
      case TagCode::DefineShape4: {
        int version = code == TagCode::DefineShape ? 1 : code == TagCode::DefineShape2 ? 2 : code == TagCode::DefineShape3 ? 3 : 4;
        uint16_t id = r.u16();
        auto def = std::make_shared<ShapeDef>();
        def->bounds = read_rect(r);
        // Version 4 puts these fields between the bounds and the styles; without stepping over
        // them the style count would be misread.
        if (version == 4) {
          read_rect(r);  // edge bounds
          r.u8();        // flags: scaling strokes, winding rule
        }
        // The movie is passed so that bitmap fills can be looked up now, which means a picture
        // must be defined before the shape that uses it.
        if (!parse_shape(r, version, movie_, def->shape, error)) warn(tag, error);
        add(def, id);
        break;
      }
      case TagCode::DefineMorphShape:
      case TagCode::DefineMorphShape2: {
        uint16_t id = r.u16();
        auto def = std::make_shared<MorphShapeDef>();
        if (!parse_morph_shape(r, code == TagCode::DefineMorphShape ? 1 : 2, movie_, *def, error)) warn(tag, error);
        add(def, id);
        break;
      }
      case TagCode::DefineBits:
      case TagCode::DefineBitsJPEG2:
      case TagCode::DefineBitsJPEG3:
      case TagCode::DefineBitsJPEG4:
      case TagCode::DefineBitsLossless:
      case TagCode::DefineBitsLossless2: {
        uint16_t id = r.u16();
        auto def = std::make_shared<BitmapDef>();
        parse_bitmap(tag, r, movie_, *def);
        if (def->bitmap) {
          // All decoded pictures together stay within a budget, so a small
          // file cannot expand into more memory than the page has.
          bitmap_bytes_ += uint64_t(def->bitmap->width()) * uint64_t(def->bitmap->height()) * 4;
          // At four bytes a pixel, eight pictures of 4096 x 4096 fill the budget exactly and a
          // ninth is dropped. The total is not lowered for a dropped picture, so those after it
          // are dropped as well.
          if (bitmap_bytes_ > kMaxBitmapBytes) {
            def->bitmap.reset();
            def->decode_error = "pictures need more memory than a movie may use; this one is left out";
          }
        }
        if (!def->decode_error.empty()) warn(tag, def->decode_error);
        add(def, id);
        break;
      }
      case TagCode::JPEGTables:
        // Only the span is kept, so it depends on the container's body staying alive.
        movie_.jpeg_tables = tag.body;
        break;
      case TagCode::DefineFont: {
        uint16_t id = r.u16();
        auto def = std::make_shared<FontDef>();
        if (!parse_font1(r, *def)) warn(tag, "font cut short");
        add(def, id);
        break;
      }
      case TagCode::DefineFont2:
      case TagCode::DefineFont3: {
        uint16_t id = r.u16();
        auto def = std::make_shared<FontDef>();
        if (!parse_font23(r, code == TagCode::DefineFont3 ? 3 : 2, *def)) warn(tag, "font cut short");
        add(def, id);
        break;
      }
      case TagCode::DefineFontInfo:
      case TagCode::DefineFontInfo2: {
        // An unknown id, or one of another kind, gives null and the tag is passed over without a
        // warning.
        FontDef* f = font(r.u16());
        if (f && !parse_font_info(r, code == TagCode::DefineFontInfo2, *f)) warn(tag, "font info cut short");
        break;
      }
      case TagCode::DefineText:
      case TagCode::DefineText2: {
        uint16_t id = r.u16();
        auto def = std::make_shared<TextDef>();
        if (!parse_text(r, code == TagCode::DefineText ? 1 : 2, *def)) warn(tag, "text cut short");
        add(def, id);
        break;
      }
      case TagCode::DefineEditText: {
        uint16_t id = r.u16();
        auto def = std::make_shared<EditTextDef>();
        if (!parse_edit_text(r, *def)) warn(tag, "edit text cut short");
        add(def, id);
        break;
      }
      case TagCode::DefineButton:
      case TagCode::DefineButton2: {
        uint16_t id = r.u16();
        auto def = std::make_shared<ButtonDef>();
        if (!parse_button(r, code == TagCode::DefineButton ? 1 : 2, *def)) warn(tag, "button cut short");
        add(def, id);
        break;
      }
      case TagCode::DefineButtonCxform:
        // The declaration in the condition skips the tag when no such button was defined earlier.
        if (ButtonDef* b = button(r.u16())) parse_button_cxform(r, *b);
        break;
      case TagCode::DefineButtonSound:
        if (ButtonDef* b = button(r.u16())) parse_button_sound(r, *b);
        break;
      case TagCode::DefineSprite: {
        uint16_t id = r.u16();
        auto def = std::make_shared<SpriteDef>();
        // The declared count is kept apart from the frames found, as the two can differ in a
        // damaged file.
        def->timeline.declared_frames = r.u16();
        // What is left of the tag body is a tag stream of its own, read with root false so that it
        // adds nothing to the dictionary.
        if (++sprite_nesting_ <= 1) read_timeline(r.rest(), def->timeline, false);
        --sprite_nesting_;
        add(def, id);
        break;
      }
      case TagCode::DefineSound: {
        uint16_t id = r.u16();
        auto def = std::make_shared<SoundDef>();
        // These four fields take 4 + 2 + 1 + 1 bits, exactly one byte, so the sample count starts
        // on a byte boundary.
        def->format = uint8_t(r.ub(4));
        def->rate = uint8_t(r.ub(2));
        def->sixteen_bit = r.flag();
        def->stereo = r.flag();
        def->sample_count = r.u32();
        if (def->format == 2) {  // MP3 data opens with its seek samples
          int16_t seek = r.s16();
          // A negative seek becomes 0 instead of wrapping to a huge unsigned number.
          def->seek_samples = seek > 0 ? uint32_t(seek) : 0;
        }
        def->data = r.rest();
        add(def, id);
        break;
      }
      case TagCode::DefineBinaryData: {
        uint16_t id = r.u16();
        // Four bytes lie between the id and the payload; they must be skipped for the data to
        // start in the right place.
        r.u32();
        auto def = std::make_shared<BinaryDataDef>();
        def->data = r.rest();
        add(def, id);
        break;
      }
      case TagCode::DefineVideoStream: {
        uint16_t id = r.u16();
        auto def = std::make_shared<VideoStreamDef>();
        def->frame_count = r.u16();
        def->width = r.u16();
        def->height = r.u16();
        // One byte is shared by four skipped bits, three for deblocking and one for smoothing,
        // which leaves the codec byte aligned.
        r.ub(4);
        def->deblocking = uint8_t(r.ub(3));
        def->smoothing = r.flag();
        def->codec = r.u8();
        // The dictionary's pointer is const, so a mutable one is kept here for index_video_frame
        // to add frames through.
        videos_[id] = def;
        add(def, id);
        break;
      }
      case TagCode::SetBackgroundColor:
        movie_.background = read_rgb(r);
        break;
      case TagCode::FileAttributes: {
        uint8_t f = r.u8();
        movie_.attributes.present = true;
        movie_.attributes.use_direct_blit = f & 0x40;
        movie_.attributes.use_gpu = f & 0x20;
        movie_.attributes.has_metadata = f & 0x10;
        movie_.attributes.actionscript3 = f & 0x08;
        movie_.attributes.use_network = f & 0x01;
        break;
      }
      case TagCode::Metadata:
        movie_.metadata = std::string(r.string());
        break;
      case TagCode::ExportAssets: {
        uint16_t n = r.u16();
        for (uint16_t i = 0; i < n && r.ok(); ++i) {
          ExportEntry e;
          e.id = r.u16();
          e.name = std::string(r.string());
          // Checked after both fields, so an entry cut off in its name is not stored.
          if (r.ok()) movie_.exports.push_back(std::move(e));
        }
        break;
      }
      case TagCode::ImportAssets:
      case TagCode::ImportAssets2: {
        // The address is given once per tag and copied into each entry.
        std::string url(r.string());
        // The second version has two more bytes before the count.
        if (code == TagCode::ImportAssets2) r.u16();
        uint16_t n = r.u16();
        for (uint16_t i = 0; i < n && r.ok(); ++i) {
          ImportEntry e;
          e.url = url;
          e.id = r.u16();
          e.name = std::string(r.string());
          if (r.ok()) movie_.imports.push_back(std::move(e));
        }
        break;
      }
      default:
        break;  // unknown and unneeded tags are skipped
    }
  }

  void read_symbol_classes(const Tag& tag) {
    Reader r(tag.body);
    uint16_t n = r.u16();
    for (uint16_t i = 0; i < n && r.ok(); ++i) {
      uint16_t id = r.u16();
      std::string_view name = r.string();
      // If an id is named twice, the later name wins.
      if (r.ok()) movie_.symbol_classes[id] = std::string(name);
    }
  }

  // Reads two counted lists, scenes and then labels. The labels join those from FrameLabel tags in
  // one list, so a name can occur there twice.
  void read_scenes(const Tag& tag, Timeline& tl) {
    Reader r(tag.body);
    uint32_t scenes = r.encoded_u32();
    // The count is a 32-bit number from the file, so the loop is held by the data and by a fixed
    // limit.
    for (uint32_t i = 0; i < scenes && r.ok() && i < 65536; ++i) {
      Scene s;
      s.first_frame = r.encoded_u32();
      s.name = std::string(r.string());
      if (r.ok()) tl.scenes.push_back(std::move(s));
    }
    uint32_t labels = r.encoded_u32();
    for (uint32_t i = 0; i < labels && r.ok() && i < 65536; ++i) {
      uint32_t frame = r.encoded_u32();
      std::string name(r.string());
      if (r.ok()) tl.labels.emplace_back(std::move(name), frame);
    }
  }

  static constexpr uint64_t kMaxBitmapBytes = 512ull << 20;
  Movie& movie_;
  uint64_t bitmap_bytes_ = 0;
  int sprite_nesting_ = 0;
  bool warned_full_ = false;
  // Streams defined so far, so their frames can be indexed as they come.
  std::map<uint16_t, std::shared_ptr<VideoStreamDef>> videos_;
};

}  // namespace

// Opens the container, runs the loader over the tags and fills in defaults. A file that was cut
// short still loads, with a warning saying so.
Result<std::shared_ptr<Movie>> load_movie(ByteSpan file) {
  Result<Container> c = open_container(file);
  if (!c.ok()) return Result<std::shared_ptr<Movie>>::failure(c.error());
  auto movie = std::make_shared<Movie>();
  // Moved before the stream span is taken, so the spans kept in the movie point to memory it owns.
  movie->container = std::move(c.value());
  if (!movie->container.truncation.empty()) movie->warnings.push_back(movie->container.truncation);
  const auto& body = movie->container.body;
  ByteSpan stream(body.data() + movie->container.tags_offset, body.size() - movie->container.tags_offset);
  Loader loader(*movie);
  loader.read_timeline(stream, movie->timeline, true);
  movie->timeline.declared_frames = movie->container.header.frame_count;
  // A movie without scene data gets one scene starting at frame 0, so the scene list is not empty
  // after loading.
  if (movie->timeline.scenes.empty()) movie->timeline.scenes.push_back({"Scene 1", 0});
  return movie;
}

}  // namespace brelvin::swf
