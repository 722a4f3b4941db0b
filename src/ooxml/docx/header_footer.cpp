// Headers and footers: the first-page, even or default part of the current section, drawn
// as lines of text above and below the body area, pictures at the left margin and simple
// grid tables. Nothing here moves the body content.

#include <algorithm>
#include <cmath>

#include "codec/jpeg/picture_orientation.hpp"
#include "ooxml/docx/internal.hpp"

namespace lq::docx {

namespace {

// `y` is the flow position, taken in and handed back: spacing, lines, inline boxes and inline
// charts move it down, so the next block starts below them. Boxes come first, and the text starts
// under an inline one.
void draw_paragraph(DocxLayout& layout, const DocxParagraph& paragraph, std::string_view label, double available,
                    double& y) {
  for (const DocxTextBox& box : paragraph.text_boxes) {
    // Never fails: a box of a header or footer does not start a page.
    (void)draw_docx_text_box(layout, box, y, false);
  }
  // The page number goes in before the lines are broken, because its digits count towards the
  // width: "9" and "100" may break differently.
  const std::vector<TextRun> runs = substitute_page_number(paragraph.runs, layout);
  const ParaAlign align = paragraph.props.alignment.value_or(ParaAlign::Left);
  double x = layout.margin_left;
  TextAnchor anchor = TextAnchor::Start;
  // Position and anchor change together. On a page 612 wide with a right margin of 72, centred
  // text is anchored by its middle at 306, the centre of the page and not of the margins, and
  // right-aligned text by its end at 540.
  if (align == ParaAlign::Center) {
    x = layout.page_width * 0.5;
    anchor = TextAnchor::Middle;
  } else if (align == ParaAlign::Right) {
    x = layout.page_width - layout.margin_right;
    anchor = TextAnchor::End;
  }
  const DocxTabContext tabs{layout.margin_left, layout.page_width - layout.margin_right, &paragraph.props.tabs,
                            layout.default_tab_stop};
  const std::string page = std::to_string(layout.page.number);
  // On page 3 a header line gets an id such as "docx-header-3-17", the last number coming from the
  // layout's running counter.
  const std::string prefix = "docx-" + std::string(label) + "-" + page + "-";
  y += paragraph.props.space_before.value_or(0);
  std::vector<DocxLine> lines;
  // A paragraph of objects alone keeps an empty line list, so it takes no line height, though its
  // spacing before and after still applies.
  if (!docx_object_only(paragraph)) lines = break_docx_lines(runs, available);
  for (DocxLine& line : lines) {
    // The pitch must be measured before the segments are moved into the node below. A line without
    // segments draws nothing but still takes its height.
    const LinePitch pitch = docx_line_pitch(line, paragraph.props);
    if (!line.segments.empty()) {
      TextNode node = docx_text_node(prefix + std::to_string(++layout.next_node_id), x, y + pitch.ascent,
                                     std::move(line.segments), anchor, std::string(label), "repeating-story");
      push_docx_line(layout.page.nodes, std::move(node), tabs);
    }
    y += pitch.height;
  }
  y += paragraph.props.space_after.value_or(0);
  for (const DocxChart& chart : paragraph.charts) {
    // Only a chart anchored to the page counts its offset from the page edge; any other starts
    // from the left margin. An anchored chart leaves `y` alone, so the text after it is not pushed
    // down.
    const double x = chart.anchored && chart.relative_from_h == "page" ? chart.offset_x
                                                                       : layout.margin_left + chart.offset_x;
    draw_docx_chart(layout, chart, x, chart.anchored && chart.relative_from_v == "page" ? chart.offset_y : y);
    if (!chart.anchored) y += chart.height;
  }
  for (const DocxImage& image : paragraph.images) {
    // A width that is not a number takes the whole available width, and a wider picture is cut
    // back to it: 600 becomes 468 where 468 is available.
    const double width = std::isnan(image.width) ? available : std::min(available, image.width);
    const std::string id = "docx-" + std::string(label) + "-image-" + page + "-";
    // A floating logo sits where its anchor says; an inline picture at the margin.
    const auto [x, top] = image.anchored ? anchored_position(layout, image.relative_from_h, image.relative_from_v,
                                                             image.offset_x, image.offset_y, y)
                                         : std::pair(layout.margin_left, y);
    // A picture the budget refuses still shows its place, as a placeholder with the same position
    // and size.
    if (!take_image_budget(layout, image)) {
      layout.page.nodes.emplace_back(image_placeholder(layout, x, top, width, image.height));
      continue;
    }
    ImageNode node;
    node.id = id + std::to_string(++layout.next_node_id);
    node.href = *image.data_uri;
    node.x = x;
    node.y = top;
    node.width = width;
    node.height = image.height;
    node.meta.kind = std::string(label) + "-image";
    node.meta.alt_text = image.alt_text;
    // This comes after the box is set, since the orientation turns the picture within that box.
    orient_image_node(node, image.orientation);
    layout.page.nodes.emplace_back(std::move(node));
  }
}

// Widths give the cell places and these give the row heights. All heights are needed before the
// first cell is drawn, because a merged cell covers rows further down.
void draw_table(DocxLayout& layout, const DocxTable& table, std::string_view label, double available, double& y) {
  const std::vector<double> widths = docx_column_widths(table, available);
  // A table without columns draws nothing and leaves `y` where it was.
  if (widths.empty()) return;
  const std::vector<std::vector<CellPlace>> places =
      place_docx_cells(table, widths, docx_table_left(table, layout.margin_left));
  const std::vector<double> heights = docx_row_heights(places, table);
  // The Story runs put the page number into the cell text, and the last flag keeps these cells
  // from counting as body content.
  const CellNodeStyle style{"docx-story-table-cell-",
                            std::string(label) + "-table-cell",
                            "repeating-story-cell",
                            "docx-story-table-text-",
                            std::string(label) + "-table-text",
                            CellRuns::Story,
                            false};
  for (std::size_t r = 0; r < places.size(); ++r) {
    for (const CellPlace& place : places[r]) {
      // A cell that continues a vertical merge was already drawn with the merge's first cell.
      if (place.continues) continue;
      double height = 0;
      const std::size_t end = std::min(places.size(), r + place.rows);
      // With row heights 20, 15 and 30, a cell in the first row that covers two rows is 35 tall,
      // while `y` then moves on by 20 only. `end` is held to the table's last row, and reaching it
      // tells draw_docx_cell that the box ends the table.
      for (std::size_t i = r; i < end; ++i) height += heights[i];
      draw_docx_cell(layout, table, place, r, end == places.size(), y, height, true, style);
    }
    y += heights[r];
  }
  // The bottom border's width is added so that the next block starts below the line.
  y += docx_table_bottom_border(table);
}

// Null stands both for a slot the section leaves empty and for an id whose part was not loaded.
// Otherwise the pointer borrows from the map that the layout refers to.
const std::vector<DocxBlock>* find_blocks(const DocxLayout& layout, const std::optional<std::string>& id) {
  if (!id) return nullptr;
  const auto found = layout.header_footer_blocks.find(*id);
  return found == layout.header_footer_blocks.end() ? nullptr : &found->second;
}

}  // namespace

namespace {

// Draws the blocks from `top` down; the bottom of the last one.
double draw_blocks_from(DocxLayout& layout, const std::vector<DocxBlock>& blocks, bool footer, double top) {
  // The floor keeps the width positive when the margins take up the page: 612 less 310 on each
  // side would be -8, and becomes 12.
  const double available = std::max(layout.page_width - layout.margin_left - layout.margin_right, 12.0);
  double y = top;
  const std::string_view label = footer ? "footer" : "header";
  for (const DocxBlock& block : blocks) {
    if (const auto* paragraph = std::get_if<DocxParagraph>(&block)) {
      draw_paragraph(layout, *paragraph, label, available, y);
    } else {
      draw_table(layout, std::get<DocxTable>(block), label, available, y);
    }
  }
  return y;
}

}  // namespace

// The header starts at the header distance below the page top, pushing the body down when
// it reaches past the top margin; the footer ends at the footer distance above the page
// bottom, so it is laid out once to find its height and then drawn in its place.
void draw_header_footer_blocks(DocxLayout& layout, const std::vector<DocxBlock>& blocks, bool footer) {
  if (blocks.empty()) return;
  if (!footer) {
    const double bottom = draw_blocks_from(layout, blocks, false, layout.header_distance);
    // The cursor moves only while the page has no body content, and never upwards: a header ending
    // at 90 moves a cursor at 72 to 90, one ending at 60 leaves it.
    if (layout.body_nodes == 0) layout.cursor_y = std::max(layout.cursor_y, bottom);
    return;
  }
  // The measuring pass draws for real, so what it adds is noted here and undone afterwards.
  // Otherwise the footer would appear twice and its pictures and charts would be charged twice to
  // the budgets. Positions are kept as counts because iterators would not survive the vectors
  // growing.
  const std::size_t nodes = layout.page.nodes.size();
  const std::size_t clips = layout.page.clips.size();
  const std::uint64_t next_id = layout.next_node_id;
  const std::uint64_t page_images = layout.page_image_bytes;
  const std::uint64_t document_images = layout.document_image_bytes;
  const std::uint64_t charts = layout.document_chart_nodes;
  // Starting from 0 makes the returned bottom equal to the footer's height.
  const double height = draw_blocks_from(layout, blocks, true, 0);
  layout.page.nodes.erase(layout.page.nodes.begin() + static_cast<std::ptrdiff_t>(nodes), layout.page.nodes.end());
  layout.page.clips.erase(layout.page.clips.begin() + static_cast<std::ptrdiff_t>(clips), layout.page.clips.end());
  layout.next_node_id = next_id;
  layout.page_image_bytes = page_images;
  layout.document_image_bytes = document_images;
  layout.document_chart_nodes = charts;
  // On a page 792 high with a footer distance of 36, a footer 50 tall starts at 706.
  const double top = layout.page_height - layout.footer_distance - height;
  layout.footer_top = top;
  draw_blocks_from(layout, blocks, true, top);
}

Status draw_headers_footers(DocxLayout& layout) {
  // While this lives, the page's side margins replace those of the current text column; they come
  // back on return.
  const DocxPageMargins page_margins(layout);
  // This value stands for no footer, and setting it on each page stops an earlier page's footer
  // top from carrying over.
  layout.footer_top = 1e300;
  const DocxSectionRefs& refs = layout.section_refs;
  const std::uint64_t p = layout.page.number;
  const std::optional<std::string>* header;
  const std::optional<std::string>* footer;
  // The title page test comes before the odd and even one, so a section opening on page 4 still
  // shows its first-page parts. Header and footer fall back to the default separately when the
  // special one is not named.
  if (p == layout.section_first_page && refs.title_page) {
    header = refs.header_first ? &refs.header_first : &refs.header_default;
    footer = refs.footer_first ? &refs.footer_first : &refs.footer_default;
  } else if (p % 2 == 1) {
    header = &refs.header_default;
    footer = &refs.footer_default;
  } else {
    header = refs.header_even ? &refs.header_even : &refs.header_default;
    footer = refs.footer_even ? &refs.footer_even : &refs.footer_default;
  }
  if (const auto* blocks = find_blocks(layout, *header)) draw_header_footer_blocks(layout, *blocks, false);
  if (const auto* blocks = find_blocks(layout, *footer)) draw_header_footer_blocks(layout, *blocks, true);
  return ok_status();
}

}  // namespace lq::docx
