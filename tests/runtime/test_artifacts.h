// Pictures the tests leave for people to look at, under
// <build>/test-artifacts/runtime/.
#pragma once
#include <cstdint>
#include <string>

namespace brelvin::test {

std::string artifacts_dir();
// rgba premultiplied (the renderer's) or straight with alpha 255.
void save_png_artifact(const std::string& name, const uint8_t* rgba, int w, int h);

}  // namespace brelvin::test
