// Addresses a movie asks to open (getURL in ActionScript 2, navigateToURL
// in ActionScript 3) reach the page only as the options allow.
#include <gtest/gtest.h>

#include <tuple>

#include "file_bytes.h"
#include "fixture_movies.h"
#include "player/player.h"

namespace brelvin::test {
namespace {

using display::Networking;

// The ActionScript 2 movie is built in memory, the ActionScript 3 one is read from the fixtures
// folder. A failed read is recorded here, and the caller's check for empty bytes then ends the
// test.
std::vector<uint8_t> movie_for(bool as3) {
  if (!as3) return navigate_movie();
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(tools::read_file(BRELVIN_RUNTIME_FIXTURES "/navigate-as3.swf", bytes, error)) << error;
  return bytes;
}

struct NavCase {
  const char* name;
  bool navigation;  // open-URL mode not "deny"
  Networking networking;
  bool script_access;
  const char* url;
  bool opened;
};

// Every case runs against both movies. The denied and networking cases grant script access, to
// show that it does not lift the other limits; a plain https address passes without it.
TEST(Navigation, OptionsDecideWhatReachesThePage) {
  const NavCase cases[] = {
      {"allowed", true, Networking::All, false, "https://example.test/a?b=1", true},
      {"denied", false, Networking::All, true, "https://example.test/a", false},
      {"internal networking", true, Networking::Internal, true, "https://example.test/a", false},
      {"no networking", true, Networking::None, true, "https://example.test/a", false},
      {"script without access", true, Networking::All, false, "javascript:alert(1)", false},
      {"script in capitals after spaces", true, Networking::All, false, "  JavaScript:alert(1)", false},
      {"script split by a tab", true, Networking::All, false, "java\tscript:alert(1)", false},
      {"script with access", true, Networking::All, true, "javascript:alert(1)", true},
      {"relative address", true, Networking::All, false, "next.html", true},
  };
  for (bool as3 : {false, true}) {
    std::vector<uint8_t> swf = movie_for(as3);
    ASSERT_FALSE(swf.empty());
    for (const NavCase& c : cases) {
      SCOPED_TRACE(std::string(as3 ? "AS3 " : "AS2 ") + c.name);
      PlayerOptions o;
      o.allow_navigation = c.navigation;
      o.networking = c.networking;
      o.allow_script_access = c.script_access;
      // The movies take the address and the window name from these parameters, so one movie serves
      // every case.
      o.parameters = {{"u", c.url}, {"t", "_blank"}};
      auto p = Player::create({swf.data(), swf.size()}, o);
      ASSERT_TRUE(p.ok()) << p.error();
      for (int i = 0; i < 3; ++i) p.value()->run_frame();
      std::vector<Navigation> asked = p.value()->take_navigations();
      // A refused request leaves nothing in the list, rather than an entry marked as refused.
      ASSERT_EQ(asked.size(), c.opened ? 1u : 0u);
      if (c.opened) {
        // The page gets the address exactly as the movie gave it: "next.html" arrives unresolved.
        EXPECT_EQ(asked[0].url, c.url);
        EXPECT_EQ(asked[0].target, "_blank");
      }
      if (as3) {
        std::vector<std::string> trace = p.value()->take_trace();
        ASSERT_EQ(trace.size(), 1u);
        // The movie's own trace shows which way its script went, so a refusal must also be noticed
        // inside the movie and not just be missing from the list.
        EXPECT_EQ(trace[0], c.opened ? "asked" : "refused");  // refusals throw a SecurityError
      }
    }
  }
}

// ExternalInterface.call needs script access and full networking.
TEST(Navigation, PageCallsNeedScriptAccessAndNetworking) {
  // The movie is only needed to build a stage. No frame is run; the test makes the call itself
  // through call_page.
  std::vector<uint8_t> swf = navigate_movie();
  auto movie = swf::load_movie({swf.data(), swf.size()});
  ASSERT_TRUE(movie.ok()) << movie.error();
  // Each entry holds script access, networking and whether the call reaches the page. Only full
  // networking together with access does.
  const std::tuple<bool, Networking, bool> cases[] = {
      {true, Networking::All, true}, {false, Networking::All, false},
      {true, Networking::Internal, false}, {true, Networking::None, false}};
  for (const auto& [access, networking, reached] : cases) {
    display::StageOptions o;
    o.allow_script_access = access;
    o.networking = networking;
    display::Stage stage(movie.value(), o);
    int calls = 0;
    // The handler accepts every call, so a false result from call_page can only come from the
    // options, and the counter shows that a refused call never got here.
    stage.on_page_call = [&](std::string_view, const std::vector<display::ExternalValue>&, display::ExternalValue&) {
      ++calls;
      return true;
    };
    display::ExternalValue result;
    EXPECT_EQ(stage.call_page("f", {}, result), reached) << access << " " << int(networking);
    EXPECT_EQ(calls, reached ? 1 : 0);
  }
}

// Leading spaces and control characters are skipped, a line break inside is dropped and capitals
// become small, so "jav\nascript:x" reads as "javascript". There is no scheme when a slash comes
// before the colon, as in "/a:b", or when the name starts with a digit, as in "1ab:c"; plus, minus
// and dot are allowed after the first letter.
TEST(Navigation, SchemesReadAsABrowserReadsThem) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://a.test/", "https"}, {"JavaScript:x", "javascript"}, {"\x01 javascript:x", "javascript"},
      {"jav\nascript:x", "javascript"}, {"page.html", ""}, {"/a:b", ""}, {"1ab:c", ""}, {"mail-to+x.y:z", "mail-to+x.y"},
  };
  for (const auto& [url, scheme] : cases) EXPECT_EQ(display::url_scheme(url), scheme) << url;
}

}  // namespace
}  // namespace brelvin::test
