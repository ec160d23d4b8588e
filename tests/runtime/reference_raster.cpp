/*
 * Draws shapes by brute force, as a plain reference for expected pictures. Small factories build
 * closures: an Inside tells whether a point is covered, and a Shade gives the straight (not
 * premultiplied) colour there. RefImage::draw() asks both at 64 points in every pixel, averages
 * the answers and lays the result over what earlier calls left, so the order of draws matters.
 * Pixels stay premultiplied doubles until rgba8() turns them into bytes.
 */
#include "reference_raster.h"

#include <algorithm>
#include <cmath>

namespace brelvin::test {

// The background is premultiplied on entry, as draw() expects of what it blends over: white at
// alpha 0.5 is stored as 0.5 in all four channels.
RefImage::RefImage(int w, int h, RefColor bg) : w_(w), h_(h), px_(size_t(w) * h) {
  for (RefColor& p : px_) p = {bg.r * bg.a, bg.g * bg.a, bg.b * bg.a, bg.a};
}

// The sample points are the centres of an 8 by 8 grid, at 1/16, 3/16 and so on to 15/16 of the
// pixel. The mask is tested at each point, not multiplied in as an average coverage, so shape and
// mask edges that share a pixel combine correctly.
void RefImage::draw(const Inside& inside, const Shade& shade, const Inside* mask) {
  constexpr int kSamples = 8;
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      RefColor sum;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          double px = x + (sx + 0.5) / kSamples, py = y + (sy + 0.5) / kSamples;
          if (!inside(px, py) || (mask && !(*mask)(px, py))) continue;
          RefColor c = shade(px, py);
          sum.r += c.r * c.a, sum.g += c.g * c.a, sum.b += c.b * c.a, sum.a += c.a;
        }
      double n = kSamples * kSamples;
      // Points outside added nothing but still count in the divisor, which turns coverage into
      // alpha: opaque red at 16 of 64 points gives red 0.25 and alpha 0.25.
      RefColor s{sum.r / n, sum.g / n, sum.b / n, sum.a / n};
      RefColor& d = px_[size_t(y) * w_ + x];
      d = {s.r + d.r * (1 - s.a), s.g + d.g * (1 - s.a), s.b + d.b * (1 - s.a), s.a + d.a * (1 - s.a)};
    }
}

// The bytes stay premultiplied, and are rounded, not truncated: 0.5 becomes 128.
std::vector<uint8_t> RefImage::rgba8() const {
  std::vector<uint8_t> out;
  for (const RefColor& p : px_)
    for (double v : {p.r, p.g, p.b, p.a}) out.push_back(uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)));
  return out;
}

// Counts the edges crossed by a ray going right from the point, +1 for those with growing y and -1
// for the others. The last point is joined to the first, so callers need not close the ring.
static int winding(const std::vector<std::pair<double, double>>& pts, double x, double y) {
  int w = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    auto [x0, y0] = pts[i];
    auto [x1, y1] = pts[(i + 1) % pts.size()];
    // An edge counts only when its ends lie on different sides, with an end exactly at y taken as
    // above or below by one fixed rule. A vertex shared by edges 0 to 5 and 5 to 10 is thus
    // counted once at y = 5, and level edges never reach the division.
    if ((y0 <= y) == (y1 <= y)) continue;
    double xi = x0 + (y - y0) / (y1 - y0) * (x1 - x0);
    if (xi > x) w += y1 > y0 ? 1 : -1;
  }
  return w;
}

Inside polygon_inside(std::vector<std::pair<double, double>> pts, bool even_odd) {
  return rings_inside({std::move(pts)}, even_odd);
}

// The windings are summed before the fill rule is applied. An inner ring running the same way as
// the outer gives 2, filled under non-zero but a hole under even-odd; running the other way it
// gives 0, a hole under both.
Inside rings_inside(std::vector<std::vector<std::pair<double, double>>> rings, bool even_odd) {
  return [rings = std::move(rings), even_odd](double x, double y) {
    int w = 0;
    for (const auto& r : rings) w += winding(r, x, y);
    return even_odd ? (w & 1) != 0 : w != 0;
  };
}

// Covers points within hw of any segment, which makes round caps and joins. A segment of no length
// becomes a disc, while a line of a single point has no segments and covers nothing.
Inside capsule_union(std::vector<std::pair<double, double>> line, double hw) {
  return [line = std::move(line), hw](double x, double y) {
    for (size_t i = 0; i + 1 < line.size(); ++i) {
      auto [ax, ay] = line[i];
      auto [bx, by] = line[i + 1];
      double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
      double t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0;
      double ex = ax + t * dx - x, ey = ay + t * dy - y;
      if (ex * ex + ey * ey <= hw * hw) return true;
    }
    return false;
  };
}

Inside both(Inside a, Inside b) {
  return [a, b](double x, double y) { return a(x, y) && b(x, y); };
}
Inside either(Inside a, Inside b) {
  return [a, b](double x, double y) { return a(x, y) || b(x, y); };
}

// The curve starts at the last point already in pts, so pts must not be empty. That point is
// copied out first, because emplace_back may move the storage.
void append_quad(std::vector<std::pair<double, double>>& pts, double cx, double cy, double x, double y, int steps) {
  auto [x0, y0] = pts.back();
  for (int i = 1; i <= steps; ++i) {
    double t = double(i) / steps, u = 1 - t;
    pts.emplace_back(u * u * x0 + 2 * u * t * cx + t * t * x, u * u * y0 + 2 * u * t * cy + t * t * y);
  }
}

RefColor rgb(int r, int g, int b, int a) { return {r / 255.0, g / 255.0, b / 255.0, a / 255.0}; }

RefColor mix(RefColor a, RefColor b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

RefColor transform(RefColor c, const ColorTransform& cx) {
  // The multiplier is in 256ths and the addend in byte units: 1.0 with 128 and 10 gives (127.5 +
  // 10) / 255, about 0.54.
  auto ch = [](double v, int m, int add) { return std::clamp((v * 255 * m / 256 + add) / 255, 0.0, 1.0); };
  return {ch(c.r, cx.mr, cx.ar), ch(c.g, cx.mg, cx.ag), ch(c.b, cx.mb, cx.ab), ch(c.a, cx.ma, cx.aa)};
}

Shade solid(RefColor c) {
  return [c](double, double) { return c; };
}

// Stops must be in rising order and at least one must exist. Two stops at the same t make a hard
// edge and never divide by zero, since a t not above the first has already returned.
static RefColor ramp(const std::vector<RefStop>& stops, double t) {
  if (t <= stops.front().t) return stops.front().c;
  for (size_t i = 1; i < stops.size(); ++i)
    if (t <= stops[i].t) return mix(stops[i - 1].c, stops[i].c, (t - stops[i - 1].t) / (stops[i].t - stops[i - 1].t));
  return stops.back().c;
}

static double spread(double t, RefSpread s) {
  if (s == RefSpread::Pad) return std::clamp(t, 0.0, 1.0);
  if (s == RefSpread::Repeat) return t - std::floor(t);
  // The remaining mode mirrors with a period of 2: 1.3 gives 0.7, and -0.3 gives 0.3.
  double m = std::fmod(std::fabs(t), 2.0);
  return m > 1 ? 2 - m : m;
}

Shade linear(double x0, double y0, double x1, double y1, std::vector<RefStop> stops, RefSpread sp) {
  return [=](double x, double y) {
    double dx = x1 - x0, dy = y1 - y0;
    // Projects the point onto the line between the two ends, 0 at the first and 1 at the second.
    // The ends must differ, as their squared distance is the divisor.
    double t = ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy);
    return ramp(stops, spread(t, sp));
  };
}

Shade radial(double cx, double cy, double r, std::vector<RefStop> stops, RefSpread sp) {
  return [=](double x, double y) { return ramp(stops, spread(std::hypot(x - cx, y - cy) / r, sp)); };
}

// The colour at P is that of the smallest t whose circle, centred at
// F + t (C - F) with radius t r, passes through P.
Shade focal(double cx, double cy, double r, double fx, std::vector<RefStop> stops) {
  return [=](double x, double y) {
    double px = x - fx, py = y - cy, dcx = cx - fx;
    // |P - t D|^2 = (t r)^2  →  (|D|^2 - r^2) t^2 - 2 (P·D) t + |P|^2 = 0
    double a = dcx * dcx - r * r, b = -2 * px * dcx, c = px * px + py * py;
    double disc = b * b - 4 * a * c;
    // With the focus inside the circle a is negative, so this is the root that is not below zero.
    // For cx 0, r 10, fx 5 and the point (10, 0): a = -75, b = 50, c = 25, and t = (-50 - 100) /
    // -150 = 1, the rim.
    double t = (-b - std::sqrt(std::max(0.0, disc))) / (2 * a);
    return ramp(stops, std::clamp(t, 0.0, 1.0));
  };
}

Shade texels(const std::vector<uint8_t>& rgba, int w, int h, double ox, double oy, double scale, bool repeat) {
  return [=](double x, double y) {
    int u = int(std::floor((x - ox) / scale)), v = int(std::floor((y - oy) / scale));
    if (repeat) {
      // The remainder keeps the sign of u, so w is added: with w 4, -1 becomes 3.
      u = ((u % w) + w) % w;
      v = ((v % h) + h) % h;
    } else {
      u = std::clamp(u, 0, w - 1);
      v = std::clamp(v, 0, h - 1);
    }
    const uint8_t* p = &rgba[(size_t(v) * w + u) * 4];
    return rgb(p[0], p[1], p[2], p[3]);
  };
}

}  // namespace brelvin::test
