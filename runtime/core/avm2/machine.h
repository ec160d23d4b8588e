// The second-generation script machine: one per movie. It owns the script
// heap, the loaded ABC blocks and the built-in classes; the player hands it
// ABC blocks and events, and it reaches the display list through the classes
// under flash/.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/bytes.h"
#include "base/numeric.h"
#include "base/memory_budget.h"
#include "base/script_budget.h"
#include "errors.h"
#include "object.h"

namespace brelvin::avm2 {

struct Options {
  // Without a shared budget: a script running longer than this is stopped
  // with an uncatchable error; the movie goes on.
  double script_time_budget_ms = 5000;
  // The stage's budget for each frame; once spent the machine runs nothing
  // more. Null: every call from the host is timed on its own.
  ScriptBudget* budget = nullptr;
  // What the movie may hold; null: no cap.
  MemoryBudget* memory = nullptr;
  size_t max_stack = 1u << 18;  // values on the machine's one operand stack
  int max_call_depth = 200;     // bounded by the native stack of the wasm build
  std::function<void(std::string_view)> on_trace;
  std::function<void(std::string_view)> on_error;
  // Console notes that are not script errors (a member not supported yet).
  std::function<void(std::string_view)> on_warning;
  uint32_t random_seed = 0x2545F491;
};

enum class Builtin : int {
  None, Object, Class, Function, Namespace, QName, Array, String, Number, Int, Uint, Boolean,
  Error, Date, RegExp, Vector, Dictionary, ByteArray, Xml, XmlList,
};

class Machine {
 public:
  explicit Machine(Options options = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Options& options() { return options_; }

  // Loads and runs an ABC block: the last script runs at once (unless the
  // block is lazy), the others when something first needs one of their
  // names. False with a message in `error` when the block is malformed or
  // its entry script throws.
  bool load_abc(const uint8_t* data, size_t size, std::string& error, bool lazy = false);
  // Whether the last block that failed to load was refused as malformed
  // (rather than loaded with an entry script that threw).
  bool last_load_refused() const { return last_load_refused_; }
  // A class by its dotted name ("flash.display.MovieClip", "Main"), or null.
  Class* find_class(std::string_view dotted);
  // Calls with a fresh time budget, reporting an uncaught error to on_error.
  Value call_from_host(Value fn, Value self, const Value* args, uint32_t argc);
  Value construct_from_host(Class* cls, const Value* args, uint32_t argc);
  // For long built-ins and the regular-expression engine: true, with the
  // uncatchable timeout pending, once the time is spent.
  bool check_budget();
  // Collects unreachable script objects (between frames: at once; inside a
  // script it waits for the next safe point).
  void collect();
  // Between frames: collects once the heap has grown enough since the last
  // collection to be worth a walk.
  void collect_if_grown();
  size_t heap_objects() const { return heap_count_; }

  // --- errors: a thrown script value travels as a pending exception ---
  bool thrown() const { return thrown_; }
  Value take_exception() { thrown_ = false; Value e = exception_; exception_ = Value(); return e; }
  Value throw_value(Value v);
  // Throws a new instance of a built-in error class ("TypeError" …).
  Value throw_error(const char* cls, const std::string& message, int code = 0);
  // Throws one of errors.def, the details filling its text's %s marks.
  Value throw_error(ErrorCode error, std::initializer_list<std::string_view> details = {});
  std::string error_text(Value e);
  void report(Value e);
  // Passes a message to on_warning the first time this machine sees it.
  void warn_once(const std::string& message);

  // --- heap ---
  // Past the memory cap the object is still made (callers use it at once)
  // and Error #1000 is left pending for the script's next check.
  template <typename T, typename... Args>
  T* alloc(Args&&... args) {
    T* p = new T(std::forward<Args>(args)...);
    p->gc_next = heap_;
    heap_ = p;
    ++heap_count_;
    if (heap_count_ >= script_collect_at_) collection_due_ = true;
    if (options_.memory) {
      size_t used = options_.memory->used();
      if (used > collect_at_bytes_) collection_due_ = true;
      if (used > memory_limit_) out_of_memory();
    }
    return p;
  }
  // Before an allocation of `bytes` that a script sized (pixels, lengths,
  // long strings): false, with Error #1000 pending, when it would pass the cap.
  bool reserve(size_t bytes) {
    if (!options_.memory) return true;
    size_t used = options_.memory->used();
    if (bytes <= memory_limit_ && used <= memory_limit_ - bytes) return true;
    return out_of_memory();
  }
  Str* str(std::u16string s);
  Str* str(std::string_view utf8);
  // a + b, without copying either when the result is long.
  Str* concat(Str* a, Str* b);
  Str* intern(const std::u16string& s);
  Str* intern(std::string_view ascii);
  Namespace* ns(uint8_t kind, Str* uri);
  Namespace* public_ns() { return public_ns_; }
  Object* new_object();
  Array* new_array(size_t n = 0);
  Object* instantiate(Class* cls);  // allocated, slots set, not constructed
  void mark(Gc* g) {
    if (g && !g->gc_mark) {
      if (g->gc_dead) collected_object_reached();
      g->gc_mark = true;
      gray_.push_back(g);
    }
  }
  void mark(const Value& v) {
    if (v.kind == Kind::String) mark(v.s);
    else if (v.kind == Kind::Object) mark(v.o);
  }
  void add_root(Gc* g) { pinned_.push_back(g); }
  // The next script call may collect inside it: whoever makes it keeps
  // everything it still needs rooted (extra_roots, an ExtraRoots scope). Calls
  // not marked so leave the collector off until they return, since native
  // code up the C++ stack may hold objects in locals.
  void allow_collection_in_next_call() { next_call_may_collect_ = true; }
  // Collections run inside scripts so far (loop back edges and calls).
  size_t collections_in_scripts() const { return collections_in_scripts_; }

  // --- conversions and operators (ECMAScript's, as AS3 keeps them) ---
  double to_number(Value v);
  int32_t to_int32(Value v);
  uint32_t to_uint32(Value v);
  bool to_boolean(Value v);
  Str* to_string(Value v);
  std::u16string to_ustring(Value v) { Str* s = to_string(v); return s ? s->text() : u"null"; }
  std::string to_utf8(Value v) { return utf16_to_utf8(to_ustring(v)); }
  Value to_primitive(Value v, bool prefer_string);
  Value coerce(Value v, uint8_t type);
  Str* type_of(Value v);
  bool equals(Value a, Value b);
  bool strict_equals(Value a, Value b);
  // a < b: 1 true, 0 false, -1 undefined (NaN involved)
  int less_than(Value a, Value b);
  Value add(Value a, Value b);
  Str* number_to_string(double d, int radix = 10);

  // --- properties ---
  Value get_property(Value obj, const Name& n);
  void set_property(Value obj, const Name& n, Value v, bool init = false);
  bool has_property(Value obj, const Name& n);
  bool delete_property(Value obj, const Name& n);
  Value call_property(Value obj, const Name& n, const Value* args, uint32_t argc);
  Value construct_property(Value obj, const Name& n, const Value* args, uint32_t argc);
  Value get_public(Value obj, std::string_view name);
  void set_public(Value obj, std::string_view name, Value v);
  Value call_public(Value obj, std::string_view name, const Value* args, uint32_t argc);
  Name public_name(Str* local);
  // The receiver's traits and class for a value (primitives use their class).
  Class* class_of(Value v);
  Traits* traits_of(Value v);
  // for-in: next index after i (0 = done), and the name / value at i.
  uint32_t next_index(Value obj, uint32_t i);
  Value name_at(Value obj, uint32_t i);
  Value value_at(Value obj, uint32_t i);

  // --- calls ---
  Value call(Value fn, Value self, const Value* args, uint32_t argc);
  Value construct(Value cls, const Value* args, uint32_t argc);
  Value invoke(Method* m, Scope* scope, Value self, const Value* args, uint32_t argc, Function* callee = nullptr);
  Function* new_function(Method* m, Scope* scope);
  Function* bind_method(Method* m, Value self);
  Function* native_function(NativeFn fn, const char* name, int32_t data = 0);
  bool is_callable(Value v) const { return v.is_object() && v.o->otype == OType::Function; }

  // --- types ---
  bool is_type(Value v, Class* c);
  bool is_subclass(Class* c, Class* base);
  Value as_type(Value v, Class* c) { return is_type(v, c) ? v : Value::null(); }
  Value coerce_to_class(Value v, Class* c);
  Class* apply_type(Class* generic, Class* param);
  // What a new slot of a Vector of this element type holds: 0, false or null.
  Value vector_default(Class* element);
  bool is_numeric_vector_element(Class* element) const;
  Str* qualified_class_name(Value v);

  // --- built-in registration ---
  Class* define_class(std::string_view package, std::string_view name, Class* base,
                      Object* (*alloc)(Machine&, Class*) = nullptr);
  Method* native_method(NativeFn fn, std::string_view name, int32_t data = 0);
  // Public instance traits (flash.* API) and AS3 builtins (an AS3 trait plus
  // a public prototype function, as the core classes have them).
  void method(Class* c, std::string_view name, NativeFn fn, int32_t data = 0);
  void proto_method(Class* c, std::string_view name, NativeFn fn, int32_t data = 0);
  void accessor(Class* c, std::string_view name, NativeFn get, NativeFn set, int32_t data = 0);
  void static_method(Class* c, std::string_view name, NativeFn fn, int32_t data = 0);
  void static_accessor(Class* c, std::string_view name, NativeFn get, NativeFn set, int32_t data = 0);
  void static_const(Class* c, std::string_view name, Value v);
  uint32_t instance_slot(Class* c, std::string_view name, Value init, uint8_t type = kTypeAny);
  // The native running now (natives serving several names read its data).
  Method* current_native() const { return current_native_; }
  // Arrays whose join is under way: one met again inside its own join (an
  // array that holds itself) is written as empty text.
  std::vector<const Object*> joins_in_progress;
  void global_function(std::string_view package, std::string_view name, NativeFn fn, int32_t data = 0);
  void global_const(std::string_view package, std::string_view name, Value v);

  Class* builtin(Builtin b) const { return builtins_[static_cast<int>(b)]; }
  void set_builtin(Builtin b, Class* c) {
    builtins_[static_cast<int>(b)] = c;
    c->builtin = static_cast<int>(b);
  }
  Object* global_object() { return builtin_global_; }
  double now_ms() const;
  uint32_t random_u32();

  // The script methods running, innermost first, one "\tat Class/method()"
  // line each (Error.getStackTrace).
  std::string stack_trace() const;
  // Called by the timer natives; the host drives them from end_of_frame.
  struct Timer {
    uint32_t id;
    double due, interval;
    bool repeat;
    Value fn;
    std::vector<Value> args;
  };
  uint32_t add_timer(double delay, bool repeat, Value fn, std::vector<Value> args);
  void clear_timer(uint32_t id);
  void run_timers(double now);
  void set_clock(std::function<double()> clock) { clock_ = std::move(clock); }

  // Roots beyond the machine's own: values natives and the host hold for a
  // while, and the embedding's (display objects on the list), marked through
  // mark() at every collection.
  std::vector<Value> extra_roots;
  std::function<void()> trace_embedding;
  // The embedding's object for the display classes (a DisplayHost), or null.
  void* embedder = nullptr;
  // The bytes a movie embeds for a class (DefineBinaryData bound to a
  // ByteArray subclass), or an empty span; set by the embedding.
  std::function<ByteSpan(Class*)> embedded_bytes;

 private:
  friend void install_builtins(Machine&);
  Value run(Method* m, Scope* scope, Value self, const Value* args, uint32_t argc, Function* callee);
  Class* new_class(Unit& unit, uint32_t index, Class* base, Scope* scope);
  void build_traits(Unit& unit, const std::vector<Trait>& traits, Traits& out, Class* owner, bool is_class_traits);
  Object* script_global(Unit& unit, uint32_t script);
  bool run_script(Unit& unit, uint32_t script);
  // Scope chain search and the global lookup behind findprop and getlex.
  Value find_property(Scope* outer, const Value* locals, const uint8_t* with, size_t count, const Name& n,
                      bool strict);
  Value find_global(const Name& n);
  Name make_name(Unit& unit, uint32_t mn, Value* rt_name, Value* rt_ns);
  Class* resolve_class(Unit& unit, uint32_t mn);
  Value default_value(Unit& unit, uint8_t kind, uint32_t index);
  uint8_t type_code(Unit& unit, uint32_t mn);
  const Binding* lookup(Value obj, const Name& n, Traits** where);
  Value get_binding(Value obj, const Binding& b);
  void trace_roots();
  // At loop back edges and calls: collects when due and nothing up the C++
  // stack holds unrooted objects.
  void safe_point() {
    if (collection_due_ && unsafe_calls_ == 0) collect_at_safe_point();
  }
  void collect_at_safe_point();
  void collect_now();
  [[noreturn]] void collected_object_reached();
  std::vector<Gc*> graveyard_;  // stress mode
  bool take_call_permission() {
    bool p = next_call_may_collect_;
    next_call_may_collect_ = false;
    return p;
  }
  // The cap is met: raises Error #1000 (once per pending error); false.
  bool out_of_memory();
  // A call from the host begins (false: the budget is spent, run nothing) and ends.
  bool enter_from_host();
  void leave_to_host();

  Options options_;
  Gc* heap_ = nullptr;
  size_t heap_count_ = 0;
  static constexpr size_t kFlatConcatLimit = 64;  // characters
  static constexpr size_t kMaxStringLength = size_t(1) << 29;
  static constexpr size_t kMinCollectHeap = 10000;  // objects; below this a walk costs little anyway
  size_t collect_at_ = kMinCollectHeap;
  // Inside scripts a walk waits for more: the program's own classes, names
  // and strings are walked by every collection, and a script allocating
  // steadily would pay for them again every few thousand objects.
  static constexpr size_t kMinScriptCollectHeap = 200000;
  size_t script_collect_at_ = kMinScriptCollectHeap;
  std::vector<Gc*> gray_;
  bool collection_due_ = false;
  size_t collect_at_bytes_ = kMinCollectBytes;
  static constexpr size_t kMinCollectBytes = size_t(64) << 20;
  // Stress mode (BRELVIN_GC_STRESS=N): every Nth safe point collects.
  uint32_t stress_every_ = 0;
  uint32_t stress_count_ = 0;
  size_t collections_in_scripts_ = 0;
  bool next_call_may_collect_ = false;
  int unsafe_calls_ = 0;        // script calls whose C++ caller holds unrooted values
  std::vector<Gc*> frame_roots_;  // each running frame's scope chain and callee
  size_t stack_high_ = 0;       // the highest stack top since the last collection
  std::vector<Gc*> pinned_;
  std::unordered_map<std::u16string, Str*> interned_;
  std::unordered_map<std::u16string, Namespace*> namespaces_;
  std::vector<std::unique_ptr<Namespace>> ns_store_;
  std::vector<std::unique_ptr<Unit>> units_;
  std::vector<std::unique_ptr<Method>> natives_;
  // name -> (namespace, the global object whose trait it is, unit, script)
  struct GlobalEntry {
    Namespace* ns;
    Object* global;
    Unit* unit;
    uint32_t script;
  };
  std::unordered_map<Str*, std::vector<GlobalEntry>> globals_;
  Class* builtins_[32] = {};
  Object* builtin_global_ = nullptr;
  std::unique_ptr<Traits> builtin_traits_ = std::make_unique<Traits>();
  Namespace* public_ns_ = nullptr;
  Namespace* as3_ns_ = nullptr;

  bool thrown_ = false;
  bool last_load_refused_ = false;
  bool terminating_ = false;
  Value exception_;
  // The cap, or above it while a raised Error #1000 is being handled.
  size_t memory_limit_ = SIZE_MAX;
  bool raising_out_of_memory_ = false;
  int depth_ = 0;
  std::vector<const Method*> frames_;  // the script methods running, outermost first
  std::vector<Value> stack_;  // operand stacks, locals and scopes of every running frame
  std::vector<uint8_t> with_;
  size_t sp_ = 0;
  ScriptBudget own_budget_;
  ScriptBudget* budget_;
  int host_entries_ = 0;
  uint32_t budget_tick_ = 0;
  uint32_t rng_;
  Method* current_native_ = nullptr;
  std::vector<Timer> timers_;
  std::unordered_set<std::string> warned_;
  uint32_t next_timer_ = 1;
  std::function<double()> clock_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();

 public:
  // Interned names the machine uses often.
  struct Names {
    Str *length, *prototype, *constructor, *toString, *valueOf, *message, *name, *empty, *undefined, *null_,
        *true_, *false_, *object, *function, *number, *string, *boolean, *xml, *NaN, *errorID;
  } n{};
};

// Keeps values rooted for a native's duration (listeners it is about to
// call, a path it walks), so the scripts it calls may collect.
class ExtraRoots {
 public:
  explicit ExtraRoots(Machine& m) : m_(m), size_(m.extra_roots.size()) {}
  ~ExtraRoots() { m_.extra_roots.resize(size_); }
  void add(Value v) { m_.extra_roots.push_back(v); }
  ExtraRoots(const ExtraRoots&) = delete;
  ExtraRoots& operator=(const ExtraRoots&) = delete;

 private:
  Machine& m_;
  size_t size_;
};

// Argument helpers for natives.
inline Value arg(const Value* args, uint32_t argc, uint32_t i) { return i < argc ? args[i] : Value(); }

}  // namespace brelvin::avm2
