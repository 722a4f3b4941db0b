// Headers and footers: the first-page, even or default part of the current section, drawn
// as lines of text above and below the body area, pictures at the left margin and simple
// grid tables. Nothing here moves the body content.

#include <cmath>

#include "codec/jpeg/picture_orientation.hpp"
#include "ooxml/docx/internal.hpp"

namespace lq::docx {

namespace {

void draw_paragraph(DocxLayout& layout, const DocxParagraph& paragraph, std::string_view label, double available,
                    double& y) {
  for (const DocxTextBox& box : paragraph.text_boxes) {
    // Never fails: a box of a header or footer does not start a page.
    (void)draw_docx_text_box(layout, box, y, false);
  }
  const std::vector<TextRun> runs = substitute_page_number(paragraph.runs, layout.page.number);
  const ParaAlign align = paragraph.props.alignment.value_or(ParaAlign::Left);
  double x = layout.margin_left;
  TextAnchor anchor = TextAnchor::Start;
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
  const std::string prefix = "docx-" + std::string(label) + "-" + page + "-";
  for (DocxLine& line : break_docx_lines(runs, available)) {
    const double h = line_font_size(line, 10);
    y += h;
    TextNode node = docx_text_node(prefix + std::to_string(++layout.next_node_id), x, y, std::move(line.segments),
                                   anchor, std::string(label), "repeating-story");
    push_docx_line(layout.page.nodes, std::move(node), tabs);
    y += 0.15 * h;
  }
  for (const DocxChart& chart : paragraph.charts) {
    const double x = chart.anchored && chart.relative_from_h == "page" ? chart.offset_x
                                                                       : layout.margin_left + chart.offset_x;
    draw_docx_chart(layout, chart, x, chart.anchored && chart.relative_from_v == "page" ? chart.offset_y : y);
    if (!chart.anchored) y += chart.height;
  }
  for (const DocxImage& image : paragraph.images) {
    const double width = std::isnan(image.width) ? available : std::min(available, image.width);
    const std::string id = "docx-" + std::string(label) + "-image-" + page + "-";
    // A floating logo sits where its anchor says; an inline picture at the margin.
    const auto [x, top] = image.anchored ? anchored_position(layout, image.relative_from_h, image.relative_from_v,
                                                             image.offset_x, image.offset_y, y)
                                         : std::pair(layout.margin_left, y);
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
    orient_image_node(node, image.orientation);
    layout.page.nodes.emplace_back(std::move(node));
  }
}

void draw_table(DocxLayout& layout, const DocxTable& table, std::string_view label, double available, double& y) {
  const std::vector<double> widths = docx_column_widths(table, available);
  if (widths.empty()) return;
  const std::vector<std::vector<CellPlace>> places = place_docx_cells(table, widths, layout.margin_left);
  std::vector<double> heights = docx_row_heights(places, table);
  for (double& height : heights) height = std::max(height, 16.0);
  for (std::size_t r = 0; r < places.size(); ++r) {
    for (const CellPlace& place : places[r]) {
      if (place.continues) continue;
      const DocxTableCell& cell = *place.cell;
      double height = 0;
      for (std::size_t i = r; i < std::min(places.size(), r + place.rows); ++i) height += heights[i];
      const double bottom = y + height;
      const double x = place.x;
      const double w = place.width;
      PathNode rect;
      rect.id = layout.next_id("docx-story-table-cell-");
      rect.d = docx_rect_path(x, y, x + w, bottom);
      if (cell.fill) rect.fill = solid_paint(*cell.fill, 1);
      rect.stroke = solid_stroke("#808080", 0.5);
      rect.meta.kind = std::string(label) + "-table-cell";
      rect.meta.source_id = "R" + std::to_string(r + 1) + "C" + std::to_string(place.column + 1);
      rect.meta.semantic_role = "repeating-story-cell";
      layout.page.nodes.emplace_back(std::move(rect));
      const double text_width = std::max(w - 4, 6.0);
      // Lines first, so that the cell's vertical alignment can place them.
      struct StoryLine {
        DocxLine line;
        ParaAlign align;
        const std::vector<TabStop>* tabs;
      };
      std::vector<StoryLine> lines;
      double content = 0;
      for (const DocxParagraph& paragraph : cell.paragraphs) {
        const std::vector<TextRun> runs = substitute_page_number(paragraph.runs, layout.page.number);
        for (DocxLine& line : break_docx_lines(runs, text_width)) {
          content += line_font_size(line, 9) + 1;
          lines.push_back({std::move(line), paragraph.props.alignment.value_or(ParaAlign::Left), &paragraph.props.tabs});
        }
      }
      double ty = y + 2;
      const double room = height - 4 - content;
      const CellVAlign v_align = cell.v_align.value_or(CellVAlign::Top);
      if (room > 0 && v_align == CellVAlign::Center) ty += room / 2;
      if (room > 0 && v_align == CellVAlign::Bottom) ty += room;
      for (StoryLine& entry : lines) {
        const double h = line_font_size(entry.line, 9);
        ty += h;
        if (ty > bottom - 1) break;
        const auto [tx, anchor] = aligned_line_start(entry.align, x + 2, x + w - 2);
        push_docx_line(layout.page.nodes,
                       docx_text_node(layout.next_id("docx-story-table-text-"), tx, ty, std::move(entry.line.segments),
                                      anchor, std::string(label) + "-table-text", "repeating-story-cell"),
                       DocxTabContext{x + 2, x + w - 2, entry.tabs, layout.default_tab_stop});
        ty += 1;
      }
    }
    y += heights[r];
  }
}

const std::vector<DocxBlock>* find_blocks(const DocxLayout& layout, const std::optional<std::string>& id) {
  if (!id) return nullptr;
  const auto found = layout.header_footer_blocks.find(*id);
  return found == layout.header_footer_blocks.end() ? nullptr : &found->second;
}

}  // namespace

void draw_header_footer_blocks(DocxLayout& layout, const std::vector<DocxBlock>& blocks, bool footer) {
  if (blocks.empty()) return;
  const double available = std::max(layout.page_width - layout.margin_left - layout.margin_right, 12.0);
  double y = footer ? layout.page_height - layout.margin_bottom + 10 : 10;
  const std::string_view label = footer ? "footer" : "header";
  for (const DocxBlock& block : blocks) {
    if (const auto* paragraph = std::get_if<DocxParagraph>(&block)) {
      draw_paragraph(layout, *paragraph, label, available, y);
    } else {
      draw_table(layout, std::get<DocxTable>(block), label, available, y);
    }
  }
}

Status draw_headers_footers(DocxLayout& layout) {
  const DocxSectionRefs& refs = layout.section_refs;
  const std::uint64_t p = layout.page.number;
  const std::optional<std::string>* header;
  const std::optional<std::string>* footer;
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
