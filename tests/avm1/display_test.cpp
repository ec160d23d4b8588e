// Scripts against the display list: movies written by the tests' builder run
// on the core's stage with this machine as its script host; what they trace
// (and what the stage shows) is checked.
#include <gtest/gtest.h>

#include <algorithm>

#include "assembler.h"
#include "avm1/display_host.h"
#include "display/stage.h"
#include "swf/movie.h"

namespace brelvin::avm1::test {
namespace {

// Builds small movies in memory from script listings, plays them on a display::Stage whose script
// host is this machine, and checks what they trace, warn, navigate to and mix. A listing is
// assembled to bytecode by A, MovieBuilder wraps the blocks into the bytes of a movie, and
// MovieRun loads those bytes, owns the stage and collects its callbacks. A test then steps frames,
// and between steps may send input or pull sound from the mixer. The collected lists grow through
// a run and are not cleared, so each expectation covers everything since the first frame. Cases
// that need one script and no outside input are rows of a table; the rest have tests of their own.
std::vector<uint8_t> A(const std::string& listing) {
  Assembly a = assemble(listing);
  // An EXPECT, because gtest's ASSERT macros return nothing and so cannot stand in a function with
  // a result. A listing that does not assemble therefore fails the test with the assembler's
  // message, and the run goes on with whatever bytes came out.
  EXPECT_TRUE(a.ok()) << a.error;
  return a.bytes;
}

// One movie on one stage, with its own clock and its own record of what the stage reported. The
// movie does not move by itself: scripts tied to frames run when frames() is called, and input or
// sound goes straight to the public stage member.
class MovieRun {
 public:
  // Script access and navigation are off unless a test asks for them, so a test of either has to
  // pass true. The movie's bytes come as a builder's finish() result; parameters are moved on into
  // the stage options.
  explicit MovieRun(const std::vector<uint8_t>& swf, bool script_access = false, bool navigation = false,
                    std::vector<std::pair<std::string, std::string>> parameters = {},
                    double script_budget_ms = ScriptBudget::kDefaultMs) {
    auto movie = swf::load_movie(ByteSpan(swf.data(), swf.size()));
    EXPECT_TRUE(movie.ok()) << movie.error();
    display::StageOptions o;
    // Without this factory the stage would not have this machine as its script host, and the
    // listings are what every test here observes.
    o.avm1 = &display::create_avm1_host;
    o.allow_script_access = script_access;
    o.allow_navigation = navigation;
    o.parameters = std::move(parameters);
    o.script_budget_ms = script_budget_ms;
    stage = std::make_unique<display::Stage>(movie.value(), o);
    // The three callbacks hold this, so a MovieRun has to stay where it was constructed for as
    // long as its stage runs. They copy each string_view into a string of their own, since a view
    // does not keep its text alive. They are set after the stage is constructed, so the record
    // starts with what is reported from here on.
    stage->on_trace = [this](std::string_view s) { traces.emplace_back(s); };
    stage->on_warning = [this](std::string_view s) { warnings.emplace_back(s); };
    // Nothing is opened: the address is only noted. The second argument is dropped, so tests can
    // check addresses and their order but not the second value that came with them.
    stage->on_navigate = [this](std::string_view url, std::string_view) { navigated.emplace_back(url); };
  }
  // Steps the movie n frames at 24 frames a second of made-up time. The clock carries on between
  // calls, so frames(1) twice ends at the same time as frames(2), about 83.3 ms.
  MovieRun& frames(int n) {
    for (int i = 0; i < n; ++i) {
      now_ += 1000.0 / 24;
      // The clock is set before the frame advances, so that anything timed in that frame is judged
      // by the new time. The first frame already runs at about 41.7 ms, not at 0.
      stage->set_now_ms(now_);
      stage->advance_frame();
    }
    return *this;
  }
  // Joins the traces with a newline between them and none at the end, so two traces "a" and "b"
  // give "a\nb" and a run that traced nothing gives an empty string.
  std::string joined() const {
    std::string out;
    for (size_t i = 0; i < traces.size(); ++i) out += (i ? "\n" : "") + traces[i];
    return out;
  }
  std::unique_ptr<display::Stage> stage;
  // Each list is in the order the stage reported, but the lists are separate, so the order between
  // a trace and a warning cannot be read from them.
  std::vector<std::string> traces, warnings, navigated;

 private:
  // Movie time in milliseconds, independent of how long the test really takes.
  double now_ = 0;
};

// One-frame movies: the listing runs on the main timeline's first frame.
struct FrameCase {
  // Also becomes the last part of the gtest name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  // Calls are written for a stack: arguments go on last first, then their count, the object and
  // the method name. So push 1, "a", 2, "_root"; getvariable; push "createEmptyMovieClip";
  // callmethod is _root.createEmptyMovieClip("a", 1). A call leaves its result on the stack, hence
  // the pop where the result is not used; r:1 pushes register 1.
  const char* listing;
  // The traces as joined() gives them, so a row fails on a missing line, an extra line or a
  // different order.
  const char* expected;
};

// Several rows check clamping or a derived value. A pan of -300 reads back as -100. The drawing
// runs through (10,10), (50,10), (50,30) and (10,30), which gives bounds 10,50,10,30 and width 40.
// Four lines in a field that shows two give maxscroll 3, so scroll 9 becomes 3 and bottomScroll 4.
// In "ab CD ef", size 24 on the range 3 to 5 leaves 12 at index 1, and asking for the whole text
// gives null because the sizes differ. With clips at depths 1 and 2 the next highest depth is 3.
const FrameCase kFrameCases[] = {
    // filters read back as new filter objects; blendMode by name or number;
    // a filtered clip is cached.
    {"clip_filters_and_blend_mode",
     R"(push 1, "a", 2, "_root"; getvariable; push "createEmptyMovieClip"; callmethod; pop
        push "a"; getvariable; push "filters", 3, 6, 2, "flash"; getvariable; push "filters"; getmember
        push "BlurFilter"; newmethod; push 1; initarray; setmember
        push "a"; getvariable; push "filters"; getmember; push 0; getmember; push "blurX"; getmember; trace
        push "a"; getvariable; push "filters"; getmember; push 0; getmember; push "quality"; getmember; trace
        push "a"; getvariable; push "filters"; getmember; push 0; getmember
        push "a"; getvariable; push "filters"; getmember; push 0; getmember; equals2; trace
        push "a"; getvariable; push "blendMode", "screen"; setmember
        push "a"; getvariable; push "blendMode"; getmember; trace
        push "a"; getvariable; push "blendMode", 8; setmember
        push "a"; getvariable; push "blendMode"; getmember; trace
        push "a"; getvariable; push "cacheAsBitmap"; getmember; trace)",
     "6\n1\nfalse\nscreen\nadd\ntrue"},
    {"clip_properties",
     R"(push 1, "a", 2, "_root"; getvariable; push "createEmptyMovieClip"; callmethod; pop
        push "_root"; getvariable; push "a"; getmember; push "_x", 15; setmember
        push "a"; getvariable; push "_x"; getmember; trace
        push 0, "a"; getvariable; push "getDepth"; callmethod; trace
        push "a"; getvariable; typeof; trace
        push "a"; getvariable; trace
        push "a"; getvariable; push "_target"; getmember; trace
        push "a"; getvariable; push "_xscale", 50; setmember; push "a"; getvariable; push "_xscale"; getmember; trace
        push "/a:_x"; getvariable; trace
        push "a"; getvariable; push 1; getproperty; trace
        push "a"; getvariable; targetpath; trace)",
     "15\n1\nmovieclip\n_level0.a\n/a\n50\n15\n0\n_level0.a"},
    {"drawing_bounds_and_hits",
     R"(push 2, "d", 2, "_root"; getvariable; push "createEmptyMovieClip"; callmethod; storeregister 1; pop
        push 100, 16711680, 2, r:1; push "beginFill"; callmethod; pop
        push 10, 10, 2, r:1; push "moveTo"; callmethod; pop
        push 10, 50, 2, r:1; push "lineTo"; callmethod; pop
        push 30, 50, 2, r:1; push "lineTo"; callmethod; pop
        push 30, 10, 2, r:1; push "lineTo"; callmethod; pop
        push 0, r:1; push "endFill"; callmethod; pop
        push 0, r:1; push "getBounds"; callmethod; storeregister 2; pop
        push r:2; push "xMin"; getmember; push ","; add2; push r:2; push "xMax"; getmember; add2
        push ","; add2; push r:2; push "yMin"; getmember; add2; push ","; add2; push r:2; push "yMax"; getmember; add2; trace
        push true, 20, 20, 3, r:1; push "hitTest"; callmethod; trace
        push true, 5, 5, 3, r:1; push "hitTest"; callmethod; trace
        push r:1; push "_width"; getmember; trace)",
     "10,50,10,30\ntrue\nfalse\n40"},
    {"depths_duplicate_remove",
     R"(push 1, "a", 2, "_root"; getvariable; push "createEmptyMovieClip"; callmethod; pop
        push 2, "b", 2, "a"; getvariable; push "duplicateMovieClip"; callmethod; pop
        push "b"; getvariable; typeof; trace
        push 0, "_root"; getvariable; push "getNextHighestDepth"; callmethod; trace
        push 7, 1, "b"; getvariable; push "swapDepths"; callmethod; pop
        push 0, "b"; getvariable; push "getDepth"; callmethod; trace
        push 7, 1, "_root"; getvariable; push "getInstanceAtDepth"; callmethod; push "_name"; getmember; trace
        push 0, "b"; getvariable; push "removeMovieClip"; callmethod; pop
        push "b"; getvariable; typeof; trace)",
     "movieclip\n3\n7\nb\nundefined"},
    {"text_field_and_color",
     R"(push 20, 100, 0, 0, 3, "tf", 6, "_root"; getvariable; push "createTextField"; callmethod; pop
        push "tf"; getvariable; push "text", "hi there"; setmember
        push "tf"; getvariable; push "text"; getmember; trace
        push "tf"; getvariable; push "length"; getmember; trace
        push 4, "c", 2, "_root"; getvariable; push "createEmptyMovieClip"; callmethod; storeregister 1; pop
        push r:1, 1, "Color"; newobject; storeregister 2; pop
        push 3368601, 1, r:2; push "setRGB"; callmethod; pop
        push 0, r:2; push "getRGB"; callmethod; trace
        push 50, 1, "TextFormat"; getvariable; pop; push "x"; trace)",
     "hi there\n8\n3368601\nx"},
    {"text_formats_per_range_and_auto_size",
     R"(push 20, 100, 0, 0, 3, "tf", 6, "_root"; getvariable; push "createTextField"; callmethod; pop
        push 20, 100, 40, 0, 4, "plain", 6, "_root"; getvariable; push "createTextField"; callmethod; pop
        push "tf"; getvariable; push "text", "ab CD ef"; setmember
        push "plain"; getvariable; push "text", "ab CD ef"; setmember
        push 0, "TextFormat"; newobject; storeregister 1; pop
        push r:1, "size", 24; setmember
        push r:1, 5, 3, 3, "tf"; getvariable; push "setTextFormat"; callmethod; pop
        push 5, 3, 2, "tf"; getvariable; push "getTextFormat"; callmethod; push "size"; getmember; trace
        push 1, 1, "tf"; getvariable; push "getTextFormat"; callmethod; push "size"; getmember; trace
        push 0, "tf"; getvariable; push "getTextFormat"; callmethod; push "size"; getmember; trace
        push "tf"; getvariable; push "textHeight"; getmember; push "plain"; getvariable; push "textHeight"; getmember; greater; trace
        push 0, "TextFormat"; newobject; storeregister 2; pop
        push r:2, "color", 255; setmember
        push r:2, 1, "tf"; getvariable; push "setNewTextFormat"; callmethod; pop
        push 0, 1, "tf"; getvariable; push "getTextFormat"; callmethod; push "color"; getmember; trace
        push 0, "tf"; getvariable; push "getNewTextFormat"; callmethod; push "color"; getmember; trace
        push "tf"; getvariable; push "autoSize", true; setmember
        push "tf"; getvariable; push "autoSize"; getmember; trace
        push 100, "tf"; getvariable; push "_width"; getmember; greater; trace)",
     "24\n12\nnull\ntrue\n0\n255\nleft\ntrue"},
    {"focus_moves_between_fields",
     R"(push 20, 100, 0, 0, 1, "f1", 6, "_root"; getvariable; push "createTextField"; callmethod; pop
        push 20, 100, 30, 0, 2, "f2", 6, "_root"; getvariable; push "createTextField"; callmethod; pop
        push "f1"; getvariable; push "onKillFocus"
        definefunction "" next {
          push "f1 lost to "; push "next"; getvariable; push "_name"; getmember; add2; trace
        }
        setmember
        push "f2"; getvariable; push "onSetFocus"
        definefunction "" old {
          push "f2 got it"; trace
        }
        setmember
        push "f1"; getvariable; push 1, "Selection"; getvariable; push "setFocus"; callmethod; pop
        push 0, "Selection"; getvariable; push "getFocus"; callmethod; trace
        push "f2"; getvariable; push 1, "Selection"; getvariable; push "setFocus"; callmethod; pop
        push 0, "Selection"; getvariable; push "getFocus"; callmethod; trace)",
     "_level0.f1\nf1 lost to f2\nf2 got it\n_level0.f2"},
    {"text_scroll_and_selection",
     R"(push 34, 100, 0, 0, 1, "tf", 6, "_root"; getvariable; push "createTextField"; callmethod; pop
        push "tf"; getvariable; push "multiline", true; setmember
        push "tf"; getvariable; push "text", "a\nb\nc\nd"; setmember
        push "tf"; getvariable; push "maxscroll"; getmember; trace
        push "tf"; getvariable; push "bottomScroll"; getmember; trace
        push "tf"; getvariable; push "scroll", 9; setmember
        push "tf"; getvariable; push "scroll"; getmember; trace
        push "tf"; getvariable; push "bottomScroll"; getmember; trace
        push 0, "Selection"; getvariable; push "getBeginIndex"; callmethod; trace
        push "tf"; getvariable; push 1, "Selection"; getvariable; push "setFocus"; callmethod; pop
        push 0, "Selection"; getvariable; push "getEndIndex"; callmethod; trace
        push 4, 2, 2, "Selection"; getvariable; push "setSelection"; callmethod; pop
        push 0, "Selection"; getvariable; push "getBeginIndex"; callmethod; trace
        push 0, "Selection"; getvariable; push "getCaretIndex"; callmethod; trace)",
     "3\n2\n3\n4\n-1\n7\n2\n4"},
    {"bytes_of_script_made_clips",
     R"(push 1, "h", 2, "_root"; getvariable; push "createEmptyMovieClip"; callmethod; pop
        push "x.swf", 1, "h"; getvariable; push "loadMovie"; callmethod; pop
        push 0, "h"; getvariable; push "getBytesTotal"; callmethod; trace
        push 0, "_root"; getvariable; push "getBytesTotal"; callmethod; push 0; greater; trace)",
     "0\ntrue"},
    {"movie_clip_loader_reports_failure",
     R"(push 1, "h", 2, "_root"; getvariable; push "createEmptyMovieClip"; callmethod; pop
        push 0, "MovieClipLoader"; newobject; storeregister 1; pop
        push "l", 0; initobject; setvariable
        push "l"; getvariable; push "onLoadError"
        definefunction "" target code {
          push "error "; push "code"; getvariable; add2; push " "; add2; push "target"; getvariable; add2; trace
        }
        setmember
        push "l"; getvariable; push 1, r:1; push "addListener"; callmethod; pop
        push "h"; getvariable; push "x.swf", 2, r:1; push "loadClip"; callmethod; pop
        push "System"; getvariable; push "capabilities"; getmember; push "version"; getmember; typeof; trace)",
     "string\nerror URLNotFound _level0.h"},
    {"sound_settings",
     R"(push 0, "Sound"; newobject; storeregister 1; pop
        push 40, 1, r:1; push "setVolume"; callmethod; pop
        push 0, r:1; push "getVolume"; callmethod; trace
        push -300, 1, r:1; push "setPan"; callmethod; pop
        push 0, r:1; push "getPan"; callmethod; trace)",
     "40\n-100"},
    {"init_object_and_string_paths",
     R"(push 1, "a", 2, "_root"; getvariable; push "createEmptyMovieClip"; callmethod; pop
        push "a"; getvariable; push "v", 3; setmember
        push "_root.a.v"; getvariable; trace
        push "_level0/a:v"; getvariable; trace
        settarget "a"
        push "v"; getvariable; trace
        settarget ""
        push "_root"; getvariable; push "a"; getmember; push "_parent"; getmember; trace)",
     "3\n3\n3\n_level0"},
};

class FrameScripts : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameScripts, TraceWhatTheDisplayListSays) {
  // Every row gets a fresh movie and stage, so names, depths and focus from one row cannot reach
  // another.
  MovieRun run(MovieBuilder(8).actions(A(GetParam().listing)).show_frame().finish());
  // A second frame hears how loads started in the first went.
  run.frames(2);
  // Two frames run but each expected line is there once: a timeline of one frame does not run its
  // actions again. The loader row relies on the second frame, as its error line comes after the
  // last line the script itself traces.
  EXPECT_EQ(run.joined(), GetParam().expected);
  // Only the movie that is not there may warn.
  for (auto& w : run.warnings) EXPECT_NE(w.find("movie not loaded: x.swf"), std::string::npos) << w;
}

// Names the tests by the row's name rather than by its index, so adding a row in the middle does
// not rename the others.
INSTANTIATE_TEST_SUITE_P(Cases, FrameScripts, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An exported 4410-sample (100 ms) sound of level 10000 played by a Sound:
// its length, loops, volume and pan reach the mix, position advances, and
// onSoundComplete comes once the last loop ends.
TEST(Sound, PlaysAttachedSoundsThroughTheMixer) {
  // One way of starting the same sound, with what should come out of the mixer.
  struct Case {
    const char* name;
    // Spliced into the listing after attachSound, so it can change a Sound that already has its
    // tone. It must leave the stack as it found it; empty means no change.
    const char* setup;  // runs on r:1, the Sound, before start
    // Holds the arguments last first and then their count, and is left open because the listing
    // goes on with ", r:1". So "push 0" is start(), "push 2, 0, 2" is start(0, 2), an offset of 0
    // and two loops, and "push 0.05, 1" is start(0.05).
    const char* start;  // start's arguments, pushed
    // Counted in left and right pairs, not in single values of the buffer.
    size_t length;      // output samples until silence
    // The level expected in each channel while the sound plays, out of the 10000 it was recorded
    // at.
    int16_t left, right;
  };
  // 4410 samples in 100 ms means 44100 a second. Two loops are 2 x 4410 = 8820 pairs, and starting
  // at 0.05 s skips 2205 and leaves 2205. Volume 50 halves 10000 to 5000, and pan 100 empties the
  // left channel while the right keeps its full level.
  const Case cases[] = {
      {"plain", "", "push 0", 4410, 10000, 10000},
      {"two loops", "", "push 2, 0, 2", 8820, 10000, 10000},
      {"from 50 ms", "", "push 0.05, 1", 2205, 10000, 10000},
      {"half volume", "push 50, 1, r:1; push \"setVolume\"; callmethod; pop", "push 0", 4410, 5000, 5000},
      {"panned right", "push 100, 1, r:1; push \"setPan\"; callmethod; pop", "push 0", 4410, 0, 10000},
      {"transform to the left only", "push \"ll\", 100, \"lr\", 0, \"rl\", 0, \"rr\", 0, 4; initobject; push 1, r:1; push \"setTransform\"; callmethod; pop",
       "push 0", 4410, 10000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The order inside the listing matters: the handler is set before start, so it is in place
    // however soon the sound ends, and duration is traced last, which makes it the single line of
    // the first frame.
    std::string listing = std::string(R"(push 0, "Sound"; newobject; storeregister 1; pop
        push "tone", 1, r:1; push "attachSound"; callmethod; pop
        )") + c.setup + R"(
        push "s", r:1; setvariable
        push r:1, "onSoundComplete"
        definefunction "" {
          push "complete"; trace
        }
        setmember
        )" + c.start + R"(, r:1; push "start"; callmethod; pop
        push r:1; push "duration"; getmember; trace)";
    // A constant level makes the mix easy to read: any value that is not zero belongs to the
    // sound, and the value itself shows the gain. The export gives the sound the name that
    // attachSound looks up.
    MovieRun run(MovieBuilder(8).sound(1, std::vector<int16_t>(4410, 10000)).export_symbol(1, "tone")
                     .actions(A(listing)).show_frame().show_frame().finish());
    // The script that starts the sound runs in this frame, so mixing before it would give silence.
    run.frames(1);
    // Left and right values alternate, hence the factor 2. 20000 pairs is more than the longest
    // case, 8820, so the end of the sound always falls inside the buffer.
    std::vector<int16_t> mix(2 * 20000);
    run.stage->sounds().mix(mix.data(), 20000);
    // Becomes the number of pairs up to the last one that sounds. Halving the index makes it work
    // for either channel: for 4410 pairs the last value is at index 8819 on the right or 8818 on
    // the left, and both give 4409 + 1.
    size_t last = 0;
    for (size_t i = 0; i < mix.size(); ++i)
      if (mix[i]) last = i / 2 + 1;
    EXPECT_EQ(last, c.length);
    // Pair 100 lies well inside the shortest case, 2205 pairs. Even indexes are the left channel,
    // odd ones the right.
    EXPECT_EQ(mix[2 * 100], c.left);
    EXPECT_EQ(mix[2 * 100 + 1], c.right);
    // The mixer has already passed the end of the sound, yet only the duration has been traced:
    // completion is not reported from inside mix but by the next frame.
    EXPECT_EQ(run.joined(), "100");
    run.frames(1);
    EXPECT_EQ(run.joined(), "100\ncomplete");
  }
}

TEST(Sound, PositionAdvancesAndStopEndsTheSoundWithoutCompleting) {
  // A full second of sound, so it is still far from its end when the second frame reads position
  // and stops it. The Sound is kept in the variable s because the second block has to find it
  // again.
  MovieRun run(MovieBuilder(8).sound(1, std::vector<int16_t>(44100, 10000)).export_symbol(1, "tone")
                   .actions(A(R"(push 0, "Sound"; newobject; storeregister 1; pop
                       push "tone", 1, r:1; push "attachSound"; callmethod; pop
                       push "s", r:1; setvariable
                       push r:1, "onSoundComplete"
                       definefunction "" {
                         push "complete"; trace
                       }
                       setmember
                       push 0, 0, 2, r:1; push "start"; callmethod; pop)"))
                   .show_frame()
                   .actions(A(R"(push "s"; getvariable; push "position"; getmember; trace
                       push 0, "s"; getvariable; push "stop"; callmethod; pop)"))
                   .show_frame()
                   .show_frame()
                   .show_frame()
                   .finish());
  run.frames(1);
  std::vector<int16_t> mix(2 * 4410);
  // Pulling sound is what moves the position: 4410 pairs are 100 ms, which is the value the next
  // frame's script traces before it calls stop.
  run.stage->sounds().mix(mix.data(), 4410);
  run.frames(1);
  EXPECT_EQ(run.joined(), "100");
  run.stage->sounds().mix(mix.data(), 4410);
  // The buffer is used again, so zero here also needs mix to write silence over the earlier
  // values. The tone has no negative values, so the maximum is enough to show it is gone.
  EXPECT_EQ(*std::max_element(mix.begin(), mix.end()), 0);
  // Gives a late completion two more frames to appear. The movie has four frames and this reaches
  // the fourth, so it does not loop back to the first and start the sound again.
  run.frames(2);
  EXPECT_EQ(run.joined(), "100") << "a stopped sound does not complete";
}

TEST(Events, OnEnterFrameRunsEachFrameUntilRemoved) {
  // The clip returned by createEmptyMovieClip is left on the stack on purpose: it is the object
  // that setmember later gives the handler to. The count n lives on the main timeline, and on the
  // third call the handler traces and deletes itself through this.
  MovieRun run(MovieBuilder(8)
                   .actions(A(R"(push "n", 0; setvariable
                                push 1, "e", 2, "_root"; getvariable; push "createEmptyMovieClip"; callmethod
                                push "onEnterFrame"
                                definefunction "" {
                                  push "n", "n"; getvariable; increment; setvariable
                                  push "n"; getvariable; push 3; equals2; not; if skip
                                  push "three"; trace
                                  push "this"; getvariable; push "onEnterFrame"; delete; pop
                                  skip:
                                }
                                setmember)"))
                   .show_frame()
                   .finish());
  run.frames(8);
  EXPECT_EQ(run.joined(), "three");
}

TEST(Events, AHandlerStoppedByALimitDoesNotStopTheNextOne) {
  // deep calls itself without end, and only the handler's first call enters it. The counter is
  // raised before that call, so although the limit cuts the handler short, the next frame finds
  // calls at 2 and takes the other branch.
  MovieRun run(MovieBuilder(8)
                   .actions(A(R"(push "calls", 0; setvariable
                                definefunction deep {
                                  push 0, "deep"; callfunction; return
                                }
                                push 1, "e", 2, "_root"; getvariable; push "createEmptyMovieClip"; callmethod
                                push "onEnterFrame"
                                definefunction "" {
                                  push "calls", "calls"; getvariable; increment; setvariable
                                  push "calls"; getvariable; push 1; equals2; not; if later
                                  push 0, "deep"; callfunction; pop
                                  later:
                                  push "alive "; push "calls"; getvariable; add2; trace
                                }
                                setmember)"))
                   .show_frame()
                   .finish());
  run.frames(4);  // the clip exists from frame 1; its handler runs from frame 2
  // "alive 1" is absent because the first call was abandoned before its trace. The calls in frames
  // 3 and 4 reach theirs, so the limit ended one call and not the handler.
  EXPECT_EQ(run.joined(), "alive 2\nalive 3");
  ASSERT_FALSE(run.warnings.empty());
  EXPECT_NE(run.warnings[0].find("nested too deeply"), std::string::npos);
}

// Whatever a frame runs shares one budget; the first frame that overruns it
// stops the movie's scripts for good, once, and the timeline goes on.
TEST(Events, AFrameOverrunningTheBudgetStopsTheScriptsForGood) {
  // Each entry of frames is the action block of one frame, in order.
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> frames;
  };
  // Both movies have a second frame whose trace must not appear. In the first, the endless loop
  // sits in a handler set by frame 1; in the second, the frame script itself is endless.
  const Case cases[] = {
      {"endless onEnterFrame",
       {A(R"(push "_root"; getvariable; push "onEnterFrame"
             definefunction "" {
               push "tick"; trace
               loop:
               jump loop
             }
             setmember)"),
        A(R"(push "frame 2"; trace)")}},
      {"endless frame script", {A("loop:\njump loop"), A(R"(push "frame 2"; trace)")}},
  };
  for (const Case& c : cases) {
    MovieBuilder b(8);
    for (const auto& f : c.frames) b.actions(f).show_frame();
    // A budget of 60 ms in place of the default keeps the test short, since each case has to use
    // up its whole budget once.
    MovieRun run(b.finish(), false, false, {}, /*script_budget_ms=*/60);
    // Six frames take a movie of two frames around its loop, so both frame scripts come up again
    // and would show if the stop lasted for one frame only.
    run.frames(6);
    EXPECT_TRUE(run.stage->script_budget().stopped()) << c.name;
    // The count of frames still reaches six: scripts have stopped, but the playhead has not.
    EXPECT_EQ(run.stage->frames_run(), 6u) << c.name;
    size_t ticks = std::count(run.traces.begin(), run.traces.end(), "tick");
    // At most one, not exactly one, as the endless frame script has no tick to trace. A second
    // tick would mean the handler was called again after the stop.
    EXPECT_LE(ticks, 1u) << c.name;
    EXPECT_EQ(std::count(run.traces.begin(), run.traces.end(), "frame 2"), 0) << c.name;
    // Adding the result of the comparison counts the matching warnings. Exactly one is wanted, so
    // later frames must not repeat the notice.
    size_t notices = 0;
    for (const std::string& w : run.warnings) notices += w.find("stopped for good") != std::string::npos;
    EXPECT_EQ(notices, 1u) << c.name << ": " << run.joined();
  }
}

TEST(Events, KeyAndMouseListenersHearInput) {
  // l and m are plain objects, not clips; they hear input only through addListener on Key and
  // Mouse. Each has just the down handler, so the key and button releases trace nothing.
  MovieRun run(MovieBuilder(8)
                   .actions(A(R"(push "l", 0; initobject; setvariable
                                push "l"; getvariable; push "onKeyDown"
                                definefunction "" {
                                  push "key "; push 0, "Key"; getvariable; push "getCode"; callmethod; add2
                                  push " "; add2; push 37, 1, "Key"; getvariable; push "isDown"; callmethod; add2; trace
                                }
                                setmember
                                push "l"; getvariable; push 1, "Key"; getvariable; push "addListener"; callmethod; pop
                                push "m", 0; initobject; setvariable
                                push "m"; getvariable; push "onMouseDown"
                                definefunction "" {
                                  push "mouse "; push "_root"; getvariable; push "_xmouse"; getmember; add2; trace
                                }
                                setmember
                                push "m"; getvariable; push 1, "Mouse"; getvariable; push "addListener"; callmethod; pop)"))
                   .show_frame()
                   .finish());
  run.frames(1);
  // The handler asks both which key it was and whether that key is down. The expected "true" needs
  // the stage to record the key before it tells the listeners.
  run.stage->key_down(37, 0);
  run.stage->key_up(37, 0);
  run.stage->mouse_move(12, 5);
  run.stage->mouse_down(12, 5);
  run.stage->mouse_up(12, 5);
  // No frame runs after the input, so the listeners are called from within key_down and
  // mouse_down. The 12 is the x of the pointer as read through _root.
  EXPECT_EQ(run.joined(), "key 37 true\nmouse 12");
}

TEST(Events, IntervalsFollowTheMovieClockAndStopWhenCleared) {
  // The call is setInterval(function, 100). Its result lies under the name when "id" is pushed, so
  // stackswap puts the two in the order setvariable takes. The handler uses that id on its second
  // tick to clear the interval from inside its own call.
  MovieRun run(MovieBuilder(8)
                   .actions(A(R"(push "count", 0; setvariable
                                push 100
                                definefunction "" {
                                  push "count", "count"; getvariable; increment; setvariable
                                  push "tick"; trace
                                  push "count"; getvariable; push 2; equals2; not; if keep
                                  push "id"; getvariable; push 1, "clearInterval"; callfunction; pop
                                  keep:
                                }
                                push 2, "setInterval"; callfunction; push "id"; stackswap; setvariable)"))
                   .show_frame()
                   .finish());
  run.frames(2);  // 83 ms: not yet
  EXPECT_EQ(run.joined(), "");
  // Brings the clock to 26 x 41.67, about 1083 ms, which is time for some ten ticks of 100 ms. Two
  // traces therefore show that clearing worked.
  run.frames(24);
  EXPECT_EQ(run.joined(), "tick\ntick");
}

TEST(Events, AttachedSymbolGetsItsRegisteredClassAndLoads) {
  // The init actions register the class before the frame script attaches the symbol. Within them,
  // extends comes before onLoad is set, because extends gives Thing a new prototype and a handler
  // put on the old one would be lost. The attach call reads attachMovie("Thing", "t1", 5, {v: 7}).
  MovieRun run(MovieBuilder(8)
                   .sprite(1, {{}})
                   .export_symbol(1, "Thing")
                   .init_actions(1, A(R"(push "Thing"
                                        definefunction "" {
                                          push "ctor "; push "this"; getvariable; push "_name"; getmember; add2; trace
                                        }
                                        setvariable
                                        push "Thing"; getvariable; push "MovieClip"; getvariable; extends
                                        push "Thing"; getvariable; push "prototype"; getmember; push "onLoad"
                                        definefunction "" {
                                          push "loaded "; push "this"; getvariable; push "_name"; getmember; add2; trace
                                        }
                                        setmember
                                        push "Thing"; getvariable; push "Thing", 2, "Object"; getvariable; push "registerClass"; callmethod; pop)"))
                   .actions(A(R"(push "v", 7, 1; initobject; push 5, "t1", "Thing", 4, "_root"; getvariable; push "attachMovie"; callmethod; pop
                                push "t1"; getvariable; push "v"; getmember; trace
                                push 0, "t1"; getvariable; push "getDepth"; callmethod; trace
                                push "t1"; getvariable; push "Thing"; getvariable; instanceof; trace)"))
                   .show_frame()
                   .finish());
  run.frames(2);
  // The constructor runs inside attachMovie, ahead of the script's next trace, and the clip
  // already has its name by then. onLoad waits until the attaching script is done, so its line is
  // last.
  EXPECT_EQ(run.joined(), "ctor t1\n7\n5\ntrue\nloaded t1");
}

TEST(Events, ClipEventsOfPlacedClips) {
  // These handlers belong to the placement in the movie rather than being set by a script. _name
  // without a target gives "p", so they run with the placed clip as their scope.
  std::vector<MovieBuilder::ClipAction> handlers = {
      {kClipLoad, A(R"(push "load "; push "_name"; getvariable; add2; trace)")},
      {kClipEnterFrame, A(R"(push "ef"; trace)")},
      {kClipKeyDown, A(R"(push "kd"; trace)")},
  };
  MovieRun run(MovieBuilder(8).sprite(2, {{}}).place(2, 1, "p", 10, 20, handlers).show_frame().finish());
  run.frames(2);
  run.stage->key_down(65, 'a');
  // One "ef" for two frames: the clip gets load in the frame it appears in and enterFrame from the
  // next one on. The key event arrives without a further frame.
  EXPECT_EQ(run.joined(), "load p\nef\nkd");
}

TEST(Events, TimelineJumpsAndFrameNumbers) {
  // Frame numbers count from 1, so push 3 names the third frame, and the 1 after gotoframe2 makes
  // the movie play on from there. The stop in that frame then keeps it from looping.
  MovieRun run(MovieBuilder(8)
                   .actions(A(R"(push "_currentframe"; getvariable; trace; push 3; gotoframe2 1)"))
                   .show_frame()
                   .actions(A(R"(push "two"; trace)"))
                   .show_frame()
                   .label("three")
                   .actions(A(R"(push "three "; push "_currentframe"; getvariable; add2; trace; stop)"))
                   .show_frame()
                   .finish());
  run.frames(5);
  // "two" must be absent: a jump from frame 1 to frame 3 does not run the actions of the frame
  // between.
  EXPECT_EQ(run.joined(), "1\nthree 3");
  EXPECT_EQ(run.stage->root().current_frame(), 3u);
  EXPECT_FALSE(run.stage->root().playing());
}

TEST(Events, CallRunsAnotherFramesActionsAndWaitForFrameSkips) {
  // call takes the frame as the text "2", counted from 1, while waitforframe counts from 0, so its
  // 1 is frame 2 and its 9 is frame 10. The second operand is how many actions to skip if that
  // frame is not loaded: the push and the trace. The opening stop keeps frame 2 from also being
  // played in the normal way.
  MovieRun run(MovieBuilder(8)
                   .actions(A(R"(stop
                                push "2"; call
                                waitforframe 1 2
                                push "frame 2 loaded"; trace
                                waitforframe 9 2
                                push "frame 10 loaded"; trace
                                push "end"; trace)"))
                   .show_frame()
                   .actions(A(R"(push "in two "; push "_currentframe"; getvariable; add2; trace)"))
                   .show_frame()
                   .finish());
  run.frames(3);
  // "in two 1" shows that call runs the other frame's actions without moving the playhead. There
  // is no frame 10, so its line is skipped and the script goes on at "end".
  EXPECT_EQ(run.joined(), "in two 1\nframe 2 loaded\nend");
  for (auto& w : run.warnings) ADD_FAILURE() << w;
}

TEST(Page, ExternalInterfaceCallbacksNeedScriptAccess) {
  // One movie serves both runs, so the stage option is the only difference between them. The
  // script calls addCallback("twice", null, f) and traces what it returned, which tells it whether
  // the page allowed this.
  auto movie = MovieBuilder(8)
                   .actions(A(R"(push "f"; definefunction "" x {
                                   push "x"; getvariable; push 2; multiply; return
                                 }
                                 setvariable
                                 push "f"; getvariable; push null, "twice", 3, "flash.external.ExternalInterface"; getvariable
                                 push "addCallback"; callmethod; trace)"))
                   .show_frame()
                   .finish();
  display::ExternalValue arg;
  arg.kind = display::ExternalValue::Kind::Number;
  arg.number = 21;
  display::ExternalValue result;
  {
    MovieRun run(movie, /*script_access=*/true);
    run.frames(1);
    // The frame has to run first, since its script is what registers the name. An ASSERT, because
    // result means nothing if the call failed.
    ASSERT_TRUE(run.stage->script_host()->call_external("twice", {arg}, result));
    EXPECT_EQ(result.kind, display::ExternalValue::Kind::Number);
    EXPECT_EQ(result.number, 42);
    EXPECT_EQ(run.joined(), "true");
  }
  {
    MovieRun run(movie, /*script_access=*/false);
    run.frames(1);
    // Without script access addCallback returns false to the movie, and the page's call finds
    // nothing to run.
    EXPECT_FALSE(run.stage->script_host()->call_external("twice", {arg}, result));
    EXPECT_EQ(run.joined(), "false");
  }
}

TEST(Page, MovieParametersAreMainTimelineVariables) {
  // The first frame's script already sees the parameters, both by bare name and as members of
  // _root. They stay text: n is given as "3" and its type is string.
  MovieRun run(MovieBuilder(8)
                   .actions(A(R"(push "url"; getvariable; trace; push "_root"; getvariable; push "n"; getmember; typeof; trace)"))
                   .show_frame()
                   .finish(),
               false, false, {{"url", "http://example.com/v.flv"}, {"n", "3"}});
  run.frames(1);
  EXPECT_EQ(run.joined(), "http://example.com/v.flv\nstring");
}

TEST(Page, AddressesOpenOnlyWhenThePageAllowsIt) {
  // The raw string needs the js delimiter because the listing itself contains a closing bracket
  // followed by a quote, after alert(1), which would end a plain one. It makes three requests: a
  // fixed address, a script address, and a form-style GET that sends variables.
  auto movie = MovieBuilder(8)
                   .actions(A(R"js(geturl "http://example.com/a" "_blank"
                                push "javascript:alert(1)", ""; geturl2 0
                                push "q", "a b", 1, "String"; newobject; setvariable
                                push "o", 0; initobject; setvariable
                                push "http://example.com/f", "_self"; geturl2 1)js"))
                   .show_frame()
                   .finish();
  {
    MovieRun run(movie, false, /*navigation=*/true);
    run.frames(1);
    ASSERT_EQ(run.navigated.size(), 2u);  // the script address is refused
    EXPECT_EQ(run.navigated[0], "http://example.com/a");
    // GET sends the timeline's variables: text and wrapped text, no objects.
    EXPECT_EQ(run.navigated[1], "http://example.com/f?q=a+b");
  }
  {
    MovieRun run(movie, false, /*navigation=*/false);
    run.frames(1);
    EXPECT_TRUE(run.navigated.empty());
    // One warning for each of the three requests, so a refused address is reported rather than
    // dropped silently.
    EXPECT_EQ(run.warnings.size(), 3u);
  }
}

}  // namespace
}  // namespace brelvin::avm1::test
