/*
 * Checks the log's record format by writing through spdlog and reading the file back, and checks
 * which paths install_log refuses.
 */
#include "lib/log.h"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <regex>

#include "temporary_home.h"

namespace vantreo {
namespace {

namespace fs = std::filesystem;

TEST(Log, EveryRecordIsOneLine) {
  testing::TemporaryHome home;
  ASSERT_TRUE(install_log(home.path() / "app.log"));
  spdlog::info("plain");
  spdlog::warn("Gtk: first line\nsecond line\r\nthird line\n");
  spdlog::error("\n");
  // Lets go of the logger so that its file is flushed and closed before it is read.
  spdlog::set_default_logger(nullptr);
  const std::string text = home.read("app.log").value_or("");
  // The message part stops at a newline, so a record spread over two lines would be cut short.
  // Inner line breaks become " | ", a trailing one is dropped, and a lone newline leaves an empty
  // message.
  const std::regex record(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[(INFO|WARN|ERROR)\] ([^\n]*)\n)");
  std::vector<std::string> messages;
  for (std::sregex_iterator it(text.begin(), text.end(), record), end; it != end; ++it) messages.push_back((*it)[2]);
  EXPECT_EQ(messages, (std::vector<std::string>{"plain", "Gtk: first line | second line | third line", ""})) << text;
}

// None of these is a log file; install_log says so at once instead of waiting
// for a pipe's reader or writing into a device.
TEST(Log, FoldersPipesAndDevicesAreNoLogFile) {
  testing::TemporaryHome home;
  fs::create_directories(home.path() / "folder");
  ASSERT_EQ(::mkfifo((home.path() / "pipe").c_str(), 0600), 0);
  fs::create_symlink("/dev/null", home.path() / "device");
  fs::create_symlink("loop", home.path() / "loop");
  for (const char* name : {"folder", "pipe", "device", "loop"}) {
    EXPECT_FALSE(install_log(home.path() / name)) << name;
  }
  EXPECT_TRUE(fs::is_fifo(home.path() / "pipe"));
  spdlog::set_default_logger(nullptr);
}

}  // namespace
}  // namespace vantreo
