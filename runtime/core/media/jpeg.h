// JPEG decoder (baseline and progressive, Huffman coded; 8-bit samples;
// greyscale, YCbCr, and CMYK/YCCK with an APP14 colour transform) for DefineBits* bitmaps.
#pragma once
#include <memory>
#include <string>

#include "base/bytes.h"
#include "media/bitmap.h"

namespace brelvin::media {

struct JpegResult {
  std::shared_ptr<Bitmap> bitmap;  // opaque, premultiplied (alpha 255)
  std::string error;
};

// tables: a separate JPEGTables stream (DefineBits), may be empty. Movies
// often carry several SOI/EOI pairs in one stream; all markers are read in order.
JpegResult decode_jpeg(ByteSpan tables, ByteSpan data);

}  // namespace brelvin::media
