// The page-side scripts compiled in from page-bridge.js and relay.js.
#pragma once

namespace vantreo::platform::gtk {

const char* page_bridge_script();
const char* relay_script();

}  // namespace vantreo::platform::gtk
