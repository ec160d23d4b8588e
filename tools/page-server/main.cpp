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

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "catalogue/catalogue.h"
#include "catalogue/entry_cache.h"
#include "catalogue/request.h"
#include "http_request.h"

namespace {

using vantreo::pages::kMaxBodySize;
using vantreo::pages::kMaxHeadSize;
using Clock = std::chrono::steady_clock;

// Connections beyond this many at once make room (see make_room) or are
// answered 503 and closed.
constexpr int kMaxConnections = 256;
// A whole request head must arrive within this time of its first byte (of
// the accept, for a connection's first request), however slowly it trickles.
constexpr auto kHeadTime = std::chrono::seconds(10);
// A keep-alive connection waiting for its next request, and a request body,
// are dropped after this long.
constexpr auto kIdleTime = std::chrono::seconds(15);
// A head in progress for longer than this may be dropped to make room.
constexpr auto kSlowHeadTime = std::chrono::seconds(1);
// How long accepting pauses when the process is out of descriptors.
constexpr auto kDescriptorPause = std::chrono::milliseconds(200);

std::string page_origin;

// The open connections, so that a full server can drop the ones least worth
// keeping. An entry is removed before its descriptor is closed, so the fd of
// a listed connection is never another connection's.
struct Connection {
  int fd = -1;
  bool idle = false;       // between requests of a keep-alive connection
  Clock::time_point since;  // when it became idle, or when its head began
};

class Connections {
 public:
  Connection* add(int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto entry = std::make_unique<Connection>(Connection{fd, false, Clock::now()});
    Connection* connection = entry.get();
    list_.push_back(std::move(entry));
    return connection;
  }

  void set_state(Connection* connection, bool idle) {
    std::lock_guard<std::mutex> lock(mutex_);
    connection->idle = idle;
    connection->since = Clock::now();
  }

  void remove(Connection* connection) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      list_.remove_if([connection](const auto& entry) { return entry.get() == connection; });
    }
    closed_.notify_all();
  }

  int count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(list_.size());
  }

  // Drops the connection longest idle, or else the one whose head has taken
  // longest if that is longer than kSlowHeadTime. Its thread sees the
  // shutdown at once and ends it. Returns whether one was dropped.
  bool make_room() {
    std::lock_guard<std::mutex> lock(mutex_);
    Connection* oldest_idle = nullptr;
    Connection* slowest_head = nullptr;
    for (const auto& entry : list_) {
      Connection* c = entry.get();
      if (c->fd < 0) continue;  // already dropped
      Connection*& best = c->idle ? oldest_idle : slowest_head;
      if (best == nullptr || c->since < best->since) best = c;
    }
    Connection* victim = oldest_idle;
    if (victim == nullptr && slowest_head != nullptr && Clock::now() - slowest_head->since > kSlowHeadTime) {
      victim = slowest_head;
    }
    if (victim == nullptr) return false;
    ::shutdown(victim->fd, SHUT_RDWR);
    victim->fd = -1;
    return true;
  }

  // Waits until a connection closes or `pause` has passed.
  void wait_for_close(Clock::duration pause) {
    std::unique_lock<std::mutex> lock(mutex_);
    closed_.wait_for(lock, pause);
  }

 private:
  std::mutex mutex_;
  std::condition_variable closed_;
  std::list<std::unique_ptr<Connection>> list_;
};

Connections connections;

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

// One recv that gives up at `deadline`; 0 on close, time-out or error.
ssize_t receive_before(int fd, char* buffer, std::size_t size, Clock::time_point deadline) {
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    pollfd waiting{fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(std::min<long long>(left, 60000)));
    if (ready < 0 && errno != EINTR) return 0;
    if (ready <= 0) continue;
    const ssize_t got = ::recv(fd, buffer, size, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return got < 0 ? 0 : got;
  }
}

// Reads until a blank line ends the head; `buffer` keeps any bytes after it.
// The head's deadline starts with its first byte, or at `first_request_start`.
enum class HeadRead { kOk, kClosed, kTooLarge };
HeadRead read_head(int fd, Connection* connection, std::string& buffer, std::string& head,
                   std::optional<Clock::time_point> first_request_start) {
  std::optional<Clock::time_point> deadline;
  if (first_request_start) deadline = *first_request_start + kHeadTime;
  while (true) {
    if (!buffer.empty() && !deadline) {
      connections.set_state(connection, false);
      deadline = Clock::now() + kHeadTime;
    }
    if (const std::size_t end = buffer.find("\r\n\r\n"); end != std::string::npos) {
      if (end + 4 > kMaxHeadSize) return HeadRead::kTooLarge;
      head = buffer.substr(0, end + 4);
      buffer.erase(0, end + 4);
      return HeadRead::kOk;
    }
    if (buffer.size() > kMaxHeadSize) return HeadRead::kTooLarge;
    char chunk[4096];
    const ssize_t got = receive_before(fd, chunk, sizeof chunk, deadline ? *deadline : Clock::now() + kIdleTime);
    if (got <= 0) return HeadRead::kClosed;
    buffer.append(chunk, static_cast<std::size_t>(got));
  }
}

bool skip_body(int fd, std::string& buffer, std::size_t length) {
  const std::size_t buffered = std::min(length, buffer.size());
  buffer.erase(0, buffered);
  length -= buffered;
  const Clock::time_point deadline = Clock::now() + kIdleTime;
  char chunk[4096];
  while (length > 0) {
    const ssize_t got = receive_before(fd, chunk, std::min(length, sizeof chunk), deadline);
    if (got <= 0) return false;
    length -= static_cast<std::size_t>(got);
  }
  return true;
}

// Every method gets the same answer; a Range header is ignored (whole entry, 200).
bool answer(int fd, const vantreo::pages::Request& request) {
  using namespace vantreo::catalogue;
  const Response response = respond(compiled(), compiled_cache(), request.target, page_origin);
  if (!response.ok) {
    send_error(fd, 500, "Internal Server Error", response.error);
    return false;
  }
  std::string head = "HTTP/1.1 200 OK\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  head += "Content-Length: " + std::to_string(response.body->size()) + "\r\n";
  head += "Cache-Control: no-cache\r\n";
  head += request.keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  if (!send_all(fd, head.data(), head.size())) return false;
  if (request.method != "HEAD" &&
      !send_all(fd, reinterpret_cast<const char*>(response.body->data()), response.body->size())) {
    return false;
  }
  return request.keep_alive;
}

void serve_connection(int fd, Connection* connection) {
  const auto accepted = Clock::now();
  // Sends only: reads keep their own deadlines.
  timeval timeout{static_cast<time_t>(kIdleTime.count()), 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::string buffer;
  std::string head;
  for (bool first = true;; first = false) {
    const HeadRead read = read_head(fd, connection, buffer, head, first ? std::optional(accepted) : std::nullopt);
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
    connections.set_state(connection, buffer.empty());
  }
  connections.remove(connection);
  ::close(fd);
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
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // The waiting connection stays queued; retrying at once would only
        // spin. Dropping an idle connection frees a descriptor for it.
        connections.make_room();
        connections.wait_for_close(kDescriptorPause);
        continue;
      }
      std::fprintf(stderr, "vantreo-pages: accept failed: %s\n", std::strerror(errno));
      return 1;
    }
    if (connections.count() >= kMaxConnections && !connections.make_room()) {
      send_error(fd, 503, "Service Unavailable", "too many connections");
      ::close(fd);
      continue;
    }
    Connection* connection = connections.add(fd);
    try {
      std::thread(serve_connection, fd, connection).detach();
    } catch (const std::system_error&) {  // no thread to be had: like a full server
      connections.remove(connection);
      send_error(fd, 503, "Service Unavailable", "too many connections");
      ::close(fd);
    }
  }
}
