// Microsoft Project XML schedules: the tasks the reader keeps, the date rules, and the
// Gantt pages drawn from them. The reader streams the document through the pull parser and
// keeps only the fields below and the project's name; render_project_schedule draws 25 task
// rows per landscape page over one linear time scale for the whole schedule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/converter.hpp"

namespace lq {

// Instants are milliseconds since 1970-01-01T00:00:00 UTC.
struct ProjectTask {
  std::optional<std::int64_t> start;
  std::optional<std::int64_t> finish;
  std::string name;
  std::vector<std::uint32_t> predecessors;
  std::optional<std::uint32_t> uid;
  bool summary = false;
  bool milestone = false;
  std::uint8_t percent_complete = 0;  // 0 to 100
  std::uint8_t outline_level = 0;     // 0 to 8
};

struct ProjectSchedule {
  std::string title;
  std::vector<ProjectTask> tasks;  // document order, at least one
  std::vector<std::string> warnings;
};

// The years the schedule dates may carry. Dates outside are not parsed, and instants
// outside format as "invalid date", so no date arithmetic can overflow.
inline constexpr std::int64_t kMinScheduleYear = -262143;
inline constexpr std::int64_t kMaxScheduleYear = 262142;

// An RFC 3339 date-time with offset, a date-time without offset (UTC), or a bare date
// (midnight UTC); nothing for empty text or text of none of these forms.
std::optional<std::int64_t> parse_project_date(std::string_view text);

// The UTC calendar date "YYYY-MM-DD" (year padded to four digits), or "invalid date".
std::string format_schedule_date(std::int64_t instant);

// Emits the Gantt pages in page order; Ok holds the final warning list.
ConvertResult render_project_schedule(ProjectSchedule schedule, std::uint64_t max_pages, PageSink& sink);

// The converter over a document already in memory (convert_projectxml reads the file).
ConvertResult convert_projectxml_bytes(std::string_view bytes, const ConvertOptions& options, PageSink& sink);

}  // namespace lq
