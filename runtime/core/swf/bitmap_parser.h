// DefineBits, DefineBitsJPEG2/3/4, DefineBitsLossless 1/2.
#pragma once
#include "swf/container.h"
#include "swf/definitions.h"

namespace brelvin::swf {

class Movie;

// Parses and decodes the bitmap of a tag (after its character id). A bitmap
// that cannot be decoded yields an empty picture and the reason.
void parse_bitmap(const Tag& tag, Reader& r, const Movie& movie, BitmapDef& out);

}  // namespace brelvin::swf
