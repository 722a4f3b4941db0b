// Text boxes and pictures of a body paragraph: inline ones in the flow, anchored ones at
// their offsets from the page, the margins or the paragraph, overlapping the text.

#include <algorithm>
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
    // The placeholder keeps the clip and the alternative text, so a picture over budget is still
    // cut to its box and still described.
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

// Turns an anchor's offsets into page coordinates. Horizontally, everything but "page" is measured
// from the left margin. Vertically, a paragraph anchor is measured from flow_y: an offset of 10
// with the flow at 200 gives 210.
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

std::pair<double, double> placed_position(const DocxLayout& layout, std::string_view from_h, std::string_view from_v,
                                          const DocxPlacement& placement, double ox, double oy, double width,
                                          double height, double flow_y) {
  // The offsets give the starting position, and an alignment then replaces it on its own axis, so
  // an object can be centred across the page and still keep its vertical offset.
  auto [x, y] = anchored_position(layout, from_h, from_v, ox, oy, flow_y);
  // An alignment places the object in the page, or in the text column between the margins.
  if (!placement.align_h.empty()) {
    const bool page = from_h == "page";
    const double left = page ? 0 : layout.margin_left;
    const double right = page ? layout.page_width : layout.page_width - layout.margin_right;
    // With a page 612 wide, margins of 72 and an object 100 wide, centring in the text column
    // gives (72 + 540 - 100) / 2 = 256, and aligning right gives 440.
    if (placement.align_h == "center") {
      x = (left + right - width) / 2;
    } else if (placement.align_h == "right" || placement.align_h == "outside") {
      x = right - width;
    } else {
      x = left;
    }
  }
  // Vertical alignment needs an area of known height, so it applies to the page and the margins;
  // for an object placed from its paragraph the offset stands.
  if (!placement.align_v.empty() && (from_v == "page" || from_v == "margin")) {
    const bool page = from_v == "page";
    const double top = page ? 0 : layout.margin_top;
    const double bottom = page ? layout.page_height : layout.page_height - layout.margin_bottom;
    if (placement.align_v == "center") {
      y = (top + bottom - height) / 2;
    } else if (placement.align_v == "bottom" || placement.align_v == "outside") {
      y = bottom - height;
    } else {
      y = top;
    }
  }
  return {x, y};
}

namespace {

// Whether an anchored object keeps the text of its paragraph below it: it wraps top and
// bottom and is placed from the paragraph, so the flow goes on past its lower edge.
bool pushes_flow(const DocxPlacement& placement, bool anchored, std::string_view from_v) {
  return anchored && placement.wrap_block && from_v != "page" && from_v != "margin" && from_v != "topMargin" &&
         from_v != "bottomMargin";
}

// A broken line waiting for the box's position. top counts from the content top, not from the
// page, and tabs points into the paragraph's properties, so the text box must outlive the entry.
struct BoxLine {
  DocxLine line;
  double top = 0;
  LinePitch pitch;
  ParaAlign align = ParaAlign::Left;
  const std::vector<TabStop>* tabs = nullptr;
};

// Like BoxLine, positioned from the content top; the image belongs to the box's paragraph and is
// not copied.
struct BoxPicture {
  const DocxImage* image = nullptr;
  double top = 0;
  double width = 0;
  double height = 0;
};

// The lines and pictures of a box's paragraphs below the content top, spaced as body
// paragraphs are; the height they take.
double box_content(DocxLayout& layout, const DocxTextBox& box, double inner, std::vector<BoxLine>& lines,
                   std::vector<BoxPicture>& pictures) {
  double y = 0;
  for (const DocxParagraph& paragraph : box.paragraphs) {
    if (!paragraph.drop_space_before) y += paragraph.props.space_before.value_or(0);
    for (const DocxImage& image : paragraph.images) {
      const double drawn_w = std::isnan(image.width) ? inner : std::min(image.width, inner);
      // Scales the height with the width: a picture 400 by 200 in a box 100 wide is drawn 100 by
      // 50. The lower bound of 1 keeps a zero width from dividing by zero.
      const double drawn_h = drawn_w / std::max(image.width, 1.0) * image.height;
      pictures.push_back({&image, y, drawn_w, drawn_h});
      y += drawn_h + 2;
    }
    const std::vector<TextRun> runs = expand_note_marks(layout, docx_label_runs(layout, paragraph));
    for (DocxLine& line : break_docx_lines(runs, inner)) {
      BoxLine entry;
      // The pitch is worked out before the line is moved into the entry, as the moved-from line no
      // longer has its segments.
      entry.pitch = docx_line_pitch(line, paragraph.props);
      entry.top = y;
      entry.align = paragraph.props.alignment.value_or(ParaAlign::Left);
      entry.tabs = &paragraph.props.tabs;
      y += entry.pitch.height;
      entry.line = std::move(line);
      lines.push_back(std::move(entry));
    }
    if (!paragraph.drop_space_after) y += paragraph.props.space_after.value_or(0);
  }
  return y;
}

}  // namespace

// Measures the content, then places the box, then draws: the height may depend on the text, and an
// alignment depends on the height. flow_y is both the place an inline box starts from and the
// value moved on past it. With body false, the box neither starts a new column nor counts as a
// body node.
Status draw_docx_text_box(DocxLayout& layout, const DocxTextBox& box, double& flow_y, bool body) {
  if (body && !box.anchored && needs_new_page(layout, flow_y, box.height)) {
    LQ_TRY(next_docx_column(layout));
    // The new column has its own starting height, so the flow is read again; without this the box
    // would be drawn at the old one.
    flow_y = layout.cursor_y;
  }
  const double column =
      box.width_of_page ? layout.page_width : layout.page_width - layout.margin_left - layout.margin_right;
  // A share is a fraction of the page or of the text column: 0.5 of a column 468 wide gives 234.
  // It takes precedence over the fixed width.
  const double w = std::max(box.width_share ? *box.width_share * column : box.width, 1.0);
  const auto [left_inset, top_inset, right_inset, bottom_inset] = box.insets;
  // Insets can be wider than the box; the minimum of 6 leaves the line breaker a positive width. A
  // box 10 wide with insets of 7.2 on both sides would otherwise get -4.4.
  const double inner = std::max(w - left_inset - right_inset, 6.0);
  ClipPath clip;
  clip.id = layout.next_id("docx-text-box-clip-");
  const std::string clip_id = clip.id;
  // The clip is entered now, because the nodes need its id, but its path waits until the box is
  // placed and measured. An index is kept, not a reference, since a reference would dangle if the
  // list grew in between.
  const std::size_t clip_index = layout.page.clips.size();
  layout.page.clips.push_back(std::move(clip));
  std::vector<BoxLine> lines;
  std::vector<BoxPicture> pictures;
  const double content = box_content(layout, box, inner, lines, pictures);
  // A box that fits its text takes its height from it.
  const double h = box.auto_fit ? std::max(content + top_inset + bottom_inset, 1.0) : std::max(box.height, 1.0);
  double x0;
  double y0;
  if (box.anchored) {
    std::tie(x0, y0) =
        placed_position(layout, box.relative_from_h, box.relative_from_v, box.placement, box.x, box.y, w, h, flow_y);
  } else {
    x0 = layout.margin_left + box.x;
    y0 = flow_y + box.y;
  }
  PathNode rect;
  rect.id = layout.next_id("docx-floating-text-box-");
  rect.d = docx_rect_path(x0, y0, x0 + w, y0 + h);
  rect.fill = box.fill;
  rect.stroke = box.stroke;
  rect.meta.kind = "floating-text-box";
  rect.meta.alt_text = box.alt_text;
  // The rectangle goes in before the pictures and lines, so its fill lies behind them and does not
  // cover them.
  layout.page.nodes.emplace_back(std::move(rect));
  if (body) ++layout.body_nodes;
  for (const BoxPicture& picture : pictures) {
    layout.page.nodes.push_back(picture_node(layout, *picture.image, "docx-text-box-image-", "text-box-image",
                                             x0 + left_inset, y0 + top_inset + picture.top, picture.width,
                                             picture.height, clip_id));
  }
  const double top = y0 + top_inset;
  const double x_in = x0 + left_inset;
  for (BoxLine& entry : lines) {
    // An empty line draws nothing, but box_content has already counted its height, so the lines
    // below it keep their distance.
    if (entry.line.segments.empty()) continue;
    const auto [x, anchor] = aligned_line_start(entry.align, x_in, x_in + inner);
    TextNode node = docx_text_node(layout.next_id("docx-text-box-text-"), x, top + entry.top + entry.pitch.ascent,
                                   std::move(entry.line.segments), anchor, "text-box-text", "text-box");
    node.clip_id = clip_id;
    push_docx_line(layout.page.nodes, std::move(node),
                   DocxTabContext{x_in, x_in + inner, entry.tabs, layout.default_tab_stop});
  }
  // Text taller than a fixed box stays visible: the clip reaches 2 points past the content, though
  // not past the page. A box at 100 with height 50, a top inset of 4 and content of 80 is clipped
  // at 186, not at 150.
  const double bottom = std::min(layout.page_height, std::max(y0 + h, top + content + 2));
  layout.page.clips[clip_index].d = docx_rect_path(x0, y0, x0 + w, bottom);
  if (!box.anchored) {
    flow_y += h + 4;
  } else if (pushes_flow(box.placement, box.anchored, box.relative_from_v)) {
    // The larger value is taken because the object may end above the current flow, and the text
    // must not move back up.
    flow_y = std::max(flow_y, y0 + h);
  }
  return ok_status();
}

// Draws text boxes, then pictures, then charts. Inline ones move layout.cursor_y down as they go,
// so that each starts below the one before, and a column change along the way starts the rest from
// the new cursor.
Status layout_docx_objects(DocxLayout& layout, const DocxParagraph& paragraph, double x_left, double line_width) {
  for (const DocxTextBox& box : paragraph.text_boxes) LQ_TRY(draw_docx_text_box(layout, box, layout.cursor_y, true));
  for (const DocxImage& image : paragraph.images) {
    if (!image.anchored && needs_new_page(layout, layout.cursor_y, image.height)) {
      LQ_TRY(next_docx_column(layout));
    }
    const double drawn_w = std::isnan(image.width) ? line_width : std::min(image.width, line_width);
    const double drawn_h = drawn_w / std::max(image.width, 1.0) * image.height;
    double x = x_left;
    // Read after the possible column change, which moves the cursor.
    double y = layout.cursor_y;
    if (image.anchored) {
      std::tie(x, y) = placed_position(layout, image.relative_from_h, image.relative_from_v, image.placement,
                                       image.offset_x, image.offset_y, drawn_w, drawn_h, layout.cursor_y);
    }
    layout.page.nodes.push_back(picture_node(layout, image, "docx-image-", image.anchored ? "floating-image" : "image",
                                             x, y, drawn_w, drawn_h, std::nullopt));
    // Counted for a placeholder as well, since that too is a node on the page.
    ++layout.body_nodes;
    if (!image.anchored) {
      layout.cursor_y += drawn_h + 4;
    } else if (pushes_flow(image.placement, true, image.relative_from_v)) {
      // y is where the anchor put the picture, so the text resumes below its real lower edge; the
      // cursor stays put if it is already further down.
      layout.cursor_y = std::max(layout.cursor_y, y + drawn_h);
    }
  }
  for (const DocxChart& chart : paragraph.charts) {
    if (!chart.anchored && needs_new_page(layout, layout.cursor_y, chart.height)) {
      LQ_TRY(next_docx_column(layout));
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
  // Once the document's chart budget is spent, the chart is not rendered at all, which saves the
  // work of building nodes that would be thrown away.
  if (layout.document_chart_nodes < kMaxDocumentChartNodes) {
    std::vector<Node> nodes =
        render_chart_part(*chart.model, layout.next_id("docx-chart-"), x, y, chart.width, chart.height);
    // A chart goes in whole or not at all. With 90 of 100 nodes used, one of 10 nodes fits and one
    // of 11 becomes a placeholder. Comparing with the remainder avoids an overflowing sum, and the
    // test above keeps that remainder positive.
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
