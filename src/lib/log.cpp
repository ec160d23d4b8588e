#include "lib/log.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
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

}  // namespace

bool install_log(const std::filesystem::path& file) {
  // The default logger writes to the console; a run without a log file must
  // write nowhere at all.
  auto silent = std::make_shared<spdlog::logger>("vantreo_lib");
  silent->set_level(spdlog::level::off);
  spdlog::set_default_logger(silent);
  try {
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file.string(), false);
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, "\n");
    formatter->add_flag<LevelName>('*').set_pattern("%Y-%m-%d %H:%M:%S [%*] %v");
    sink->set_formatter(std::move(formatter));
    auto logger = std::make_shared<spdlog::logger>("vantreo_lib", sink);
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::info);
    // A write that fails later (full disk) is dropped too, not reported on stderr.
    logger->set_error_handler([](const std::string&) {});
    spdlog::set_default_logger(logger);
    return true;
  } catch (const spdlog::spdlog_ex&) {
    return false;
  }
}

}  // namespace vantreo
