// 16-bit stereo WAV files for the tools' sound output.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace brelvin::tools {

// samples interleaved left, right. False with a message when the file
// cannot be written.
bool write_wav(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate, std::string& error);

}  // namespace brelvin::tools
