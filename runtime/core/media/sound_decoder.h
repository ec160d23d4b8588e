// Sound formats as SWF and FLV tag them, and the decoder interface every
// codec implements: packets in, interleaved 16-bit samples out.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "media/flv.h"

namespace brelvin::media {

// The codec numbers of the sound tags' 4-bit format field.
enum class SoundCodec : uint8_t {
  PcmNative = 0,  // uncompressed, byte order of the machine that made it
  Adpcm = 1,
  Mp3 = 2,
  PcmLittle = 3,
  Nellymoser16k = 4,
  Nellymoser8k = 5,
  Nellymoser = 6,
  Aac = 10,  // decoded by the embedder (media/platform_decoders.h), not here
  Speex = 11,
  Mp38k = 14,  // FLV only
};

struct SoundFormat {
  SoundCodec codec = SoundCodec::PcmLittle;
  uint32_t rate = 44100;  // samples per second per channel
  uint8_t channels = 1;
  bool sixteen_bit = true;
  bool big_endian = false;  // PcmNative samples written on a big-endian machine
};

// The format of SWF sound flags: codec number, 2-bit rate code (5.5, 11,
// 22, 44 kHz), sample size and channel flags. Codecs with a fixed rate
// (Nellymoser 8/16 kHz, MP3 8 kHz) override the rate code.
SoundFormat sound_format(uint8_t codec, uint8_t rate_code, bool sixteen_bit, bool stereo);
// The format of an FLV audio tag. Its uncompressed "platform order" samples
// are big-endian, as the common muxers write them.
SoundFormat flv_sound_format(const flv::AudioPacket& packet);
const char* sound_codec_name(SoundCodec codec);

class SoundDecoder {
 public:
  virtual ~SoundDecoder() = default;
  // Decodes one packet (a DefineSound's data, a SoundStreamBlock's, an FLV
  // audio tag's) and appends its samples, channels interleaved. False when
  // the packet is corrupt: what decoded before the fault stays appended and
  // error() says what went wrong.
  virtual bool decode(ByteSpan packet, std::vector<int16_t>& out) = 0;
  // After the last packet of a whole sound: false when it ended inside a
  // frame that a codec keeps waiting for.
  virtual bool finish(std::vector<int16_t>& out) {
    (void)out;
    return true;
  }
  // The sample rate the stream itself declares (MP3 frames do), or 0 when
  // the container's rate holds.
  virtual uint32_t stream_rate() const { return 0; }
  const std::string& error() const { return error_; }

 protected:
  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

 private:
  std::string error_;
};

struct DecoderChoice {
  std::unique_ptr<SoundDecoder> decoder;
  std::string error;  // why there is none
};
DecoderChoice make_sound_decoder(const SoundFormat& format);

// A whole sound in memory, as DefineSound and the script APIs hold it.
struct DecodedSound {
  uint32_t rate = 44100;
  uint8_t channels = 1;
  std::vector<int16_t> samples;  // interleaved
  std::string error;             // the first fault; samples before it stay
  size_t frames() const { return samples.size() / channels; }
};

// The channel count of the first MP3 frame in a plain MP3 file (after any
// ID3 tag), or 0 when none is found.
int mp3_file_channels(ByteSpan file);

// Decodes one packet of the format; sample_count, when not 0, is the
// declared length per channel (codecs pad their last block), counted after
// the first skip samples per channel are dropped.
DecodedSound decode_sound(const SoundFormat& format, ByteSpan data, uint32_t sample_count, uint32_t skip = 0);

}  // namespace brelvin::media
