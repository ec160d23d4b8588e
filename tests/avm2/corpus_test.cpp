// The ActionScript 3 movies of the shared corpus through the whole player:
// each runs 300 frames with no crash and no error that means "not
// implemented here" (a missing class or function, an unknown opcode, a
// method without a body). Traces and the last frame are written to the
// test artifacts so what each movie does can be looked at.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/player.h"
#include "png_writer.h"

using namespace brelvin;

namespace {

struct Movie {
  const char* file;
  // A known gap, as a piece of the error it reports; empty when none.
  const char* known_gap;
};

const Movie kMovies[] = {
    // An AIR-only class: a browser runtime has no file system to write to.
    {"amf3_AmfTest.swf", "Variable File is not defined"},
    {"as3_as3.swf", ""},
    {"as3_cross_compile_as3_cross_compile.swftools.swf", ""},
    {"as3_embed_assets_movie_symbol.swf", ""},
    {"debug_debug_as3.swf", ""},
    {"exporting_as3_exporting.swf", ""},
    {"fill_winding_nonzero_fill_winding_nonzero.swf", ""},
    {"getouterscope_getouterscope.swf", ""},
    {"gfx_test_gradients.swf", ""},
    {"gfx_test_images.swf", ""},
    {"gfx_test_sounds.swf", ""},
    {"haxe_output.swf", ""},
    {"importing_import.swf", ""},
    {"importing_imported.swf", ""},
    {"load_movies_mainmovie_as3.swf", ""},
    {"morphshape_morphshape.swf", ""},
    {"namespaces_namespaces.swf", ""},
    {"run_as3_run.swf", ""},
    {"scenes_scenes.swf", ""},
    {"subsprite_anim_subsprite_anim.swf", ""},
};

bool unimplemented(const std::string& e) {
  for (const char* sign : {"is not defined", "#1011", "has no body", "#1506", "not implemented"})
    if (e.find(sign) != std::string::npos) return true;
  return false;
}

TEST(Avm2Corpus, MoviesRunThreeHundredFrames) {
  for (const Movie& mv : kMovies) {
    SCOPED_TRACE(mv.file);
    std::ifstream f(std::string(VANTREO_SHARED_DIR) + "/corpus/swf/" + mv.file, std::ios::binary);
    ASSERT_TRUE(f) << "missing corpus file";
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
    auto made = Player::create({bytes.data(), bytes.size()}, {});
    ASSERT_TRUE(made.ok()) << made.error();
    Player& p = *made.value();
    EXPECT_TRUE(p.movie().is_as3());
    std::vector<std::string> traces, errors;
    for (int frame = 0; frame < 300; ++frame) {
      p.run_frame();
      for (auto& t : p.take_trace()) traces.push_back(t);
      for (auto& e : p.take_errors()) errors.push_back(e);
    }
    p.set_viewport(p.stage().width(), p.stage().height());
    p.render();
    std::string base = std::string(AVM2_ARTIFACTS_DIR) + "/" + mv.file;
    std::ofstream log(base + ".txt");
    for (auto& t : traces) log << "trace: " << t << "\n";
    for (auto& e : errors) log << "error: " << e << "\n";
    std::string png_error;
    tools::write_png(base + ".png", p.pixels(), p.viewport_width(), p.viewport_height(), png_error);
    bool gap_seen = false;
    for (auto& e : errors) {
      if (*mv.known_gap && e.find(mv.known_gap) != std::string::npos) {
        gap_seen = true;
        continue;
      }
      EXPECT_FALSE(unimplemented(e)) << e;
    }
    // A known gap that no longer shows is progress: take it off the table.
    if (*mv.known_gap) {
      EXPECT_TRUE(gap_seen) << "known gap gone: " << mv.known_gap;
    }
  }
}

}  // namespace
