// Matrices, colours and colour transforms shared by the definitions, the
// display list and the renderer. Coordinates of definitions are twips.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace brelvin {

struct Point {
  float x = 0, y = 0;
};

// x' = a*x + c*y + tx ; y' = b*x + d*y + ty (the format's scale/rotate/skew).
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  Point apply(Point p) const {
    return {float(a * p.x + c * p.y + tx), float(b * p.x + d * p.y + ty)};
  }
  // this applied after m
  Matrix operator*(const Matrix& m) const {
    // The product's columns are m's columns put through this matrix, and the last one also gains
    // this matrix's own tx and ty. Order matters: scale(2, 2) * translate(10, 0) has tx 20, while
    // translate(10, 0) * scale(2, 2) has tx 10.
    return {a * m.a + c * m.b, b * m.a + d * m.b, a * m.c + c * m.d,
            b * m.c + d * m.d, a * m.tx + c * m.ty + tx, b * m.tx + d * m.ty + ty};
  }
  double determinant() const { return a * d - b * c; }
  // Returns false and leaves out untouched when the determinant is too near zero to divide by. out
  // must be a different object from this one, since a to d are still read after the first writes.
  // A scale of 2 with tx 10 gives out.a = 0.5 and out.tx = -(0.5 * 10) = -5.
  bool invert(Matrix& out) const {
    double det = determinant();
    if (std::fabs(det) < 1e-12) return false;
    out.a = d / det;
    out.b = -b / det;
    out.c = -c / det;
    out.d = a / det;
    out.tx = -(out.a * tx + out.c * ty);
    out.ty = -(out.b * tx + out.d * ty);
    return true;
  }
  static Matrix translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static Matrix scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  bool operator==(const Matrix& o) const {
    return a == o.a && b == o.b && c == o.c && d == o.d && tx == o.tx && ty == o.ty;
  }
};

// Straight (not premultiplied) 8-bit colour.
struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// Colour transform: channel * mult + add, mult in 1/256 units as stored.
struct ColorTransform {
  int16_t mr = 256, mg = 256, mb = 256, ma = 256;
  int16_t ar = 0, ag = 0, ab = 0, aa = 0;

  bool identity() const {
    return mr == 256 && mg == 256 && mb == 256 && ma == 256 && !ar && !ag && !ab && !aa;
  }
  Rgba apply(Rgba c) const {
    // 256 leaves a channel unchanged. For 200 with mult 128 and add 10 the result is (25600 >> 8)
    // + 10 = 110; the clamp keeps sums outside 0..255 from wrapping in uint8_t.
    auto ch = [](int v, int m, int add) { return uint8_t(std::clamp((v * m >> 8) + add, 0, 255)); };
    return {ch(c.r, mr, ar), ch(c.g, mg, ag), ch(c.b, mb, ab), ch(c.a, ma, aa)};
  }
  // this applied after inner
  ColorTransform operator*(const ColorTransform& in) const {
    // Two large multipliers can still exceed 16 bits after the shift, so the result saturates
    // rather than changing sign.
    auto sat = [](long v) { return int16_t(std::clamp(v, -32768L, 32767L)); };
    ColorTransform o;
    o.mr = sat(long(mr) * in.mr >> 8);
    o.mg = sat(long(mg) * in.mg >> 8);
    o.mb = sat(long(mb) * in.mb >> 8);
    o.ma = sat(long(ma) * in.ma >> 8);
    // The inner offset passes through the outer multiplier before the outer offset is added.
    o.ar = sat((long(in.ar) * mr >> 8) + ar);
    o.ag = sat((long(in.ag) * mg >> 8) + ag);
    o.ab = sat((long(in.ab) * mb >> 8) + ab);
    o.aa = sat((long(in.aa) * ma >> 8) + aa);
    return o;
  }
  bool operator==(const ColorTransform& o) const {
    return mr == o.mr && mg == o.mg && mb == o.mb && ma == o.ma && ar == o.ar && ag == o.ag &&
           ab == o.ab && aa == o.aa;
  }
};

// Device-pixel rectangle, half-open.
struct IRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  IRect united(const IRect& o) const {
    // An empty operand is ignored wherever its corners lie, so a default rectangle can start a
    // union.
    if (empty()) return o;
    if (o.empty()) return *this;
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
  }
  IRect intersected(const IRect& o) const {
    IRect r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    // Disjoint inputs give crossed corners; returning the zero rectangle makes all empty
    // intersections compare equal.
    return r.empty() ? IRect{} : r;
  }
  bool operator==(const IRect& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

}  // namespace brelvin
