// The product's identity and its compiled-in icon.
#pragma once

#include <cstdint>

namespace vantreo {

inline constexpr const char* kProductName = "Vantreo";
inline constexpr const char* kProductVersion = "1.2.1";
inline constexpr const char* kProductIdentifier = "com.brelvin.vantreo";
// The product web page that open_website opens.
inline constexpr const char* kProductWebsite = "https://vantreo.app/";

inline constexpr int kProductIconSize = 256;
// kProductIconSize² RGBA pixels, row by row.
const std::uint8_t* product_icon_rgba();

}  // namespace vantreo
