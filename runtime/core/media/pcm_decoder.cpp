// Uncompressed sound: 8-bit samples are unsigned, 16-bit ones signed in
// either byte order.
#include "media/sound_codecs.h"

namespace brelvin::media {
namespace {

class PcmDecoder : public SoundDecoder {
 public:
  explicit PcmDecoder(const SoundFormat& f) : format_(f) {}

  bool decode(ByteSpan packet, std::vector<int16_t>& out) override {
    size_t sample_bytes = format_.sixteen_bit ? 2 : 1;
    size_t frame_bytes = sample_bytes * format_.channels;
    // Only whole frames are kept, so a cut-off packet cannot shift the
    // channels of what follows.
    size_t count = packet.size / frame_bytes * format_.channels;
    const uint8_t* p = packet.data;
    out.reserve(out.size() + count);
    if (!format_.sixteen_bit) {
      for (size_t i = 0; i < count; ++i) out.push_back(int16_t((p[i] - 128) * 256));
    } else {
      for (size_t i = 0; i < count; ++i) {
        uint8_t a = p[2 * i], b = p[2 * i + 1];
        out.push_back(int16_t(format_.big_endian ? a << 8 | b : b << 8 | a));
      }
    }
    return packet.size % frame_bytes == 0 ? true : fail("PCM sound ends inside a sample frame");
  }

 private:
  SoundFormat format_;
};

}  // namespace

std::unique_ptr<SoundDecoder> make_pcm_decoder(const SoundFormat& format) {
  return std::make_unique<PcmDecoder>(format);
}

}  // namespace brelvin::media
