// Point-in-shape tests for mouse input, in the shape's own space (twips).
#pragma once
#include "render/vector_shape.h"

namespace brelvin::render {

bool shape_contains(const VectorShape& shape, Point p);

}  // namespace brelvin::render
