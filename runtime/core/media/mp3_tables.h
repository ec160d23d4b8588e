// Constant tables of MPEG audio layer III decoding (ISO/IEC 11172-3 and the
// lower sampling frequencies of ISO/IEC 13818-3).
#pragma once
#include <cstdint>

namespace brelvin::media::mp3 {

// One Huffman code table: its codewords (see mp3_huffman_codes.cpp) and the
// escape bits that follow a value of 15 in the pair tables 16 to 31.
struct HuffmanSource {
  const uint32_t* codes;
  int count;
  int linbits;
};
// Indexed by table_select (0-31) and 32 + count1table_select; tables 0, 4
// and 14 have no codewords.
extern const HuffmanSource kHuffmanSources[34];

// Sample rates by rate index: MPEG-1 (0-2), MPEG-2 (3-5), MPEG-2.5 (6-8).
extern const uint32_t kSampleRates[9];
// Scale factor band edges in frequency lines, by rate index: 23 long-block
// edges and 14 short-block edges (per window).
extern const uint16_t kLongBands[9][23];
extern const uint16_t kShortBands[9][14];
// Polyphase synthesis window D[0..511], in units of 2^-16.
extern const int32_t kSynthesisWindow[512];

}  // namespace brelvin::media::mp3
