/*
 * Assembles a 16-bit stereo WAV in memory, low byte first, and writes it in one go. The samples
 * must already be interleaved left and right, since they are copied in order.
 */
#include "wav_writer.h"

#include <cstdio>

namespace brelvin::tools {

bool write_wav(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate, std::string& error) {
  std::vector<uint8_t> out;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  auto u16 = [&](uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  uint32_t data_bytes = uint32_t(samples.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // Counts what follows this field: 4 for WAVE, 24 for the format chunk, 8 for the data header,
  // then the samples.
  u32(36 + data_bytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  u32(16);
  u16(1);  // integer PCM
  u16(2);
  u32(rate);
  // Bytes per second, four per stereo frame: 44100 gives 176400.
  u32(rate * 4);
  u16(4);
  u16(16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  u32(data_bytes);
  for (int16_t s : samples) u16(uint16_t(s));
  FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(out.data(), 1, out.size(), f) == out.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) error = "cannot write " + path;
  return ok;
}

}  // namespace brelvin::tools
