// ActionScript 2 loads from a folder, the way swf-run wires them: LoadVars,
// XML and loadVariables read the movie's companions; a missing file or a
// refused load calls onLoad(false).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "assembler.h"
#include "file_loads.h"
#include "folder_store.h"
#include "player/player.h"

namespace brelvin::avm1::test {
namespace {

// The movie's trace lines over a few frames, run from `dir` (shared objects
// kept in `storage` when given); each frame's share of the sound (12 fps)
// goes to `mix` when given.
std::vector<std::string> run_in(const std::filesystem::path& dir, const std::vector<uint8_t>& swf,
                                display::Networking networking = display::Networking::All,
                                const std::string& storage = "", std::vector<int16_t>* mix = nullptr) {
  PlayerOptions options;
  options.networking = networking;
  // The movie's bytes come from memory, and this URL places it in the folder, so that relative
  // names like vars.txt lead to the files beside it.
  options.movie_url = tools::file_url((dir / "movie.swf").string());
  auto player = Player::create({swf.data(), swf.size()}, options);
  // An ASSERT cannot be used in a function that returns a value, so the failure is recorded here
  // and the next line returns an empty list before the player is touched.
  EXPECT_TRUE(player.ok()) << player.error();
  if (!player.ok()) return {};
  player.value()->set_load_backend(std::make_unique<tools::FileLoads>(std::vector<std::string>{dir.string()}));
  // Without a storage folder no store is set, which is the case the shared object test checks
  // last.
  if (!storage.empty()) player.value()->set_local_store(std::make_unique<tools::FolderStore>(storage));
  std::vector<std::string> lines;
  // Four frames give loads begun in frame 1 time to finish and call their handlers. The movies
  // here either stop, have four frames or have a single one, so their first actions are not
  // started again.
  for (int i = 0; i < 4; ++i) {
    player.value()->run_frame();
    if (mix) {
      // 44,100 samples a second at 12 frames a second is 3675 per frame, times two for stereo. The
      // write position is worked out after the resize, because growing the vector may move its
      // data.
      mix->resize(mix->size() + 2 * 3675);
      player.value()->mix_audio(mix->data() + mix->size() - 2 * 3675, 3675);
    }
    // Traces are taken after each frame and appended, so the order of the lines is the order in
    // which the handlers ran.
    for (std::string& l : player.value()->take_trace()) lines.push_back(std::move(l));
  }
  return lines;
}

// A listing that does not assemble marks the test as failed but does not stop it, so look at this
// error first when later checks fail too.
std::vector<uint8_t> code(const std::string& listing) {
  Assembly a = assemble(listing);
  EXPECT_TRUE(a.ok()) << a.error;
  return a.bytes;
}

class Avm1Loading : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    dir_ = std::filesystem::temp_directory_path() / ("brelvin-avm1-loading-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    // The line ending is part of the test: the decoded variables must come without it, while
    // onData must see it untouched. Each stream is a temporary that closes at the end of its
    // statement, so the files are complete before a movie reads them.
    std::ofstream(dir_ / "vars.txt") << "a=1&b=two%20words\r\n";
    // The line breaks and indents would become text nodes of their own. The movie sets ignoreWhite
    // so that firstChild.firstChild is the item element.
    std::ofstream(dir_ / "data.xml") << "<?xml version=\"1.0\"?>\n<menu>\n  <item id=\"7\"/>\n</menu>\n";
  }
  // Takes everything a test put in the folder with it, including the shared object store.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

// Frame 1 starts the loads; the handlers trace what they heard; frame 3
// traces what loadVariables put on the root.
std::vector<uint8_t> loading_movie() {
  // Handlers are set before load is called, so none can be missed. The object "d" replaces onData
  // and not onLoad, so it receives the raw text before any decoding. Arguments are pushed last
  // first, followed by their count, the object and the method name.
  auto frame1 = code(R"(
    push "lv", 0, "LoadVars"; newobject; setvariable
    push "lv"; getvariable; push "onLoad"
    definefunction "" ok {
      push "vars ", "ok"; getvariable; add2; push " "; add2; push "this"; getvariable; push "a"; getmember; add2; push " "; add2; push "this"; getvariable; push "b"; getmember; add2; trace
    }
    setmember
    push "vars.txt", 1, "lv"; getvariable; push "load"; callmethod; pop
    push "x", 0, "XML"; newobject; setvariable
    push "x"; getvariable; push "ignoreWhite", true; setmember
    push "x"; getvariable; push "onLoad"
    definefunction "" ok {
      push "xml ", "ok"; getvariable; add2; push " "; add2; push "this"; getvariable; push "firstChild"; getmember; push "firstChild"; getmember; push "attributes"; getmember; push "id"; getmember; add2; trace
    }
    setmember
    push "data.xml", 1, "x"; getvariable; push "load"; callmethod; pop
    push "m", 0, "LoadVars"; newobject; setvariable
    push "m"; getvariable; push "onLoad"
    definefunction "" ok {
      push "missing ", "ok"; getvariable; add2; trace
    }
    setmember
    push "missing.txt", 1, "m"; getvariable; push "load"; callmethod; pop
    push "d", 0, "LoadVars"; newobject; setvariable
    push "d"; getvariable; push "onData"
    definefunction "" src {
      push "raw ", "src"; getvariable; add2; trace
    }
    setmember
    push "vars.txt", 1, "d"; getvariable; push "load"; callmethod; pop
    push "vars.txt", "_root"; geturl2 192
  )");
  // The stop holds the movie on this frame. It has three frames and four are run, so without it
  // the fourth would return to frame 1 and start every load again.
  auto frame3 = code(R"(push "root ", "a"; getvariable; add2; trace; stop)");
  return movie_with_actions(8, {frame1, {}, frame3});
}

TEST_F(Avm1Loading, LoadVarsXmlAndLoadVariablesReadTheMovieFolder) {
  std::vector<std::string> lines = run_in(dir_, loading_movie());
  // "two%20words" arrives decoded through LoadVars but as written through onData. The lines follow
  // the order in which the loads were started, and the root's variable is read last, in frame 3.
  EXPECT_EQ(lines, (std::vector<std::string>{"vars true 1 two words", "xml true 7", "missing false",
                                             "raw a=1&b=two%20words\r\n", "root 1"}));
}

TEST_F(Avm1Loading, NoNetworkingRefusesEveryLoad) {
  std::vector<std::string> lines = run_in(dir_, loading_movie(), display::Networking::None);
  // Files that exist now fail just like the missing one. Each handler still runs once: onLoad with
  // false, onData with undefined, and the root never receives its variable.
  EXPECT_EQ(lines, (std::vector<std::string>{"vars false undefined undefined", "xml false undefined",
                                             "missing false", "raw undefined", "root undefined"}));
}

TEST_F(Avm1Loading, SharedObjectsLastInTheStoreOnly) {
  // so.data.n gains an "x" each run; a nested object and an array come back.
  auto swf = movie_with_actions(8, {code(R"(
    push "so", "visits", 1, "SharedObject"; getvariable; push "getLocal"; callmethod; setvariable
    push "n ", "so"; getvariable; push "data"; getmember; push "n"; getmember; add2; push " "; add2
    push "so"; getvariable; push "data"; getmember; push "list"; getmember; add2; trace
    push "so"; getvariable; push "data"; getmember; push "n"
    push "so"; getvariable; push "data"; getmember; push "n"; getmember; push "x"; add2; setmember
    push "so"; getvariable; push "data"; getmember; push "list", "two", 1, 2; initarray; setmember
    push "flush ", 0, "so"; getvariable; push "flush"; callmethod; add2; trace
  )")});
  // Inside the test's folder, so it lasts from one run to the next but is removed with the rest.
  std::string storage = (dir_ / "store").string();
  // The script traces the data before changing it, so the first run sees nothing stored.
  EXPECT_EQ(run_in(dir_, swf, display::Networking::All, storage),
            (std::vector<std::string>{"n undefined undefined", "flush true"}));
  // A new player finds what the last one saved. Adding "x" to the undefined n gave "undefinedx".
  // The array was built by pushing "two" and then 1, and the last value pushed becomes the first
  // element, hence "1,two".
  EXPECT_EQ(run_in(dir_, swf, display::Networking::All, storage),
            (std::vector<std::string>{"n undefinedx 1,two", "flush true"}));
  // With no store the earlier values are out of reach, although their files are still in the
  // folder, and flush returns false.
  EXPECT_EQ(run_in(dir_, swf), (std::vector<std::string>{"n undefined undefined", "flush false"}));
}

// loadSound of an MP3 file beside the movie: onID3 with its tags, onLoad
// with its byte counts and duration, and a streaming sound plays once
// loaded; a missing file is onLoad(false).
TEST_F(Avm1Loading, LoadSoundReadsTagsAndPlaysAStreamingSound) {
  std::string mp3 = (dir_ / "melody.mp3").string();
  // Makes half a second of a loud 1000 Hz tone with a title tag, so ffmpeg with its MP3 encoder
  // must be installed. The test ends here if the command fails, as everything below needs the
  // file.
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=frequency=1000:duration=0.5 -af volume=4 -metadata title=Melody "
                         "-c:a libmp3lame -ac 1 " + mp3).c_str()), 0);
  // The first sound is also stored as "s", the name its handlers use to reach it when they run
  // later. The true pushed first is loadSound's second argument and asks for streaming, so the
  // sound starts without a call to start. The missing file is asked for with false.
  auto frame1 = code(R"(
    push 0, "Sound"; newobject; storeregister 1; pop
    push "s", r:1; setvariable
    push r:1, "onID3"
    definefunction "" {
      push "id3 ", "s"; getvariable; push "id3"; getmember; push "songname"; getmember; add2; push " "; add2
      push "s"; getvariable; push "id3"; getmember; push "TIT2"; getmember; add2; trace
    }
    setmember
    push r:1, "onLoad"
    definefunction "" ok {
      push "load ", "ok"; getvariable; add2; trace
      push 0, "s"; getvariable; push "getBytesLoaded"; callmethod; push 0, "s"; getvariable; push "getBytesTotal"; callmethod; equals2; trace
      push 0, "s"; getvariable; push "getBytesLoaded"; callmethod; trace
      push "s"; getvariable; push "duration"; getmember; trace
    }
    setmember
    push true, "melody.mp3", 2, r:1; push "loadSound"; callmethod; pop
    push 0, "Sound"; newobject; storeregister 2; pop
    push "m", r:2; setvariable
    push r:2, "onLoad"
    definefunction "" ok {
      push "missing ", "ok"; getvariable; add2; trace
    }
    setmember
    push false, "missing.mp3", 2, r:2; push "loadSound"; callmethod; pop
  )");
  std::vector<int16_t> mix;
  // The movie has as many frames as are run, so frame 1 and its loads happen once.
  std::vector<std::string> lines = run_in(dir_, movie_with_actions(8, {frame1, {}, {}, {}}), display::Networking::All, "", &mix);
  // Fatal, because the checks below index all six lines.
  ASSERT_EQ(lines.size(), 6u);
  // The same title read under two names, songname and TIT2.
  EXPECT_EQ(lines[0], "id3 Melody Melody");
  EXPECT_EQ(lines[1], "load true");
  EXPECT_EQ(lines[2], "true");
  EXPECT_EQ(lines[3], std::to_string(std::filesystem::file_size(mp3)));
  EXPECT_NEAR(std::stod(lines[4]), 500, 80);  // the encoder pads its frames
  EXPECT_EQ(lines[5], "missing false");
  // Loaded in the first frames, it sounds from then on.
  int16_t loudest = 0;
  // Skips the first two frames, 2 channels times 2 frames times 3675 samples, when the file may
  // still be loading. The step of 2 then reads one channel.
  for (size_t i = 2 * 2 * 3675; i < mix.size(); i += 2) loudest = std::max<int16_t>(loudest, int16_t(std::abs(mix[i])));
  // Well above silence on a scale that ends at 32,767, and within reach because the tone was
  // amplified when it was made.
  EXPECT_GT(loudest, 12000);
}

// A sub-movie that says where it runs and what _root is, before and after
// locking its root, and leaves a variable on its timeline.
std::vector<uint8_t> inner_movie() {
  // The same comparison of _root with this is made on both sides of setting _lockroot. In a clip
  // it changes from false to true, while in a level it is true from the start. The outer movie
  // later reads innerVar to tell whether this timeline is still there.
  return movie_with_actions(8, {code(R"(
    push "inner ", "this"; getvariable; add2; push " "; add2; push "_root"; getvariable; push "this"; getvariable; equals2; add2; trace
    push "this"; getvariable; push "_lockroot", true; setmember
    push "locked ", "_root"; getvariable; push "this"; getvariable; equals2; add2; push " "; add2; push "this"; getvariable; push "_url"; getmember; add2; trace
    push "innerVar", 5; setvariable
  )")});
}

// Frame 1 loads the sub-movie into a clip and into level 1 by loadMovie and
// loadMovieNum, and a picture, a missing file and the sub-movie into level 2
// by a MovieClipLoader whose own handlers trace; frame 3 reads what the
// sub-movies left, unloads both and reads again.
std::vector<uint8_t> outer_movie() {
  // The loader's handlers are all in place before its first loadClip. Targets are given in two
  // ways: as a clip, and as the number 2 for a level. The clip "gone" is not popped after it is
  // created, because it stays on the stack as the second argument of the loadClip that follows.
  auto frame1 = code(R"(
    push 1, "holder", 2, "this"; getvariable; push "createEmptyMovieClip"; callmethod; pop
    push "inner.swf", 1, "holder"; getvariable; push "loadMovie"; callmethod; pop
    push "inner.swf", "_level1"; geturl2 0
    push "mcl", 0, "MovieClipLoader"; newobject; setvariable
    push "mcl"; getvariable; push "onLoadStart"
    definefunction "" t {
      push "start ", "t"; getvariable; add2; trace
    }
    setmember
    push "mcl"; getvariable; push "onLoadProgress"
    definefunction "" t l n {
      push "progress ", "t"; getvariable; add2; push " "; add2; push "l"; getvariable; push "n"; getvariable; equals2; add2; trace
    }
    setmember
    push "mcl"; getvariable; push "onLoadComplete"
    definefunction "" t s {
      push "complete ", "t"; getvariable; add2; push " "; add2; push "s"; getvariable; add2; trace
    }
    setmember
    push "mcl"; getvariable; push "onLoadInit"
    definefunction "" t {
      push "init ", "t"; getvariable; add2; push " "; add2; push "t"; getvariable; push "_width"; getmember; add2; push " "; add2
      push "t"; getvariable; push 1, "mcl"; getvariable; push "getProgress"; callmethod; push "bytesTotal"; getmember; add2; trace
    }
    setmember
    push "mcl"; getvariable; push "onLoadError"
    definefunction "" t e {
      push "error ", "t"; getvariable; add2; push " "; add2; push "e"; getvariable; add2; trace
    }
    setmember
    push 2, "pic", 2, "this"; getvariable; push "createEmptyMovieClip"; callmethod; pop
    push "pic"; getvariable; push "pic.png", 2, "mcl"; getvariable; push "loadClip"; callmethod; pop
    push 3, "gone", 2, "this"; getvariable; push "createEmptyMovieClip"; callmethod
    push "missing.swf", 2, "mcl"; getvariable; push "loadClip"; callmethod; pop
    push 2, "inner.swf", 2, "mcl"; getvariable; push "loadClip"; callmethod; pop
  )");
  // The empty address clears level 1 and unloadMovie clears the clip. Level 2 is left loaded, so
  // the last line shows that unloading touched only what it was told to. The stop keeps the fourth
  // frame from starting the loads again.
  auto frame3 = code(R"(
    push "after ", "holder"; getvariable; push "innerVar"; getmember; add2; push " "; add2; push "_level1"; getvariable; push "innerVar"; getmember; add2; trace
    push "", "_level1"; geturl2 0
    push 0, "holder"; getvariable; push "unloadMovie"; callmethod; pop
    push "unloaded ", "_level1"; getvariable; typeof; add2; push " "; add2; push "holder"; getvariable; push "innerVar"; getmember; add2; push " "; add2; push "_level2"; getvariable; typeof; add2; trace
    stop
  )");
  return movie_with_actions(8, {frame1, {}, frame3});
}

TEST_F(Avm1Loading, MoviesAndPicturesLoadIntoClipsAndLevels) {
  auto inner = inner_movie();
  std::ofstream(dir_ / "inner.swf", std::ios::binary).write(reinterpret_cast<const char*>(inner.data()), long(inner.size()));
  // The picture is 4 pixels wide, the width that the "init _level0.pic 4" line expects.
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i color=red:size=4x3 -frames:v 1 " + (dir_ / "pic.png").string()).c_str()), 0);
  std::string inner_url = tools::file_url((dir_ / "inner.swf").string());
  std::string size = std::to_string(inner.size());
  std::vector<std::string> lines = run_in(dir_, outer_movie());
  // The loader reports start, progress and complete before the loaded movies run their actions,
  // and init only afterwards. The clip "holder" and level 1 were loaded without the loader, so
  // they give no such lines. The sub-movie draws nothing, hence its width of 0, and the byte
  // totals must match the files on disk.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "start _level0.pic", "progress _level0.pic true", "complete _level0.pic 0",
                       "error _level0.gone URLNotFound",
                       "start _level2", "progress _level2 true", "complete _level2 0",
                       "inner _level0.holder false", "locked true " + inner_url,
                       "inner _level1 true", "locked true " + inner_url,
                       "inner _level2 true", "locked true " + inner_url,
                       "init _level0.pic 4 " + std::to_string(std::filesystem::file_size(dir_ / "pic.png")),
                       "init _level2 0 " + size,
                       "after 5 5", "unloaded undefined undefined movieclip"}));
}

TEST_F(Avm1Loading, NoNetworkingFailsMovieLoads) {
  auto inner = inner_movie();
  std::ofstream(dir_ / "inner.swf", std::ios::binary).write(reinterpret_cast<const char*>(inner.data()), long(inner.size()));
  std::vector<std::string> lines = run_in(dir_, outer_movie(), display::Networking::None);
  // With no level ever created, the error names the target as it was passed, 2 and not _level2.
  // The loads made without the loader fail with no trace line, and frame 3 still runs, finding
  // nothing loaded in any target.
  EXPECT_EQ(lines, (std::vector<std::string>{"error _level0.pic URLNotFound", "error _level0.gone URLNotFound",
                                             "error 2 URLNotFound", "after undefined undefined",
                                             "unloaded undefined undefined undefined"}));
}

// A library exports a clip that traces its name when its frame runs; a
// movie imports it, places it on its timeline and attaches it by the
// imported name. A library that is not there leaves the movie running.
TEST_F(Avm1Loading, ImportedSymbolsComeFromTheirLibrary) {
  // The sprite has a single frame, so each copy of it traces its name once however long the movie
  // runs.
  auto library = MovieBuilder(8)
                     .sprite(1, {code(R"(push "box ", "this"; getvariable; push "_name"; getmember; add2; trace)")})
                     .export_symbol(1, "Box")
                     .show_frame()
                     .finish();
  std::ofstream(dir_ / "library.swf", std::ios::binary).write(reinterpret_cast<const char*>(library.data()), long(library.size()));
  // Builds the same importing movie for any library address, so the two checks below differ only
  // in whether the library exists.
  auto importer = [&](const std::string& url) {
    // 7 is the symbol's number within the importing movie, while the library itself uses 1. The
    // exported name "Box" is what ties the two together.
    return MovieBuilder(8)
        .import_symbol(url, 7, "Box")
        .place(7, 1, "placed")
        .actions(code(R"(
          push 5, "attached", "Box", 3, "this"; getvariable; push "attachMovie"; callmethod; pop
          push "runs ", "placed"; getvariable; typeof; add2; trace
        )"))
        .show_frame()
        .finish();
  };
  // The root's own actions come first, then those of the clips, so "runs" is traced before either
  // box. Both ways of making a clip lead to the imported sprite.
  EXPECT_EQ(run_in(dir_, importer("library.swf")),
            (std::vector<std::string>{"runs movieclip", "box placed", "box attached"}));
  // The placed clip never comes into being, so its type is undefined and no box traces, yet the
  // script after attachMovie still runs.
  EXPECT_EQ(run_in(dir_, importer("nowhere.swf")), (std::vector<std::string>{"runs undefined"}));
}

}  // namespace
}  // namespace brelvin::avm1::test
