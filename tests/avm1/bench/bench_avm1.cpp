// Times the workload on the script machine (median of several runs) and
// prints it with the result it traced, as JSON; or writes the workload as a
// movie for the browser run. The comparisons are run_benchmark.sh's job.
//   avm1_bench [RUNS [ITERATIONS]]    avm1_bench --movie PATH
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "assembler.h"
#include "avm1/machine.h"
#include "workload.h"

int main(int argc, char** argv) {
  using namespace brelvin::avm1;
  int iterations = argc > 2 && argv[1][0] != '-' ? std::atoi(argv[2]) : bench::kIterations;
  test::Assembly a = test::assemble(bench::workload_listing(iterations));
  if (!a.ok()) {
    std::fprintf(stderr, "workload does not assemble: %s\n", a.error.c_str());
    return 1;
  }
  // --movie PATH: the workload as a one-frame SWF 8 movie, for the browser run.
  if (argc > 2 && std::string(argv[1]) == "--movie") {
    std::vector<uint8_t> swf = test::movie_with_actions(8, {a.bytes});
    FILE* f = std::fopen(argv[2], "wb");
    if (!f || std::fwrite(swf.data(), 1, swf.size(), f) != swf.size()) return 1;
    return std::fclose(f) == 0 ? 0 : 1;
  }
  int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  std::vector<double> times;
  std::string traced;
  for (int r = 0; r < runs; ++r) {
    Options o;
    o.swf_version = 8;
    o.script_time_budget_ms = 600000;
    o.on_trace = [&](std::string_view s) { traced = std::string(s); };
    o.on_error = [](std::string_view s) { std::fprintf(stderr, "%.*s\n", int(s.size()), s.data()); };
    Machine m(o);
    m.root = m.new_object();
    auto t0 = std::chrono::steady_clock::now();
    m.run_actions(brelvin::ByteSpan(a.bytes.data(), a.bytes.size()), m.root);
    auto t1 = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(times.begin(), times.end());
  std::printf("{\"result\": \"%s\", \"median_ms\": %.1f}\n", traced.c_str(), times[times.size() / 2]);
  return 0;
}
