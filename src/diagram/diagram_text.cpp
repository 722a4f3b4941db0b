/*
 * Small helpers that the diagram code shares: number and point output, text cleaning, bounded
 * reading of UTF-8 input, and building of stroke, path and text nodes. They keep no state; the
 * append functions add to the caller's string, and the builders return finished values that own
 * their strings.
 */
#include <charconv>
#include <cmath>
#include <utility>

#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "core/read_input.hpp"
#include "diagram/internal.hpp"

namespace lq::diagram {

void append_fixed(std::string& out, double value, int decimals) {
  // A negative value that rounds to zero keeps no sign.
  append_fixed_number(out, value, {static_cast<unsigned>(decimals), false, NegativeZero::kDrop, NonFiniteText::kZero});
}

// Writes no separator before or after the pair, so the caller puts one between points.
void append_point(std::string& out, double x, double y, int decimals) {
  append_fixed(out, x, decimals);
  out.push_back(',');
  append_fixed(out, y, decimals);
}

std::string_view trim(std::string_view text) { return trim_unicode_white_space(text); }

// Removes whole runs at both ends and leaves inner ones: ";;a;b;" gives "a;b". The result is a
// view into the argument and must not outlive it.
std::string_view strip_char(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

// The trim has to come first, since strip_char looks only at the very ends: "a; " would otherwise
// keep its semicolon.
std::string clean_node_text(std::string_view text) { return std::string(strip_char(strip_quotes(trim(text)), ';')); }

Result<std::string> read_diagram_text(const Path& path, const ConvertOptions& options, std::string_view read_label,
                                      std::string_view utf8_label) {
  LQ_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes, read_input_bounded(path, options.max_input_bytes, read_label));
  std::string text(bytes.begin(), bytes.end());
  // The whole text is checked once here, so a caller never receives text that failed the check.
  if (auto fault = utf8_error_text(text)) {
    return ConvertError::invalid(std::string(utf8_label) + " is not valid UTF-8: " + *fault);
  }
  return text;
}

Stroke solid_stroke(std::string_view color, double width, LineCap cap, LineJoin join) {
  Stroke stroke;
  stroke.paint = PaintSolid{std::string(color), 1};
  stroke.width = width;
  stroke.line_cap = cap;
  stroke.line_join = join;
  stroke.miter_limit = 0;
  return stroke;
}

PathNode path_node(std::string d, Paint fill, Stroke stroke) {
  PathNode node;
  node.d = std::move(d);
  node.fill_rule.clear();
  node.fill = std::move(fill);
  node.stroke = std::move(stroke);
  return node;
}

// The node gets a single run, so one call gives the whole text one font, size, weight and colour.
TextNode text_node(double x, double y, TextAnchor anchor, std::string text, std::string_view family, double size,
                   bool bold, std::string_view color) {
  TextNode node;
  node.x = x;
  node.y = y;
  node.anchor = anchor;
  node.stroke.miter_limit = 0;
  TextRun run;
  run.text = std::move(text);
  run.font_family = std::string(family);
  run.font_size = size;
  run.bold = bold;
  run.fill = PaintSolid{std::string(color), 1};
  node.runs.push_back(std::move(run));
  return node;
}

}  // namespace lq::diagram
