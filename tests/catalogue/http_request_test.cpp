/*
 * Checks the parser of HTTP request heads from both sides. Ordinary heads must give a request with
 * its fields filled in, and malformed ones must give no request and an exact reason. Each head is
 * passed as one string, so no connection takes part.
 */
#include "http_request.h"

#include <gtest/gtest.h>

namespace {

using vantreo::pages::parse_request_head;

TEST(HttpRequestHead, AcceptsOrdinaryRequests) {
  const auto r = parse_request_head("GET /vorureduvi.js?v=22 HTTP/1.1\r\nHost: x\r\nRange: bytes=0-9\r\n\r\n");
  ASSERT_TRUE(r.request) << r.error;
  EXPECT_EQ(r.request->method, "GET");
  EXPECT_EQ(r.request->target, "/vorureduvi.js?v=22");
  // HTTP/1.1 keeps the connection open unless the head says close, as the POST below does;
  // HTTP/1.0 without a Connection header does not.
  EXPECT_TRUE(r.request->keep_alive);

  const auto head10 = parse_request_head("HEAD / HTTP/1.0\r\n\r\n");
  ASSERT_TRUE(head10.request);
  EXPECT_FALSE(head10.request->keep_alive);

  const auto post = parse_request_head("POST /x HTTP/1.1\r\nContent-Length: 12\r\nConnection: close\r\n\r\n");
  ASSERT_TRUE(post.request);
  // The 12 announced bytes are not in the string: the parser reports the length and does not wait
  // for a body.
  EXPECT_EQ(post.request->content_length, 12u);
  EXPECT_FALSE(post.request->keep_alive);
}

TEST(HttpRequestHead, RefusesMalformedHeads) {
  // Two lengths that disagree (5 and 6) are refused, and so is one of 23 digits, which does not
  // fit in 64 bits.
  const struct {
    const char* head;
    const char* error;
  } cases[] = {
      {"GET /\r\n\r\n", "malformed request line"},
      {"GET  / HTTP/1.1\r\n\r\n", "malformed request line"},
      {"GET / HTTP/1.1 extra\r\n\r\n", "malformed request line"},
      {"G(T / HTTP/1.1\r\n\r\n", "malformed method"},
      {"GET / HTTP/2.0\r\n\r\n", "unsupported HTTP version"},
      {"GET relative HTTP/1.1\r\n\r\n", "unsupported target form"},
      {"GET /\x01 HTTP/1.1\r\n\r\n", "malformed target"},
      {"GET / HTTP/1.1\r\nNoColon\r\n\r\n", "malformed header"},
      {"GET / HTTP/1.1\r\nBad Name: v\r\n\r\n", "malformed header"},
      {"GET / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", "malformed Content-Length"},
      {"GET / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", "malformed Content-Length"},
      {"GET / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", "malformed Content-Length"},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
       "request bodies in Transfer-Encoding are not accepted"},
      {"GET / HTTP/1.1\r\n", "header not terminated"},
      {"no line end", "request line not terminated"},
  };
  for (const auto& c : cases) {
    const auto r = parse_request_head(c.head);
    EXPECT_FALSE(r.request) << c.head;
    // The reason is compared word for word, so a head refused on the wrong grounds fails as well.
    EXPECT_EQ(r.error, c.error) << c.head;
  }
}

}  // namespace
