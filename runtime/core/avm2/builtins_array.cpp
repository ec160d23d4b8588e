// Array and Vector.<T>: one dense store of values; vectors add an element
// type, a fixed flag and range checks.
#include <algorithm>
#include <cmath>

#include "builtins.h"

namespace brelvin::avm2 {

namespace {

// otype is the only run-time tag telling this struct from a plain Array, so every cast to
// VectorObj must follow a check for OType::Vector.
struct VectorObj : Array {
  // Blocks changes of length only: push, pop, splice and the like ask fixed_vector first, while
  // sort and reverse reorder a fixed vector freely.
  bool fixed = false;
};

Object* alloc_array(Machine& m, Class*) {
  Array* a = m.alloc<Array>();
  a->otype = OType::Array;
  return a;
}
Object* alloc_vector(Machine& m, Class*) {
  VectorObj* v = m.alloc<VectorObj>();
  v->otype = OType::Vector;
  v->sealed = true;
  return v;
}

// The methods are also public prototype functions, so script can call them on any receiver. The
// tag is checked before the cast; on a mismatch an error is thrown in the machine and null
// returned, and the caller must return at once.
Array* self_array(Machine& m, Value self) {
  if (self.is_object() && (self.o->otype == OType::Array || self.o->otype == OType::Vector))
    return static_cast<Array*>(self.o);
  m.throw_error(ErrorCode::TypeCoercion, {"not an Array"});
  return nullptr;
}

// True means the error has already been thrown, so callers return without touching the items.
// Plain arrays and unfixed vectors give false.
bool fixed_vector(Machine& m, Array* a) {
  if (a->otype == OType::Vector && static_cast<VectorObj*>(a)->fixed) {
    m.throw_error(ErrorCode::FixedVectorLength);
    return true;
  }
  return false;
}

// Values from script pass through here before they enter a store, which keeps each vector element
// in its element type. Arrays take the value unchanged.
Value store(Machine& m, Array* a, Value v) {
  return a->otype == OType::Vector ? m.coerce_to_class(v, a->cls->element) : v;
}

// Turns a script index into an offset from 0 to len, counting negative ones from the end. With len
// 5, -2 gives 3, -9 gives 0 and 9 gives 5; NaN gives 0 and a missing argument gives dflt. The
// result may equal len, so it suits iterators and insert positions but must be tested before it is
// used to read an element.
size_t rel_index(Machine& m, Value v, size_t len, size_t dflt) {
  if (v.is_undefined()) return dflt;
  double d = m.to_number(v);
  if (std::isnan(d)) d = 0;
  d = std::trunc(d);
  if (d < 0) d = std::max(0.0, static_cast<double>(len) + d);
  return static_cast<size_t>(std::min(d, static_cast<double>(len)));
}

Value array_init(Machine& m, Value self, const Value* a, uint32_t n) {
  Array* arr = static_cast<Array*>(self.o);
  // A single number is a length, anything else is the list of elements: Array(3) has three
  // undefined items, Array("3") has one string.
  if (n == 1 && a[0].is_number()) {
    double d = a[0].as_double();
    // NaN fails here too, because it is unequal to its own floor.
    if (d < 0 || d != std::floor(d) || d > 4294967295.0)
      return m.throw_error(ErrorCode::ArrayIndexNotInteger, {m.to_utf8(a[0])});
    // The length is bounded at 16777216 and the bytes are requested from the machine before resize
    // allocates them.
    if (d > (1 << 24)) return m.throw_error(ErrorCode::OutOfMemory);
    if (!m.reserve(static_cast<size_t>(d) * sizeof(Value))) return Value();
    arr->items.resize(static_cast<size_t>(d));
  } else {
    arr->items.assign(a, a + n);
  }
  return Value();
}

// Array(...) without new builds the instance and then runs the same initialiser, so both forms
// read their arguments alike. A failed initialisation yields undefined instead of the half-made
// object.
Value array_call(Machine& m, Value self, const Value* a, uint32_t n) {
  Object* o = m.instantiate(static_cast<Class*>(self.o));
  array_init(m, Value::object(o), a, n);
  return m.thrown() ? Value() : Value::object(o);
}

Value a_length(Machine& m, Value self, const Value*, uint32_t) {
  Array* a = self_array(m, self);
  return a ? Value::uinteger(static_cast<uint32_t>(a->items.size())) : Value();
}
// Shrinking drops items from the end and growing pads. A fixed vector throws even when the new
// length equals the old one.
Value a_set_length(Machine& m, Value self, const Value* args, uint32_t n) {
  Array* a = self_array(m, self);
  if (!a || fixed_vector(m, a)) return Value();
  double d = m.to_number(arg(args, n, 0));
  if (d < 0 || d != std::floor(d) || d > (1 << 26))
    return m.throw_error(ErrorCode::ArrayLengthNotInteger);
  // Vector slots must hold a value of the element type, so new ones get its default; array slots
  // become undefined.
  Value fill = a->otype == OType::Vector ? m.vector_default(a->cls->element) : Value();
  a->items.resize(static_cast<size_t>(d), fill);
  return Value();
}

Value a_push(Machine& m, Value self, const Value* args, uint32_t n) {
  Array* a = self_array(m, self);
  if (!a || fixed_vector(m, a)) return Value();
  for (uint32_t i = 0; i < n; ++i) a->items.push_back(store(m, a, args[i]));
  return Value::uinteger(static_cast<uint32_t>(a->items.size()));
}
Value a_pop(Machine& m, Value self, const Value*, uint32_t) {
  Array* a = self_array(m, self);
  if (!a || fixed_vector(m, a) || a->items.empty()) return Value();
  Value v = a->items.back();
  a->items.pop_back();
  return v;
}
Value a_shift(Machine& m, Value self, const Value*, uint32_t) {
  Array* a = self_array(m, self);
  if (!a || fixed_vector(m, a) || a->items.empty()) return Value();
  Value v = a->items.front();
  a->items.erase(a->items.begin());
  return v;
}
Value a_unshift(Machine& m, Value self, const Value* args, uint32_t n) {
  Array* a = self_array(m, self);
  if (!a || fixed_vector(m, a)) return Value();
  // The arguments are gathered first and inserted as one block, which keeps their order:
  // unshift(1, 2) on [3] gives 1, 2, 3, where inserting one at a time at the front would give 2,
  // 1, 3.
  std::vector<Value> front;
  for (uint32_t i = 0; i < n; ++i) front.push_back(store(m, a, args[i]));
  a->items.insert(a->items.begin(), front.begin(), front.end());
  return Value::uinteger(static_cast<uint32_t>(a->items.size()));
}

// Makes the result object for slice, splice, concat, map and filter. A vector's result has the
// same class and so the same element type; every other receiver gets a plain Array.
Array* same_kind(Machine& m, Array* a) {
  if (a->otype == OType::Vector) return static_cast<Array*>(m.instantiate(a->cls));
  return m.new_array();
}

Value a_slice(Machine& m, Value self, const Value* args, uint32_t n) {
  Array* a = self_array(m, self);
  if (!a) return Value();
  size_t len = a->items.size();
  size_t b = rel_index(m, arg(args, n, 0), len, 0), e = rel_index(m, arg(args, n, 1), len, len);
  Array* out = same_kind(m, a);
  // Offsets that cross give an empty result, and the test keeps a reversed range away from assign.
  // With five items, slice(1, -1) copies offsets 1 to 3, and slice(3, 1) copies none.
  if (b < e) out->items.assign(a->items.begin() + b, a->items.begin() + e);
  return Value::object(out);
}
Value a_splice(Machine& m, Value self, const Value* args, uint32_t n) {
  Array* a = self_array(m, self);
  if (!a) return Value();
  size_t len = a->items.size();
  size_t start = rel_index(m, arg(args, n, 0), len, 0);
  // Without a count argument everything from start onward is removed.
  size_t count = len - start;
  if (n > 1) {
    double d = m.to_number(args[1]);
    // NaN and negative counts remove nothing, and larger ones are cut to what lies after start:
    // with five items and start 3, a count of 10 becomes 2.
    count = std::isnan(d) || d < 0 ? 0 : static_cast<size_t>(std::min(d, static_cast<double>(len - start)));
  }
  Array* out = same_kind(m, a);
  // A fixed vector accepts only a call that neither removes nor inserts.
  if ((count || n > 2) && fixed_vector(m, a)) return Value();
  // The removed items are the return value, so they are copied out before the erase.
  out->items.assign(a->items.begin() + start, a->items.begin() + start + count);
  a->items.erase(a->items.begin() + start, a->items.begin() + start + count);
  std::vector<Value> ins;
  for (uint32_t i = 2; i < n; ++i) ins.push_back(store(m, a, args[i]));
  a->items.insert(a->items.begin() + start, ins.begin(), ins.end());
  return Value::object(out);
}
Value a_concat(Machine& m, Value self, const Value* args, uint32_t n) {
  Array* a = self_array(m, self);
  if (!a) return Value();
  Array* out = same_kind(m, a);
  out->items = a->items;
  for (uint32_t i = 0; i < n; ++i) {
    Value v = args[i];
    // Array and vector arguments are flattened one level only: [1].concat([2, [3]]) gives 1, 2 and
    // the inner array [3]. Each value is coerced to the result's element type.
    if (v.is_object() && (v.o->otype == OType::Array || v.o->otype == OType::Vector)) {
      for (const Value& x : static_cast<Array*>(v.o)->items) out->items.push_back(store(m, out, x));
    } else {
      out->items.push_back(store(m, out, v));
    }
  }
  return Value::object(out);
}
Value a_join(Machine& m, Value self, const Value* args, uint32_t n) {
  Array* a = self_array(m, self);
  if (!a) return Value();
  // n is tested first because a_to_string passes a null args pointer with n as 0.
  std::u16string sep = n && !args[0].is_undefined() ? m.to_string(args[0])->text() : u",";
  auto& joining = m.joins_in_progress;
  // An array that contains itself would recurse without end through to_string. While its join is
  // running, a nested join of the same array returns the empty string, so an array holding 1 and
  // itself joins to "1,".
  if (std::find(joining.begin(), joining.end(), a) != joining.end()) return Value::string(m.n.empty);
  joining.push_back(a);
  std::u16string out;
  std::vector<Value> items = a->items;  // toString of an element may change the array
  for (size_t i = 0; i < items.size() && !m.thrown(); ++i) {
    if (i) out += sep;
    // An Array leaves holes and nulls empty; a Vector writes its nulls.
    if (!items[i].is_nullish() || (a->otype == OType::Vector && items[i].is_null())) out += m.to_string(items[i])->text();
  }
  // Must run before the thrown check: an entry left behind after an error would make every later
  // join of this array return the empty string.
  joining.pop_back();
  if (m.thrown()) return Value();
  return Value::string(m.str(std::move(out)));
}
Value a_to_string(Machine& m, Value self, const Value*, uint32_t) { return a_join(m, self, nullptr, 0); }
Value a_reverse(Machine& m, Value self, const Value*, uint32_t) {
  Array* a = self_array(m, self);
  if (a) std::reverse(a->items.begin(), a->items.end());
  return self;
}
Value a_index_of(Machine& m, Value self, const Value* args, uint32_t n) {
  Array* a = self_array(m, self);
  if (!a) return Value();
  Value x = arg(args, n, 0);
  // A start at or past the end becomes the length, so the loop does not run and -1 is returned.
  // Matching is strict, so the string "1" does not find the number 1.
  size_t from = rel_index(m, arg(args, n, 1), a->items.size(), 0);
  for (size_t i = from; i < a->items.size(); ++i)
    if (m.strict_equals(a->items[i], x)) return Value::integer(static_cast<int32_t>(i));
  return Value::integer(-1);
}
Value a_last_index_of(Machine& m, Value self, const Value* args, uint32_t n) {
  Array* a = self_array(m, self);
  if (!a) return Value();
  Value x = arg(args, n, 0);
  if (a->items.empty()) return Value::integer(-1);
  double from = n > 1 ? m.to_number(args[1]) : static_cast<double>(a->items.size() - 1);
  // Negative starts count from the end and large ones fall back to the last item: with five items,
  // -2 becomes 3 and 9 becomes 4. A start still negative after this, such as -9, finds nothing.
  if (from < 0) from += static_cast<double>(a->items.size());
  if (from >= static_cast<double>(a->items.size())) from = static_cast<double>(a->items.size() - 1);
  // The counter is signed so that it can step below zero and end the loop.
  for (int64_t i = static_cast<int64_t>(from); i >= 0; --i)
    if (m.strict_equals(a->items[static_cast<size_t>(i)], x)) return Value::integer(static_cast<int32_t>(i));
  return Value::integer(-1);
}

// Selects the behaviour of a_iterate; array_methods stores one of these as the native data of each
// method.
enum Iter { kEvery, kSome, kForEach, kMap, kFilter };

// One loop serves five methods. every and some stop at the first deciding answer, so on an empty
// array every is true and some is false; forEach returns undefined.
Value a_iterate(Machine& m, Value self, const Value* args, uint32_t n) {
  Array* a = self_array(m, self);
  if (!a) return Value();
  Value fn = arg(args, n, 0), that = arg(args, n, 1);
  int kind = m.current_native()->native_data;
  Array* out = kind == kMap ? same_kind(m, a) : kind == kFilter ? same_kind(m, a) : nullptr;
  // The size is read again on each turn because the callback may add or remove items.
  for (size_t i = 0; i < a->items.size(); ++i) {
    // Held as a copy, so filter keeps the value that was tested even if the callback overwrites
    // the slot.
    Value v = a->items[i];
    Value cargs[3] = {v, Value::integer(static_cast<int32_t>(i)), self};
    Value r = m.call(fn, that, cargs, 3);
    if (m.thrown()) return Value();
    bool t = m.to_boolean(r);
    if (kind == kEvery && !t) return Value::boolean(false);
    if (kind == kSome && t) return Value::boolean(true);
    if (kind == kMap) out->items.push_back(store(m, out, r));
    // Needs no coercion, since the value comes from a store of the same element type.
    if (kind == kFilter && t) out->items.push_back(v);
  }
  if (kind == kEvery) return Value::boolean(true);
  if (kind == kSome) return Value::boolean(false);
  if (out) return Value::object(out);
  return Value();
}

// Bit values that scripts add together: NUMERIC with DESCENDING is 18.
enum SortFlags { kCaseInsensitive = 1, kDescending = 2, kUniqueSort = 4, kReturnIndexedArray = 8, kNumeric = 16 };

// Merge sort: stable, and safe with comparators that contradict themselves.
template <typename Less>
void merge_sort(std::vector<size_t>& idx, Less less, Machine& m) {
  // Sorts positions, not values. Runs of 1, 2, 4 and so on are merged in pairs into tmp. The right
  // item is taken only when strictly less, so ties keep their order. Whatever less answers, each
  // step copies one index from its own run, so the result stays a permutation.
  std::vector<size_t> tmp(idx.size());
  for (size_t width = 1; width < idx.size() && !m.thrown(); width *= 2) {
    for (size_t lo = 0; lo < idx.size(); lo += 2 * width) {
      // Both bounds are clipped for a short last run: with five items and width 2, the block at 4
      // has mid and hi at 5 and is copied as it is.
      size_t mid = std::min(lo + width, idx.size()), hi = std::min(lo + 2 * width, idx.size());
      size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) tmp[k++] = less(idx[j], idx[i]) ? idx[j++] : idx[i++];
      while (i < mid) tmp[k++] = idx[i++];
      while (j < hi) tmp[k++] = idx[j++];
    }
    idx.swap(tmp);
  }
}

// keys[i] is the sort key of the receiver's item i, so both must have equal length. Only the index
// list is sorted; the receiver is rewritten at the very end, and an error, a unique clash or an
// indexed result leaves its order as it was.
Value sort_items(Machine& m, Value self, std::vector<Value> keys, Value cmp, int flags) {
  Array* a = static_cast<Array*>(self.o);
  std::vector<size_t> idx(keys.size());
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = i;
  std::vector<std::u16string> texts;
  // Each key is converted to text once, up front, instead of at each comparison. texts stays empty
  // for a comparator or a numeric sort, so compare may index it only after ruling out both.
  if (!m.is_callable(cmp) && !(flags & kNumeric)) {
    for (const Value& k : keys) {
      std::u16string t = k.is_undefined() ? u"" : m.to_string(k)->text();
      // Only the letters A to Z are folded; others compare by their code units.
      if (flags & kCaseInsensitive)
        for (char16_t& c : t) if (c >= 'A' && c <= 'Z') c = static_cast<char16_t>(c + 32);
      texts.push_back(std::move(t));
    }
  }
  bool unique_clash = false;
  auto compare = [&](size_t x, size_t y) -> double {
    const Value &a1 = keys[x], &b1 = keys[y];
    // Undefined keys go last and are never handed to the comparator or converted.
    if (a1.is_undefined() || b1.is_undefined()) return a1.is_undefined() ? (b1.is_undefined() ? 0 : 1) : -1;
    if (m.is_callable(cmp)) {
      Value args[2] = {a1, b1};
      Value r = m.call(cmp, Value::null(), args, 2);
      return m.thrown() ? 0 : m.to_number(r);
    }
    if (flags & kNumeric) {
      double p = m.to_number(a1), q = m.to_number(b1);
      return p < q ? -1 : p > q ? 1 : 0;
    }
    return texts[x] < texts[y] ? -1 : texts[x] > texts[y] ? 1 : 0;
  };
  merge_sort(idx, [&](size_t x, size_t y) {
    double c = compare(x, y);
    // Two different positions that compare equal are a duplicate. The flag is recorded for every
    // sort but matters only with UNIQUESORT.
    if (c == 0 && x != y) unique_clash = true;
    if (flags & kDescending) {
      // When just one key is undefined the order is not reversed, so undefined stays last: 3,
      // undefined, 1 sorts descending to 3, 1, undefined.
      if (keys[x].is_undefined() != keys[y].is_undefined()) return c < 0;
      return c > 0;
    }
    return c < 0;
  }, m);
  // Tested before the clash flag, because a throwing comparator counts as 0 and sets that flag as
  // well.
  if (m.thrown()) return Value();
  if ((flags & kUniqueSort) && unique_clash) return Value::integer(0);
  if (flags & kReturnIndexedArray) {
    Array* out = m.new_array();
    for (size_t i : idx) out->items.push_back(Value::integer(static_cast<int32_t>(i)));
    return Value::object(out);
  }
  std::vector<Value> sorted;
  for (size_t i : idx) sorted.push_back(a->items[i]);
  a->items.swap(sorted);
  return self;
}

// Takes a comparator with optional flags, or flags alone. With neither, keys compare as text, so
// 10 comes before 9.
Value a_sort(Machine& m, Value self, const Value* args, uint32_t n) {
  Array* a = self_array(m, self);
  if (!a) return Value();
  Value cmp;
  int flags = 0;
  if (n > 0 && m.is_callable(args[0])) {
    cmp = args[0];
    if (n > 1) flags = m.to_int32(args[1]);
  } else if (n > 0) {
    flags = m.to_int32(args[0]);
  }
  return sort_items(m, self, a->items, cmp, flags);
}

Value a_sort_on(Machine& m, Value self, const Value* args, uint32_t n) {
  Array* a = self_array(m, self);
  if (!a) return Value();
  Value field = arg(args, n, 0);
  if (field.is_object() && field.o->otype == OType::Array) field = static_cast<Array*>(field.o)->items.empty() ? Value() : static_cast<Array*>(field.o)->items[0];
  int flags = n > 1 ? m.to_int32(args[1]) : 0;
  std::vector<Value> keys;
  Str* name = m.intern(m.to_string(field)->text());
  // One key is pushed per item to keep positions matched. Items that are not objects get undefined
  // and therefore sort to the end.
  for (const Value& v : a->items) keys.push_back(v.is_object() ? m.get_property(v, m.public_name(name)) : Value());
  if (m.thrown()) return Value();
  return sort_items(m, self, keys, Value(), flags);
}

Value a_insert_at(Machine& m, Value self, const Value* args, uint32_t n) {
  Array* a = self_array(m, self);
  if (!a || fixed_vector(m, a)) return Value();
  // The position is clamped, not range-checked, for vectors as well: with three items, -1 inserts
  // before the last and 10 appends.
  size_t i = rel_index(m, arg(args, n, 0), a->items.size(), 0);
  a->items.insert(a->items.begin() + i, store(m, a, arg(args, n, 1)));
  return Value();
}
Value a_remove_at(Machine& m, Value self, const Value* args, uint32_t n) {
  Array* a = self_array(m, self);
  if (!a || fixed_vector(m, a)) return Value();
  size_t len = a->items.size();
  double d = m.to_number(arg(args, n, 0));
  if (d < 0) d += static_cast<double>(len);
  // Written as a negated range test so that NaN is refused too. With three items, -1 has become 2
  // by now, while -4 is still -1 and fails: a vector throws, an array returns undefined.
  if (!(d >= 0 && d < len)) {
    if (a->otype == OType::Vector) return m.throw_error(ErrorCode::IndexOutOfRange);
    return Value();
  }
  Value v = a->items[static_cast<size_t>(d)];
  a->items.erase(a->items.begin() + static_cast<long>(d));
  return v;
}

// --- Vector ---

Value vector_init(Machine& m, Value self, const Value* a, uint32_t n) {
  VectorObj* v = static_cast<VectorObj*>(self.o);
  uint32_t len = n ? m.to_uint32(a[0]) : 0;
  // Also catches negative lengths, since -1 converts to 4294967295.
  if (len > (1u << 26)) return m.throw_error(ErrorCode::OutOfMemory);
  if (!m.reserve(size_t(len) * sizeof(Value))) return Value();
  Value fill = m.vector_default(v->cls->element);
  v->items.assign(len, fill);
  v->fixed = n > 1 && m.to_boolean(a[1]);
  return Value();
}
// Conversion by calling the class, as in Vector.<int>(source): it fills a new vector with the
// source's items, each coerced to the element type, and leaves the source unchanged.
Value vector_call(Machine& m, Value self, const Value* a, uint32_t n) {
  Class* c = static_cast<Class*>(self.o);
  Value src = arg(a, n, 0);
  if (!src.is_object() || (src.o->otype != OType::Array && src.o->otype != OType::Vector))
    return m.throw_error(ErrorCode::TypeCoercion, {"cannot convert to Vector"});
  Array* out = static_cast<Array*>(m.instantiate(c));
  for (const Value& x : static_cast<Array*>(src.o)->items) out->items.push_back(m.coerce_to_class(x, c->element));
  return Value::object(out);
}
Value vector_fixed(Machine& m, Value self, const Value*, uint32_t) {
  Array* a = self_array(m, self);
  return Value::boolean(a && a->otype == OType::Vector && static_cast<VectorObj*>(a)->fixed);
}
Value vector_set_fixed(Machine& m, Value self, const Value* args, uint32_t n) {
  Array* a = self_array(m, self);
  // A receiver that is a plain Array is ignored without an error.
  if (a && a->otype == OType::Vector) static_cast<VectorObj*>(a)->fixed = m.to_boolean(arg(args, n, 0));
  return Value();
}

// Both keep their methods as AS3 traits plus public prototype functions.
void array_methods(Machine& m, Class* c, bool vector) {
  auto add = [&](const char* name, NativeFn fn, int32_t data = 0) { m.proto_method(c, name, fn, data); };
  m.accessor(c, "length", a_length, a_set_length);
  add("push", a_push);
  add("pop", a_pop);
  add("shift", a_shift);
  add("unshift", a_unshift);
  add("slice", a_slice);
  add("splice", a_splice);
  add("concat", a_concat);
  add("join", a_join);
  add("reverse", a_reverse);
  add("indexOf", a_index_of);
  add("lastIndexOf", a_last_index_of);
  add("every", a_iterate, kEvery);
  add("some", a_iterate, kSome);
  add("forEach", a_iterate, kForEach);
  add("map", a_iterate, kMap);
  add("filter", a_iterate, kFilter);
  add("sort", a_sort);
  add("insertAt", a_insert_at);
  add("removeAt", a_remove_at);
  add("toString", a_to_string);
  add("toLocaleString", a_to_string);
  // sortOn is the one method that vectors do not get.
  if (!vector) add("sortOn", a_sort_on);
}

}  // namespace

// Looks up Object, Int, Uint and Number, so those classes must be registered before this runs.
void install_array(Machine& m) {
  Class* object = m.builtin(Builtin::Object);
  Class* array = m.define_class("", "Array", object, alloc_array);
  register_builtin(m, array, Builtin::Array);
  array->native_init = array_init;
  array->call_fn = array_call;
  array_methods(m, array, false);
  const std::pair<const char*, int> flags[] = {{"CASEINSENSITIVE", kCaseInsensitive}, {"DESCENDING", kDescending},
                                               {"UNIQUESORT", kUniqueSort}, {"RETURNINDEXEDARRAY", kReturnIndexedArray},
                                               {"NUMERIC", kNumeric}};
  for (auto& [name, v] : flags) m.static_const(array, name, Value::integer(v));

  Class* vector = m.define_class("__AS3__.vec", "Vector", object, alloc_vector);
  register_builtin(m, vector, Builtin::Vector);
  vector->native_init = vector_init;
  vector->call_fn = vector_call;
  vector->dynamic_instances = false;
  array_methods(m, vector, true);
  m.accessor(vector, "fixed", vector_fixed, vector_set_fixed);
  // The compiler names the specialised vectors directly.
  const char* names[] = {"Vector$int", "Vector$uint", "Vector$double", "Vector$object"};
  // Paired with names by position, so both lists and the loop bound must change together.
  // Vector$object has no element class and passes null.
  Class* elements[] = {m.builtin(Builtin::Int), m.builtin(Builtin::Uint), m.builtin(Builtin::Number), nullptr};
  for (int i = 0; i < 4; ++i) {
    Class* c = m.apply_type(vector, elements[i]);
    m.global_const("__AS3__.vec", names[i], Value::object(c));
  }
}

}  // namespace brelvin::avm2
