/*
 * Passes the process's arguments to the host and returns its status.
 */
#include "lib/host.h"

int main(int argc, char** argv) {
  vantreo::HostOptions options;
  options.arguments.assign(argv, argv + argc);
  return vantreo::run_host(std::move(options));
}
