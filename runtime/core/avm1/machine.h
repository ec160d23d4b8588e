// The script machine: one per movie player. It owns the script heap, the
// globals and the built-in classes, and runs action blocks the timeline hands
// it. The timeline actions reach the display through DisplayBridge
// (display_bridge.h), so the machine runs the same under the player and in
// the tests.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "avm1/bytecode.h"
#include "avm1/heap.h"
#include "avm1/object.h"
#include "avm1/value.h"
#include "avm1/value_stack.h"
#include "base/bytes.h"
#include "base/memory_budget.h"
#include "base/script_budget.h"

namespace brelvin::avm1 {

class DisplayBridge;

// What a movie may open, as the page's openUrlMode / allowNetworking options
// say. "confirm" cannot ask anybody from inside the runtime, so it counts as
// "deny" here; the page may open the address itself from the request.
enum class OpenUrlMode : uint8_t { Allow, Confirm, Deny };
enum class Networking : uint8_t { All, Internal, None };

// Longest string a script may build. Doubling a string in a loop would
// otherwise take the page's memory within a second.
constexpr size_t kMaxStringBytes = 32u << 20;

struct Options {
  int swf_version = 8;
  // Without a shared budget: a script running longer than this is stopped;
  // the movie goes on.
  double script_time_budget_ms = 5000;
  // The stage's budget for each frame; once spent the machine runs nothing
  // more. Null: every call from outside is timed on its own.
  ScriptBudget* budget = nullptr;
  // What the movie may hold; past it the running block is stopped. Null: no cap.
  MemoryBudget* memory = nullptr;
  // Limits that turn runaway scripts into errors instead of crashes.
  size_t max_stack = 1u << 16;
  int max_call_depth = 256;
  OpenUrlMode open_url = OpenUrlMode::Deny;
  Networking networking = Networking::All;
  bool allow_script_access = false;
  // Every trace line (the page's traceObserver).
  std::function<void(std::string_view)> on_trace;
  // Script errors worth a line in the console; the movie goes on.
  std::function<void(std::string_view)> on_error;
  // Allocation between collections, at least (see Heap::set_min_threshold).
  size_t gc_threshold_bytes = 1u << 20;
  // Seeded so runs can be reproduced.
  uint32_t random_seed = 0x2545F491;
};

// A record of a block running: its instruction range, its scope chain and
// registers. Script functions get one each.
struct Frame {
  Code* code = nullptr;
  uint32_t pc = 0, begin = 0, end = 0;
  Scope* scope = nullptr;
  Object* self = nullptr;
  Object* target = nullptr;           // timeline the timeline actions act on
  Object* original_target = nullptr;  // SetTarget "" returns here
  Object* activation = nullptr;       // locals; null for timeline code
  Function* callee = nullptr;
  Object* home = nullptr;  // prototype the running method was found on
  Object* arguments = nullptr;
  Pool* pool = nullptr;
  // Timeline code and DefineFunction functions share the machine's four
  // global registers; DefineFunction2 functions have their own, on the
  // operand stack below the frame's operands (an index: the stack grows).
  Value* shared_regs = nullptr;
  ValueStack* own_regs = nullptr;
  size_t regs_at = 0;
  uint32_t reg_count = 0;
  size_t stack_base = 0;
  Frame* caller = nullptr;

  struct Block {
    enum Kind : uint8_t { With, Try, Catch, Finally } kind;
    // How a finally part goes on when it ends: past the try statement, by
    // throwing or returning `pending`, or at the target of the jump that
    // left the try.
    enum Then : uint8_t { FallThrough, Rethrow, Return, JumpTo };
    uint32_t begin, end;  // instruction range the block covers now
    uint32_t def;         // TryDef index
    Scope* saved_scope;
    size_t stack_size;  // operand stack height when the block began
    Then then;
    uint32_t jump_to;
    Value pending;
  };
  std::vector<Block> blocks;

  bool returned = false;
  Value result;

  // Valid until the next push.
  Value* reg(uint32_t i) {
    if (shared_regs) return i < 4 ? &shared_regs[i] : nullptr;
    return i < reg_count ? own_regs->data() + regs_at + i : nullptr;
  }
};

class Machine {
 public:
  explicit Machine(Options options);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const Options& options() const { return options_; }
  void set_script_time_budget_ms(double ms) { options_.script_time_budget_ms = ms; }
  void set_observers(std::function<void(std::string_view)> on_trace,
                     std::function<void(std::string_view)> on_error) {
    options_.on_trace = std::move(on_trace);
    options_.on_error = std::move(on_error);
  }
  int version() const { return options_.swf_version; }
  bool fold_case() const { return options_.swf_version < 7; }
  Heap& heap() { return heap_; }
  void set_bridge(DisplayBridge* bridge) { bridge_ = bridge; }
  DisplayBridge* bridge() const { return bridge_; }

  // --- running code -------------------------------------------------------
  // Runs a DoAction, DoInitAction, clip or button action block on the
  // timeline of `target`. Malformed blocks are reported and skipped.
  void run_actions(ByteSpan bytes, Object* target, Object* self = nullptr);
  void run_code(Code* code, Object* target, Object* self);
  // Calls a function value; the result is undefined after an error or a
  // throw (see throwing()).
  Value call(const Value& fn, const Value& self, const Value* args, int argc,
             Object* home = nullptr);
  Value construct(const Value& ctor, const Value* args, int argc);
  // Calls obj[name](args) when it is a function; reports whether it was.
  bool call_method(Object* obj, std::string_view name, const Value* args, int argc,
                   Value* result = nullptr);
  // Runs between action blocks: collects garbage when due.
  void safe_point();
  // A loop's back edge. Collects when due and no native code up the C++
  // stack holds values the collector cannot see: every running frame was
  // entered from the timeline or from a call action, whose operands the
  // callee's frame already holds.
  void loop_safe_point() {
    if (unsafe_depth_ == 0) heap_.maybe_collect();
    if (options_.memory && options_.memory->used() > options_.memory->cap()) out_of_memory();
    tick();
  }
  // Counts a back edge or a call; every kBudgetStride of them the clock is
  // read. False once the time is spent (the block is then stopped).
  bool tick() {
    if (--budget_counter_ != 0) return true;
    budget_counter_ = kBudgetStride;
    return !out_of_time();
  }
  static constexpr uint32_t kBudgetStride = 1024;
  // The call actions mark the call they are about to make as one that
  // leaves nothing behind on the C++ stack.
  void mark_next_call_safe() { next_call_safe_ = true; }
  int depth() const { return depth_; }
  // Arrays whose join is under way: one met again inside its own join (an
  // array that holds itself) is written as empty text.
  std::vector<const Object*> joins_in_progress;

  // --- exceptions and limits ------------------------------------------------
  bool throwing() const { return throwing_; }
  bool aborted() const { return aborted_; }
  void throw_value(const Value& v);
  Value take_thrown();
  // Stops the running action block (time budget, limits).
  void abort(std::string_view why);
  // The memory cap is met: collects when it may, else stops the block.
  void out_of_memory();
  // For long built-ins: true (and the block stopped) once the time is spent.
  bool out_of_time();
  void report(std::string_view message);
  void trace_line(std::string_view line);

  // --- values -----------------------------------------------------------------
  Str* str(std::string_view text);
  Value text(std::string_view t) { return Value::string(str(t)); }
  // a + b, keeping the character count known.
  Str* concat(Str* a, Str* b);
  Str* empty_string() const { return empty_; }
  double to_number(const Value& v);
  std::string to_string(const Value& v);
  Str* to_str(const Value& v) { return v.is_string() ? v.s : str(to_string(v)); }
  // no_hint: the conversion of + and ==, where dates give their text.
  Value to_primitive(const Value& v, bool prefer_string = false, bool no_hint = false);
  Object* to_object(const Value& v);
  int32_t to_int(const Value& v) { return to_int32(to_number(v)); }
  bool to_bool(const Value& v) const { return to_boolean(v, version()); }
  const char* type_of(const Value& v);
  bool equals(const Value& a, const Value& b);  // ECMA ==
  static bool strict_equals(const Value& a, const Value& b);
  // a < b by ECMA rules: true, false or undefined (NaN involved).
  Value less_than(const Value& a, const Value& b);
  bool instance_of(const Value& v, const Value& ctor);

  // --- objects ----------------------------------------------------------------
  Object* new_object();
  Object* new_object(Object* proto);
  Array* new_array();
  Function* new_native(NativeFn fn, NativeFn construct = nullptr);
  Function* new_script_function(Code* code, uint32_t def, Scope* scope, Pool* pool,
                                Object* target);
  // Property access with prototype chains, accessors, watchers and the
  // native classes' computed properties.
  // Names are taken as Name so a string's hash is worked out once.
  Value get(Object* obj, const Name& name);
  Value get(Object* obj, const Name& name, Object* receiver, Object** holder);
  Value get_value(const Value& base, const Name& name);
  // Like get, and says whether the name was found at all.
  bool lookup(Object* obj, const Name& name, Value& out, Object* receiver = nullptr,
              Object** holder = nullptr);
  void put(Object* obj, const Name& name, const Value& v);
  bool has_property(Object* obj, const Name& name);
  bool remove(Object* obj, const Name& name);
  // Plain own value with flags, no accessors or watchers (built-in set-up,
  // InitObject).
  void define(Object* obj, const Name& name, const Value& v, uint8_t flags = 0);
  void define_native(Object* obj, std::string_view name, NativeFn fn, uint8_t flags = kDontEnum);
  // Enumerable names, newest first, prototypes after the object itself.
  void enumerate(Object* obj, std::vector<Str*>& out);

  // Built-in prototypes and the globals.
  struct Protos {
    Object* object = nullptr;
    Object* function = nullptr;
    Object* array = nullptr;
    Object* string = nullptr;
    Object* number = nullptr;
    Object* boolean = nullptr;
    Object* date = nullptr;
    Object* error = nullptr;
    Object* xml_node = nullptr;
    Object* xml = nullptr;
    Object* movie_clip = nullptr;
    Object* button = nullptr;
    Object* text_field = nullptr;
    Object* text_format = nullptr;
    Object* sound = nullptr;
    Object* color = nullptr;
    Object* load_vars = nullptr;
    Object* shared_object = nullptr;
    Object* video = nullptr;
    Object* net_connection = nullptr;
    Object* net_stream = nullptr;
  } protos;
  Object* global = nullptr;
  // The clip that _root names (the main timeline of level 0).
  Object* root = nullptr;
  // _root as code running on target sees it (a loaded movie's level, or a
  // clip locking its root).
  Object* root_for(Object* target);

  // --- timers and time ------------------------------------------------------
  double now_ms() const;  // since the machine started
  void set_clock(std::function<double()> clock) { clock_ = std::move(clock); }
  // setInterval / setTimeout records, run by tick_timers.
  struct Timer {
    int id;
    double interval_ms, due_ms;
    Value fn;  // a function, or an object whose method is named below
    Value self;
    Str* method;
    std::vector<Value> args;
    bool repeat;
  };
  int add_timer(Timer t);
  void clear_timer(int id);
  // Runs the timers that are due at the current clock.
  void tick_timers();
  uint32_t random_u32();

  // --- listeners for the global broadcasters (Key, Mouse, Stage) ------------
  void broadcast(Object* source, std::string_view event, const Value* args = nullptr,
                 int argc = 0);

  Value global_regs[4];

  // Frames and the operand stack, for the action handlers.
  ValueStack stack;
  Frame* frame = nullptr;
  Value pop() {
    if (stack.size() <= frame->stack_base) return Value();
    Value v = stack.back();
    stack.pop_back();
    return v;
  }
  void push(const Value& v) {
    if (stack.size() >= options_.max_stack) {
      abort("the script stack is full");
      return;
    }
    stack.push_back(v);
  }
  Value& peek() {
    if (stack.size() <= frame->stack_base) push(Value());
    return stack.back();
  }
  // The frame's top n operands, for actions that replace them in place; null
  // when the frame has fewer (the actions then pop undefined as usual).
  Value* top(size_t n) { return stack.size() >= frame->stack_base + n ? stack.end() - n : nullptr; }
  // Room for n pushed values, or null (and the block stopped) when the
  // stack would pass its limit.
  Value* extend(size_t n) {
    if (stack.size() + n > options_.max_stack) {
      abort("the script stack is full");
      return nullptr;
    }
    return stack.extend(n);
  }
  void execute(Frame& f);
  void execute_nested(Frame& f, bool unsafe);

  // Variables and paths as GetVariable/SetVariable see them.
  Value get_variable(Frame& f, const Name& path);
  void set_variable(Frame& f, const Name& path, const Value& v);
  // The same through the action's cache: a repeated lookup that meets the
  // objects it met before, unchanged, goes straight to the property.
  Value get_variable(Frame& f, Str* name, VarCache& c);
  void set_variable(Frame& f, Str* name, const Value& v, VarCache& c);
  // The property `c` remembers, when it still holds (a plain value).
  Property* cached_variable(Scope* scope, const VarCache& c, Object** holder) {
    if (c.epoch != heap_.collections()) return nullptr;
    int k = 0;
    for (Scope* s = scope; s; s = s->parent) {
      for (Object* o = s->object; o; o = o->proto()) {
        if (o != c.objects[k] || o->props().shape() != c.shapes[k]) return nullptr;
        if (++k == c.count) {
          Property& p = o->props().entries()[c.index];
          if (p.is_accessor()) return nullptr;
          *holder = o;
          return &p;
        }
      }
    }
    return nullptr;
  }
  // A clip named by a slash or dot path from the frame's target, or null.
  Object* resolve_target(Frame& f, std::string_view path);

 private:
  void install_builtins();
  // False when the budget is spent: nothing is run (end_outermost still follows).
  bool begin_outermost();
  void end_outermost();
  Value call_inner(const Value& fn, const Value& self, const Value* args, int argc, Object* home);
  void trace_roots(Tracer& t);
  bool unwind_to_handler(Frame& f);
  bool unwind_for_return(Frame& f);
  void check_blocks(Frame& f);
  // Activations of functions that define no closures die with their call,
  // so they and their scope link are kept for the next call.
  Scope* take_activation(Scope* parent);
  void give_back_activation(Scope* link);
  void learn_variable(Scope* scope, Str* name, VarCache& c, bool for_set);
  void on_watch(Object* obj, Property* p, const Name& name, Value& v);

  Options options_;
  Heap heap_;
  DisplayBridge* bridge_ = nullptr;
  Str* empty_ = nullptr;
  int depth_ = 0;
  int unsafe_depth_ = 0;
  bool next_call_safe_ = false;
  bool throwing_ = false;
  bool aborted_ = false;
  Value thrown_;
  std::chrono::steady_clock::time_point started_;
  ScriptBudget own_budget_;
  ScriptBudget* budget_;
  uint32_t budget_counter_ = 0;
  std::function<double()> clock_;
  std::vector<Timer> timers_;
  int next_timer_ = 1;
  uint32_t random_state_;
  int root_id_ = 0;
  std::vector<Scope*> spare_activations_;
};

// Arguments of a native function, undefined past the end.
inline const Value& arg(const Value* args, int argc, int i) {
  static const Value undefined;
  return i < argc ? args[i] : undefined;
}

}  // namespace brelvin::avm1
