// PNG decoder (all colour types and bit depths, Adam7 interlacing) for the
// PNG pictures DefineBitsJPEG2-4 may carry instead of JPEG data.
#pragma once
#include <memory>
#include <string>

#include "base/bytes.h"
#include "media/bitmap.h"

namespace brelvin::media {

struct PictureResult {
  std::shared_ptr<Bitmap> bitmap;  // premultiplied
  std::string error;
};

bool is_png(ByteSpan data);
PictureResult decode_png(ByteSpan data);

}  // namespace brelvin::media
