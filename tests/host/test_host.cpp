// The real host with two test-only changes: pages below /test/ come from a
// folder given on the command line (everything else from the compiled-in
// catalogue), and addresses sent to the browser are appended to a file
// instead of opening one. It runs as a single instance only when asked to;
// the arguments after "--" are the program's own (files to open). A probe
// script, when given, runs in every page before the page's own scripts.
//   vantreo-test-host --pages DIR --start PAGE --opener-log FILE [--single-instance] [--probe FILE.js]
//                     [-- FILE...]
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/content_type.h"
#include "catalogue/request.h"
#include "lib/host.h"

namespace {

int end_of_options(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--") return i;
  }
  return argc;
}

std::string option(int argc, char** argv, const std::string& name) {
  for (int i = 1; i + 1 < end_of_options(argc, argv); ++i) {
    if (argv[i] == name) return argv[i + 1];
  }
  return {};
}

bool flag(int argc, char** argv, const std::string& name) {
  for (int i = 1; i < end_of_options(argc, argv); ++i) {
    if (argv[i] == name) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string pages = option(argc, argv, "--pages");
  const std::string opener_log = option(argc, argv, "--opener-log");
  vantreo::HostOptions options;
  options.start_page = option(argc, argv, "--start");
  options.single_instance = flag(argc, argv, "--single-instance");
  if (const std::string probe = option(argc, argv, "--probe"); !probe.empty()) {
    std::ifstream file(probe, std::ios::binary);
    options.page_script.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  options.arguments.push_back(argv[0]);
  for (int i = end_of_options(argc, argv) + 1; i < argc; ++i) options.arguments.push_back(argv[i]);
  const vantreo::platform::PageServer catalogue = vantreo::catalogue_server();
  options.serve = [pages, catalogue](std::string_view address) {
    const std::string path = vantreo::catalogue::requested_path(address);
    if (path.rfind("test/", 0) != 0 || path.find("..") != std::string::npos) return catalogue(address);
    std::ifstream file(pages + "/" + path.substr(5), std::ios::binary);
    vantreo::platform::PageResponse response;
    if (!file) {
      response.error = "test page not found: " + path;
      return response;
    }
    const auto body = std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(file),
                                                                        std::istreambuf_iterator<char>());
    response.body = body;
    response.ok = true;
    response.status = 200;
    const auto type = vantreo::catalogue::content_type(path, body->data(), body->size());
    response.headers = {{"Content-Type", std::string(type)},
                        {"Access-Control-Allow-Origin", std::string(vantreo::catalogue::kPageOrigin)}};
    return response;
  };
  options.open_browser = [opener_log](const std::string& address) {
    std::ofstream(opener_log, std::ios::app) << address << "\n";
    return 0;
  };
  return vantreo::run_host(options);
}
