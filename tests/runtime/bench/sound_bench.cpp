// Decode speed of the runtime's sound decoders and the mixer's cost,
// single-threaded. Built natively (<build>/bin/sound-bench) and as a WASI
// command (<build>/runtime-wasm/sound-bench.wasm); sound_bench.sh runs both
// against ffmpeg.
//   sound-bench FILE.flv...   every audio packet through its decoder, for at
//                             least a second: "<file> <codec> <x> audio s/s"
//   sound-bench --mixer       8 voices (22 kHz stereo, envelopes, gains) mixed
//                             for 10 s of output: "mixer 8 voices <ms> ms per s"
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "media/flv.h"
#include "media/mixer.h"
#include "media/sound_decoder.h"
#include "read_whole.h"

using namespace brelvin;
using Clock = std::chrono::steady_clock;

static double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

static int bench(const char* path) {
  std::vector<uint8_t> bytes;
  if (!read_whole(path, bytes)) {
    std::printf("%s cannot be read\n", path);
    return 1;
  }
  std::vector<flv::AudioPacket> packets;
  for (const flv::Tag& tag : flv::demux({bytes.data(), bytes.size()}).tags) {
    flv::AudioPacket packet;
    if (tag.kind == flv::TagKind::audio && flv::parse_audio(tag, packet)) packets.push_back(packet);
  }
  if (packets.empty()) {
    std::printf("%s has no audio\n", path);
    return 1;
  }
  media::SoundFormat format = media::flv_sound_format(packets[0]);
  if (!media::make_sound_decoder(format).decoder) {
    std::printf("%s: %s\n", path, media::make_sound_decoder(format).error.c_str());
    return 1;
  }
  double audio_seconds = 0;
  std::vector<int16_t> out;
  auto start = Clock::now();
  while (since(start) < 1.0) {
    auto decoder = media::make_sound_decoder(format).decoder;
    for (const flv::AudioPacket& p : packets) {
      out.clear();
      decoder->decode(p.payload, out);
      audio_seconds += double(out.size()) / format.channels / format.rate;
    }
  }
  double seconds = since(start);
  std::printf("%s %s %.1f audio s/s\n", path, media::sound_codec_name(format.codec), audio_seconds / seconds);
  return 0;
}

static int bench_mixer() {
  auto sound = std::make_shared<media::DecodedSound>();
  sound->rate = 22050;
  sound->channels = 2;
  for (int i = 0; i < 22050 * 2; ++i) sound->samples.push_back(int16_t(8000 * std::sin(i * 0.01)));
  media::Mixer mixer;
  for (int v = 0; v < 8; ++v) {
    media::VoiceOptions o;
    o.loops = 1000;
    o.envelope = {{0, 32768, 0}, {44100, 0, 32768}};
    o.gains = {0.8f, 0.2f, 0.1f, 0.9f};
    mixer.play(sound, o);
  }
  std::vector<int16_t> out(2 * 1024);
  const size_t total = 10 * media::kMixRate;
  auto start = Clock::now();
  for (size_t done = 0; done < total; done += 1024) mixer.mix(out.data(), 1024);
  double seconds = since(start);
  std::printf("mixer 8 voices %.3f ms per s\n", seconds * 1000 / 10);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--mixer") == 0) return bench_mixer();
  int status = 0;
  for (int i = 1; i < argc; ++i) status |= bench(argv[i]);
  return status;
}
