/*
 * Turns the text of one request head into a Request, or into an error string with no request. It
 * checks the request line first, then walks the header lines up to the blank one, returning at the
 * first fault. Only Content-Length, Transfer-Encoding and Connection affect the outcome; other
 * headers must be well formed but are then dropped. Nothing is kept between calls.
 */
#include "http_request.h"

#include <cctype>
#include <charconv>

namespace vantreo::pages {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The inner cast matters: tolower is undefined for negative values other than EOF, which a plain
  // char above 0x7f can be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    // Space and tab count as bad here, so a header name with a blank before its colon is refused.
    if (c <= 0x20 || c >= 0x7f || std::string_view("()<>@,;:\\\"/[]?={}").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

bool has_control_bytes(std::string_view text) {
  for (unsigned char c : text) {
    // A lone CR or LF is caught here, as is a tab; bytes from 0x80 up pass.
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

ParseResult fail(std::string why) { return ParseResult{std::nullopt, std::move(why)}; }

}  // namespace

ParseResult parse_request_head(std::string_view head) {
  std::size_t line_end = head.find("\r\n");
  if (line_end == std::string_view::npos) return fail("request line not terminated");
  const std::string_view line = head.substr(0, line_end);
  const std::size_t sp1 = line.find(' ');
  // A missing first space carries npos into sp2, so one test below covers both. "GET /a HTTP/1.1"
  // gives sp1 = 3 and sp2 = 6, hence the two-character target "/a".
  const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) {
    return fail("malformed request line");
  }
  Request request;
  request.method = std::string(line.substr(0, sp1));
  request.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
  const std::string_view version = line.substr(sp2 + 1);
  if (!is_token(request.method)) return fail("malformed method");
  if (request.target.empty() || has_control_bytes(request.target)) return fail("malformed target");
  if (request.target[0] != '/' && request.target.rfind("http://", 0) != 0) return fail("unsupported target form");
  if (version == "HTTP/1.1") request.minor_version = 1;
  else if (version == "HTTP/1.0") request.minor_version = 0;
  else return fail("unsupported HTTP version");
  // This is the version's default; a Connection header below can override it.
  request.keep_alive = request.minor_version == 1;

  bool have_length = false;
  std::size_t pos = line_end + 2;
  while (true) {
    line_end = head.find("\r\n", pos);
    if (line_end == std::string_view::npos) return fail("header not terminated");
    const std::string_view field = head.substr(pos, line_end - pos);
    pos = line_end + 2;
    if (field.empty()) break;
    const std::size_t colon = field.find(':');
    if (colon == std::string_view::npos || !is_token(field.substr(0, colon))) return fail("malformed header");
    const std::string name = lower(field.substr(0, colon));
    const std::string_view value = trim(field.substr(colon + 1));
    if (has_control_bytes(value)) return fail("malformed header value");
    if (name == "content-length") {
      std::size_t length = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
      // An empty value or an overflow sets ec, and "12x" stops short of the end. Repeated headers
      // pass only if their numbers agree.
      if (ec != std::errc() || end != value.data() + value.size() || (have_length && length != request.content_length)) {
        return fail("malformed Content-Length");
      }
      request.content_length = length;
      have_length = true;
    } else if (name == "transfer-encoding") {
      // The caller skips a body by content_length alone, so a chunked one would be read as the
      // next request.
      return fail("request bodies in Transfer-Encoding are not accepted");
    } else if (name == "connection") {
      const std::string token = lower(value);
      if (token == "close") request.keep_alive = false;
      else if (token == "keep-alive") request.keep_alive = true;
    }
  }
  if (pos != head.size()) return fail("data after the request head");
  return ParseResult{std::move(request), {}};
}

}  // namespace vantreo::pages
