// Layer III granule decoding: scale factors, Huffman-coded spectrum,
// requantisation, joint stereo, alias reduction and the IMDCT, up to the 32
// subband samples per time slot that the synthesis filter bank takes.
#pragma once
#include <cstdint>

#include "base/bit_reader.h"
#include "media/mp3_frame.h"

namespace brelvin::media::mp3 {

struct ScaleFactors {
  uint8_t l[22] = {};     // long blocks, by band
  uint8_t s[13][3] = {};  // short blocks, by band and window
};

// Subband samples of one granule: [channel][time slot][subband].
using SubbandSamples = float[2][18][32];

class Layer3 {
 public:
  // Decodes granule gr of every channel from the frame's main data, which
  // `main` reads from the granule's first bit on. False when the main data
  // runs out.
  bool decode_granule(BitReader& main, const FrameHeader& h, const SideInfo& side, int gr, SubbandSamples& out);
  // Forgets the overlap of the last granule, after a break in the stream.
  void reset();

 private:
  struct Channel {
    ScaleFactors factors;
    uint8_t intensity_limit_l[22] = {};  // MPEG-2: the illegal position per band
    uint8_t intensity_limit_s[13] = {};
    bool preflag = false;
    int quantized[576] = {};
    int nonzero_end = 0;  // lines from here on are zero
    float lines[576] = {};
    float overlap[32][18] = {};
  };
  void read_factors(BitReader& in, const FrameHeader& h, const SideInfo& side, int gr, int ch);
  void read_factors_lsf(BitReader& in, const FrameHeader& h, const GranuleInfo& g, int ch);
  void read_spectrum(BitReader& in, const FrameHeader& h, const GranuleInfo& g, size_t end, Channel& c);
  void requantize(const FrameHeader& h, const GranuleInfo& g, Channel& c);
  void joint_stereo(const FrameHeader& h, const GranuleInfo& right);
  void hybrid(const GranuleInfo& g, Channel& c, float out[18][32]);

  Channel channels_[2];
};

}  // namespace brelvin::media::mp3
