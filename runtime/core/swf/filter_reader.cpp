// The FILTERLIST of PlaceObject3 and button records: one reader per filter
// structure, in the order the format numbers them.
#include <cmath>

#include "swf/place_object.h"
#include "swf/records.h"

namespace brelvin::swf {
namespace {

using render::Filter;

// The flags byte that ends the blurred filters: inner, knockout, composite
// source, then on-top (bevels and gradient ones only) and the passes.
void read_blur_flags(Reader& r, Filter& f, bool has_on_top) {
  bool inner = r.flag();
  f.knockout = r.flag();
  f.hide_object = !r.flag();
  bool on_top = has_on_top && r.flag();
  f.quality = int(r.ub(has_on_top ? 4 : 5));
  r.align();
  f.placement = on_top ? Filter::Placement::Full : inner ? Filter::Placement::Inner : Filter::Placement::Outer;
}

void read_blur_size(Reader& r, Filter& f) {
  f.blur_x = float(r.fixed16());
  f.blur_y = float(r.fixed16());
}

void read_offset(Reader& r, Filter& f) {
  f.angle = float(r.fixed16());
  f.distance = float(r.fixed16());
  f.strength = float(r.fixed8());
}

void read_drop_shadow_filter(Reader& r, Filter& f) {
  f.color = read_rgba(r);
  read_blur_size(r, f);
  read_offset(r, f);
  read_blur_flags(r, f, false);
}

void read_blur_filter(Reader& r, Filter& f) {
  read_blur_size(r, f);
  f.quality = int(r.ub(5));
  r.align();
}

void read_glow_filter(Reader& r, Filter& f) {
  f.color = read_rgba(r);
  read_blur_size(r, f);
  f.strength = float(r.fixed8());
  read_blur_flags(r, f, false);
}

// Written by the authoring tool with the highlight first (the format
// document names the shadow first; content shows otherwise).
void read_bevel_filter(Reader& r, Filter& f) {
  f.highlight = read_rgba(r);
  f.color = read_rgba(r);
  read_blur_size(r, f);
  read_offset(r, f);
  read_blur_flags(r, f, true);
}

void read_gradient_filter(Reader& r, Filter& f) {
  uint8_t n = r.u8();
  f.stops.resize(n);
  for (FilterStop& s : f.stops) s.color = read_rgba(r);
  for (FilterStop& s : f.stops) s.ratio = r.u8();
  read_blur_size(r, f);
  read_offset(r, f);
  read_blur_flags(r, f, true);
}

void read_convolution_filter(Reader& r, Filter& f) {
  f.matrix_x = r.u8();
  f.matrix_y = r.u8();
  f.divisor = r.f32();
  f.bias = r.f32();
  f.kernel.resize(size_t(f.matrix_x) * f.matrix_y);
  for (float& k : f.kernel) k = r.f32();
  f.default_color = read_rgba(r);
  uint8_t flags = r.u8();
  f.clamp = flags & 0x02;
  f.preserve_alpha = flags & 0x01;
}

void read_color_matrix_filter(Reader& r, Filter& f) {
  for (float& m : f.matrix) m = r.f32();
}

}  // namespace

std::vector<Filter> read_filter_list(Reader& r) {
  std::vector<Filter> filters;
  uint8_t count = r.u8();
  for (uint8_t i = 0; i < count && r.ok(); ++i) {
    Filter f;
    uint8_t type = r.u8();
    f.kind = Filter::Kind(type);
    switch (type) {
      case 0: read_drop_shadow_filter(r, f); break;
      case 1: read_blur_filter(r, f); break;
      case 2: read_glow_filter(r, f); break;
      case 3: read_bevel_filter(r, f); break;
      case 4: case 7: read_gradient_filter(r, f); break;
      case 5: read_convolution_filter(r, f); break;
      case 6: read_color_matrix_filter(r, f); break;
      default: r.fail("unknown filter type");
    }
    if (r.ok()) filters.push_back(std::move(f));
  }
  return filters;
}

}  // namespace brelvin::swf
