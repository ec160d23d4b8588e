/*
 * Decodes the picture in a bitmap tag into premultiplied RGBA, choosing the decoder by tag code.
 * Lossless tags are inflated and converted row by row in decode_lossless; the others go to the
 * JPEG, PNG or GIF decoders, and a separate alpha plane is multiplied into a JPEG by apply_alpha.
 * Failures are reported through decode_error rather than a return value. A lossless picture with
 * missing data sets both the error and the bitmap, so an error does not mean there is nothing to
 * draw.
 */
#include "swf/bitmap_parser.h"

#include "media/gif.h"
#include "media/jpeg.h"
#include "media/png.h"
#include "base/inflate.h"
#include "swf/movie.h"
#include "swf/tag_codes.h"

namespace brelvin::swf {
namespace {

using media::Bitmap;

// The product is taken in 64 bits so that it cannot wrap below the limit.
bool size_ok(uint32_t w, uint32_t h) { return w > 0 && h > 0 && uint64_t(w) * h <= Bitmap::kMaxPixels; }

// Lossless: colour-mapped (format 3), 15-bit (4) or 32-bit (5) pixels, rows
// padded to 32 bits, zlib-compressed.
void decode_lossless(Reader& r, bool alpha, BitmapDef& out) {
  uint8_t format = r.u8();
  uint32_t w = r.u16(), h = r.u16();
  // The table size is stored less one, so a byte of 255 means 256 entries.
  uint32_t table_size = format == 3 ? uint32_t(r.u8()) + 1 : 0;
  if (!r.ok() || !size_ok(w, h)) {
    out.decode_error = "lossless bitmap header bad";
    return;
  }
  size_t entry = alpha ? 4 : 3;
  // Bytes per row with padding: a width of 5 takes 8 bytes in format 3, 12 in format 4 and 20 in
  // format 5, which needs no padding.
  size_t row = format == 3 ? (w + 3) & ~3u : format == 4 ? (w * 2 + 3) & ~3u : w * 4;
  size_t expected = table_size * entry + row * h;
  if (format != 3 && format != 4 && format != 5) {
    out.decode_error = "lossless bitmap format unknown";
    return;
  }
  InflateResult z = zlib_inflate(r.rest(), expected);
  // From here on the buffer holds at least the whole table and all rows, which the unchecked reads
  // below rely on. Zero filler shows as black in format 4 and as transparent in format 5 with
  // alpha.
  if (z.bytes.size() < expected) {
    out.decode_error = "lossless bitmap data short" + (z.error.empty() ? "" : ": " + z.error);
    // Keep the rows that arrived.
    z.bytes.resize(expected, 0);
  }
  auto bmp = std::make_shared<Bitmap>(int(w), int(h));
  const uint8_t* src = z.bytes.data();
  const uint8_t* table = src;
  const uint8_t* pixels = src + table_size * entry;
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* d = bmp->row(int(y));
    const uint8_t* s = pixels + row * y;
    for (uint32_t x = 0; x < w; ++x, d += 4) {
      uint8_t R, G, B, A = 255;
      if (format == 3) {
        uint8_t i = s[x];
        // An index beyond the table must not be looked up: it becomes transparent, or black where
        // there is no alpha.
        if (i >= table_size) {
          R = G = B = 0;
          A = alpha ? 0 : 255;
        } else {
          const uint8_t* c = table + i * entry;
          R = c[0], G = c[1], B = c[2];
          if (alpha) A = c[3];
        }
        if (alpha) {  // colour-mapped alpha is stored premultiplied too
          // A premultiplied channel cannot exceed its alpha, so R = 200 with A = 128 is stored as
          // 128.
          d[0] = std::min(R, A), d[1] = std::min(G, A), d[2] = std::min(B, A), d[3] = A;
          continue;
        }
      } else if (format == 4) {
        // The high byte comes first, and the top bit is ignored. Scaling by 255 / 31 takes 31 to
        // 255 and 16 to 131.
        uint16_t v = uint16_t(s[x * 2] << 8 | s[x * 2 + 1]);
        R = uint8_t((v >> 10 & 31) * 255 / 31);
        G = uint8_t((v >> 5 & 31) * 255 / 31);
        B = uint8_t((v & 31) * 255 / 31);
      } else {
        const uint8_t* p = s + x * 4;
        // Without alpha the first byte is still present but skipped.
        A = alpha ? p[0] : 255;
        R = p[1], G = p[2], B = p[3];
        if (alpha) {
          // ARGB already premultiplied in the file; clamp colour to alpha.
          d[0] = std::min(R, A), d[1] = std::min(G, A), d[2] = std::min(B, A), d[3] = A;
          continue;
        }
      }
      d[0] = R, d[1] = G, d[2] = B, d[3] = A;
    }
  }
  out.bitmap = bmp;
}

// Multiplies the colour in place, so it must run once only, on colour not yet premultiplied: 200
// at alpha 128 becomes 100. Pixels beyond the end of the plane count as opaque.
void apply_alpha(std::shared_ptr<Bitmap>& bmp, const std::vector<uint8_t>& alpha) {
  size_t n = size_t(bmp->width()) * bmp->height();
  uint8_t* p = bmp->data();
  for (size_t i = 0; i < n; ++i, p += 4) {
    uint32_t a = i < alpha.size() ? alpha[i] : 255;
    p[0] = uint8_t(p[0] * a / 255);
    p[1] = uint8_t(p[1] * a / 255);
    p[2] = uint8_t(p[2] * a / 255);
    p[3] = uint8_t(a);
  }
}

}  // namespace

void parse_bitmap(const Tag& tag, Reader& r, const Movie& movie, BitmapDef& out) {
  switch (TagCode(tag.code)) {
    case TagCode::DefineBitsLossless:
    case TagCode::DefineBitsLossless2:
      decode_lossless(r, tag.code == uint16_t(TagCode::DefineBitsLossless2), out);
      return;
    case TagCode::DefineBits: {
      // This tag relies on the movie's shared JPEG tables, so they must be in place before it is
      // parsed; the later JPEG tags pass none.
      media::JpegResult j = media::decode_jpeg(movie.jpeg_tables, r.rest());
      out.bitmap = j.bitmap;
      out.decode_error = j.error;
      return;
    }
    case TagCode::DefineBitsJPEG2:
    case TagCode::DefineBitsJPEG3:
    case TagCode::DefineBitsJPEG4: {
      bool with_alpha = tag.code != uint16_t(TagCode::DefineBitsJPEG2);
      // With alpha, a length field tells where the image ends and the alpha plane begins; without
      // it the image is the rest of the tag.
      uint32_t image_size = with_alpha ? r.u32() : uint32_t(r.remaining());
      if (tag.code == uint16_t(TagCode::DefineBitsJPEG4)) r.u16();  // deblocking
      // Checked after the deblocking field is consumed, so that remaining() counts only image and
      // alpha bytes.
      if (!r.ok() || image_size > r.remaining()) {
        out.decode_error = "JPEG image size beyond the tag";
        return;
      }
      ByteSpan image = r.bytes(image_size);
      ByteSpan alpha_data = r.rest();
      // The tags may carry a PNG or GIF picture instead, with its own alpha.
      if (media::is_png(image) || media::is_gif(image)) {
        media::PictureResult p = media::is_png(image) ? media::decode_png(image) : media::decode_gif(image);
        out.bitmap = p.bitmap;
        out.decode_error = p.error;
        return;
      }
      media::JpegResult j = media::decode_jpeg({}, image);
      if (!j.bitmap) {
        out.decode_error = j.error;
        return;
      }
      if (with_alpha && !alpha_data.empty()) {
        size_t n = size_t(j.bitmap->width()) * j.bitmap->height();
        InflateResult z = zlib_inflate(alpha_data, n);
        apply_alpha(j.bitmap, z.bytes);
      }
      out.bitmap = j.bitmap;
      return;
    }
    default:
      out.decode_error = "not a bitmap tag";
  }
}

}  // namespace brelvin::swf
