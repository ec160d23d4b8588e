// Whole-file reads for the tools.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace brelvin::tools {

// False with a message when the file cannot be read.
bool read_file(const std::string& path, std::vector<uint8_t>& out, std::string& error);

}  // namespace brelvin::tools
