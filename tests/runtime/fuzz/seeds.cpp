// Writes small seed movies for the fuzzer: swf-fuzz-seeds DIR [PICTURE...]
// (each picture file, JPEG, PNG or GIF, goes into a DefineBitsJPEG2 movie).
#include <cstdio>
#include <string>

#include "file_bytes.h"

#include "fixture_movies.h"
#include "swf_writer.h"

using namespace brelvin::test;

// A path that cannot be opened is passed over and the run goes on; the directory must already
// exist, since fopen does not make one.
static void save(const std::string& path, const std::vector<uint8_t>& b) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
  }
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string dir = argv[1];
  save(dir + "/timeline.swf", timeline_movie());
  save(dir + "/stress.swf", stress_movie(3));
  // Uncompressed copies give the mutator structure to work on.
  SwfWriter w(10, 50, 50, 12);
  ShapeBuilder s;
  FillStyle f;
  f.kind = FillStyle::Radial;
  f.stops = {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 128}}};
  s.fills.push_back(f);
  LineStyle l;
  s.lines.push_back(l);
  s.style(0, 1, 1);
  s.move_to(0, 0);
  s.curve_to(500, 0, 500, 500);
  s.line_to(0, 0);
  w.define_shape(1, 3, s, 0, 500, 0, 500);
  // The first placement is a mask reaching up to depth 3. The same struct then places the shape
  // again at depth 2, inside that range, so the shape is clipped by its own outline; clip_depth
  // goes back to 0 or the second would be a mask too.
  Placement p;
  p.character = 1;
  p.clip_depth = 3;
  w.place(p);
  p.depth = 2;
  p.clip_depth = 0;
  p.has_matrix = true;
  p.matrix = {2, 0.5, -0.5, 2, 100, 100};
  w.place(p);
  w.show_frame();
  save(dir + "/shapes.swf", w.finish('F'));
  for (int i = 2; i < argc; ++i) {
    std::vector<uint8_t> picture;
    std::string error;
    // An unreadable picture is skipped but keeps its number: if the first fails, the second is
    // still written as picture2.swf.
    if (!brelvin::tools::read_file(argv[i], picture, error)) continue;
    SwfWriter m(8, 64, 48, 12);
    BitWriter b;
    b.u16(1);
    b.bytes(picture);
    m.tag(21, b.take());
    ShapeBuilder fill;
    FillStyle f;
    f.kind = FillStyle::BitmapClip;
    f.bitmap_id = 1;
    // Shape coordinates are twips, 20 to a pixel, so this scale draws the bitmap at its own size;
    // the 1280 by 960 rectangle covers the 64x48 stage.
    f.matrix = brelvin::Matrix::scale(20, 20);
    fill.fills.push_back(f);
    fill.style(0, 1, 0);
    fill.rect(0, 0, 1280, 960);
    m.define_shape(2, 3, fill, 0, 1280, 0, 960);
    Placement pl;
    pl.character = 2;
    m.place(pl);
    m.show_frame();
    save(dir + "/picture" + std::to_string(i - 1) + ".swf", m.finish('F'));
  }
  return 0;
}
