// Body paragraphs: page break before, spacing, text boxes and pictures, the list label, and
// one text node per line, moving to the next column or page when a line does not fit.

#include <algorithm>

#include "ooxml/docx/internal.hpp"

namespace lq::docx {

namespace {

// The runs split at every page-break and column-break marker; a paragraph without one is one
// segment. `column_breaks[k]` tells whether segment k + 1 follows a column break.
std::vector<std::vector<TextRun>> split_at_breaks(const std::vector<TextRun>& runs, std::vector<bool>& column_breaks) {
  std::vector<std::vector<TextRun>> segments(1);
  for (const TextRun& run : runs) {
    std::string_view text = run.text;
    for (;;) {
      const auto page_at = text.find(kBreakMarker);
      const auto column_at = text.find(kColumnMarker);
      const bool column = column_at < page_at;
      const auto at = std::min(page_at, column_at);
      const std::string_view piece = text.substr(0, at);
      if (!piece.empty()) {
        TextRun copy = run;
        copy.text = std::string(piece);
        segments.back().push_back(std::move(copy));
      }
      if (at == std::string_view::npos) break;
      segments.emplace_back();
      column_breaks.push_back(column);
      text.remove_prefix(at + (column ? kColumnMarker.size() : kBreakMarker.size()));
    }
  }
  return segments;
}

}  // namespace

namespace {

bool has_text(const std::vector<TextRun>& runs);

}  // namespace

bool docx_object_only(const DocxParagraph& paragraph) {
  const auto inline_object = [](const auto& object) { return !object.anchored; };
  const bool objects = std::any_of(paragraph.images.begin(), paragraph.images.end(), inline_object) ||
                       std::any_of(paragraph.charts.begin(), paragraph.charts.end(), inline_object) ||
                       std::any_of(paragraph.text_boxes.begin(), paragraph.text_boxes.end(), inline_object);
  return objects && !has_text(paragraph.runs) && paragraph.num_id.empty();
}

namespace {

bool has_inline_objects(const DocxParagraph& paragraph) {
  const auto inline_object = [](const auto& object) { return !object.anchored; };
  return std::any_of(paragraph.images.begin(), paragraph.images.end(), inline_object) ||
         std::any_of(paragraph.charts.begin(), paragraph.charts.end(), inline_object) ||
         std::any_of(paragraph.text_boxes.begin(), paragraph.text_boxes.end(), inline_object);
}

bool has_text(const std::vector<TextRun>& runs) {
  return std::any_of(runs.begin(), runs.end(), [](const TextRun& run) { return !run.text.empty(); });
}

// Where the lines of a paragraph go: its column, alignment and tab stops.
struct ParagraphFrame {
  double x_left = 0;
  double line_width = 0;
  ParaAlign align = ParaAlign::Left;
  TextAnchor anchor = TextAnchor::Start;
  DocxTabContext tabs;
};

// The frame's edges in the column being filled.
void fit_frame(const DocxLayout& layout, const StyleProps& props, ParagraphFrame& frame) {
  frame.x_left = layout.margin_left + props.indent_left.value_or(0);
  const double right_inset = layout.margin_right + props.indent_right.value_or(0);
  frame.line_width = std::max(12.0, layout.page_width - frame.x_left - right_inset);
  frame.tabs.left = layout.margin_left;
  frame.tabs.right = layout.page_width - layout.margin_right - props.indent_right.value_or(0);
}

// Moves on to the next column (or page), the frame with it.
Status next_column(DocxLayout& layout, const StyleProps& props, ParagraphFrame& frame) {
  LQ_TRY(next_docx_column(layout));
  fit_frame(layout, props, frame);
  return ok_status();
}

Status place_line(DocxLayout& layout, const DocxParagraph& paragraph, ParagraphFrame& frame, DocxLine& line,
                  std::size_t line_index) {
  const StyleProps& props = paragraph.props;
  const LinePitch pitch = docx_line_pitch(line, props);
  if (needs_new_page(layout, layout.cursor_y, pitch.height)) LQ_TRY(next_column(layout, props, frame));
  if (line.segments.empty()) {
    layout.cursor_y += pitch.height;
    return ok_status();
  }
  double offset = 0;
  if (frame.align == ParaAlign::Center) {
    offset = frame.line_width / 2;
  } else if (frame.align == ParaAlign::Right) {
    offset = frame.line_width;
  } else if (props.indent_first_line && line_index == 0) {
    offset = *props.indent_first_line;
  }
  push_docx_line(layout.page.nodes,
                 docx_text_node(layout.next_id("docx-text-"), frame.x_left + offset, layout.cursor_y + pitch.ascent,
                                std::move(line.segments), frame.anchor, "text", "paragraph"),
                 frame.tabs);
  ++layout.body_nodes;
  layout.cursor_y += pitch.height;
  return ok_status();
}

}  // namespace

Status layout_docx_paragraph(DocxLayout& layout, const DocxParagraph& paragraph) {
  const StyleProps& props = paragraph.props;
  if (paragraph.page_break_before && layout.body_nodes > 0) {
    LQ_TRY(finish_docx_page(layout, true));
  }
  if (props.space_before && !paragraph.drop_space_before) {
    // Collapsing spacing adds only what the spacing before has over the spacing after above.
    const double before = *props.space_before;
    layout.cursor_y += layout.collapse_spacing ? std::max(before - layout.pending_space_after, 0.0) : before;
  }
  layout.pending_space_after = 0;
  ParagraphFrame frame;
  fit_frame(layout, props, frame);
  frame.align = props.alignment.value_or(ParaAlign::Left);
  frame.anchor = frame.align == ParaAlign::Center  ? TextAnchor::Middle
                 : frame.align == ParaAlign::Right ? TextAnchor::End
                                                   : TextAnchor::Start;

  LQ_TRY(layout_docx_objects(layout, paragraph, frame.x_left, frame.line_width));
  // A hanging indent is a tab stop of its own: a list label's tab reaches the text's indent.
  std::vector<TabStop> hanging_tabs;
  const std::vector<TabStop>* tab_stops = &props.tabs;
  if (props.indent_first_line && *props.indent_first_line < 0 && props.indent_left && *props.indent_left > 0) {
    hanging_tabs = props.tabs;
    merge_tab_stops(hanging_tabs, {TabStop{*props.indent_left, TabAlign::Left, 0}});
    tab_stops = &hanging_tabs;
  }
  frame.tabs.stops = tab_stops;
  frame.tabs.default_stop = layout.default_tab_stop;
  fit_frame(layout, props, frame);

  std::vector<bool> column_breaks;
  const std::vector<std::vector<TextRun>> segments = split_at_breaks(docx_label_runs(layout, paragraph), column_breaks);
  // An empty paragraph is one empty line of its font, unless a picture or box in the flow
  // fills it.
  const bool objects = has_inline_objects(paragraph);
  std::size_t line_index = 0;
  for (std::size_t s = 0; s < segments.size(); ++s) {
    const bool last = s + 1 == segments.size();
    if (has_text(segments[s]) || (last && !(objects && segments.size() == 1))) {
      // The first line of the paragraph starts at its first-line indent (left-aligned lines).
      const double first = frame.align == ParaAlign::Left && line_index == 0
                               ? std::max(frame.line_width - props.indent_first_line.value_or(0), 12.0)
                               : frame.line_width;
      std::vector<DocxLine> lines = break_docx_lines(expand_note_marks(layout, segments[s]), frame.line_width, first);
      for (DocxLine& line : lines) {
        LQ_TRY(place_line(layout, paragraph, frame, line, line_index++));
      }
    }
    if (!last) {
      if (column_breaks[s]) {
        LQ_TRY(next_column(layout, props, frame));
      } else {
        LQ_TRY(finish_docx_page(layout, true));
        fit_frame(layout, props, frame);
      }
    }
  }
  if (!paragraph.drop_space_after) {
    layout.cursor_y += props.space_after.value_or(0);
    layout.pending_space_after = props.space_after.value_or(0);
  }
  return ok_status();
}

}  // namespace lq::docx
