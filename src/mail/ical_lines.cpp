// Calendar content lines (iCalendar 2.0 and vCalendar 1.0): physical lines, unfolding, the
// content-line grammar with its TZID parameter, and the BEGIN/END component tree, under
// fixed budgets. Recurrences are never expanded and time zones never converted.
#include <algorithm>
#include <array>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "mail/internal.hpp"

namespace lq::mail {
namespace {

constexpr std::uint64_t kMaxCalPhysical = 1000000;
constexpr std::size_t kMaxCalLineBytes = 1048576;
constexpr std::size_t kMaxCalLogical = 500000;
constexpr std::uint64_t kMaxCalProperties = 250000;
constexpr std::uint64_t kMaxCalValueBytes = 33554432;
constexpr std::size_t kMaxCalDepth = 64;
constexpr std::uint64_t kMaxCalComponents = 100000;
constexpr std::size_t kMaxCalComponentProps = 20000;
constexpr std::size_t kMaxCalParams = 100;

constexpr std::array<std::string_view, 27> kRetainedCal = {
    "UID",         "DTSTAMP",          "DTSTART",  "DTEND",   "DUE",
    "DURATION",    "LOCATION",         "ATTENDEE", "SUMMARY", "ORGANIZER",
    "DESCRIPTION", "STATUS",           "PRIORITY", "URL",     "CATEGORIES",
    "CLASS",       "TRANSP",           "FREEBUSY", "CREATED", "LAST-MODIFIED",
    "COMPLETED",   "PERCENT-COMPLETE", "COMMENT",  "CONTACT", "GEO",
    "RESOURCES",   "SEQUENCE"};

bool is_output_kind(std::string_view name) {
  return name == "VEVENT" || name == "VTODO" || name == "VJOURNAL" || name == "VFREEBUSY";
}

Result<std::vector<std::string>> calendar_logical_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string buffer;
  std::uint64_t pieces = 0;
  std::size_t at = 0;
  auto store = [&]() -> Status {
    if (buffer.empty()) return ok_status();
    lines.push_back(std::move(buffer));
    buffer.clear();
    if (lines.size() > kMaxCalLogical) return ConvertError::limit("calendar input exceeds 500000 logical lines");
    return ok_status();
  };
  while (true) {
    if (pieces == kMaxCalPhysical) return ConvertError::limit("calendar input exceeds 1000000 physical lines");
    ++pieces;
    const std::size_t lf = bytes.find('\n', at);
    std::string_view piece = bytes.substr(at, lf == std::string_view::npos ? bytes.npos : lf - at);
    if (piece.ends_with('\r')) piece.remove_suffix(1);
    if (piece.size() > kMaxCalLineBytes) return ConvertError::limit("calendar physical line exceeds 1048576 bytes");
    if (!piece.empty() && (piece[0] == ' ' || piece[0] == '\t')) {
      if (buffer.empty()) return ConvertError::invalid("calendar folded content line has no previous line");
      if (buffer.size() + piece.size() - 1 > kMaxCalLineBytes) {
        return ConvertError::limit("unfolded calendar content line exceeds 1048576 bytes");
      }
      buffer += piece.substr(1);
    } else {
      LQ_TRY(store());
      buffer = std::string(piece);
    }
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
  LQ_TRY(store());
  return lines;
}

std::string quoted_version(const std::optional<std::string>& v) {
  return v ? "Some(" + quoted_debug_text(*v) + ")" : std::string("None");
}

}  // namespace

Result<ParsedCalendar> parse_calendar(std::string_view bytes, std::uint64_t max_pages,
                                      std::string_view expected_version) {
  LQ_ASSIGN_OR_RETURN(std::vector<std::string> lines, calendar_logical_lines(bytes));
  if (!lines.empty() && lines[0].size() >= 3 && lines[0].starts_with("\xEF\xBB\xBF")) lines[0].erase(0, 3);
  if (lines.empty()) return ConvertError::invalid("calendar file is missing a balanced VCALENDAR component");
  const std::uint64_t component_limit = std::min(max_pages, kMaxCalComponents);
  ParsedCalendar out;
  std::vector<std::string> stack;
  std::optional<CalendarComponent> open;
  bool begun = false;
  bool ended = false;
  bool timezone = false;
  bool unsupported_component = false;
  std::optional<std::string> version;
  std::uint64_t count = 0;
  std::uint64_t value_bytes = 0;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::string_view line = lines[index];
    const std::string n = std::to_string(index + 1);
    if (const std::optional<std::string> fault = utf8_error_text(line)) {
      return ConvertError::invalid("calendar content line " + n + " is not valid UTF-8: " + *fault);
    }
    if (line.empty()) continue;
    bool quoted = false;
    std::size_t colon = std::string_view::npos;
    std::vector<std::size_t> semis;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (quoted && c == '\\') {
        ++i;
      } else if (c == '"') {
        quoted = !quoted;
      } else if (!quoted && c == ':') {
        colon = i;
        break;
      } else if (!quoted && c == ';') {
        semis.push_back(i);
        if (semis.size() > kMaxCalParams) break;
      }
    }
    if (semis.size() > kMaxCalParams) {
      // Finish the separator search so that a line without one is reported as such first.
      if (line.find(':', semis.back()) == std::string_view::npos) {
        return ConvertError::invalid("calendar content line " + n + " has no property separator");
      }
    } else if (colon == std::string_view::npos) {
      return ConvertError::invalid("calendar content line " + n + " has no property separator");
    }
    const std::size_t name_end = semis.empty() ? colon : semis[0];
    const std::string name = ascii_upper(trim_unicode_white_space(line.substr(0, name_end)));
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return is_ascii_alnum(c) || c == '-'; })) {
      return ConvertError::invalid("calendar content line " + n + " has an invalid property name");
    }
    if (semis.size() > kMaxCalParams) {
      return ConvertError::limit("calendar content line " + n + " exceeds 100 parameters");
    }
    CalendarProperty property;
    property.name = name;
    for (std::size_t k = 0; k < semis.size(); ++k) {
      const std::size_t begin = semis[k] + 1;
      const std::size_t end = k + 1 < semis.size() ? semis[k + 1] : colon;
      const std::string_view piece = line.substr(begin, end - begin);
      const std::size_t eq = piece.find('=');
      if (eq == std::string_view::npos || !equals_ascii_ci(trim_unicode_white_space(piece.substr(0, eq)), "TZID")) {
        continue;
      }
      std::string_view value = trim_unicode_white_space(piece.substr(eq + 1));
      std::string tzid;
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
        for (std::size_t i = 0; i < value.size(); ++i) {
          if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '"') {
            tzid.push_back('"');
            ++i;
          } else {
            tzid.push_back(value[i]);
          }
        }
      } else {
        tzid = std::string(value);
      }
      property.tzid = std::move(tzid);
    }
    property.value = std::string(line.substr(colon + 1));
    if (++count > kMaxCalProperties) return ConvertError::limit("calendar file exceeds 250000 content properties");
    value_bytes += property.value.size();
    if (value_bytes > kMaxCalValueBytes) return ConvertError::limit("calendar values exceed 33554432 bytes");
    if (name == "BEGIN") {
      const std::string x = ascii_upper(trim_unicode_white_space(property.value));
      if (stack.size() >= kMaxCalDepth) return ConvertError::limit("calendar component nesting exceeds 64");
      const bool in_calendar = !stack.empty() && stack.back() == "VCALENDAR";
      if (x == "VCALENDAR") {
        if (!stack.empty() || begun) return ConvertError::invalid("calendar has a nested or repeated VCALENDAR");
        begun = true;
      } else if (is_output_kind(x) && in_calendar) {
        if (out.components.size() >= component_limit) {
          return ConvertError::limit("calendar file exceeds " + std::to_string(component_limit) + " output components");
        }
        open.emplace();
        open->name = x;
      } else if (x == "VTIMEZONE") {
        timezone = true;
      } else if (x == "VALARM" && open) {
        open->has_alarm = true;
      } else if (in_calendar) {
        unsupported_component = true;
      }
      stack.push_back(x);
      continue;
    }
    if (name == "END") {
      const std::string x = ascii_upper(trim_unicode_white_space(property.value));
      if (stack.empty()) return ConvertError::invalid("calendar END:" + x + " has no matching BEGIN");
      const std::string popped = std::move(stack.back());
      stack.pop_back();
      if (popped != x) return ConvertError::invalid("calendar component " + popped + " ended as " + x);
      if (is_output_kind(x)) {
        if (!open) return ConvertError::invalid("calendar END:" + x + " has no parsed calendar component");
        if (open->name != x) return ConvertError::invalid("calendar component " + open->name + " ended as " + x);
        out.components.push_back(std::move(*open));
        open.reset();
      } else if (x == "VCALENDAR") {
        ended = true;
      }
      continue;
    }
    if (open) {
      if (!stack.empty() && stack.back() == "VALARM") continue;
      if (open->properties.size() >= kMaxCalComponentProps) {
        return ConvertError::limit("calendar component exceeds 20000 properties");
      }
      if (std::find(kRetainedCal.begin(), kRetainedCal.end(), name) != kRetainedCal.end()) {
        open->properties.push_back(std::move(property));
      } else if (name == "RRULE" || name == "RDATE" || name == "EXDATE" || name == "RECURRENCE-ID") {
        open->has_recurrence = true;
        open->properties.push_back(std::move(property));
      } else if (name == "ATTACH") {
        open->has_attachment = true;
      } else {
        open->has_unsupported_properties = true;
      }
    } else if (!stack.empty() && stack.back() == "VCALENDAR") {
      if (name == "VERSION") version = property.value;
      if (name == "X-WR-CALNAME") out.calendar_name = unescape_text_value(property.value);
    }
  }
  if (!begun || !ended || !stack.empty() || open) {
    return ConvertError::invalid("calendar file is missing a balanced VCALENDAR component");
  }
  if (!version || *version != expected_version) {
    return ConvertError::unsupported("calendar version " + quoted_version(version) + " is unsupported; version " +
                                     std::string(expected_version) + " is required");
  }
  if (timezone) {
    out.warnings.emplace_back(
        "calendar VTIMEZONE rules are retained as source values; timezone conversion is not performed");
  }
  if (unsupported_component) out.warnings.emplace_back("one or more unsupported calendar components were omitted");
  return out;
}

}  // namespace lq::mail
