// The host's start routine: log, application, main window, event loop.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "commands/folder_commands.h"
#include "platform/shell.h"

namespace vantreo {

// What a build of the host may vary: the shipped program uses the defaults;
// the window tests serve pages of their own and record the browser opener.
struct HostOptions {
  std::string start_page = "shell/index.html";
  platform::PageServer serve;             // default: the compiled-in catalogue
  commands::BrowserOpener open_browser;   // default: the user's browser
  // The process's arguments, program name first; the files after it join
  // the media list. A second start of a single instance hands them over.
  std::vector<std::string> arguments;
  bool single_instance = true;
  std::string page_script;  // the window tests' probe, run in every page
};

platform::PageServer catalogue_server();

// Returns the process exit status once the main window has closed.
int run_host(HostOptions options = HostOptions());

}  // namespace vantreo
