// The decoder configurations an FLV carries for the codecs the core hands to
// its embedder: H.264's AVCDecoderConfigurationRecord (ISO/IEC 14496-15) and
// AAC's AudioSpecificConfig (ISO/IEC 14496-3), read for what a platform
// decoder needs to be configured: the codec string of RFC 6381 ("avc1.64001f",
// "mp4a.40.2"), and for sound the rate and channels.
#pragma once
#include <cstdint>
#include <string>

#include "base/bytes.h"

namespace brelvin::media {

// "avc1." and the profile, compatibility and level bytes in hex.
Result<std::string> avc_codec_string(ByteSpan record);

struct AacConfig {
  std::string codec;  // "mp4a.40." and the audio object type
  uint32_t rate = 0;
  uint8_t channels = 0;  // 0: given by a program config element
};
Result<AacConfig> read_aac_config(ByteSpan config);

}  // namespace brelvin::media
