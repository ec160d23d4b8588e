/*
 * Hands out the compiled-in icon bytes as the RGBA pixels.
 */
#include "lib/product.h"

namespace vantreo {

const unsigned char* product_icon_bytes();

const std::uint8_t* product_icon_rgba() { return product_icon_bytes(); }

}  // namespace vantreo
