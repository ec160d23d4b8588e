// Sorenson H.263 (FLV video codec 2): baseline H.263 with the FLV picture
// header, custom picture sizes, disposable inter frames, a deblocking hint
// and, in version 1 streams, a shorter escape for coefficients.
#pragma once
#include <memory>

#include "media/video_decoder.h"

namespace brelvin::media {

std::unique_ptr<VideoDecoder> create_sorenson_h263_decoder();
// From the picture header: an intra picture.
bool sorenson_h263_is_key_frame(ByteSpan payload);

}  // namespace brelvin::media
