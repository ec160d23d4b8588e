// The SWF ADPCM codec: IMA-style step adaptation with 2 to 5 bits per code.
// A packet starts with the code size; blocks of 4096 samples per channel
// follow, each opening with a 16-bit sample and a 6-bit step index per
// channel.
#include <algorithm>

#include "base/bit_reader.h"
#include "media/sound_codecs.h"

namespace brelvin::media {
namespace {

const int16_t kSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Index changes by code magnitude, for 2, 3, 4 and 5-bit codes.
const int8_t kIndex2[2] = {-1, 2};
const int8_t kIndex3[4] = {-1, -1, 2, 4};
const int8_t kIndex4[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
const int8_t kIndex5[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
const int8_t* const kIndexTables[4] = {kIndex2, kIndex3, kIndex4, kIndex5};

constexpr int kBlockSamples = 4096;

struct Channel {
  int sample = 0;
  int index = 0;

  int16_t step(uint32_t code, int bits, const int8_t* index_table) {
    uint32_t sign = 1u << (bits - 1);
    int step = kSteps[index];
    int diff = 0;
    for (uint32_t k = sign >> 1; k; k >>= 1) {
      if (code & k) diff += step;
      step >>= 1;
    }
    diff += step;
    sample += (code & sign) ? -diff : diff;
    if (sample > 32767) sample = 32767;
    if (sample < -32768) sample = -32768;
    index += index_table[code & (sign - 1)];
    if (index < 0) index = 0;
    if (index > 88) index = 88;
    return int16_t(sample);
  }
};

class AdpcmDecoder : public SoundDecoder {
 public:
  explicit AdpcmDecoder(const SoundFormat& f) : channels_(f.channels) {}

  bool decode(ByteSpan packet, std::vector<int16_t>& out) override {
    BitReader r(packet);
    if (packet.size == 0) return true;
    int bits = int(r.bits(2)) + 2;
    const int8_t* index_table = kIndexTables[bits - 2];
    size_t header_bits = size_t(22) * channels_;
    size_t frame_bits = size_t(bits) * channels_;
    Channel ch[2];
    // At most one sample per code: room for all of them up front, trimmed
    // to what was decoded.
    size_t start = out.size();
    out.resize(start + r.bits_left() / bits + 2);
    int16_t* w = out.data() + start;
    // Codes end wherever the data does; the last byte's spare bits are
    // padding, not a sample.
    while (r.bits_left() >= header_bits) {
      for (int c = 0; c < channels_; ++c) {
        ch[c].sample = r.signed_bits(16);
        ch[c].index = int(r.bits(6));
        *w++ = int16_t(ch[c].sample);
      }
      size_t frames = std::min<size_t>(kBlockSamples - 1, r.bits_left() / frame_bits);
      if (channels_ == 1) {
        for (size_t i = 0; i < frames; ++i) *w++ = ch[0].step(r.bits(bits), bits, index_table);
      } else {
        for (size_t i = 0; i < frames; ++i) {
          *w++ = ch[0].step(r.bits(bits), bits, index_table);
          *w++ = ch[1].step(r.bits(bits), bits, index_table);
        }
      }
    }
    out.resize(size_t(w - out.data()));
    return r.bits_left() < 8 ? true : fail("ADPCM block header cut off");
  }

 private:
  int channels_;
};

}  // namespace

std::unique_ptr<SoundDecoder> make_adpcm_decoder(const SoundFormat& format) {
  return std::make_unique<AdpcmDecoder>(format);
}

}  // namespace brelvin::media
