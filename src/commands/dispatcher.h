// The page command dispatcher: selects a command by exact name, checks its
// arguments, runs synchronous commands at once on the calling (UI) thread and
// file commands on the worker pool, and answers each request exactly once.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "commands/folder_commands.h"
#include "commands/result.h"

namespace vantreo::commands {

using Reply = std::function<void(Result)>;

// How blocking work leaves the UI thread and how its reply comes back.
class Executor {
 public:
  virtual ~Executor() = default;
  virtual void run_blocking(std::function<void()> work) = 0;
  virtual void post_to_ui(std::function<void()> task) = 0;
};

// The shell operations the page permissions grant ("plugin:window|close",
// "plugin:dialog|open", ...), carried out by the platform shell.
class ShellOperations {
 public:
  virtual ~ShellOperations() = default;
  virtual void call(const std::string& name, const Json& args, Reply reply) = 0;
};

struct Identity {
  std::string name;
  std::string version;
  std::string identifier;
};

struct DispatcherSettings {
  Identity identity;
  std::string website_address;  // what open_website opens
  BrowserOpener open_browser;
};

// Whether a page of the main window may call a shell operation.
bool shell_operation_permitted(const std::string& name);

class Dispatcher {
 public:
  Dispatcher(DispatcherSettings settings, Executor& executor, ShellOperations& shell);

  // Takes the arguments by value: a file command moves its texts out of them.
  // `body` carries the raw bytes of a command that takes them (a piece of an
  // open write), sent outside the JSON message; every other command has none.
  void dispatch(const std::string& name, Json args, Reply reply, std::optional<std::string> body = std::nullopt);
  // Why no body may be read for this command with these arguments, or
  // nothing: asked before the bytes are taken in, so that a request that
  // would be refused is refused without reading them.
  std::optional<std::string> body_refusal(const std::string& name, Json args) const;

 private:
  DispatcherSettings settings_;
  Executor& executor_;
  ShellOperations& shell_;
};

}  // namespace vantreo::commands
