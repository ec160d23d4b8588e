// What the stage hands a script machine, and in which order, seen through a
// recording ScriptHost (no script machine involved).
#include <gtest/gtest.h>

#include "display/stage.h"
#include "swf/movie.h"
#include "swf_writer.h"

namespace brelvin::test {
namespace {

std::vector<std::string>* g_log = nullptr;

class RecordingHost : public display::ScriptHost {
 public:
  void run_frame_actions(display::MovieClip& clip, ByteSpan actions) override {
    g_log->push_back("actions " + clip.name() + " " + std::string(reinterpret_cast<const char*>(actions.data), actions.size));
  }
  void run_init_actions(display::MovieClip&, uint16_t sprite, ByteSpan) override {
    g_log->push_back("init " + std::to_string(sprite));
  }
  void object_created(display::DisplayObject& o) override { g_log->push_back("created " + o.name()); }
  void run_frame_script(display::MovieClip& clip, uint32_t frame) override {
    if (!clip.name().empty()) g_log->push_back("frame " + clip.name() + " " + std::to_string(frame));
  }
};

std::unique_ptr<display::ScriptHost> make_recorder(display::Stage&) { return std::make_unique<RecordingHost>(); }

// The action bytes are just labels here; the recorder prints them.
std::vector<uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

TEST(ScriptSeam, OrderOfActionsInitActionsAndCreation) {
  SwfWriter child(8, 100, 100, 12);
  child.do_action(text("child-1"));
  child.show_frame();
  child.do_action(text("child-2"));
  child.show_frame();
  SwfWriter w(8, 100, 100, 12);
  w.define_sprite(2, child, 2);
  Placement p;
  p.character = 2;
  p.name = "kid";
  w.place(p);
  w.do_action(text("root-1"));  // after the placement in the file, still first to run
  w.show_frame();
  w.show_frame();
  BitWriter init;
  init.u16(2);
  init.bytes(text("x"));
  w.tag(59, init.take());  // DoInitAction for sprite 2, in frame 3
  w.do_action(text("root-3"));
  w.show_frame();
  auto file = w.finish();
  auto movie = swf::load_movie({file.data(), file.size()});
  ASSERT_TRUE(movie.ok());
  std::vector<std::string> log;
  g_log = &log;
  display::StageOptions options;
  options.avm1 = &make_recorder;
  display::Stage stage(movie.value(), options);
  stage.root().set_name("root");
  stage.advance_frame();
  EXPECT_EQ(log, (std::vector<std::string>{"created kid", "frame root 1", "frame kid 1", "actions root root-1",
                                           "actions kid child-1"}));
  log.clear();
  stage.root().goto_frame(3, false);  // jumping over frame 2 reaches frame 3's init actions
  EXPECT_EQ(log, (std::vector<std::string>{"init 2"}));
  log.clear();
  stage.advance_frame();  // stopped at 3: its actions were queued by the goto; the kid plays on
  EXPECT_EQ(log, (std::vector<std::string>{"frame root 3", "frame kid 2", "actions root root-3", "actions kid child-2"}));
  log.clear();
  stage.root().goto_frame(1, false);
  stage.root().goto_frame(3, false);  // init actions run once only
  EXPECT_TRUE(std::find(log.begin(), log.end(), "init 2") == log.end());
  g_log = nullptr;
}

}  // namespace
}  // namespace brelvin::test
