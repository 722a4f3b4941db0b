// Calendar arithmetic of the schedule dates, on the proleptic Gregorian calendar in UTC.
// Years are range-checked while they are read, before any day or millisecond count is
// computed from them, so every product below stays far inside 64 bits.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "diagram/project/project_schedule.hpp"

namespace lq {
namespace {

constexpr std::int64_t kMillisPerDay = 86400000;

// Days from 1970-01-01 to the date (month 1..12, day 1..31 already checked).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

CivilDate civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(std::int64_t y, unsigned m) {
  constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// A cursor over the date text; every read checks what is left.
class DateText {
 public:
  explicit DateText(std::string_view text) : text_(text) {}
  bool done() const { return at_ == text_.size(); }
  std::optional<char> peek() const {
    if (done()) return std::nullopt;
    return text_[at_];
  }
  bool take(char c) {
    if (peek() != c) return false;
    ++at_;
    return true;
  }
  // Exactly `count` decimal digits.
  std::optional<unsigned> digits(std::size_t count) {
    if (text_.size() - at_ < count) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text_[at_ + i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    at_ += count;
    return value;
  }
  // A year of the strftime form: an optional sign and at least four digits, within the
  // schedule's year range (checked digit by digit, so long digit runs cannot overflow).
  std::optional<std::int64_t> long_year() {
    bool negative = false;
    if (take('-')) {
      negative = true;
    } else {
      (void)take('+');
    }
    std::int64_t value = 0;
    std::size_t count = 0;
    while (!done() && text_[at_] >= '0' && text_[at_] <= '9') {
      value = value * 10 + (text_[at_] - '0');
      if (value > kMaxScheduleYear + 1) return std::nullopt;
      ++at_;
      ++count;
    }
    if (count < 4) return std::nullopt;
    value = negative ? -value : value;
    if (value < kMinScheduleYear || value > kMaxScheduleYear) return std::nullopt;
    return value;
  }
  // An optional fraction of a second: '.' and one or more digits, as nanoseconds (digits
  // past the ninth are read and dropped).
  std::optional<std::int64_t> fraction() {
    if (!take('.')) return 0;
    std::int64_t nanos = 0;
    std::size_t count = 0;
    while (!done() && text_[at_] >= '0' && text_[at_] <= '9') {
      if (count < 9) nanos = nanos * 10 + (text_[at_] - '0');
      ++at_;
      ++count;
    }
    if (count == 0) return std::nullopt;
    for (std::size_t i = count; i < 9; ++i) nanos *= 10;
    return nanos;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

struct DateParts {
  std::int64_t year = 0;
  unsigned month = 1, day = 1;
};

std::optional<DateParts> read_date(DateText& in, bool four_digit_year) {
  DateParts date;
  if (four_digit_year) {
    const auto y = in.digits(4);
    if (!y) return std::nullopt;
    date.year = *y;
  } else {
    const auto y = in.long_year();
    if (!y) return std::nullopt;
    date.year = *y;
  }
  if (!in.take('-')) return std::nullopt;
  const auto m = in.digits(2);
  if (!m || *m < 1 || *m > 12 || !in.take('-')) return std::nullopt;
  const auto d = in.digits(2);
  if (!d || *d < 1 || *d > days_in_month(date.year, *m)) return std::nullopt;
  date.month = *m;
  date.day = *d;
  return date;
}

// Hours, minutes and seconds with an optional fraction, as milliseconds of the day; a
// leap second (second 60) counts its 1000 ms on top of second 59.
std::optional<std::int64_t> read_time(DateText& in) {
  const auto h = in.digits(2);
  if (!h || *h > 23 || !in.take(':')) return std::nullopt;
  const auto mi = in.digits(2);
  if (!mi || *mi > 59 || !in.take(':')) return std::nullopt;
  const auto s = in.digits(2);
  if (!s || *s > 60) return std::nullopt;
  auto nanos = in.fraction();
  if (!nanos) return std::nullopt;
  std::int64_t second = *s;
  if (second == 60) {
    second = 59;
    *nanos += 1000000000;
  }
  return (static_cast<std::int64_t>(*h) * 3600 + static_cast<std::int64_t>(*mi) * 60 + second) * 1000 +
         *nanos / 1000000;
}

std::int64_t instant_of(const DateParts& date, std::int64_t millis_of_day) {
  return days_from_civil(date.year, date.month, date.day) * kMillisPerDay + millis_of_day;
}

std::optional<std::int64_t> parse_rfc3339(std::string_view text) {
  DateText in(text);
  const auto date = read_date(in, true);
  if (!date || !(in.take('T') || in.take('t') || in.take(' '))) return std::nullopt;
  const auto time = read_time(in);
  if (!time) return std::nullopt;
  std::int64_t offset_minutes = 0;
  if (!(in.take('Z') || in.take('z'))) {
    int sign = 0;
    if (in.take('+')) {
      sign = 1;
    } else if (in.take('-')) {
      sign = -1;
    } else {
      return std::nullopt;
    }
    const auto oh = in.digits(2);
    if (!oh || *oh > 23 || !in.take(':')) return std::nullopt;
    const auto om = in.digits(2);
    if (!om || *om > 59) return std::nullopt;
    offset_minutes = sign * static_cast<std::int64_t>(*oh * 60 + *om);
  }
  if (!in.done()) return std::nullopt;
  return instant_of(*date, *time) - offset_minutes * 60000;
}

std::optional<std::int64_t> parse_local_date_time(std::string_view text) {
  DateText in(text);
  const auto date = read_date(in, false);
  if (!date || !in.take('T')) return std::nullopt;
  const auto time = read_time(in);
  if (!time || !in.done()) return std::nullopt;
  return instant_of(*date, *time);
}

std::optional<std::int64_t> parse_bare_date(std::string_view text) {
  DateText in(text);
  const auto date = read_date(in, false);
  if (!date || !in.done()) return std::nullopt;
  return instant_of(*date, 0);
}

}  // namespace

std::optional<std::int64_t> parse_project_date(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (auto instant = parse_rfc3339(text)) return instant;
  if (auto instant = parse_local_date_time(text)) return instant;
  return parse_bare_date(text);
}

std::string format_schedule_date(std::int64_t instant) {
  // Floor division, so that instants before the epoch fall on the day they belong to.
  std::int64_t days = instant / kMillisPerDay;
  if (instant % kMillisPerDay < 0) --days;
  const CivilDate date = civil_from_days(days);
  if (date.year < kMinScheduleYear || date.year > kMaxScheduleYear) return "invalid date";
  char buffer[32];
  const std::int64_t magnitude = date.year < 0 ? -date.year : date.year;
  const int n = std::snprintf(buffer, sizeof buffer, "%s%04lld-%02u-%02u", date.year < 0 ? "-" : "",
                              static_cast<long long>(magnitude), date.month, date.day);
  return std::string(buffer, static_cast<std::size_t>(n > 0 ? n : 0));
}

}  // namespace lq
