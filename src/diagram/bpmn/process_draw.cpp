/*
 * Turns diagram coordinates into drawable page content. Text values pass through parse_di_number,
 * the resulting shapes and waypoints give fit_diagram a bounding box and a scale, and that fit
 * maps them to page positions for the outline and polyline builders. Nodes pushed here go through
 * push_diagram_node, where the page cap is enforced, and text goes through push_diagram_text
 * first. No state is kept between calls: the page, warning lists and path strings belong to the
 * caller. Errors come back as results, and nodes added before a failure stay on the page.
 */
#include "diagram/bpmn/process_draw.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_set>

#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"

namespace lq::process {
namespace {

// Applies to the magnitude, so both signs are covered and the bound itself is still accepted. It
// also keeps sums such as x + width in fit_diagram finite.
constexpr double kMaxCoordinate = 10000000;
constexpr double kMaxScale = 2;
// Distance of the control points from the axis points, as a fraction of the radius, in the usual
// four-curve cubic Bézier approximation of an ellipse.
constexpr double kKappa = 0.5522847498;
constexpr std::string_view kFontFamily = "Arial, 'Hiragino Sans', 'Yu Gothic', sans-serif";
constexpr std::string_view kTextColor = "#1E293B";

// The rest must bring its own leading space: "BPMN" and " DI is missing {}" give "BPMN DI is
// missing {}", whose placeholder fill_message then fills.
std::string word_message(const ProcessFormat& format, std::string_view rest) {
  std::string out(format.message_word);
  out += rest;
  return out;
}

// The text without a leading '+' when one is written before the digits: the number
// parser below takes only '-'.
std::string_view without_plus(std::string_view text) {
  // "+5" becomes "5", but "+-5" and "++5" keep their plus so that the parser rejects them.
  // Stripping "+-5" would let it pass as -5.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') return text.substr(1);
  return text;
}

bool has_negative_exponent(std::string_view text) {
  const auto e = text.find_first_of("eE");
  return e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
}

}  // namespace

// Only the corner is shifted by the minimum and the margin; the size is just scaled. With minimum
// (100, 50), scale 0.5 and margin 20, a 100 by 80 shape at (300, 150) becomes a 50 by 40 box at
// (120, 70).
PageBox map_box(const DiagramFit& fit, const DiShape& shape) {
  const auto [x, y] = fit.map(shape.x, shape.y);
  return {x, y, shape.width * fit.scale, shape.height * fit.scale};
}

std::string fill_message(std::string_view pattern, std::string_view value) {
  std::string out(pattern);
  // Only the first placeholder is replaced and the inserted value is not searched again. A pattern
  // without one comes back unchanged.
  const auto at = out.find("{}");
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

// The separator depends only on whether the string is empty, so a path starts from an empty
// string: 'M', 10 and 20 give "M 10.00 20.00".
void put_number(std::string& out, double value) {
  if (!out.empty()) out += ' ';
  append_fixed_number(out, value, {2, false, NegativeZero::kKeep, NonFiniteText::kCLibrary});
}

void put_command(std::string& out, char command) {
  if (!out.empty()) out += ' ';
  out += command;
}

void put_point(std::string& out, double x, double y) {
  put_number(out, x);
  put_number(out, y);
}

// Absent or malformed text is an invalid-input error, while a well-formed number out of bounds is
// a limit error. The label names the attribute in all three messages.
Result<double> parse_di_number(const ProcessFormat& format, std::optional<std::string_view> text,
                               std::string_view label) {
  if (!text) return ConvertError::invalid(fill_message(word_message(format, " DI is missing {}"), label));
  const std::string_view body = without_plus(*text);
  double value = 0;
  const char* first = body.data();
  const char* last = body.data() + body.size();
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  // The whole text must be consumed, so "12px" and a leading blank fail. A range error is let
  // through here because its text is still a well-formed number, and it is settled below.
  if (body.empty() || end != last || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    return ConvertError::invalid(fill_message(word_message(format, " DI has invalid {}"), label));
  }
  // from_chars reports underflow and overflow with the same code and leaves the value untouched,
  // so the exponent's sign decides: "1e-400" becomes 0, and "1e400" becomes infinity and fails the
  // bound check.
  if (ec == std::errc::result_out_of_range) {
    // Too small to represent is zero; too large is beyond every bound.
    value = has_negative_exponent(body) ? 0.0 : std::numeric_limits<double>::infinity();
  }
  // from_chars also accepts "inf" and "nan". NaN compares false with the bound, so it needs the
  // separate finite test.
  if (!std::isfinite(value) || std::fabs(value) > kMaxCoordinate) {
    return ConvertError::limit(fill_message(word_message(format, " DI {} exceeds coordinate bounds"), label));
  }
  return value;
}

Result<DiagramFit> fit_diagram(const ProcessFormat& format, const std::vector<DiShape>& shapes,
                               const std::vector<std::vector<DiPoint>>& edges) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // The inverted infinities let the first real coordinate replace them. If there are no shapes and
  // no waypoints they remain, and the finite test below reports the diagram as having no geometry.
  double min_x = inf, min_y = inf, max_x = -inf, max_y = -inf;
  // std::fmin and std::fmax never let a NaN operand win.
  const auto take = [&](double x0, double y0, double x1, double y1) {
    min_x = std::fmin(min_x, x0);
    min_y = std::fmin(min_y, y0);
    max_x = std::fmax(max_x, x1);
    max_y = std::fmax(max_y, y1);
  };
  for (const auto& shape : shapes) take(shape.x, shape.y, shape.x + shape.width, shape.y + shape.height);
  for (const auto& edge : edges) {
    for (const auto& [x, y] : edge) take(x, y, x, y);
  }
  if (!std::isfinite(min_x) || !std::isfinite(min_y) || !std::isfinite(max_x) || !std::isfinite(max_y)) {
    return ConvertError::invalid(word_message(format, " diagram has no finite geometry"));
  }
  const double ex = max_x - min_x;
  const double ey = max_y - min_y;
  // One scale serves both axes, which keeps proportions. In a 500 by 700 box, a 1000 by 400
  // diagram gets min(0.5, 1.75) = 0.5, and a 100 by 50 one gets 5, cut to 2 below. Taking at least
  // 1 for each extent avoids dividing by zero for a flat diagram such as a single horizontal line.
  double scale = std::min(format.box_width / std::max(ex, 1.0), format.box_height / std::max(ey, 1.0));
  scale = std::min(scale, kMaxScale);
  // The values follow the member order of DiagramFit. All are doubles, so the compiler would not
  // notice two of them swapped.
  return DiagramFit{min_x, min_y, scale, format.margin, ex, ey};
}

ExtentPage fit_page_to_extent(const DiagramFit& fit) {
  // The copy keeps the minimum, margin and extents, and only the scale is replaced, so the fit
  // passed in may have any scale. An extent of 28800 by 7200 gets scale 0.5 and a page of 14400 by
  // 3600 plus the margins.
  ExtentPage page{fit, 0, 0};
  const double side = std::max({fit.extent_x, fit.extent_y, 1.0});
  page.fit.scale = std::min(1.0, kMaxExtentPageSide / side);
  page.width = fit.extent_x * page.fit.scale + 2 * fit.margin;
  page.height = fit.extent_y * page.fit.scale + 2 * fit.margin;
  return page;
}

// Each character outside ASCII letters, digits, '-', '.' and '_' becomes one underscore, however
// many bytes it has: "Task 1/é" gives "Task_1__". Different ids can therefore give the same
// fragment, and callers needing distinct ids must add something to it.
std::string diagram_id_fragment(const ProcessFormat& format, std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto step = decode_utf8_at(text, i);
    const char32_t c = step.scalar;
    const bool keep = step.valid && c < 0x80 &&
                      ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_');
    out += keep ? static_cast<char>(c) : '_';
    i += step.length;
  }
  // Each decoded step adds a character, so this applies to empty text.
  if (out.empty()) out = format.empty_fragment;
  return out;
}

std::string rounded_outline_path(double x, double y, double w, double h, double cap) {
  // Half of each side limits the radius so that opposite corners cannot overlap. A 10 by 40 box
  // with cap 8 gets radius 5, which leaves its top and bottom edges no straight part.
  const double r = std::min({w / 2, h / 2, cap});
  std::string d;
  put_command(d, 'M');
  put_point(d, x + r, y);
  put_command(d, 'H');
  put_number(d, x + w - r);
  // Each corner is a quadratic curve whose control point is the box corner itself. The outline
  // runs clockwise from the top edge, and every segment starts where the previous one ended.
  put_command(d, 'Q');
  put_point(d, x + w, y);
  put_point(d, x + w, y + r);
  put_command(d, 'V');
  put_number(d, y + h - r);
  put_command(d, 'Q');
  put_point(d, x + w, y + h);
  put_point(d, x + w - r, y + h);
  put_command(d, 'H');
  put_number(d, x + r);
  put_command(d, 'Q');
  put_point(d, x, y + h);
  put_point(d, x, y + h - r);
  put_command(d, 'V');
  put_number(d, y + r);
  put_command(d, 'Q');
  put_point(d, x, y);
  put_point(d, x + r, y);
  put_command(d, 'Z');
  return d;
}

std::string diamond_outline_path(double x, double y, double w, double h) {
  std::string d;
  put_command(d, 'M');
  put_point(d, x + w / 2, y);
  put_command(d, 'L');
  put_point(d, x + w, y + h / 2);
  put_command(d, 'L');
  put_point(d, x + w / 2, y + h);
  put_command(d, 'L');
  put_point(d, x, y + h / 2);
  put_command(d, 'Z');
  return d;
}

std::string ellipse_outline_path(double x, double y, double w, double h) {
  const double cx = x + w / 2, cy = y + h / 2, rx = w / 2, ry = h / 2;
  const double kx = kKappa * rx, ky = kKappa * ry;
  std::string d;
  put_command(d, 'M');
  put_point(d, cx + rx, cy);
  // The first two points are the controls and the third is the end, which the next curve starts
  // from. The four calls must therefore keep their order: bottom, left, top, and back to the
  // right.
  const auto curve = [&](double x1, double y1, double x2, double y2, double x3, double y3) {
    put_command(d, 'C');
    put_point(d, x1, y1);
    put_point(d, x2, y2);
    put_point(d, x3, y3);
  };
  curve(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
  curve(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
  curve(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
  curve(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
  put_command(d, 'Z');
  return d;
}

// Points are written as given, so they must already be mapped to the page. The path stays open,
// and an empty list gives an empty string.
std::string waypoint_path(const std::vector<DiPoint>& points) {
  std::string d;
  for (std::size_t i = 0; i < points.size(); ++i) {
    put_command(d, i == 0 ? 'M' : 'L');
    put_point(d, points[i].first, points[i].second);
  }
  return d;
}

NodeMeta diagram_node_meta(const ProcessFormat& format, std::string_view element_id, std::string_view role) {
  NodeMeta meta;
  meta.kind = format.word;
  meta.source_id = element_id;
  meta.semantic_role = role;
  return meta;
}

Stroke diagram_stroke(std::string_view color, double width) {
  Stroke stroke;
  stroke.paint = solid_paint(std::string(color));
  stroke.width = width;
  stroke.line_cap = LineCap::Round;
  stroke.line_join = LineJoin::Round;
  stroke.miter_limit = 4;
  return stroke;
}

// The cap is tested before the push, so a full page is left unchanged and the node is dropped with
// the error.
Status push_diagram_node(const ProcessFormat& format, Page& page, Node node) {
  if (page.nodes.size() >= kMaxPageNodes) {
    return ConvertError::limit(
        fill_message(word_message(format, " page exceeds {} rendered nodes"), std::to_string(kMaxPageNodes)));
  }
  page.nodes.push_back(std::move(node));
  return ok_status();
}

Status push_diagram_text(const ProcessFormat& format, Page& page, std::string_view element_id, std::string_view text,
                         double x, double y, double font_size, std::string_view role) {
  return push_diagram_text(format, page, element_id, text, x, y, font_size, role, TextAnchor::Middle);
}

Status push_diagram_text(const ProcessFormat& format, Page& page, std::string_view element_id, std::string_view text,
                         double x, double y, double font_size, std::string_view role, TextAnchor anchor) {
  // Empty text succeeds without using up a node, so callers need not filter blank lines.
  if (text.empty()) return ok_status();
  TextNode node;
  // The node count at the time of the push keeps ids apart when one element has several lines or
  // two fragments coincide, as in "bpmn-text-Task_1-12". This holds as long as the page's node
  // list only grows.
  node.id = std::string(format.word) + "-text-" + diagram_id_fragment(format, element_id) + "-" +
            std::to_string(page.nodes.size());
  node.x = x;
  node.y = y;
  TextRun run;
  run.text = text;
  run.font_family = kFontFamily;
  run.font_size = font_size;
  run.fill = solid_paint(std::string(kTextColor));
  node.runs.push_back(std::move(run));
  node.anchor = anchor;
  node.opacity = 1;
  node.stroke = no_stroke();
  node.meta = diagram_node_meta(format, element_id, role);
  return push_diagram_node(format, page, std::move(node));
}

namespace {

// The wrapping of wrap_label_lines; past `max_lines - 1` lines the last line takes one word
// and the rest is dropped.
std::vector<std::string> wrap_words(std::string_view label, double width, std::size_t max_lines) {
  // Allows 5.5 units per character: a width of 100 gives a budget of 18. A NaN width fails the
  // test below and leaves the budget at 0.
  const double raw = std::floor(width / 5.5);
  std::uint64_t budget = 0;
  if (raw > 0) {
    // Converting a double beyond the integer's range is undefined behaviour, so very large widths
    // are capped before the cast.
    budget = raw >= 1.8e19 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(raw);
  }
  // Narrow boxes still get 6 characters and wide ones no more than 28: width 20 gives 3, raised to
  // 6, and width 300 gives 54, cut to 28.
  budget = std::clamp<std::uint64_t>(budget, 6, 28);

  // Words and their lengths in scalar values.
  std::vector<std::pair<std::string_view, std::size_t>> words;
  std::size_t start = 0, count = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < label.size();) {
    const auto step = decode_utf8_at(label, i);
    // Bytes that do not decode count as part of a word, so they are kept in the output. Runs of
    // white space collapse, since a word is recorded only when one ends.
    const bool space = step.valid && is_unicode_white_space(step.scalar);
    if (space) {
      if (in_word) words.emplace_back(label.substr(start, i - start), count);
      in_word = false;
    } else {
      if (!in_word) {
        start = i;
        count = 0;
        in_word = true;
      }
      ++count;
    }
    i += step.length;
  }
  if (in_word) words.emplace_back(label.substr(start), count);

  std::vector<std::string> lines;
  if (words.empty()) return lines;
  std::string current(words[0].first);
  std::size_t current_length = words[0].second;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const auto& [word, length] = words[i];
    // Testing with >= leaves room for the joining space. With budget 18, a line of 10 takes a word
    // of 7 (10 + 1 + 7 = 18) but not one of 8. A word longer than the budget is not split and gets
    // a line that overruns it.
    if (current_length + length >= budget) {
      lines.push_back(std::move(current));
      if (lines.size() + 1 == max_lines) {
        lines.emplace_back(word);
        return lines;
      }
      // The string was moved from above, so it must be assigned anew before it is used again.
      current.assign(word);
      current_length = length;
    } else {
      current += ' ';
      current += word;
      current_length += 1 + length;
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

}  // namespace

std::vector<std::string> wrap_label_lines(std::string_view label, double width) { return wrap_words(label, width, 3); }

std::vector<std::string> wrap_all_words(std::string_view label, double width) {
  // No list reaches this length, so the test for the last line never matches and no word is
  // dropped.
  return wrap_words(label, width, std::numeric_limits<std::size_t>::max());
}

Status push_wrapped_label(const ProcessFormat& format, Page& page, std::string_view element_id, std::string_view label,
                          const PageBox& box, std::string_view role) {
  const auto lines = wrap_label_lines(label, box.w);
  const double m = static_cast<double>(lines.size());
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // Centres the block by lifting it half of its 11-unit steps. For three lines in a box 60 high
    // at y 0, the positions are 22.5, 33.5 and 44.5.
    const double y = box.y + box.h / 2 + 3.5 - 5.5 * (m - 1) + 11 * static_cast<double>(k);
    LQ_TRY(push_diagram_text(format, page, element_id, lines[k], box.x + box.w / 2, y, 9, role));
  }
  return ok_status();
}

namespace {

// A text annotation's bracket: the length of its arms and the gap between the bracket and
// the text, in DI units, as modelling tools draw them; its lines are 11 points apart.
constexpr double kAnnotationArm = 10;
constexpr double kAnnotationPadding = 5;
constexpr double kAnnotationLineGap = 11;

// The lines of an annotation's text: a line per line of the text (a blank one kept as a
// gap), each wrapped at words to the width.
std::vector<std::string> annotation_lines(std::string_view text, double width) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::vector<std::string> wrapped = wrap_all_words(line, width);
    // A blank line wraps to nothing, so an empty string holds its place. It draws no node but
    // still advances the line index in paint_text_annotation.
    if (wrapped.empty()) wrapped.emplace_back();
    for (auto& piece : wrapped) lines.push_back(std::move(piece));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  // The gaps at the end draw nothing.
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace

// The box is already in page units, and the scale must come from the same fit, because the arm and
// the padding are still in DI units.
Status paint_text_annotation(const ProcessFormat& format, Page& page, const PageBox& box, double scale,
                             const Annotation& note) {
  // Keeps the arms inside a narrow box: at scale 0.5 the arm is 5, but in a box 3 wide it is 3.
  const double arm = std::min(kAnnotationArm * scale, box.w);
  PathNode bracket;
  bracket.id = note.id;
  put_command(bracket.d, 'M');
  put_point(bracket.d, box.x + arm, box.y);
  put_command(bracket.d, 'L');
  put_point(bracket.d, box.x, box.y);
  put_command(bracket.d, 'L');
  put_point(bracket.d, box.x, box.y + box.h);
  put_command(bracket.d, 'L');
  put_point(bracket.d, box.x + arm, box.y + box.h);
  bracket.fill = PaintNone{};
  bracket.stroke = diagram_stroke("#64748B", 1.4);
  bracket.meta = diagram_node_meta(format, note.element_id, note.kind);
  LQ_TRY(push_diagram_node(format, page, std::move(bracket)));

  const double pad = kAnnotationPadding * scale;
  // A box narrower than its padding would give a negative width; at 0 the wrapping still allows
  // its minimum of 6 characters.
  const auto lines = annotation_lines(note.text, std::max(box.w - 2 * pad, 0.0));
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // The padding scales but the line gap does not, matching the fixed font size. At scale 0.5 the
    // lines sit 10.5, 21.5 and 32.5 below the box top. The box height does not limit their number.
    const double y = box.y + pad + 8 + kAnnotationLineGap * static_cast<double>(k);
    LQ_TRY(push_diagram_text(format, page, note.element_id, lines[k], box.x + pad, y, 9, note.text_role,
                             TextAnchor::Start));
  }
  return ok_status();
}

// The node is returned, not pushed, so the caller chooses its place in the drawing order and must
// pass it through push_diagram_node for the cap to apply.
PathNode association_line(const ProcessFormat& format, std::string id, std::string_view element_id,
                          const std::vector<DiPoint>& points) {
  PathNode line;
  line.id = std::move(id);
  line.d = waypoint_path(points);
  line.fill = PaintNone{};
  line.stroke = diagram_stroke("#64748B", 1.2);
  // Round caps add half the stroke width at each end, so a 0.5 dash at width 1.2 shows as a dot
  // 1.7 long with gaps of 2.8.
  line.stroke.dash_array = {0.5, 4};
  line.meta = diagram_node_meta(format, element_id, std::string(format.word) + ":association");
  return line;
}

// Keeps the order of first appearance. The scan is linear, which suits short lists;
// merge_page_warnings uses a set instead.
void push_unique_warning(std::vector<std::string>& list, std::string_view text) {
  if (std::find(list.begin(), list.end(), text) == list.end()) list.emplace_back(text);
}

void merge_page_warnings(Page& page, const std::vector<std::string>& page_warnings, std::vector<std::string>& all) {
  // An index of the converter's list keeps many distinct warnings from costing a scan each.
  std::unordered_set<std::string_view> seen(all.begin(), all.end());
  // The set holds views into the converter's list, and growing that list could move its strings
  // and leave the views dangling. New warnings are therefore collected here and appended once the
  // set is no longer consulted.
  std::vector<std::string> added;
  for (const auto& warning : page_warnings) {
    if (seen.insert(warning).second) added.push_back(warning);
    // The page gets each of its warnings, even those the converter's list already holds from an
    // earlier page.
    add_warning(page, warning);
  }
  for (auto& warning : added) all.push_back(std::move(warning));
}

}  // namespace lq::process
