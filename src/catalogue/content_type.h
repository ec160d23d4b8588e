// The content type of a page file, from the requested path's extension and,
// where the extension does not decide, the file's leading bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vantreo::catalogue {

// The type a known signature gives the bytes, if any; a text signature ends
// the search without a result.
std::optional<std::string_view> sniff_type(const std::uint8_t* bytes, std::size_t size);

std::string_view content_type(std::string_view requested_path, const std::uint8_t* bytes, std::size_t size);

}  // namespace vantreo::catalogue
