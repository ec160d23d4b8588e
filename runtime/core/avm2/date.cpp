// Date: times as milliseconds since 1970 in UTC (the runtime has no time
// zone of its own), with the proleptic Gregorian calendar.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "builtins.h"

namespace brelvin::avm2 {

namespace {

// Keeps a Date as a single count of milliseconds, with NaN for an invalid date, and derives the
// calendar fields when they are asked for. Getters break the count up with split; setters do the
// same, replace some fields and rebuild the count with make_time, which also carries values that
// are out of range. One native serves many script methods and learns its field from native_data,
// so the order of DateField, of the local arrays indexed by it and of the name table in
// install_date must stay the same.
struct DateObj : Object {
  double t = NAN;
};

Object* alloc_date(Machine& m, Class*) {
  DateObj* d = m.alloc<DateObj>();
  // self_date relies on this tag to decide that its cast to DateObj is valid.
  d->otype = OType::Date;
  return d;
}

constexpr double kMsPerDay = 86400000.0;

// Counts days from 1 January 1970. January and February belong to the previous year here, so a
// leap day comes last in its year. For 1970-01-01 the year becomes 1969, era is 4, yoe 369, doy
// 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
int64_t days_from_civil(int64_t y, int64_t mo, int64_t d) {
  y -= mo <= 2;
  // C++ division rounds towards zero, so negative years are shifted first to make it round down
  // and keep yoe within 0..399.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 31 for April.
  int64_t doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of days_from_civil, using the same eras of 400 years and years that begin in March.
void civil_from_days(int64_t z, int64_t& y, int& mo, int& d) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // Taking out the leap days passed so far leaves 365 days a year, so the division gives the year
  // of the era.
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

Fields split(double t) {
  Fields f{};
  // Rounding down keeps the time of day positive before 1970: -1 ms is day -1 with 86399999 ms, or
  // 23:59:59.999.
  double days = std::floor(t / kMsPerDay);
  double within = t - days * kMsPerDay;
  int64_t y;
  int mo, d;
  civil_from_days(static_cast<int64_t>(days), y, mo, d);
  f.year = static_cast<double>(y);
  // Scripts count months from 0, the calendar helpers from 1; make_time adds the 1 back.
  f.month = mo - 1;
  f.day = d;
  f.hours = std::floor(within / 3600000.0);
  f.minutes = std::floor(std::fmod(within, 3600000.0) / 60000.0);
  f.seconds = std::floor(std::fmod(within, 60000.0) / 1000.0);
  f.ms = std::fmod(within, 1000.0);
  // Day 0 was a Thursday, hence the 4 with Sunday as 0. The second fmod repairs negative
  // remainders: day -5 gives -1, then 6, a Saturday.
  f.weekday = std::fmod(std::fmod(days + 4, 7) + 7, 7);
  return f;
}

double make_time(double year, double month, double day, double h, double mi, double s, double ms) {
  for (double v : {year, month, day, h, mi, s, ms})
    if (!std::isfinite(v)) return NAN;
  // Months outside 0..11 carry into the year: 14 is March of the next year, and -1 is December of
  // the year before.
  double ym = year + std::floor(month / 12);
  double mn = std::fmod(month, 12);
  if (mn < 0) mn += 12;
  // Only the first of the month is looked up and the day is added as a count, so day 0 is the last
  // day of the previous month and day 32 runs into the next one.
  double days = static_cast<double>(days_from_civil(static_cast<int64_t>(ym), static_cast<int64_t>(mn) + 1, 1)) + std::trunc(day) - 1;
  double t = days * kMsPerDay + std::trunc(h) * 3600000.0 + std::trunc(mi) * 60000.0 + std::trunc(s) * 1000.0 + std::trunc(ms);
  // This is ECMAScript's limit, 100 million days either side of 1970.
  if (std::fabs(t) > 8.64e15) return NAN;
  return t;
}

DateObj* self_date(Machine& m, Value self) {
  if (self.is_object() && self.o->otype == OType::Date) return static_cast<DateObj*>(self.o);
  // The error is set before null is returned, so callers only need to leave when they get null.
  m.throw_error(ErrorCode::TypeCoercion, {"not a Date"});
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
    if (v.is_string()) d->t = parse_date(v.s->text());
    else if (a[0].is_object() && a[0].o->otype == OType::Date) d->t = static_cast<DateObj*>(a[0].o)->t;
    else d->t = std::trunc(m.to_number(v));
    return Value();
  }
  // Missing parts default to 0 except the day, which counts from 1.
  double f[7] = {0, 0, 1, 0, 0, 0, 0};
  for (uint32_t i = 0; i < n && i < 7; ++i) f[i] = m.to_number(a[i]);
  // Years 0 to 99 mean the 1900s, so 99 becomes 1999.
  if (f[0] >= 0 && f[0] <= 99) f[0] += 1900;
  d->t = make_time(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
  return Value();
}

const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

double parse_date(const std::u16string& text) {
  std::string s = utf16_to_utf8(text);
  int y, mo, d, h = 0, mi = 0, sec = 0;
  // Three matched numbers are enough, so the time is optional and its parts stay 0 when absent.
  if (std::sscanf(s.c_str(), "%d-%d-%dT%d:%d:%d", &y, &mo, &d, &h, &mi, &sec) >= 3 ||
      std::sscanf(s.c_str(), "%d/%d/%d %d:%d:%d", &y, &mo, &d, &h, &mi, &sec) >= 3) {
    if (y < 100 && d > 31) std::swap(y, d);
    return make_time(y, mo - 1, d, h, mi, sec, 0);
  }
  char wd[8], mon[8];
  // Reads the form that toString writes, such as "Thu Jan 1 00:00:00 GMT+0000 1970". The zone
  // stands between time and year, so the year is taken from after the last space.
  if (std::sscanf(s.c_str(), "%3s %3s %d %d:%d:%d", wd, mon, &d, &h, &mi, &sec) == 6) {
    const char* yp = std::strrchr(s.c_str(), ' ');
    y = yp ? std::atoi(yp + 1) : 1970;
    for (int i = 0; i < 12; ++i)
      if (std::strncmp(mon, kMonths[i], 3) == 0) return make_time(y, i, d, h, mi, sec, 0);
  }
  return NAN;
}

enum DateField { kYear, kMonth, kDay, kHours, kMinutes, kSeconds, kMs, kWeekday, kTime };

Value date_get(Machine& m, Value self, const Value*, uint32_t) {
  DateObj* d = self_date(m, self);
  if (!d) return Value();
  int field = m.current_native()->native_data;
  // kTime lies past the end of the array below and must be answered before it is indexed.
  if (field == kTime) return Value::number(d->t);
  // NaN must not reach split, which casts the day count to an integer.
  if (std::isnan(d->t)) return Value::number(NAN);
  Fields f = split(d->t);
  double v[] = {f.year, f.month, f.day, f.hours, f.minutes, f.seconds, f.ms, f.weekday};
  return Value::number(v[field]);
}

Value date_set(Machine& m, Value self, const Value* a, uint32_t n) {
  DateObj* d = self_date(m, self);
  if (!d) return Value();
  int field = m.current_native()->native_data;
  if (field == kTime) {
    d->t = std::trunc(m.to_number(arg(a, n, 0)));
    return Value::number(d->t);
  }
  // An invalid date is treated as 1 January 1970, so setting a field can make it valid again.
  Fields f = split(std::isnan(d->t) ? 0 : d->t);
  double v[] = {f.year, f.month, f.day, f.hours, f.minutes, f.seconds, f.ms};
  // setHours(h, m, s, ms) and friends take the following fields too.
  int limit = field <= kDay ? kDay : kMs;
  for (uint32_t i = 0; i < n && field + static_cast<int>(i) <= limit; ++i) v[field + i] = m.to_number(a[i]);
  // Rebuilding from all the fields carries overflow: setMonth(12) gives January of the next year.
  d->t = make_time(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
  return Value::number(d->t);
}

std::string two(double v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", static_cast<int>(v));
  return b;
}

enum DateText { kDateAndTime, kDateOnly, kTimeOnly, kUtcText };

Value date_to_string(Machine& m, Value self, const Value*, uint32_t) {
  DateObj* d = self_date(m, self);
  if (!d) return Value();
  // An invalid date has no fields to index the name tables with, so it gets fixed text.
  if (std::isnan(d->t)) return Value::string(m.intern("Invalid Date"));
  Fields f = split(d->t);
  std::string date = std::string(kDays[static_cast<int>(f.weekday)]) + " " + kMonths[static_cast<int>(f.month)] + " " +
                     std::to_string(static_cast<int>(f.day));
  std::string time = two(f.hours) + ":" + two(f.minutes) + ":" + two(f.seconds);
  std::string year = std::to_string(static_cast<long long>(f.year));
  std::string s;
  switch (static_cast<DateText>(m.current_native()->native_data)) {
    case kDateAndTime: s = date + " " + time + " GMT+0000 " + year; break;
    case kDateOnly: s = date + " " + year; break;
    case kTimeOnly: s = time + " GMT+0000"; break;
    case kUtcText: s = date + " " + year + " " + time + " UTC"; break;
  }
  return Value::string(m.str(std::string_view(s)));
}

Value date_value_of(Machine& m, Value self, const Value*, uint32_t) {
  DateObj* d = self_date(m, self);
  return d ? Value::number(d->t) : Value();
}
Value date_timezone(Machine&, Value, const Value*, uint32_t) { return Value::integer(0); }
Value date_utc(Machine& m, Value, const Value* a, uint32_t n) {
  // The year starts as NaN, so a call without arguments gives NaN.
  double f[7] = {NAN, 0, 1, 0, 0, 0, 0};
  for (uint32_t i = 0; i < n && i < 7; ++i) f[i] = m.to_number(a[i]);
  if (f[0] >= 0 && f[0] <= 99) f[0] += 1900;
  return Value::number(make_time(f[0], f[1], f[2], f[3], f[4], f[5], f[6]));
}
Value date_parse(Machine& m, Value, const Value* a, uint32_t n) {
  return Value::number(parse_date(m.to_string(arg(a, n, 0))->text()));
}
Value date_call(Machine& m, Value self, const Value*, uint32_t) {
  // When Date is called as a function, self is the class. A new object is set to the current time
  // and returned as text; arguments are ignored.
  Object* o = m.instantiate(static_cast<Class*>(self.o));
  date_init(m, Value::object(o), nullptr, 0);
  return date_to_string(m, Value::object(o), nullptr, 0);
}

}  // namespace

void install_date(Machine& m) {
  Class* object = m.builtin(Builtin::Object);
  Class* date = m.define_class("", "Date", object, alloc_date);
  register_builtin(m, date, Builtin::Date);
  date->native_init = date_init;
  date->call_fn = date_call;
  // The position in this table is the DateField value handed to date_get and date_set.
  const char* fields[] = {"FullYear", "Month", "Date", "Hours", "Minutes", "Seconds", "Milliseconds", "Day"};
  for (int i = 0; i < 8; ++i) {
    std::string f = fields[i];
    m.proto_method(date, "get" + f, date_get, i);
    m.proto_method(date, "getUTC" + f, date_get, i);
    std::string lower = f == "FullYear" ? "fullYear" : f == "Date" ? "date" : std::string(1, static_cast<char>(f[0] + 32)) + f.substr(1);
    // The weekday follows from the date and date_set has no slot for it, so it gets no setter. The
    // UTC names share the same natives, as local time is UTC here.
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
  m.proto_method(date, "toString", date_to_string, kDateAndTime);
  m.proto_method(date, "toDateString", date_to_string, kDateOnly);
  m.proto_method(date, "toTimeString", date_to_string, kTimeOnly);
  m.proto_method(date, "toUTCString", date_to_string, kUtcText);
  m.proto_method(date, "toLocaleString", date_to_string, kDateAndTime);
  m.static_method(date, "UTC", date_utc);
  m.static_method(date, "parse", date_parse);
}

}  // namespace brelvin::avm2
