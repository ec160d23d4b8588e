// setInterval, setTimeout, getTimer, and the machine's timer list.
#include <cmath>

#include "avm1/builtins.h"

namespace brelvin::avm1 {

namespace {

// Shorter intervals ran at most once per player tick anyway; the floor keeps
// a zero interval from spinning.
constexpr double kMinIntervalMs = 10;
constexpr size_t kMaxTimers = 4096;

// setInterval(fn, ms, args...) or setInterval(obj, "method", ms, args...).
Value add_timer(Machine& m, const Value* args, int argc, bool repeat) {
  Machine::Timer t{};
  t.repeat = repeat;
  int next;
  if (is_function(arg(args, argc, 0))) {
    t.fn = args[0];
    next = 1;
  } else if (arg(args, argc, 0).is_object() && argc >= 2) {
    t.self = args[0];
    t.method = m.to_str(args[1]);
    next = 2;
  } else {
    return Value();
  }
  double ms = m.to_number(arg(args, argc, next));
  t.interval_ms = std::isnan(ms) ? kMinIntervalMs : std::max(kMinIntervalMs, ms);
  for (int i = next + 1; i < argc; ++i) t.args.push_back(args[i]);
  int id = m.add_timer(std::move(t));
  return id ? Value::number(id) : Value();
}

Value set_interval(Machine& m, Value, const Value* args, int argc) { return add_timer(m, args, argc, true); }
Value set_timeout(Machine& m, Value, const Value* args, int argc) { return add_timer(m, args, argc, false); }

Value clear_timer(Machine& m, Value, const Value* args, int argc) {
  m.clear_timer(m.to_int(arg(args, argc, 0)));
  return Value();
}

Value get_timer(Machine& m, Value, const Value*, int) { return Value::number(std::floor(m.now_ms())); }

}  // namespace

int Machine::add_timer(Timer t) {
  if (timers_.size() >= kMaxTimers) {
    report("too many intervals; setInterval ignored");
    return 0;
  }
  t.id = next_timer_++;
  t.due_ms = now_ms() + t.interval_ms;
  timers_.push_back(std::move(t));
  return timers_.back().id;
}

void Machine::clear_timer(int id) {
  for (size_t i = 0; i < timers_.size(); ++i) {
    if (timers_[i].id == id) {
      timers_.erase(timers_.begin() + long(i));
      return;
    }
  }
}

void Machine::tick_timers() {
  double now = now_ms();
  // Collect the due ids first: a callback may add or clear timers.
  std::vector<int> due;
  for (Timer& t : timers_)
    if (t.due_ms <= now) due.push_back(t.id);
  for (int id : due) {
    Timer* t = nullptr;
    for (Timer& x : timers_)
      if (x.id == id) t = &x;
    if (!t) continue;
    Timer copy = *t;
    if (t->repeat) {
      // Late timers run once, not once per missed interval.
      t->due_ms = std::max(t->due_ms + t->interval_ms, now);
    } else {
      clear_timer(id);
    }
    if (copy.method) {
      if (Object* o = copy.self.as_object())
        call_method(o, copy.method->view(), copy.args.data(), int(copy.args.size()));
    } else {
      call(copy.fn, Value(), copy.args.data(), int(copy.args.size()));
    }

  }
}

uint32_t Machine::random_u32() {
  // xorshift32: reproducible for a given seed.
  uint32_t x = random_state_;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  random_state_ = x;
  return x;
}

void Machine::broadcast(Object* source, std::string_view event, const Value* args, int argc) {
  Value list_v = get(source, "_listeners");
  Array* list = as_array(list_v);
  if (!list) return;
  // A listener may remove itself while handling the event.
  std::vector<Value> listeners = list->items;
  for (Value& l : listeners) {
    if (Object* o = l.as_object()) call_method(o, event, args, argc);
    if (aborted_) break;
  }
}

void install_timers(Machine& m) {
  m.define_native(m.global, "setInterval", set_interval);
  m.define_native(m.global, "setTimeout", set_timeout);
  m.define_native(m.global, "clearInterval", clear_timer);
  m.define_native(m.global, "clearTimeout", clear_timer);
  m.define_native(m.global, "getTimer", get_timer);
}

}  // namespace brelvin::avm1
