// Every movie of the shared corpus loads and draws its first and tenth
// frames: the whole stage is painted, and whatever the display list holds
// shows (a movie whose frame holds nothing, such as one that only traces or
// only defines fonts, shows its background, as it should). The pictures are
// left as artefacts.
#include <gtest/gtest.h>

#include <filesystem>

#include "file_bytes.h"
#include "player/player.h"
#include "test_artifacts.h"

namespace brelvin::test {
namespace {

std::vector<std::string> corpus() {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(BRELVIN_CORPUS_DIR, ec))
    if (e.path().extension() == ".swf") files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  return files;
}

bool all_opaque(const uint8_t* px, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (px[i * 4 + 3] != 255) return false;
  return true;
}

bool one_colour(const uint8_t* px, size_t n) {
  for (size_t i = 4; i < n * 4; ++i)
    if (px[i] != px[i % 4]) return false;
  return true;
}

class Corpus : public testing::TestWithParam<std::string> {};

TEST_P(Corpus, LoadsAndDrawsFramesOneAndTen) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(tools::read_file(std::string(BRELVIN_CORPUS_DIR) + "/" + GetParam(), bytes, error)) << error;
  auto player = Player::create({bytes.data(), bytes.size()}, {});
  ASSERT_TRUE(player.ok()) << player.error();
  Player& p = *player.value();
  std::string stem = GetParam().substr(0, GetParam().size() - 4);
  for (int frame = 1; frame <= 10; ++frame) {
    p.run_frame();
    if (frame != 1 && frame != 10) continue;
    p.render();
    size_t n = size_t(p.viewport_width()) * p.viewport_height();
    save_png_artifact("corpus/" + stem + "-" + std::to_string(frame) + ".png", p.pixels(), p.viewport_width(),
                      p.viewport_height());
    EXPECT_TRUE(all_opaque(p.pixels(), n)) << "frame " << frame << " left pixels unpainted";
    if (p.drawn_items() > 0) {
      EXPECT_FALSE(one_colour(p.pixels(), n)) << "frame " << frame << " draws nothing visible";
    }
    std::printf("[ %-60s ] frame %2d: %zu shapes\n", GetParam().c_str(), frame, p.drawn_items());
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Corpus, testing::ValuesIn(corpus()), [](const testing::TestParamInfo<std::string>& i) {
  std::string n = i.param.substr(0, i.param.size() - 4);
  for (char& c : n)
    if (!std::isalnum(uint8_t(c))) c = '_';
  return n;
});

TEST(Corpus, IsPresent) { EXPECT_GE(corpus().size(), 40u) << "corpus folder " << BRELVIN_CORPUS_DIR; }

}  // namespace
}  // namespace brelvin::test
