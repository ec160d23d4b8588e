// Shapes, morph shapes and glyph outlines: style arrays and shape records
// turned into the renderer's layers.
#pragma once
#include <string>

#include "swf/container.h"
#include "swf/definitions.h"

namespace brelvin::swf {

class Movie;

// The tag's body after the character id and bounds fields is parsed; the
// shape version is 1..4 (DefineShape … DefineShape4).
bool parse_shape(Reader& r, int shape_version, const Movie& movie, render::VectorShape& out, std::string& error);
bool parse_morph_shape(Reader& r, int morph_version, const Movie& movie, MorphShapeDef& out, std::string& error);
// A glyph's SHAPE (no style arrays): its outline as a single path.
render::Path parse_glyph(Reader& r);

}  // namespace brelvin::swf
