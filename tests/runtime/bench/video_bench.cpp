// Decode speed of the runtime's video decoders: every video packet of each
// FLV through its decoder, repeated for at least a second, single-threaded.
// Built natively (<build>/bin/video-bench) and as a WASI command
// (<build>/runtime-wasm/video-bench.wasm); tests/runtime/bench/video_bench.sh
// runs both against ffmpeg.
//   video-bench FILE.flv...
// Prints per file: "<name> <width>x<height> <frames> frames <fps> fps <ms> ms/frame".
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "media/flv.h"
#include "media/video_decoder.h"
#include "read_whole.h"

using namespace brelvin;
using Clock = std::chrono::steady_clock;

static int bench(const char* path) {
  std::vector<uint8_t> bytes;
  if (!read_whole(path, bytes)) {
    std::printf("%s cannot be read\n", path);
    return 1;
  }
  flv::File file = flv::demux({bytes.data(), bytes.size()});
  std::vector<ByteSpan> packets;
  int codec = -1;
  for (const flv::Tag& tag : file.tags) {
    flv::VideoPacket packet;
    if (tag.kind != flv::TagKind::video || !flv::parse_video(tag, packet)) continue;
    if (codec < 0) codec = packet.codec;
    if (packet.codec == codec) packets.push_back(packet.payload);
  }
  if (packets.empty() || !media::create_video_decoder(codec)) {
    std::printf("%s has no video this runtime decodes\n", path);
    return 1;
  }
  long frames = 0;
  int width = 0, height = 0;
  auto start = Clock::now();
  double seconds = 0;
  while (seconds < 1.0) {
    auto decoder = media::create_video_decoder(codec);
    for (ByteSpan p : packets) {
      if (decoder->decode(p)) ++frames;
    }
    width = decoder->picture().width;
    height = decoder->picture().height;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  }
  std::printf("%s %dx%d %ld frames %.1f fps %.3f ms/frame\n", path, width, height, frames, frames / seconds,
              1000 * seconds / frames);
  return 0;
}

int main(int argc, char** argv) {
  int status = 0;
  for (int i = 1; i < argc; ++i) status |= bench(argv[i]);
  return status;
}
