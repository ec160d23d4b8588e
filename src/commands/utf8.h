// UTF-8 validity as the pages' text decoding sees it: no overlong forms, no
// surrogates, nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantreo::commands {

bool is_valid_utf8(const std::uint8_t* bytes, std::size_t size);

}  // namespace vantreo::commands
