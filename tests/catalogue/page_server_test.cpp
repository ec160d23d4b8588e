// The page server under clients that hold connections: tricklers, idle
// keep-alive connections and a descriptor limit must not keep a normal
// client out or make the server spin.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class PageServer {
 public:
  // Starts the server, under `descriptor_limit` open files when given.
  explicit PageServer(std::optional<rlim_t> descriptor_limit = std::nullopt) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      if (descriptor_limit) {
        const rlimit limit{*descriptor_limit, *descriptor_limit};
        ::setrlimit(RLIMIT_NOFILE, &limit);
      }
      ::execl(VANTREO_PAGES_BIN, VANTREO_PAGES_BIN, "--port", "0", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    std::sscanf(line.c_str(), "http://127.0.0.1:%d/", &port_);
  }
  ~PageServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  int port() const { return port_; }

  int connect() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return -1;
    }
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
  }

  // The status line of a plain request on a fresh connection ("" when none came).
  std::string status_of_request() const {
    const int fd = connect();
    if (fd < 0) return "";
    const std::string request = "GET /shell/index.html HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    const std::string answer = read_some(fd);
    ::close(fd);
    return answer.substr(0, answer.find("\r\n"));
  }

  // Processor time the server has used so far.
  std::chrono::milliseconds cpu_time() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int index = 3; fields >> field; ++index) {
      if (index == 14 || index == 15) ticks += std::stol(field);  // utime, stime
    }
    return std::chrono::milliseconds(ticks * 1000 / ::sysconf(_SC_CLK_TCK));
  }

  static std::string read_some(int fd) {
    char buffer[4096];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

void close_all(std::vector<int>& fds) {
  for (int fd : fds) ::close(fd);
  fds.clear();
}

constexpr int kConnectionCap = 256;

TEST(PageServer, TricklersAndIdleConnectionsDoNotKeepANormalClientOut) {
  struct Holder {
    const char* label;
    std::string sent;  // what each holding connection sends, then nothing more
  };
  const Holder holders[] = {
      {"tricklers half-way through a head", "GET / HT"},
      {"idle keep-alive connections", "GET /shell/index.html HTTP/1.1\r\nHost: x\r\n\r\n"},
  };
  for (const Holder& holder : holders) {
    PageServer server;
    ASSERT_NE(server.port(), 0);
    std::vector<int> held;
    for (int i = 0; i < kConnectionCap; ++i) {
      const int fd = server.connect();
      ASSERT_GE(fd, 0);
      ::send(fd, holder.sent.data(), holder.sent.size(), MSG_NOSIGNAL);
      held.push_back(fd);
    }
    for (int fd : held) {
      if (holder.sent.back() == '\n') PageServer::read_some(fd);  // the answer; the connection stays open
    }
    std::this_thread::sleep_for(1500ms);  // longer than a head may take when room is needed
    EXPECT_EQ(server.status_of_request(), "HTTP/1.1 200 OK") << holder.label;
    close_all(held);
  }
}

TEST(PageServer, AHeadTricklingInMustArriveWithinItsDeadline) {
  PageServer server;
  const int fd = server.connect();
  ASSERT_GE(fd, 0);
  const std::string head = "GET /shell/index.html HTTP/1.1\r\nHost: x\r\n\r\n";
  const auto start = Clock::now();
  bool closed = false;
  // A byte a second, each well inside any per-read time-out.
  for (std::size_t i = 0; i < head.size() && !closed && Clock::now() - start < 20s; ++i) {
    closed = ::send(fd, &head[i], 1, MSG_NOSIGNAL) != 1;
    pollfd waiting{fd, POLLIN, 0};
    if (!closed && ::poll(&waiting, 1, 1000) == 1) closed = PageServer::read_some(fd).empty();
  }
  EXPECT_TRUE(closed) << "the whole head was taken at a byte a second";
  EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count(), 13);
  ::close(fd);
}

// Out of descriptors, the server pauses accepting instead of retrying at
// once, and serves again when descriptors are free.
TEST(PageServer, OutOfDescriptorsPausesAccepting) {
  PageServer server(rlim_t{16});
  ASSERT_NE(server.port(), 0);
  std::vector<int> held;
  for (int i = 0; i < 40; ++i) {
    const int fd = server.connect();
    if (fd >= 0) held.push_back(fd);
  }
  std::this_thread::sleep_for(200ms);
  const auto before = server.cpu_time();
  std::this_thread::sleep_for(1s);
  EXPECT_LT((server.cpu_time() - before).count(), 300) << "milliseconds of processor time in a second: the accept loop spins";
  close_all(held);
  EXPECT_EQ(server.status_of_request(), "HTTP/1.1 200 OK");
}

}  // namespace
