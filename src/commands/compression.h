// The two compressed forms of a runtime file: one gzip member and one Brotli
// stream. Both return nothing on an encoder failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vantreo::commands {

// Deflate at level 9 inside a fixed header: no name, comment or extra field,
// modification time 0, extra flags 2 (best compression), operating system 255.
std::optional<std::vector<std::uint8_t>> gzip_member(const std::uint8_t* bytes, std::size_t size);

// Quality 11, a 22-bit window, fed through a 4096-byte buffer.
std::optional<std::vector<std::uint8_t>> brotli_stream(const std::uint8_t* bytes, std::size_t size);

}  // namespace vantreo::commands
