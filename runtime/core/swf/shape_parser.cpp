/*
 * Turns shape records into layers, each a paint or stroke with a path. Styles are read into a flat
 * layer list, edges are decoded with their style numbers resolved to places in that list, and
 * build() then hands edges to the layers that use them. Morphs do this with two edge lists side by
 * side, so start and end layers match by index. Glyphs need only the edges, joined into one path.
 * Errors are kept in the reader, and the loops test it to stop.
 */
#include "swf/shape_parser.h"

#include <vector>

#include "swf/movie.h"
#include "swf/records.h"

namespace brelvin::swf {
namespace {

using render::Layer;
using render::Paint;
using render::Path;

// A shape record's edge with its styles resolved to indexes of the layer
// list (0: none).
struct EdgeRec {
  // Counted from 1, so value n means layers[n - 1].
  uint32_t fill0 = 0, fill1 = 0, line = 0;
  // Start, control and end point in absolute coordinates.
  Point a, c, b;
  bool curve = false;
};

struct StyleSet {
  std::vector<Layer> layers;             // every group's fills, then its lines
  std::vector<uint32_t> fill_base, line_base;  // per group: layer index of style 1 minus 1
};

constexpr size_t kMaxStyles = 4096;
// An edge takes a few bytes or less in the file but a whole EdgeRec in memory, so the count needs
// its own limit.
constexpr size_t kMaxEdges = 1u << 20;

void read_gradient(Reader& r, int version, bool focal, render::Gradient& g) {
  // The two bits can hold 3, which is treated as 2.
  g.spread = render::Spread(std::min<uint32_t>(r.ub(2), 2));
  g.interpolation = r.ub(2) == 1 ? render::Interpolation::LinearRgb : render::Interpolation::Rgb;
  // Four bits allow at most 15 stops.
  uint32_t n = r.ub(4);
  for (uint32_t i = 0; i < n && r.ok(); ++i) {
    render::GradientStop s;
    s.ratio = r.u8();
    s.color = version >= 3 ? read_rgba(r) : read_rgb(r);
    g.stops.push_back(s);
  }
  // The focal point follows the stops and exists only for the focal type.
  if (focal) g.focal = float(r.fixed8());
}

// Gives null for an unknown id, for a definition of another kind and for a bitmap whose picture
// was not decoded or was left out. Callers must handle null.
std::shared_ptr<const media::Bitmap> bitmap_for(const Movie& movie, uint16_t id) {
  const Definition* d = movie.find(id);
  if (!d || d->kind != DefKind::Bitmap) return nullptr;
  return static_cast<const BitmapDef*>(d)->bitmap;
}

Paint read_fill_style(Reader& r, int version, const Movie& movie) {
  Paint p;
  uint8_t type = r.u8();
  switch (type) {
    case 0x00:
      p.color = version >= 3 ? read_rgba(r) : read_rgb(r);
      break;
    case 0x10:
    case 0x12:
    case 0x13:
      p.kind = type == 0x10 ? Paint::Kind::Linear : type == 0x12 ? Paint::Kind::Radial : Paint::Kind::Focal;
      p.matrix = read_matrix(r);
      read_gradient(r, version, type == 0x13, p.gradient);
      break;
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43: {
      p.kind = Paint::Kind::Bitmap;
      uint16_t id = r.u16();
      p.matrix = read_matrix(r);
      // The four types combine two choices: even ones repeat, and the first two are smoothed. So
      // 0x41 is clipped and smooth, 0x42 repeats without smoothing.
      p.repeat = type == 0x40 || type == 0x42;
      p.smooth = type == 0x40 || type == 0x41;
      p.bitmap = bitmap_for(movie, id);
      // A missing bitmap (id 65535 is the format's "none") draws nothing.
      if (!p.bitmap) p.kind = Paint::Kind::Solid, p.color = {0, 0, 0, 0};
      break;
    }
    default:
      r.fail("unknown fill style type");
  }
  return p;
}

// From version 2 on, 0xff announces a two-byte count. In version 1 it simply means 255.
size_t read_count(Reader& r, int version) {
  size_t n = r.u8();
  if (n == 0xff && version >= 2) n = r.u16();
  return n;
}

// Reads the line flags in bit order. The result is a fresh style without the stored width, so
// callers set the width afterwards.
render::StrokeStyle read_line_flags(Reader& r, bool& has_fill) {
  render::StrokeStyle s;
  s.start_cap = render::Cap(std::min<uint32_t>(r.ub(2), 2));
  uint32_t join = r.ub(2);
  s.join = render::Join(std::min<uint32_t>(join, 2));
  has_fill = r.flag();
  // A set bit turns scaling off, hence the negation.
  s.scale_x = !r.flag();
  s.scale_y = !r.flag();
  s.pixel_hinting = r.flag();
  r.ub(5);
  r.flag();  // no-close
  s.end_cap = render::Cap(std::min<uint32_t>(r.ub(2), 2));
  // Tests the raw join, because the clamped one would turn 3 into 2 and read a limit that is not
  // there.
  if (join == 2) s.miter_limit = float(r.fixed8());
  return s;
}

// Appends one group of fills and lines. Earlier groups stay in place, since edges already read
// refer to layers by index.
bool read_styles(Reader& r, int version, const Movie& movie, StyleSet& set) {
  size_t nfill = read_count(r, version);
  // A style takes at least one byte, so a count above the bytes left cannot be real.
  if (nfill > kMaxStyles || nfill > r.remaining()) {
    r.fail("too many fill styles");
    return false;
  }
  set.fill_base.push_back(uint32_t(set.layers.size()));
  for (size_t i = 0; i < nfill && r.ok(); ++i) {
    Layer l;
    l.paint = read_fill_style(r, version, movie);
    set.layers.push_back(std::move(l));
  }
  size_t nline = read_count(r, version);
  if (nline > kMaxStyles || nline > r.remaining()) {
    r.fail("too many line styles");
    return false;
  }
  set.line_base.push_back(uint32_t(set.layers.size()));
  for (size_t i = 0; i < nline && r.ok(); ++i) {
    Layer l;
    l.stroke = true;
    l.style.width = r.u16();
    if (version == 4) {
      bool has_fill = false;
      // Saved because the assignment from read_line_flags replaces the whole style.
      float width = l.style.width;
      l.style = read_line_flags(r, has_fill);
      l.style.width = width;
      if (has_fill) l.paint = read_fill_style(r, version, movie);
      else l.paint.color = read_rgba(r);
    } else {
      l.paint.color = version >= 3 ? read_rgba(r) : read_rgb(r);
    }
    set.layers.push_back(std::move(l));
  }
  return r.ok();
}

// Reads shape records into edges. With styles == null (glyphs, morph end
// shapes) style changes are read and ignored.
bool read_records(Reader& r, int version, const Movie* movie, StyleSet* styles, std::vector<EdgeRec>& edges,
                  std::vector<size_t>* move_marks) {
  // Widths of the style numbers, valid until a new group of styles brings its own.
  uint32_t fill_bits = r.ub(4), line_bits = r.ub(4);
  uint32_t fill0 = 0, fill1 = 0, line = 0;
  size_t group = 0;
  Point pen{};
  for (;;) {
    if (!r.ok()) return false;
    if (edges.size() > kMaxEdges) {
      r.fail("too many edges");
      return false;
    }
    if (!r.flag()) {
      bool new_styles = r.flag(), line_change = r.flag(), fill1_change = r.flag(), fill0_change = r.flag(),
           move = r.flag();
      // A style record with all five flags clear is the end marker.
      if (!new_styles && !line_change && !fill1_change && !fill0_change && !move) return true;  // end
      if (move) {
        uint32_t bits = r.ub(5);
        // Moves are absolute, while edges are relative to the pen.
        pen.x = float(r.sb(int(bits)));
        pen.y = float(r.sb(int(bits)));
        if (move_marks) move_marks->push_back(edges.size());
      }
      // Turns a number within the current group into a layer number. With base 5 and 3 fills, fill
      // 3 gives 8, while fill 4 is out of range and gives 0, no fill.
      auto resolve_fill = [&](uint32_t idx) -> uint32_t {
        if (!styles || idx == 0 || group >= styles->fill_base.size()) return 0;
        uint32_t base = styles->fill_base[group];
        uint32_t count = styles->line_base[group] - base;
        return idx <= count ? base + idx : 0;
      };
      auto resolve_line = [&](uint32_t idx) -> uint32_t {
        if (!styles || idx == 0 || group >= styles->line_base.size()) return 0;
        uint32_t base = styles->line_base[group];
        // A group's lines end where the next group's fills begin, or at the end of the list for
        // the last group.
        uint32_t end = group + 1 < styles->fill_base.size() ? styles->fill_base[group + 1] : uint32_t(styles->layers.size());
        return idx <= end - base ? base + idx : 0;
      };
      // Fill 0, fill 1 and line must be read in this order, and before the new styles, whose data
      // comes after them in the record.
      if (fill0_change) fill0 = resolve_fill(r.ub(int(fill_bits)));
      if (fill1_change) fill1 = resolve_fill(r.ub(int(fill_bits)));
      if (line_change) line = resolve_line(r.ub(int(line_bits)));
      if (new_styles && version >= 2) {
        if (!styles || !movie) {
          r.fail("style change where none is allowed");
          return false;
        }
        // Style arrays start on a byte boundary, while the flags before them are packed bits.
        r.align();
        if (!read_styles(r, version, *movie, *styles)) return false;
        group = styles->fill_base.size() - 1;
        fill_bits = r.ub(4);
        line_bits = r.ub(4);
        // Edges after new styles draw nothing until a later record selects from the new group.
        fill0 = fill1 = line = 0;
      }
      continue;
    }
    EdgeRec e;
    e.fill0 = fill0;
    e.fill1 = fill1;
    e.line = line;
    e.a = pen;
    bool straight = r.flag();
    // The field stores the width less 2, so 0 means 2 bits and 15 means 17.
    int bits = int(r.ub(4)) + 2;
    if (straight) {
      float dx = 0, dy = 0;
      // The first flag marks a line with both offsets; otherwise a second flag picks vertical or
      // horizontal, and the other offset stays 0.
      if (r.flag()) {
        dx = float(r.sb(bits));
        dy = float(r.sb(bits));
      } else if (r.flag()) {
        dy = float(r.sb(bits));
      } else {
        dx = float(r.sb(bits));
      }
      e.b = {pen.x + dx, pen.y + dy};
      // The midpoint as control point lets a straight edge be drawn as a curve when its morph
      // partner is one.
      e.c = {(e.a.x + e.b.x) / 2, (e.a.y + e.b.y) / 2};
    } else {
      e.curve = true;
      e.c = {pen.x + float(r.sb(bits)), pen.y + float(r.sb(bits))};
      // The end is stored relative to the control point, not to the pen.
      e.b = {e.c.x + float(r.sb(bits)), e.c.y + float(r.sb(bits))};
    }
    pen = e.b;
    edges.push_back(e);
  }
}

// Appends an edge to a layer's path, continuing the path when it starts where
// the last one ended. `join` is decided once (from the start shape) so a
// morph's two shapes get the same verbs.
void append(Path& path, Point from, Point c, Point to, bool curve, bool join) {
  if (!join) path.move_to(from);
  if (curve) path.quad_to(c, to);
  else path.line_to(to);
}

// Where a layer's path last ended. The flag tells an unused pen from one that ended at the origin.
struct LayerPen {
  Point end;
  bool any = false;
};

// Builds the layers of one or two (morph) shapes from matching edge lists.
// end_styles: the morph's end styles (same count as styles).
void build(const StyleSet& styles, const std::vector<EdgeRec>& a, const std::vector<EdgeRec>* b,
           render::VectorShape& out_a, render::VectorShape* out_b, const StyleSet* end_styles = nullptr) {
  out_a.layers = styles.layers;
  // End styles are used only if they match the start's in number; otherwise the start styles serve
  // both shapes.
  if (out_b) out_b->layers = end_styles && end_styles->layers.size() == styles.layers.size() ? end_styles->layers : styles.layers;
  // One spare slot lets the layer numbers, which count from 1, index directly.
  std::vector<LayerPen> pens(styles.layers.size() + 1);
  for (size_t i = 0; i < a.size(); ++i) {
    const EdgeRec& e = a[i];
    // Edges pair by position. When the end list is shorter, the start edge stands in for its
    // missing partner and so does not move; surplus end edges are ignored.
    const EdgeRec* f = b && i < b->size() ? &(*b)[i] : nullptr;
    // One curved edge makes both curves, as the two paths need the same verbs.
    bool curve = e.curve || (f && f->curve);
    auto add = [&](uint32_t layer, bool reverse) {
      if (layer == 0 || layer > styles.layers.size()) return;
      LayerPen& pen = pens[layer];
      Point from = reverse ? e.b : e.a, to = reverse ? e.a : e.b;
      // Continues only if the points are exactly equal; otherwise a new subpath begins.
      bool join = pen.any && pen.end.x == from.x && pen.end.y == from.y;
      append(out_a.layers[layer - 1].path, from, e.c, to, curve, join);
      if (out_b) {
        const EdgeRec& g = f ? *f : e;
        append(out_b->layers[layer - 1].path, reverse ? g.b : g.a, g.c, reverse ? g.a : g.b, curve, join);
      }
      pen.end = to;
      pen.any = true;
    };
    // Fill 1 takes the edge as drawn and fill 0 takes it reversed, so areas on either side of an
    // edge are outlined in a consistent direction. An edge with the same fill on both sides is
    // added once.
    add(e.fill1, false);
    if (e.fill0 != e.fill1) add(e.fill0, true);
    add(e.line, false);
  }
  // Layers nothing was drawn with are dropped.
  auto prune = [](render::VectorShape& s) {
    std::vector<Layer> kept;
    for (auto& l : s.layers)
      if (!l.path.empty()) kept.push_back(std::move(l));
    s.layers = std::move(kept);
  };
  if (!out_b) {
    prune(out_a);
    return;
  }
  // Morph layers are dropped in pairs, judged by the start path, so that index i still means the
  // same layer in both shapes.
  std::vector<Layer> ka, kb;
  for (size_t i = 0; i < out_a.layers.size(); ++i)
    if (!out_a.layers[i].path.empty()) {
      ka.push_back(std::move(out_a.layers[i]));
      kb.push_back(std::move(out_b->layers[i]));
    }
  out_a.layers = std::move(ka);
  out_b->layers = std::move(kb);
}

// Morph styles: each read gives the start layer and the end layer.
bool read_morph_styles(Reader& r, int version, const Movie& movie, StyleSet& start, StyleSet& end) {
  // Reads one fill for both shapes, and serves filled lines too. The type and bitmap are shared,
  // while colours, matrices, stops and focal points come as start then end.
  auto read_fill = [&](Layer& ls, Layer& le) {
    uint8_t type = r.u8();
    if (type == 0x00) {
      ls.paint.color = read_rgba(r);
      le.paint.color = read_rgba(r);
    } else if (type == 0x10 || type == 0x12 || type == 0x13) {
      auto kind = type == 0x10 ? Paint::Kind::Linear : type == 0x12 ? Paint::Kind::Radial : Paint::Kind::Focal;
      ls.paint.kind = le.paint.kind = kind;
      ls.paint.matrix = read_matrix(r);
      le.paint.matrix = read_matrix(r);
      // Spread, interpolation and stop count share a byte: 0x53 gives spread 1, linear
      // interpolation and 3 stops.
      uint8_t head = r.u8();
      auto spread = render::Spread(std::min(head >> 6, 2));
      auto interp = ((head >> 4) & 3) == 1 ? render::Interpolation::LinearRgb : render::Interpolation::Rgb;
      ls.paint.gradient.spread = le.paint.gradient.spread = spread;
      ls.paint.gradient.interpolation = le.paint.gradient.interpolation = interp;
      for (int i = 0; i < (head & 15) && r.ok(); ++i) {
        render::GradientStop s, e;
        s.ratio = r.u8();
        s.color = read_rgba(r);
        e.ratio = r.u8();
        e.color = read_rgba(r);
        ls.paint.gradient.stops.push_back(s);
        le.paint.gradient.stops.push_back(e);
      }
      if (type == 0x13) {
        ls.paint.gradient.focal = float(r.fixed8());
        le.paint.gradient.focal = float(r.fixed8());
      }
    } else if (type >= 0x40 && type <= 0x43) {
      uint16_t id = r.u16();
      ls.paint.kind = le.paint.kind = Paint::Kind::Bitmap;
      ls.paint.bitmap = le.paint.bitmap = bitmap_for(movie, id);
      ls.paint.repeat = le.paint.repeat = type == 0x40 || type == 0x42;
      ls.paint.smooth = le.paint.smooth = type == 0x40 || type == 0x41;
      ls.paint.matrix = read_matrix(r);
      le.paint.matrix = read_matrix(r);
      if (!ls.paint.bitmap) {
        ls.paint.kind = le.paint.kind = Paint::Kind::Solid;
        ls.paint.color = le.paint.color = {0, 0, 0, 0};
      }
    } else {
      r.fail("unknown morph fill style type");
    }
  };
  // The 2 selects the extended count form for both morph versions.
  size_t nfill = read_count(r, 2);
  if (nfill > kMaxStyles || nfill > r.remaining()) {
    r.fail("too many fill styles");
    return false;
  }
  // A morph has a single group, so its fills start at layer 0.
  start.fill_base.push_back(0);
  end.fill_base.push_back(0);
  for (size_t i = 0; i < nfill && r.ok(); ++i) {
    Layer ls, le;
    read_fill(ls, le);
    start.layers.push_back(std::move(ls));
    end.layers.push_back(std::move(le));
  }
  size_t nline = read_count(r, 2);
  if (nline > kMaxStyles || nline > r.remaining()) {
    r.fail("too many line styles");
    return false;
  }
  start.line_base.push_back(uint32_t(start.layers.size()));
  end.line_base.push_back(uint32_t(end.layers.size()));
  for (size_t i = 0; i < nline && r.ok(); ++i) {
    Layer ls, le;
    ls.stroke = le.stroke = true;
    // Both widths precede the flags, and are stored last because read_line_flags returns a new
    // style.
    float ws = r.u16(), we = r.u16();
    if (version == 2) {
      bool has_fill = false;
      ls.style = read_line_flags(r, has_fill);
      le.style = ls.style;
      if (has_fill) {
        read_fill(ls, le);
      } else {
        ls.paint.color = read_rgba(r);
        le.paint.color = read_rgba(r);
      }
    } else {
      ls.paint.color = read_rgba(r);
      le.paint.color = read_rgba(r);
    }
    ls.style.width = ws;
    le.style.width = we;
    start.layers.push_back(std::move(ls));
    end.layers.push_back(std::move(le));
  }
  return r.ok();
}

}  // namespace

// Fills out even when parsing fails, and returns false with the reader's error. If the styles
// fail, the edges are not read and no layer survives. The caller should pass an empty error
// string, as the result is judged by it.
bool parse_shape(Reader& r, int version, const Movie& movie, render::VectorShape& out, std::string& error) {
  StyleSet styles;
  std::vector<EdgeRec> edges;
  if (!read_styles(r, version, movie, styles) || !read_records(r, version, &movie, &styles, edges, nullptr)) {
    // Whatever was read before the damage still draws.
    error = r.error();
  }
  build(styles, edges, nullptr, out, nullptr);
  return error.empty();
}

bool parse_morph_shape(Reader& r, int version, const Movie& movie, MorphShapeDef& out, std::string& error) {
  out.start_bounds = read_rect(r);
  out.end_bounds = read_rect(r);
  // Version 2 adds two more rectangles and a flags byte before the offset.
  if (version == 2) {
    read_rect(r);
    read_rect(r);
    r.u8();
  }
  uint32_t offset = r.u32();
  // The offset counts from the end of its own field, so the position is taken after reading it.
  size_t end_edges_at = r.position() + offset;
  StyleSet start, end;
  if (!read_morph_styles(r, version, movie, start, end)) {
    error = r.error();
    // Returns before build(), so both shapes keep no layers from this tag.
    return false;
  }
  std::vector<EdgeRec> a, b;
  // Version 1 makes the reader ignore the new-styles flag, so the single style group stays in
  // force. The result is not tested here, because edges read before damage are still built.
  read_records(r, 1, &movie, &start, a, nullptr);
  // The end shape has no styles of its own; its edges pair with the start's.
  // It starts at the declared offset, or where the start edges stopped when
  // that offset is out of range.
  Reader tail = end_edges_at <= r.position() + r.remaining() && end_edges_at >= r.position() ? r.from(end_edges_at) : r;
  // If the tail continues from where the start edges stopped, it may be in the middle of a byte.
  tail.align();
  read_records(tail, 1, nullptr, nullptr, b, nullptr);
  if (!r.ok() || !tail.ok()) error = !r.ok() ? r.error() : tail.error();
  build(start, a, &b, out.start, &out.end, &end);
  return error.empty();
}

// Style selections in a glyph are read but resolve to nothing, so all its edges go into one path
// in stream order. Edges read before damage are kept, and the caller's reader holds the error
// state.
render::Path parse_glyph(Reader& r) {
  std::vector<EdgeRec> edges;
  read_records(r, 1, nullptr, nullptr, edges, nullptr);
  render::Path path;
  Point last{};
  bool any = false;
  for (const EdgeRec& e : edges) {
    // A gap between one edge's end and the next one's start begins a new contour.
    append(path, e.a, e.c, e.b, e.curve, any && last.x == e.a.x && last.y == e.a.y);
    last = e.b;
    any = true;
  }
  return path;
}

}  // namespace brelvin::swf
