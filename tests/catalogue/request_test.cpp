/*
 * Follows an address through the steps that turn it into an answer. requested_path reduces it to a
 * decoded path, map_request finds the catalogue entry for that path or a fallback, and respond
 * adds the type, the headers and the file's bytes. The tests take these steps in the same order,
 * and the last one uses a table without the demo page, where the fallback runs out.
 */
#include "catalogue/request.h"

#include <gtest/gtest.h>

#include <string>

const vantreo::catalogue::Table& fixture_table();
const vantreo::catalogue::Table& no_index_table();

namespace {

using namespace vantreo::catalogue;

// Names are compared exactly, case included, and the first match wins. A missing header gives a
// visible marker, so the failed comparison shows what happened.
std::string header(const Response& r, const std::string& name) {
  for (const auto& [n, v] : r.headers) {
    if (n == name) return v;
  }
  return "<none>";
}

// The body pointer is followed unchecked, so this is for answers that carry one.
std::string body(const Response& r) { return std::string(r.body->begin(), r.body->end()); }

TEST(RequestedPath, CutsOriginQueryAndSlashesThenDecodes) {
  // One slash is cut at each end, so "/builder//" keeps one and gives "builder/". Decoding comes
  // afterwards, which is why "/%2F" gives "/" and not the index page. An incomplete or non-hex
  // escape stays as typed, and decoded bytes that are not valid UTF-8 become replacement
  // characters: two of them for %C0%AF.
  const struct {
    const char* address;
    const char* path;
  } cases[] = {
      {"vantreo://app/shell/index.html", "shell/index.html"},
      {"vantreo://app", "index.html"},
      {"vantreo://app/", "index.html"},
      {"vantreo://app/builder/", "builder"},
      {"vantreo://app/builder//", "builder/"},
      {"/vorureduvi.js?v=22", "vorureduvi.js"},
      {"/a.css#top", "a.css"},
      {"/a.css?x=1#y?z", "a.css"},
      {"http://127.0.0.1:8080/runtime/brelvin.wasm", "runtime/brelvin.wasm"},
      {"/caf%C3%A9.js", "café.js"},
      {"/a%20b", "a b"},
      {"/100%", "100%"},
      {"/bad%zzescape", "bad%zzescape"},
      {"/trunc%4", "trunc%4"},
      {"/lone%FFbyte", "lone\xef\xbf\xbd" "byte"},
      {"/overlong%C0%AF", "overlong\xef\xbf\xbd\xef\xbf\xbd"},
      {"/%2F", "/"},
      {"", "index.html"},
      {"/", "index.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(requested_path(c.address), c.path) << c.address;
}

TEST(MapRequest, FallsBackThroughHtmlAndIndexToTheDemoPage) {
  const Catalogue catalogue(fixture_table());
  // For "sub" there is neither "/sub" nor "/sub.html", so "/sub/index.html" is found; "missing.js"
  // fails at each of these steps and ends at "/index.html".
  const struct {
    const char* address;
    const char* key;
  } cases[] = {
      {"vantreo://app/a.css", "/a.css"},
      {"vantreo://app/docs", "/docs.html"},
      {"vantreo://app/sub", "/sub/index.html"},
      {"vantreo://app/sub/", "/sub/index.html"},
      {"vantreo://app/", "/index.html"},
      {"vantreo://app/missing.js", "/index.html"},
      {"vantreo://app/caf%C3%A9.js", "/café.js"},
      {"vantreo://app/A.CSS", "/index.html"},  // keys are case-sensitive
  };
  for (const auto& c : cases) {
    const Mapping m = map_request(catalogue, c.address);
    ASSERT_NE(m.entry, nullptr) << c.address;
    // The key comes with its own length, so the string is built from both.
    EXPECT_EQ(std::string(m.entry->key, m.entry->key_size), c.key) << c.address;
  }
}

TEST(Respond, TypeFollowsTheRequestedPathAndHeadersAreFixed) {
  const Catalogue catalogue(fixture_table());
  EntryCache cache(1 << 20, 0);
  // No such script exists, so the demo page is sent with status 200, yet its type is still
  // text/javascript because the requested name ends in .js.
  const Response missing_js = respond(catalogue, cache, "vantreo://app/nope/thing.js?v=1", kPageOrigin);
  ASSERT_TRUE(missing_js.ok);
  EXPECT_EQ(missing_js.status, 200);
  EXPECT_EQ(header(missing_js, "Content-Type"), "text/javascript");
  EXPECT_EQ(header(missing_js, "Access-Control-Allow-Origin"), "vantreo://app");
  EXPECT_EQ(body(missing_js), "<!doctype html><title>home</title>\n");

  const Response page = respond(catalogue, cache, "vantreo://app/sub", kPageOrigin);
  EXPECT_EQ(header(page, "Content-Type"), "text/html");
  EXPECT_EQ(body(page), "<!doctype html><title>sub</title>\n");

  // Identical files are stored once and served alike under both keys.
  const Response a = respond(catalogue, cache, "/a.css", "http://127.0.0.1:1");
  const Response b = respond(catalogue, cache, "/b.css", "http://127.0.0.1:1");
  EXPECT_EQ(*a.body, *b.body);
  // The addresses are compared here: both keys point at one compressed block.
  EXPECT_EQ(catalogue.find("/a.css")->data, catalogue.find("/b.css")->data);
  // The allowed origin is whatever the caller passed in, not a constant.
  EXPECT_EQ(header(a, "Access-Control-Allow-Origin"), "http://127.0.0.1:1");
}

TEST(Respond, WithoutTheDemoPageAMissingPathIsAnError) {
  const Catalogue catalogue(no_index_table());
  EntryCache cache(1 << 20, 0);
  const Response r = respond(catalogue, cache, "vantreo://app/some/where%20else", kPageOrigin);
  EXPECT_FALSE(r.ok);
  // The message shows the path after decoding, so %20 appears as a space.
  EXPECT_EQ(r.error, "asset not found: some/where else");
  EXPECT_TRUE(respond(catalogue, cache, "vantreo://app/a.css", kPageOrigin).ok);
}

}  // namespace
