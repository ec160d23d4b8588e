// ffmpeg's decoding of a video file as the reference the decoders are
// checked against (the files themselves come from ffmpeg_fixture).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace brelvin::test {

// Raw frames in pixel_format ("yuv420p", "rgb24"), decoded single-threaded;
// cached beside the file. Empty when ffmpeg failed.
std::vector<uint8_t> ffmpeg_decode(const std::string& file, const std::string& pixel_format);

}  // namespace brelvin::test
