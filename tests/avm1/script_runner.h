// Runs assembled listings on a machine without a stage and collects what
// they trace and report.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "assembler.h"
#include "avm1/machine.h"

namespace brelvin::avm1::test {

struct ScriptRun {
  std::vector<std::string> traces;
  std::vector<std::string> errors;
  std::string assembly_error;
  std::string joined() const {
    std::string out;
    for (size_t i = 0; i < traces.size(); ++i) out += (i ? "\n" : "") + traces[i];
    return out;
  }
};

class Runner {
 public:
  // gc_threshold 1: a collection at every safe point (stress mode).
  // memory: charged with everything the blocks allocate, and the machine's cap.
  explicit Runner(int version, double budget_ms = 5000, size_t gc_threshold = 1u << 20,
                  MemoryBudget* memory = nullptr)
      : memory_(memory) {
    Options o;
    o.memory = memory;
    o.swf_version = version;
    o.gc_threshold_bytes = gc_threshold;
    o.script_time_budget_ms = budget_ms;
    o.on_trace = [this](std::string_view s) { run_.traces.emplace_back(s); };
    o.on_error = [this](std::string_view s) { run_.errors.emplace_back(s); };
    machine_ = std::make_unique<Machine>(std::move(o));
    // Timeline code runs on a plain object standing in for the main timeline.
    root_ = machine_->new_object();
    machine_->root = root_;
  }
  Machine& machine() { return *machine_; }
  // Runs one block; blocks run one after another like the frames of a movie.
  Runner& run(const std::string& listing) {
    Assembly a = assemble(listing);
    if (!a.ok()) {
      run_.assembly_error = a.error;
      return *this;
    }
    std::unique_ptr<MemoryBudget::Charge> charge;
    if (memory_) charge = std::make_unique<MemoryBudget::Charge>(*memory_);
    machine_->run_actions(ByteSpan(a.bytes.data(), a.bytes.size()), root_);
    machine_->safe_point();
    return *this;
  }
  const ScriptRun& result() const { return run_; }

 private:
  ScriptRun run_;
  MemoryBudget* memory_;
  std::unique_ptr<Machine> machine_;
  Object* root_ = nullptr;
};

}  // namespace brelvin::avm1::test
