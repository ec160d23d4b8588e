/*
 * Hands out the compiled-in scripts as C strings, so each byte array must end with a zero byte.
 */
#include "platform/gtk/scripts.h"

namespace vantreo::platform::gtk {

const unsigned char* page_bridge_bytes();
const unsigned char* relay_bytes();

const char* page_bridge_script() { return reinterpret_cast<const char*>(page_bridge_bytes()); }
const char* relay_script() { return reinterpret_cast<const char*>(relay_bytes()); }

}  // namespace vantreo::platform::gtk
