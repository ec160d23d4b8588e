// Array.
#include <algorithm>
#include <cmath>

#include "avm1/builtins.h"

namespace brelvin::avm1 {

namespace {

// Array.sort option bits.
enum : int { kCaseInsensitive = 1, kDescending = 2, kUniqueSort = 4, kReturnIndexedArray = 8, kNumeric = 16 };

Array* self_array(const Value& self) { return as_array(self); }

Value make(Machine& m, std::vector<Value> items) {
  Array* a = m.new_array();
  a->items = std::move(items);
  return Value::object(a);
}

// A single number is a length, not an element: 3 gives three default values, while -1, 2.5 or a
// number above kMaxDenseArray gives an empty array. Any other argument list becomes the elements,
// so the string "3" gives one element.
Value array_construct(Machine& m, Value, const Value* args, int argc) {
  Array* a = m.new_array();
  if (argc == 1 && args[0].is_number()) {
    double n = args[0].n;
    if (n >= 0 && n <= double(kMaxDenseArray) && n == std::floor(n)) a->items.resize(size_t(n));
  } else {
    a->items.assign(args, args + argc);
  }
  return Value::object(a);
}

// An index argument: negative counts from the end, clamped to 0..len.
size_t clamp_index(Machine& m, const Value& v, size_t len, size_t dflt) {
  if (v.is_undefined()) return dflt;
  double n = m.to_number(v);
  if (std::isnan(n)) return 0;
  n = std::trunc(n);
  // With len 5, -2 becomes 3 and -9 becomes 0; the minimum below turns 9 into 5. The result may
  // equal len, so it is a position between elements and not always a readable index.
  if (n < 0) n = std::max(0.0, double(len) + n);
  return size_t(std::min(n, double(len)));
}

std::string join(Machine& m, Array* a, std::string_view sep) {
  auto& joining = m.joins_in_progress;
  // An array already being joined further up the call chain yields an empty string, which ends the
  // recursion when an array contains itself: a = [1, a] joins to "1,". The list lives on the
  // machine because the nested join arrives through to_string.
  if (std::find(joining.begin(), joining.end(), a) != joining.end()) return "";
  joining.push_back(a);
  std::string out;
  // The size is read again on each pass because converting an element may run script that shortens
  // the array.
  for (size_t i = 0; i < a->items.size() && !m.aborted(); ++i) {
    if (i) out += sep;
    Value v = a->items[i];  // a copy: toString of an element may change the array
    if (!v.is_nullish()) out += m.to_string(v);
    else if (v.is_null()) out += "null";
    else if (m.version() >= 7) out += "undefined";
  }
  joining.pop_back();
  return out;
}

Value array_join(Machine& m, Value self, const Value* args, int argc) {
  Array* a = self_array(self);
  if (!a) return m.text("");
  std::string sep = argc > 0 && !args[0].is_undefined() ? m.to_string(args[0]) : ",";
  return m.text(join(m, a, sep));
}

Value array_to_string(Machine& m, Value self, const Value*, int) {
  Array* a = self_array(self);
  return m.text(a ? join(m, a, ",") : "");
}

Value array_push(Machine& m, Value self, const Value* args, int argc) {
  Array* a = self_array(self);
  if (!a) return Value();
  // All or nothing: if the arguments together would pass kMaxDenseArray, none is added and the
  // unchanged length is returned.
  if (a->items.size() + size_t(argc) <= kMaxDenseArray) a->items.insert(a->items.end(), args, args + argc);
  m.heap().note_allocation(sizeof(Value) * size_t(argc));
  return Value::number(double(a->items.size()));
}

Value array_pop(Machine&, Value self, const Value*, int) {
  Array* a = self_array(self);
  if (!a || a->items.empty()) return Value();
  Value v = a->items.back();
  a->items.pop_back();
  return v;
}

Value array_shift(Machine&, Value self, const Value*, int) {
  Array* a = self_array(self);
  if (!a || a->items.empty()) return Value();
  Value v = a->items.front();
  a->items.erase(a->items.begin());
  return v;
}

Value array_unshift(Machine&, Value self, const Value* args, int argc) {
  Array* a = self_array(self);
  if (!a) return Value();
  // The arguments go in as one block and keep their order, so unshift(1, 2) on [3] gives [1, 2,
  // 3]. The size limit works as in array_push.
  if (a->items.size() + size_t(argc) <= kMaxDenseArray) a->items.insert(a->items.begin(), args, args + argc);
  return Value::number(double(a->items.size()));
}

Value array_slice(Machine& m, Value self, const Value* args, int argc) {
  Array* a = self_array(self);
  if (!a) return make(m, {});
  size_t len = a->items.size();
  size_t from = clamp_index(m, arg(args, argc, 0), len, 0);
  size_t to = clamp_index(m, arg(args, argc, 1), len, len);
  // Keeps the iterator range valid when the end lies before the start: slice(3, 1) becomes 3 to 3
  // and returns an empty array. With five elements, slice(-2) takes 3 to 5, since a missing end
  // defaults to len.
  if (to < from) to = from;
  return make(m, std::vector<Value>(a->items.begin() + long(from), a->items.begin() + long(to)));
}

Value array_splice(Machine& m, Value self, const Value* args, int argc) {
  Array* a = self_array(self);
  if (!a || argc < 1) return Value();
  size_t len = a->items.size();
  size_t from = clamp_index(m, args[0], len, 0);
  // Without a count argument everything from the start position to the end is removed. A given
  // count is cut to what remains, and a negative or NaN count removes nothing.
  size_t count = len - from;
  if (argc > 1) {
    double n = m.to_number(args[1]);
    count = std::isnan(n) || n < 0 ? 0 : size_t(std::min(n, double(len - from)));
  }
  // Copied out before the erase, as these elements are the return value. On [a, b, c, d],
  // splice(1, 2, x) returns [b, c] and leaves [a, x, d].
  std::vector<Value> removed(a->items.begin() + long(from), a->items.begin() + long(from + count));
  a->items.erase(a->items.begin() + long(from), a->items.begin() + long(from + count));
  if (argc > 2) a->items.insert(a->items.begin() + long(from), args + 2, args + argc);
  return make(m, std::move(removed));
}

Value array_reverse(Machine&, Value self, const Value*, int) {
  Array* a = self_array(self);
  if (a) std::reverse(a->items.begin(), a->items.end());
  return self;
}

Value array_concat(Machine& m, Value self, const Value* args, int argc) {
  Array* a = self_array(self);
  // Works on a copy, so the receiver stays unchanged. Array arguments are opened one level only:
  // [1].concat([2, [3]]) gives [1, 2, [3]].
  std::vector<Value> out = a ? a->items : std::vector<Value>{};
  for (int i = 0; i < argc; ++i) {
    if (Array* b = as_array(args[i])) out.insert(out.end(), b->items.begin(), b->items.end());
    else out.push_back(args[i]);
  }
  return make(m, std::move(out));
}

// Compares two elements under the sort options or a script comparator;
// negative, zero or positive.
struct SortOrder {
  Machine& m;
  Value comparator;
  int options;
  int compare(const Value& x, const Value& y) const {
    // A script comparator decides alone: the numeric, case and descending options below are not
    // consulted. A NaN answer counts as equal.
    if (is_function(comparator)) {
      Value args[2] = {x, y};
      double r = m.to_number(m.call(comparator, Value(), args, 2));
      return std::isnan(r) ? 0 : r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    int c;
    if (options & kNumeric) {
      double a = m.to_number(x), b = m.to_number(y);
      // NaN is neither less nor greater than any number, so it compares equal to everything and
      // also counts as a duplicate for kUniqueSort.
      c = a < b ? -1 : a > b ? 1 : 0;
    } else {
      std::string a = m.to_string(x), b = m.to_string(y);
      if (options & kCaseInsensitive) {
        for (char& ch : a) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        for (char& ch : b) ch = char(std::tolower(static_cast<unsigned char>(ch)));
      }
      // Strings compare byte by byte, so without kNumeric "10" sorts before "9".
      c = a < b ? -1 : a > b ? 1 : 0;
    }
    return options & kDescending ? -c : c;
  }
};

// Sorts positions rather than elements: keys[i] is what element i is compared by, which lets
// array_sort pass the elements themselves and array_sort_on a field of each. The keys must be in
// the same order as a->items.
Value sort_items(Machine& m, Array* a, std::vector<Value> keys, const SortOrder& order) {
  std::vector<size_t> idx(keys.size());
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = i;
  bool duplicate = false;
  // A stable merge sort: a comparator that is not a proper order must not
  // make the sort read outside the array, as std::sort may.
  std::stable_sort(idx.begin(), idx.end(), [&](size_t i, size_t j) {
    // Once the script is aborted or has thrown, every pair is reported as not less, so the sort
    // runs to its end without calling more script.
    if (m.aborted() || m.throwing()) return false;
    int c = order.compare(keys[i], keys[j]);
    if (c == 0) duplicate = true;
    return c < 0;
  });
  // Tested before anything is stored, so a failed unique sort returns 0 and leaves the array as it
  // was. It also takes precedence over kReturnIndexedArray.
  if ((order.options & kUniqueSort) && duplicate) return Value::number(0);
  // Returns the original positions in sorted order and does not reorder the array: [30, 10, 20]
  // sorted numerically gives [1, 2, 0].
  if (order.options & kReturnIndexedArray) {
    std::vector<Value> out;
    for (size_t i : idx) out.push_back(Value::number(double(i)));
    return make(m, std::move(out));
  }
  std::vector<Value> sorted;
  for (size_t i : idx) sorted.push_back(a->items[i]);
  a->items = std::move(sorted);
  return Value::object(a);
}

Value array_sort(Machine& m, Value self, const Value* args, int argc) {
  Array* a = self_array(self);
  if (!a) return Value();
  Value comparator;
  int options = 0;
  int next = 0;
  // A leading function moves the options to the second argument; otherwise the first argument is
  // read as the options, so both sort(f, 4) and sort(16) work.
  if (argc > 0 && is_function(args[0])) comparator = args[next++];
  if (next < argc) options = m.to_int(args[next]);
  return sort_items(m, a, a->items, SortOrder{m, comparator, options});
}

Value array_sort_on(Machine& m, Value self, const Value* args, int argc) {
  Array* a = self_array(self);
  if (!a || argc < 1) return Value();
  Str* field = m.to_str(args[0]);
  int options = argc > 1 ? m.to_int(args[1]) : 0;
  std::vector<Value> keys;
  // Each field is read once, before any comparison. An element that is not an object gets a
  // default value as its key, which keeps keys and items in step.
  for (Value& v : a->items) keys.push_back(v.is_object() ? m.get(v.o, field->view()) : Value());
  return sort_items(m, a, std::move(keys), SortOrder{m, Value(), options});
}

}  // namespace

void install_array(Machine& m) {
  Object* ap = m.protos.array;
  // The same function serves the plain call and the construct call, so Array(3) and new Array(3)
  // build their result alike.
  Function* array = define_class(m, m.global, "Array", array_construct, array_construct, ap);
  m.define(array, "CASEINSENSITIVE", Value::number(kCaseInsensitive), kDontEnum);
  m.define(array, "DESCENDING", Value::number(kDescending), kDontEnum);
  m.define(array, "UNIQUESORT", Value::number(kUniqueSort), kDontEnum);
  m.define(array, "RETURNINDEXEDARRAY", Value::number(kReturnIndexedArray), kDontEnum);
  m.define(array, "NUMERIC", Value::number(kNumeric), kDontEnum);
  m.define_native(ap, "join", array_join);
  m.define_native(ap, "toString", array_to_string);
  m.define_native(ap, "push", array_push);
  m.define_native(ap, "pop", array_pop);
  m.define_native(ap, "shift", array_shift);
  m.define_native(ap, "unshift", array_unshift);
  m.define_native(ap, "slice", array_slice);
  m.define_native(ap, "splice", array_splice);
  m.define_native(ap, "reverse", array_reverse);
  m.define_native(ap, "concat", array_concat);
  m.define_native(ap, "sort", array_sort);
  m.define_native(ap, "sortOn", array_sort_on);
}

}  // namespace brelvin::avm1
