// Mermaid gantt charts: "gantt", settings ("title", "dateFormat", "axisFormat"), "section"
// lines and one task per line, "name : tags, id, start, end" with tags done, active, crit
// and milestone, a start that is a date or "after id ...", an end that is a date, a
// duration ("3d", "12h", "2w") or "until id". A task without a start follows the one
// before it. Each task is a bar on its row, the rows banded by section, over a date axis.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "diagram/graph_internal.hpp"
#include "diagram/internal.hpp"
#include "diagram/mermaid_internal.hpp"
#include "diagram/text_diagrams.hpp"

namespace lq {
namespace {

using diagram::starts_with;
using diagram::trim;

constexpr std::string_view kGanttFont = "Helvetica, Arial, sans-serif";
constexpr std::size_t kMaxGanttTasks = 10000;
constexpr double kDay = 86400;
// Times stay within ten thousand years of the epoch, durations within a thousand years.
constexpr double kLongestTime = 3.2e11;
constexpr double kLongestDuration = 3.2e10;
constexpr double kGanttMargin = 24;
constexpr double kRow = 24;
constexpr double kBar = 16;
constexpr double kChartWidth = 720;
constexpr double kAxisRoom = 36;

struct Task {
  std::string name;
  std::string id;
  double start = 0;
  double end = 0;
  bool done = false;
  bool active = false;
  bool crit = false;
  bool milestone = false;
  std::size_t section = 0;
};

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
double days_from_civil(long long y, long long m, long long d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<double>(era * 146097 + doe - 719468);
}

struct Civil {
  long long y, m, d, hour, minute, second;
};

Civil civil_from_time(double t) {
  const double days = std::floor(t / kDay);
  long long z = static_cast<long long>(days) + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long d = doy - (153 * mp + 2) / 5 + 1;
  const long long m = mp + (mp < 10 ? 3 : -9);
  const long long secs = static_cast<long long>(t - days * kDay);
  return {yoe + era * 400 + (m <= 2), m, d, secs / 3600, secs / 60 % 60, secs % 60};
}

// A date read by a dateFormat pattern (tokens YYYY, YY, MM, M, DD, D, HH, H, mm, m, ss, s,
// X for Unix seconds and x for milliseconds; other characters stand for themselves).
std::optional<double> parse_date(std::string_view text, std::string_view format) {
  long long y = 1970, mo = 1, d = 1, h = 0, mi = 0, s = 0;
  std::optional<double> epoch;
  std::size_t i = 0;
  const auto digits = [&](std::size_t most) -> std::optional<long long> {
    std::size_t n = 0;
    long long v = 0;
    while (i < text.size() && n < most && is_ascii_digit(text[i])) {
      v = v * 10 + (text[i] - '0');
      ++i;
      ++n;
    }
    if (n == 0) return std::nullopt;
    return v;
  };
  for (std::size_t f = 0; f < format.size();) {
    const std::string_view rest = format.substr(f);
    const auto token = [&](std::string_view t) { return starts_with(rest, t); };
    std::optional<long long> v;
    if (token("YYYY")) {
      v = digits(4), f += 4;
      if (v) y = *v;
    } else if (token("YY")) {
      v = digits(2), f += 2;
      if (v) y = 2000 + *v;
    } else if (token("MM") || token("M")) {
      f += token("MM") ? 2 : 1;
      v = digits(2);
      if (v) mo = *v;
    } else if (token("DD") || token("D")) {
      f += token("DD") ? 2 : 1;
      v = digits(2);
      if (v) d = *v;
    } else if (token("HH") || token("H")) {
      f += token("HH") ? 2 : 1;
      v = digits(2);
      if (v) h = *v;
    } else if (token("mm") || token("m")) {
      f += token("mm") ? 2 : 1;
      v = digits(2);
      if (v) mi = *v;
    } else if (token("ss") || token("s")) {
      f += token("ss") ? 2 : 1;
      v = digits(2);
      if (v) s = *v;
    } else if (token("X") || token("x")) {
      const bool millis = token("x");
      f += 1;
      v = digits(15);
      if (v) epoch = static_cast<double>(*v) / (millis ? 1000 : 1);
    } else {
      if (i >= text.size() || text[i] != format[f]) return std::nullopt;
      ++i, ++f;
      continue;
    }
    if (!v) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  if (epoch) return std::abs(*epoch) <= kLongestTime ? epoch : std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 24 || mi > 59 || s > 60) return std::nullopt;
  return days_from_civil(y, mo, d) * kDay + static_cast<double>(h * 3600 + mi * 60 + s);
}

// "3d", "1.5h", "2w", "30m", "10s", "250ms", "1M" (30 days), "1y" (365 days).
std::optional<double> parse_duration(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && (is_ascii_digit(text[n]) || text[n] == '.')) ++n;
  if (n == 0) return std::nullopt;
  const std::optional<double> value = parse_f64_text(std::string(text.substr(0, n)));
  if (!value || !std::isfinite(*value)) return std::nullopt;
  const std::string_view unit = text.substr(n);
  double scale = 0;
  if (unit == "ms") scale = 0.001;
  if (unit == "s") scale = 1;
  if (unit == "m") scale = 60;
  if (unit == "h") scale = 3600;
  if (unit == "d") scale = kDay;
  if (unit == "w") scale = 7 * kDay;
  if (unit == "M") scale = 30 * kDay;
  if (unit == "y") scale = 365 * kDay;
  if (scale == 0) return std::nullopt;
  return std::min(*value * scale, kLongestDuration);
}

std::vector<std::string_view> split_items(std::string_view text) {
  std::vector<std::string_view> items;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item = trim(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (!item.empty()) items.push_back(item);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return items;
}

// strftime-like axis labels: %Y %y %m %d %e %b %H %M %S and %%.
// The time directives of an axis format, as d3's time format reads them: "%Y", "%m", "%d"
// and the others, with the padding modifiers "-" (none), "_" (spaces) and "0" (zeros). A
// directive it does not know is written as it stands.
struct TickFields {
  Civil c;
  double t = 0;
  long long weekday = 0;   // 0 Sunday
  long long year_day = 0;  // 1 on 1 January
};

TickFields tick_fields(double t) {
  TickFields f{civil_from_time(t), t, 0, 0};
  const long long days = static_cast<long long>(std::floor(t / kDay));
  f.weekday = ((days + 4) % 7 + 7) % 7;  // 1 January 1970 was a Thursday
  long long before = 0;
  static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (f.c.y % 4 == 0 && f.c.y % 100 != 0) || f.c.y % 400 == 0;
  for (long long m = 1; m < f.c.m; ++m) before += kMonthDays[m - 1] + (m == 2 && leap ? 1 : 0);
  f.year_day = before + f.c.d;
  return f;
}

void put_padded(std::string& out, long long value, int width, char pad) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) out += '-';
  if (pad != 0) {
    for (int k = static_cast<int>(digits.size()); k < width; ++k) out += pad;
  }
  out += digits;
}

// One directive (its letter `f`, its padding `pad`, 0 for none); false when unknown.
bool put_directive(std::string& out, char f, char pad, const TickFields& v, bool pad_given) {
  static constexpr std::string_view kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};
  static constexpr std::string_view kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                               "Thursday", "Friday", "Saturday"};
  const Civil& c = v.c;
  const char zero = pad_given ? pad : '0', space = pad_given ? pad : ' ';
  const long long week_sunday = (v.year_day - 1 + 7 - v.weekday) / 7,
                  week_monday = (v.year_day - 1 + 7 - (v.weekday + 6) % 7) / 7;
  switch (f) {
    case 'Y': put_padded(out, c.y, 4, pad_given ? pad : 0); return true;
    case 'y': put_padded(out, ((c.y % 100) + 100) % 100, 2, zero); return true;
    case 'm': put_padded(out, c.m, 2, zero); return true;
    case 'd': put_padded(out, c.d, 2, zero); return true;
    case 'e': put_padded(out, c.d, 2, space); return true;
    case 'j': put_padded(out, v.year_day, 3, zero); return true;
    case 'H': put_padded(out, c.hour, 2, zero); return true;
    case 'I': put_padded(out, c.hour % 12 == 0 ? 12 : c.hour % 12, 2, zero); return true;
    case 'M': put_padded(out, c.minute, 2, zero); return true;
    case 'S': put_padded(out, c.second, 2, zero); return true;
    case 'L': put_padded(out, static_cast<long long>(std::fmod(v.t, 1.0) * 1000), 3, zero); return true;
    case 'f': put_padded(out, static_cast<long long>(std::fmod(v.t, 1.0) * 1000000), 6, zero); return true;
    case 'p': out += c.hour < 12 ? "AM" : "PM"; return true;
    case 'b':
    case 'h': out += kMonths[(c.m - 1) % 12].substr(0, 3); return true;
    case 'B': out += kMonths[(c.m - 1) % 12]; return true;
    case 'a': out += kDays[v.weekday].substr(0, 3); return true;
    case 'A': out += kDays[v.weekday]; return true;
    case 'w': put_padded(out, v.weekday, 1, 0); return true;
    case 'u': put_padded(out, v.weekday == 0 ? 7 : v.weekday, 1, 0); return true;
    case 'U': put_padded(out, week_sunday, 2, zero); return true;
    case 'W': put_padded(out, week_monday, 2, zero); return true;
    case 's': put_padded(out, static_cast<long long>(std::floor(v.t)), 1, 0); return true;
    case 'Q': put_padded(out, static_cast<long long>(std::floor(v.t * 1000)), 1, 0); return true;
    case 'Z': out += "+0000"; return true;
    case 'x':
      put_padded(out, c.m, 1, 0), out += '/', put_padded(out, c.d, 1, 0), out += '/', put_padded(out, c.y, 4, 0);
      return true;
    case 'X':
      put_padded(out, c.hour % 12 == 0 ? 12 : c.hour % 12, 1, 0), out += ':', put_padded(out, c.minute, 2, '0');
      out += ':', put_padded(out, c.second, 2, '0'), out += c.hour < 12 ? " AM" : " PM";
      return true;
    case '%': out += '%'; return true;
    default: return false;
  }
}

std::string format_tick(double t, std::string_view format) {
  const TickFields fields = tick_fields(t);
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    std::size_t at = i + 1;
    char pad = 0;
    bool pad_given = false;
    if (format[at] == '-' || format[at] == '_' || format[at] == '0') {
      pad = format[at] == '-' ? 0 : format[at] == '_' ? ' ' : '0';
      pad_given = true;
      ++at;
    }
    if (at >= format.size() || !put_directive(out, format[at], pad, fields, pad_given)) {
      out += format.substr(i, at + 1 - i);
    }
    i = std::min(at, format.size());
  }
  return out;
}

std::string rect(double x, double y, double w, double h) {
  return diagram::PathBuilder(2)
      .raw("M ")
      .pt(x, y)
      .raw(" H ")
      .num(x + w)
      .raw(" V ")
      .num(y + h)
      .raw(" H ")
      .num(x)
      .raw(" Z")
      .take();
}

struct Look {
  std::string_view fill;
  std::string_view stroke;
};

Look task_look(const Task& t) {
  const std::string_view stroke = t.crit ? "#dc2626" : t.done ? "#6b7280" : "#1d4ed8";
  if (t.done) return {"#d1d5db", stroke};
  if (t.active) return {"#bfdbfe", stroke};
  if (t.crit) return {"#fca5a5", stroke};
  return {"#60a5fa", stroke};
}

// What a gantt text says: its settings, its sections and its tasks in the order written.
struct GanttChart {
  std::string title;
  std::string date_format = "YYYY-MM-DD";
  std::string axis_format = "%Y-%m-%d";
  std::vector<std::string> sections;
  std::vector<Task> tasks;
  std::unordered_map<std::string, std::size_t> by_id;
};

// The value after a setting's word and a space or tab, trimmed.
std::optional<std::string_view> gantt_setting(std::string_view line, std::string_view word) {
  if (!starts_with(line, word) || line.size() == word.size() || (line[word.size()] != ' ' && line[word.size()] != '\t'))
    return std::nullopt;
  return trim(line.substr(word.size()));
}

// "title", "dateFormat", "axisFormat" and "section" lines; false for any other line.
bool read_gantt_setting(GanttChart& chart, std::string_view line) {
  if (const auto v = gantt_setting(line, "title")) {
    chart.title = std::string(*v);
    return true;
  }
  if (const auto v = gantt_setting(line, "dateFormat")) {
    chart.date_format = std::string(*v);
    return true;
  }
  if (const auto v = gantt_setting(line, "axisFormat")) {
    chart.axis_format = std::string(*v);
    return true;
  }
  if (const auto v = gantt_setting(line, "section")) {
    chart.sections.emplace_back(*v);
    return true;
  }
  return false;
}

// Takes the leading tags (done, active, crit, milestone) off the items into the task.
void take_task_tags(Task& task, std::vector<std::string_view>& items) {
  std::size_t first = 0;
  for (; first < items.size(); ++first) {
    const std::string_view tag = items[first];
    if (tag == "done")
      task.done = true;
    else if (tag == "active")
      task.active = true;
    else if (tag == "crit")
      task.crit = true;
    else if (tag == "milestone")
      task.milestone = true;
    else
      break;
  }
  items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(first));
}

// The start: the latest end of the tasks named after "after", a date, or else where the
// task before ended.
double task_start(const GanttChart& chart, std::string_view start_text, double previous_end) {
  double start = previous_end;
  if (starts_with(start_text, "after ")) {
    // The latest end of the tasks named.
    bool found = false;
    double latest = 0;
    for (std::string_view rest = trim(start_text.substr(6)); !rest.empty();) {
      const std::size_t space = rest.find_first_of(" \t");
      const auto it = chart.by_id.find(std::string(rest.substr(0, space)));
      if (it != chart.by_id.end()) {
        latest = found ? std::max(latest, chart.tasks[it->second].end) : chart.tasks[it->second].end;
        found = true;
      }
      rest = space == std::string_view::npos ? std::string_view() : trim(rest.substr(space));
    }
    if (found) start = latest;
  } else if (!start_text.empty()) {
    if (auto t = parse_date(start_text, chart.date_format)) start = *t;
  }
  return start;
}

// The end: the start of the task named after "until", a duration after the start, or a
// date; never before the start.
double task_end(const GanttChart& chart, std::string_view end_text, double start) {
  double end = start;
  if (starts_with(end_text, "until ")) {
    const auto it = chart.by_id.find(std::string(trim(end_text.substr(6))));
    if (it != chart.by_id.end()) end = std::max(start, chart.tasks[it->second].start);
  } else if (auto d = parse_duration(end_text)) {
    end = start + *d;
  } else if (auto t = parse_date(end_text, chart.date_format)) {
    end = std::max(start, *t);
  }
  return end;
}

// One task line, "name : tags, id, start, end", the colon at `colon`.
void read_gantt_task(GanttChart& chart, std::string_view line, std::size_t colon) {
  Task task;
  task.name = std::string(trim(line.substr(0, colon)));
  if (chart.sections.empty()) chart.sections.emplace_back();
  task.section = chart.sections.size() - 1;
  std::vector<std::string_view> items = split_items(line.substr(colon + 1));
  take_task_tags(task, items);
  const double previous_end = chart.tasks.empty() ? 0 : chart.tasks.back().end;
  std::string_view start_text;
  std::string_view end_text;
  if (items.size() >= 3) {
    task.id = std::string(items[0]);
    start_text = items[1];
    end_text = items[2];
  } else if (items.size() == 2) {
    start_text = items[0];
    end_text = items[1];
  } else if (items.size() == 1) {
    end_text = items[0];
  }
  task.start = task_start(chart, start_text, previous_end);
  task.end = task_end(chart, end_text, task.start);
  if (!task.id.empty()) chart.by_id.emplace(task.id, chart.tasks.size());
  chart.tasks.push_back(std::move(task));
}

Result<GanttChart> read_gantt_chart(std::string_view text, std::size_t body_offset) {
  GanttChart chart;
  MermaidStatements statements(text, body_offset);
  while (const std::optional<std::string_view> next = statements.next()) {
    const std::string_view line = *next;
    if (read_gantt_setting(chart, line)) continue;
    const std::size_t colon = line.find(':');
    // Other settings (excludes, todayMarker, tickInterval, ...) and statements have no colon
    // after a task name, or are accessibility texts.
    if (colon == std::string_view::npos || colon == 0 || starts_with(line, "acc") || starts_with(line, "click "))
      continue;
    if (chart.tasks.size() >= kMaxGanttTasks) {
      return ConvertError::limit("Mermaid gantt exceeds maximum tasks (" + std::to_string(kMaxGanttTasks) + ")");
    }
    read_gantt_task(chart, line, colon);
  }
  return chart;
}

// Where the chart's rows, axis and time scale go on the page.
struct GanttLayout {
  double lo = 0;
  double hi = kDay;
  double label_column = 0;
  double top = 0;
  double left = 0;
  double width = 0;
  double rows_bottom = 0;
  double height = 0;
  double scale = 0;
  double x_of(double t) const { return left + (t - lo) * scale; }
};

GanttLayout measure_gantt(const GanttChart& chart) {
  GanttLayout at;
  const std::vector<Task>& tasks = chart.tasks;
  if (!tasks.empty()) {
    at.lo = tasks.front().start;
    at.hi = tasks.front().end;
    for (const Task& t : tasks) {
      at.lo = std::min(at.lo, t.start);
      at.hi = std::max(at.hi, t.end);
    }
    if (at.hi - at.lo < 1) at.hi = at.lo + kDay;
  }
  for (const std::string& s : chart.sections) at.label_column = std::max(at.label_column, diagram::label_width(s, 12));
  at.label_column = at.label_column > 0 ? at.label_column + 20 : 0;
  at.top = kGanttMargin + (chart.title.empty() ? 0 : 32);
  at.left = kGanttMargin + at.label_column;
  // Room on the right for half of the last tick's label.
  at.width = at.left + kChartWidth + kGanttMargin + 32;
  at.rows_bottom = at.top + kRow * static_cast<double>(std::max<std::size_t>(tasks.size(), 1));
  at.height = at.rows_bottom + kAxisRoom + kGanttMargin / 2;
  at.scale = kChartWidth / (at.hi - at.lo);
  return at;
}

// Section bands, their names at the left.
void draw_section_bands(const GanttChart& chart, const GanttLayout& at, std::vector<Node>& nodes) {
  const std::vector<Task>& tasks = chart.tasks;
  for (std::size_t s = 0, row = 0; s < chart.sections.size(); ++s) {
    std::size_t count = 0;
    while (row + count < tasks.size() && tasks[row + count].section == s) ++count;
    if (count == 0) continue;
    const double y = at.top + kRow * static_cast<double>(row);
    const double h = kRow * static_cast<double>(count);
    PathNode band = diagram::path_node(rect(kGanttMargin, y, at.label_column + kChartWidth, h),
                                       solid_paint(s % 2 == 0 ? "#eef2ff" : "#f8fafc"), Stroke{});
    band.meta.kind = "gantt-section";
    nodes.emplace_back(std::move(band));
    if (!chart.sections[s].empty()) {
      nodes.emplace_back(diagram::text_node(kGanttMargin + 8, y + h / 2 + 4, TextAnchor::Start, chart.sections[s],
                                            kGanttFont, 12, true, "#1e293b"));
    }
    row += count;
  }
}

// The axis: ticks at a round step, no more than about ten of them, with grid lines.
void draw_time_axis(const GanttChart& chart, const GanttLayout& at, std::vector<Node>& nodes) {
  const double lo = at.lo;
  const double hi = at.hi;
  // Seconds first: a chart of Unix-second times (dateFormat X) may last a minute.
  static constexpr double kSteps[] = {1,        2,        5,         10,        15,        30,         60,
                                      300,      900,      3600,      3 * 3600,  6 * 3600,  12 * 3600,  kDay,
                                      2 * kDay, 7 * kDay, 14 * kDay, 30 * kDay, 91 * kDay, 182 * kDay, 365 * kDay};
  double step = kSteps[std::size(kSteps) - 1];
  for (const double candidate : kSteps) {
    if ((hi - lo) / candidate <= 10) {
      step = candidate;
      break;
    }
  }
  if ((hi - lo) / step > 10) step = 365 * kDay * std::ceil((hi - lo) / (10 * 365 * kDay));
  const Stroke grid = diagram::solid_stroke("#cbd5e1", 0.75, LineCap::Butt, LineJoin::Miter);
  const Stroke axis = diagram::solid_stroke("#475569", 1, LineCap::Butt, LineJoin::Miter);
  // Day steps and longer start at a midnight.
  const double first_tick = step >= kDay ? std::ceil(lo / kDay) * kDay : std::ceil(lo / step) * step;
  for (double t = first_tick; t <= hi + 1e-6; t += step) {
    const double x = at.x_of(t);
    nodes.emplace_back(
        diagram::path_node(diagram::PathBuilder(2).raw("M ").pt(x, at.top).raw(" L ").pt(x, at.rows_bottom + 4).take(),
                           PaintNone{}, grid));
    nodes.emplace_back(diagram::text_node(x, at.rows_bottom + 18, TextAnchor::Middle, format_tick(t, chart.axis_format),
                                          kGanttFont, 10, false, "#334155"));
  }
  nodes.emplace_back(diagram::path_node(diagram::PathBuilder(2)
                                            .raw("M ")
                                            .pt(at.left, at.rows_bottom)
                                            .raw(" L ")
                                            .pt(at.left + kChartWidth, at.rows_bottom)
                                            .take(),
                                        PaintNone{}, axis));
}

// A milestone: a diamond at its start, its name on the right, or on the left where the
// chart ends first.
void draw_milestone(const Task& t, const GanttLayout& at, double y, const Look& look, const Stroke& stroke,
                    std::vector<Node>& nodes) {
  const double label_w = diagram::label_width(t.name, 11);
  const double cx = at.x_of(t.start);
  const double cy = y + kBar / 2;
  PathNode diamond = diagram::path_node(diagram::PathBuilder(2)
                                            .raw("M ")
                                            .pt(cx, cy - 8)
                                            .raw(" L ")
                                            .pt(cx + 8, cy)
                                            .raw(" L ")
                                            .pt(cx, cy + 8)
                                            .raw(" L ")
                                            .pt(cx - 8, cy)
                                            .raw(" Z")
                                            .take(),
                                        solid_paint(std::string(look.fill)), stroke);
  diamond.meta.kind = "gantt-milestone";
  diamond.meta.alt_text = t.name;
  nodes.emplace_back(std::move(diamond));
  if (cx + 12 + label_w <= at.left + kChartWidth) {
    nodes.emplace_back(
        diagram::text_node(cx + 12, cy + 4, TextAnchor::Start, t.name, kGanttFont, 11, false, "#0f172a"));
  } else {
    nodes.emplace_back(diagram::text_node(cx - 12, cy + 4, TextAnchor::End, t.name, kGanttFont, 11, false, "#0f172a"));
  }
}

// A task's bar from its start to its end, its name inside where it fits, else beside it
// (on the left near the end).
void draw_task_bar(const Task& t, const GanttLayout& at, double y, const Look& look, const Stroke& stroke,
                   std::vector<Node>& nodes) {
  const double label_w = diagram::label_width(t.name, 11);
  const double x0 = at.x_of(t.start);
  const double w = std::max(at.x_of(t.end) - x0, 1.0);
  PathNode bar = diagram::path_node(rect(x0, y, w, kBar), solid_paint(std::string(look.fill)), stroke);
  bar.meta.kind = "gantt-task";
  bar.meta.alt_text = t.name;
  nodes.emplace_back(std::move(bar));
  if (label_w + 8 <= w) {
    nodes.emplace_back(
        diagram::text_node(x0 + w / 2, y + 12, TextAnchor::Middle, t.name, kGanttFont, 11, false, "#0f172a"));
  } else if (x0 + w + 6 + label_w <= at.left + kChartWidth) {
    nodes.emplace_back(
        diagram::text_node(x0 + w + 6, y + 12, TextAnchor::Start, t.name, kGanttFont, 11, false, "#0f172a"));
  } else {
    nodes.emplace_back(diagram::text_node(x0 - 6, y + 12, TextAnchor::End, t.name, kGanttFont, 11, false, "#0f172a"));
  }
}

void draw_tasks(const GanttChart& chart, const GanttLayout& at, std::vector<Node>& nodes) {
  for (std::size_t i = 0; i < chart.tasks.size(); ++i) {
    const Task& t = chart.tasks[i];
    const Look look = task_look(t);
    const double y = at.top + kRow * static_cast<double>(i) + (kRow - kBar) / 2;
    const Stroke stroke = diagram::solid_stroke(look.stroke, 1, LineCap::Round, LineJoin::Round);
    if (t.milestone) {
      draw_milestone(t, at, y, look, stroke, nodes);
    } else {
      draw_task_bar(t, at, y, look, stroke, nodes);
    }
  }
}

}  // namespace

Result<Page> render_mermaid_gantt(std::string_view text, std::size_t body_offset) {
  LQ_ASSIGN_OR_RETURN(const GanttChart chart, read_gantt_chart(text, body_offset));
  const GanttLayout at = measure_gantt(chart);

  Page page = new_page(1, "diagram", at.width, at.height);
  page.embedded_source = std::string(text);
  if (!chart.title.empty()) {
    page.title = chart.title;
    page.nodes.emplace_back(diagram::text_node(at.width / 2, kGanttMargin + 16, TextAnchor::Middle, chart.title,
                                               kGanttFont, 16, true, "#0f172a"));
  }
  draw_section_bands(chart, at, page.nodes);
  draw_time_axis(chart, at, page.nodes);
  draw_tasks(chart, at, page.nodes);
  return page;
}

}  // namespace lq
