/*
 * Converts between the renderer's Filter and the loosely typed fields of a script object, and
 * holds the tables of filter classes and blend mode names. Reading dispatches on the filter's kind
 * to small helpers that clamp or wrap script numbers into the renderer's ranges; writing mirrors
 * them with the units turned back. The class table, the kind number and the renderer's enum share
 * one order, so they must change together.
 */
#include "display/script_filters.h"

#include <algorithm>
#include <cmath>

namespace brelvin::display {
namespace {

using render::Filter;
using T = FilterField::Type;

constexpr double kPi = 3.14159265358979323846;

// Builds a colour from a 0xRRGGBB number and a separate alpha between 0 and 1. The comparisons of
// a value with itself are NaN tests, and NaN reads as 0.
Rgba color_of(FilterFields& in, const char* rgb, const char* alpha) {
  double c = in.number(rgb), a = in.number(alpha);
  // Wraps to 32 bits by way of a signed integer, so -1 becomes 0xFFFFFFFF and reads as white. Bits
  // above the low 24 are dropped by the byte casts below.
  uint32_t v = c == c ? uint32_t(int64_t(std::fmod(c, 4294967296.0))) : 0;
  // Clamped before scaling, so the rounded result fits a byte: 0.5 gives 127.5, stored as 128.
  double alpha8 = std::clamp(a == a ? a : 0, 0.0, 1.0) * 255;
  return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), uint8_t(std::lround(alpha8))};
}

// The inverse of color_of, within the precision of a byte: an alpha given as 0.5 was stored as 128
// and comes back as about 0.502.
void set_color(FilterFields& out, const char* rgb, const char* alpha, Rgba c) {
  out.set_number(rgb, double(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b));
  out.set_number(alpha, c.a / 255.0);
}

void read_blur(FilterFields& in, Filter& f) {
  f.blur_x = float(in.number("blurX"));
  f.blur_y = float(in.number("blurY"));
  double q = in.number("quality");
  // The NaN test comes before the cast, since converting NaN to an integer is undefined. Fractions
  // are cut off, so 2.7 becomes 2, and 40 becomes 15.
  f.quality = q == q ? int(std::clamp(q, 0.0, 15.0)) : 0;
}

void read_offset(FilterFields& in, Filter& f) {
  f.distance = float(in.number("distance"));
  // Scripts use degrees and the filter holds radians: 45 becomes about 0.785. write_offset turns
  // it back.
  f.angle = float(in.number("angle") * kPi / 180);
  f.strength = float(in.number("strength"));
}

// Text other than "outer" or "full", including an empty string, means inner, which is also the
// default in the class table.
Filter::Placement placement_of(FilterFields& in) {
  std::string type = in.text("type");
  return type == "outer" ? Filter::Placement::Outer : type == "full" ? Filter::Placement::Full : Filter::Placement::Inner;
}

// Glows and drop shadows say inner with a flag, bevels with a type name.
Filter::Placement inner_flag(FilterFields& in) {
  return in.boolean("inner") ? Filter::Placement::Inner : Filter::Placement::Outer;
}

// Joins three parallel arrays into gradient stops, in the order given, without sorting by ratio.
std::vector<render::FilterStop> stops_of(FilterFields& in) {
  std::vector<double> colors = in.numbers("colors"), alphas = in.numbers("alphas"), ratios = in.numbers("ratios");
  constexpr size_t kMaxStops = 16;
  // The shortest array decides, so each index below is valid in all three: 3 colours, 3 alphas and
  // 2 ratios give 2 stops. Stops past the sixteenth are ignored.
  size_t n = std::min({colors.size(), alphas.size(), ratios.size(), kMaxStops});
  std::vector<render::FilterStop> stops;
  for (size_t i = 0; i < n; ++i) {
    double r = ratios[i] == ratios[i] ? std::clamp(ratios[i], 0.0, 255.0) : 0;
    uint32_t c = colors[i] == colors[i] ? uint32_t(int64_t(std::fmod(colors[i], 4294967296.0))) : 0;
    double a = std::clamp(alphas[i] == alphas[i] ? alphas[i] : 0, 0.0, 1.0);
    // The ratio is truncated while the alpha is rounded: a ratio of 127.9 is stored as 127, and an
    // alpha of 0.5 as 128.
    stops.push_back({uint8_t(r), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(std::lround(a * 255))}});
  }
  return stops;
}

void write_blur(FilterFields& out, const Filter& f) {
  out.set_number("blurX", f.blur_x);
  out.set_number("blurY", f.blur_y);
  out.set_number("quality", f.quality);
}

void write_offset(FilterFields& out, const Filter& f) {
  out.set_number("distance", f.distance);
  out.set_number("angle", f.angle * 180 / kPi);
  out.set_number("strength", f.strength);
}

// Serves the filters that name their placement with a "type" string; drop shadows and glows write
// an "inner" flag instead. It writes the knockout flag as well, so its callers do not.
void write_placement(FilterFields& out, const Filter& f) {
  out.set_text("type", f.placement == Filter::Placement::Outer  ? "outer"
                       : f.placement == Filter::Placement::Full ? "full"
                                                                : "inner");
  out.set_boolean("knockout", f.knockout);
}

// Splits the stops back into three arrays of equal length, which stops_of can read again.
void write_stops(FilterFields& out, const Filter& f) {
  std::vector<double> colors, alphas, ratios;
  for (const render::FilterStop& s : f.stops) {
    colors.push_back(double(uint32_t(s.color.r) << 16 | uint32_t(s.color.g) << 8 | s.color.b));
    alphas.push_back(s.color.a / 255.0);
    ratios.push_back(s.ratio);
  }
  out.set_numbers("colors", colors);
  out.set_numbers("alphas", alphas);
  out.set_numbers("ratios", ratios);
}

}  // namespace

// Built on the first call and kept for the program's life, so references to it stay valid.
// Positions matter: read_script_filter casts an index of this list straight to Filter::Kind, and
// the displacement map must stay at kDisplacementMapClass. Array and object fields carry a
// placeholder 0, as the default has no form for them; a colour matrix's starting value comes from
// identity_color_matrix().
const std::vector<FilterClass>& filter_classes() {
  static const std::vector<FilterClass> classes = {
      {"DropShadowFilter",
       {{"distance", T::Number, 4}, {"angle", T::Number, 45}, {"color", T::Uint, 0}, {"alpha", T::Number, 1},
        {"blurX", T::Number, 4}, {"blurY", T::Number, 4}, {"strength", T::Number, 1}, {"quality", T::Int, 1},
        {"inner", T::Boolean, 0}, {"knockout", T::Boolean, 0}, {"hideObject", T::Boolean, 0}}},
      {"BlurFilter", {{"blurX", T::Number, 4}, {"blurY", T::Number, 4}, {"quality", T::Int, 1}}},
      {"GlowFilter",
       {{"color", T::Uint, 0xFF0000}, {"alpha", T::Number, 1}, {"blurX", T::Number, 6}, {"blurY", T::Number, 6},
        {"strength", T::Number, 2}, {"quality", T::Int, 1}, {"inner", T::Boolean, 0}, {"knockout", T::Boolean, 0}}},
      {"BevelFilter",
       {{"distance", T::Number, 4}, {"angle", T::Number, 45}, {"highlightColor", T::Uint, 0xFFFFFF},
        {"highlightAlpha", T::Number, 1}, {"shadowColor", T::Uint, 0}, {"shadowAlpha", T::Number, 1},
        {"blurX", T::Number, 4}, {"blurY", T::Number, 4}, {"strength", T::Number, 1}, {"quality", T::Int, 1},
        {"type", T::String, 0, "inner"}, {"knockout", T::Boolean, 0}}},
      {"GradientGlowFilter",
       {{"distance", T::Number, 4}, {"angle", T::Number, 45}, {"colors", T::Array, 0}, {"alphas", T::Array, 0},
        {"ratios", T::Array, 0}, {"blurX", T::Number, 4}, {"blurY", T::Number, 4}, {"strength", T::Number, 1},
        {"quality", T::Int, 1}, {"type", T::String, 0, "inner"}, {"knockout", T::Boolean, 0}}},
      {"ConvolutionFilter",
       {{"matrixX", T::Number, 0}, {"matrixY", T::Number, 0}, {"matrix", T::Array, 0}, {"divisor", T::Number, 1},
        {"bias", T::Number, 0}, {"preserveAlpha", T::Boolean, 1}, {"clamp", T::Boolean, 1}, {"color", T::Uint, 0},
        {"alpha", T::Number, 0}}},
      {"ColorMatrixFilter", {{"matrix", T::Array, 0}}},
      {"GradientBevelFilter",
       {{"distance", T::Number, 4}, {"angle", T::Number, 45}, {"colors", T::Array, 0}, {"alphas", T::Array, 0},
        {"ratios", T::Array, 0}, {"blurX", T::Number, 4}, {"blurY", T::Number, 4}, {"strength", T::Number, 1},
        {"quality", T::Int, 1}, {"type", T::String, 0, "inner"}, {"knockout", T::Boolean, 0}}},
      {"DisplacementMapFilter",
       {{"mapBitmap", T::Object, 0}, {"mapPoint", T::Object, 0}, {"componentX", T::Uint, 0},
        {"componentY", T::Uint, 0}, {"scaleX", T::Number, 0}, {"scaleY", T::Number, 0},
        {"mode", T::String, 0, "wrap"}, {"color", T::Uint, 0}, {"alpha", T::Number, 0}}},
  };
  return classes;
}

namespace {
// Indexed by the format's numbers (0 and 1 both normal).
constexpr const char* kBlendNames[] = {"normal", "normal", "layer", "multiply", "screen", "lighten", "darken",
                                       "difference", "add", "subtract", "invert", "alpha", "erase", "overlay",
                                       "hardlight"};
}  // namespace

// A mode number beyond the table gives "normal" rather than reading past its end.
const char* blend_mode_name(swf::BlendMode mode) {
  size_t i = size_t(mode);
  return i < std::size(kBlendNames) ? kBlendNames[i] : "normal";
}

bool blend_mode_named(const std::string& name, swf::BlendMode& mode) {
  // Starts at 1 because entries 0 and 1 carry the same name. The match is exact, including case,
  // and mode is left untouched when nothing matches.
  for (size_t i = 1; i < std::size(kBlendNames); ++i) {
    if (name != kBlendNames[i]) continue;
    // Past "normal", the table index is the mode's number, so "multiply" gives 3.
    mode = i == 1 ? swf::BlendMode::Normal : swf::BlendMode(i);
    return true;
  }
  return false;
}

// Four rows of five, one each for red, green, blue and alpha; the fifth value of a row is an added
// offset. The ones at indices 0, 6, 12 and 18 pass each channel through unchanged.
std::vector<double> identity_color_matrix() { return {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}; }

// Fills in only the fields that belong to the given kind; the others keep the values a new Filter
// has.
Filter read_script_filter(size_t kind, FilterFields& in) {
  Filter f;
  f.kind = Filter::Kind(kind);
  switch (f.kind) {
    case Filter::Kind::Blur: read_blur(in, f); break;
    case Filter::Kind::DropShadow:
      read_blur(in, f), read_offset(in, f);
      f.color = color_of(in, "color", "alpha");
      f.placement = inner_flag(in);
      f.knockout = in.boolean("knockout");
      f.hide_object = in.boolean("hideObject");
      break;
    case Filter::Kind::Glow:
      read_blur(in, f);
      // A glow has no distance or angle, so strength is read alone instead of through read_offset.
      f.strength = float(in.number("strength"));
      f.color = color_of(in, "color", "alpha");
      f.placement = inner_flag(in);
      f.knockout = in.boolean("knockout");
      break;
    case Filter::Kind::Bevel:
      read_blur(in, f), read_offset(in, f);
      f.highlight = color_of(in, "highlightColor", "highlightAlpha");
      // For a bevel, the general colour field holds the shadow, and the highlight has its own. The
      // writer relies on the same pairing.
      f.color = color_of(in, "shadowColor", "shadowAlpha");
      f.placement = placement_of(in);
      f.knockout = in.boolean("knockout");
      break;
    case Filter::Kind::GradientGlow:
    case Filter::Kind::GradientBevel:
      read_blur(in, f), read_offset(in, f);
      f.stops = stops_of(in);
      f.placement = placement_of(in);
      f.knockout = in.boolean("knockout");
      break;
    case Filter::Kind::ColorMatrix: {
      std::vector<double> m = in.numbers("matrix");
      // A short array leaves the remaining entries as a new Filter has them, and extra numbers are
      // ignored.
      for (size_t i = 0; i < f.matrix.size() && i < m.size(); ++i) f.matrix[i] = float(m[i]);
      break;
    }
    case Filter::Kind::Convolution: {
      auto side = [&](const char* name) {
        double v = in.number(name);
        // Each side is limited to 255, which bounds the kernel allocated below at 65025 entries
        // whatever the script asks for. NaN and negative sides become 0 and give an empty kernel.
        return v == v ? int(std::clamp(v, 0.0, 255.0)) : 0;
      };
      f.matrix_x = side("matrixX"), f.matrix_y = side("matrixY");
      std::vector<double> k = in.numbers("matrix");
      // The sides alone set the kernel's size, so it always matches matrix_x times matrix_y. A 3
      // by 3 kernel given 5 numbers has zeros in its last four places.
      f.kernel.assign(size_t(f.matrix_x) * f.matrix_y, 0);
      for (size_t i = 0; i < f.kernel.size() && i < k.size(); ++i) f.kernel[i] = float(k[i]);
      f.divisor = float(in.number("divisor"));
      f.bias = float(in.number("bias"));
      f.preserve_alpha = in.boolean("preserveAlpha");
      f.clamp = in.boolean("clamp");
      f.default_color = color_of(in, "color", "alpha");
      break;
    }
  }
  return f;
}

// Each case must write the fields that read_script_filter reads for that kind, so a filter
// survives the trip to a script object and back apart from rounding.
void write_script_filter(const Filter& f, FilterFields& out) {
  // The flag can only tell inner from not inner, so a Full placement on a drop shadow or glow is
  // written as false.
  bool inner = f.placement == Filter::Placement::Inner;
  switch (f.kind) {
    case Filter::Kind::Blur: write_blur(out, f); break;
    case Filter::Kind::DropShadow:
      write_blur(out, f), write_offset(out, f);
      set_color(out, "color", "alpha", f.color);
      out.set_boolean("inner", inner);
      out.set_boolean("knockout", f.knockout);
      out.set_boolean("hideObject", f.hide_object);
      break;
    case Filter::Kind::Glow:
      write_blur(out, f);
      out.set_number("strength", f.strength);
      set_color(out, "color", "alpha", f.color);
      out.set_boolean("inner", inner);
      out.set_boolean("knockout", f.knockout);
      break;
    case Filter::Kind::Bevel:
      write_blur(out, f), write_offset(out, f), write_placement(out, f);
      set_color(out, "highlightColor", "highlightAlpha", f.highlight);
      set_color(out, "shadowColor", "shadowAlpha", f.color);
      break;
    case Filter::Kind::GradientGlow:
    case Filter::Kind::GradientBevel:
      write_blur(out, f), write_offset(out, f), write_placement(out, f), write_stops(out, f);
      break;
    case Filter::Kind::ColorMatrix:
      out.set_numbers("matrix", std::vector<double>(f.matrix.begin(), f.matrix.end()));
      break;
    case Filter::Kind::Convolution:
      out.set_number("matrixX", f.matrix_x);
      out.set_number("matrixY", f.matrix_y);
      // Written at its full size, including zeros that filled a short script array.
      out.set_numbers("matrix", std::vector<double>(f.kernel.begin(), f.kernel.end()));
      out.set_number("divisor", f.divisor);
      out.set_number("bias", f.bias);
      out.set_boolean("preserveAlpha", f.preserve_alpha);
      out.set_boolean("clamp", f.clamp);
      set_color(out, "color", "alpha", f.default_color);
      break;
  }
}

}  // namespace brelvin::display
