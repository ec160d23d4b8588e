// Date. Local time is UTC: the runtime has no reliable time zone inside the
// page's WebAssembly, and a fixed zone keeps movies reproducible.
#include <chrono>
#include <cmath>
#include <cstdio>

#include "avm1/builtins.h"

namespace brelvin::avm1 {

namespace {

constexpr double kMsPerDay = 86400000.0;

// Days since 1970-01-01 of a civil date (month 0-11 may overflow either way).
double days_from_civil(double y, double m, double d) {
  // Whole years are moved out of the month before the month is reduced, so the order of these
  // lines matters. Month 14 of 2003 becomes month 2 of 2004, and month -1 becomes month 11 of the
  // year before, since fmod keeps the sign and needs the extra 12.
  y += std::floor(m / 12);
  m = std::fmod(m, 12);
  if (m < 0) m += 12;
  // The calculation uses years that start in March, which puts the leap day at the very end.
  // January and February therefore belong to the previous year.
  long long yy = (long long)y - (m < 2 ? 1 : 0);
  // An era is 400 years or 146097 days, after which the Gregorian calendar repeats. Subtracting
  // 399 first makes the division round down for negative years.
  long long era = (yy >= 0 ? yy : yy - 399) / 400;
  long long yoe = yy - era * 400;
  long long mp = ((long long)m + 10) % 12;  // March-based month of a 0-based one
  // Gives the days before a March-based month: 0 for March, 31 for April, 61 for May and 306 for
  // January.
  long long doy = (153 * mp + 2) / 5;
  long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, era is 4, yoe 369 and doe 135080, and 4 * 146097 + 135080 - 719468 = 0. The
  // day is added last as a plain number, so day 0 or day 40 rolls into the neighbouring month.
  return double(era * 146097 + doe - 719468) + d - 1;
}

// Broken-down time with a 0-based month, a 1-based day and Sunday as weekday 0. The fields are
// doubles so that script values can be stored before make_time normalises them. make_time ignores
// the weekday.
struct Civil {
  double year, month, day, weekday, hours, minutes, seconds, ms;
};

// The inverse of days_from_civil plus the time of day. Callers test for NaN first, because the day
// number is cast to an integer.
Civil civil_from_time(double t) {
  // Rounding down keeps the time of day positive before 1970: t = -1 gives day -1 and 86399999 ms
  // into it, which is 23:59:59.999.
  double days = std::floor(t / kMsPerDay);
  double in_day = t - days * kMsPerDay;
  long long z = (long long)days + 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  // Removes the leap days from the day count before dividing by 365, which gives a year from 0 to
  // 399 within the era.
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  Civil c;
  c.day = double(doy - (153 * mp + 2) / 5 + 1);
  c.month = double(mp < 10 ? mp + 2 : mp - 10);
  c.year = double(yoe + era * 400 + (c.month < 2 ? 1 : 0));
  // Day 0 was a Thursday, hence the 4. For earlier days fmod may be negative: day -5 gives -1,
  // which becomes 6, a Saturday.
  double wd = std::fmod(days + 4, 7);
  c.weekday = wd < 0 ? wd + 7 : wd;
  c.hours = std::floor(in_day / 3600000);
  c.minutes = std::floor(std::fmod(in_day, 3600000) / 60000);
  c.seconds = std::floor(std::fmod(in_day, 60000) / 1000);
  c.ms = std::fmod(in_day, 1000);
  return c;
}

// Fields may lie outside their usual ranges, since everything is summed in milliseconds: 90
// minutes simply adds an hour and a half. Beyond 8.64e15 ms, which is 100 million days either side
// of 1970, the result is NaN, an invalid date.
double make_time(const Civil& c) {
  double t = days_from_civil(c.year, c.month, c.day) * kMsPerDay + c.hours * 3600000 +
             c.minutes * 60000 + c.seconds * 1000 + c.ms;
  return std::fabs(t) > 8.64e15 ? std::nan("") : t;
}

double now_utc_ms() {
  using namespace std::chrono;
  return double(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// A date is recognised by the number in its primitive slot, not by its prototype. An invalid date
// still qualifies, as NaN is also a number value.
Object* self_date(const Value& self) {
  Object* o = self.as_object();
  return o && o->primitive.is_number() ? o : nullptr;
}

double time_of(const Value& self) {
  Object* o = self_date(self);
  return o ? o->primitive.n : std::nan("");
}

// Shared by the constructor and Date.UTC. Arguments fill the fields in order and those after the
// seventh are ignored. The day starts at 1 because day 0 would mean the last day of the month
// before.
Civil from_args(Machine& m, const Value* args, int argc) {
  Civil c{};
  double* fields[] = {&c.year, &c.month, &c.day, &c.hours, &c.minutes, &c.seconds, &c.ms};
  c.day = 1;
  for (int i = 0; i < argc && i < 7; ++i) *fields[i] = m.to_number(args[i]);
  // Two-digit years belong to the 1900s, so 99 means 1999 while 100 stays the year 100.
  if (c.year >= 0 && c.year <= 99) c.year += 1900;
  return c;
}

Value date_construct(Machine& m, Value, const Value* args, int argc) {
  Object* o = m.new_object(m.protos.date);
  double t;
  if (argc == 0) t = now_utc_ms();
  else if (argc == 1) t = m.to_number(args[0]);
  else t = make_time(from_args(m, args, argc));
  o->primitive = Value::number(t);
  return Value::object(o);
}

// Called without `new`, Date ignores its arguments and returns the current time as text, by
// building a temporary date object.
Value date_call(Machine& m, Value, const Value*, int) {
  Value v = date_construct(m, Value(), nullptr, 0);
  return m.text(m.to_string(v));
}

const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

Value date_to_string(Machine& m, Value self, const Value*, int) {
  double t = time_of(self);
  // This test has to come first, since the weekday and month below are used as array indexes and
  // need a real date.
  if (std::isnan(t)) return m.text("Invalid Date");
  Civil c = civil_from_time(t);
  char buf[80];
  std::snprintf(buf, sizeof buf, "%s %s %d %02d:%02d:%02d GMT+0000 %d", kDays[int(c.weekday)],
                kMonths[int(c.month)], int(c.day), int(c.hours), int(c.minutes), int(c.seconds),
                int(c.year));
  return m.text(buf);
}

Value date_value_of(Machine&, Value self, const Value*, int) { return Value::number(time_of(self)); }

// Returns the number itself and creates no date object.
Value date_utc(Machine& m, Value, const Value* args, int argc) {
  return Value::number(make_time(from_args(m, args, argc)));
}

Value date_timezone(Machine&, Value, const Value*, int) { return Value::number(0); }

// Getters and setters by field, shared by the local and UTC names.
enum Field { kYear, kMonth, kDay, kHours, kMinutes, kSeconds, kMs, kWeekday };

// The default branch serves kWeekday, the last field, which can be read but not set.
double field_of(const Civil& c, int f) {
  switch (f) {
    case kYear: return c.year;
    case kMonth: return c.month;
    case kDay: return c.day;
    case kHours: return c.hours;
    case kMinutes: return c.minutes;
    case kSeconds: return c.seconds;
    case kMs: return c.ms;
    default: return c.weekday;
  }
}

template <int F>
Value date_get(Machine&, Value self, const Value*, int) {
  // An invalid date, or a receiver that is not a date, gives NaN for whichever field is asked.
  double t = time_of(self);
  if (std::isnan(t)) return Value::number(t);
  return Value::number(field_of(civil_from_time(t), F));
}

template <int F>
Value date_set(Machine& m, Value self, const Value* args, int argc) {
  Object* o = self_date(self);
  if (!o) return Value();
  double t = o->primitive.n;
  Civil c = civil_from_time(std::isnan(t) ? 0 : t);
  double* fields[] = {&c.year, &c.month, &c.day, &c.hours, &c.minutes, &c.seconds, &c.ms};
  // setHours(h, m, s, ms) and friends set the following fields too.
  for (int i = 0; i < argc && F + i <= kMs; ++i) *fields[F + i] = m.to_number(args[i]);
  o->primitive = Value::number(make_time(c));
  return o->primitive;
}

Value date_set_time(Machine& m, Value self, const Value* args, int argc) {
  Object* o = self_date(self);
  if (!o) return Value();
  o->primitive = Value::number(m.to_number(arg(args, argc, 0)));
  return o->primitive;
}

// Counts years from 1900, so 2004 gives 104.
Value date_year(Machine&, Value self, const Value*, int) {
  double t = time_of(self);
  return Value::number(std::isnan(t) ? t : civil_from_time(t).year - 1900);
}

}  // namespace

void install_date(Machine& m) {
  Object* dp = m.protos.date;
  Function* date = define_class(m, m.global, "Date", date_call, date_construct, dp);
  m.define_native(date, "UTC", date_utc);
  m.define_native(dp, "toString", date_to_string);
  m.define_native(dp, "valueOf", date_value_of);
  m.define_native(dp, "getTime", date_value_of);
  m.define_native(dp, "setTime", date_set_time);
  m.define_native(dp, "getTimezoneOffset", date_timezone);
  m.define_native(dp, "getYear", date_year);
  struct { const char* get; const char* set; NativeFn g; NativeFn s; } fields[] = {
      {"FullYear", "FullYear", date_get<kYear>, date_set<kYear>},
      {"Month", "Month", date_get<kMonth>, date_set<kMonth>},
      {"Date", "Date", date_get<kDay>, date_set<kDay>},
      {"Hours", "Hours", date_get<kHours>, date_set<kHours>},
      {"Minutes", "Minutes", date_get<kMinutes>, date_set<kMinutes>},
      {"Seconds", "Seconds", date_get<kSeconds>, date_set<kSeconds>},
      {"Milliseconds", "Milliseconds", date_get<kMs>, date_set<kMs>},
  };
  // Registers each getter and setter under the local and the UTC name with the same function,
  // which holds only as long as local time is UTC. The weekday is added separately below because
  // it has no setter.
  for (auto& f : fields) {
    std::string name = f.get;
    m.define_native(dp, "get" + name, f.g);
    m.define_native(dp, "getUTC" + name, f.g);
    m.define_native(dp, "set" + name, f.s);
    m.define_native(dp, "setUTC" + name, f.s);
  }
  m.define_native(dp, "getDay", date_get<kWeekday>);
  m.define_native(dp, "getUTCDay", date_get<kWeekday>);
}

}  // namespace brelvin::avm1
