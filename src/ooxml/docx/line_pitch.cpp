// Line heights and advances at the faces' own metrics: a single-spaced line is as tall as
// its face sets it (ascent, descent and line gap), "auto" spacing a multiple of that, and
// "exact" and "atLeast" heights in points; characters advance by the face's widths.

#include <algorithm>

#include "base/text_utf8.hpp"
#include "fonts/face_advance.hpp"
#include "fonts/face_line_height.hpp"
#include "fonts/named_face_advance.hpp"
#include "ooxml/docx/internal.hpp"

namespace lq::docx {

namespace {

// The first family of a font list, without quotes.
std::string_view first_family(std::string_view list) {
  std::string_view first = trim_unicode_white_space(list.substr(0, list.find(',')));
  if (first.size() >= 2 && (first.front() == '\'' || first.front() == '"') && first.back() == first.front()) {
    first = first.substr(1, first.size() - 2);
  }
  return first;
}

struct Extent {
  double ascent = 0;
  double descent = 0;
};

Extent face_extent(std::string_view family, double size) {
  const fonts::FaceLineMetrics metrics = fonts::face_line_metrics(first_family(family));
  // The line gap sits above the text, as word processors place it.
  return {(metrics.ascent + metrics.line_gap) * size, metrics.descent * size};
}

}  // namespace

fonts::FamilyWidths docx_run_widths(const TextRun& run) {
  return fonts::family_widths(first_family(run.font_family), run.bold, run.italic);
}

double docx_char_advance(const TextRun& run, char32_t c) { return docx_run_widths(run).advance(c) * run.font_size; }

LinePitch docx_line_pitch(const DocxLine& line, const StyleProps& props) {
  Extent extent;
  bool any = false;
  for (const TextRun& segment : line.segments) {
    if (segment.text.empty()) continue;
    const Extent run = face_extent(segment.font_family, segment.font_size);
    extent.ascent = std::max(extent.ascent, run.ascent);
    extent.descent = std::max(extent.descent, run.descent);
    any = true;
  }
  if (!any) {
    extent = face_extent(line.segments.empty() ? props.font_family.value_or(std::string(kDefaultFontList))
                                               : line.segments.front().font_family,
                         line.segments.empty() ? props.font_size.value_or(11) : line.segments.front().font_size);
  }
  const double natural = extent.ascent + extent.descent;
  const LineRule rule = props.line_spacing ? props.line_rule.value_or(LineRule::Auto) : LineRule::Auto;
  const double value = props.line_spacing.value_or(1);
  if (rule == LineRule::Exact) return {value, 0.8 * value};
  if (rule == LineRule::AtLeast) {
    const double height = std::max(value, natural);
    return {height, height - extent.descent};
  }
  // Wider spacing adds room below the text; narrower spacing takes it from both sides.
  if (value >= 1) return {natural * value, extent.ascent};
  return {natural * value, extent.ascent * value};
}

}  // namespace lq::docx
