/*
 * Brings the program up in order and turns the outcome into the exit status: log, shell, defaults
 * for empty options, dispatcher, event loop. The dispatcher is built on the shell, while the
 * shell's application calls back into the dispatcher through lambdas that hold it by reference.
 * Neither may therefore be used once the other is gone, which is what fixes the order of teardown
 * in run_host.
 */
#include "lib/host.h"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "catalogue/catalogue.h"
#include "catalogue/entry_cache.h"
#include "catalogue/request.h"
#include "commands/dispatcher.h"
#include "commands/language.h"
#include "lib/log.h"
#include "lib/product.h"
#include "platform/system.h"

namespace vantreo {
namespace {

namespace fs = std::filesystem;

platform::WindowDeclaration main_window(const std::string& page) {
  platform::WindowDeclaration window;
  window.label = "main";
  window.title = "Vantreo";
  window.page = page;
  window.width = 960;
  window.height = 636;
  window.resizable = false;
  window.maximizable = false;
  window.minimizable = true;
  window.closable = true;
  window.decorations = false;
  window.visible = false;
  window.focus = true;
  return window;
}

// The application's setup hook, called once the window has been made. The icon is set before the
// window is shown, so it never appears without one.
void finish_window(platform::Shell& shell) {
  if (!shell.has_window("main")) return;
  shell.set_icon("main", platform::Icon{product_icon_rgba(), kProductIconSize, kProductIconSize});
  shell.show("main");
  shell.focus("main");
}

// Writes to stderr because the log may have no file to write to.
int fail(const std::string& description) {
  std::fprintf(stderr, "error while running Vantreo: %s\n", description.c_str());
  return 1;
}

}  // namespace

platform::PageServer catalogue_server() {
  return [](std::string_view address) {
    catalogue::Response response = catalogue::respond(catalogue::compiled(), catalogue::compiled_cache(), address,
                                                           catalogue::kPageOrigin);
    return platform::PageResponse{response.ok, response.status, std::move(response.headers), std::move(response.body),
                                  std::move(response.error)};
  };
}

int run_host(HostOptions options) {
  const fs::path data_folder = commands::data_folders().data;
  // A folder that cannot be created does not stop the run: install_log then finds no file to open
  // and the records are dropped.
  std::error_code ignored;
  fs::create_directories(data_folder, ignored);
  install_log(data_folder / "app.log");
  spdlog::info("Vantreo starting");

  std::string error;
  std::unique_ptr<platform::Shell> shell = platform::Shell::create(error);
  if (!shell) return fail(error);
  // Calling an empty std::function throws, so the defaults go in before the settings and the
  // application take their copies.
  if (!options.serve) options.serve = catalogue_server();
  if (!options.open_browser) options.open_browser = platform::open_in_browser;

  commands::DispatcherSettings settings{{kProductName, kProductVersion, kProductIdentifier}, kProductWebsite,
                                        options.open_browser};
  // Declared after the shell, so leaving the scope would destroy it first; the shell.reset() below
  // reverses that.
  commands::Dispatcher dispatcher(std::move(settings), *shell, *shell);
  platform::Shell::Application application{
      {std::string(catalogue::kPageScheme), std::string(catalogue::kPageHost)},
      main_window(options.start_page),
      options.serve,
      [&dispatcher](const std::string& name, commands::Json args, commands::Reply reply,
                    std::optional<std::string> body) {
        dispatcher.dispatch(name, std::move(args), std::move(reply), std::move(body));
      },
      [&dispatcher](const std::string& name, commands::Json args) {
        return dispatcher.body_refusal(name, std::move(args));
      },
      options.open_browser,
      finish_window,
      std::move(options.arguments),
      kProductIdentifier,
      options.single_instance,
      options.page_script,
  };
  // Returns once the loop has ended and the pool has finished; when jobs outlast the grace period,
  // run() ends the process itself and nothing below is reached.
  const bool ran = shell->run(std::move(application), error);
  // The worker pool finishes its jobs here, while the dispatcher they use exists.
  shell.reset();
  return ran ? 0 : fail(error);
}

}  // namespace vantreo
