// The "ical" and "vcalendar" formats: each event, to-do, journal or free/busy component of
// the calendar becomes its own run of pages, with times shown as written. Recurrences are
// not expanded, time zones not converted, alarms not run and attachments not fetched.
#include <algorithm>
#include <array>

#include "base/ascii.hpp"
#include "base/text_utf8.hpp"
#include "mail/internal.hpp"
#include "mail/mail.hpp"

namespace lq {
namespace {

// 64 MiB, the upper bound even when the caller's options permit more.
constexpr std::uint64_t kMaxCalendarBytes = 67108864;

// How a value is turned into text: DateTime reformats it, Text undoes the escapes, Raw keeps it as
// written and Percent appends "%".
enum class CalendarShow : std::uint8_t { DateTime, Text, Raw, Percent };

// The views refer to string literals, so the rows own nothing.
struct CalendarRow {
  std::string_view name;
  std::string_view label;
  CalendarShow show;
};

// Names are matched exactly, and a property found neither here nor handled by name in
// calendar_blocks gets no line. The order of rows does not affect the output, which follows the
// order of properties in the component. The array size must be kept in step when a row is added.
constexpr std::array<CalendarRow, 23> kCalendarRows = {{
    {"DTSTART", "Start", CalendarShow::DateTime},
    {"DTEND", "End", CalendarShow::DateTime},
    {"DUE", "Due", CalendarShow::DateTime},
    {"DTSTAMP", "Created", CalendarShow::DateTime},
    {"CREATED", "Created", CalendarShow::DateTime},
    {"LAST-MODIFIED", "Updated", CalendarShow::DateTime},
    {"COMPLETED", "Completed", CalendarShow::DateTime},
    {"LOCATION", "Location", CalendarShow::Text},
    {"COMMENT", "Comment", CalendarShow::Text},
    {"CONTACT", "Contact", CalendarShow::Text},
    {"RESOURCES", "Resources", CalendarShow::Text},
    {"CATEGORIES", "Categories", CalendarShow::Text},
    {"DURATION", "Duration", CalendarShow::Raw},
    {"ATTENDEE", "Attendee", CalendarShow::Raw},
    {"ORGANIZER", "Organizer", CalendarShow::Raw},
    {"PRIORITY", "Priority", CalendarShow::Raw},
    {"STATUS", "Status", CalendarShow::Raw},
    {"CLASS", "Access class", CalendarShow::Raw},
    {"TRANSP", "Transparency", CalendarShow::Raw},
    {"URL", "URL", CalendarShow::Raw},
    {"GEO", "Coordinates", CalendarShow::Raw},
    {"FREEBUSY", "Free/busy", CalendarShow::Raw},
    {"PERCENT-COMPLETE", "Complete", CalendarShow::Percent},
}};

// True for an empty view too, so callers check the length first.
bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return is_ascii_digit(c); });
}

// Only the shape is tested, not whether month, day or hour are in range. Values of another shape
// are returned unchanged.
std::string format_calendar_datetime(const mail::CalendarProperty& p) {
  const std::string_view v = p.value;
  // "20240131" becomes "2024-01-31 (all-day)".
  if (v.size() == 8 && all_digits(v)) {
    return std::string(v.substr(0, 4)) + "-" + std::string(v.substr(4, 2)) + "-" + std::string(v.substr(6, 2)) +
           " (all-day)";
  }
  // The length is tested first, which keeps the indexing and substr calls within the value.
  // "20240131T093000" has 15 characters; a sixteenth must be "Z".
  const bool timed = (v.size() == 15 || (v.size() == 16 && v[15] == 'Z')) && all_digits(v.substr(0, 8)) &&
                     v[8] == 'T' && all_digits(v.substr(9, 6));
  if (!timed) return std::string(v);
  std::string out = std::string(v.substr(0, 4)) + "-" + std::string(v.substr(4, 2)) + "-" +
                    std::string(v.substr(6, 2)) + " " + std::string(v.substr(9, 2)) + ":" +
                    std::string(v.substr(11, 2)) + ":" + std::string(v.substr(13, 2));
  // The "Z" form returns before the zone name is looked at, so "20240131T093000Z" gives
  // "2024-01-31 09:30:00 UTC". Without "Z" the suffix names the TZID or, when there is none, says
  // the time is floating.
  if (v.size() == 16) return out + " UTC";
  return out + (p.tzid ? " (TZID=" + *p.tzid + ")" : std::string(" (floating local time)"));
}

std::vector<DocumentBlock> calendar_blocks(const mail::CalendarComponent& c, const mail::ParsedCalendar& calendar,
                                           std::vector<std::string>& warnings) {
  std::vector<DocumentBlock> blocks;
  // Stands as the heading when there is no SUMMARY, for example "VEVENT component". The first
  // SUMMARY replaces it, and later ones are not shown.
  std::string title = c.name + " component";
  for (const mail::CalendarProperty& p : c.properties) {
    if (p.name == "SUMMARY") {
      title = mail::strip_control_chars(mail::unescape_text_value(p.value));
      break;
    }
  }
  blocks.push_back(DocumentBlock{DocumentBlock::Heading{title, 1}});
  if (calendar.calendar_name && !trim_unicode_white_space(*calendar.calendar_name).empty()) {
    blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{"Calendar: " + *calendar.calendar_name}});
  }
  for (const mail::CalendarProperty& p : c.properties) {
    const auto row = std::find_if(kCalendarRows.begin(), kCalendarRows.end(),
                                  [&](const CalendarRow& r) { return r.name == p.name; });
    if (row != kCalendarRows.end()) {
      std::string shown;
      switch (row->show) {
        case CalendarShow::DateTime: shown = format_calendar_datetime(p); break;
        case CalendarShow::Text: shown = mail::unescape_text_value(p.value); break;
        case CalendarShow::Raw: shown = p.value; break;
        case CalendarShow::Percent: shown = p.value + "%"; break;
      }
      // Control characters are removed after unescaping, since an escape can itself produce one,
      // such as a line break.
      shown = mail::strip_control_chars(shown);
      // A blank value yields no line, but the TZID warning below is still given for it.
      if (!trim_unicode_white_space(shown).empty()) {
        blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{std::string(row->label) + ": " + shown}});
      }
      if (p.tzid)
        warnings.emplace_back("TZID values are shown without applying VTIMEZONE transitions or converting time zones");
    } else if (p.name == "DESCRIPTION") {
      const std::string text = mail::unescape_text_value(p.value);
      std::size_t at = 0;
      // Each line of the description becomes its own paragraph and blank lines are dropped: "a",
      // an empty line and "b" give two paragraphs. With no further line feed, lf is clamped to the
      // text's size, so at ends one past it and the loop stops.
      while (at <= text.size()) {
        const std::size_t lf = std::min(text.find('\n', at), text.size());
        const std::string_view piece = trim_unicode_white_space(std::string_view(text).substr(at, lf - at));
        if (!piece.empty()) blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{std::string(piece)}});
        at = lf + 1;
      }
    }
  }
  if (c.has_recurrence) {
    warnings.push_back(c.name + " recurrence rules are displayed only as source properties and are not expanded");
    // A second pass puts the recurrence properties after all other lines, as written in the file.
    for (const mail::CalendarProperty& p : c.properties) {
      if (p.name == "RRULE" || p.name == "RDATE" || p.name == "EXDATE" || p.name == "RECURRENCE-ID") {
        blocks.push_back(DocumentBlock{DocumentBlock::Paragraph{p.name + ": " + p.value}});
      }
    }
  }
  // These flags come from the parser; each adds a warning and no block.
  if (c.has_alarm) warnings.emplace_back("VALARM triggers and alarm actions are not executed or rendered");
  if (c.has_attachment) warnings.emplace_back("calendar ATTACH properties are not fetched or rendered");
  if (c.has_unsupported_properties) warnings.emplace_back("one or more unsupported calendar properties were omitted");
  return blocks;
}

}  // namespace

ConvertResult convert_ical(const Path& input_path, const ConvertOptions& options, PageSink& sink,
                           std::string_view format_id, std::string_view version) {
  const std::uint64_t cap = std::min(options.max_input_bytes, kMaxCalendarBytes);
  // The string stays alive for the whole conversion below, which works on a view of it.
  LQ_ASSIGN_OR_RETURN(const std::string bytes, mail::read_capped_input(input_path, cap, "calendar"));
  return mail::convert_ical_bytes(bytes, options, sink, format_id, version);
}

ConvertResult mail::convert_ical_bytes(std::string_view bytes, const ConvertOptions& options, PageSink& sink,
                                       std::string_view format_id, std::string_view version) {
  LQ_ASSIGN_OR_RETURN(const ParsedCalendar calendar, parse_calendar(bytes, options.max_pages, version));
  // A calendar with no components to show is an error, not an empty document.
  if (calendar.components.empty()) {
    return ConvertError::invalid("calendar file contains no VEVENT, VTODO, VJOURNAL, or VFREEBUSY components");
  }
  Warnings warnings = calendar.warnings;
  // Pages accepted for the components already finished. Both the wrapper and the page options of
  // the next component depend on it.
  std::uint64_t emitted = 0;
  for (const CalendarComponent& component : calendar.components) {
    // Kept apart for each component so that its wrapper receives just its own warnings; they join
    // the overall list once its pages are done.
    std::vector<std::string> component_warnings;
    std::vector<DocumentBlock> blocks = calendar_blocks(component, calendar, component_warnings);
    CountingPageWrapper wrapper(sink, std::string(format_id), std::nullopt, component_warnings, emitted);
    LQ_TRY(render_document_blocks(std::move(blocks), wrapper, remaining_page_options(options, emitted)));
    // One component without pages fails the whole conversion, even if earlier ones have produced
    // theirs.
    if (wrapper.accepted() == 0) return ConvertError::invalid("calendar component produced no output pages");
    // Added only after rendering, as the wrapper was built with the count from before this
    // component. The sum stops at the maximum instead of wrapping.
    emitted = emitted > UINT64_MAX - wrapper.accepted() ? UINT64_MAX : emitted + wrapper.accepted();
    for (const std::string& w : component_warnings) add_warning_to_list(warnings, w);
  }
  return warnings;
}

}  // namespace lq
