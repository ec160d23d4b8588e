// Filters and group blend modes against pictures computed here: solid
// pixel-aligned rectangles (which any rasteriser covers exactly), each
// filter's maths written out in doubles, the result over the white stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "display/movie_clip.h"
#include "display/stage.h"
#include "file_bytes.h"
#include "player/player.h"
#include "swf_writer.h"
#include "test_artifacts.h"

namespace brelvin::test {
namespace {

constexpr int kW = 96, kH = 72;

struct Px {
  double r = 0, g = 0, b = 0, a = 0;  // premultiplied, 0..1
};

class Picture {
 public:
  Picture() : px_(size_t(kW) * kH) {}
  Px& at(int x, int y) { return px_[size_t(y) * kW + x]; }
  Px get(int x, int y) const { return x < 0 || y < 0 || x >= kW || y >= kH ? Px{} : px_[size_t(y) * kW + x]; }
  std::vector<Px>& all() { return px_; }
  // Source-over of a straight colour on [x0, x1) x [y0, y1).
  void paint(int x0, int y0, int x1, int y1, Rgba c) {
    double a = c.a / 255.0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        Px& p = at(x, y);
        p = {c.r / 255.0 * a + p.r * (1 - a), c.g / 255.0 * a + p.g * (1 - a), c.b / 255.0 * a + p.b * (1 - a),
             a + p.a * (1 - a)};
      }
  }

 private:
  std::vector<Px> px_;
};

// A box `size` pixels wide centred on each pixel, weighing every pixel by
// how much of it the box covers.
Picture box_blur(const Picture& in, double size_x, double size_y, int passes) {
  auto weight = [](int d, double size) {
    return std::max(0.0, std::min(d + 0.5, size / 2) - std::max(d - 0.5, -size / 2));
  };
  auto pass = [&](const Picture& src, double size, bool horizontal) {
    if (size <= 1) return src;
    Picture out;
    int reach = int(std::ceil(size / 2));
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        Px sum;
        double total = 0;
        for (int d = -reach; d <= reach; ++d) {
          double w = weight(d, size);
          Px p = horizontal ? src.get(x + d, y) : src.get(x, y + d);
          sum = {sum.r + w * p.r, sum.g + w * p.g, sum.b + w * p.b, sum.a + w * p.a};
          total += w;
        }
        out.at(x, y) = {sum.r / total, sum.g / total, sum.b / total, sum.a / total};
      }
    return out;
  };
  Picture p = in;
  for (int i = 0; i < passes; ++i) p = pass(pass(p, size_x, true), size_y, false);
  return p;
}

// Straight colours through a 4 x 5 matrix whose fifth column adds (0..255).
Picture color_matrix(Picture in, const std::vector<float>& m) {
  for (Px& p : in.all()) {
    double s[4] = {p.a > 0 ? p.r / p.a : 0, p.a > 0 ? p.g / p.a : 0, p.a > 0 ? p.b / p.a : 0, p.a};
    double o[4];
    for (int row = 0; row < 4; ++row) {
      const float* r = &m[size_t(row) * 5];
      o[row] = std::clamp(r[0] * s[0] + r[1] * s[1] + r[2] * s[2] + r[3] * s[3] + r[4] / 255.0, 0.0, 1.0);
    }
    p = {o[0] * o[3], o[1] * o[3], o[2] * o[3], o[3]};
  }
  return in;
}

// The effects of the shadow filters, from the object's alpha: shifted by
// (dx, dy), inverted for inner ones, blurred, times the strength.
struct Effect {
  int dx = 0, dy = 0;
  bool inverted = false;
  double blur = 0;
  int passes = 1;
  double strength = 1;
};

Picture effect_alpha(const Picture& object, const Effect& e) {
  Picture plane;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      double a = object.get(x - e.dx, y - e.dy).a;
      plane.at(x, y).a = e.inverted ? 1 - a : a;
    }
  plane = box_blur(plane, e.blur, e.blur, e.passes);
  for (Px& p : plane.all()) p.a = std::min(1.0, p.a * e.strength);
  return plane;
}

Px tinted(Rgba c, double amount) {
  double a = c.a / 255.0 * amount;
  return {c.r / 255.0 * a, c.g / 255.0 * a, c.b / 255.0 * a, a};
}

Px over(Px s, Px d) {
  return {s.r + d.r * (1 - s.a), s.g + d.g * (1 - s.a), s.b + d.b * (1 - s.a), s.a + d.a * (1 - s.a)};
}

Px times(Px p, double k) { return {p.r * k, p.g * k, p.b * k, p.a * k}; }

// Straight colours under a kernel centred on each pixel, divided, biased
// (0..255); outside the picture is transparent.
Picture convolve(const Picture& in, int mx, int my, const std::vector<float>& k, double divisor, double bias,
                 bool preserve_alpha) {
  Picture out;
  auto straight = [&](int x, int y, int c) {
    Px p = in.get(x, y);
    double v = (&p.r)[c];
    return c == 3 ? p.a : (p.a > 0 ? v / p.a : 0);
  };
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      double o[4];
      for (int c = 0; c < 4; ++c) {
        double sum = 0;
        for (int j = 0; j < my; ++j)
          for (int i = 0; i < mx; ++i) sum += k[size_t(j * mx + i)] * straight(x + i - mx / 2, y + j - my / 2, c);
        o[c] = std::clamp(sum / divisor + bias / 255, 0.0, 1.0);
      }
      if (preserve_alpha) o[3] = in.get(x, y).a;
      out.at(x, y) = {o[0] * o[3], o[1] * o[3], o[2] * o[3], o[3]};
    }
  return out;
}

Picture scaled(Picture in, double k) {
  for (Px& p : in.all()) p = {p.r * k, p.g * k, p.b * k, p.a * k};
  return in;
}

std::vector<uint8_t> over_white(const Picture& pic) {
  std::vector<uint8_t> out(size_t(kW) * kH * 4);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      Px p = pic.get(x, y);
      uint8_t* o = &out[(size_t(y) * kW + x) * 4];
      for (int c = 0; c < 3; ++c) o[c] = uint8_t(std::lround(((&p.r)[c] + (1 - p.a)) * 255));
      o[3] = 255;
    }
  return out;
}

// Movies: rectangles in pixels, placed with filters and blend modes.
int T(double px) { return int(std::lround(px * 20)); }

void define_rect(SwfWriter& w, uint16_t id, int x0, int y0, int x1, int y1, Rgba c) {
  ShapeBuilder s;
  FillStyle f;
  f.color = c;
  s.fills.push_back(f);
  s.style(0, 1, 0);
  s.rect(T(x0), T(y0), T(x1 - x0), T(y1 - y0));
  w.define_shape(id, 3, s, T(x0), T(x1), T(y0), T(y1));
}

Placement placed(uint16_t id, uint16_t depth, std::vector<FilterSpec> filters = {}, int blend = -1) {
  Placement p;
  p.depth = depth;
  p.character = id;
  p.blend = blend;
  for (const FilterSpec& f : filters) p.filters.push_back(filter_bytes(f));
  return p;
}

FilterSpec blur(double x, double y, int passes) {
  FilterSpec f;
  f.type = 1;
  f.blur_x = x, f.blur_y = y, f.passes = passes;
  return f;
}

struct Case {
  const char* name;
  std::function<void(SwfWriter&)> movie;
  std::function<Picture()> reference;
};

const Rgba kRed{220, 30, 40, 255}, kBlue{40, 120, 220, 200}, kAmber{230, 160, 30, 128};

// A sprite (id 10) of two overlapping rectangles, for the group cases.
void two_rect_sprite(SwfWriter& w, Rgba under, Rgba top, int top_blend = -1) {
  define_rect(w, 1, 15, 12, 55, 50, under);
  define_rect(w, 2, 35, 25, 80, 62, top);
  SwfWriter inner(10, kW, kH, 12);
  inner.place(placed(1, 1));
  inner.place(placed(2, 2, {}, top_blend));
  inner.show_frame();
  w.define_sprite(10, inner, 1);
}

Picture two_rects(Rgba under, Rgba top) {
  Picture p;
  p.paint(15, 12, 55, 50, under);
  p.paint(35, 25, 80, 62, top);
  return p;
}

std::vector<Case> cases() {
  std::vector<Case> c;
  struct BlurSize {
    const char* name;
    double x, y;
    int passes;
  };
  // Even, fractional and one-sided sizes; several passes.
  for (BlurSize b : {BlurSize{"blur_6x4_two_passes", 6, 4, 2}, BlurSize{"blur_5_5x3_one_pass", 5.5, 3, 1},
                     BlurSize{"blur_9x0_three_passes", 9, 0, 3}}) {
    c.push_back({b.name,
                 [=](SwfWriter& w) {
                   define_rect(w, 1, 30, 20, 60, 50, kRed);
                   w.place(placed(1, 1, {blur(b.x, b.y, b.passes)}));
                 },
                 [=] {
                   Picture p;
                   p.paint(30, 20, 60, 50, kRed);
                   return box_blur(p, b.x, b.y, b.passes);
                 }});
  }
  // Cross terms, an alpha row and offsets, over a group whose pixels hold
  // many alphas; transparent pixels stay transparent.
  std::vector<float> matrix{0.5f, 0.3f, 0.2f, 0.1f, 10, 0.1f, 0.9f, 0, 0, -20, 0.2f, 0.2f, 0.6f, 0.4f, 5,
                            0, 0, 0, 0.8f, 0};
  c.push_back({"color_matrix_group",
               [=](SwfWriter& w) {
                 two_rect_sprite(w, kBlue, kAmber);
                 FilterSpec f;
                 f.type = 6;
                 f.matrix = matrix;
                 w.place(placed(10, 1, {f}));
               },
               [=] { return color_matrix(two_rects(kBlue, kAmber), matrix); }});
  // Convolution: a sharpening kernel that keeps the alpha, and a box that
  // spreads it a pixel outwards.
  struct Kernel {
    const char* name;
    std::vector<float> k;
    float divisor, bias;
    bool preserve_alpha;
  };
  for (const Kernel& kernel : {Kernel{"convolution_sharpen", {0, -1, 0, -1, 5, -1, 0, -1, 0}, 1, 10, true},
                               Kernel{"convolution_box_spreads_alpha", {1, 1, 1, 1, 1, 1, 1, 1, 1}, 9, 0, false}}) {
    c.push_back({kernel.name,
                 [=](SwfWriter& w) {
                   two_rect_sprite(w, kBlue, kAmber);
                   FilterSpec f;
                   f.type = 5, f.matrix_x = 3, f.matrix_y = 3, f.matrix = kernel.k;
                   f.divisor = kernel.divisor, f.bias = kernel.bias, f.preserve_alpha = kernel.preserve_alpha;
                   f.clamp = false;
                   w.place(placed(10, 1, {f}));
                 },
                 [=] {
                   return convolve(two_rects(kBlue, kAmber), 3, 3, kernel.k, kernel.divisor, kernel.bias,
                                   kernel.preserve_alpha);
                 }});
  }
  // Layer: the group at half alpha as a whole, so the top rectangle hides
  // the one below it; without a layer both would show through.
  c.push_back({"layer_half_alpha",
               [](SwfWriter& w) {
                 two_rect_sprite(w, kRed, {40, 120, 220, 255});
                 Placement p = placed(10, 1, {}, 2);
                 p.has_cxform = true;
                 p.cxform.ma = 128;
                 w.place(p);
               },
               [] { return scaled(two_rects(kRed, {40, 120, 220, 255}), 0.5); }});
  // Alpha keeps the layer below by the object's alpha, Erase by its
  // inverse; neither draws colour of its own.
  for (int mode : {11, 12}) {
    c.push_back({mode == 11 ? "alpha_in_layer" : "erase_in_layer",
                 [=](SwfWriter& w) {
                   two_rect_sprite(w, kRed, {0, 0, 0, 128}, mode);
                   w.place(placed(10, 1, {}, 2));
                 },
                 [=] {
                   Picture p;
                   p.paint(15, 12, 55, 50, kRed);
                   double keep = mode == 11 ? 128 / 255.0 : 1 - 128 / 255.0;
                   for (int y = 0; y < kH; ++y)
                     for (int x = 0; x < kW; ++x) {
                       bool in_top = x >= 35 && x < 80 && y >= 25 && y < 62;
                       if (in_top) p.at(x, y) = {p.at(x, y).r * keep, p.at(x, y).g * keep, p.at(x, y).b * keep,
                                                 p.at(x, y).a * keep};
                     }
                   return p;
                 }});
  }
  // Drop shadows and glows over one rectangle.
  struct Shadow {
    const char* name;
    FilterSpec spec;
    std::function<Px(Px object, double effect, double object_alpha)> combine;
  };
  auto shadow = [](int type, double distance, Rgba color, double blur, int passes, double strength) {
    FilterSpec f;
    f.type = type, f.distance = distance, f.angle = std::atan2(3.0, 4.0), f.color = color;
    f.blur_x = f.blur_y = blur, f.passes = passes, f.strength = strength;
    return f;
  };
  FilterSpec drop = shadow(0, 10, {0, 0, 0, 153}, 4, 1, 1);
  FilterSpec knockout = drop;
  knockout.knockout = true;
  FilterSpec inner_glow = shadow(2, 0, {30, 60, 250, 255}, 6, 2, 2);
  inner_glow.inner = true;
  FilterSpec hidden_glow = shadow(2, 0, {250, 200, 0, 255}, 5, 3, 1.5);
  hidden_glow.composite_source = false;
  Rgba black60{0, 0, 0, 153}, blue{30, 60, 250, 255}, gold{250, 200, 0, 255};
  for (const Shadow& sh : {
           Shadow{"drop_shadow", drop, [=](Px o, double e, double) { return over(o, tinted(black60, e)); }},
           Shadow{"drop_shadow_knockout", knockout,
                  [=](Px, double e, double a) { return times(tinted(black60, e), 1 - a); }},
           Shadow{"inner_glow", inner_glow, [=](Px o, double e, double a) { return over(tinted(blue, e * a), o); }},
           Shadow{"glow_hiding_object", hidden_glow, [=](Px, double e, double) { return tinted(gold, e); }},
       }) {
    c.push_back({sh.name,
                 [=](SwfWriter& w) {
                   define_rect(w, 1, 25, 18, 55, 45, kRed);
                   w.place(placed(1, 1, {sh.spec}));
                 },
                 [=] {
                   Picture object;
                   object.paint(25, 18, 55, 45, kRed);
                   Effect e;
                   e.dx = int(std::lround(sh.spec.distance * 0.8)), e.dy = int(std::lround(sh.spec.distance * 0.6));
                   e.inverted = sh.spec.inner, e.blur = sh.spec.blur_x, e.passes = sh.spec.passes;
                   e.strength = sh.spec.strength;
                   Picture effect = effect_alpha(object, e), out;
                   for (int y = 0; y < kH; ++y)
                     for (int x = 0; x < kW; ++x)
                       out.at(x, y) = sh.combine(object.get(x, y), effect.get(x, y).a, object.get(x, y).a);
                   return out;
                 }});
  }
  // An inner bevel: light where the blurred alpha rises towards the angle,
  // shadow where it falls, inside the object only.
  FilterSpec bevel = shadow(3, 5, {0, 0, 90, 255}, 4, 2, 1.5);
  bevel.highlight = {255, 255, 200, 255};
  bevel.inner = true;
  c.push_back({"inner_bevel",
               [=](SwfWriter& w) {
                 define_rect(w, 1, 25, 18, 55, 45, kRed);
                 w.place(placed(1, 1, {bevel}));
               },
               [=] {
                 Picture object;
                 object.paint(25, 18, 55, 45, kRed);
                 Effect e;
                 e.blur = bevel.blur_x, e.passes = bevel.passes;
                 Picture b = effect_alpha(object, e), out;
                 int dx = 4, dy = 3;  // 5 pixels at atan2(3, 4)
                 for (int y = 0; y < kH; ++y)
                   for (int x = 0; x < kW; ++x) {
                     double v = (b.get(x + dx, y + dy).a - b.get(x - dx, y - dy).a) * bevel.strength;
                     v = std::clamp(v, -1.0, 1.0);
                     Px light = v > 0 ? tinted(bevel.highlight, v) : tinted(bevel.color, -v);
                     Px o = object.get(x, y);
                     out.at(x, y) = over(times(light, o.a), o);
                   }
                 return out;
               }});
  return c;
}

class FilterRender : public testing::TestWithParam<Case> {};

// Measured on these cases: the renderer rounds to 8 bits after each blur
// pass and colour step, and channels differ by at most 2 levels (3 where
// the sharpening kernel multiplies the rounding of straight colours); a
// wrong box size, pass count, kernel cell or matrix term moves whole
// regions by 10 or more.
constexpr int kMaxDiff = 4;

TEST_P(FilterRender, MatchesComputedPicture) {
  const Case& c = GetParam();
  SwfWriter w(10, kW, kH, 12);
  w.background({255, 255, 255, 255});
  c.movie(w);
  w.show_frame();
  std::vector<uint8_t> swf = w.finish();
  auto player = Player::create({swf.data(), swf.size()}, {});
  ASSERT_TRUE(player.ok()) << player.error();
  Player& p = *player.value();
  p.run_frame();
  p.render();
  std::vector<uint8_t> ours(p.pixels(), p.pixels() + size_t(kW) * kH * 4);
  std::vector<uint8_t> theirs = over_white(c.reference());
  int worst = 0;
  double sum = 0;
  for (size_t i = 0; i < ours.size(); i += 4)
    for (int ch = 0; ch < 3; ++ch) {
      int d = std::abs(int(ours[i + ch]) - int(theirs[i + ch]));
      worst = std::max(worst, d);
      sum += d;
    }
  save_png_artifact(std::string("filters/") + c.name + ".png", ours.data(), kW, kH);
  save_png_artifact(std::string("filters/") + c.name + ".reference.png", theirs.data(), kW, kH);
  std::printf("[ %-24s ] worst %d  mean %.3f\n", c.name, worst, sum / (kW * kH * 3));
  EXPECT_LE(worst, kMaxDiff) << c.name;
}

// A blurred object that moves: the next frame redraws only what changed,
// which must take in the blur around both places (and a clip around it
// that is itself blurred).
TEST(FilterRenderDirtyArea, MovingBlurRedrawsItsReach) {
  SwfWriter w(10, kW, kH, 12);
  w.background({255, 255, 255, 255});
  define_rect(w, 1, 20, 20, 40, 40, kRed);
  SwfWriter inner(10, kW, kH, 12);
  inner.place(placed(1, 1, {blur(10, 10, 2)}));
  inner.show_frame();
  Placement moved;
  moved.depth = 1;
  moved.has_matrix = true;
  moved.matrix = Matrix::translate(T(30), T(12));
  inner.place(moved);
  inner.show_frame();
  w.define_sprite(10, inner, 2);
  w.place(placed(10, 1, {blur(4, 4, 1)}));
  w.show_frame();
  w.show_frame();
  std::vector<uint8_t> swf = w.finish();
  auto frames = [&](bool render_first) {
    auto player = Player::create({swf.data(), swf.size()}, {});
    EXPECT_TRUE(player.ok()) << player.error();
    Player& p = *player.value();
    p.run_frame();
    if (render_first) p.render();
    p.run_frame();
    p.render();
    return std::vector<uint8_t>(p.pixels(), p.pixels() + size_t(kW) * kH * 4);
  };
  std::vector<uint8_t> incremental = frames(true), whole = frames(false);
  save_png_artifact("filters/moving_blur.png", incremental.data(), kW, kH);
  EXPECT_EQ(incremental, whole);
}

// The corpus movie's filter page, probed where its authored filters
// decide the colour: a blue drop shadow beside a green square, knockout
// leaving the stage's white, hide-object leaving only the shadow, a blurred
// edge between green and white.
TEST(FilterRenderCorpus, FilterPageDrawsItsFilters) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(tools::read_file(std::string(BRELVIN_CORPUS_DIR) + "/graphics_graphics.swf", bytes, error)) << error;
  auto player = Player::create({bytes.data(), bytes.size()}, {});
  ASSERT_TRUE(player.ok()) << player.error();
  Player& p = *player.value();
  p.set_viewport(500, 400);
  p.run_frame();
  ASSERT_TRUE(p.stage().root().goto_label("Filters", false));
  p.run_frame();
  p.render();
  save_png_artifact("filters/graphics_graphics_filters.png", p.pixels(), 500, 400);
  auto at = [&](int x, int y) {
    const uint8_t* px = p.pixels() + (size_t(y) * 500 + x) * 4;
    return std::array<int, 3>{px[0], px[1], px[2]};
  };
  struct Probe {
    const char* what;
    int x, y;
    std::function<bool(std::array<int, 3>)> holds;
  };
  auto green = [](std::array<int, 3> c) { return c[0] < 10 && c[1] > 245 && c[2] < 10; };
  auto bluish = [](std::array<int, 3> c) { return c[2] > 240 && c[0] < 160 && c[1] < 160; };
  const Probe probes[] = {
      {"drop shadow: the square", 60, 50, green},
      {"drop shadow: beside it", 103, 60, bluish},
      {"drop shadow: below it", 60, 78, bluish},
      {"knockout: inside", 150, 50, [](auto c) { return c[0] > 250 && c[1] > 250 && c[2] > 250; }},
      {"knockout: its shadow", 186, 60, bluish},
      {"hide object: only the shadow", 330, 50, bluish},
      {"blur: the edge", 23, 160, [](auto c) { return c[1] > 245 && c[0] > 60 && c[0] < 245; }},
  };
  for (const Probe& pr : probes) {
    auto c = at(pr.x, pr.y);
    EXPECT_TRUE(pr.holds(c)) << pr.what << ": " << c[0] << "," << c[1] << "," << c[2];
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FilterRender, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace brelvin::test
