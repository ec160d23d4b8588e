// GIF decoder (the first image, LZW, local or global colour table,
// transparency, interlacing) for GIF pictures in DefineBitsJPEG2-4.
#pragma once
#include "media/png.h"

namespace brelvin::media {

bool is_gif(ByteSpan data);
PictureResult decode_gif(ByteSpan data);

}  // namespace brelvin::media
