/*
 * Unpacks the bit fields that open a layer III frame. parse_header fills the header that
 * read_side_info then needs for its field widths and its granule and channel counts. When
 * read_side_info returns false, the side information may be half filled and must not be used.
 */
#include "media/mp3_frame.h"

#include "media/mp3_tables.h"

namespace brelvin::media::mp3 {

bool parse_header(const uint8_t* p, FrameHeader& h) {
  if (p[0] != 0xff || (p[1] & 0xe0) != 0xe0) return false;
  int version = p[1] >> 3 & 3;  // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
  int layer = p[1] >> 1 & 3;
  int bitrate_index = p[2] >> 4, rate = p[2] >> 2 & 3;
  // Reserved values are refused here, before they can index the rate tables; bitrate index 0 means
  // free format, whose frame length the header does not give.
  if (version == 1 || layer != 1 || bitrate_index == 0 || bitrate_index == 15 || rate == 3) return false;
  static const uint16_t kMpeg1Kbps[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  static const uint16_t kMpeg2Kbps[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  h.lsf = version != 3;
  h.rate_index = (version == 3 ? 0 : version == 2 ? 3 : 6) + rate;
  h.sample_rate = kSampleRates[h.rate_index];
  h.crc = !(p[1] & 1);
  h.mode = ChannelMode(p[3] >> 6);
  h.mode_extension = p[3] >> 4 & 3;
  h.channels = h.mode == ChannelMode::Mono ? 1 : 2;
  uint32_t bits_per_second = uint32_t(h.lsf ? kMpeg2Kbps[bitrate_index] : kMpeg1Kbps[bitrate_index]) * 1000;
  // The division drops the remainder and the padding bit makes up for it: 128 kbit/s at 44100 Hz
  // gives 417 bytes, or 418 padded.
  h.frame_bytes = (h.lsf ? 72 : 144) * bits_per_second / h.sample_rate + (p[2] >> 1 & 1);
  return true;
}

bool read_side_info(BitReader& in, const FrameHeader& h, SideInfo& side) {
  side.main_data_begin = int(in.bits(h.lsf ? 8 : 9));
  in.skip(h.lsf ? (h.channels == 1 ? 1 : 2) : (h.channels == 1 ? 5 : 3));
  if (!h.lsf)
    for (int ch = 0; ch < h.channels; ++ch) side.scfsi[ch] = int(in.bits(4));
  for (int gr = 0; gr < h.granules(); ++gr) {
    for (int ch = 0; ch < h.channels; ++ch) {
      GranuleInfo& g = side.granule[gr][ch];
      g = GranuleInfo{};
      g.part2_3_length = int(in.bits(12));
      g.big_values = int(in.bits(9));
      g.global_gain = int(in.bits(8));
      g.scalefac_compress = int(in.bits(h.lsf ? 9 : 4));
      // Both branches take 22 bits, so the fields that follow sit at the same offset either way.
      if (in.bit()) {  // window switching
        g.block_type = int(in.bits(2));
        g.mixed = in.bit();
        for (int r = 0; r < 2; ++r) g.table_select[r] = int(in.bits(5));
        for (int w = 0; w < 3; ++w) g.subblock_gain[w] = int(in.bits(3));
        // The regions are implied: region 1 takes the rest of the big values.
        g.region0_count = g.block_type == 2 && !g.mixed ? 8 : 7;
        g.region1_count = 36;
        if (g.block_type == 0) return false;  // reserved with window switching
      } else {
        for (int r = 0; r < 3; ++r) g.table_select[r] = int(in.bits(5));
        g.region0_count = int(in.bits(4));
        g.region1_count = int(in.bits(3));
      }
      if (!h.lsf) g.preflag = in.bit();
      g.scalefac_scale = in.bit();
      g.count1_table = int(in.bits(1));
      // Big values come in pairs, so 288 fills the 576 lines that read_spectrum writes.
      if (g.big_values > 288) return false;
    }
  }
  return !in.overrun();
}

}  // namespace brelvin::media::mp3
