// NetConnection, NetStream and Video as movies hear them. ActionScript 3:
// run by swf-run with the FLV read from a file (whole, or a share per frame
// as a download in progress): the status codes in order, the metadata, the
// first picture, seeks within and past the downloaded bytes, a missing file
// and an RTMP address. ActionScript 2: onStatus, onMetaData and a Video on
// the timeline showing the stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "assembler.h"
#include "file_loads.h"
#include "player/player.h"
#include "sound_fixtures.h"

namespace brelvin::test {
namespace {

// 15 fps for 3 s, key frames every second, indexed; ADPCM sound.
std::string indexed_flv() {
  return ffmpeg_fixture("netstream-h263-adpcm.flv",
                        "-f lavfi -i testsrc2=size=160x120:rate=15 -f lavfi -i sine=frequency=440:sample_rate=22050 "
                        "-t 3 -c:v flv1 -g 15 -c:a adpcm_swf -ar 22050 -flvflags add_keyframe_index");
}

std::vector<std::string> run_movie(const std::string& flv, const std::string& seek, size_t fetch_rate) {
  std::string command = std::string(BRELVIN_SWF_RUN) + " " BRELVIN_RUNTIME_FIXTURES "/netstream-as3.swf --frames 75 --param url=" +
                        flv + (seek.empty() ? "" : " --param seek=" + seek) +
                        " --fetch-rate " + std::to_string(fetch_rate) + " 2>/dev/null";
  std::vector<std::string> lines;
  FILE* out = popen(command.c_str(), "r");
  if (!out) return lines;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, out)) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  pclose(out);
  return lines;
}

std::vector<std::string> starting_with(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

// Whether `wanted` appear in `lines` in this order (others may come between).
bool in_order(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  size_t at = 0;
  for (const std::string& l : lines)
    if (at < wanted.size() && l == wanted[at]) ++at;
  return at == wanted.size();
}

std::string joined(const std::vector<std::string>& lines) {
  std::ostringstream s;
  for (const std::string& l : lines) s << l << "\n";
  return s.str();
}

TEST(NetStream, TellsAMovieWhatHappensInOrder) {
  std::string flv = indexed_flv();
  ASSERT_FALSE(flv.empty());
  std::vector<std::string> lines = run_movie(flv, "", 0);
  SCOPED_TRACE(joined(lines));
  EXPECT_EQ(starting_with(lines, "connection"), std::vector<std::string>{"connection NetConnection.Connect.Success"});
  EXPECT_EQ(starting_with(lines, "rtmp"), std::vector<std::string>{"rtmp NetConnection.Connect.Failed error"});
  EXPECT_EQ(starting_with(lines, "missing"), std::vector<std::string>{"missing NetStream.Play.StreamNotFound error"});
  std::vector<std::string> expected = {
      "stream NetStream.Play.Start",  "metadata duration 3 size 160x120 keyframes 3",
      "stream NetStream.Buffer.Full", "picture 160x120",
      "stream NetStream.Play.Stop",   "stop time 3 loaded true",
      "stream NetStream.Buffer.Empty",
  };
  std::vector<std::string> stream;
  for (const std::string& l : lines)
    if (l.rfind("stream", 0) == 0 || l.rfind("metadata", 0) == 0 || l.rfind("picture", 0) == 0 || l.rfind("stop", 0) == 0)
      stream.push_back(l);
  EXPECT_EQ(stream, expected);
}

TEST(NetStream, SeeksToTheKeyFrameBeforeWithinAndPastTheDownload) {
  std::string flv = indexed_flv();
  ASSERT_FALSE(flv.empty());
  struct Case {
    const char* name;
    const char* seek;
    size_t fetch_rate;  // bytes per frame; 0: all at once
  };
  // Past the download the key frame's bytes come from a range request: without
  // one the stream could only go back to the key frame it has (0 s).
  for (Case c : {Case{"downloaded", "2.5", 0}, Case{"past the download", "2.5", 4000}, Case{"first key frame", "0.9", 0}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = run_movie(flv, c.seek, c.fetch_rate);
    SCOPED_TRACE(joined(lines));
    std::string landed = std::string("seek time ") + (std::string(c.seek) == "0.9" ? "0" : "2");
    EXPECT_TRUE(in_order(lines, {"stream NetStream.Buffer.Full", "stream NetStream.Seek.Notify", landed,
                                 "stream NetStream.Play.Stop", "stop time 3 loaded true"}));
  }
}

// A movie with a Video at depth 1 ("v") that plays the parameter "url" into it.
std::vector<uint8_t> as2_movie() {
  avm1::test::Assembly code = avm1::test::assemble(R"(
    push "nc", 0, "NetConnection"; newobject; setvariable
    push null, 1, "nc"; getvariable; push "connect"; callmethod; pop
    push "rtmp", 0, "NetConnection"; newobject; setvariable
    push "rtmp"; getvariable; push "onStatus"
    definefunction "" info {
      push "rtmp "; push "info"; getvariable; push "code"; getmember; add2; trace
    }
    setmember
    push "rtmp connect "; push "rtmp://media.example/live", 1, "rtmp"; getvariable; push "connect"; callmethod
    add2; trace
    push "ns", "nc"; getvariable; push 1, "NetStream"; newobject; setvariable
    push "ns"; getvariable; push "onStatus"
    definefunction "" info {
      push "stream "; push "info"; getvariable; push "code"; getmember; add2; trace
    }
    setmember
    push "ns"; getvariable; push "onMetaData"
    definefunction "" m {
      push "metadata "; push "m"; getvariable; push "width"; getmember; add2; push "x"; add2
      push "m"; getvariable; push "height"; getmember; add2; trace
    }
    setmember
    push "ns"; getvariable; push 1, "v"; getvariable; push "attachVideo"; callmethod; pop
    push "url"; getvariable; push 1, "ns"; getvariable; push "play"; callmethod; pop
    push "missing", "nc"; getvariable; push 1, "NetStream"; newobject; setvariable
    push "missing"; getvariable; push "onStatus"
    definefunction "" info {
      push "missing "; push "info"; getvariable; push "code"; getmember; add2; trace
    }
    setmember
    push "no-such-file.flv", 1, "missing"; getvariable; push "play"; callmethod; pop
  )");
  EXPECT_TRUE(code.ok()) << code.error;
  return avm1::test::MovieBuilder(8, 160, 120, 15).video_stream(1, 160, 120).place(1, 1, "v").actions(code.bytes)
      .show_frame().finish();
}

TEST(NetStream, ActionScript2HearsItsHandlersAndShowsThePicture) {
  std::string flv = indexed_flv();
  ASSERT_FALSE(flv.empty());
  std::vector<uint8_t> swf = as2_movie();
  PlayerOptions options;
  options.parameters = {{"url", flv}};
  auto made = Player::create({swf.data(), swf.size()}, options);
  ASSERT_TRUE(made.ok()) << made.error();
  Player& p = *made.value();
  p.set_load_backend(std::make_unique<tools::FileLoads>(std::vector<std::string>{BRELVIN_RUNTIME_FIXTURES}));
  std::vector<std::string> lines;
  std::vector<uint8_t> early;
  for (int frame = 0; frame < 60; ++frame) {
    p.run_frame();
    for (std::string& l : p.take_trace()) lines.push_back(l);
    if (frame == 10) {
      p.render();
      early.assign(p.pixels(), p.pixels() + size_t(p.viewport_width()) * p.viewport_height() * 4);
    }
  }
  SCOPED_TRACE(joined(lines));
  EXPECT_EQ(starting_with(lines, "rtmp"), (std::vector<std::string>{"rtmp connect false", "rtmp NetConnection.Connect.Failed"}));
  EXPECT_EQ(starting_with(lines, "missing"), std::vector<std::string>{"missing NetStream.Play.StreamNotFound"});
  EXPECT_TRUE(in_order(lines, {"stream NetStream.Play.Start", "metadata 160x120", "stream NetStream.Buffer.Full"}));
  // The picture (the test card, not the white background) moved on.
  p.render();
  std::vector<uint8_t> later(p.pixels(), p.pixels() + early.size());
  ASSERT_FALSE(early.empty());
  EXPECT_NE(early, later);
  size_t coloured = 0;
  for (size_t i = 0; i + 3 < later.size(); i += 4)
    if (later[i] < 200 || later[i + 1] < 200 || later[i + 2] < 200) ++coloured;
  EXPECT_GT(coloured, later.size() / 4 / 2);
}

// The stream loads through the movie's loading service: its address
// resolves against the base option, and allowNetworking "none" refuses it.
TEST(NetStream, LoadsUnderTheMoviesRules) {
  std::string flv = indexed_flv();
  ASSERT_FALSE(flv.empty());
  std::string folder = flv.substr(0, flv.rfind('/'));
  struct Case {
    const char* name;
    std::string url, base;
    display::Networking networking;
    const char* heard;
  };
  const Case cases[] = {
      {"relative to the base", flv.substr(flv.rfind('/') + 1), folder, display::Networking::All, "stream NetStream.Play.Start"},
      {"networking none", flv, "", display::Networking::None, "stream NetStream.Play.Failed"},
  };
  std::vector<uint8_t> swf = as2_movie();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerOptions options;
    options.parameters = {{"url", c.url}};
    options.networking = c.networking;
    options.base = c.base;
    auto made = Player::create({swf.data(), swf.size()}, options);
    ASSERT_TRUE(made.ok()) << made.error();
    Player& p = *made.value();
    p.set_load_backend(std::make_unique<tools::FileLoads>(std::vector<std::string>{BRELVIN_RUNTIME_FIXTURES}));
    std::vector<std::string> lines;
    for (int frame = 0; frame < 10; ++frame) {
      p.run_frame();
      for (std::string& l : p.take_trace()) lines.push_back(l);
    }
    SCOPED_TRACE(joined(lines));
    std::vector<std::string> heard = starting_with(lines, "stream");
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard[0], c.heard);
  }
}

}  // namespace
}  // namespace brelvin::test
