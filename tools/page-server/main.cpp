// The loopback page server: answers from the compiled-in catalogue through the
// same mapping as the desktop host, for browser tests and for people who want
// the pages in any browser. Binds 127.0.0.1 only.
//
//   vantreo-pages --port PORT    (0 picks a free port)
// Prints "http://127.0.0.1:PORT/" as its first line once it listens.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "catalogue/catalogue.h"
#include "catalogue/request.h"
#include "http_request.h"

namespace {

using vantreo::pages::kMaxBodySize;
using vantreo::pages::kMaxHeadSize;

// Connections beyond this many at once are answered 503 and closed.
constexpr int kMaxConnections = 256;
// An idle or stalled client is dropped after this long, so none can hold a thread forever.
constexpr int kIdleSeconds = 15;

std::atomic<int> active_connections{0};
std::string page_origin;

bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

void send_error(int fd, int status, const char* reason, const std::string& detail) {
  const std::string body = std::to_string(status) + " " + reason + ": " + detail + "\n";
  const std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                           "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\nConnection: close\r\n\r\n";
  send_all(fd, head.data(), head.size()) && send_all(fd, body.data(), body.size());
}

// Reads until a blank line ends the head; `buffer` keeps any bytes after it.
enum class HeadRead { kOk, kClosed, kTooLarge };
HeadRead read_head(int fd, std::string& buffer, std::string& head) {
  while (true) {
    if (const std::size_t end = buffer.find("\r\n\r\n"); end != std::string::npos) {
      if (end + 4 > kMaxHeadSize) return HeadRead::kTooLarge;
      head = buffer.substr(0, end + 4);
      buffer.erase(0, end + 4);
      return HeadRead::kOk;
    }
    if (buffer.size() > kMaxHeadSize) return HeadRead::kTooLarge;
    char chunk[4096];
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return HeadRead::kClosed;
    buffer.append(chunk, static_cast<std::size_t>(got));
  }
}

bool skip_body(int fd, std::string& buffer, std::size_t length) {
  const std::size_t buffered = std::min(length, buffer.size());
  buffer.erase(0, buffered);
  length -= buffered;
  char chunk[4096];
  while (length > 0) {
    const ssize_t got = ::recv(fd, chunk, std::min(length, sizeof chunk), 0);
    if (got <= 0) return false;
    length -= static_cast<std::size_t>(got);
  }
  return true;
}

// Every method gets the same answer; a Range header is ignored (whole entry, 200).
bool answer(int fd, const vantreo::pages::Request& request) {
  using namespace vantreo::catalogue;
  const Response response = respond(compiled(), request.target, page_origin);
  if (!response.ok) {
    send_error(fd, 500, "Internal Server Error", response.error);
    return false;
  }
  std::string head = "HTTP/1.1 200 OK\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  head += "Cache-Control: no-cache\r\n";
  head += request.keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  if (!send_all(fd, head.data(), head.size())) return false;
  if (request.method != "HEAD" &&
      !send_all(fd, reinterpret_cast<const char*>(response.body.data()), response.body.size())) {
    return false;
  }
  return request.keep_alive;
}

void serve_connection(int fd) {
  timeval timeout{kIdleSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::string buffer;
  std::string head;
  while (true) {
    const HeadRead read = read_head(fd, buffer, head);
    if (read == HeadRead::kClosed) break;
    if (read == HeadRead::kTooLarge) {
      send_error(fd, 400, "Bad Request", "request head larger than 16 KiB");
      break;
    }
    const auto parsed = vantreo::pages::parse_request_head(head);
    if (!parsed.request) {
      send_error(fd, 400, "Bad Request", parsed.error);
      break;
    }
    if (parsed.request->content_length > kMaxBodySize) {
      send_error(fd, 413, "Payload Too Large", "request body larger than 1 MiB");
      break;
    }
    if (!skip_body(fd, buffer, parsed.request->content_length)) break;
    if (!answer(fd, *parsed.request)) break;
  }
  ::close(fd);
  active_connections.fetch_sub(1);
}

int listen_loopback(int port, int& bound_port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return -1;
  }
  bound_port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  int port = -1;
  if (argc == 3 && std::strcmp(argv[1], "--port") == 0) {
    char* end = nullptr;
    const long value = std::strtol(argv[2], &end, 10);
    if (end != argv[2] && *end == '\0' && value >= 0 && value <= 65535) port = static_cast<int>(value);
  }
  if (port < 0) {
    std::fprintf(stderr, "usage: vantreo-pages --port PORT   (0 picks a free port)\n");
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  int bound_port = 0;
  const int listener = listen_loopback(port, bound_port);
  if (listener < 0) {
    std::fprintf(stderr, "vantreo-pages: cannot listen on 127.0.0.1:%d: %s\n", port, std::strerror(errno));
    return 1;
  }
  page_origin = "http://127.0.0.1:" + std::to_string(bound_port);
  std::printf("%s/\n", page_origin.c_str());
  std::fflush(stdout);

  while (true) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) continue;
      std::fprintf(stderr, "vantreo-pages: accept failed: %s\n", std::strerror(errno));
      return 1;
    }
    if (active_connections.fetch_add(1) >= kMaxConnections) {
      send_error(fd, 503, "Service Unavailable", "too many connections");
      ::close(fd);
      active_connections.fetch_sub(1);
      continue;
    }
    std::thread(serve_connection, fd).detach();
  }
}
