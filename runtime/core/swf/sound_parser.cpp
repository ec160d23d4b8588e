/*
 * Decodes the bit-packed sound records of the tag stream into plain structs. The first two readers
 * advance the caller's Reader field by field, so the order of the calls is the record's layout.
 * The block reader wraps a Reader around one block and hands the frames on undecoded.
 */
#include "swf/sound_parser.h"

#include <algorithm>

namespace brelvin::swf {

SoundInfo read_sound_info(Reader& r) {
  SoundInfo info;
  r.ub(2);
  info.sync_stop = r.flag();
  info.sync_no_multiple = r.flag();
  bool has_envelope = r.flag();
  bool has_loops = r.flag();
  info.has_out_point = r.flag();
  info.has_in_point = r.flag();
  // The fields follow in the reverse order of their flags, in point first and envelope last, so
  // these tests can't be reordered.
  if (info.has_in_point) info.in_point = r.u32();
  if (info.has_out_point) info.out_point = r.u32();
  if (has_loops) info.loops = r.u16();
  if (has_envelope) {
    uint8_t points = r.u8();
    // The ok() test ends the loop when a truncated record holds fewer points than it announces.
    for (uint8_t i = 0; i < points && r.ok(); ++i) {
      EnvelopePoint p;
      p.position = r.u32();
      p.left = r.u16();
      p.right = r.u16();
      info.envelope.push_back(p);
    }
  }
  return info;
}

StreamHead read_stream_head(Reader& r) {
  StreamHead head;
  r.ub(4);
  uint8_t rate = uint8_t(r.ub(2));
  bool sixteen = r.flag(), stereo = r.flag();
  uint8_t codec = uint8_t(r.ub(4));
  uint8_t stream_rate = uint8_t(r.ub(2));
  bool stream_sixteen = r.flag(), stream_stereo = r.flag();
  head.playback = media::sound_format(uint8_t(media::SoundCodec::PcmLittle), rate, sixteen, stereo);
  head.format = media::sound_format(codec, stream_rate, stream_sixteen, stream_stereo);
  head.samples_per_block = r.u16();
  if (head.format.codec == media::SoundCodec::Mp3 && r.remaining() >= 2) head.latency_seek = r.s16();
  return head;
}

Mp3StreamBlock read_mp3_stream_block(ByteSpan block) {
  Reader r(block);
  Mp3StreamBlock b;
  b.sample_count = r.u16();
  // A negative seek counts as 0: -5 cast straight to unsigned would skip over four billion
  // samples.
  b.seek_samples = uint32_t(std::max(0, int(r.s16())));
  b.frames = r.ok() ? r.rest() : ByteSpan{};
  return b;
}

}  // namespace brelvin::swf
