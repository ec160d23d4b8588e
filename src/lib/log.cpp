#include "lib/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace vantreo {
namespace {

// spdlog's own level names are lower case and say "warning"/"critical".
class LevelName final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& message, const std::tm&, spdlog::memory_buf_t& out) override {
    std::string_view name;
    switch (message.level) {
      case spdlog::level::trace: name = "TRACE"; break;
      case spdlog::level::debug: name = "DEBUG"; break;
      case spdlog::level::info: name = "INFO"; break;
      case spdlog::level::warn: name = "WARN"; break;
      default: name = "ERROR"; break;
    }
    out.append(name.data(), name.data() + name.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelName>(); }
};

// The separator that stands for a line break inside one record.
constexpr std::string_view kJoinedLines = " | ";

// Messages of the toolkit and the web engine may span several lines; the log
// keeps one record per line, so their lines are joined and trailing breaks dropped.
std::string one_line(std::string_view message) {
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.remove_suffix(1);
  std::string line;
  line.reserve(message.size());
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (message[i] == '\r' || message[i] == '\n') {
      if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') ++i;
      line += kJoinedLines;
    } else {
      line += message[i];
    }
  }
  return line;
}

// Appends each record with one write, so records of several instances that
// share the file never interleave within a line.
class AppendingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit AppendingFileSink(int fd) : fd_(fd) {}
  ~AppendingFileSink() override { ::close(fd_); }

 protected:
  void sink_it_(const spdlog::details::log_msg& message) override {
    spdlog::memory_buf_t formatted;
    const std::string_view payload(message.payload.data(), message.payload.size());
    if (payload.find_first_of("\r\n") != std::string_view::npos) {
      const std::string joined = one_line(payload);
      spdlog::details::log_msg single = message;
      single.payload = joined;
      formatter_->format(single, formatted);
    } else {
      formatter_->format(message, formatted);
    }
    const char* data = formatted.data();
    std::size_t size = formatted.size();
    while (size > 0) {
      const ssize_t written = ::write(fd_, data, size);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return;  // a full disk drops the record
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }
  void flush_() override {}  // every record is written straight through

 private:
  int fd_;
};

// The log file opened for appending, or -1. A folder, pipe or device of that
// name is no log file: opening never waits for a pipe's reader.
int open_log_file(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return -1;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool install_log(const std::filesystem::path& file) {
  // The default logger writes to the console; a run without a log file must
  // write nowhere at all.
  auto silent = std::make_shared<spdlog::logger>("vantreo_lib");
  silent->set_level(spdlog::level::off);
  spdlog::set_default_logger(silent);
  const int fd = open_log_file(file);
  if (fd < 0) return false;
  auto sink = std::make_shared<AppendingFileSink>(fd);
  auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, "\n");
  formatter->add_flag<LevelName>('*').set_pattern("%Y-%m-%d %H:%M:%S [%*] %v");
  sink->set_formatter(std::move(formatter));
  auto logger = std::make_shared<spdlog::logger>("vantreo_lib", sink);
  logger->set_level(spdlog::level::info);
  logger->flush_on(spdlog::level::info);
  // A failing write later (full disk) is dropped too, not reported on stderr.
  logger->set_error_handler([](const std::string&) {});
  spdlog::set_default_logger(logger);
  return true;
}

}  // namespace vantreo
