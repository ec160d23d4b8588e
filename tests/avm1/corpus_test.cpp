// The ActionScript 1/2 movies of the shared corpus, each run for 300 frames
// with scripted mouse and key input. No movie may hit a script machine
// failure (a rejected block, an uncaught exception, a limit); what each
// traces and its last frame are written beside the build for a person to
// read and look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>

#include "player/player.h"
#include "swf/tag_codes.h"
#include "png_writer.h"

namespace brelvin::avm1::test {
namespace {

std::vector<std::string> as2_movies() {
  std::vector<std::string> out;
  std::string dir = std::string(VANTREO_SHARED_DIR) + "/corpus/swf";
  DIR* d = opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() < 5 || name.substr(name.size() - 4) != ".swf") continue;
    // ActionScript 3 movies belong to the other machine.
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto movie = swf::load_movie(ByteSpan(bytes.data(), bytes.size()));
    if (movie.ok() && !movie.value()->is_as3()) out.push_back(name);
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

// Messages that mean the script machine failed rather than the movie asking
// for something the player refuses or lacks.
const char* const kMachineFailures[] = {
    "action block skipped", "uncaught exception", "nested too deeply", "stack is full",
    "running for more than", "nested too deeply",
};

class CorpusMovie : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusMovie, Runs300FramesWithInputWithoutScriptFailures) {
  std::string path = std::string(VANTREO_SHARED_DIR) + "/corpus/swf/" + GetParam();
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty()) << path;
  PlayerOptions options;
  auto made = Player::create(ByteSpan(bytes.data(), bytes.size()), options);
  ASSERT_TRUE(made.ok()) << made.error();
  Player& p = *made.value();
  display::Stage& stage = p.stage();
  p.set_viewport(stage.width() > 0 ? stage.width() : 320, stage.height() > 0 ? stage.height() : 240);
  p.set_playing(true);
  std::vector<std::string> traces, errors;
  double w = stage.width(), h = stage.height();
  size_t next_target = 0;
  for (int frame = 1; frame <= 300; ++frame) {
    // A pointer sweeping the stage with a click every 40 frames, then from
    // frame 160 a click on the middle of each object of the main timeline
    // (buttons and clips with handlers), arrow keys, space and a letter.
    double x = w * ((frame * 7) % 100) / 100.0, y = h * ((frame * 13) % 100) / 100.0;
    display::MovieClip& root = stage.root();
    if (frame >= 160 && frame % 4 == 0 && next_target < root.num_children()) {
      swf::Rect b = root.child_at(next_target++)->bounds_in_parent();
      if (!b.empty()) {
        x = (b.x_min + b.x_max) / 40.0;
        y = (b.y_min + b.y_max) / 40.0;
        stage.mouse_move(x, y);
        stage.mouse_down(x, y);
        stage.mouse_up(x, y);
      }
    }
    stage.mouse_move(x, y);
    if (frame % 40 == 10) stage.mouse_down(x, y);
    if (frame % 40 == 12) stage.mouse_up(x, y);
    if (frame % 50 == 20) stage.key_down(37 + (frame / 50) % 4, 0);
    if (frame % 50 == 22) stage.key_up(37 + (frame / 50) % 4, 0);
    if (frame % 75 == 30) stage.key_down(32, 32);
    if (frame % 75 == 31) stage.key_up(32, 32);
    if (frame == 150) stage.key_down(65, 'a');
    if (frame == 151) stage.key_up(65, 'a');
    p.run_frame();
    for (auto& t : p.take_trace()) traces.push_back(t);
    for (auto& e : p.take_errors()) errors.push_back(e);
  }
  p.render();
  std::string stem = GetParam().substr(0, GetParam().size() - 4);
  std::string out_dir = std::string(AVM1_ARTIFACTS_DIR);
  std::string png_error;
  tools::write_png(out_dir + "/" + stem + ".png", p.pixels(), p.viewport_width(), p.viewport_height(), png_error);
  std::ofstream log(out_dir + "/" + stem + ".txt");
  log << "frames run: " << stage.frames_run() << "\n--- trace (" << traces.size() << " lines)\n";
  for (size_t i = 0; i < traces.size() && i < 400; ++i) log << traces[i] << "\n";
  log << "--- warnings (" << errors.size() << ")\n";
  for (size_t i = 0; i < errors.size() && i < 200; ++i) log << errors[i] << "\n";
  EXPECT_EQ(stage.frames_run(), 300u);
  for (auto& e : errors)
    for (const char* failure : kMachineFailures)
      EXPECT_EQ(e.find(failure), std::string::npos) << GetParam() << ": " << e;
}

// Every action block of the movie, sprites' frames included (many are never
// reached by playing: test movies keep one case per frame of a stopped
// sprite), run once on the main timeline after the first frame. Real
// compilers' output must decode and run without machine failures.
TEST_P(CorpusMovie, EveryActionBlockDecodesAndRuns) {
  std::string path = std::string(VANTREO_SHARED_DIR) + "/corpus/swf/" + GetParam();
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto made = Player::create(ByteSpan(bytes.data(), bytes.size()), PlayerOptions{});
  ASSERT_TRUE(made.ok()) << made.error();
  Player& p = *made.value();
  p.set_playing(true);
  p.run_frame();
  display::Stage& stage = p.stage();
  std::vector<const swf::Timeline*> timelines = {&p.movie().timeline};
  for (auto& [id, def] : p.movie().dictionary)
    if (def->kind == swf::DefKind::Sprite) timelines.push_back(&static_cast<const swf::SpriteDef*>(def.get())->timeline);
  size_t blocks = 0;
  for (const swf::Timeline* t : timelines)
    for (const swf::Frame& f : t->frames)
      for (const swf::Tag& tag : f.tags)
        if (tag.code == uint16_t(swf::TagCode::DoAction)) {
          stage.script_host()->run_frame_actions(stage.root(), tag.body);
          ++blocks;
        }
  std::vector<std::string> traces = p.take_trace(), errors = p.take_errors();
  std::string stem = GetParam().substr(0, GetParam().size() - 4);
  std::ofstream log(std::string(AVM1_ARTIFACTS_DIR) + "/" + stem + ".blocks.txt");
  log << blocks << " blocks\n--- trace (" << traces.size() << " lines)\n";
  for (size_t i = 0; i < traces.size() && i < 2000; ++i) log << traces[i] << "\n";
  log << "--- warnings (" << errors.size() << ")\n";
  for (auto& e : errors) log << e << "\n";
  for (auto& e : errors)
    for (const char* failure : kMachineFailures)
      EXPECT_EQ(e.find(failure), std::string::npos) << GetParam() << ": " << e;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusMovie, ::testing::ValuesIn(as2_movies()), [](const auto& info) {
  std::string n = info.param.substr(0, info.param.size() - 4);
  for (char& c : n)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

}  // namespace
}  // namespace brelvin::avm1::test
