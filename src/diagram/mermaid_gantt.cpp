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
std::string format_tick(double t, std::string_view format) {
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const Civil c = civil_from_time(t);
  std::string out;
  char buffer[24];
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    const char f = format[++i];
    switch (f) {
      case 'Y': std::snprintf(buffer, sizeof buffer, "%lld", c.y); break;
      case 'y': std::snprintf(buffer, sizeof buffer, "%02lld", ((c.y % 100) + 100) % 100); break;
      case 'm': std::snprintf(buffer, sizeof buffer, "%02lld", c.m); break;
      case 'd': std::snprintf(buffer, sizeof buffer, "%02lld", c.d); break;
      case 'e': std::snprintf(buffer, sizeof buffer, "%lld", c.d); break;
      case 'b': std::snprintf(buffer, sizeof buffer, "%s", kMonths[(c.m - 1) % 12].data()); break;
      case 'H': std::snprintf(buffer, sizeof buffer, "%02lld", c.hour); break;
      case 'M': std::snprintf(buffer, sizeof buffer, "%02lld", c.minute); break;
      case 'S': std::snprintf(buffer, sizeof buffer, "%02lld", c.second); break;
      case '%': std::snprintf(buffer, sizeof buffer, "%%"); break;
      default: std::snprintf(buffer, sizeof buffer, "%%%c", f); break;
    }
    out += buffer;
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

}  // namespace

Result<Page> render_mermaid_gantt(std::string_view text, std::size_t body_offset) {
  std::string title;
  std::string date_format = "YYYY-MM-DD";
  std::string axis_format = "%Y-%m-%d";
  std::vector<std::string> sections;
  std::vector<Task> tasks;
  std::unordered_map<std::string, std::size_t> by_id;
  MermaidStatements statements(text, body_offset);
  while (const std::optional<std::string_view> next = statements.next()) {
    const std::string_view line = *next;
    const auto setting = [&](std::string_view word) -> std::optional<std::string_view> {
      if (!starts_with(line, word) || line.size() == word.size() ||
          (line[word.size()] != ' ' && line[word.size()] != '\t'))
        return std::nullopt;
      return trim(line.substr(word.size()));
    };
    if (const auto v = setting("title")) {
      title = std::string(*v);
      continue;
    }
    if (const auto v = setting("dateFormat")) {
      date_format = std::string(*v);
      continue;
    }
    if (const auto v = setting("axisFormat")) {
      axis_format = std::string(*v);
      continue;
    }
    if (const auto v = setting("section")) {
      sections.emplace_back(*v);
      continue;
    }
    const std::size_t colon = line.find(':');
    // Other settings (excludes, todayMarker, tickInterval, ...) and statements have no colon
    // after a task name, or are accessibility texts.
    if (colon == std::string_view::npos || colon == 0 || starts_with(line, "acc") || starts_with(line, "click "))
      continue;
    if (tasks.size() >= kMaxGanttTasks) {
      return ConvertError::limit("Mermaid gantt exceeds maximum tasks (" + std::to_string(kMaxGanttTasks) + ")");
    }
    Task task;
    task.name = std::string(trim(line.substr(0, colon)));
    if (sections.empty()) sections.emplace_back();
    task.section = sections.size() - 1;
    std::vector<std::string_view> items = split_items(line.substr(colon + 1));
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
    const double previous_end = tasks.empty() ? 0 : tasks.back().end;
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
    task.start = previous_end;
    if (starts_with(start_text, "after ")) {
      // The latest end of the tasks named.
      bool found = false;
      double latest = 0;
      for (std::string_view rest = trim(start_text.substr(6)); !rest.empty();) {
        const std::size_t space = rest.find_first_of(" \t");
        const auto it = by_id.find(std::string(rest.substr(0, space)));
        if (it != by_id.end()) {
          latest = found ? std::max(latest, tasks[it->second].end) : tasks[it->second].end;
          found = true;
        }
        rest = space == std::string_view::npos ? std::string_view() : trim(rest.substr(space));
      }
      if (found) task.start = latest;
    } else if (!start_text.empty()) {
      if (auto t = parse_date(start_text, date_format)) task.start = *t;
    }
    task.end = task.start;
    if (starts_with(end_text, "until ")) {
      const auto it = by_id.find(std::string(trim(end_text.substr(6))));
      if (it != by_id.end()) task.end = std::max(task.start, tasks[it->second].start);
    } else if (auto d = parse_duration(end_text)) {
      task.end = task.start + *d;
    } else if (auto t = parse_date(end_text, date_format)) {
      task.end = std::max(task.start, *t);
    }
    if (!task.id.empty()) by_id.emplace(task.id, tasks.size());
    tasks.push_back(std::move(task));
  }

  double lo = 0;
  double hi = kDay;
  if (!tasks.empty()) {
    lo = tasks.front().start;
    hi = tasks.front().end;
    for (const Task& t : tasks) {
      lo = std::min(lo, t.start);
      hi = std::max(hi, t.end);
    }
    if (hi - lo < 1) hi = lo + kDay;
  }

  double label_column = 0;
  for (const std::string& s : sections) label_column = std::max(label_column, diagram::label_width(s, 12));
  label_column = label_column > 0 ? label_column + 20 : 0;
  const double top = kGanttMargin + (title.empty() ? 0 : 32);
  const double left = kGanttMargin + label_column;
  // Room on the right for half of the last tick's label.
  const double width = left + kChartWidth + kGanttMargin + 32;
  const double rows_bottom = top + kRow * static_cast<double>(std::max<std::size_t>(tasks.size(), 1));
  const double height = rows_bottom + kAxisRoom + kGanttMargin / 2;
  const double scale = kChartWidth / (hi - lo);
  const auto x_of = [&](double t) { return left + (t - lo) * scale; };

  Page page = new_page(1, "diagram", width, height);
  page.embedded_source = std::string(text);
  if (!title.empty()) {
    page.title = title;
    page.nodes.emplace_back(
        diagram::text_node(width / 2, kGanttMargin + 16, TextAnchor::Middle, title, kGanttFont, 16, true, "#0f172a"));
  }
  // Section bands, their names at the left.
  for (std::size_t s = 0, row = 0; s < sections.size(); ++s) {
    std::size_t count = 0;
    while (row + count < tasks.size() && tasks[row + count].section == s) ++count;
    if (count == 0) continue;
    const double y = top + kRow * static_cast<double>(row);
    const double h = kRow * static_cast<double>(count);
    PathNode band = diagram::path_node(rect(kGanttMargin, y, label_column + kChartWidth, h),
                                       solid_paint(s % 2 == 0 ? "#eef2ff" : "#f8fafc"), Stroke{});
    band.meta.kind = "gantt-section";
    page.nodes.emplace_back(std::move(band));
    if (!sections[s].empty()) {
      page.nodes.emplace_back(diagram::text_node(kGanttMargin + 8, y + h / 2 + 4, TextAnchor::Start, sections[s],
                                                 kGanttFont, 12, true, "#1e293b"));
    }
    row += count;
  }

  // The axis: ticks at a round step, no more than about ten of them, with grid lines.
  static constexpr double kSteps[] = {60,       300,      900,       3600,      3 * 3600,  6 * 3600,   12 * 3600, kDay,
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
    const double x = x_of(t);
    page.nodes.emplace_back(diagram::path_node(
        diagram::PathBuilder(2).raw("M ").pt(x, top).raw(" L ").pt(x, rows_bottom + 4).take(), PaintNone{}, grid));
    page.nodes.emplace_back(diagram::text_node(x, rows_bottom + 18, TextAnchor::Middle, format_tick(t, axis_format),
                                               kGanttFont, 10, false, "#334155"));
  }
  page.nodes.emplace_back(diagram::path_node(
      diagram::PathBuilder(2).raw("M ").pt(left, rows_bottom).raw(" L ").pt(left + kChartWidth, rows_bottom).take(),
      PaintNone{}, axis));

  for (std::size_t i = 0; i < tasks.size(); ++i) {
    const Task& t = tasks[i];
    const Look look = task_look(t);
    const double y = top + kRow * static_cast<double>(i) + (kRow - kBar) / 2;
    const Stroke stroke = diagram::solid_stroke(look.stroke, 1, LineCap::Round, LineJoin::Round);
    const double label_w = diagram::label_width(t.name, 11);
    if (t.milestone) {
      const double cx = x_of(t.start);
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
      page.nodes.emplace_back(std::move(diamond));
      // Its name on the right, or on the left where the chart ends first.
      if (cx + 12 + label_w <= left + kChartWidth) {
        page.nodes.emplace_back(
            diagram::text_node(cx + 12, cy + 4, TextAnchor::Start, t.name, kGanttFont, 11, false, "#0f172a"));
      } else {
        page.nodes.emplace_back(
            diagram::text_node(cx - 12, cy + 4, TextAnchor::End, t.name, kGanttFont, 11, false, "#0f172a"));
      }
      continue;
    }
    const double x0 = x_of(t.start);
    const double w = std::max(x_of(t.end) - x0, 1.0);
    PathNode bar = diagram::path_node(rect(x0, y, w, kBar), solid_paint(std::string(look.fill)), stroke);
    bar.meta.kind = "gantt-task";
    bar.meta.alt_text = t.name;
    page.nodes.emplace_back(std::move(bar));
    // The name inside its bar where it fits, else beside it (on the left near the end).
    if (label_w + 8 <= w) {
      page.nodes.emplace_back(
          diagram::text_node(x0 + w / 2, y + 12, TextAnchor::Middle, t.name, kGanttFont, 11, false, "#0f172a"));
    } else if (x0 + w + 6 + label_w <= left + kChartWidth) {
      page.nodes.emplace_back(
          diagram::text_node(x0 + w + 6, y + 12, TextAnchor::Start, t.name, kGanttFont, 11, false, "#0f172a"));
    } else {
      page.nodes.emplace_back(
          diagram::text_node(x0 - 6, y + 12, TextAnchor::End, t.name, kGanttFont, 11, false, "#0f172a"));
    }
  }
  return page;
}

}  // namespace lq
