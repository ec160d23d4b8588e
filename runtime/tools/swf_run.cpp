// swf-run FILE --frames N [--param name=value]... [--audio OUT.wav]
// [--script-budget SECONDS] [--memory-cap MIB] [--strict] [--base DIR] [--storage DIR]
// [--fetch-rate BYTES]:
// runs N frames without a display;
// trace lines go to standard output, the movie's errors to standard error.
// With --audio, the sound of those frames is written as 16-bit stereo
// 44.1 kHz WAV. --script-budget sets what the scripts may take per frame
// before they are stopped for good; --memory-cap what the movie may hold
// (1024 MiB unless given). Exit status: 2 when the movie (or a script block
// in it) cannot be loaded, 1 with --strict when a script error went
// uncaught, the scripts were stopped or the movie met its memory cap, else 0.
// The movie loads files from its own folder, relative to itself, or
// relative to DIR with --base (and may read both folders, nothing else).
// With --storage, shared objects last in DIR between runs.
// What the movie loads arrives --fetch-rate BYTES of each file per frame
// (default: whole at once).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "file_bytes.h"
#include "file_loads.h"
#include "folder_store.h"
#include "player/player.h"
#include "wav_writer.h"

using namespace brelvin;

int main(int argc, char** argv) {
  std::string file, audio, base, storage;
  long frames = 1;
  PlayerOptions options;
  bool strict = false;
  size_t fetch_rate = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--frames" && i + 1 < argc) {
      frames = std::strtol(argv[++i], nullptr, 10);
    } else if (a == "--param" && i + 1 < argc) {
      std::string kv = argv[++i];
      size_t eq = kv.find('=');
      if (eq == std::string::npos) options.parameters.emplace_back(kv, "");
      else options.parameters.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
    } else if (a == "--audio" && i + 1 < argc) {
      audio = argv[++i];
    } else if (a == "--script-budget" && i + 1 < argc) {
      char* end = nullptr;
      double seconds = std::strtod(argv[++i], &end);
      if (*end || !(seconds > 0)) {
        std::fprintf(stderr, "swf-run: --script-budget takes seconds, not %s\n", argv[i]);
        return 2;
      }
      options.script_budget_ms = seconds * 1000;
    } else if (a == "--base" && i + 1 < argc) {
      base = argv[++i];
    } else if (a == "--storage" && i + 1 < argc) {
      storage = argv[++i];
    } else if (a == "--fetch-rate" && i + 1 < argc) {
      fetch_rate = size_t(std::strtoul(argv[++i], nullptr, 10));
    } else if (a == "--memory-cap" && i + 1 < argc) {
      char* end = nullptr;
      double mib = std::strtod(argv[++i], &end);
      if (*end || !(mib >= 1) || mib > 1048576) {
        std::fprintf(stderr, "swf-run: --memory-cap takes mebibytes, not %s\n", argv[i]);
        return 2;
      }
      options.memory_cap = size_t(mib * 1048576);
    } else if (a == "--strict") {
      strict = true;
    } else if (file.empty() && a[0] != '-') {
      file = a;
    } else {
      std::fprintf(stderr, "swf-run: unexpected argument %s\n", a.c_str());
      return 2;
    }
  }
  if (file.empty() || frames < 0) {
    std::fprintf(stderr, "usage: swf-run FILE --frames N [--param name=value]... [--audio OUT.wav] "
                 "[--script-budget SECONDS] [--memory-cap MIB] [--strict] [--base DIR] [--storage DIR] [--fetch-rate BYTES]\n");
    return 2;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!tools::read_file(file, bytes, error)) {
    std::fprintf(stderr, "swf-run: %s\n", error.c_str());
    return 2;
  }
  std::vector<std::string> folders{file.find('/') == std::string::npos ? "." : file.substr(0, file.rfind('/') + 1)};
  options.movie_url = tools::file_url(file);
  if (!base.empty()) {
    folders.push_back(base);
    options.base = tools::file_url(base) + "/";
  }
  auto player = Player::create({bytes.data(), bytes.size()}, options);
  if (!player.ok()) {
    std::fprintf(stderr, "swf-run: %s: %s\n", file.c_str(), player.error().c_str());
    return 2;
  }
  Player& p = *player.value();
  auto file_loads = std::make_unique<tools::FileLoads>(folders, fetch_rate);
  tools::FileLoads& downloads = *file_loads;
  p.set_load_backend(std::move(file_loads));
  if (!storage.empty()) p.set_local_store(std::make_unique<tools::FolderStore>(storage));
  auto flush = [&] {
    for (const std::string& line : p.take_trace()) std::printf("%s\n", line.c_str());
    for (const std::string& e : p.take_errors()) std::fprintf(stderr, "%s\n", e.c_str());
  };
  flush();
  // Each frame's share of the sound, to the sample: frame k ends at
  // k * 44100 / rate samples.
  std::vector<int16_t> mix;
  double rate = p.stage().frame_rate();
  for (long i = 0; i < frames && !p.scripts_refused(); ++i) {
    p.run_frame();
    downloads.step();
    flush();
    if (audio.empty()) continue;
    size_t end = size_t(double(i + 1) * media::kMixRate / rate);
    size_t count = end - mix.size() / 2;
    mix.resize(end * 2);
    p.mix_audio(mix.data() + mix.size() - count * 2, count);
  }
  if (!audio.empty() && !tools::write_wav(audio, mix, media::kMixRate, error)) {
    std::fprintf(stderr, "swf-run: %s\n", error.c_str());
    return 1;
  }
  if (p.scripts_refused()) return 2;
  if (strict && p.status().scripts_stopped) {
    std::fprintf(stderr, "swf-run: %s: the movie's scripts were stopped\n", file.c_str());
    return 1;
  }
  if (strict && p.status().memory_capped) {
    std::fprintf(stderr, "swf-run: %s: the movie met its memory cap\n", file.c_str());
    return 1;
  }
  return strict && p.script_errors() > 0 ? 1 : 0;
}
