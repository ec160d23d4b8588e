// Date, JSON, Dictionary, ByteArray, timers and the flash.utils functions.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "amf3.h"
#include "builtins.h"

namespace brelvin::avm2 {

namespace {

// --- Date (local time is UTC: the runtime has no time zone of its own) ---

struct DateObj : Object {
  // Milliseconds since 1 January 1970, UTC. NaN marks an invalid date, which is also the state
  // between allocation and date_init.
  double t = NAN;
};

Object* alloc_date(Machine& m, Class*) {
  DateObj* d = m.alloc<DateObj>();
  d->otype = OType::Date;
  return d;
}

constexpr double kMsPerDay = 86400000.0;

// Counts days from 1 January 1970 in the Gregorian calendar, negative before it. The year is taken
// to start in March, so a leap day falls at its very end and month lengths follow one formula.
int64_t days_from_civil(int64_t y, int64_t mo, int64_t d) {
  // January and February belong to the previous March-based year, so January 1970 is handled as
  // month 10 of 1969.
  y -= mo <= 2;
  // An era is 400 years, or 146097 days. The adjustment for negative years makes the division
  // round down, which keeps yoe between 0 and 399.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // With March as month 0, (153 * month + 2) / 5 gives the days before a month: 31 for April and
  // 61 for May.
  int64_t doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The constant moves day 0 to the epoch. For 1 January 1970 the era is 4 and doe is 135080, and
  // 584388 + 135080 - 719468 is 0.
  return era * 146097 + doe - 719468;
}

// Undoes days_from_civil. Day 0 gives era 4 and doe 135080, then yoe 369 and doy 306; mp is 10,
// which means January, the day is 1, and the year moves from 1969 to 1970.
void civil_from_days(int64_t z, int64_t& y, int& mo, int& d) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  mo = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y += mo <= 2;
}

struct Fields {
  double year, month, day, hours, minutes, seconds, ms, weekday;
};

// Breaks a time into fields in the form scripts see, with months from 0 and Sunday as weekday 0.
// Callers deal with NaN beforehand, because it cannot be cast to an integer day.
Fields split(double t) {
  Fields f{};
  // Rounding down makes times before 1970 borrow from the day before: -1 gives day -1 with
  // 86399999 ms left, which is 23:59:59.999 on 31 December 1969.
  double days = std::floor(t / kMsPerDay);
  double within = t - days * kMsPerDay;
  int64_t y;
  int mo, d;
  civil_from_days(static_cast<int64_t>(days), y, mo, d);
  f.year = static_cast<double>(y);
  f.month = mo - 1;
  f.day = d;
  f.hours = std::floor(within / 3600000.0);
  f.minutes = std::floor(std::fmod(within, 3600000.0) / 60000.0);
  f.seconds = std::floor(std::fmod(within, 60000.0) / 1000.0);
  f.ms = std::fmod(within, 1000.0);
  // Day 0 was a Thursday, hence the 4. The second fmod lifts negative remainders: day -5 gives -1
  // and then 6, a Saturday.
  f.weekday = std::fmod(std::fmod(days + 4, 7) + 7, 7);
  return f;
}

// Combines fields into a time and carries overflow upwards, so callers need not normalise them. A
// field that is NaN or infinite makes the result NaN.
double make_time(double year, double month, double day, double h, double mi, double s, double ms) {
  for (double v : {year, month, day, h, mi, s, ms})
    if (!std::isfinite(v)) return NAN;
  // Month 14 of 2020 becomes March 2021, with one year carried and a remainder of 2. Month -1
  // becomes December of the year before: floor gives -1, and 12 is added to the negative
  // remainder.
  double ym = year + std::floor(month / 12);
  double mn = std::fmod(month, 12);
  if (mn < 0) mn += 12;
  // The day is added to the first of the month, so day 0 is the last day of the previous month and
  // 32 January is 1 February.
  double days = static_cast<double>(days_from_civil(static_cast<int64_t>(ym), static_cast<int64_t>(mn) + 1, 1)) + std::trunc(day) - 1;
  double t = days * kMsPerDay + std::trunc(h) * 3600000.0 + std::trunc(mi) * 60000.0 + std::trunc(s) * 1000.0 + std::trunc(ms);
  // The limit is 100 million days on either side of the epoch, the range ECMAScript gives dates.
  if (std::fabs(t) > 8.64e15) return NAN;
  return t;
}

// On a receiver of another kind this raises the error and returns null, so callers must return at
// once when they get null.
DateObj* self_date(Machine& m, Value self) {
  if (self.is_object() && self.o->otype == OType::Date) return static_cast<DateObj*>(self.o);
  m.throw_error("TypeError", "Error #1034: Type Coercion failed: not a Date.", 1034);
  return nullptr;
}

double parse_date(const std::u16string& text);

Value date_init(Machine& m, Value self, const Value* a, uint32_t n) {
  DateObj* d = static_cast<DateObj*>(self.o);
  if (n == 0) {
    d->t = std::floor(m.now_ms() + 1.7e12);  // the runtime's clock counts from start-up
    return Value();
  }
  if (n == 1) {
    Value v = m.to_primitive(a[0], false);
    if (v.is_string()) d->t = parse_date(v.s->s);
    else if (a[0].is_object() && a[0].o->otype == OType::Date) d->t = static_cast<DateObj*>(a[0].o)->t;
    else d->t = std::trunc(m.to_number(v));
    return Value();
  }
  // Fields not passed keep these defaults, so the day starts at 1 and the time at midnight.
  // Arguments past the seventh are ignored.
  double f[7] = {0, 0, 1, 0, 0, 0, 0};
  for (uint32_t i = 0; i < n && i < 7; ++i) f[i] = m.to_number(a[i]);
  if (f[0] >= 0 && f[0] <= 99) f[0] += 1900;
  d->t = make_time(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
  return Value();
}

const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

double parse_date(const std::u16string& text) {
  std::string s = utf16_to_utf8(text);
  int y, mo, d, h = 0, mi = 0, sec = 0;
  // Three numbers are enough, so a date without a time is accepted and the time fields stay 0.
  // Text counts months from 1, hence the mo - 1 below.
  if (std::sscanf(s.c_str(), "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &sec) >= 3 ||
      std::sscanf(s.c_str(), "%d/%d/%d %d:%d:%d", &y, &mo, &d, &h, &mi, &sec) >= 3) {
    if (y < 100 && d > 31) std::swap(y, d);
    return make_time(y, mo - 1, d, h, mi, sec, 0);
  }
  char wd[8], mon[8];
  // Accepts the layout of toString, such as Thu Jan 1 00:00:00 GMT+0000 1970. The six conversions
  // end at the seconds, and the year is then read from behind the last space.
  if (std::sscanf(s.c_str(), "%3s %3s %d %d:%d:%d", wd, mon, &d, &h, &mi, &sec) == 6) {
    const char* yp = std::strrchr(s.c_str(), ' ');
    y = yp ? std::atoi(yp + 1) : 1970;
    for (int i = 0; i < 12; ++i)
      if (std::strncmp(mon, kMonths[i], 3) == 0) return make_time(y, i, d, h, mi, sec, 0);
  }
  return NAN;
}

enum DateField { kYear, kMonth, kDay, kHours, kMinutes, kSeconds, kMs, kWeekday, kTime };

// native_data is a DateField and, up to kWeekday, also the index into v. kTime lies outside that
// array, so it must be handled before the lookup.
Value date_get(Machine& m, Value self, const Value*, uint32_t) {
  DateObj* d = self_date(m, self);
  if (!d) return Value();
  int field = m.current_native()->native_data;
  if (field == kTime) return Value::number(d->t);
  if (std::isnan(d->t)) return Value::number(NAN);
  Fields f = split(d->t);
  double v[] = {f.year, f.month, f.day, f.hours, f.minutes, f.seconds, f.ms, f.weekday};
  return Value::number(v[field]);
}

// Splits the current time, overwrites some fields and puts it together again. make_time carries
// the overflow, so setting the month to 12 moves to January of the next year.
Value date_set(Machine& m, Value self, const Value* a, uint32_t n) {
  DateObj* d = self_date(m, self);
  if (!d) return Value();
  int field = m.current_native()->native_data;
  if (field == kTime) {
    d->t = std::trunc(m.to_number(arg(a, n, 0)));
    return Value::number(d->t);
  }
  // An invalid date is changed as if it stood at the epoch, so setting a field can make it valid
  // again.
  Fields f = split(std::isnan(d->t) ? 0 : d->t);
  double v[] = {f.year, f.month, f.day, f.hours, f.minutes, f.seconds, f.ms};
  // setHours(h, m, s, ms) and friends take the following fields too.
  int limit = field <= kDay ? kDay : kMs;
  // Extra arguments fill the following fields up to the end of their group. setMonth(0, 31) writes
  // month and day and can go no further, while setMinutes(5, 30) writes minutes and seconds.
  for (uint32_t i = 0; i < n && field + static_cast<int>(i) <= limit; ++i) v[field + i] = m.to_number(a[i]);
  d->t = make_time(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
  return Value::number(d->t);
}

std::string two(double v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", static_cast<int>(v));
  return b;
}

Value date_to_string(Machine& m, Value self, const Value*, uint32_t) {
  DateObj* d = self_date(m, self);
  if (!d) return Value();
  if (std::isnan(d->t)) return Value::string(m.intern("Invalid Date"));
  Fields f = split(d->t);
  int kind = m.current_native()->native_data;
  std::string date = std::string(kDays[static_cast<int>(f.weekday)]) + " " + kMonths[static_cast<int>(f.month)] + " " +
                     std::to_string(static_cast<int>(f.day));
  std::string time = two(f.hours) + ":" + two(f.minutes) + ":" + two(f.seconds);
  std::string year = std::to_string(static_cast<long long>(f.year));
  std::string s;
  switch (kind) {
    // The year goes last in this layout, which parse_date counts on when it reads such text back.
    case 0: s = date + " " + time + " GMT+0000 " + year; break;
    case 1: s = date + " " + year; break;
    case 2: s = time + " GMT+0000"; break;
    default: s = date + " " + year + " " + time + " UTC"; break;
  }
  return Value::string(m.str(std::string_view(s)));
}

Value date_value_of(Machine& m, Value self, const Value*, uint32_t) {
  DateObj* d = self_date(m, self);
  return d ? Value::number(d->t) : Value();
}
Value date_timezone(Machine&, Value, const Value*, uint32_t) { return Value::integer(0); }
Value date_utc(Machine& m, Value, const Value* a, uint32_t n) {
  // The year has no default, so without arguments the NaN reaches make_time and becomes the
  // result. Unlike in date_init, a single argument is a year here.
  double f[7] = {NAN, 0, 1, 0, 0, 0, 0};
  for (uint32_t i = 0; i < n && i < 7; ++i) f[i] = m.to_number(a[i]);
  if (f[0] >= 0 && f[0] <= 99) f[0] += 1900;
  return Value::number(make_time(f[0], f[1], f[2], f[3], f[4], f[5], f[6]));
}
Value date_parse(Machine& m, Value, const Value* a, uint32_t n) {
  return Value::number(parse_date(m.to_string(arg(a, n, 0))->s));
}
// Calling Date without new ignores the arguments and returns text for the current time, taken from
// a temporary Date.
Value date_call(Machine& m, Value self, const Value*, uint32_t) {
  Object* o = m.instantiate(static_cast<Class*>(self.o));
  date_init(m, Value::object(o), nullptr, 0);
  return date_to_string(m, Value::object(o), nullptr, 0);
}

// --- Dictionary ---

struct DictionaryObj : Object {
  // Pairs in insertion order, which is the order enumeration shows. index maps the identity of a
  // key to its position here, so the two must change together.
  std::vector<std::pair<Value, Value>> entries;
  std::unordered_map<uintptr_t, uint32_t> index;

  // Gives the number used for lookup and hands back the key to store. Objects use their address,
  // so two that look equal remain separate keys; other keys use the address of their interned
  // text, so the number 1 and the string 1 meet in one entry.
  uintptr_t id(Machine& m, const Name& n, Value& key) {
    key = n.key;
    if (key.is_undefined() && n.local) key = Value::string(n.local);
    if (key.is_undefined() && n.is_index) key = Value::integer(static_cast<int32_t>(n.index));
    if (key.is_object()) return reinterpret_cast<uintptr_t>(key.o);
    Str* s = m.intern(m.to_string(key)->s);
    // Numbers, booleans, null and undefined are stored as they came, so enumeration returns them
    // with their type although the lookup went through text.
    if (!key.is_string()) key = key.is_number() || key.kind == Kind::Boolean || key.is_nullish() ? key : Value::string(s);
    return reinterpret_cast<uintptr_t>(s);
  }
  // False hands the name back to the ordinary lookup, while true makes out the final answer.
  // Attributes and declared traits are left to the ordinary lookup.
  bool get_special(Machine& m, const Name& n, Value& out) override {
    if (n.attribute || (n.local && traits->find(n))) return false;
    Value key;
    auto it = index.find(id(m, n, key));
    if (it == index.end()) {
      // A missing key is not answered with undefined when the name exists as a dynamic property or
      // on a prototype. Without this, methods such as hasOwnProperty could not be reached on a
      // dictionary.
      if (n.local && (dyn.find(n.local) || proto_has(n.local))) return false;
      out = Value();
      return true;
    }
    out = entries[it->second].second;
    return true;
  }
  bool proto_has(Str* s) {
    for (Object* p = proto; p; p = p->proto)
      if (p->dyn.find(s)) return true;
    return false;
  }
  bool set_special(Machine& m, const Name& n, Value v) override {
    if (n.attribute || (n.local && traits->find(n))) return false;
    Value key;
    uintptr_t k = id(m, n, key);
    auto it = index.find(k);
    if (it != index.end()) {
      entries[it->second].second = v;
      return true;
    }
    // The position is recorded before the pair is added, while size() still equals the new index.
    index[k] = static_cast<uint32_t>(entries.size());
    entries.emplace_back(key, v);
    return true;
  }
  int has_special(Machine& m, const Name& n) override {
    Value key;
    // An absent key gives -1 and not 0, which leaves the decision to the caller.
    return index.count(id(m, n, key)) ? 1 : -1;
  }
  int delete_special(Machine& m, const Name& n) override {
    Value key;
    auto it = index.find(id(m, n, key));
    if (it == index.end()) return -1;
    uint32_t at = it->second;
    // Erasing moves the later pairs down by one, and their positions in index must follow: after
    // position 1 of 3 is removed, the pair from 2 is found at 1. The work grows with the number of
    // entries.
    entries.erase(entries.begin() + at);
    index.erase(it);
    for (auto& [k, i] : index)
      if (i > at) --i;
    return 1;
  }
  uint32_t enum_count() override { return static_cast<uint32_t>(entries.size()); }
  Value enum_name(Machine&, uint32_t i) override { return i < entries.size() ? entries[i].first : Value(); }
  Value enum_value(Machine&, uint32_t i) override { return i < entries.size() ? entries[i].second : Value(); }
  void trace(Machine& m) override {
    // Keys are marked as well as values. index knows an object key by its address, so the object
    // has to live as long as its entry.
    Object::trace(m);
    for (auto& [k, v] : entries) { m.mark(k); m.mark(v); }
  }
};

Object* alloc_dictionary(Machine& m, Class*) {
  DictionaryObj* d = m.alloc<DictionaryObj>();
  d->otype = OType::Dictionary;
  return d;
}

// --- ByteArray ---

struct ByteArrayObj : Object {
  std::vector<uint8_t> bytes;
  // May lie beyond the end of bytes, since the setter does not limit it. A write then fills the
  // gap with zeros, and reading a number there fails with EOFError.
  uint32_t position = 0;
  bool little = false;
  bool get_special(Machine&, const Name& n, Value& out) override {
    if (!n.is_index) return false;
    out = n.index < bytes.size() ? Value::integer(bytes[n.index]) : Value();
    return true;
  }
  bool set_special(Machine& m, const Name& n, Value v) override {
    if (!n.is_index) return false;
    if (n.index >= bytes.size()) {
      // A write above this bound is dropped, and true is returned so that it is not passed on as
      // an ordinary property. Up to the bound the array grows, with zeros in between.
      if (n.index > (1u << 28)) return true;
      bytes.resize(n.index + 1);
    }
    bytes[n.index] = static_cast<uint8_t>(m.to_int32(v));
    return true;
  }
};

Object* alloc_bytearray(Machine& m, Class*) {
  ByteArrayObj* b = m.alloc<ByteArrayObj>();
  b->otype = OType::ByteArray;
  return b;
}

ByteArrayObj* self_bytes(Value self) { return static_cast<ByteArrayObj*>(self.o); }

// Overwrites from position on and grows the array when the end is passed. With swap the bytes go
// in from last to first.
void write_bytes(ByteArrayObj* b, const uint8_t* p, size_t n, bool swap) {
  if (b->position + n > b->bytes.size()) b->bytes.resize(b->position + n);
  for (size_t i = 0; i < n; ++i) b->bytes[b->position + i] = swap ? p[n - 1 - i] : p[i];
  b->position += static_cast<uint32_t>(n);
}

bool read_bytes(Machine& m, ByteArrayObj* b, uint8_t* p, size_t n, bool swap) {
  // The length is checked before copying, so a failed read leaves position and the output buffer
  // as they were.
  if (b->position + n > b->bytes.size()) {
    m.throw_error("flash.errors.EOFError", "Error #2030: End of file was encountered.", 2030);
    return false;
  }
  for (size_t i = 0; i < n; ++i) p[i] = swap ? b->bytes[b->position + n - 1 - i] : b->bytes[b->position + i];
  b->position += static_cast<uint32_t>(n);
  return true;
}

// Values are stored in the machine's byte order (little-endian on every
// target), so big-endian streams swap.
enum NumKind { kByte, kShort, kInt, kUInt, kFloat, kDouble, kBool, kUByte, kUShort };
const size_t kSizes[] = {1, 2, 4, 4, 4, 8, 1, 1, 2};

Value ba_write(Machine& m, Value self, const Value* a, uint32_t n) {
  ByteArrayObj* b = self_bytes(self);
  int kind = m.current_native()->native_data;
  Value v = arg(a, n, 0);
  uint8_t buf[8];
  switch (kind) {
    case kFloat: { float f = static_cast<float>(m.to_number(v)); std::memcpy(buf, &f, 4); break; }
    case kDouble: { double d = m.to_number(v); std::memcpy(buf, &d, 8); break; }
    case kBool: buf[0] = m.to_boolean(v) ? 1 : 0; break;
    // The integer widths share this branch: four bytes are copied and write_bytes takes the first
    // one, two or four. With the low byte first those are the low bytes, so writeByte(258) stores
    // 2.
    default: { uint32_t u = m.to_uint32(v); std::memcpy(buf, &u, 4); break; }
  }
  // writeInt(1) stores 0, 0, 0, 1 in a big-endian stream and 1, 0, 0, 0 in a little-endian one.
  write_bytes(b, buf, kSizes[kind], !b->little && kSizes[kind] > 1);
  return Value();
}

Value ba_read(Machine& m, Value self, const Value*, uint32_t) {
  ByteArrayObj* b = self_bytes(self);
  int kind = m.current_native()->native_data;
  uint8_t buf[8] = {};
  if (!read_bytes(m, b, buf, kSizes[kind], !b->little && kSizes[kind] > 1)) return Value();
  // The type chosen here decides how the bits are widened: the byte 0xFF is -1 for readByte and
  // 255 for readUnsignedByte.
  switch (kind) {
    case kByte: return Value::integer(static_cast<int8_t>(buf[0]));
    case kUByte: return Value::integer(buf[0]);
    case kBool: return Value::boolean(buf[0] != 0);
    case kShort: { int16_t s; std::memcpy(&s, buf, 2); return Value::integer(s); }
    case kUShort: { uint16_t s; std::memcpy(&s, buf, 2); return Value::integer(s); }
    case kInt: { int32_t s; std::memcpy(&s, buf, 4); return Value::integer(s); }
    case kUInt: { uint32_t s; std::memcpy(&s, buf, 4); return Value::uinteger(s); }
    case kFloat: { float f; std::memcpy(&f, buf, 4); return Value::number(f); }
    default: { double d; std::memcpy(&d, buf, 8); return Value::number(d); }
  }
}

Value ba_write_utf_bytes(Machine& m, Value self, const Value* a, uint32_t n) {
  std::string s = m.to_utf8(arg(a, n, 0));
  ByteArrayObj* b = self_bytes(self);
  if (m.current_native()->native_data) {  // writeUTF: 16-bit length first
    // The limit counts UTF-8 bytes and not characters, because the prefix has 16 bits. It is
    // tested before writing, so a refused string leaves the array unchanged.
    if (s.size() > 65535) return m.throw_error("RangeError", "Error #2006: The supplied index is out of bounds.", 2006);
    uint16_t len = static_cast<uint16_t>(s.size());
    write_bytes(b, reinterpret_cast<uint8_t*>(&len), 2, !b->little);
  }
  write_bytes(b, reinterpret_cast<const uint8_t*>(s.data()), s.size(), false);
  return Value();
}

Value ba_read_utf_bytes(Machine& m, Value self, const Value* a, uint32_t n) {
  ByteArrayObj* b = self_bytes(self);
  uint32_t len;
  if (m.current_native()->native_data) {
    uint16_t l = 0;
    if (!read_bytes(m, b, reinterpret_cast<uint8_t*>(&l), 2, !b->little)) return Value();
    len = l;
  } else {
    len = m.to_uint32(arg(a, n, 0));
  }
  // Widening to 64 bits keeps the sum from wrapping, so a length such as 4294967295 is refused.
  if (b->position + static_cast<uint64_t>(len) > b->bytes.size())
    return m.throw_error("flash.errors.EOFError", "Error #2030: End of file was encountered.", 2030);
  std::string s(b->bytes.begin() + b->position, b->bytes.begin() + b->position + len);
  b->position += len;
  // The text is cut at the first zero byte, but position has already moved past the full length,
  // so zero-padded fields can be read one after another.
  size_t z = s.find('\0');
  if (z != std::string::npos) s.resize(z);
  return Value::string(m.str(std::string_view(s)));
}

Value ba_write_multibyte(Machine& m, Value self, const Value* a, uint32_t n) {
  std::u16string s = m.to_string(arg(a, n, 0))->s;
  std::u16string cs = m.to_string(arg(a, n, 1))->s;
  ByteArrayObj* b = self_bytes(self);
  // The UTF-16 names write the low byte first, whatever the endian setting. Other charset names
  // are written as UTF-8, and the comparison is case-sensitive.
  if (cs == u"unicode" || cs == u"utf-16" || cs == u"utf-16le") {
    for (char16_t c : s) { uint8_t p[2] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)}; write_bytes(b, p, 2, false); }
  } else {
    std::string u = utf16_to_utf8(s);
    write_bytes(b, reinterpret_cast<const uint8_t*>(u.data()), u.size(), false);
  }
  return Value();
}

Value ba_read_multibyte(Machine& m, Value self, const Value* a, uint32_t n) {
  ByteArrayObj* b = self_bytes(self);
  uint32_t len = m.to_uint32(arg(a, n, 0));
  std::u16string cs = m.to_string(arg(a, n, 1))->s;
  if (b->position + static_cast<uint64_t>(len) > b->bytes.size())
    return m.throw_error("flash.errors.EOFError", "Error #2030: End of file was encountered.", 2030);
  std::u16string out;
  if (cs == u"unicode" || cs == u"utf-16" || cs == u"utf-16le") {
    // With an odd length the last byte is not decoded, though position still moves past it: a
    // length of 5 gives two units.
    for (uint32_t i = 0; i + 1 < len; i += 2)
      out.push_back(static_cast<char16_t>(b->bytes[b->position + i] | b->bytes[b->position + i + 1] << 8));
  } else {
    out = utf8_to_utf16(std::string(b->bytes.begin() + b->position, b->bytes.begin() + b->position + len));
  }
  b->position += len;
  return Value::string(m.str(std::move(out)));
}

// Backs both writeBytes and readBytes, told apart by native_data. The array passed in is the
// source for the first and the destination for the second, and the offset refers to that array in
// both cases.
Value ba_write_bytearray(Machine& m, Value self, const Value* a, uint32_t n) {
  ByteArrayObj* b = self_bytes(self);
  Value src = arg(a, n, 0);
  if (!src.is_object() || src.o->otype != OType::ByteArray) return m.throw_error("TypeError", "Error #2007: Parameter bytes must be non-null.", 2007);
  // A copy is needed because an array may be written into itself, and write_bytes can resize the
  // vector being read.
  std::vector<uint8_t> from = self_bytes(src)->bytes;
  uint32_t off = n > 1 ? m.to_uint32(a[1]) : 0;
  uint32_t len = n > 2 ? m.to_uint32(a[2]) : 0;
  if (off > from.size()) off = static_cast<uint32_t>(from.size());
  if (len == 0 || off + len > from.size()) len = static_cast<uint32_t>(from.size()) - off;
  if (m.current_native()->native_data) {  // readBytes(into, offset, length)
    // position can lie past the end, so it is limited to the size first; the unsigned subtraction
    // would otherwise wrap to a huge count.
    uint32_t avail = static_cast<uint32_t>(b->bytes.size() - std::min<size_t>(b->position, b->bytes.size()));
    // A length of 0, or none, asks for whatever is left. Asking for more is an error, raised
    // before the destination or the position changes.
    uint32_t want = n > 2 && m.to_uint32(a[2]) ? m.to_uint32(a[2]) : avail;
    if (want > avail) return m.throw_error("flash.errors.EOFError", "Error #2030: End of file was encountered.", 2030);
    ByteArrayObj* dst = self_bytes(src);
    uint32_t doff = n > 1 ? m.to_uint32(a[1]) : 0;
    if (dst->bytes.size() < doff + want) dst->bytes.resize(doff + want);
    std::memcpy(dst->bytes.data() + doff, b->bytes.data() + b->position, want);
    b->position += want;
    return Value();
  }
  write_bytes(b, from.data() + off, len, false);
  return Value();
}

// Only AMF3 is spoken; asking for the older encoding is refused rather than
// writing bytes a reader would misread.
constexpr uint32_t kAmf3 = 3;

Value ba_write_object(Machine& m, Value self, const Value* a, uint32_t n) {
  // Encoding goes to a separate buffer, so a value that throws on the way leaves the array and its
  // position alone.
  std::vector<uint8_t> encoded;
  amf3_write(m, arg(a, n, 0), encoded);
  if (m.thrown()) return Value();
  ByteArrayObj* b = self_bytes(self);
  write_bytes(b, encoded.data(), encoded.size(), false);
  return Value();
}
Value ba_read_object(Machine& m, Value self, const Value*, uint32_t) {
  ByteArrayObj* b = self_bytes(self);
  uint32_t pos = b->position;
  Value v = amf3_read(m, b->bytes, pos);
  // After an exception position stays where it was, so the same place can be read again.
  if (!m.thrown()) b->position = pos;
  return v;
}
Value ba_object_encoding(Machine&, Value, const Value*, uint32_t) { return Value::uinteger(kAmf3); }
Value ba_set_object_encoding(Machine& m, Value, const Value* a, uint32_t n) {
  if (m.to_uint32(arg(a, n, 0)) != kAmf3)
    return m.throw_error("Error", "Error #2008: Parameter objectEncoding must be one of the accepted values (only 3 here).", 2008);
  return Value();
}

Value ba_length(Machine&, Value self, const Value*, uint32_t) { return Value::uinteger(static_cast<uint32_t>(self_bytes(self)->bytes.size())); }
Value ba_set_length(Machine& m, Value self, const Value* a, uint32_t n) {
  uint32_t len = m.to_uint32(arg(a, n, 0));
  // The same bound as for indexed writes. Growing adds zero bytes, and shrinking below position
  // pulls position back to the new end.
  if (len > (1u << 28)) return m.throw_error("RangeError", "Error #1000: The system is out of memory.", 1000);
  ByteArrayObj* b = self_bytes(self);
  b->bytes.resize(len);
  if (b->position > len) b->position = len;
  return Value();
}
Value ba_position(Machine&, Value self, const Value*, uint32_t) { return Value::uinteger(self_bytes(self)->position); }
Value ba_set_position(Machine& m, Value self, const Value* a, uint32_t n) { self_bytes(self)->position = m.to_uint32(arg(a, n, 0)); return Value(); }
Value ba_available(Machine&, Value self, const Value*, uint32_t) {
  ByteArrayObj* b = self_bytes(self);
  // At or past the end the answer is 0, where a plain unsigned difference would wrap.
  return Value::uinteger(b->position < b->bytes.size() ? static_cast<uint32_t>(b->bytes.size() - b->position) : 0);
}
Value ba_endian(Machine& m, Value self, const Value*, uint32_t) { return Value::string(m.intern(self_bytes(self)->little ? "littleEndian" : "bigEndian")); }
Value ba_set_endian(Machine& m, Value self, const Value* a, uint32_t n) {
  self_bytes(self)->little = m.to_ustring(arg(a, n, 0)) == u"littleEndian";
  return Value();
}
Value ba_to_string(Machine& m, Value self, const Value*, uint32_t) {
  ByteArrayObj* b = self_bytes(self);
  return Value::string(m.str(std::string_view(reinterpret_cast<const char*>(b->bytes.data()), b->bytes.size())));
}
Value ba_clear(Machine&, Value self, const Value*, uint32_t) {
  self_bytes(self)->bytes.clear();
  self_bytes(self)->position = 0;
  return Value();
}

// --- JSON ---

struct JsonParser {
  Machine& m;
  // Held by reference, so the text must outlive the parser; json_parse keeps it in a local
  // variable.
  const std::u16string& s;
  size_t p = 0;
  int depth = 0;
  // Once set, the parse is over. Nested calls are followed by a test of this flag, because an
  // undefined Value alone does not show that something failed.
  bool fail = false;

  void ws() { while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\n' || s[p] == '\r')) ++p; }
  Value error() { fail = true; return Value(); }
  Value value() {
    ws();
    // value calls itself, so the depth limit bounds the use of the native stack. A scalar counts
    // as a level too: a number fits inside 511 nested arrays but not inside 512. Error paths skip
    // the decrement, which has no effect because the parse ends there.
    if (p >= s.size() || ++depth > 512) return error();
    Value r;
    char16_t c = s[p];
    if (c == '{') {
      ++p;
      Object* o = m.new_object();
      ws();
      if (p < s.size() && s[p] == '}') { ++p; r = Value::object(o); }
      else for (;;) {
        ws();
        // A key must follow after a comma as well, so a trailing comma in an object is refused
        // here. In an array the nested value call fails on the closing bracket instead.
        if (p >= s.size() || s[p] != '"') return error();
        Str* k = string();
        if (fail) return Value();
        ws();
        if (p >= s.size() || s[p] != ':') return error();
        ++p;
        Value v = value();
        if (fail) return Value();
        o->dyn.set(m.intern(k->s), v);
        ws();
        if (p < s.size() && s[p] == ',') { ++p; continue; }
        if (p < s.size() && s[p] == '}') { ++p; break; }
        return error();
      }
      r = Value::object(o);
    } else if (c == '[') {
      ++p;
      Array* a = m.new_array();
      ws();
      if (p < s.size() && s[p] == ']') ++p;
      else for (;;) {
        Value v = value();
        if (fail) return Value();
        a->items.push_back(v);
        ws();
        if (p < s.size() && s[p] == ',') { ++p; continue; }
        if (p < s.size() && s[p] == ']') { ++p; break; }
        return error();
      }
      r = Value::object(a);
    } else if (c == '"') {
      Str* str = string();
      r = fail ? Value() : Value::string(str);
    } else if (s.compare(p, 4, u"true") == 0) { p += 4; r = Value::boolean(true); }
    else if (s.compare(p, 5, u"false") == 0) { p += 5; r = Value::boolean(false); }
    else if (s.compare(p, 4, u"null") == 0) { p += 4; r = Value::null(); }
    else if (c == '-' || (c >= '0' && c <= '9')) {
      // Gathers characters that may occur in a number without checking their order, and relies on
      // string_to_number to give NaN for a malformed run such as 1-2.
      size_t b = p;
      if (s[p] == '-') ++p;
      while (p < s.size() && ((s[p] >= '0' && s[p] <= '9') || s[p] == '.' || s[p] == 'e' || s[p] == 'E' || s[p] == '+' || s[p] == '-')) ++p;
      double d = string_to_number(s.substr(b, p - b));
      if (std::isnan(d)) return error();
      r = Value::number(d);
    } else {
      return error();
    }
    --depth;
    return r;
  }
  // Starts on the opening quote and ends just after the closing one. On failure it sets fail and
  // returns null, so callers must test the flag before they use the pointer.
  Str* string() {
    ++p;
    std::u16string out;
    while (p < s.size() && s[p] != '"') {
      char16_t c = s[p++];
      if (c < 0x20) { fail = true; return nullptr; }
      if (c != '\\') { out.push_back(c); continue; }
      if (p >= s.size()) { fail = true; return nullptr; }
      char16_t e = s[p++];
      switch (e) {
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'u': {
          if (p + 4 > s.size()) { fail = true; return nullptr; }
          int v = 0;
          for (int i = 0; i < 4; ++i) {
            char16_t h = s[p++];
            int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
            if (d < 0) { fail = true; return nullptr; }
            v = v * 16 + d;
          }
          // The value is added as one UTF-16 unit, so two escapes that form a surrogate pair join
          // up without further work.
          out.push_back(static_cast<char16_t>(v));
          break;
        }
        // Covers the quote, backslash and slash, which stand for themselves. Unknown letters are
        // accepted the same way, so \q reads as q.
        default: out.push_back(e);
      }
    }
    if (p >= s.size()) { fail = true; return nullptr; }
    ++p;
    return m.str(std::move(out));
  }
};

// Works from the leaves up: children are replaced by what the reviver returns before the reviver
// sees their parent. The holder is passed as this.
Value json_revive(Machine& m, Value holder, Str* key, Value reviver) {
  Value v = m.get_property(holder, m.public_name(key));
  if (v.is_object() && (v.o->otype == OType::Array || v.o->otype == OType::Plain)) {
    if (v.o->otype == OType::Array) {
      auto& items = static_cast<Array*>(v.o)->items;
      for (size_t i = 0; i < items.size(); ++i) items[i] = json_revive(m, v, m.intern(m.to_string(Value::integer(static_cast<int32_t>(i)))->s), reviver);
    } else {
      // The names are collected first because the loop below sets and removes entries, which would
      // upset a direct iteration over them.
      std::vector<Str*> keys;
      for (auto& e : v.o->dyn.entries) if (e.key) keys.push_back(e.key);
      for (Str* k : keys) {
        Value nv = json_revive(m, v, k, reviver);
        // An undefined result removes the property. Array elements differ: they keep their place
        // and hold undefined.
        if (nv.is_undefined()) v.o->dyn.remove(k); else v.o->dyn.set(k, nv);
      }
    }
  }
  Value args[2] = {Value::string(key), v};
  return m.call(reviver, holder, args, 2);
}

Value json_parse(Machine& m, Value, const Value* a, uint32_t n) {
  std::u16string text = m.to_string(arg(a, n, 0))->s;
  JsonParser jp{m, text};
  Value v = jp.value();
  jp.ws();
  // Only white space may follow the value, so the text 1 2 is refused although 1 was parsed.
  if (jp.fail || jp.p != text.size()) return m.throw_error("SyntaxError", "Error #1132: Invalid JSON parse input.", 1132);
  Value reviver = arg(a, n, 1);
  if (m.is_callable(reviver)) {
    // The top value is wrapped under the empty key, so the reviver gets a holder for it as it does
    // for nested values.
    Object* root = m.new_object();
    root->dyn.set(m.n.empty, v);
    return json_revive(m, Value::object(root), m.n.empty, reviver);
  }
  return v;
}

std::u16string json_quote(const std::u16string& s) {
  std::u16string out = u"\"";
  for (char16_t c : s) {
    switch (c) {
      case '"': out += u"\\\""; break;
      case '\\': out += u"\\\\"; break;
      case '\n': out += u"\\n"; break;
      case '\r': out += u"\\r"; break;
      case '\t': out += u"\\t"; break;
      case '\b': out += u"\\b"; break;
      case '\f': out += u"\\f"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += utf8_to_utf16(buf);
        } else {
          out.push_back(c);
        }
    }
  }
  return out + u"\"";
}

struct JsonWriter {
  Machine& m;
  Value replacer;
  std::vector<Str*> allow;
  std::u16string gap;
  // The objects being written at the moment, from the outermost inward. Finished ones are removed,
  // so a value used in two places is written twice and not taken for a cycle.
  std::vector<Object*> stack;

  // Appends one value to out. False means either that the value has no JSON form, such as
  // undefined or a function, or that an exception is pending, and callers tell the two apart with
  // m.thrown().
  bool write(Value holder, Str* key, Value v, const std::u16string& indent, std::u16string& out) {
    if (v.is_object()) {
      Value f = m.get_public(v, "toJSON");
      // A lookup that throws counts as having no toJSON, and the exception is cleared so that
      // writing can go on.
      if (m.thrown()) { m.take_exception(); f = Value(); }
      if (m.is_callable(f)) {
        Value k = Value::string(key);
        v = m.call(f, v, &k, 1);
        if (m.thrown()) return false;
      }
    }
    if (m.is_callable(replacer)) {
      Value args[2] = {Value::string(key), v};
      v = m.call(replacer, holder, args, 2);
      if (m.thrown()) return false;
    }
    switch (v.kind) {
      case Kind::Null: out += u"null"; return true;
      case Kind::Boolean: out += v.b ? u"true" : u"false"; return true;
      case Kind::Int: case Kind::Number:
        out += std::isfinite(v.as_double()) ? m.to_string(v)->s : u"null";
        return true;
      case Kind::String: out += json_quote(v.s->s); return true;
      case Kind::Undefined: return false;
      case Kind::Object: break;
    }
    if (m.is_callable(v)) return false;
    for (Object* o : stack)
      if (o == v.o) { m.throw_error("TypeError", "Error #1129: Cyclic structure cannot be converted to JSON string.", 1129); return false; }
    stack.push_back(v.o);
    // With a gap of two spaces, the array [1] becomes a bracket, a new line with two spaces and 1,
    // then a new line at the outer indent and the closing bracket. An empty gap gives compact
    // output.
    std::u16string inner = indent + gap;
    std::u16string sep = gap.empty() ? u"," : u",\n" + inner;
    std::u16string open = gap.empty() ? u"" : u"\n" + inner;
    std::u16string close = gap.empty() ? u"" : u"\n" + indent;
    if (v.o->otype == OType::Array || v.o->otype == OType::Vector) {
      // Copied because toJSON or the replacer may run script that changes the array during the
      // loop.
      auto items = static_cast<Array*>(v.o)->items;
      out += u"[";
      if (!items.empty()) out += open;
      for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += sep;
        if (!write(v, m.intern(m.to_string(Value::integer(static_cast<int32_t>(i)))->s), items[i], inner, out)) {
          if (m.thrown()) return false;
          // An element without a JSON form is written as null, so that later elements keep their
          // index.
          out += u"null";
        }
      }
      if (!items.empty()) out += close;
      out += u"]";
    } else {
      out += u"{";
      bool first = true;
      std::vector<std::pair<Str*, Value>> props;
      if (!allow.empty()) {
        for (Str* k : allow) props.emplace_back(k, m.get_property(v, m.public_name(k)));
      } else {
        for (auto& e : v.o->dyn.entries) if (e.key && e.enumerable) props.emplace_back(e.key, e.value);
        if (v.o->cls && v.o->cls->builtin == 0 && v.o->traits) {
          // Class instances show their public variables and getters.
          for (auto& [name, list] : v.o->traits->names)
            for (const Binding& b : list)
              if (b.ns == m.public_ns() && (b.kind == BindKind::Slot || b.kind == BindKind::Const || (b.kind == BindKind::Accessor && b.getter)))
                props.emplace_back(name, m.get_property(v, m.public_name(name)));
        }
      }
      for (auto& [k, pv] : props) {
        // The property is built in a string of its own. If its value has no JSON form the string
        // is dropped, and neither the name nor a separator has reached out.
        std::u16string item = json_quote(k->s) + (gap.empty() ? u":" : u": ");
        if (!write(v, k, pv, inner, item)) {
          if (m.thrown()) return false;
          continue;
        }
        out += first ? open : sep;
        first = false;
        out += item;
      }
      if (!first) out += close;
      out += u"}";
    }
    // The false returns after the push happen with an exception pending, which ends the whole run,
    // so they need no pop.
    stack.pop_back();
    return true;
  }
};

Value json_stringify(Machine& m, Value, const Value* a, uint32_t n) {
  JsonWriter w{m, arg(a, n, 1), {}, {}, {}};
  Value r = arg(a, n, 1);
  if (r.is_object() && r.o->otype == OType::Array)
    for (const Value& k : static_cast<Array*>(r.o)->items) w.allow.push_back(m.intern(m.to_string(k)->s));
  Value space = arg(a, n, 2);
  // The indent is held between 0 and 10: 20 gives ten spaces and -1 gives none. A string serves as
  // the gap itself, cut to its first ten units.
  if (space.is_number()) w.gap = std::u16string(static_cast<size_t>(std::max(0.0, std::min(10.0, space.as_double()))), ' ');
  else if (space.is_string()) w.gap = space.s->s.substr(0, 10);
  Object* root = m.new_object();
  root->dyn.set(m.n.empty, arg(a, n, 0));
  std::u16string out;
  if (!w.write(Value::object(root), m.n.empty, arg(a, n, 0), u"", out)) return m.thrown() ? Value() : Value();
  return Value::string(m.str(std::move(out)));
}

// --- flash.utils ---

Value u_get_timer(Machine& m, Value, const Value*, uint32_t) { return Value::integer(static_cast<int32_t>(m.now_ms())); }

Value u_set_timer(Machine& m, Value, const Value* a, uint32_t n) {
  bool repeat = m.current_native()->native_data;
  // Arguments after the callback and the delay are kept for the callback. The min covers calls
  // with fewer than two arguments, where a + 2 would lie past the end of the array.
  std::vector<Value> rest(a + std::min(n, 2u), a + n);
  return Value::integer(static_cast<int32_t>(m.add_timer(m.to_number(arg(a, n, 1)), repeat, arg(a, n, 0), std::move(rest))));
}
Value u_clear_timer(Machine& m, Value, const Value* a, uint32_t n) {
  m.clear_timer(m.to_uint32(arg(a, n, 0)));
  return Value();
}
Value u_class_name(Machine& m, Value, const Value* a, uint32_t n) { return Value::string(m.qualified_class_name(arg(a, n, 0))); }
Value u_super_name(Machine& m, Value, const Value* a, uint32_t n) {
  Value v = arg(a, n, 0);
  // A class object stands for itself, while another value is represented by its class. Null is
  // returned where there is no base, as for Object.
  Class* c = v.is_object() && v.o->otype == OType::Class ? static_cast<Class*>(v.o) : m.class_of(v);
  if (!c || !c->base) return Value::null();
  return Value::string(m.qualified_class_name(Value::object(c->base)));
}
Value u_definition(Machine& m, Value, const Value* a, uint32_t n) {
  std::u16string name = m.to_string(arg(a, n, 0))->s;
  // Accepts both spellings: flash.utils::ByteArray is turned into flash.utils.ByteArray before the
  // lookup.
  size_t sep = name.find(u"::");
  if (sep != std::u16string::npos) name = name.substr(0, sep) + u"." + name.substr(sep + 2);
  Class* c = m.find_class(utf16_to_utf8(name));
  if (c) return Value::object(c);
  return m.throw_error("ReferenceError", "Error #1065: Variable " + utf16_to_utf8(name) + " is not defined.", 1065);
}

}  // namespace

// Lends other native code the storage itself and not a copy, or null when the value is not a
// ByteArray. The pointer belongs to the object and must not be used after the object is gone.
std::vector<uint8_t>* bytearray_bytes(Value v) {
  return v.is_object() && v.o->otype == OType::ByteArray ? &static_cast<ByteArrayObj*>(v.o)->bytes : nullptr;
}
uint32_t* bytearray_position(Value v) {
  return v.is_object() && v.o->otype == OType::ByteArray ? &static_cast<ByteArrayObj*>(v.o)->position : nullptr;
}

void install_library(Machine& m) {
  Class* object = m.builtin(Builtin::Object);
  Class* date = m.define_class("", "Date", object, alloc_date);
  register_builtin(m, date, Builtin::Date);
  date->native_init = date_init;
  date->call_fn = date_call;
  const char* fields[] = {"FullYear", "Month", "Date", "Hours", "Minutes", "Seconds", "Milliseconds", "Day"};
  // The position in fields is the DateField passed as native_data, so the names must follow the
  // enum from kYear to kWeekday. The plain and UTC names share their functions because there is no
  // offset between them.
  for (int i = 0; i < 8; ++i) {
    std::string f = fields[i];
    m.proto_method(date, "get" + f, date_get, i);
    m.proto_method(date, "getUTC" + f, date_get, i);
    std::string lower = f == "FullYear" ? "fullYear" : f == "Date" ? "date" : std::string(1, static_cast<char>(f[0] + 32)) + f.substr(1);
    // The weekday follows from the date, so it gets no setter, and date_set has no place for it in
    // its array.
    m.accessor(date, lower, date_get, i == kWeekday ? nullptr : date_set, i);
    m.accessor(date, lower + "UTC", date_get, i == kWeekday ? nullptr : date_set, i);
    if (i != kWeekday) {
      m.proto_method(date, "set" + f, date_set, i);
      m.proto_method(date, "setUTC" + f, date_set, i);
    }
  }
  m.proto_method(date, "getTime", date_get, kTime);
  m.proto_method(date, "setTime", date_set, kTime);
  m.accessor(date, "time", date_get, date_set, kTime);
  m.proto_method(date, "getTimezoneOffset", date_timezone);
  m.accessor(date, "timezoneOffset", date_timezone, nullptr);
  m.proto_method(date, "valueOf", date_value_of);
  m.proto_method(date, "toString", date_to_string, 0);
  m.proto_method(date, "toDateString", date_to_string, 1);
  m.proto_method(date, "toTimeString", date_to_string, 2);
  m.proto_method(date, "toUTCString", date_to_string, 3);
  m.proto_method(date, "toLocaleString", date_to_string, 0);
  m.static_method(date, "UTC", date_utc);
  m.static_method(date, "parse", date_parse);

  Class* json = m.define_class("", "JSON", object);
  m.static_method(json, "parse", json_parse);
  m.static_method(json, "stringify", json_stringify);

  Class* dict = m.define_class("flash.utils", "Dictionary", object, alloc_dictionary);
  register_builtin(m, dict, Builtin::Dictionary);
  dict->native_init = [](Machine&, Value, const Value*, uint32_t) { return Value(); };

  Class* bytes = m.define_class("flash.utils", "ByteArray", object, alloc_bytearray);
  register_builtin(m, bytes, Builtin::ByteArray);
  bytes->native_init = [](Machine&, Value, const Value*, uint32_t) { return Value(); };
  const char* writes[] = {"writeByte", "writeShort", "writeInt", "writeUnsignedInt", "writeFloat", "writeDouble", "writeBoolean"};
  // The position is also the NumKind, so the names must match the first seven enumerators. A
  // signed and an unsigned byte or short store the same bits, so one write function for each is
  // enough.
  for (int i = 0; i < 7; ++i) m.method(bytes, writes[i], ba_write, i);
  const std::pair<const char*, int> reads[] = {{"readByte", kByte}, {"readShort", kShort}, {"readInt", kInt},
                                               {"readUnsignedInt", kUInt}, {"readFloat", kFloat}, {"readDouble", kDouble},
                                               {"readBoolean", kBool}, {"readUnsignedByte", kUByte}, {"readUnsignedShort", kUShort}};
  for (auto& [name, k] : reads) m.method(bytes, name, ba_read, k);
  m.method(bytes, "writeUTFBytes", ba_write_utf_bytes, 0);
  m.method(bytes, "writeUTF", ba_write_utf_bytes, 1);
  m.method(bytes, "readUTFBytes", ba_read_utf_bytes, 0);
  m.method(bytes, "readUTF", ba_read_utf_bytes, 1);
  m.method(bytes, "writeMultiByte", ba_write_multibyte);
  m.method(bytes, "readMultiByte", ba_read_multibyte);
  m.method(bytes, "writeBytes", ba_write_bytearray, 0);
  m.method(bytes, "readBytes", ba_write_bytearray, 1);
  m.method(bytes, "toString", ba_to_string);
  m.method(bytes, "clear", ba_clear);
  m.accessor(bytes, "length", ba_length, ba_set_length);
  m.accessor(bytes, "position", ba_position, ba_set_position);
  m.accessor(bytes, "bytesAvailable", ba_available, nullptr);
  m.accessor(bytes, "endian", ba_endian, ba_set_endian);
  m.method(bytes, "writeObject", ba_write_object);
  m.method(bytes, "readObject", ba_read_object);
  m.accessor(bytes, "objectEncoding", ba_object_encoding, ba_set_object_encoding);
  // The class-wide default uses the same pair as the instance property, so it too accepts just 3.
  m.static_accessor(bytes, "defaultObjectEncoding", ba_object_encoding, ba_set_object_encoding);
  Class* endian = m.define_class("flash.utils", "Endian", object);
  m.static_const(endian, "BIG_ENDIAN", Value::string(m.intern("bigEndian")));
  m.static_const(endian, "LITTLE_ENDIAN", Value::string(m.intern("littleEndian")));

  m.global_function("flash.utils", "getTimer", u_get_timer);
  m.global_function("flash.utils", "setTimeout", u_set_timer, 0);
  m.global_function("flash.utils", "setInterval", u_set_timer, 1);
  m.global_function("flash.utils", "clearTimeout", u_clear_timer);
  m.global_function("flash.utils", "clearInterval", u_clear_timer);
  m.global_function("flash.utils", "getQualifiedClassName", u_class_name);
  m.global_function("flash.utils", "getQualifiedSuperclassName", u_super_name);
  m.global_function("flash.utils", "getDefinitionByName", u_definition);
}

}  // namespace brelvin::avm2
