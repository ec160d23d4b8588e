// MPEG audio layer III frame headers and side information.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/bit_reader.h"

namespace brelvin::media::mp3 {

enum class ChannelMode { Stereo = 0, JointStereo = 1, DualChannel = 2, Mono = 3 };

struct FrameHeader {
  bool lsf = false;    // MPEG-2 or 2.5: one granule, the smaller side info
  int rate_index = 0;  // into kSampleRates and the band tables
  uint32_t sample_rate = 0;
  bool crc = false;
  ChannelMode mode = ChannelMode::Stereo;
  int mode_extension = 0;
  int channels = 2;
  size_t frame_bytes = 0;
  int granules() const { return lsf ? 1 : 2; }
  int samples() const { return granules() * 576; }
  size_t side_info_bytes() const { return lsf ? (channels == 1 ? 9 : 17) : (channels == 1 ? 17 : 32); }
  bool ms_stereo() const { return mode == ChannelMode::JointStereo && (mode_extension & 2); }
  bool intensity_stereo() const { return mode == ChannelMode::JointStereo && (mode_extension & 1); }
};

// The four header bytes at p; false unless they open a layer III frame of a
// fixed bit rate.
bool parse_header(const uint8_t* p, FrameHeader& h);

struct GranuleInfo {
  int part2_3_length = 0;
  int big_values = 0;
  int global_gain = 0;
  int scalefac_compress = 0;
  int block_type = 0;  // 0 normal, 1 start, 2 short, 3 stop
  bool mixed = false;
  int table_select[3] = {0, 0, 0};
  int subblock_gain[3] = {0, 0, 0};
  int region0_count = 0, region1_count = 0;
  bool preflag = false;
  bool scalefac_scale = false;
  int count1_table = 0;
};

struct SideInfo {
  int main_data_begin = 0;
  int scfsi[2] = {0, 0};  // MPEG-1: which band groups reuse granule 0's factors
  GranuleInfo granule[2][2];  // [granule][channel]
};

// False when a field is out of range (big_values past the spectrum).
bool read_side_info(BitReader& in, const FrameHeader& h, SideInfo& side);

}  // namespace brelvin::media::mp3
