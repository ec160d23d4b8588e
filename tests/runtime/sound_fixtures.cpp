/*
 * Makes audio fixtures on disk once and reuses them, and holds the helpers that load samples, wrap
 * packets as FLV and score a decode against its reference. Fixture files are first written under a
 * name carrying the process id and then renamed into place, so a reader finds either no file or a
 * finished one. The byte helpers handle failure by returning empty results rather than throwing.
 */
#include "sound_fixtures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace brelvin::test {

// The mkdir result is ignored because the directory usually exists already. One level is created,
// so the parent must be there.
std::string sound_fixture_dir() {
  std::string dir = std::string(BRELVIN_RUNTIME_FIXTURES) + "/sounds";
  mkdir(dir.c_str(), 0755);
  return dir;
}

std::string ffmpeg_fixture(const std::string& name, const std::string& arguments) {
  std::string out = sound_fixture_dir() + "/" + name;
  struct stat st;
  // The name alone is the cache key: changed arguments under an old name return the old file.
  if (stat(out.c_str(), &st) == 0) return out;
  size_t dot = name.rfind('.');
  // The extension is kept last in the temporary name because ffmpeg picks the output format from
  // it.
  std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  std::string temp = out + ".part" + std::to_string(getpid()) + ext;
  std::string command = std::string(BRELVIN_FFMPEG) + " -nostdin -v error -y " + arguments + " '" + temp + "'";
  if (std::system(command.c_str()) != 0 || std::rename(temp.c_str(), out.c_str()) != 0) {
    std::remove(temp.c_str());
    return "";
  }
  return out;
}

std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that can't be opened gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string temp = path + ".part" + std::to_string(getpid());
  std::ofstream(temp, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  std::rename(temp.c_str(), path.c_str());
}

std::vector<int16_t> read_s16(const std::string& path) {
  std::vector<uint8_t> b = read_all(path);
  std::vector<int16_t> s(b.size() / 2);
  // Low byte first: 0x34, 0x12 becomes 0x1234. An odd last byte is dropped.
  for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(b[2 * i] | b[2 * i + 1] << 8);
  return s;
}

std::vector<uint8_t> flv_with_audio(uint8_t flags, const std::vector<std::vector<uint8_t>>& packets) {
  std::vector<uint8_t> f = {'F', 'L', 'V', 1, 4, 0, 0, 0, 9, 0, 0, 0, 0};
  auto be = [&](uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) f.push_back(uint8_t(v >> (8 * i)));
  };
  uint32_t ms = 0;
  for (const auto& p : packets) {
    // The tag size counts the flags byte, and the trailer adds the 11-byte tag header: a 10-byte
    // packet gives 11, then 22.
    uint32_t size = uint32_t(p.size() + 1);
    f.push_back(8);
    be(size, 3);
    be(ms & 0xffffff, 3);
    // FLV stores bits 24 to 31 of the time after the low 24.
    f.push_back(uint8_t(ms >> 24));
    be(0, 3);
    f.push_back(flags);
    f.insert(f.end(), p.begin(), p.end());
    be(size + 11, 4);
    ms += 100;
  }
  return f;
}

double snr_db(const std::vector<int16_t>& ref, const std::vector<int16_t>& got) {
  size_t n = std::min(ref.size(), got.size());
  double signal = 0, noise = 0;
  for (size_t i = 0; i < n; ++i) {
    double d = double(ref[i]) - got[i];
    signal += double(ref[i]) * ref[i];
    noise += d * d;
  }
  // Identical samples would divide by zero, so 200 replaces the infinite ratio.
  if (noise == 0) return 200;
  return 10 * std::log10(signal / noise);
}

}  // namespace brelvin::test
