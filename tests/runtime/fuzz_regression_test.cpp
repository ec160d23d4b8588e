// Inputs the fuzzer once broke the runtime with, kept so they keep loading
// (or failing) cleanly: each is run the way the fuzz target runs inputs.
#include <gtest/gtest.h>

#include <filesystem>

#include "file_bytes.h"
#include "player/player.h"

namespace brelvin::test {
namespace {

std::vector<std::string> regressions() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(BRELVIN_FUZZ_REGRESSIONS, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class FuzzRegression : public testing::TestWithParam<std::string> {};

TEST_P(FuzzRegression, RunsCleanly) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(tools::read_file(std::string(BRELVIN_FUZZ_REGRESSIONS) + "/" + GetParam(), bytes, error)) << error;
  auto player = Player::create({bytes.data(), bytes.size()}, {});
  if (!player.ok()) {
    EXPECT_FALSE(player.error().empty());
    return;
  }
  Player& p = *player.value();
  p.set_viewport(64, 48);
  for (int frame = 0; frame < 3; ++frame) {
    p.run_frame();
    p.stage().mouse_down(10, 10);
    p.stage().mouse_up(10, 10);
    p.render();
  }
  EXPECT_FALSE(p.take_errors().empty()) << "a damaged input is reported";
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzRegression, testing::ValuesIn(regressions()), [](const testing::TestParamInfo<std::string>& i) {
  std::string n = i.param.substr(0, i.param.find('.'));
  for (char& c : n)
    if (!std::isalnum(uint8_t(c))) c = '_';
  return n;
});

}  // namespace
}  // namespace brelvin::test
