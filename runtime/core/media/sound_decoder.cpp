/*
 * Translates container-level sound descriptions into a SoundFormat, selects a decoder for it, and
 * can decode a whole sound in one go. Both format builders feed make_sound_decoder, which returns
 * either a decoder or an error text. decode_sound builds on it, then trims the samples to the
 * requested range.
 */
#include "media/sound_decoder.h"

#include "media/sound_codecs.h"

namespace brelvin::media {

SoundFormat sound_format(uint8_t codec, uint8_t rate_code, bool sixteen_bit, bool stereo) {
  static const uint32_t rates[4] = {5512, 11025, 22050, 44100};
  SoundFormat f;
  f.codec = SoundCodec(codec & 0x0f);
  f.rate = rates[rate_code & 3];
  f.sixteen_bit = sixteen_bit;
  f.channels = stereo ? 2 : 1;
  // These codecs imply their own rate, which overrides the one from rate_code.
  if (f.codec == SoundCodec::Nellymoser8k || f.codec == SoundCodec::Mp38k) f.rate = 8000;
  if (f.codec == SoundCodec::Nellymoser16k) f.rate = 16000;
  return f;
}

SoundFormat flv_sound_format(const flv::AudioPacket& packet) {
  SoundFormat f;
  f.codec = SoundCodec(packet.format & 0x0f);
  f.rate = packet.rate;
  f.sixteen_bit = packet.bits == 16;
  f.channels = packet.channels;
  // Among FLV packets only this codec is marked big-endian; sound_format leaves the field at its
  // default.
  f.big_endian = f.codec == SoundCodec::PcmNative;
  return f;
}

const char* sound_codec_name(SoundCodec codec) {
  switch (codec) {
    case SoundCodec::PcmNative:
    case SoundCodec::PcmLittle:
      return "PCM";
    case SoundCodec::Adpcm:
      return "ADPCM";
    case SoundCodec::Mp3:
    case SoundCodec::Mp38k:
      return "MP3";
    case SoundCodec::Nellymoser16k:
    case SoundCodec::Nellymoser8k:
    case SoundCodec::Nellymoser:
      return "Nellymoser";
    case SoundCodec::Aac:
      return "AAC";
    case SoundCodec::Speex:
      return "Speex";
  }
  return "unknown codec";
}

DecoderChoice make_sound_decoder(const SoundFormat& format) {
  DecoderChoice choice;
  switch (format.codec) {
    case SoundCodec::PcmNative:
    case SoundCodec::PcmLittle:
      choice.decoder = make_pcm_decoder(format);
      break;
    case SoundCodec::Adpcm:
      choice.decoder = make_adpcm_decoder(format);
      break;
    case SoundCodec::Mp3:
    case SoundCodec::Mp38k:
      choice.decoder = make_mp3_decoder(format);
      break;
    // Known codecs without a decoder and unknown numbers both leave the pointer null, and the
    // error text is built below.
    default:
      break;
  }
  if (!choice.decoder) {
    const char* name = sound_codec_name(format.codec);
    // Wrapped in a string so that the text is compared and not the pointers.
    choice.error = std::string(name) == "unknown codec"
                       ? "unknown sound codec " + std::to_string(int(format.codec))
                       : std::string("not supported yet: ") + name + " sound";
  }
  return choice;
}

DecodedSound decode_sound(const SoundFormat& format, ByteSpan data, uint32_t sample_count, uint32_t skip) {
  DecodedSound sound;
  sound.rate = format.rate;
  sound.channels = format.channels;
  DecoderChoice choice = make_sound_decoder(format);
  if (!choice.decoder) {
    sound.error = choice.error;
    return sound;
  }
  // finish runs only if decode succeeded. Samples produced before a failure are kept and returned
  // along with the error.
  if (!choice.decoder->decode(data, sound.samples) || !choice.decoder->finish(sound.samples))
    sound.error = choice.decoder->error();
  // A non-zero rate found in the stream replaces the one given by the format.
  if (choice.decoder->stream_rate()) sound.rate = choice.decoder->stream_rate();
  // skip counts samples per channel, so 100 in stereo drops 200 values; a skip longer than the
  // sound empties it.
  size_t skipped = std::min(sound.samples.size(), size_t(skip) * format.channels);
  sound.samples.erase(sound.samples.begin(), sound.samples.begin() + std::ptrdiff_t(skipped));
  size_t declared = size_t(sample_count) * format.channels;
  // The limit applies after the skip, and 0 means no limit. A sound shorter than declared is not
  // padded.
  if (sample_count && sound.samples.size() > declared) sound.samples.resize(declared);
  return sound;
}

}  // namespace brelvin::media
