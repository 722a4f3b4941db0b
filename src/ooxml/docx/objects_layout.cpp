// Text boxes and pictures of a body paragraph: inline ones in the flow, anchored ones at
// their offsets from the page, the margins or the paragraph, overlapping the text.

#include <cmath>

#include "codec/jpeg/picture_orientation.hpp"
#include "ooxml/docx/internal.hpp"

namespace lq::docx {

namespace {

// An image node, or a placeholder when the picture's data would pass the budgets.
Node picture_node(DocxLayout& layout, const DocxImage& image, std::string_view prefix, std::string kind, double x,
                  double y, double width, double height, std::optional<std::string> clip) {
  if (!take_image_budget(layout, image)) {
    PathNode placeholder = image_placeholder(layout, x, y, width, height);
    placeholder.clip_id = std::move(clip);
    placeholder.meta.alt_text = image.alt_text;
    return placeholder;
  }
  ImageNode node;
  node.id = layout.next_id(prefix);
  node.href = *image.data_uri;
  node.x = x;
  node.y = y;
  node.width = width;
  node.height = height;
  node.clip_id = std::move(clip);
  node.meta.kind = std::move(kind);
  node.meta.alt_text = image.alt_text;
  orient_image_node(node, image.orientation);
  return node;
}

}  // namespace

std::pair<double, double> anchored_position(const DocxLayout& layout, std::string_view from_h, std::string_view from_v,
                                            double ox, double oy, double flow_y) {
  const double x = from_h == "page" ? ox : layout.margin_left + ox;
  double y;
  if (from_v == "page") {
    y = oy;
  } else if (from_v == "margin" || from_v == "topMargin" || from_v == "bottomMargin") {
    y = layout.margin_top + oy;
  } else {
    y = flow_y + oy;
  }
  return {x, y};
}

Status draw_docx_text_box(DocxLayout& layout, const DocxTextBox& box, double& flow_y, bool body) {
  if (body && !box.anchored && needs_new_page(layout, flow_y, box.height)) {
    LQ_TRY(finish_docx_page(layout, true));
    flow_y = layout.cursor_y;
  }
  double x0;
  double y0;
  if (box.anchored) {
    std::tie(x0, y0) = anchored_position(layout, box.relative_from_h, box.relative_from_v, box.x, box.y, flow_y);
  } else {
    x0 = layout.margin_left + box.x;
    y0 = flow_y + box.y;
  }
  const double w = std::max(box.width, 1.0);
  const double h = std::max(box.height, 1.0);
  ClipPath clip;
  clip.id = layout.next_id("docx-text-box-clip-");
  const std::string clip_id = clip.id;
  const std::size_t clip_index = layout.page.clips.size();
  layout.page.clips.push_back(std::move(clip));
  PathNode rect;
  rect.id = layout.next_id("docx-floating-text-box-");
  rect.d = docx_rect_path(x0, y0, x0 + w, y0 + h);
  rect.fill = box.fill;
  rect.stroke = box.stroke;
  rect.meta.kind = "floating-text-box";
  rect.meta.alt_text = box.alt_text;
  layout.page.nodes.emplace_back(std::move(rect));
  if (body) ++layout.body_nodes;
  double top = y0 + 4;
  const double inner = std::max(w - 8, 1.0);
  for (const DocxParagraph& paragraph : box.paragraphs) {
    for (const DocxImage& image : paragraph.images) {
      const double drawn_w = std::isnan(image.width) ? inner : std::min(image.width, inner);
      const double drawn_h = drawn_w / std::max(image.width, 1.0) * image.height;
      layout.page.nodes.push_back(picture_node(layout, image, "docx-text-box-image-", "text-box-image", x0 + 4, top,
                                               drawn_w, drawn_h, clip_id));
      top += drawn_h + 2;
    }
    const std::vector<TextRun> runs = expand_note_marks(layout, docx_label_runs(layout, paragraph));
    std::vector<DocxLine> lines = break_docx_lines(runs, std::max(w - 8, 6.0));
    const ParaAlign align = paragraph.props.alignment.value_or(ParaAlign::Left);
    for (DocxLine& line : lines) {
      const double size = line_font_size(line, 11);
      const double baseline = top + size;
      const auto [x, anchor] = aligned_line_start(align, x0 + 4, x0 + w - 4);
      TextNode node = docx_text_node(layout.next_id("docx-text-box-text-"), x, baseline, std::move(line.segments),
                                     anchor, "text-box-text", "text-box");
      node.clip_id = clip_id;
      push_docx_line(layout.page.nodes, std::move(node),
                     DocxTabContext{x0 + 4, x0 + w - 4, &paragraph.props.tabs, layout.default_tab_stop});
      top = baseline + 0.2 * size;
    }
  }
  const double bottom = std::min(layout.page_height, std::max(y0 + h, top + 2));
  layout.page.clips[clip_index].d = docx_rect_path(x0, y0, x0 + w, bottom);
  if (!box.anchored) flow_y += box.height + 4;
  return ok_status();
}

Status layout_docx_objects(DocxLayout& layout, const DocxParagraph& paragraph, double x_left, double line_width) {
  for (const DocxTextBox& box : paragraph.text_boxes) LQ_TRY(draw_docx_text_box(layout, box, layout.cursor_y, true));
  for (const DocxImage& image : paragraph.images) {
    if (!image.anchored && needs_new_page(layout, layout.cursor_y, image.height)) {
      LQ_TRY(finish_docx_page(layout, true));
    }
    const double drawn_w = std::isnan(image.width) ? line_width : std::min(image.width, line_width);
    const double drawn_h = drawn_w / std::max(image.width, 1.0) * image.height;
    double x = x_left;
    double y = layout.cursor_y;
    if (image.anchored) {
      std::tie(x, y) = anchored_position(layout, image.relative_from_h, image.relative_from_v, image.offset_x,
                                         image.offset_y, layout.cursor_y);
    }
    layout.page.nodes.push_back(picture_node(layout, image, "docx-image-", image.anchored ? "floating-image" : "image",
                                             x, y, drawn_w, drawn_h, std::nullopt));
    ++layout.body_nodes;
    if (!image.anchored) layout.cursor_y += drawn_h + 4;
  }
  for (const DocxChart& chart : paragraph.charts) {
    if (!chart.anchored && needs_new_page(layout, layout.cursor_y, chart.height)) {
      LQ_TRY(finish_docx_page(layout, true));
    }
    double x = x_left;
    double y = layout.cursor_y;
    if (chart.anchored) {
      std::tie(x, y) = anchored_position(layout, chart.relative_from_h, chart.relative_from_v, chart.offset_x,
                                         chart.offset_y, layout.cursor_y);
    }
    draw_docx_chart(layout, chart, x, y);
    ++layout.body_nodes;
    if (!chart.anchored) layout.cursor_y += chart.height + 4;
  }
  return ok_status();
}

void draw_docx_chart(DocxLayout& layout, const DocxChart& chart, double x, double y) {
  if (layout.document_chart_nodes < kMaxDocumentChartNodes) {
    std::vector<Node> nodes =
        render_chart_part(*chart.model, layout.next_id("docx-chart-"), x, y, chart.width, chart.height);
    if (nodes.size() <= kMaxDocumentChartNodes - layout.document_chart_nodes) {
      layout.document_chart_nodes += nodes.size();
      std::move(nodes.begin(), nodes.end(), std::back_inserter(layout.page.nodes));
      return;
    }
  }
  add_layout_warning(layout, kChartBudgetNotice);
  PathNode placeholder = image_placeholder(layout, x, y, chart.width, chart.height);
  placeholder.meta.kind = "chart-placeholder";
  placeholder.meta.alt_text = chart.alt_text;
  layout.page.nodes.emplace_back(std::move(placeholder));
}

}  // namespace lq::docx
