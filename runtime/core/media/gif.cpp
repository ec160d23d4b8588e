/*
 * Decodes the first image of a GIF into an RGBA bitmap as large as the logical screen. decode_gif
 * reads the screen header and global colours, passes over extensions while noting a transparent
 * index, then joins the image's data blocks. lzw_decode expands them to colour indexes, which are
 * looked up in the local or global table and placed on the screen. Pixels the image does not cover
 * stay zero, and later images are not read.
 */
#include "media/gif.h"

#include <cstring>
#include <vector>

#include "base/reader.h"

namespace brelvin::media {
namespace {

// LZW with variable code width, as GIF packs it (low bits first).
bool lzw_decode(const std::vector<uint8_t>& in, int min_size, size_t count, std::vector<uint8_t>& out) {
  if (min_size < 2 || min_size > 8) return false;
  // Codes below clear stand for themselves; new strings start after end. With min_size 2, clear is
  // 4, end is 5, the first new code is 6 and codes start 3 bits wide.
  const int clear = 1 << min_size, end = clear + 1;
  std::vector<uint16_t> prefix(4096);
  std::vector<uint8_t> suffix(4096), stack;
  std::vector<uint8_t> first(4096);
  int width = min_size + 1, next = end + 1, prev = -1;
  uint32_t bits = 0;
  int nbits = 0;
  size_t pos = 0;
  for (int i = 0; i < clear; ++i) suffix[size_t(i)] = first[size_t(i)] = uint8_t(i);
  while (out.size() < count) {
    while (nbits < width) {
      // Input that runs out early still counts as success if it gave at least one index; the
      // caller pads the rest.
      if (pos >= in.size()) return !out.empty();
      bits |= uint32_t(in[pos++]) << nbits;
      nbits += 8;
    }
    int code = int(bits & ((1u << width) - 1));
    bits >>= width;
    nbits -= width;
    if (code == clear) {
      width = min_size + 1, next = end + 1, prev = -1;
      continue;
    }
    if (code == end) break;
    int c = code;
    stack.clear();
    if (code >= next) {  // the code being defined: previous string plus its first byte
      if (prev < 0 || code > next) return !out.empty();
      stack.push_back(first[size_t(prev)]);
      c = prev;
    }
    // Following the prefixes yields the string last byte first, so it is stacked and written out
    // in reverse. c ends as the string's first byte, which the new table entry below needs.
    while (c >= clear) {
      stack.push_back(suffix[size_t(c)]);
      c = prefix[size_t(c)];
      if (stack.size() > 4096) return false;
    }
    stack.push_back(uint8_t(c));
    for (size_t i = stack.size(); i-- > 0 && out.size() < count;) out.push_back(stack[i]);
    // The new entry is the previous string plus this one's first byte. Once 4096 entries exist,
    // the table stays as it is until a clear code.
    if (prev >= 0 && next < 4096) {
      prefix[size_t(next)] = uint16_t(prev);
      suffix[size_t(next)] = uint8_t(c);
      first[size_t(next)] = first[size_t(prev)];
      ++next;
      // Codes widen as soon as the next free one no longer fits: at next 8, from 3 to 4 bits.
      if (next == (1 << width) && width < 12) ++width;
    }
    prev = code;
  }
  return true;
}

}  // namespace

bool is_gif(ByteSpan d) { return d.size >= 6 && (std::memcmp(d.data, "GIF87a", 6) == 0 || std::memcmp(d.data, "GIF89a", 6) == 0); }

PictureResult decode_gif(ByteSpan d) {
  if (!is_gif(d)) return {nullptr, "GIF: bad signature"};
  Reader r(d.sub(6, d.size));
  uint32_t sw = r.u16(), sh = r.u16();
  uint8_t flags = r.u8();
  r.u8();  // background index
  r.u8();  // aspect
  uint8_t global[256][3] = {};
  int global_size = 0;
  if (flags & 0x80) {
    // The low three bits give the table size: 0 means 2 colours, 7 means 256.
    global_size = 2 << (flags & 7);
    for (int i = 0; i < global_size; ++i) {
      global[i][0] = r.u8(), global[i][1] = r.u8(), global[i][2] = r.u8();
    }
  }
  if (!r.ok() || sw == 0 || sh == 0 || uint64_t(sw) * sh > Bitmap::kMaxPixels) return {nullptr, "GIF: bad header"};
  int transparent = -1;
  while (r.ok()) {
    uint8_t kind = r.u8();
    if (kind == 0x21) {  // extension
      uint8_t label = r.u8();
      // Length-prefixed blocks, ended by a zero length; reading them through skips extensions of
      // other kinds too.
      for (uint8_t n = r.u8(); n && r.ok(); n = r.u8()) {
        ByteSpan block = r.bytes(n);
        if (label == 0xf9 && block.size >= 4 && (block[0] & 1)) transparent = block[3];
      }
      continue;
    }
    if (kind != 0x2c) break;  // trailer or damage
    uint32_t x0 = r.u16(), y0 = r.u16(), w = r.u16(), h = r.u16();
    uint8_t f = r.u8();
    uint8_t local[256][3];
    const uint8_t(*table)[3] = global;
    int table_size = global_size;
    if (f & 0x80) {
      table_size = 2 << (f & 7);
      for (int i = 0; i < table_size; ++i) local[i][0] = r.u8(), local[i][1] = r.u8(), local[i][2] = r.u8();
      table = local;
    }
    int min_size = r.u8();
    std::vector<uint8_t> data;
    for (uint8_t n = r.u8(); n && r.ok(); n = r.u8()) {
      ByteSpan b = r.bytes(n);
      data.insert(data.end(), b.begin(), b.end());
    }
    if (uint64_t(w) * h > Bitmap::kMaxPixels) return {nullptr, "GIF: image too large"};
    std::vector<uint8_t> indexes;
    if (!lzw_decode(data, min_size, size_t(w) * h, indexes)) return {nullptr, "GIF: damaged image data"};
    // Indexes missing from short data become transparent, or colour 0 when no transparent index
    // was set.
    indexes.resize(size_t(w) * h, uint8_t(transparent >= 0 ? transparent : 0));
    auto bmp = std::make_shared<Bitmap>(int(sw), int(sh));
    std::memset(bmp->data(), 0, size_t(sw) * sh * 4);
    // Interlaced rows come in four passes.
    std::vector<uint32_t> rows;
    if (f & 0x40) {
      // Maps stored order to screen rows: for h = 10 it is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
      for (uint32_t y = 0; y < h; y += 8) rows.push_back(y);
      for (uint32_t y = 4; y < h; y += 8) rows.push_back(y);
      for (uint32_t y = 2; y < h; y += 4) rows.push_back(y);
      for (uint32_t y = 1; y < h; y += 2) rows.push_back(y);
    } else {
      for (uint32_t y = 0; y < h; ++y) rows.push_back(y);
    }
    for (uint32_t i = 0; i < h; ++i) {
      uint32_t y = y0 + rows[i];
      // Parts of the image beyond the screen's edges are clipped.
      if (y >= sh) continue;
      for (uint32_t x = 0; x < w && x0 + x < sw; ++x) {
        int k = indexes[size_t(i) * w + x];
        if (k == transparent || k >= table_size) continue;
        uint8_t* px = bmp->row(int(y)) + size_t(x0 + x) * 4;
        px[0] = table[k][0], px[1] = table[k][1], px[2] = table[k][2], px[3] = 255;
      }
    }
    return {bmp, {}};
  }
  return {nullptr, "GIF: no image"};
}

}  // namespace brelvin::media
