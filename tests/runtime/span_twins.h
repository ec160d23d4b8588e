// Runs two sets of span kernels on the same generated spans and reports the
// first pixel where they differ ("" when none does). Shared by the native
// test and by the WebAssembly check, which runs the module's own vectors.
#pragma once
#include <cstdint>
#include <string>

#include "render/span_kernels.h"

namespace brelvin::test {

std::string compare_span_twins(const render::SpanKernels& a, const render::SpanKernels& b, uint32_t seed);

}  // namespace brelvin::test
