// flash.utils.Timer: timer events from the machine's timers, which the host
// runs between frames.
#include <algorithm>

#include "avm2/flash/class_support.h"

namespace brelvin::avm2 {

namespace {

// A Timer keeps its state in properties on the script object, which the natives here share. start
// registers a repeating machine timer that calls tick with the Timer as its argument; tick counts,
// dispatches the timer event and ends the run once repeatCount is reached. stop keeps the count,
// and reset clears it as well.
Value timer_init(Machine& m, Value self, const Value* a, uint32_t n) {
  m.set_public(self, "delay", Value::number(number_arg(m, a, n, 0, 1000)));
  m.set_public(self, "repeatCount", Value::integer(m.to_int32(arg(a, n, 1))));
  m.set_public(self, "currentCount", Value::integer(0));
  m.set_public(self, "running", Value::boolean(false));
  return Value();
}

// The machine timer's id, kept where scripts cannot see it.
const char* const kTimerId = "\x01id";

Value tick(Machine& m, Value, const Value* a, uint32_t n) {
  Value t = arg(a, n, 0);
  // Drops a tick that arrives after the timer was stopped.
  if (!m.to_boolean(m.get_public(t, "running"))) return Value();
  int count = m.to_int32(m.get_public(t, "currentCount")) + 1;
  m.set_public(t, "currentCount", Value::integer(count));
  dispatch_event(m, t, new_event(m, "flash.events.TimerEvent", m.intern("timer"), false));
  // Read after the dispatch, so a change made by a listener counts at once. With 3 the third tick
  // completes the run; 0 or less repeats without end.
  int repeat = m.to_int32(m.get_public(t, "repeatCount"));
  if (repeat > 0 && count >= repeat) {
    // Cleared before timerComplete goes out, because start does nothing while running is true and
    // a listener may want to restart.
    m.set_public(t, "running", Value::boolean(false));
    m.clear_timer(m.to_uint32(m.get_public(t, kTimerId)));
    dispatch_event(m, t, new_event(m, "flash.events.TimerEvent", m.intern("timerComplete"), false));
  }
  return Value();
}

Value start(Machine& m, Value self, const Value*, uint32_t) {
  if (m.to_boolean(m.get_public(self, "running"))) return Value();
  m.set_public(self, "running", Value::boolean(true));
  Value fn = Value::object(m.native_function(tick, "tick"));
  // Delays below 1 are raised to 1. A delay changed during a run applies from the next start.
  uint32_t id = m.add_timer(std::max(m.to_number(m.get_public(self, "delay")), 1.0), true, fn, {self});
  m.set_public(self, kTimerId, Value::integer(static_cast<int32_t>(id)));
  return Value();
}

Value stop(Machine& m, Value self, const Value*, uint32_t) {
  m.set_public(self, "running", Value::boolean(false));
  m.clear_timer(m.to_uint32(m.get_public(self, kTimerId)));
  return Value();
}

Value reset(Machine& m, Value self, const Value* a, uint32_t n) {
  stop(m, self, a, n);
  m.set_public(self, "currentCount", Value::integer(0));
  return Value();
}

}  // namespace

void install_timer(Machine& m) {
  Class* timer = m.define_class("flash.utils", "Timer", m.find_class("flash.events.EventDispatcher"));
  timer->native_init = timer_init;
  declare_members(m, timer, {
      Member::method("start", start),
      Member::method("stop", stop),
      Member::method("reset", reset),
  });
}

}  // namespace brelvin::avm2
