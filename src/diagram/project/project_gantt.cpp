// Gantt pages of a Microsoft Project schedule: 25 task rows per landscape page, a task table
// on the left, one linear time scale for the whole schedule on the right, bars, summary
// brackets, milestone diamonds and simple predecessor arrows between rows of one page.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/byte_cursor.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "core/page.hpp"
#include "core/page_sink.hpp"
#include "diagram/project/project_schedule.hpp"

namespace lq {
namespace {

// Lays a schedule out as pages and hands each finished page to the sink. Reversed dates are
// cleared first, because the shared time window, the warnings and the drawing all read the same
// tasks. The window then maps every instant to an x position, and a survey of the predecessor
// links completes the warning list before the first page is built. Each page receives its header,
// then its arrows, then its rows, all as nodes appended to the page.
constexpr double kPageWidth = 792;
constexpr double kPageHeight = 612;
constexpr std::size_t kRowsPerPage = 25;
constexpr double kChartLeft = 296;
constexpr double kChartRight = 760;
// Must stay kChartRight - kChartLeft (760 - 296): positions are computed from the left edge and
// this width, while bars and arrow elbows are limited by the right edge.
constexpr double kChartWidth = 464;
constexpr std::size_t kMaxArrowsPerPage = 1000;
constexpr std::int64_t kOneDay = 86400000;
constexpr std::string_view kFontFamily = "Arial, sans-serif";
constexpr std::uint64_t kMaxNamedReversedTasks = 100;
constexpr std::size_t kMaxWarningNameChars = 30;

// Top of the zero-based row r within its page, with rows 17 high. The last row starts at 111 + 17
// * 24 = 519 and ends at 536, where the grid lines end too.
double row_top(std::size_t r) { return 111 + 17 * static_cast<double>(r); }

// Only a negative b can push the difference above the range and only a positive b below it, so the
// sign of b picks the limit.
std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
  if (const auto out = checked_sub<std::int64_t>(a, b)) return *out;
  return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  if (const auto out = checked_add<std::int64_t>(a, b)) return *out;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// Rounded half away from zero and saturated; NaN gives 0.
std::int64_t to_instant_offset(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::round(value);
  // This literal rounds to 2^63 as a double, one more than the largest int64, so equality must
  // saturate as well; casting it would be undefined behaviour.
  if (r >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// Path numbers: the shortest text that reads back as the same double, never an exponent.
void put(std::string& out, double value) { append_shortest_decimal(out, value, NonFiniteText::kCLibrary); }

// Joins the parts in argument order: "M ", 1.5, " ", 2 gives "M 1.5 2". Separators must be
// strings, since a char counts as arithmetic and would be written as its character code.
template <class... Parts>
std::string path_text(const Parts&... parts) {
  std::string out;
  const auto add = [&out](const auto& part) {
    if constexpr (std::is_arithmetic_v<std::decay_t<decltype(part)>>) {
      put(out, static_cast<double>(part));
    } else {
      out += part;
    }
  };
  (add(parts), ...);
  return out;
}

// The first n scalar values of the text, with "…" when anything was cut.
std::string cut_text(std::string_view text, std::size_t n) {
  std::size_t at = 0;
  // Advances by whole decoded characters, so the cut does not land inside a multi-byte sequence. A
  // text of exactly n characters reaches the end here and gets no ellipsis; a cut one comes out n
  // characters long plus the ellipsis.
  for (std::size_t count = 0; count < n && at < text.size(); ++count) at += decode_utf8_at(text, at).length;
  if (at >= text.size()) return std::string(text);
  return std::string(text.substr(0, at)) + "\u2026";
}

NodeMeta role_meta(std::string_view role) {
  NodeMeta meta;
  meta.semantic_role = role;
  return meta;
}

Stroke line_stroke(std::string_view color, double width) {
  Stroke stroke;
  stroke.paint = solid_paint(std::string(color));
  stroke.width = width;
  stroke.line_cap = LineCap::Butt;
  stroke.line_join = LineJoin::Miter;
  return stroke;
}

// The views do not own their text; the callers here fill them from string literals.
struct TextStyle {
  double size;
  bool bold;
  std::string_view fill;
  std::string_view role;
};

void schedule_text(Page& page, std::string id, std::string text, double x, double y, const TextStyle& style) {
  TextNode node;
  node.id = std::move(id);
  node.x = x;
  node.y = y;
  TextRun run;
  run.text = std::move(text);
  run.font_family = kFontFamily;
  run.font_size = style.size;
  run.bold = style.bold;
  run.fill = solid_paint(std::string(style.fill));
  node.runs.push_back(std::move(run));
  node.anchor = TextAnchor::Start;
  node.stroke = no_stroke();
  node.meta = role_meta(style.role);
  page.nodes.push_back(std::move(node));
}

// Lets fixed ids be passed as a view. Callers spell out std::string_view because a bare literal
// converts equally well to std::string and to std::string_view, which would make the call
// ambiguous.
void schedule_text(Page& page, std::string_view id, std::string text, double x, double y, const TextStyle& style) {
  schedule_text(page, std::string(id), std::move(text), x, y, style);
}

// A stroked path without fill (lines, arrows' shafts, brackets).
void stroked_path(Page& page, std::string id, std::string d, std::string_view color, double width,
                  std::string_view role) {
  PathNode node;
  node.id = std::move(id);
  node.d = std::move(d);
  node.fill = PaintNone{};
  node.stroke = line_stroke(color, width);
  node.meta = role_meta(role);
  page.nodes.push_back(std::move(node));
}

// A filled path without stroke (bars, arrowheads, diamonds).
void filled_path(Page& page, std::string id, std::string d, std::string_view color, std::string_view role) {
  PathNode node;
  node.id = std::move(id);
  node.d = std::move(d);
  node.fill = solid_paint(std::string(color));
  node.stroke = no_stroke();
  node.meta = role_meta(role);
  page.nodes.push_back(std::move(node));
}

void schedule_line(Page& page, std::string id, double x1, double y1, double x2, double y2, std::string_view color,
                   double width) {
  stroked_path(page, std::move(id), path_text("M ", x1, " ", y1, " L ", x2, " ", y2), color, width, "");
}

// Bars are 7 high with (x, y) as the top left corner. Task bars and the progress bars over them
// share this method and its role.
void schedule_bar(Page& page, std::string id, double x, double y, double w, std::string_view fill) {
  // Written as !(w > 0) so that zero and negative widths are dropped; the caller may pass a zero
  // width for a task at the very end of the scale.
  if (!std::isfinite(w) || !(w > 0)) return;
  filled_path(page, std::move(id), path_text("M ", x, " ", y, " H ", x + w, " V ", y + 7, " H ", x, " Z"), fill,
              "office:project-task-bar");
}

// The defaults, one day from the epoch, serve a schedule without dates. span must stay positive,
// since pos divides by it; time_window ensures at least 1.
struct TimeWindow {
  std::int64_t start = 0;
  std::int64_t end = kOneDay;
  double span = kOneDay;
  // With a start of 0 and a span of four days, an instant one day in gives 0.25 * 464 + 296 = 412.
  // Instants outside the window land on the nearer chart edge, and the saturating difference keeps
  // extreme instants from overflowing.
  double pos(std::int64_t t) const {
    const double f = static_cast<double>(saturating_sub(t, start)) / span;
    return std::min(1.0, std::max(0.0, f)) * kChartWidth + kChartLeft;
  }
};

TimeWindow time_window(const std::vector<ProjectTask>& tasks) {
  std::optional<std::int64_t> lo, hi;
  // Start and finish are taken separately, so a task with only one date still widens the scale. lo
  // and hi are set together, which is why testing lo alone is enough further down.
  const auto take = [&](const std::optional<std::int64_t>& t) {
    if (!t) return;
    lo = lo ? std::min(*lo, *t) : *t;
    hi = hi ? std::max(*hi, *t) : *t;
  };
  for (const auto& task : tasks) {
    take(task.start);
    take(task.finish);
  }
  TimeWindow window;
  if (lo) {
    window.start = *lo;
    window.end = *hi;
  }
  // Dates that all fall on one instant would leave no width to scale by, so the window becomes one
  // day long.
  if (window.end <= window.start) window.end = saturating_add(window.start, kOneDay);
  // Close to the int64 maximum the added day can saturate back to the start; the floor of 1 then
  // still prevents a division by zero.
  window.span = std::max(static_cast<double>(saturating_sub(window.end, window.start)), 1.0);
  return window;
}

using UidIndex = std::unordered_map<std::uint32_t, std::size_t>;

// first and last are one-based and inclusive, so a second page with a single row is titled "tasks
// 26–26".
std::string page_title(const ProjectSchedule& schedule, std::size_t first, std::size_t last) {
  return schedule.title + " \u2014 tasks " + std::to_string(first) + "\u2013" + std::to_string(last);
}

// The dates shown are those of the whole schedule's window, not of this page's tasks, so the scale
// reads the same on each page.
void draw_header(Page& page, const ProjectSchedule& schedule, const TimeWindow& window, bool any_date) {
  const std::size_t n = schedule.tasks.size();
  schedule_text(page, std::string_view("project-title"), cut_text(schedule.title, 70), 32, 34,
                {18, true, "#172554", "office:project-title"});
  std::string range = any_date ? format_schedule_date(window.start) + " \u2013 " + format_schedule_date(window.end) +
                                     "  \u00B7  " + std::to_string(n) + " tasks"
                               : std::to_string(n) + " tasks  \u00B7  no scheduled dates";
  schedule_text(page, std::string_view("project-range"), std::move(range), 32, 54,
                {9, false, "#475569", "office:project-metadata"});
  schedule_text(page, std::string_view("task-column-heading"), "Task", 32, 91,
                {9, true, "#334155", "office:project-column-heading"});
  schedule_text(page, std::string_view("progress-column-heading"), "%", 251, 91,
                {9, true, "#334155", "office:project-column-heading"});
  // Five lines at the quarters of the chart: x = 296, 412, 528, 644 and 760. They run the full 25
  // rows even when the page holds fewer.
  for (int i = 0; i <= 4; ++i) {
    const double x = i * 0.25 * kChartWidth + kChartLeft;
    schedule_line(page, "timeline-grid-" + std::to_string(i), x, 105, x, 536, "#CBD5E1", 0.55);
    // The quarter is computed as a double and rounded back to milliseconds; for a four-day span, i
    // = 1 gives 86400000, exactly one day after the start.
    const std::int64_t offset = to_instant_offset(i * 0.25 * window.span);
    // Labels start 25 left of their line, except the first, which is held at 296 because 271 would
    // run into the table's progress column.
    schedule_text(page, "timeline-label-" + std::to_string(i),
                  format_schedule_date(saturating_add(window.start, offset)), std::max(x - 25, kChartLeft), 91,
                  {8, false, "#475569", "office:project-date-label"});
  }
}

// Links the finish of each predecessor to the start of its successor, for pairs on this page only.
// The index holds row numbers local to the page, so a predecessor elsewhere is not found and draws
// nothing.
void draw_arrows(Page& page, std::size_t p, const std::vector<ProjectTask>& tasks, std::size_t first, std::size_t rows,
                 const TimeWindow& window) {
  UidIndex index;
  for (std::size_t r = 0; r < rows; ++r) {
    if (const auto uid = tasks[first + r].uid) index[*uid] = r;
  }
  if (index.empty()) return;
  std::size_t k = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    const ProjectTask& s = tasks[first + r];
    for (const std::uint32_t uid : s.predecessors) {
      const auto found = index.find(uid);
      if (found == index.end()) continue;
      const std::size_t e = found->second;
      const ProjectTask& pred = tasks[first + e];
      if (!pred.finish || !s.start) continue;
      // Leaves only the inner loop, but k no longer grows, so the later rows stop at the same
      // test. Testing before drawing keeps the ids of a page at 0 to 999.
      if (k >= kMaxArrowsPerPage) break;
      const double x1 = window.pos(*pred.finish), y1 = row_top(e) + 8;
      const double x2 = window.pos(*s.start), y2 = row_top(r) + 8;
      const double dir = x1 <= x2 ? 1 : -1;
      // The elbow stands 6 beyond the predecessor's finish in the direction of travel, kept inside
      // the chart: from x1 = 758 going right it would be 764 and becomes 760.
      const double ex = std::clamp(x1 + 6 * dir, kChartLeft, kChartRight);
      const std::string id = "dependency-" + std::to_string(p) + "-" + std::to_string(k);
      stroked_path(page, id, path_text("M ", x1, " ", y1, " H ", ex, " V ", y2, " H ", x2), "#64748B", 0.75,
                   "office:project-dependency");
      // The head's tip touches the successor's start and its base lies 3 behind it. From x1 = 412
      // to x2 = 528 the elbow is at 418 and the base at 525.
      const double bx = x2 - 3 * dir;
      filled_path(page, id + "-arrow",
                  path_text("M ", x2, " ", y2, " L ", bx, " ", y2 - 3, " L ", bx, " ", y2 + 3, " Z"), "#64748B",
                  "office:project-dependency-arrow");
      ++k;
    }
  }
}

// Writes the rule, name and progress for each task, then at most one shape kind: milestone,
// summary bracket or bar. The early returns keep these exclusive, so their order decides which one
// wins. The page and row in the tag keep ids apart.
void draw_row(Page& page, std::size_t p, std::size_t r, const ProjectTask& task, const TimeWindow& window) {
  const double y = row_top(r);
  const std::string tag = std::to_string(p) + "-" + std::to_string(r);
  schedule_line(page, "task-row-" + tag, 32, y + 17, 760, y + 17, "#E2E8F0", 0.45);
  // Each outline level indents by 7, but no more than eight levels count, so a label starts at x =
  // 88 at the furthest and deep nesting cannot push it across the table.
  schedule_text(page, "task-label-" + tag, cut_text(task.name, 30), 32 + 7 * std::min<double>(task.outline_level, 8),
                y + 12, {8.5, task.summary, task.summary ? "#1E293B" : "#334155", "office:project-task"});
  schedule_text(page, "task-progress-" + tag, std::to_string(task.percent_complete) + "%", 251, y + 12,
                {8, false, "#475569", "office:project-progress"});

  const bool both = task.start && task.finish;
  // A task whose start equals its finish has no length to draw as a bar, so it is shown as a
  // milestone even without the flag. This test comes before the summary one, so a summary task can
  // be a diamond too, slightly larger.
  if (task.milestone || (both && *task.start == *task.finish)) {
    if (!task.start && !task.finish) return;
    // One date is enough for a diamond. With both, the start places it, even when a flagged
    // milestone finishes later.
    const double c = window.pos(task.start ? *task.start : *task.finish);
    const double cy = y + 8;
    const double h = task.summary ? 4.5 : 4;
    filled_path(
        page, "milestone-" + tag,
        path_text("M ", c, " ", cy - h, " L ", c + h, " ", cy, " L ", c, " ", cy + h, " L ", c - h, " ", cy, " Z"),
        "#DC2626", "office:project-milestone");
    return;
  }
  if (!both) return;
  const double sx = window.pos(*task.start);
  if (task.summary) {
    const double w = std::max(window.pos(*task.finish) - sx, 2.0);
    const double yb = y + 8;
    // A bracket made of three subpaths: the left leg, the top edge and the right leg, with legs 5
    // long pointing down. The minimum width of 2 keeps very short summaries visible.
    stroked_path(page, "summary-bar-" + tag,
                 path_text("M ", sx, " ", yb, " V ", yb + 5, " M ", sx, " ", yb, " H ", sx + w, " M ", sx + w, " ", yb,
                           " V ", yb + 5),
                 "#334155", 1.8, "office:project-summary-bar");
    return;
  }
  // The minimum width of 2 is applied first and the chart edge last, so the edge wins: a short
  // task at sx = 759 gets a bar 1 wide instead of running past 760.
  const double wb = std::min(std::max(window.pos(*task.finish) - sx, 2.0), kChartRight - sx);
  schedule_bar(page, "task-bar-" + tag, sx, y + 4.5, wb, "#60A5FA");
  // A share of the bar's drawn width, not of the task's duration: 40 percent of a bar 100 wide is
  // 40. It is appended after the task bar and starts at the same corner.
  const double pw = task.percent_complete * wb / 100;
  if (pw > 0) schedule_bar(page, "task-progress-bar-" + tag, sx, y + 4.5, pw, "#2563EB");
}

}  // namespace

// Takes the schedule by value because it clears dates and extends the warnings in it. On success
// the final warning list is returned; an error from the sink ends the run, with the earlier pages
// already emitted.
ConvertResult render_project_schedule(ProjectSchedule schedule, std::uint64_t max_pages, PageSink& sink) {
  auto& tasks = schedule.tasks;
  auto& warnings = schedule.warnings;
  // Every page carries the whole warning list, so the reversed-date warnings are bounded:
  // the first kMaxNamedReversedTasks tasks are named (cut like their row labels) and the
  // rest are counted in one warning.
  std::uint64_t reversed = 0;
  for (auto& task : tasks) {
    if (task.start && task.finish && *task.finish < *task.start) {
      // Both dates go, before the time window is computed, so reversed tasks neither stretch the
      // scale nor draw a shape or an arrow. From here on they count as undated tasks.
      task.start.reset();
      task.finish.reset();
      // The counter keeps rising after the names stop, so 130 reversed tasks give 100 named
      // warnings and one that says 30 more.
      if (++reversed <= kMaxNamedReversedTasks) {
        warnings.push_back("task '" + cut_text(task.name, kMaxWarningNameChars) +
                           "' has Finish earlier than Start and its bar was omitted");
      }
    }
  }
  if (reversed > kMaxNamedReversedTasks) {
    warnings.push_back(std::to_string(reversed - kMaxNamedReversedTasks) +
                       " more task(s) have Finish earlier than Start and their bars were omitted");
  }
  const std::size_t n = tasks.size();
  // Rounds up: 51 tasks need 3 pages. No tasks need 0, and then the sink receives nothing.
  const std::size_t pages = (n + kRowsPerPage - 1) / kRowsPerPage;
  // Checked before anything is emitted, so a schedule over the limit leaves no partial output.
  if (pages > max_pages) {
    return ConvertError::limit("Microsoft Project schedule needs " + std::to_string(pages) + " pages for " +
                               std::to_string(n) + " tasks; maximum is " + std::to_string(max_pages));
  }
  const TimeWindow window = time_window(tasks);

  // Covers the whole schedule, unlike the index in draw_arrows. When a UID repeats, the later task
  // replaces the earlier one, and insert_or_assign reports that nothing new was added, which is
  // how duplicates are noticed.
  UidIndex index;
  bool duplicate_uid = false;
  for (std::size_t i = 0; i < n; ++i) {
    if (!tasks[i].uid) continue;
    const auto [slot, added] = index.insert_or_assign(*tasks[i].uid, i);
    duplicate_uid = duplicate_uid || !added;
  }

  const bool any_date =
      std::any_of(tasks.begin(), tasks.end(), [](const ProjectTask& t) { return t.start || t.finish; });
  // True if any task lacks one of its dates, so it can hold together with any_date.
  const bool some_undated =
      std::any_of(tasks.begin(), tasks.end(), [](const ProjectTask& t) { return !t.start || !t.finish; });
  const bool any_links =
      std::any_of(tasks.begin(), tasks.end(), [](const ProjectTask& t) { return !t.predecessors.empty(); });
  if (!any_date) {
    add_warning_to_list(
        warnings, "no valid Start/Finish dates were found; task names and progress are shown without schedule bars");
  }
  if (some_undated) {
    add_warning_to_list(warnings, "tasks without both Start and Finish dates are shown without a schedule bar");
  }
  if (any_links) {
    add_warning_to_list(
        warnings,
        "predecessor relationships are drawn as simple arrows; calendars, lag, and dependency types are "
        "not recalculated");
  }
  if (duplicate_uid) {
    add_warning_to_list(warnings,
                        "duplicate Microsoft Project task UID values make some predecessor targets ambiguous");
  }

  // The survey counts each page's drawable arrows beforehand, so that the overflow warning
  // is known before the first page.
  std::vector<std::uint64_t> arrows(pages, 0);
  bool overflow = false, missing = false, cross_page = false;
  for (std::size_t s = 0; s < n; ++s) {
    for (const std::uint32_t uid : tasks[s].predecessors) {
      const auto found = index.find(uid);
      if (found == index.end()) {
        missing = true;
        continue;
      }
      const std::size_t g = found->second;
      // Integer division by the page size gives the page: task 24 is on page index 0 and task 25
      // on 1. This is tested before the dates, so a link across pages is reported as such even
      // when its dates are missing too.
      if (g / kRowsPerPage != s / kRowsPerPage) {
        cross_page = true;
      } else if (!tasks[g].finish || !tasks[s].start) {
        missing = true;
      } else {
        auto& count = arrows[s / kRowsPerPage];
        if (count < std::numeric_limits<std::uint64_t>::max()) ++count;
        // Turns true at the 1001st drawable arrow of a page, the first one draw_arrows leaves out.
        overflow = overflow || count > kMaxArrowsPerPage;
      }
    }
  }
  if (overflow) {
    add_warning_to_list(warnings,
                        "predecessor arrow count per page exceeded the preview limit; remaining arrows were omitted");
  }
  if (missing) add_warning_to_list(warnings, "predecessor links with missing task dates or task IDs were omitted");
  if (cross_page) add_warning_to_list(warnings, "predecessor arrows between tasks on different pages are omitted");
  // Tasks that share a name produce identical warnings. Repeats have to go before the loop below,
  // which copies the list into every page.
  warnings = dedup_strings_hashed(std::move(warnings));

  // p is one-based, as in the titles and node ids, while first is a zero-based task index. With 51
  // tasks, page 3 has first = 50 and a single row.
  for (std::size_t p = 1; p <= pages; ++p) {
    const std::size_t first = (p - 1) * kRowsPerPage;
    const std::size_t rows = std::min(kRowsPerPage, n - first);
    Page page = new_page(p, "msproject", kPageWidth, kPageHeight);
    page.title = page_title(schedule, first + 1, first + rows);
    page.description =
        "Microsoft Project schedule page " + std::to_string(p) + " with " + std::to_string(rows) + " task rows";
    for (const auto& warning : warnings) add_warning_str(page, warning);
    draw_header(page, schedule, window, any_date);
    draw_arrows(page, p, tasks, first, rows, window);
    for (std::size_t r = 0; r < rows; ++r) draw_row(page, p, r, tasks[first + r], window);
    if (p < pages) {
      schedule_text(page, std::string_view("page-number"), std::to_string(p) + " / " + std::to_string(pages), 740, 594,
                    {8, false, "#64748B", "office:page-number"});
    }
    LQ_TRY(sink.emit_page(std::move(page)));
  }
  // warnings is a reference into schedule, so a plain return would copy the list; the explicit
  // move avoids that.
  return std::move(warnings);
}

}  // namespace lq
