// Body paragraphs: page break before, spacing, text boxes and pictures, the list label, and
// one text node per line, moving to a new page when a line does not fit.

#include "ooxml/docx/internal.hpp"

namespace lq::docx {

namespace {

// The runs split at every page-break marker; a paragraph without one is one segment.
std::vector<std::vector<TextRun>> split_at_breaks(const std::vector<TextRun>& runs) {
  std::vector<std::vector<TextRun>> segments(1);
  for (const TextRun& run : runs) {
    std::string_view text = run.text;
    for (;;) {
      const auto at = text.find(kBreakMarker);
      const std::string_view piece = text.substr(0, at);
      if (!piece.empty()) {
        TextRun copy = run;
        copy.text = std::string(piece);
        segments.back().push_back(std::move(copy));
      }
      if (at == std::string_view::npos) break;
      segments.emplace_back();
      text.remove_prefix(at + kBreakMarker.size());
    }
  }
  return segments;
}

}  // namespace

Status layout_docx_paragraph(DocxLayout& layout, const DocxParagraph& paragraph) {
  const StyleProps& props = paragraph.props;
  if (paragraph.page_break_before && layout.body_nodes > 0) {
    LQ_TRY(finish_docx_page(layout, true));
  }
  if (props.space_before) layout.cursor_y += *props.space_before;
  const double x_left = layout.margin_left + props.indent_left.value_or(0);
  const double right_inset = layout.margin_right + props.indent_right.value_or(0);
  const double line_width = std::max(12.0, layout.page_width - x_left - right_inset);
  const double factor = props.line_spacing.value_or(1.2);
  const ParaAlign align = props.alignment.value_or(ParaAlign::Left);
  const TextAnchor anchor = align == ParaAlign::Center  ? TextAnchor::Middle
                            : align == ParaAlign::Right ? TextAnchor::End
                                                        : TextAnchor::Start;

  LQ_TRY(layout_docx_objects(layout, paragraph, x_left, line_width));
  const DocxTabContext tabs{layout.margin_left, layout.page_width - layout.margin_right - props.indent_right.value_or(0),
                            &props.tabs, layout.default_tab_stop};

  const std::vector<std::vector<TextRun>> segments = split_at_breaks(docx_label_runs(layout, paragraph));
  std::size_t line_index = 0;
  for (std::size_t s = 0; s < segments.size(); ++s) {
    std::vector<DocxLine> lines = break_docx_lines(expand_note_marks(layout, segments[s]), line_width);
    for (DocxLine& line : lines) {
      if (line.segments.empty()) continue;
      const double size = line_font_size(line, 11);
      const double height = size * factor;
      if (needs_new_page(layout, layout.cursor_y, height)) LQ_TRY(finish_docx_page(layout, true));
      layout.cursor_y += size;
      double offset = 0;
      if (align == ParaAlign::Center) {
        offset = line_width / 2;
      } else if (align == ParaAlign::Right) {
        offset = line_width;
      } else if (props.indent_first_line && line_index == 0) {
        offset = *props.indent_first_line;
      }
      push_docx_line(layout.page.nodes,
                     docx_text_node(layout.next_id("docx-text-"), x_left + offset, layout.cursor_y,
                                    std::move(line.segments), anchor, "text", "paragraph"),
                     tabs);
      ++layout.body_nodes;
      layout.cursor_y += height - size;
      ++line_index;
    }
    if (s + 1 < segments.size()) LQ_TRY(finish_docx_page(layout, true));
  }
  layout.cursor_y += props.space_after.value_or(8);
  return ok_status();
}

}  // namespace lq::docx
