/*
 * Reads song details from the two tag formats an MP3 file can carry and finds where the audio
 * between them lies. read_id3 first takes the whole file as sound, then read_v2 moves the start
 * past a leading tag and read_v1 moves the end before a trailing one. The order matters: an id
 * already stored is left alone, so the leading tag wins, and read_v1 needs the moved start to tell
 * whether 128 bytes are left. Text is converted to UTF-8 as it is stored.
 */
#include "media/id3.h"

#include <algorithm>

namespace brelvin::media {

const Id3Name kId3Names[7] = {
    {"songName", "TIT2"}, {"artist", "TPE1"}, {"album", "TALB"}, {"year", "TYER"},
    {"comment", "COMM"}, {"genre", "TCON"}, {"track", "TRCK"},
};

namespace {

// Version 2.2 frames have three-letter ids; these are the ones scripts read.
const std::pair<const char*, const char*> kShortIds[] = {
    {"TT2", "TIT2"}, {"TP1", "TPE1"}, {"TAL", "TALB"}, {"TYE", "TYER"}, {"COM", "COMM"}, {"TCO", "TCON"}, {"TRK", "TRCK"},
};

// Each byte gives seven bits and its top bit is ignored, so 00 00 02 01 is 2 * 128 + 1 = 257.
uint32_t syncsafe(const uint8_t* p) { return uint32_t(p[0] & 0x7f) << 21 | uint32_t(p[1] & 0x7f) << 14 | uint32_t(p[2] & 0x7f) << 7 | (p[3] & 0x7f); }
uint32_t big_endian(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xc0 | c >> 6);
    out += char(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += char(0xe0 | c >> 12);
    out += char(0x80 | (c >> 6 & 0x3f));
    out += char(0x80 | (c & 0x3f));
  } else {
    out += char(0xf0 | c >> 18);
    out += char(0x80 | (c >> 12 & 0x3f));
    out += char(0x80 | (c >> 6 & 0x3f));
    out += char(0x80 | (c & 0x3f));
  }
}

// Text in one of the four ID3 encodings, up to its terminator; `used` is the
// bytes read, the terminator included.
std::string decode_text(uint8_t encoding, const uint8_t* p, size_t n, size_t& used) {
  std::string out;
  if (encoding == 1 || encoding == 2) {
    bool big = encoding == 2;
    size_t i = 0;
    // A byte order mark is skipped and its first byte picks the order; without one, encoding 1 is
    // read as little-endian.
    if (encoding == 1 && n >= 2 && (p[0] == 0xfe || p[0] == 0xff) && p[0] != p[1]) {
      big = p[0] == 0xfe;
      i = 2;
    }
    uint32_t high = 0;
    for (; i + 1 < n; i += 2) {
      uint32_t u = big ? uint32_t(p[i] << 8 | p[i + 1]) : uint32_t(p[i + 1] << 8 | p[i]);
      if (u == 0) {
        i += 2;
        break;
      }
      if (u >= 0xd800 && u < 0xdc00) {
        high = u;
        continue;
      }
      // A pair is joined only when a high half is held: D83D then DE00 gives 0x10000 + 0xF400 +
      // 0x200 = 0x1F600.
      if (u >= 0xdc00 && u < 0xe000 && high) u = 0x10000 + ((high - 0xd800) << 10) + (u - 0xdc00);
      high = 0;
      append_utf8(out, u);
    }
    used = std::min(i, n);
    return out;
  }
  size_t i = 0;
  for (; i < n && p[i]; ++i) {
    if (encoding == 3) out += char(p[i]);
    else append_utf8(out, p[i]);  // ISO-8859-1
  }
  used = std::min(i + 1, n);
  return out;
}

void add_frame(Id3Tags& tags, std::string id, const uint8_t* p, size_t n) {
  // Ids are brought to one form before the test below, so that find catches a duplicate stored
  // under another version's id.
  for (auto [short_id, long_id] : kShortIds)
    if (id == short_id) id = long_id;
  if (id == "TDRC") id = "TYER";
  if (n < 1 || (id[0] != 'T' && id != "COMM") || id == "TXXX" || tags.find(id)) return;
  uint8_t encoding = p[0];
  size_t at = 1, used = 0;
  if (id == "COMM") {
    if (n < 4) return;
    at = 4;  // the language
    // Decoded only for `used`, which counts the terminator and so moves `at` to the first byte of
    // the comment itself.
    decode_text(encoding, p + at, n - at, used);  // the short description
    at += used;
  }
  if (at > n) return;
  tags.frames.emplace_back(id, decode_text(encoding, p + at, n - at, used));
}

void read_v2(ByteSpan file, Id3Tags& tags) {
  const uint8_t* d = file.data;
  if (file.size < 10 || d[0] != 'I' || d[1] != 'D' || d[2] != '3' || d[3] < 2 || d[3] > 4) return;
  const int version = d[3];
  // The stored size leaves out the ten-byte header and, when flagged, the ten-byte footer; a size
  // beyond the file is cut to it.
  const size_t end = std::min<size_t>(file.size, 10 + size_t(syncsafe(d + 6)) + (d[5] & 0x10 ? 10 : 0));
  tags.sound_begin = end;
  size_t at = 10;
  if (d[5] & 0x40 && version >= 3 && at + 4 <= end)  // an extended header
    at += version == 4 ? syncsafe(d + at) : 4 + big_endian(d + at, 4);
  const size_t id_size = version == 2 ? 3 : 4, head = version == 2 ? 6 : 10;
  while (at + head <= end && d[at]) {
    std::string id(reinterpret_cast<const char*>(d + at), id_size);
    size_t size = version == 2 ? big_endian(d + at + 3, 3) : version == 4 ? syncsafe(d + at + 4) : big_endian(d + at + 4, 4);
    at += head;
    // The loop condition keeps `at` within `end`, so this subtraction cannot wrap.
    if (size > end - at) break;
    add_frame(tags, id, d + at, size);
    at += size;
  }
}

void read_v1(ByteSpan file, Id3Tags& tags) {
  // Without 128 bytes after the leading tag, the trailing block would overlap it.
  if (file.size < tags.sound_begin + 128) return;
  const uint8_t* t = file.data + file.size - 128;
  if (t[0] != 'T' || t[1] != 'A' || t[2] != 'G') return;
  tags.sound_end = file.size - 128;
  auto field = [&](const char* id, size_t offset, size_t size) {
    size_t n = 0;
    while (n < size && t[offset + n]) ++n;
    while (n && t[offset + n - 1] == ' ') --n;
    if (!n || tags.find(id)) return;
    std::string text;
    for (size_t i = 0; i < n; ++i) append_utf8(text, t[offset + i]);  // ISO-8859-1
    tags.frames.emplace_back(id, std::move(text));
  };
  field("TIT2", 3, 30);
  field("TPE1", 33, 30);
  field("TALB", 63, 30);
  field("TYER", 93, 4);
  // A zero followed by a nonzero last byte marks a track number, and the comment then has 28 bytes
  // instead of 30.
  bool has_track = t[125] == 0 && t[126] != 0;
  field("COMM", 97, has_track ? 28 : 30);
  if (has_track && !tags.find("TRCK")) tags.frames.emplace_back("TRCK", std::to_string(t[126]));
}

}  // namespace

const std::string* Id3Tags::find(const std::string& id) const {
  for (const auto& [frame, text] : frames)
    if (frame == id) return &text;
  return nullptr;
}

Id3Tags read_id3(ByteSpan file) {
  Id3Tags tags;
  tags.sound_end = file.size;
  read_v2(file, tags);
  read_v1(file, tags);
  return tags;
}

}  // namespace brelvin::media
