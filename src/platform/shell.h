// The desktop web-view shell: one window from a declaration, a web view that
// loads pages from the private origin, the host bridge, and the event loop.
// The GTK + WebKitGTK back end lives in gtk/; another platform adds its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/dispatcher.h"

namespace vantreo::platform {

struct WindowDeclaration {
  std::string label;
  std::string title;
  std::string page;  // page-tree path below the private origin
  int width = 0;
  int height = 0;
  bool resizable = false;
  bool maximizable = false;
  bool minimizable = true;
  bool closable = true;
  bool decorations = false;
  bool visible = false;
  bool focus = true;
};

struct PageResponse {
  bool ok = false;
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  // Shared, so that a cached file is handed to the web view without a copy.
  std::shared_ptr<const std::vector<std::uint8_t>> body;
  std::string error;
};

struct Origin {
  std::string scheme;  // "vantreo"
  std::string host;    // "app"
};

struct Icon {
  const std::uint8_t* rgba = nullptr;
  int width = 0;
  int height = 0;
};

using PageServer = std::function<PageResponse(std::string_view address)>;
using CommandHandler = std::function<void(const std::string& name, commands::Json args, commands::Reply,
                                          std::optional<std::string> body)>;
// Why a command sent with a request body may not have the body read, or nothing.
using BodyCheck = std::function<std::optional<std::string>(const std::string& name, commands::Json args)>;

class Shell : public commands::Executor, public commands::ShellOperations {
 public:
  // Fails (with a description) when there is no display to show windows on.
  static std::unique_ptr<Shell> create(std::string& error);

  // The set-up step's window operations; each ignores its own failure.
  virtual bool has_window(const std::string& label) = 0;
  virtual void set_icon(const std::string& label, const Icon& icon) = 0;
  virtual void show(const std::string& label) = 0;
  virtual void focus(const std::string& label) = 0;

  struct Application {
    Origin origin;
    WindowDeclaration window;
    PageServer serve;
    CommandHandler handle_command;
    BodyCheck body_refusal;
    commands::BrowserOpener open_browser;  // where links that leave the window go
    std::function<void(Shell&)> setup;
    // The process's arguments, program name first: the files named after it
    // join the page as a drop would. With a single instance, a second start
    // hands its files to the running window and ends.
    std::vector<std::string> arguments;
    std::string identifier;  // the application identifier, "com.example.app"
    bool single_instance = false;
    // A script run in every page of the origin before its own scripts, in
    // the page's world (the window tests' probe); empty for the program.
    std::string page_script;
  };
  // Creates the window hidden, loads its page, runs the set-up step and then
  // the event loop until the window closes (a second instance only hands its
  // files over and returns). Returns false with a description
  // when the loop cannot start.
  virtual bool run(Application application, std::string& error) = 0;
};

}  // namespace vantreo::platform
