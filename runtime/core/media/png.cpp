/*
 * Turns a PNG byte stream into a premultiplied RGBA bitmap. decode_png walks the chunks once,
 * collecting header fields, palette and transparency and joining the IDAT parts into one buffer,
 * then inflates that buffer in a single call. Each pass of the result is unfiltered in place,
 * after which put_row scatters its pixels to their final positions. A tRNS chunk is read according
 * to the colour type known so far, so it takes effect only after IHDR. Header values are checked
 * once the chunk walk is over and before sizes are computed from them.
 */
#include "media/png.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/inflate.h"
#include "base/reader.h"

namespace brelvin::media {
namespace {

// Bounds the size arithmetic below: the widest row, 16384 pixels of 64 bits, takes 131072 bytes.
constexpr uint32_t kMaxSide = 16384;

struct Header {
  uint32_t width = 0, height = 0;
  int depth = 0, color = 0, interlace = 0;
  // The last case serves colour type 6; types 1 and 5 would land there too, but decode_png rejects
  // them before it asks for a channel count.
  int channels() const { return color == 0 ? 1 : color == 2 ? 3 : color == 3 ? 1 : color == 4 ? 2 : 4; }
  size_t bits_per_pixel() const { return size_t(channels()) * depth; }
  // Rounds up to whole bytes: 10 pixels of 1 bit give (10 + 7) / 8 = 2. The filter byte in front
  // of each row is not counted, so callers add 1.
  size_t row_bytes(uint32_t w) const { return (w * bits_per_pixel() + 7) / 8; }
};

int paeth(int a, int b, int c) {
  // Picks the neighbour nearest to a + b - c. With a = 10, b = 20, c = 12, p is 18 and the
  // distances are 8, 2 and 6, so b wins. Ties go to a, then b; another order would rebuild
  // different pixels.
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Undoes the row filters of one (sub-)image in place; false on a bad filter.
bool unfilter(uint8_t* data, size_t rows, size_t row_bytes, size_t bpp) {
  // The first row has nothing above it, so its filters see a row of zeros.
  std::vector<uint8_t> zero(row_bytes, 0);
  const uint8_t* prev = zero.data();
  for (size_t y = 0; y < rows; ++y) {
    uint8_t* row = data + y * (row_bytes + 1);
    uint8_t filter = row[0];
    uint8_t* px = row + 1;
    for (size_t i = 0; i < row_bytes; ++i) {
      // Neighbours are taken a whole pixel back, or one byte back for pixels smaller than a byte.
      // Since px is rebuilt from left to right, a and c are already restored values, as the
      // filters require.
      int a = i >= bpp ? px[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      switch (filter) {
        case 0: break;
        case 1: px[i] = uint8_t(px[i] + a); break;
        case 2: px[i] = uint8_t(px[i] + b); break;
        // The sum is formed in int, so 200 + 100 halves to 150 instead of wrapping at 8 bits
        // first.
        case 3: px[i] = uint8_t(px[i] + ((a + b) >> 1)); break;
        case 4: px[i] = uint8_t(px[i] + paeth(a, b, c)); break;
        default: return false;
      }
    }
    // The next row predicts from these restored bytes, so rows must be handled from top to bottom.
    prev = px;
  }
  return true;
}

// Sample n of a row at the header's bit depth, scaled to 8 bits (16-bit
// samples keep their high byte).
int sample(const uint8_t* row, size_t n, int depth) {
  if (depth == 8) return row[n];
  if (depth == 16) return row[n * 2];
  size_t bit = n * size_t(depth);
  // The leftmost sample sits in the highest bits: at depth 2, sample 1 starts at bit 2 and is
  // shifted down by 8 - 2 - 2 = 4.
  int v = (row[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1);
  // Stretches the range so that the largest value becomes 255; a 4-bit 5 becomes 5 * 255 / 15 =
  // 85.
  return v * 255 / ((1 << depth) - 1);
}

// The unscaled value, needed for palette indices and for matching the transparent colour, where a
// 16-bit sample has to agree in both bytes.
int raw_sample(const uint8_t* row, size_t n, int depth) {
  if (depth == 8) return row[n];
  if (depth == 16) return row[n * 2] << 8 | row[n * 2 + 1];
  size_t bit = n * size_t(depth);
  return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1);
}

struct Palette {
  uint8_t rgba[256][4];
  int size = 0;
  // Raw samples are never negative, so -1 means that no colour is transparent.
  int trns_grey = -1, trns_r = -1, trns_g = -1, trns_b = -1;
};

void put_row(const Header& h, const Palette& pal, const uint8_t* row, uint32_t w, Bitmap& out, uint32_t y,
             uint32_t x0, uint32_t dx) {
  for (uint32_t i = 0; i < w; ++i) {
    // Spreads the pixels of a pass over the picture row: with x0 = 4 and dx = 8 they go to columns
    // 4, 12, 20 and so on.
    uint8_t* d = out.row(int(y)) + size_t(x0 + i * dx) * 4;
    int r, g, b, a = 255;
    switch (h.color) {
      case 0:
        r = g = b = sample(row, i, h.depth);
        if (raw_sample(row, i, h.depth) == pal.trns_grey) a = 0;
        break;
      case 2:
        r = sample(row, i * 3, h.depth), g = sample(row, i * 3 + 1, h.depth), b = sample(row, i * 3 + 2, h.depth);
        if (raw_sample(row, i * 3, h.depth) == pal.trns_r && raw_sample(row, i * 3 + 1, h.depth) == pal.trns_g &&
            raw_sample(row, i * 3 + 2, h.depth) == pal.trns_b)
          a = 0;
        break;
      case 3: {
        int k = raw_sample(row, i, h.depth);
        const uint8_t* c = pal.rgba[k & 255];
        // An index at or past pal.size yields a transparent pixel; the mask above keeps the lookup
        // inside the table even for 16-bit values.
        r = c[0], g = c[1], b = c[2], a = k < pal.size ? c[3] : 0;
        break;
      }
      case 4:
        r = g = b = sample(row, i * 2, h.depth), a = sample(row, i * 2 + 1, h.depth);
        break;
      default:
        r = sample(row, i * 4, h.depth), g = sample(row, i * 4 + 1, h.depth), b = sample(row, i * 4 + 2, h.depth),
        a = sample(row, i * 4 + 3, h.depth);
    }
    // Premultiplies: a red of 200 at alpha 128 is stored as 100.
    d[0] = uint8_t(r * a / 255), d[1] = uint8_t(g * a / 255), d[2] = uint8_t(b * a / 255), d[3] = uint8_t(a);
  }
}

}  // namespace

bool is_png(ByteSpan d) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return d.size >= 8 && std::memcmp(d.data, sig, 8) == 0;
}

PictureResult decode_png(ByteSpan d) {
  if (!is_png(d)) return {nullptr, "PNG: bad signature"};
  Header h;
  Palette pal;
  // The colour array has no initialiser, and put_row may read entries that PLTE did not fill.
  std::memset(pal.rgba, 0, sizeof pal.rgba);
  std::vector<uint8_t> idat;
  Reader r(d);
  r.skip(8);
  bool seen_header = false;
  while (r.remaining() >= 8) {
    uint32_t len = r.u32_be();
    ByteSpan type = r.bytes(4);
    // Tested before the chunk is cut out, so a false length ends decoding here.
    if (len > r.remaining()) return {nullptr, "PNG: chunk beyond the data"};
    Reader body = r.sub(len);
    r.skip(std::min<size_t>(4, r.remaining()));  // the CRC, not checked
    if (!std::memcmp(type.data, "IHDR", 4) && len >= 13) {
      h.width = body.u32_be(), h.height = body.u32_be();
      h.depth = body.u8(), h.color = body.u8();
      body.skip(2);  // compression and filter methods: only one of each exists
      h.interlace = body.u8();
      seen_header = true;
    } else if (!std::memcmp(type.data, "PLTE", 4)) {
      pal.size = int(std::min<uint32_t>(len / 3, 256));
      for (int i = 0; i < pal.size; ++i) {
        for (int c = 0; c < 3; ++c) pal.rgba[i][c] = body.u8();
        // Entries start opaque, and a later tRNS chunk lowers the alpha of as many as it lists.
        pal.rgba[i][3] = 255;
      }
    } else if (!std::memcmp(type.data, "tRNS", 4)) {
      if (h.color == 3)
        for (uint32_t i = 0; i < len && i < 256; ++i) pal.rgba[i][3] = body.u8();
      else if (h.color == 0 && len >= 2) pal.trns_grey = body.u16_be();
      else if (h.color == 2 && len >= 6)
        pal.trns_r = body.u16_be(), pal.trns_g = body.u16_be(), pal.trns_b = body.u16_be();
    } else if (!std::memcmp(type.data, "IDAT", 4)) {
      // The zlib stream may be split between IDAT chunks at any byte, so the parts are joined
      // before inflating.
      ByteSpan part = body.rest();
      idat.insert(idat.end(), part.data, part.data + part.size);
    } else if (!std::memcmp(type.data, "IEND", 4)) {
      break;
    }
  }
  if (!seen_header) return {nullptr, "PNG: no header"};
  bool depth_ok = h.depth == 8 || h.depth == 16 || ((h.color == 0 || h.color == 3) && (h.depth == 1 || h.depth == 2 || h.depth == 4));
  if (!depth_ok || h.color == 1 || h.color == 5 || h.color > 6) return {nullptr, "PNG: unsupported colour type or depth"};
  if (h.width == 0 || h.height == 0 || h.width > kMaxSide || h.height > kMaxSide ||
      uint64_t(h.width) * h.height > Bitmap::kMaxPixels)
    return {nullptr, "PNG: picture size out of range"};
  // The filters' pixel distance in bytes: 6 for 16-bit RGB, and 1 for 1-bit grey, where the
  // division gives 0.
  size_t bpp = std::max<size_t>(1, h.bits_per_pixel() / 8);
  // The passes of Adam7 (or one pass of the whole picture).
  struct Pass {
    uint32_t x0, y0, dx, dy;
  };
  static const Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  static const Pass kWhole[1] = {{0, 0, 1, 1}};
  const Pass* passes = h.interlace ? kAdam7 : kWhole;
  int npasses = h.interlace ? 7 : 1;
  size_t expected = 0;
  for (int i = 0; i < npasses; ++i) {
    // Counts the pass columns that fall inside the picture. For width 10, x0 = 4 and dx = 8 this
    // is (10 - 4 + 7) / 8 = 1, column 4 alone.
    uint32_t pw = (h.width - passes[i].x0 + passes[i].dx - 1) / passes[i].dx;
    uint32_t ph = (h.height - passes[i].y0 + passes[i].dy - 1) / passes[i].dy;
    if (h.width > passes[i].x0 && h.height > passes[i].y0) expected += (h.row_bytes(pw) + 1) * ph;
  }
  InflateResult z = zlib_inflate({idat.data(), idat.size()}, expected);
  // A short picture keeps what arrived: the rows begun are completed with
  // zeros, the rows never begun stay transparent (and cost nothing, however
  // large the header says the picture is).
  size_t arrived = z.bytes.size();
  if (arrived < expected) z.bytes.resize(expected, 0);
  auto bmp = std::make_shared<Bitmap>(int(h.width), int(h.height));
  size_t at = 0;
  for (int i = 0; i < npasses; ++i) {
    const Pass& ps = passes[i];
    if (h.width <= ps.x0 || h.height <= ps.y0) continue;
    uint32_t pw = (h.width - ps.x0 + ps.dx - 1) / ps.dx;
    uint32_t ph = (h.height - ps.y0 + ps.dy - 1) / ps.dy;
    size_t rb = h.row_bytes(pw);
    // Must come before the subtraction below, which is unsigned and would wrap once at has passed
    // arrived.
    if (at >= arrived) break;
    // Rounds up to include a partly received row: with rb = 4 and 12 bytes left, (12 + 4) / 5 = 3
    // rows. The cap at ph leaves the remaining bytes to later passes.
    uint32_t begun = uint32_t(std::min<size_t>(ph, (arrived - at + rb) / (rb + 1)));
    if (!unfilter(z.bytes.data() + at, begun, rb, bpp)) return {nullptr, "PNG: bad row filter"};
    for (uint32_t y = 0; y < begun; ++y)
      put_row(h, pal, z.bytes.data() + at + y * (rb + 1) + 1, pw, *bmp, ps.y0 + y * ps.dy, ps.x0, ps.dx);
    // Advances by the full pass even when fewer rows had begun; at then reaches or passes arrived
    // and the loop ends.
    at += (rb + 1) * ph;
  }
  // Truncated data returns both a bitmap and an error text, whereas the earlier failures return no
  // bitmap.
  return {bmp, z.complete ? std::string() : "PNG: picture data cut short"};
}

}  // namespace brelvin::media
