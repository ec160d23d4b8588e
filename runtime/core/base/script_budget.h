// The time a movie's scripts may take in one frame, shared by both script
// machines and by everything a frame runs: frame scripts, queued actions,
// events, timers, regular expressions and long built-ins. Only time spent
// inside scripts counts, so a paused movie's first click has the whole
// budget. The first time a frame overruns it, the movie's scripts stop for
// good (the answer a user gave to a stuck movie); its timeline goes on.
#pragma once
#include <chrono>
#include <cstdio>
#include <string>

namespace brelvin {

class ScriptBudget {
 public:
  static constexpr double kDefaultMs = 5000;

  explicit ScriptBudget(double ms = kDefaultMs) : ms_(ms) {}

  void set_ms(double ms) { ms_ = ms > 0 ? ms : kDefaultMs; }
  double ms() const { return ms_; }

  // A new frame: its scripts have the whole budget again.
  void begin_frame() { spent_ = Clock::duration::zero(); }
  // A script entry from outside any script; nested entries count once.
  void enter() {
    if (nesting_++ == 0) entered_ = Clock::now();
  }
  void leave() {
    if (nesting_ > 0 && --nesting_ == 0) spent_ += Clock::now() - entered_;
  }
  // Reads the clock: true once this frame's scripts overran, and from then on.
  bool exhausted() {
    if (stopped_) return true;
    Clock::duration spent = spent_;
    if (nesting_) spent += Clock::now() - entered_;
    if (spent > std::chrono::duration<double, std::milli>(ms_)) stopped_ = true;
    return stopped_;
  }
  bool stopped() const { return stopped_; }
  // What the console says, once, when a frame overran the budget.
  std::string stop_notice() const {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", ms_ / 1000);
    return std::string("The movie's scripts ran for more than ") + seconds +
           " seconds in one frame; they are stopped for good and the timeline goes on.";
  }
  // Scripts may run again (a restarted movie; a machine timing each call on
  // its own).
  void reset() {
    stopped_ = false;
    spent_ = Clock::duration::zero();
    if (nesting_) entered_ = Clock::now();
  }

 private:
  using Clock = std::chrono::steady_clock;
  double ms_;
  Clock::duration spent_{};
  Clock::time_point entered_{};
  int nesting_ = 0;
  bool stopped_ = false;
};

}  // namespace brelvin
