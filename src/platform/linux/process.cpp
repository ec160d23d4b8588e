// Program starts without a shell: posix_spawnp reports a failed exec as its
// result, and a detached thread reaps the child so no zombie is left.
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <thread>

#include "platform/system.h"

extern char** environ;

namespace vantreo::platform {

std::string error_message(int code) {
  char buffer[256];
  // The GNU variant returns the message pointer, which may not be `buffer`.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  std::string message = text != nullptr ? text : "";
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return message;
}

int start_detached(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int result = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (result != 0) return result;
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return 0;
}

int open_in_file_manager(const std::filesystem::path& folder) { return start_detached("xdg-open", {folder.string()}); }

int open_in_browser(const std::string& address) { return start_detached("xdg-open", {address}); }

}  // namespace vantreo::platform
