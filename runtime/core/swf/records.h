// The small records many tags share: colours, matrices, colour transforms.
#pragma once
#include "base/geometry.h"
#include "base/reader.h"

namespace brelvin::swf {

Rgba read_rgb(Reader& r);
Rgba read_rgba(Reader& r);
Rgba read_argb(Reader& r);
Matrix read_matrix(Reader& r);
ColorTransform read_cxform(Reader& r);             // CXFORM, no alpha
ColorTransform read_cxform_with_alpha(Reader& r);  // CXFORMWITHALPHA

}  // namespace brelvin::swf
