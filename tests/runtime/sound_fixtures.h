// Sounds made by Debian's ffmpeg when a test first needs them, kept under
// <build>/fixtures/sounds/, and ffmpeg's own decoding of them as reference.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace brelvin::test {

// Runs `ffmpeg -v error -y <arguments> <out>` unless out already exists
// (written to a temporary name first, so tests running side by side never
// see half a file). Returns the path, or "" when ffmpeg failed.
std::string ffmpeg_fixture(const std::string& name, const std::string& arguments);
std::string sound_fixture_dir();

std::vector<uint8_t> read_all(const std::string& path);
void write_all(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<int16_t> read_s16(const std::string& path);

// An FLV holding one audio tag per packet, all with the given flags byte.
std::vector<uint8_t> flv_with_audio(uint8_t flags, const std::vector<std::vector<uint8_t>>& packets);

// Signal to noise ratio of got against ref over their common length, in dB.
double snr_db(const std::vector<int16_t>& ref, const std::vector<int16_t>& got);

}  // namespace brelvin::test
