// Number formats: the display text of a stored value under a cell's format code. Digits
// come from the shortest decimal text of the value, so rounding happens on the decimal the
// spreadsheet stored (0.125 with "0.00" gives 0.13, 2.5 with "0" gives 3: ties go away
// from zero), never on the binary neighbour of a decimal fraction.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "base/ascii.hpp"
#include "base/char_advance.hpp"
#include "base/text_utf8.hpp"
#include "fonts/named_face_advance.hpp"
#include "ooxml/xlsx/internal.hpp"
#include "ooxml/xlsx/number_format.hpp"
#include "ooxml/xlsx/number_sections.hpp"
#include "xml/xml_attr.hpp"

namespace lq::xlsx {

Decimal to_decimal(double value) {
  Decimal d;
  d.negative = std::signbit(value);
  value = std::fabs(value);
  if (value == 0) return d;
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') d.digits.push_back(c);
  }
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
  d.exp = exponent + 1;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

namespace {

// The Decimal and the value of a plain decimal text ("-" optional, digits, optionally '.'
// and digits) of at most 15 significant digits, no more than 22 fraction digits and 40
// bytes; false for any other text, which takes the general reading. The value is exact
// (an integer below 2^53 divided by an exact power of ten, rounded once), so it is the
// double that read_number gives. The digits are those of the text: two decimals of 15 or
// fewer significant digits in the normal range never round to one double, so the shortest
// text of the value has the text's own digits.
bool decimal_of_text(std::string_view text, Decimal& d, double& value) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr std::size_t kMaxBytes = 40;
  constexpr int kMaxDigits = 15;
  if (text.empty() || text.size() > kMaxBytes) return false;
  std::size_t p = 0;
  const bool negative = text[0] == '-';
  if (negative) p = 1;
  std::uint64_t mantissa = 0;
  int significant = 0;
  int integer_digits = 0;
  int fraction_digits = 0;
  bool point = false;
  char digits[kMaxDigits];
  for (; p < text.size(); ++p) {
    const char c = text[p];
    if (c == '.' && !point) {
      if (integer_digits == 0) return false;
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    (point ? fraction_digits : integer_digits) += 1;
    if (mantissa == 0 && c == '0') continue;
    if (significant == kMaxDigits) return false;
    digits[significant++] = c;
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (integer_digits == 0 || (point && fraction_digits == 0) || fraction_digits > 22) return false;
  value = static_cast<double>(mantissa) / kPowers[fraction_digits];
  if (negative) value = -value;
  d.negative = negative;
  d.exp = significant == 0 ? 0 : significant - fraction_digits;
  while (significant > 0 && digits[significant - 1] == '0') --significant;
  d.digits.assign(digits, static_cast<std::size_t>(significant));
  return true;
}

}  // namespace

void round_digits(Decimal& d, long keep) {
  if (keep >= static_cast<long>(d.digits.size())) return;
  if (keep < 0) {
    d.digits.clear();
    return;
  }
  const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    long i = keep - 1;
    while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
      d.digits[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    if (i < 0) {
      d.digits.insert(d.digits.begin(), '1');
      d.exp += 1;
    } else {
      d.digits[static_cast<std::size_t>(i)] += 1;
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
}

namespace {

// The plain decimal text of a Decimal: no exponent, no trailing zeros.
std::string decimal_text(const Decimal& d) {
  if (d.digits.empty()) return d.negative ? "-0" : "0";
  std::string out = d.negative ? "-" : "";
  if (d.exp <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.exp), '0');
    out += d.digits;
    return out;
  }
  const auto e = static_cast<std::size_t>(d.exp);
  if (d.digits.size() <= e) {
    out += d.digits;
    out.append(e - d.digits.size(), '0');
  } else {
    out += d.digits.substr(0, e);
    out += '.';
    out += d.digits.substr(e);
  }
  return out;
}

}  // namespace

// The General format: the value to the 15 significant digits a spreadsheet keeps, so a
// stored 0.30000000000000004 shows 0.3.
std::string general_text(double value, const Decimal* exact) {
  if (!std::isfinite(value)) return number_text(value);
  Decimal d = exact ? *exact : to_decimal(value);
  round_digits(d, 15);
  if (d.digits.empty()) return "0";
  return decimal_text(d);
}

namespace {

constexpr std::string_view kWeekdayShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::string_view kWeekdayLong[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                             "Thursday", "Friday", "Saturday"};
constexpr std::string_view kMonthShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view kMonthLong[] = {"January", "February", "March",     "April",   "May",      "June",
                                           "July",    "August",   "September", "October", "November", "December"};

std::optional<std::string_view> builtin_code(std::uint32_t id) {
  switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 5:
    case 6: return "$#,##0";
    case 7:
    case 8: return "$#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?\?/?\?";
    // Four-digit years: two digits would show 1916 and 2016 alike.
    case 14: return "m/d/yyyy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "m/d/yyyy h:mm";
    case 37:
    case 38: return "#,##0;(#,##0)";
    case 39:
    case 40: return "#,##0.00;(#,##0.00)";
    case 41: return "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)";
    case 42: return "_(\"$\"* #,##0_);_(\"$\"* (#,##0);_(\"$\"* \"-\"_);_(@_)";
    case 43: return "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)";
    case 44: return "_(\"$\"* #,##0.00_);_(\"$\"* (#,##0.00);_(\"$\"* \"-\"??_);_(@_)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: return std::nullopt;
  }
}

bool is_date_code(std::string_view code) {
  bool quoted = false;
  bool bracket = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (c == '[') {
      bracket = true;
      continue;
    }
    if (c == ']') {
      bracket = false;
      continue;
    }
    if (bracket) continue;
    if (c == '\\') {
      ++i;
      continue;
    }
    const char l = ascii_lower(c);
    if (l == 'd' || l == 'h' || l == 's' || l == 'y') return true;
  }
  return contains_ascii_ci(code, "[h]");
}

// Proleptic Gregorian date of a day count from 1970-01-01.
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

std::string two_digits(std::int64_t v) {
  std::string s = std::to_string(v);
  if (s.size() < 2) s.insert(s.begin(), '0');
  return s;
}

// The calendar and clock fields of one date serial, with the hour already on the 12-hour
// clock when the code shows AM/PM.
struct SerialDateParts {
  std::int64_t days = 0;   // whole days of the serial
  std::int64_t whole = 0;  // whole seconds into the day
  std::int64_t tenth = 0;
  std::int64_t hour = 0;
  std::int64_t minute = 0;
  std::int64_t second = 0;
  std::int64_t year = 1900;
  unsigned month = 2;
  unsigned day = 29;
  std::int64_t weekday = 0;
  bool pm = false;
};

SerialDateParts date_parts(bool date1904, double value, const std::string& lower) {
  SerialDateParts p;
  const bool tenths_shown = lower.find(".0") != std::string::npos;
  // Seconds are rounded to the unit the code shows, so 45000.1 shows 2:24:00, not 2:23:59.
  const double unit = tenths_shown ? 10.0 : 1.0;
  double days_f = std::floor(value);
  double secs = std::round((value - days_f) * 86400.0 * unit) / unit;
  if (secs >= 86400.0) {
    days_f += 1;
    secs -= 86400.0;
  }
  p.days = static_cast<std::int64_t>(days_f);
  p.whole = static_cast<std::int64_t>(std::floor(secs));
  p.tenth = static_cast<std::int64_t>(std::llround((secs - std::trunc(secs)) * 10)) % 10;
  p.hour = p.whole / 3600;
  p.minute = (p.whole / 60) % 60;
  p.second = p.whole % 60;

  std::int64_t epoch_days = 0;
  if (date1904) {
    epoch_days = p.days - 24107;
    civil_from_days(epoch_days, p.year, p.month, p.day);
  } else if (p.days == 60) {
    epoch_days = -25508;  // a Thursday: the weekday after 28 February 1900
  } else {
    // Serials 1 to 59 count from 31 December 1899; from 61 on the stored serials skip the
    // 29 February 1900 that serial 60 stands for.
    epoch_days = p.days >= 1 && p.days < 60 ? p.days - 25568 : p.days - 25569;
    civil_from_days(epoch_days, p.year, p.month, p.day);
  }
  p.weekday = ((epoch_days + 4) % 7 + 7) % 7;

  const bool am_pm = lower.find("am/pm") != std::string::npos;
  p.pm = p.hour >= 12;
  if (am_pm) p.hour = ((p.hour + 11) % 12) + 1;
  return p;
}

// One run of `run` equal field letters `l` (d, h, m, s, y) at code[i]; an m run is minutes
// after an hour field or beside a colon, months otherwise.
void write_date_field(std::string& out, const SerialDateParts& p, std::string_view code, std::size_t i, std::size_t run,
                      char l, char last_field) {
  switch (l) {
    case 'd':
      out += run == 1   ? std::to_string(p.day)
             : run == 2 ? two_digits(p.day)
             : run == 3 ? std::string(kWeekdayShort[p.weekday])
                        : std::string(kWeekdayLong[p.weekday]);
      break;
    case 'h': out += run == 1 ? std::to_string(p.hour) : two_digits(p.hour); break;
    case 'm': {
      const bool minutes =
          last_field == 'h' || (i > 0 && code[i - 1] == ':') || (i + run < code.size() && code[i + run] == ':');
      if (minutes) {
        out += run == 1 ? std::to_string(p.minute) : two_digits(p.minute);
      } else {
        out += run == 1   ? std::to_string(p.month)
               : run == 2 ? two_digits(p.month)
               : run == 3 ? std::string(kMonthShort[p.month - 1])
                          : std::string(kMonthLong[p.month - 1]);
      }
      break;
    }
    case 's': out += run == 1 ? std::to_string(p.second) : two_digits(p.second); break;
    default: out += run <= 2 ? two_digits(((p.year % 100) + 100) % 100) : std::to_string(p.year); break;
  }
}

// Runs the first section of the code over the date's fields: a walk over its tokens
// (brackets, escapes, quoted text, AM/PM, field runs, tenths, literals).
std::string write_date_code(std::string_view code, const SerialDateParts& p) {
  std::string out;
  char last_field = 0;
  std::size_t i = 0;
  while (i < code.size() && code[i] != ';') {
    const char c = code[i];
    const char l = ascii_lower(c);
    if (c == '[') {
      const std::size_t close = code.find(']', i);
      if (close == std::string_view::npos) {
        out.push_back(c);
        ++i;
        continue;
      }
      const std::string_view inner = code.substr(i + 1, close - i - 1);
      if (inner == "h" || inner == "H") {
        const double total = static_cast<double>(p.days) * 86400.0 + static_cast<double>(p.whole);
        out += std::to_string(static_cast<std::int64_t>(std::floor(total / 3600.0)));
        last_field = 'h';
      }
      i = close + 1;
      continue;
    }
    if (c == '\\') {
      if (i + 1 < code.size()) out.push_back(code[i + 1]);
      i += 2;
      continue;
    }
    if (c == '_' || c == '*') {
      i += 2;
      continue;
    }
    if (c == '"') {
      const std::size_t close = code.find('"', i + 1);
      const std::size_t end = close == std::string_view::npos ? code.size() : close;
      out.append(code.substr(i + 1, end - i - 1));
      i = close == std::string_view::npos ? code.size() : close + 1;
      continue;
    }
    if (l == 'a' && equals_ascii_ci(code.substr(i, 5), "am/pm")) {
      out += p.pm ? "PM" : "AM";
      i += 5;
      continue;
    }
    if (l == 'd' || l == 'h' || l == 'm' || l == 's' || l == 'y') {
      std::size_t run = 1;
      while (i + run < code.size() && ascii_lower(code[i + run]) == l) ++run;
      write_date_field(out, p, code, i, run, l, last_field);
      last_field = l;
      i += run;
      continue;
    }
    if (c == '.' && i + 1 < code.size() && code[i + 1] == '0') {
      out.push_back('.');
      out += std::to_string(p.tenth);
      i += 2;
      continue;
    }
    if (c != '@') out.push_back(c);
    ++i;
  }
  return out;
}

std::string format_date(bool date1904, double value, std::string_view code) {
  if (!std::isfinite(value) || value < -693593 || value > 2958465) return number_text(value);
  const std::string lower = ascii_lower(code);
  return write_date_code(code, date_parts(date1904, value, lower));
}

// The text of a number under a code that is not a date code: its section for the value
// laid out, General for General. `exact` is the Decimal of the value when the caller
// already has it. Nothing when the code gives no text (a lone '@').
std::optional<std::string> format_plain_number(double value, const Decimal* exact, const ChosenSection& section) {
  const std::string_view trimmed = trim_unicode_white_space(section.code);
  if (equals_ascii_ci(trimmed, "general")) return general_text(value, exact);
  if (trimmed == "@") return std::nullopt;
  // A value beyond the range of a double (such as "1e616") has no digits to lay out: it
  // shows as its plain text, as date codes show it.
  if (!std::isfinite(value)) return number_text(value);
  return layout_number_section(section.code, value, exact ? *exact : to_decimal(value), section.drop_sign);
}

}  // namespace

std::optional<double> read_number(std::string_view text) { return xml::parse_decimal_f64(text); }

std::string number_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return decimal_text(to_decimal(value));
}

std::string format_number(const XlsxStyles& styles, std::string_view value_text, std::uint32_t num_fmt_id) {
  return format_number_by_codes(styles.number_formats, styles.date1904, value_text, num_fmt_id);
}

namespace {

// The code of a format id: the workbook's own, else the built-in one; nothing for General
// (id 0 or an unknown id).
std::optional<std::string_view> code_of(const std::unordered_map<std::uint32_t, std::string>& codes,
                                        std::uint32_t num_fmt_id) {
  if (auto it = codes.find(num_fmt_id); it != codes.end()) return std::string_view(it->second);
  return builtin_code(num_fmt_id);
}

}  // namespace

FormattedNumber format_value_by_codes(const std::unordered_map<std::uint32_t, std::string>& codes, bool date1904,
                                      std::string_view value_text, std::uint32_t num_fmt_id) {
  // A plain decimal text gives its digits directly, without a round trip through binary.
  Decimal decimal;
  double number = 0;
  const bool exact = decimal_of_text(value_text, decimal, number);
  std::optional<double> value = number;
  if (!exact) value = read_number(value_text);
  if (!value) return {std::string(value_text), {}};
  const Decimal* known = exact ? &decimal : nullptr;
  const std::optional<std::string_view> code = code_of(codes, num_fmt_id);
  if (!code) return {num_fmt_id == 0 ? general_text(*value, known) : std::string(value_text), {}};
  const ChosenSection section = choose_number_section(*code, *value);
  if (is_date_code(section.code)) return {format_date(date1904, *value, section.code), section.color};
  std::optional<std::string> text = format_plain_number(*value, known, section);
  if (!text) return {std::string(value_text), section.color};
  return {std::move(*text), section.color};
}

std::string number_format_color(const XlsxStyles& styles, std::string_view value_text, std::uint32_t num_fmt_id) {
  const std::optional<std::string_view> code = code_of(styles.number_formats, num_fmt_id);
  if (!code || code->find('[') == std::string_view::npos) return {};
  if (!read_number(value_text)) {
    const std::optional<FormattedNumber> text = format_text_by_codes(styles.number_formats, value_text, num_fmt_id);
    return text ? text->color : std::string();
  }
  return format_value_by_codes(styles.number_formats, styles.date1904, value_text, num_fmt_id).color;
}

std::optional<std::string> format_cell_text(const XlsxStyles& styles, std::string_view text, std::uint32_t num_fmt_id) {
  std::optional<FormattedNumber> formatted = format_text_by_codes(styles.number_formats, text, num_fmt_id);
  if (!formatted) return std::nullopt;
  return std::move(formatted->text);
}

std::string format_number_by_codes(const std::unordered_map<std::uint32_t, std::string>& codes, bool date1904,
                                   std::string_view value_text, std::uint32_t num_fmt_id) {
  return format_value_by_codes(codes, date1904, value_text, num_fmt_id).text;
}

std::optional<FormattedNumber> format_text_by_codes(const std::unordered_map<std::uint32_t, std::string>& codes,
                                                    std::string_view text, std::uint32_t num_fmt_id) {
  const std::optional<std::string_view> code = code_of(codes, num_fmt_id);
  if (!code || code->find('@') == std::string_view::npos) return std::nullopt;
  const ChosenSection section = choose_text_section(*code);
  if (section.code.empty()) return std::nullopt;
  return FormattedNumber{layout_text_section(section.code, text), section.color};
}

namespace {

// General in scientific notation with `decimals` mantissa digits: 1.23457E+11, 1E-07.
std::string general_scientific(Decimal d, int decimals) {
  round_digits(d, decimals + 1);
  if (d.digits.empty()) return "0";
  std::string out = d.negative ? "-" : "";
  out += d.digits[0];
  if (d.digits.size() > 1) {
    out += '.';
    out += d.digits.substr(1);
  }
  const int exponent = d.exp - 1;
  out += exponent < 0 ? "E-" : "E+";
  const std::string e = std::to_string(exponent < 0 ? -exponent : exponent);
  if (e.size() < 2) out += '0';
  out += e;
  return out;
}

}  // namespace

double estimate_text_width(std::string_view text, double font_size) {
  double em = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step step = decode_utf8_at(text, i);
    em += estimate_char_advance(step.valid ? step.scalar : U'\uFFFD');
    i += step.length;
  }
  return em * font_size;
}

double number_text_width(std::string_view text, std::string_view family, bool bold, double font_size) {
  // A family list (the default cell font) measures by its first family.
  const fonts::FamilyWidths widths =
      fonts::family_widths(trim_unicode_white_space(family.substr(0, family.find(','))), bold, false);
  double em = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step step = decode_utf8_at(text, i);
    em += widths.advance(step.valid ? step.scalar : U'\uFFFD');
    i += step.length;
  }
  return em * font_size;
}

std::string fit_general_number(std::string_view value_text, double width, double font_size, std::string_view family,
                               bool bold) {
  Decimal d;
  double value = 0;
  if (!decimal_of_text(value_text, d, value)) {
    const std::optional<double> read = read_number(value_text);
    if (!read) return std::string(value_text);
    value = *read;
    if (!std::isfinite(value)) return number_text(value);
    d = to_decimal(value);
  }
  round_digits(d, 15);
  auto fits = [&](const std::string& t) { return number_text_width(t, family, bold, font_size) <= width; };
  std::string text = d.digits.empty() ? "0" : decimal_text(d);
  if (fits(text)) return text;
  // The fixed form with the most decimals that fits (while the value still shows as a
  // non-zero number) and the scientific form with the most mantissa digits that fits;
  // the one that keeps more significant digits is shown, the fixed one on a tie.
  std::optional<std::string> fixed;
  long fixed_digits = 0;
  const int decimals = static_cast<int>(d.digits.size()) - d.exp;
  for (int keep = decimals - 1; keep >= 0 && !d.digits.empty(); --keep) {
    Decimal r = d;
    round_digits(r, static_cast<long>(r.exp) + keep);
    if (r.digits.empty()) {
      // Rounded to nothing: the value shows as 0 rather than as '#'s when no other form fits.
      if (fits("0")) fixed = "0";
      break;
    }
    text = decimal_text(r);
    if (fits(text)) {
      fixed = text;
      fixed_digits = static_cast<long>(r.digits.size());
      break;
    }
  }
  if (!d.digits.empty()) {
    for (int keep = std::min<int>(static_cast<int>(d.digits.size()) - 1, 14); keep >= 0; --keep) {
      if (fixed && keep + 1 <= fixed_digits) break;
      text = general_scientific(d, keep);
      if (fits(text)) return text;
    }
  }
  if (fixed) return *fixed;
  return hash_fill(width, font_size);
}

std::string hash_fill(double width, double font_size) {
  // At the width a viewer's fallback sans-serif face sets '#' in (0.84 em), so that the
  // run stays inside its cell whatever font draws it.
  const double hash = std::max(estimate_char_advance(U'#'), 0.84) * font_size;
  const double n = hash > 0 ? std::floor(width / hash) : 1;
  return std::string(static_cast<std::size_t>(std::clamp(n, 1.0, 255.0)), '#');
}

}  // namespace lq::xlsx

namespace lq::xlsx {

double round_decimal_half_away(double x, int digits) {
  if (!std::isfinite(x)) return x;
  Decimal d = to_decimal(x);
  round_digits(d, static_cast<long>(d.exp) + digits);
  if (d.digits.empty()) return d.negative ? -0.0 : 0.0;
  std::string text = d.negative ? "-0." : "0.";
  text += d.digits;
  text += "e" + std::to_string(d.exp);
  double out = 0;
  std::from_chars(text.data(), text.data() + text.size(), out);
  return out;
}

}  // namespace lq::xlsx
