// libFuzzer entry: any bytes as an FLV file. Demuxing, the script data and
// every video packet through its decoder and the RGBA conversion (with and
// without smoothing and deblocking), and playback with a seek, must end
// cleanly.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/flv.h"
#include "media/flv_playback.h"
#include "media/video_decoder.h"

using namespace brelvin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  flv::File file = flv::demux({data, size});
  std::unique_ptr<media::VideoDecoder> decoders[8];
  std::vector<uint8_t> rgba;
  int frame = 0;
  for (const flv::Tag& tag : file.tags) {
    if (tag.kind == flv::TagKind::script) {
      auto script = flv::parse_script(tag);
      if (script.ok()) flv::read_metadata(script->value);
      continue;
    }
    flv::AudioPacket audio;
    if (tag.kind == flv::TagKind::audio) flv::parse_audio(tag, audio);
    flv::VideoPacket packet;
    if (tag.kind != flv::TagKind::video || !flv::parse_video(tag, packet) || packet.codec >= 8) continue;
    auto& decoder = decoders[packet.codec];
    if (!decoder) decoder = media::create_video_decoder(packet.codec);
    if (!decoder || !decoder->decode(packet.payload)) continue;
    media::Picture picture = decoder->picture();
    // Converting every frame of a long input would only slow the search.
    if (frame++ % 8 == 0 && size_t(picture.width) * size_t(picture.height) <= (1u << 20)) {
      media::ConvertOptions options;
      options.smoothing = frame % 16 == 1;
      options.deblocking = frame % 16 == 1 ? 2 : 0;
      media::picture_to_rgba(picture, options, rgba);
    }
  }
  brelvin::media::Mixer mixer;
  brelvin::media::FlvPlayback playback(&mixer);
  playback.append({data, size / 2});
  playback.update(50);
  playback.append({data + size / 2, size - size / 2});
  playback.finish();
  std::vector<int16_t> out(2 * 441);
  for (int step = 0; step < 6; ++step) {
    if (step == 3) playback.seek(0.5);
    playback.update(100);
    mixer.mix(out.data(), 441);
  }
  playback.take_events();
  return 0;
}
