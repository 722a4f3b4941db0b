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

// Turns calendar bytes into a list of components with their kept properties, flags and warnings.
// parse_calendar joins folded lines first, then takes each logical line through the separator
// search, the name check and the TZID read, and hands the resulting property to one CalendarWalk.
// The walk holds all state that spans lines: a stack of open component names, the component being
// filled and what each calendar said of its version. Properties must reach take in line order, and
// finish must come after the last one, since only it can tell that something was left open. The
// first error ends the parse and no partial result is returned.
constexpr std::uint64_t kMaxCalPhysical = 1000000;
// Most error messages below spell these limits out as digits, so changing a constant means
// changing its message as well. The component limit is the exception: its message is built from
// the number in force.
constexpr std::size_t kMaxCalLineBytes = 1048576;
constexpr std::size_t kMaxCalLogical = 500000;
constexpr std::uint64_t kMaxCalProperties = 250000;
constexpr std::uint64_t kMaxCalValueBytes = 33554432;
constexpr std::size_t kMaxCalDepth = 64;
constexpr std::uint64_t kMaxCalComponents = 100000;
constexpr std::size_t kMaxCalComponentProps = 20000;
constexpr std::size_t kMaxCalParams = 100;

// Compared exactly with names that content_line_name has already put in upper case, so an entry in
// lower case would never match.
constexpr std::array<std::string_view, 27> kRetainedCal = {
    "UID",         "DTSTAMP",          "DTSTART",  "DTEND",   "DUE",
    "DURATION",    "LOCATION",         "ATTENDEE", "SUMMARY", "ORGANIZER",
    "DESCRIPTION", "STATUS",           "PRIORITY", "URL",     "CATEGORIES",
    "CLASS",       "TRANSP",           "FREEBUSY", "CREATED", "LAST-MODIFIED",
    "COMPLETED",   "PERCENT-COMPLETE", "COMMENT",  "CONTACT", "GEO",
    "RESOURCES",   "SEQUENCE"};

// begin and end both rely on this list: a kind named here is opened as an output component and
// must be found open again at its END.
bool is_output_kind(std::string_view name) {
  return name == "VEVENT" || name == "VTODO" || name == "VJOURNAL" || name == "VFREEBUSY";
}

Result<std::vector<std::string>> calendar_logical_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string buffer;
  std::uint64_t pieces = 0;
  std::size_t at = 0;
  // Blank lines leave an empty buffer and are dropped here, so they take no logical line number.
  // The clear after the move is needed because a moved-from string has no specified content, and
  // the next fold test reads it.
  auto store = [&]() -> Status {
    if (buffer.empty()) return ok_status();
    lines.push_back(std::move(buffer));
    buffer.clear();
    if (lines.size() > kMaxCalLogical) return ConvertError::limit("calendar input exceeds 500000 logical lines");
    return ok_status();
  };
  while (true) {
    // Counts pieces between line feeds, blank and folded ones included. Text ending in a line feed
    // has one more, empty piece: "A\n" counts as two.
    if (pieces == kMaxCalPhysical) return ConvertError::limit("calendar input exceeds 1000000 physical lines");
    ++pieces;
    const std::size_t lf = bytes.find('\n', at);
    std::string_view piece = bytes.substr(at, lf == std::string_view::npos ? bytes.npos : lf - at);
    if (piece.ends_with('\r')) piece.remove_suffix(1);
    if (piece.size() > kMaxCalLineBytes) return ConvertError::limit("calendar physical line exceeds 1048576 bytes");
    if (!piece.empty() && (piece[0] == ' ' || piece[0] == '\t')) {
      // An empty buffer means the start of the input or a blank line just before. A fold cannot
      // reach across a blank line, so even a line of spaces after one is refused.
      if (buffer.empty()) return ConvertError::invalid("calendar folded content line has no previous line");
      if (buffer.size() + piece.size() - 1 > kMaxCalLineBytes) {
        return ConvertError::limit("unfolded calendar content line exceeds 1048576 bytes");
      }
      // Just one leading space or tab belongs to the fold; further ones are content.
      // "SUMMARY:Team" followed by "  call" gives "SUMMARY:Team call".
      buffer += piece.substr(1);
    } else {
      // A line is stored only when the next unfolded one starts, because until then a fold may
      // still extend it. The last line is therefore stored after the loop.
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

// The separators of one content line: the parameter semicolons and the value colon, outside quotes.
struct LineSeparators {
  std::size_t colon = std::string_view::npos;
  std::vector<std::size_t> semis;
};

// Stops at the first colon outside quotes, so semicolons in the value are not recorded. With an
// unclosed quote no later colon counts and colon stays npos. It also stays npos when the search
// breaks off at the 101st semicolon, which content_line_name has to tell apart from a line that
// has none.
LineSeparators find_separators(std::string_view line) {
  LineSeparators out;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Inside quotes a backslash hides the next character, so an escaped quote does not end the
    // quoted text.
    if (quoted && c == '\\') {
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == ':') {
      out.colon = i;
      break;
    } else if (!quoted && c == ';') {
      out.semis.push_back(i);
      if (out.semis.size() > kMaxCalParams) break;
    }
  }
  return out;
}

// The property name of a content line, after its separators are checked in the reader's order: a
// missing separator first, then the name, then the parameter budget.
Result<std::string> content_line_name(std::string_view line, const LineSeparators& seps, const std::string& n) {
  if (seps.semis.size() > kMaxCalParams) {
    // Finish the separator search so that a line without one is reported as such first.
    if (line.find(':', seps.semis.back()) == std::string_view::npos) {
      return ConvertError::invalid("calendar content line " + n + " has no property separator");
    }
  } else if (seps.colon == std::string_view::npos) {
    return ConvertError::invalid("calendar content line " + n + " has no property separator");
  }
  // Without semicolons the colon is known to be set here, as the check above has returned
  // otherwise.
  const std::size_t name_end = seps.semis.empty() ? seps.colon : seps.semis[0];
  std::string name = ascii_upper(trim_unicode_white_space(line.substr(0, name_end)));
  // The separate empty test is needed because all_of is true for an empty range.
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return is_ascii_alnum(c) || c == '-'; })) {
    return ConvertError::invalid("calendar content line " + n + " has an invalid property name");
  }
  // Past this check the colon is always a real position. read_tzid_parameter and parse_calendar
  // compute with it unchecked, so they may run only after this method succeeds.
  if (seps.semis.size() > kMaxCalParams) {
    return ConvertError::limit("calendar content line " + n + " exceeds 100 parameters");
  }
  return name;
}

// A TZID parameter value, its surrounding quotes removed and its escaped quotes kept as quotes.
std::string tzid_value(std::string_view value) {
  // The length test keeps a lone quote mark from counting as both the opening and the closing one.
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
  value = value.substr(1, value.size() - 2);
  std::string tzid;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Only a backslash before a quote is dropped; any other backslash stays. The value "A\"B" with
    // its outer quotes becomes A"B.
    if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '"') {
      tzid.push_back('"');
      ++i;
    } else {
      tzid.push_back(value[i]);
    }
  }
  return tzid;
}

// The last TZID parameter among the line's parameters, if any.
void read_tzid_parameter(std::string_view line, const LineSeparators& seps, CalendarProperty& property) {
  for (std::size_t k = 0; k < seps.semis.size(); ++k) {
    const std::size_t begin = seps.semis[k] + 1;
    // A parameter ends at the next semicolon, the last one at the colon. In "DTSTART;TZID=X:1" the
    // semicolon is at 7 and the colon at 14, so the piece is the 6 characters from 8, "TZID=X".
    const std::size_t end = k + 1 < seps.semis.size() ? seps.semis[k + 1] : seps.colon;
    const std::string_view piece = line.substr(begin, end - begin);
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos || !equals_ascii_ci(trim_unicode_white_space(piece.substr(0, eq)), "TZID")) {
      continue;
    }
    // No break here: a later TZID overwrites an earlier one.
    property.tzid = tzid_value(trim_unicode_white_space(piece.substr(eq + 1)));
  }
}

// The BEGIN/END component tree as the content lines open and close it.
class CalendarWalk {
 public:
  CalendarWalk(ParsedCalendar& out, std::uint64_t component_limit) : out_(out), component_limit_(component_limit) {}

  // One parsed content property, in line order.
  Status take(CalendarProperty&& property) {
    // BEGIN, END and properties that are later dropped count towards both budgets too.
    if (++count_ > kMaxCalProperties) return ConvertError::limit("calendar file exceeds 250000 content properties");
    value_bytes_ += property.value.size();
    if (value_bytes_ > kMaxCalValueBytes) return ConvertError::limit("calendar values exceed 33554432 bytes");
    // BEGIN and END are handled before the open component gets the property, since an alarm inside
    // an event must still enter and leave the stack.
    if (property.name == "BEGIN") return begin(ascii_upper(trim_unicode_white_space(property.value)));
    if (property.name == "END") return end(ascii_upper(trim_unicode_white_space(property.value)));
    if (open_) return component_property(std::move(property));
    if (!stack_.empty() && stack_.back() == "VCALENDAR") calendar_property(property);
    return ok_status();
  }

  // The closing checks and notices once every line is read.
  Status finish(std::string_view expected_version) {
    // begun_ and implied_ exclude each other, so a file passes either as closed calendars or as
    // bare components. One with neither is refused, as is one whose last calendar was not closed.
    const bool framed = begun_ && ended_;
    if (!(framed || (implied_ && !begun_)) || !stack_.empty() || open_) {
      return ConvertError::invalid("calendar file is missing a balanced VCALENDAR component");
    }
    if (implied_) {
      out_.warnings.push_back(
          "calendar components stand outside a VCALENDAR; they were read as one calendar of version " +
          std::string(expected_version));
    } else {
      bool unversioned = false;
      for (const std::optional<std::string>& version : versions_) {
        if (!version) {
          // Versions are compared exactly, with no trimming. If "2.0" is expected, a stream with
          // one unversioned calendar and one of "1.0" is refused, while unversioned plus "2.0"
          // gives a single warning.
          unversioned = true;
        } else if (*version != expected_version) {
          return ConvertError::unsupported("calendar version " + quoted_version(version) + " is unsupported; version " +
                                           std::string(expected_version) + " is required");
        }
      }
      if (unversioned) {
        out_.warnings.push_back("calendar without a VERSION property was read as version " +
                                std::string(expected_version));
      }
    }
    if (timezone_) {
      out_.warnings.emplace_back(
          "calendar VTIMEZONE rules are retained as source values; timezone conversion is not performed");
    }
    if (unsupported_component_) {
      out_.warnings.emplace_back("one or more unsupported calendar components were omitted");
    }
    return ok_status();
  }

 private:
  Status begin(std::string x) {
    if (stack_.size() >= kMaxCalDepth) return ConvertError::limit("calendar component nesting exceeds 64");
    // An event, to-do, journal or free/busy entry at the top level of a file that has no
    // VCALENDAR is a component of an implied calendar.
    const bool top_level = stack_.empty() && !begun_ && is_output_kind(x);
    if (top_level) implied_ = true;
    const bool in_calendar = top_level || (!stack_.empty() && stack_.back() == "VCALENDAR");
    if (x == "VCALENDAR") {
      // A file is a stream of calendars, one after another (each read in turn, its components
      // after the last one's); a calendar inside another, or after components of an implied
      // one, is refused.
      if (!stack_.empty() || (begun_ && !ended_) || implied_)
        return ConvertError::invalid("calendar has a nested or repeated VCALENDAR");
      begun_ = true;
      // Lowered again for each calendar, so that an unclosed second one is not hidden by the first
      // one's END.
      ended_ = false;
      version_.reset();
    } else if (is_output_kind(x) && in_calendar) {
      // Checked before opening: with a limit of 2 the third component is refused, and with 0 the
      // first.
      if (out_.components.size() >= component_limit_) {
        return ConvertError::limit("calendar file exceeds " + std::to_string(component_limit_) + " output components");
      }
      open_.emplace();
      open_->name = x;
    } else if (x == "VTIMEZONE") {
      timezone_ = true;
    } else if (x == "VALARM" && open_) {
      open_->has_alarm = true;
    } else if (in_calendar) {
      unsupported_component_ = true;
    }
    // Each name is pushed, even one no branch handled, such as STANDARD inside VTIMEZONE, so that
    // its END can be matched. The move comes last because the branches above still read x.
    stack_.push_back(std::move(x));
    return ok_status();
  }

  Status end(const std::string& x) {
    if (stack_.empty()) return ConvertError::invalid("calendar END:" + x + " has no matching BEGIN");
    const std::string popped = std::move(stack_.back());
    stack_.pop_back();
    if (popped != x) return ConvertError::invalid("calendar component " + popped + " ended as " + x);
    if (is_output_kind(x)) {
      // Reached when an output kind began where it could not be opened, such as inside an
      // unsupported component. For an event nested in an event, the inner END closes the open one
      // and the outer END fails here.
      if (!open_) return ConvertError::invalid("calendar END:" + x + " has no parsed calendar component");
      if (open_->name != x) return ConvertError::invalid("calendar component " + open_->name + " ended as " + x);
      out_.components.push_back(std::move(*open_));
      // A moved-from optional still holds a value. Without the reset, later properties would go to
      // the finished component and finish would see it as open.
      open_.reset();
    } else if (x == "VCALENDAR") {
      ended_ = true;
      versions_.push_back(std::move(version_));
      // Needed for the same reason, so that no version carries over from the calendar just closed.
      version_.reset();
    }
    return ok_status();
  }

  Status component_property(CalendarProperty&& property) {
    // Keeps an alarm's own fields, such as its DESCRIPTION, out of the event around it.
    if (!stack_.empty() && stack_.back() == "VALARM") return ok_status();
    // Tested before the name is looked at, so a full component refuses even a property that would
    // only have set a flag.
    if (open_->properties.size() >= kMaxCalComponentProps) {
      return ConvertError::limit("calendar component exceeds 20000 properties");
    }
    // Refers into the property, so it must not be read after either move below.
    const std::string& name = property.name;
    if (std::find(kRetainedCal.begin(), kRetainedCal.end(), name) != kRetainedCal.end()) {
      open_->properties.push_back(std::move(property));
    } else if (name == "RRULE" || name == "RDATE" || name == "EXDATE" || name == "RECURRENCE-ID") {
      open_->has_recurrence = true;
      open_->properties.push_back(std::move(property));
    } else if (name == "ATTACH") {
      open_->has_attachment = true;
    } else {
      open_->has_unsupported_properties = true;
    }
    return ok_status();
  }

  void calendar_property(const CalendarProperty& property) {
    // A repeated VERSION replaces the earlier one within the same calendar.
    if (property.name == "VERSION") version_ = property.value;
    // The first calendar of a stream that names itself names the file.
    if (property.name == "X-WR-CALNAME" && !out_.calendar_name)
      out_.calendar_name = unescape_text_value(property.value);
  }

  ParsedCalendar& out_;
  const std::uint64_t component_limit_;
  std::vector<std::string> stack_;
  // Set exactly while an output component is being read; begin fills it only directly under a
  // VCALENDAR or at the implied top level, where none can be open.
  std::optional<CalendarComponent> open_;
  bool begun_ = false;
  bool ended_ = false;
  bool timezone_ = false;
  bool unsupported_component_ = false;
  bool implied_ = false;
  std::optional<std::string> version_;
  // The VERSION of each calendar of the stream read to its end, in order.
  std::vector<std::optional<std::string>> versions_;
  std::uint64_t count_ = 0;
  std::uint64_t value_bytes_ = 0;
};

}  // namespace

Result<ParsedCalendar> parse_calendar(std::string_view bytes, std::uint64_t max_pages,
                                      std::string_view expected_version) {
  LQ_ASSIGN_OR_RETURN(std::vector<std::string> lines, calendar_logical_lines(bytes));
  // The mark must go before the name check, which would refuse its bytes as part of the first
  // property name.
  if (!lines.empty() && lines[0].size() >= 3 && lines[0].starts_with("\xEF\xBB\xBF")) lines[0].erase(0, 3);
  if (lines.empty()) return ConvertError::invalid("calendar file is missing a balanced VCALENDAR component");
  ParsedCalendar out;
  CalendarWalk walk(out, std::min(max_pages, kMaxCalComponents));
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::string_view line = lines[index];
    // Numbers logical lines, not physical ones: after a line, a blank, a second line and its fold,
    // the next line is 3, though it stands fifth in the file.
    const std::string n = std::to_string(index + 1);
    // Checked after unfolding, so a character whose bytes were split by a fold is whole again.
    if (const std::optional<std::string> fault = utf8_error_text(line)) {
      return ConvertError::invalid("calendar content line " + n + " is not valid UTF-8: " + *fault);
    }
    // Stored lines are not empty, but the first becomes so when it held only the byte order mark.
    if (line.empty()) continue;
    const LineSeparators seps = find_separators(line);
    CalendarProperty property;
    LQ_ASSIGN_OR_RETURN(property.name, content_line_name(line, seps, n));
    read_tzid_parameter(line, seps, property);
    // "SUMMARY:" gives an empty value, as the colon may be the last character. TEXT escapes are
    // still in place here.
    property.value = std::string(line.substr(seps.colon + 1));
    LQ_TRY(walk.take(std::move(property)));
  }
  LQ_TRY(walk.finish(expected_version));
  return out;
}

}  // namespace lq::mail
