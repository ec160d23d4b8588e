// Screen Video (FLV video codec 3): the picture cut into blocks, each either
// unchanged or a zlib stream of its BGR pixels, rows bottom up.
#pragma once
#include <memory>

#include "media/video_decoder.h"

namespace brelvin::media {

std::unique_ptr<VideoDecoder> create_screen_video_decoder();

}  // namespace brelvin::media
