// The work for the page's WebCodecs decoders (media/platform_decoders.h) as
// the page reads it (runtime/web/engine/platform-decoders.ts): u32 count,
// then per record u8 op (0 open, 1 decode, 2 flush, 3 close) and u32 id. An
// open goes on with u8 kind (0 video, 1 sound), u32 rate, u8 channels, the
// codec string and the configuration; a decode with the time in
// microseconds (f64), u8 key and the packet. Strings and bytes have their
// u32 length first.
#pragma once
#include <string>
#include <vector>

#include "media/platform_decoders.h"

namespace brelvin::api {

std::string encode_decoder_work(const std::vector<media::PlatformWork>& work);

}  // namespace brelvin::api
