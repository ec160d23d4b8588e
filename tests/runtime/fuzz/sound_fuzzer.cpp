// libFuzzer entry for the sound decoders: the first byte is the sound tags'
// flags byte (codec, rate, size, channels), the rest is split into packets
// at every 0xff 0x00 pair, so a stateful decoder meets several packets.
// Built with SOUND_CODEC defined, the flags' codec is that one whatever the
// first byte says, so the search stays on one decoder.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/sound_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint8_t flags = data[0];
#ifdef SOUND_CODEC
  flags = uint8_t((flags & 0x0f) | (SOUND_CODEC << 4));
#endif
  brelvin::media::SoundFormat format =
      brelvin::media::sound_format(flags >> 4, (flags >> 2) & 3, flags & 2, flags & 1);
  brelvin::media::DecoderChoice choice = brelvin::media::make_sound_decoder(format);
  if (!choice.decoder) return 0;
  std::vector<int16_t> out;
  size_t start = 1;
  for (size_t i = 1; i <= size; ++i) {
    if (i == size || (i + 1 < size && data[i] == 0xff && data[i + 1] == 0x00)) {
      choice.decoder->decode({data + start, i - start}, out);
      start = i + 2;
      ++i;
    }
  }
  choice.decoder->finish(out);
  if (out.size() % format.channels) __builtin_trap();
  return 0;
}
