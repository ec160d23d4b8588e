/*
 * Has ffmpeg write a file's raw frames beside it, then reads that copy back on this and later
 * calls.
 */
#include "video_reference.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "sound_fixtures.h"

namespace brelvin::test {

std::vector<uint8_t> ffmpeg_decode(const std::string& file, const std::string& pixel_format) {
  std::string raw = file + "." + pixel_format;
  struct stat st;
  if (stat(raw.c_str(), &st) != 0) {
    // The process id keeps parallel test runs apart, and the rename shows others only a finished
    // file.
    std::string temp = raw + ".part" + std::to_string(getpid());
    std::string command = std::string(BRELVIN_FFMPEG) + " -nostdin -v error -y -threads 1 -i '" + file +
                          "' -f rawvideo -pix_fmt " + pixel_format + " '" + temp + "'";
    if (std::system(command.c_str()) != 0 || std::rename(temp.c_str(), raw.c_str()) != 0) {
      std::remove(temp.c_str());
      return {};
    }
  }
  return read_all(raw);
}

}  // namespace brelvin::test
