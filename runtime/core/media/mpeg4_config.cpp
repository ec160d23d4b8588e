/*
 * Builds codec strings from the configuration bytes of H.264 and AAC streams, and for AAC also the
 * rate and channel count. The two functions share no state, and each answers unusable input with a
 * failure result.
 */
#include "media/mpeg4_config.h"

#include "base/bit_reader.h"

namespace brelvin::media {

Result<std::string> avc_codec_string(ByteSpan record) {
  // configurationVersion (1), AVCProfileIndication, profile_compatibility,
  // AVCLevelIndication, then the parameter sets.
  if (record.size < 7 || record[0] != 1) return Result<std::string>::failure("not an AVC decoder configuration");
  static const char* kHex = "0123456789abcdef";
  std::string codec = "avc1.";
  for (size_t i = 1; i <= 3; ++i) {
    codec += kHex[record[i] >> 4];
    codec += kHex[record[i] & 15];
  }
  return codec;
}

Result<AacConfig> read_aac_config(ByteSpan config) {
  static constexpr uint32_t kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                          22050, 16000, 12000, 11025, 8000,  7350};
  BitReader in(config);
  uint32_t object_type = in.bits(5);
  // 31 is an escape: six more bits count on from 32, so a following 2 gives type 34.
  if (object_type == 31) object_type = 32 + in.bits(6);
  uint32_t rate_index = in.bits(4);
  AacConfig out;
  // Indexes 13 and 14 give 0, which the check below turns into a failure.
  out.rate = rate_index == 15 ? in.bits(24) : rate_index < 13 ? kRates[rate_index] : 0;
  out.channels = uint8_t(in.bits(4));
  if (in.overrun() || object_type == 0 || out.rate == 0)
    return Result<AacConfig>::failure("not an AAC audio configuration");
  out.codec = "mp4a.40." + std::to_string(object_type);
  return out;
}

}  // namespace brelvin::media
