// libFuzzer entry for the video decoders on their own: the first byte picks
// the FLV codec id, the rest is split into packets at every 0xff 0x00 pair,
// so a decoder's inter frames meet the state its key frames left, and every
// decoded picture goes through the RGBA conversion. Built with VIDEO_CODEC
// defined, that codec is decoded whatever the first byte says.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/video_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
#ifdef VIDEO_CODEC
  auto decoder = brelvin::media::create_video_decoder(VIDEO_CODEC);
#else
  auto decoder = brelvin::media::create_video_decoder(data[0] & 7);
#endif
  if (!decoder) return 0;
  std::vector<uint8_t> rgba;
  size_t start = 1;
  for (size_t i = 1; i <= size; ++i) {
    if (i < size && !(i + 1 < size && data[i] == 0xff && data[i + 1] == 0x00)) continue;
    if (decoder->decode({data + start, i - start})) {
      brelvin::media::Picture picture = decoder->picture();
      if (size_t(picture.width) * size_t(picture.height) <= (1u << 20)) {
        brelvin::media::ConvertOptions options;
        options.deblocking = data[0] >> 6;
        options.smoothing = data[0] & 0x20;
        options.stream_deblocking = decoder->wants_deblocking();
        brelvin::media::picture_to_rgba(picture, options, rgba);
      }
    }
    start = i + 2;
    ++i;
  }
  return 0;
}
