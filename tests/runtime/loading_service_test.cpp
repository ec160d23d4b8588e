// The loading service: address resolution, delivery on the frame loop,
// refusal, cancellation, and the native tools' file answers.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "display/loading.h"
#include "file_loads.h"

namespace brelvin::test {
namespace {

using display::LoadError;
using display::Loads;

// Only the URL is set and the other fields keep their defaults; tests that need a referrer or a
// byte range set it on the returned copy.
display::LoadRequest to(const char* url) {
  display::LoadRequest r;
  r.url = url;
  return r;
}

// Each want string follows from cutting the base after its last slash and joining the rest. For
// "../c/d.txt?y=2" the base loses "movie.swf?x=1", ".." drops "b", and the address keeps its own
// query: /a/c/d.txt?y=2. Extra ".." steps stop at the root, and a bare "?v=2" keeps the file name.
// A backslash turns into a slash in the path but stays as it is in a query.
TEST(LoadingService, ResolvesAddressesLikeABrowser) {
  struct Case {
    const char* base;
    const char* rel;
    const char* want;
  } cases[] = {
      {"http://h.test/a/b/movie.swf", "inner.swf", "http://h.test/a/b/inner.swf"},
      {"http://h.test/a/b/movie.swf?x=1", "../c/d.txt?y=2", "http://h.test/a/c/d.txt?y=2"},
      {"http://h.test/a/b/movie.swf", "/top.xml", "http://h.test/top.xml"},
      {"https://h.test/a/movie.swf", "//cdn.test/x.swf", "https://cdn.test/x.swf"},
      {"http://h.test/a/movie.swf", "levels\\one.swf", "http://h.test/a/levels/one.swf"},
      {"http://h.test/a/movie.swf", "../../../../x.swf", "http://h.test/x.swf"},
      {"http://h.test", "x.swf", "http://h.test/x.swf"},
      {"file:///home/u/m/movie.swf", "./sub/./a.png", "file:///home/u/m/sub/a.png"},
      {"file:///home/u/m/movie.swf", "ftp://other.test/x", "ftp://other.test/x"},
      {"http://h.test/a/movie.swf", "?v=2", "http://h.test/a/movie.swf?v=2"},
      {"http://h.test/a/movie.swf", "data.txt?p=a\\b", "http://h.test/a/data.txt?p=a\\b"},
  };
  for (const Case& c : cases) EXPECT_EQ(display::resolve_url(c.base, c.rel), c.want) << c.base << " + " << c.rel;
}

// Records what a backend was asked and lets the test answer.
struct RecordingBackend : display::LoadBackend {
  // The id and address of each request, in the order they were started.
  std::vector<std::pair<uint32_t, std::string>> started;
  std::vector<uint32_t> cancelled;
  // Nothing is answered here, so a load stays open until the test itself calls respond, data or
  // finish with the recorded id.
  void start(uint32_t id, const display::LoadRequest& r, Loads&) override { started.emplace_back(id, r.url); }
  void cancel(uint32_t id) override { cancelled.push_back(id); }
};

TEST(LoadingService, CallbacksWaitForTheFrameLoopInOrder) {
  RecordingBackend backend;
  Loads loads;
  // The arguments are the backend, the movie's address, a base address (empty for none) and
  // whether loads are to be refused.
  loads.configure(&backend, "http://h.test/m/movie.swf", "", false);
  std::vector<std::string> heard;
  display::LoadCallbacks cb;
  cb.on_response = [&](const display::LoadResponse& r) { heard.push_back("response " + std::to_string(r.http_status)); };
  // The second argument is the running total with this chunk included; the third is the length
  // that the response announced.
  cb.on_data = [&](ByteSpan chunk, uint64_t loaded, int64_t total) {
    heard.push_back("data " + std::to_string(chunk.size) + " " + std::to_string(loaded) + "/" + std::to_string(total));
  };
  cb.on_complete = [&](const display::LoadResult& r) {
    heard.push_back("complete " + std::string(r.body.begin(), r.body.end()) + " " + r.final_url);
  };
  uint32_t id = loads.start(to("a.txt"), cb);
  ASSERT_EQ(backend.started.size(), 1u);
  EXPECT_EQ(backend.started[0].second, "http://h.test/m/a.txt");
  // The answer names b.txt although a.txt was asked for, as after a redirect; on_complete must
  // report this address as final_url.
  loads.respond(id, {200, 5, "http://h.test/m/b.txt"});
  const uint8_t bytes[] = {'h', 'e', 'l', 'l', 'o'};
  // Two chunks, of 2 and 3 bytes, make the running total go 2/5, then 5/5, and show that the final
  // body is both chunks joined.
  loads.data(id, {bytes, 2});
  loads.data(id, {bytes + 2, 3});
  loads.finish(id, LoadError::None);
  EXPECT_TRUE(heard.empty()) << "nothing is heard outside the frame loop";
  // A single pump hands over everything queued, in the order the backend delivered it.
  loads.pump();
  EXPECT_EQ(heard, (std::vector<std::string>{"response 200", "data 2 2/5", "data 3 5/5",
                                             "complete hello http://h.test/m/b.txt"}));
  EXPECT_EQ(loads.pending(), 0u);
}

TEST(LoadingService, RefusedMissingAndCancelledLoads) {
  std::vector<LoadError> errors;
  display::LoadCallbacks cb;
  cb.on_complete = [&](const display::LoadResult& r) { errors.push_back(r.error); };
  {
    Loads refused;
    // There is no backend here either, so expecting Security rather than Io shows that the refusal
    // takes precedence over the missing backend.
    refused.configure(nullptr, "http://h.test/movie.swf", "", true);
    refused.start(to("x.swf"), cb);
    Loads no_backend;
    no_backend.start(to("x.swf"), cb);
    refused.pump();
    no_backend.pump();
    EXPECT_EQ(errors, (std::vector<LoadError>{LoadError::Security, LoadError::Io}));
  }
  // The callback holds this vector by reference, so clearing it is enough to reuse cb below.
  errors.clear();
  // Declared outside the block below because it must outlive the Loads, which still calls cancel
  // on it while being destroyed.
  RecordingBackend backend;
  {
    Loads loads;
    loads.configure(&backend, "http://h.test/movie.swf", "", false);
    uint32_t a = loads.start(to("a"), cb);
    uint32_t b = loads.start(to("b"), cb);
    loads.finish(a, LoadError::None);
    // Cancelling drops the answer already queued, so the pump below calls no on_complete, yet the
    // backend is still told. Load b is left running on purpose: the end of the block cancels it
    // and brings the count to two.
    loads.cancel(a);  // after its answer arrived, before the frame heard it
    loads.pump();
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(backend.cancelled, (std::vector<uint32_t>{a}));
    (void)b;
  }
  // The stage going away cancels what is still running.
  EXPECT_EQ(backend.cancelled.size(), 2u);
}

// The order is base address, then referrer, then the movie. The base counts as a folder even
// without a closing slash, so "assets" stays in the result, while the referrer loses its last
// part, "sub.swf".
TEST(LoadingService, BaseAddressWinsOverTheMovieAndReferrer) {
  RecordingBackend backend;
  Loads loads;
  loads.configure(&backend, "http://h.test/m/movie.swf", "http://cdn.test/assets", false);
  display::LoadRequest r = to("x/y.swf");
  r.referrer = "http://h.test/other/sub.swf";
  EXPECT_EQ(loads.resolve(r), "http://cdn.test/assets/x/y.swf");
  loads.configure(&backend, "http://h.test/m/movie.swf", "", false);
  EXPECT_EQ(loads.resolve(r), "http://h.test/other/x/y.swf");
}

// Sets up a movie folder, the only one the file loader is given, with a "secret" folder beside it
// that loads must not reach.
class FileLoadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    dir_ = std::filesystem::temp_directory_path() / ("brelvin-file-loads-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "movie" / "sub");
    std::filesystem::create_directories(dir_ / "secret");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before a test reads it.
    std::ofstream(dir_ / "movie" / "sub" / "a b.txt") << "0123456789";
    std::ofstream(dir_ / "secret" / "key.txt") << "no";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The load's error and body, after one frame's pump.
  std::pair<LoadError, std::string> load(display::LoadRequest request) {
    // Declared before the Loads that points to it, so it is destroyed after it.
    tools::FileLoads files({(dir_ / "movie").string()});
    Loads loads;
    loads.configure(&files, tools::file_url((dir_ / "movie" / "movie.swf").string()), "", false);
    // The body "(none)" marks an on_complete that was never called, which the starting
    // LoadError::None alone would not show.
    std::pair<LoadError, std::string> out{LoadError::None, "(none)"};
    display::LoadCallbacks cb;
    cb.on_complete = [&](const display::LoadResult& r) { out = {r.error, std::string(r.body.begin(), r.body.end())}; };
    loads.start(std::move(request), cb);
    loads.pump();
    return out;
  }

  std::filesystem::path dir_;
};

TEST_F(FileLoadsTest, AnswersFromTheMovieFolderOnly) {
  EXPECT_EQ(load(to("sub/a%20b.txt")), std::make_pair(LoadError::None, std::string("0123456789")));
  // The query takes no part in finding the file, and a plain space works as well as %20.
  EXPECT_EQ(load(to("sub/a b.txt?cache=1")).second, "0123456789");
  EXPECT_EQ(load(to("sub/missing.txt")).first, LoadError::Io);
  // This file exists, so the error comes from where it lies; a file missing inside the folder
  // gives Io instead.
  EXPECT_EQ(load(to("../secret/key.txt")).first, LoadError::Security);
  EXPECT_EQ(load(to("http://h.test/x.txt")).first, LoadError::Io);
  display::LoadRequest ranged = to("sub/a b.txt");
  // Both ends are included: 2 to 4 of "0123456789" gives the three bytes "234".
  ranged.range_start = 2;
  ranged.range_end = 4;
  EXPECT_EQ(load(ranged).second, "234");
}

}  // namespace
}  // namespace brelvin::test
