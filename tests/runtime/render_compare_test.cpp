// Each case draws the same geometry twice: as a movie through the player's
// renderer, and with the reference renderer (reference_raster.h). The
// pictures must agree within the tolerance below; both are saved as
// artefacts when they do not.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "player/player.h"
#include "render/span_kernels.h"
#include "reference_raster.h"
#include "swf_writer.h"
#include "test_artifacts.h"

namespace brelvin::test {
namespace {

// Each scene exists twice here: as SWF tags written with SwfWriter, and as geometric predicates
// painted into a RefImage. cases() builds the list, case_movie() wraps one scene's tags into a
// complete one-frame file, and render_movie() plays that file and copies out the picture. One test
// compares the picture with the reference within tolerances; the other renders the same file with
// two sets of span kernels and demands equal bytes. The movie side works in twips and the
// reference side in pixels, so a change to a scene's geometry or colours has to be made on both
// sides.
constexpr int kW = 120, kH = 90;

// Edge pixels differ between any two anti-aliasing schemes; interiors must
// not. Measured on these cases: mean differences below 0.2 levels, single
// edge pixels up to 40; a wrong colour, paint mapping or geometry gives
// means of several levels and whole regions over 24.
constexpr double kMaxMeanDiff = 0.75;    // per channel, over the whole picture
// Of the 10800 pixels in a picture this admits 216, room for edge pixels but not for a misplaced
// region.
constexpr double kMaxBadFraction = 0.02;  // pixels differing by more than 24 in a channel
// Checked only for cases without a seam_fraction.
constexpr int kMaxDiff = 64;            // any single channel

// One scene in its two forms. The name is a bare pointer that is read long after cases() has
// returned, so it has to be a string literal. It also becomes the test's name and part of the
// artefact file names.
struct Case {
  const char* name;
  // Leaves out the background and the closing show_frame, which case_movie adds around it.
  std::function<void(SwfWriter&)> movie;        // definitions, placements of frame 1
  // Draws on an image that is already white, matching the movie's background.
  std::function<void(RefImage&)> reference;
  // Paints are sampled once per pixel, so a hard colour step inside a
  // paint (a repeating gradient's seam) differs from the reference's
  // averaged samples along the seam: those cases allow that many pixels.
  double seam_fraction = 0;
};

// Plays one frame and returns a copy of its RGBA bytes, 120 * 90 * 4 = 43200 of them; the copy is
// needed because the player is destroyed on return. A file that does not load records a failure
// and gives an empty vector, which the callers' size checks and loops tolerate. The picture size
// is taken from kW and kH, so the movie must be written with that stage size.
std::vector<uint8_t> render_movie(const std::vector<uint8_t>& swf) {
  auto player = Player::create({swf.data(), swf.size()}, {});
  EXPECT_TRUE(player.ok()) << player.error();
  if (!player.ok()) return {};
  Player& p = *player.value();
  p.run_frame();
  p.render();
  std::vector<uint8_t> out(p.pixels(), p.pixels() + size_t(kW) * kH * 4);
  return out;
}

// Makes a shape with one fill style and runs path to add its edges. Style indices count from 1 and
// 0 means none, so style(0, 1, 0) selects the new fill as fill1, with no fill0 and no line. The
// path runs before this returns and is not kept.
ShapeBuilder filled(FillStyle f, const std::function<void(ShapeBuilder&)>& path) {
  ShapeBuilder s;
  s.fills.push_back(f);
  s.style(0, 1, 0);
  path(s);
  return s;
}

FillStyle solid_fill(Rgba c) {
  FillStyle f;
  f.color = c;
  return f;
}

// Places a character with an explicit matrix. The colour transform is written only when cx is
// given; clip is the depth up to which the character masks others, 0 for an ordinary placement;
// ratio is a morph position, with -1 standing for none.
void place(SwfWriter& w, uint16_t id, uint16_t depth, Matrix m = {}, const ColorTransform* cx = nullptr, uint16_t clip = 0,
           int ratio = -1) {
  Placement p;
  p.depth = depth;
  p.character = id;
  p.has_matrix = true;
  p.matrix = m;
  if (cx) p.has_cxform = true, p.cxform = *cx;
  p.clip_depth = clip;
  p.ratio = ratio;
  w.place(p);
}

// Twips from pixels.
int T(double px) { return int(std::lround(px * 20)); }

using Pts = std::vector<std::pair<double, double>>;

std::vector<RefStop> two_stops(RefColor a, RefColor b) { return {{0, a}, {1, b}}; }

const Rgba kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 160, 0, 255};

// The stored functions run after this has returned, so the helper lambdas below capture their
// arguments by value; a reference to a local would dangle.
std::vector<Case> cases() {
  std::vector<Case> c;
  c.push_back({"solid_triangle",
               [](SwfWriter& w) {
                 // The movie's path returns to its first point explicitly, while the reference
                 // polygon lists each corner once.
                 w.define_shape(1, 1, filled(solid_fill(kRed), [](ShapeBuilder& s) {
                                  s.move_to(T(10), T(80));
                                  s.line_to(T(60), T(7.3));
                                  s.line_to(T(113.5), T(70));
                                  s.line_to(T(10), T(80));
                                }),
                                0, T(kW), 0, T(kH));
                 place(w, 1, 1);
               },
               [](RefImage& r) { r.draw(polygon_inside({{10, 80}, {60, 7.3}, {113.5, 70}}, false), solid(rgb(255, 0, 0))); }});
  c.push_back({"curved_circle_alpha",
               [](SwfWriter& w) {
                 // Shape version 3, because the fill carries alpha and earlier shape tags store
                 // opaque colours only. At alpha 128 over white, blue stays 255 while red and
                 // green drop to 127.
                 w.define_shape(1, 3, filled(solid_fill({0, 0, 255, 128}), [](ShapeBuilder& s) {
                                  // four quadratic arcs around (60, 45), radius 35
                                  s.move_to(T(95), T(45));
                                  // With control points at the corners of the bounding square the
                                  // outline bulges past a true circle: the middle of this arc is
                                  // (86.25, 71.25), about 37.1 from the centre. The reference must
                                  // therefore be built from the same control points, not from a
                                  // circle predicate.
                                  s.curve_to(T(95), T(80), T(60), T(80));
                                  s.curve_to(T(25), T(80), T(25), T(45));
                                  s.curve_to(T(25), T(10), T(60), T(10));
                                  s.curve_to(T(95), T(10), T(95), T(45));
                                }),
                                0, T(kW), 0, T(kH));
                 place(w, 1, 1);
               },
               [](RefImage& r) {
                 Pts p{{95, 45}};
                 append_quad(p, 95, 80, 60, 80);
                 append_quad(p, 25, 80, 25, 45);
                 append_quad(p, 25, 10, 60, 10);
                 append_quad(p, 95, 10, 95, 45);
                 r.draw(polygon_inside(p, false), solid(rgb(0, 0, 255, 128)));
               }});
  c.push_back({"hole_by_opposite_styles",
               [](SwfWriter& w) {
                 // Outer square fill1, inner square drawn the same way with
                 // fill0: the inner edges cancel the fill.
                 ShapeBuilder s;
                 s.fills.push_back(solid_fill(kGreen));
                 s.style(0, 1, 0);
                 s.rect(T(10), T(10), T(100), T(70));
                 s.style(1, 0, 0);
                 s.rect(T(40), T(30), T(40), T(30));
                 w.define_shape(1, 2, s, 0, T(kW), 0, T(kH));
                 place(w, 1, 1);
               },
               [](RefImage& r) {
                 // Both rings run in the same direction, so the even-odd rule is what opens the
                 // hole; a nonzero rule would fill the inner square.
                 r.draw(rings_inside({{{10, 10}, {110, 10}, {110, 80}, {10, 80}}, {{40, 30}, {80, 30}, {80, 60}, {40, 60}}}, true),
                        solid(rgb(0, 160, 0)));
               }});
  // Builds a two-stop gradient case on a fixed rectangle. The matrix m works in twips and
  // ref_shade in pixels, and the caller must make them describe the same gradient. The spread
  // numbers 0, 1 and 2 pair with Pad, Reflect and Repeat.
  auto gradient_case = [](const char* name, FillStyle::Kind kind, int spread, Matrix m, Shade ref_shade) {
    return Case{name,
                [=](SwfWriter& w) {
                  FillStyle f;
                  f.kind = kind;
                  f.matrix = m;
                  f.spread = spread;
                  // A fraction of the radius, negative towards the left: -0.5 of the 40 px radius
                  // puts the focus 20 px left of the centre, which is the 60 - 20 handed to
                  // focal() below.
                  f.focal = kind == FillStyle::Focal ? -0.5 : 0;
                  // Stop positions run 0..255 in the movie and 0..1 in the reference's stops.
                  f.stops = {{0, kRed}, {255, kBlue}};
                  w.define_shape(1, 3, filled(f, [](ShapeBuilder& s) { s.rect(T(5), T(5), T(110), T(80)); }), 0, T(kW), 0,
                                 T(kH));
                  place(w, 1, 1);
                },
                [=](RefImage& r) { r.draw(polygon_inside({{5, 5}, {115, 5}, {115, 85}, {5, 85}}, false), ref_shade); }};
  };
  // Gradient square: -16384..16384 twips mapped onto the stated pixels.
  auto span = [](double from_px, double to_px) { return (to_px - from_px) * 20 / 32768.0; };
  auto stops = two_stops(rgb(255, 0, 0), rgb(0, 0, 255));
  // span() gives only the scale; the translation must be the midpoint of the two ends. Here the
  // scale is 60 * 20 / 32768, so the square's left edge lands at -16384 * scale + 1200 = 600
  // twips, which is 30 px, and the right edge at 90 px.
  c.push_back(gradient_case("linear_pad", FillStyle::Linear, 0,
                            {span(30, 90), 0, 0, span(30, 90), double(T(60)), double(T(45))},
                            linear(30, 45, 90, 45, stops, RefSpread::Pad)));
  // The gradient axis is 30 px long, turned by 0.5 radians about (60, 45), so the reference's end
  // points lie 15 px either side of that centre along (cos 0.5, sin 0.5).
  c.push_back(gradient_case("linear_reflect_rotated", FillStyle::Linear, 1,
                            {span(0, 30) * std::cos(0.5), span(0, 30) * std::sin(0.5), -span(0, 30) * std::sin(0.5),
                             span(0, 30) * std::cos(0.5), double(T(60)), double(T(45))},
                            linear(60 - 15 * std::cos(0.5), 45 - 15 * std::sin(0.5), 60 + 15 * std::cos(0.5),
                                   45 + 15 * std::sin(0.5), stops, RefSpread::Reflect)));
  // The y scale of 1 has no effect on the picture, since a linear gradient varies only along its
  // own x axis. The 25 px period centred on 60 runs from 47.5 to 72.5.
  c.push_back(gradient_case("linear_repeat", FillStyle::Linear, 2, {span(0, 25), 0, 0, 1, double(T(60)), double(T(45))},
                            linear(47.5, 0, 72.5, 0, stops, RefSpread::Repeat)));
  // Applies to the case pushed last, so it has to stay directly behind that push_back. The value
  // is added to kMaxBadFraction, and being nonzero it also relaxes the mean limit and drops the
  // single-channel limit.
  c.back().seam_fraction = 0.04;  // five seams down 80 rows: 400 of 10800 pixels
  // The gradient square maps onto the circle's diameter: 80 px across gives the radius of 40 used
  // by the reference.
  c.push_back(gradient_case("radial", FillStyle::Radial, 0, {span(0, 80), 0, 0, span(0, 80), double(T(60)), double(T(45))},
                            radial(60, 45, 40, stops, RefSpread::Pad)));
  c.push_back(gradient_case("focal", FillStyle::Focal, 0, {span(0, 80), 0, 0, span(0, 80), double(T(60)), double(T(45))},
                            focal(60, 45, 40, 60 - 20, stops)));
  c.push_back({"bitmap_repeat_hard_edges",
               [](SwfWriter& w) {
                 std::vector<uint8_t> px;
                 for (int y = 0; y < 4; ++y)
                   for (int x = 0; x < 4; ++x) {
                     // Parity alone would look the same after a shift of two columns; the green
                     // value, rising by 60 per column, makes such a shift visible.
                     bool on = (x + y) % 2;
                     px.insert(px.end(), {uint8_t(on ? 250 : 20), uint8_t(x * 60), uint8_t(on ? 30 : 200), 255});
                   }
                 w.define_bitmap(7, 4, 4, px);
                 FillStyle f;
                 f.kind = FillStyle::BitmapRepeatHard;
                 f.bitmap_id = 7;
                 // The origin lies 5 px inside the rectangle's left edge, so the strip from x = 5
                 // to 10 has negative texel coordinates and must wrap round to column 3. The 40 px
                 // tile also repeats to the right and below.
                 f.matrix = {200, 0, 0, 200, double(T(10)), double(T(5))};  // 10 px per texel
                 w.define_shape(1, 3, filled(f, [](ShapeBuilder& s) { s.rect(T(5), T(5), T(110), T(80)); }), 0, T(kW), 0,
                                T(kH));
                 place(w, 1, 1);
               },
               [](RefImage& r) {
                 // Has to stay the same pattern as the one written into the movie above.
                 std::vector<uint8_t> px;
                 for (int y = 0; y < 4; ++y)
                   for (int x = 0; x < 4; ++x) {
                     bool on = (x + y) % 2;
                     px.insert(px.end(), {uint8_t(on ? 250 : 20), uint8_t(x * 60), uint8_t(on ? 30 : 200), 255});
                   }
                 r.draw(polygon_inside({{5, 5}, {115, 5}, {115, 85}, {5, 85}}, false), texels(px, 4, 4, 10, 5, 10, true));
               }});
  // Builds a polyline stroke case. The scale argument must equal the uniform scale inside place_m,
  // because the reference takes only the translation from the matrix and applies the scale itself.
  // The caps and joins are left at LineStyle's defaults, and the capsule reference matches only if
  // those are round.
  auto stroke_case = [](const char* name, Pts line, double width_px, Matrix place_m, double scale) {
    return Case{name,
                [=](SwfWriter& w) {
                  ShapeBuilder s;
                  LineStyle l;
                  l.width = uint16_t(T(width_px));
                  l.color = {20, 20, 160, 255};
                  s.lines.push_back(l);
                  s.style(0, 0, 1);
                  s.move_to(T(line[0].first), T(line[0].second));
                  for (size_t i = 1; i < line.size(); ++i) s.line_to(T(line[i].first), T(line[i].second));
                  w.define_shape(1, 3, s, 0, T(kW), 0, T(kH));
                  place(w, 1, 1, place_m);
                },
                [=](RefImage& r) {
                  Pts scaled;
                  // Matrix translations are in twips, hence the division by 20. In the scaled case
                  // the point (10, 30) becomes (10 * 2 + 5, 30 * 2 + 5) = (25, 65).
                  for (auto [x, y] : line) scaled.emplace_back(x * scale + place_m.tx / 20, y * scale + place_m.ty / 20);
                  // The stroke width grows with the placement: width 4 at scale 2 gives a half
                  // width of 4 px.
                  r.draw(capsule_union(scaled, width_px * scale / 2), solid(rgb(20, 20, 160)));
                }};
  };
  c.push_back(stroke_case("stroke_round_joins_caps", {{15, 75}, {40, 15}, {70, 70}, {105, 20}}, 9, {}, 1));
  c.push_back(stroke_case("stroke_scales_with_placement", {{10, 30}, {30, 10}, {50, 35}}, 4, {2, 0, 0, 2, double(T(5)), double(T(5))}, 2));
  c.push_back({"stroke_thick_curves",
               [](SwfWriter& w) {
                 ShapeBuilder s;
                 LineStyle l;
                 l.width = uint16_t(T(10));
                 l.color = {0, 90, 40, 255};
                 s.lines.push_back(l);
                 s.style(0, 0, 1);
                 s.move_to(T(15), T(70));
                 s.curve_to(T(30), T(5), T(60), T(45));   // gentle
                 s.curve_to(T(75), T(65), T(80), T(20));  // tight at its tip
                 s.curve_to(T(110), T(40), T(105), T(80));
                 w.define_shape(1, 3, s, 0, T(kW), 0, T(kH));
                 place(w, 1, 1);
               },
               [](RefImage& r) {
                 // The curves are flattened into one polyline, so the union of capsules along it
                 // covers the curve's body, its joins and its round ends together.
                 Pts line{{15, 70}};
                 append_quad(line, 30, 5, 60, 45);
                 append_quad(line, 75, 65, 80, 20);
                 append_quad(line, 110, 40, 105, 80);
                 r.draw(capsule_union(line, 5), solid(rgb(0, 90, 40)));
               }});
  // DefineShape4 line styles: caps and joins other than round.
  auto styled_line = [](const char* name, int cap, int join, Pts line, double width_px, Inside ref_inside) {
    return Case{name,
                [=](SwfWriter& w) {
                  ShapeBuilder s;
                  LineStyle l;
                  l.width = uint16_t(T(width_px));
                  l.color = {150, 30, 30, 255};
                  l.start_cap = l.end_cap = cap;
                  l.join = join;
                  // A right-angle miter reaches about 1.41 times the half width, well below this
                  // limit, so the miter case keeps its full corner.
                  l.miter = 4;
                  s.lines.push_back(l);
                  s.style(0, 0, 1);
                  s.move_to(T(line[0].first), T(line[0].second));
                  for (size_t i = 1; i < line.size(); ++i) s.line_to(T(line[i].first), T(line[i].second));
                  w.define_shape(1, 4, s, 0, T(kW), 0, T(kH));
                  place(w, 1, 1);
                },
                [=](RefImage& r) { r.draw(ref_inside, solid(rgb(150, 30, 30))); }};
  };
  // Square caps reach half the width past each end: 20 - 8 = 12 and 100 + 8 = 108. The line has no
  // corner, so the join value plays no part.
  c.push_back(styled_line("stroke_square_caps", 2, 0, {{20, 45}, {100, 45}}, 16,
                          polygon_inside({{12, 37}, {108, 37}, {108, 53}, {12, 53}}, false)));
  // The same line without caps stops exactly at its end points, 20 and 100.
  c.push_back(styled_line("stroke_no_caps", 1, 0, {{20, 45}, {100, 45}}, 16,
                          polygon_inside({{20, 37}, {100, 37}, {100, 53}, {20, 53}}, false)));
  // A right-angle corner with a miter join: the outline is an L of two
  // 12-pixel-wide arms whose outer corner is square.
  c.push_back(styled_line("stroke_miter_join_no_caps", 1, 2, {{20, 20}, {80, 20}, {80, 80}}, 12,
                          polygon_inside({{20, 14}, {86, 14}, {86, 80}, {74, 80}, {74, 26}, {20, 26}}, false)));
  // Same path as the miter case, but the outer corner (86, 14) is replaced by the straight cut
  // from (80, 14) to (86, 20).
  c.push_back(styled_line("stroke_bevel_join_no_caps", 1, 1, {{20, 20}, {80, 20}, {80, 80}}, 12,
                          polygon_inside({{20, 14}, {80, 14}, {86, 20}, {86, 80}, {74, 80}, {74, 26}, {20, 26}}, false)));
  // Blend modes over an opaque backdrop (format numbers: 3 multiply,
  // 4 screen, 7 difference, 8 add), with the formulas written out here.
  auto blend_case = [](const char* name, int mode, std::function<double(double, double)> f) {
    return Case{name,
                [=](SwfWriter& w) {
                  w.define_shape(1, 3, filled(solid_fill({40, 120, 220, 255}), [](ShapeBuilder& s) { s.rect(T(10), T(10), T(70), T(70)); }), 0,
                                 T(kW), 0, T(kH));
                  w.define_shape(2, 3, filled(solid_fill({230, 160, 30, 255}), [](ShapeBuilder& s) { s.rect(T(40), T(20), T(70), T(60)); }), 0,
                                 T(kW), 0, T(kH));
                  place(w, 1, 1);
                  // Filled in by hand because place() has no parameter for the blend mode.
                  Placement p;
                  p.depth = 2;
                  p.character = 2;
                  p.blend = mode;
                  w.place(p);
                },
                [=](RefImage& r) {
                  RefColor back = rgb(40, 120, 220), top = rgb(230, 160, 30), white = rgb(255, 255, 255);
                  auto over = [&](RefColor below) {
                    // Both layers are opaque, so the result has alpha 1 and simply replaces what
                    // the reference has drawn there.
                    return RefColor{f(top.r, below.r), f(top.g, below.g), f(top.b, below.b), 1};
                  };
                  r.draw(polygon_inside({{10, 10}, {80, 10}, {80, 80}, {10, 80}}, false), solid(back));
                  r.draw(both(polygon_inside({{40, 20}, {110, 20}, {110, 80}, {40, 80}}, false),
                              polygon_inside({{10, 10}, {80, 10}, {80, 80}, {10, 80}}, false)),
                         solid(over(back)));
                  // The part of the upper rectangle beyond the lower one blends with the white
                  // stage background. Multiply leaves its own colour there, screen and add give
                  // white, and difference gives the inverse, red 230 becoming 25.
                  r.draw(both(polygon_inside({{40, 20}, {110, 20}, {110, 80}, {40, 80}}, false),
                              [](double x, double y) { return !(x >= 10 && x < 80 && y >= 10 && y < 80); }),
                         solid(over(white)));
                }};
  };
  // In the overlap red is 230 * 40 / 255, about 36.
  c.push_back(blend_case("blend_multiply", 3, [](double s, double d) { return s * d; }));
  c.push_back(blend_case("blend_screen", 4, [](double s, double d) { return 1 - (1 - s) * (1 - d); }));
  // The absolute value matters: green is 160 over 120 and blue 30 over 220, so the sign of the
  // difference changes between channels. The overlap is (190, 40, 190).
  c.push_back(blend_case("blend_difference", 7, [](double s, double d) { return std::fabs(s - d); }));
  // Red (270) and green (280) exceed the range and clamp to 255, while blue stays at 250, so the
  // case covers both outcomes.
  c.push_back(blend_case("blend_add", 8, [](double s, double d) { return std::min(1.0, s + d); }));
  c.push_back({"mask_clip_depth",
               [](SwfWriter& w) {
                 w.define_shape(1, 1, filled(solid_fill(kRed), [](ShapeBuilder& s) { s.rect(T(10), T(10), T(100), T(70)); }), 0,
                                T(kW), 0, T(kH));
                 w.define_shape(2, 1, filled(solid_fill(kBlue), [](ShapeBuilder& s) {
                                  s.move_to(T(60), T(5));
                                  s.line_to(T(115), T(85));
                                  s.line_to(T(5), T(85));
                                  s.line_to(T(60), T(5));
                                }),
                                0, T(kW), 0, T(kH));
                 // The mask's own blue fill must not show. The reference contains no blue, so a
                 // mask painted as an ordinary shape fails the comparison.
                 place(w, 2, 1, {}, nullptr, 2);  // the triangle masks depth 2
                 place(w, 1, 2);
               },
               [](RefImage& r) {
                 Inside mask = polygon_inside({{60, 5}, {115, 85}, {5, 85}}, false);
                 r.draw(polygon_inside({{10, 10}, {110, 10}, {110, 80}, {10, 80}}, false), solid(rgb(255, 0, 0)), &mask);
               }});
  c.push_back({"color_transform",
               [](SwfWriter& w) {
                 w.define_shape(1, 1, filled(solid_fill({200, 100, 50, 255}), [](ShapeBuilder& s) { s.rect(T(20), T(15), T(80), T(60)); }),
                                0, T(kW), 0, T(kH));
                 ColorTransform cx;
                 // Multipliers are 8.8 fixed point, 256 meaning 1, and the additions are in colour
                 // levels. The fill (200, 100, 50) becomes red 200 * 128 / 256 = 100, green 100 +
                 // 60 = 160, blue 50 - 20 = 30, with alpha at three quarters.
                 cx.mr = 128, cx.ag = 60, cx.ma = 192, cx.ab = -20;
                 place(w, 1, 1, {}, &cx);
               },
               [](RefImage& r) {
                 ColorTransform cx;
                 cx.mr = 128, cx.ag = 60, cx.ma = 192, cx.ab = -20;
                 r.draw(polygon_inside({{20, 15}, {100, 15}, {100, 75}, {20, 75}}, false), solid(transform(rgb(200, 100, 50), cx)));
               }});
  c.push_back({"morph_half_way",
               [](SwfWriter& w) {
                 // Start and end shapes need the same number of edges in the same order, because a
                 // morph interpolates them pair by pair. Only the start shape selects a style.
                 ShapeBuilder a, b;
                 a.fills.push_back(solid_fill(kRed));
                 b.fills.push_back(solid_fill(kBlue));
                 a.style(0, 1, 0);
                 a.move_to(T(10), T(10)), a.line_to(T(50), T(10)), a.line_to(T(50), T(50)), a.line_to(T(10), T(50)), a.line_to(T(10), T(10));
                 b.move_to(T(60), T(30)), b.line_to(T(110), T(20)), b.line_to(T(100), T(80)), b.line_to(T(70), T(70)), b.line_to(T(60), T(30));
                 w.define_morph(1, a, b, 0, T(kW), 0, T(kH));
                 place(w, 1, 1, {}, nullptr, 0, 32768);
               },
               [](RefImage& r) {
                 // The placement ratio runs 0..65535, so 32768 is a hair over one half; dividing
                 // by 65535 keeps the reference at the same position.
                 double t = 32768 / 65535.0;
                 Pts a{{10, 10}, {50, 10}, {50, 50}, {10, 50}}, b{{60, 30}, {110, 20}, {100, 80}, {70, 70}}, m;
                 // Corners are paired by index, so (10, 10) and (60, 30) meet at about (35, 20).
                 for (size_t i = 0; i < a.size(); ++i)
                   m.emplace_back(a[i].first + (b[i].first - a[i].first) * t, a[i].second + (b[i].second - a[i].second) * t);
                 r.draw(polygon_inside(m, false), solid(mix(rgb(255, 0, 0), rgb(0, 0, 255), t)));
               }});
  c.push_back({"static_text_glyphs",
               [](SwfWriter& w) {
                 // Glyph 0: a box; glyph 1: an L. 1024 units per em.
                 w.define_font(1, {{{100, -700}, {700, -700}, {700, 0}, {100, 0}}, {{100, -700}, {300, -700}, {300, -200}, {800, -200}, {800, 0}, {100, 0}}},
                               {'A', 'L'}, {800, 900});
                 // 40 px high text at baseline (10, 70): glyphs advance 32 and 36 px.
                 w.define_text(2, 1, T(40), {0, 0, 0, 255}, T(10), T(70), {{0, T(32)}, {1, T(36)}, {0, T(32)}}, 0, T(kW), 0, T(kH));
                 // Character 2 is the text; character 1 is the font it draws from and is never
                 // placed itself.
                 place(w, 2, 1);
               },
               [](RefImage& r) {
                 // Font units to pixels. Glyph y is negative above the baseline, so the box's top
                 // is 70 - 700 * s, about 42.7.
                 double s = 40.0 / 1024;
                 auto glyph = [&](Pts g, double x) {
                   Pts out;
                   for (auto [gx, gy] : g) out.emplace_back(x + gx * s, 70 + gy * s);
                   r.draw(polygon_inside(out, false), solid(rgb(0, 0, 0)));
                 };
                 Pts box{{100, -700}, {700, -700}, {700, 0}, {100, 0}};
                 Pts ell{{100, -700}, {300, -700}, {300, -200}, {800, -200}, {800, 0}, {100, 0}};
                 // The pen positions follow the text record's advances: 10, 10 + 32 = 42, 42 + 36
                 // = 78. The font's own advance of 800 units would be 31.25 px, so using it by
                 // mistake would shift the later glyphs.
                 glyph(box, 10);
                 glyph(ell, 42);
                 glyph(box, 78);
               }});
  return c;
}

class RenderCompare : public testing::TestWithParam<Case> {};

// Turns a scene into a complete file. The white background must match the colour RefImage starts
// from, and show_frame has to follow the scene's tags so that its placements belong to frame 1.
std::vector<uint8_t> case_movie(const Case& c) {
  SwfWriter w(10, kW, kH, 12);
  w.background({255, 255, 255, 255});
  c.movie(w);
  w.show_frame();
  return w.finish();
}

TEST_P(RenderCompare, MatchesReference) {
  const Case& c = GetParam();
  std::vector<uint8_t> ours = render_movie(case_movie(c));
  RefImage ref(kW, kH, rgb(255, 255, 255));
  c.reference(ref);
  std::vector<uint8_t> theirs = ref.rgba8();
  // Stops here when the player failed and returned nothing; the loop below indexes both buffers by
  // the same offsets.
  ASSERT_EQ(ours.size(), theirs.size());
  double sum = 0;
  int worst = 0;
  size_t bad = 0;
  for (size_t i = 0; i < ours.size(); i += 4) {
    int px_worst = 0;
    // Only the three colour channels are compared; alpha is left out. Taking the largest channel
    // difference first means that a pixel counts at most once in bad.
    for (int ch = 0; ch < 3; ++ch) px_worst = std::max(px_worst, std::abs(int(ours[i + ch]) - int(theirs[i + ch])));
    for (int ch = 0; ch < 3; ++ch) sum += std::abs(int(ours[i + ch]) - int(theirs[i + ch]));
    worst = std::max(worst, px_worst);
    if (px_worst > 24) ++bad;
  }
  double mean = sum / (kW * kH * 3);
  double bad_fraction = double(bad) / (kW * kH);
  save_png_artifact(std::string("render/") + c.name + ".png", ours.data(), kW, kH);
  save_png_artifact(std::string("render/") + c.name + ".reference.png", theirs.data(), kW, kH);
  // A seam can turn a pixel from one end colour to the other, which lifts the mean, so those cases
  // get the wider limit of 4 levels.
  EXPECT_LE(mean, c.seam_fraction > 0 ? 4.0 : kMaxMeanDiff) << c.name;
  EXPECT_LE(bad_fraction, kMaxBadFraction + c.seam_fraction) << c.name;
  // On a seam one sample per pixel may give pure red where the averaged reference is partly blue,
  // so no useful limit on a single channel exists there.
  if (c.seam_fraction == 0) {
    EXPECT_LE(worst, kMaxDiff) << c.name;
  }
  RecordProperty("mean_diff", std::to_string(mean));
  std::printf("[ %-28s ] mean %.3f  worst %d  over-24 %.4f\n", c.name, mean, worst, bad_fraction);
}

// The vector and scalar span kernels draw every case to the same bytes.
TEST_P(RenderCompare, VectorAndScalarKernelsAgree) {
  const render::SpanKernels* vector = render::vector_span_kernels();
  if (!vector) GTEST_SKIP() << "this build has no vector kernels";
  std::vector<uint8_t> swf = case_movie(GetParam());
  // The kernel choice is made before each render, and both renders use the same file bytes, so the
  // kernels are the only thing that varies. The vector kernels remain selected when the test ends.
  render::use_span_kernels(render::scalar_span_kernels());
  std::vector<uint8_t> scalar = render_movie(swf);
  render::use_span_kernels(*vector);
  std::vector<uint8_t> vectors = render_movie(swf);
  ASSERT_EQ(scalar.size(), vectors.size());
  size_t differing = 0;
  // Counts every byte, alpha included, with no tolerance.
  for (size_t i = 0; i < scalar.size(); ++i) differing += scalar[i] != vectors[i];
  EXPECT_EQ(differing, 0u) << "bytes that differ";
}

// GoogleTest requires these names to be unique and made of letters, digits and underscores, which
// limits what a Case may be called.
INSTANTIATE_TEST_SUITE_P(Cases, RenderCompare, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace brelvin::test
