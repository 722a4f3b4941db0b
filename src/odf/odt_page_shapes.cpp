// Frames and shapes of a text document anchored to a page: read out of the body flow into
// a drawing of their own (outline and fill from their graphic style, geometry as a drawing's
// shapes have it) with their text as blocks, and drawn on their page at their place, behind
// the body text or over it, their text laid out in their box.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/text_utf8.hpp"
#include "odf/odt_walk.hpp"
#include "xml/xml_attr.hpp"

namespace lq::odf {
namespace {

bool is_page_shape_element(std::string_view local) {
  return local == "frame" || local == "rect" || local == "ellipse" || local == "circle" || local == "line" ||
         local == "custom-shape" || local == "polygon" || local == "polyline" || local == "path" ||
         local == "connector";
}

std::optional<double> length_attr(const xml::XmlTag& tag, std::string_view name) {
  const std::optional<std::string> text = xml::attr_local(tag, name);
  const std::optional<double> value = text ? parse_odf_length(*text) : std::nullopt;
  if (!value || !(std::fabs(*value) <= kMaxPageSide)) return std::nullopt;
  return value;
}

// The colour of a fill or border value ("#rrggbb"), none for "transparent" or anything else.
std::optional<std::string> colour_of(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  const std::string colour = xml::attr_hex_color(*value, "");
  if (colour.empty()) return std::nullopt;
  return colour;
}

// The fill and outline a frame's or shape's graphic style gives, as a drawing's properties.
// A frame has neither unless its style gives them (its fo:background-color, draw:fill and
// fo:border); a shape takes draw:fill, draw:stroke and their colours and width.
OdpStyleProps page_shape_paint(const OdtFrameStyle& style, bool frame) {
  OdpStyleProps props;
  const std::optional<std::string> fill_colour = colour_of(style.fill_color);
  const std::optional<std::string> background = colour_of(style.background_color);
  if (style.fill && *style.fill == "none") {
    props.fill = PaintNone{};
  } else if (style.fill || !frame) {
    if (const auto colour = fill_colour ? fill_colour : background) props.fill = PaintSolid{*colour, 1};
  } else if (background) {
    props.fill = PaintSolid{*background, 1};
  }
  if (frame) {
    // fo:border: "none", or a width, a line style and a colour in any order.
    if (!style.border || trim_unicode_white_space(*style.border) == "none") {
      props.stroke_drawn = false;
      return props;
    }
    for (const std::string_view piece : split_number_list(*style.border)) {
      if (piece.starts_with('#')) props.stroke_color = xml::attr_hex_color(piece, "#000000");
      if (const std::optional<double> width = parse_odf_length(piece); width && *width >= 0 && *width <= 512) {
        props.stroke_width = *width;
      }
    }
    props.stroke_drawn = true;
    return props;
  }
  if (style.stroke) props.stroke_drawn = *style.stroke != "none";
  if (const auto colour = colour_of(style.stroke_color)) props.stroke_color = *colour;
  if (style.stroke_width) {
    const std::optional<double> width = parse_odf_length(*style.stroke_width);
    if (width && *width >= 0 && *width <= 512) props.stroke_width = *width;
  }
  return props;
}

// The outline's nodes as a drawing draws them, named as this document's shapes; none when
// it paints nothing.
std::vector<Node> outline_nodes(OdpShape& outline, const OdpStyleProps& paint) {
  static const OdpStyleTables kNoStyles;
  outline.inline_props = paint;
  outline.style_name.reset();
  outline.text_style_name.reset();
  outline.text.clear();
  std::vector<Node> nodes;
  for (Node& node : emit_odp_shape(outline, kNoStyles)) {
    auto* path = std::get_if<PathNode>(&node.v);
    if (!path) continue;
    const bool stroked = !std::holds_alternative<PaintNone>(path->stroke.paint) && path->stroke.width > 0;
    if (std::holds_alternative<PaintNone>(path->fill) && !stroked) continue;
    path->id.replace(0, 4, "odt-");  // "odp-shape-N" becomes "odt-shape-N"
    nodes.push_back(std::move(node));
  }
  return nodes;
}

}  // namespace

Result<bool> OdtBodyWalker::page_shape_start(const xml::XmlTag& tag, std::string_view local, bool empty) {
  if (page_shape_ || part_ != OdtWalkPart::Body) return false;
  const bool in_group = page_group_depth_ != 0;
  if (local != "g" && !is_page_shape_element(local)) return false;
  if (!in_group && xml::attr_local(tag, "anchor-type").value_or(std::string()) != "page") return false;
  std::uint64_t page = in_group ? page_group_page_ : 1;
  if (const auto number = xml::attr_local(tag, "anchor-page-number")) {
    if (const std::optional<std::uint64_t> parsed = parse_odf_u64(*number); parsed && *parsed > 0) page = *parsed;
  }
  if (local == "g") {
    // The shapes of a group anchored to a page stand on that page, each at its own place.
    if (!empty && !in_group) {
      page_group_depth_ = stack_.size() + 1;
      page_group_page_ = page;
    }
    return false;
  }
  if (shape_count_ >= kMaxOdtPageShapes) {
    record_once(page_shapes_warned_, "ODT frames and shapes past the first 1000 anchored to pages flow with the text");
    return false;
  }
  ++shape_count_;
  OdtPageCapture capture;
  capture.depth = stack_.size() + 1;
  capture.element = local;
  capture.shape.page = page;
  std::optional<std::string> style_name = xml::attr_local(tag, "style-name");
  if (style_name && style_name->size() > kMaxOdtIdentifierBytes) style_name.reset();
  capture.style = resolve_frame_style(sheet_, style_name);
  if (local == "frame") {
    // A frame's box: its height may be left to its text box's minimum or to its text.
    capture.outline.element = "frame";
    capture.outline.x = length_attr(tag, "x").value_or(0);
    capture.outline.y = length_attr(tag, "y").value_or(0);
    capture.outline.width = std::max(0.0, length_attr(tag, "width").value_or(0));
    capture.outline.height = std::max(0.0, length_attr(tag, "height").value_or(0));
    if (const std::optional<std::string> transform = xml::attr_local(tag, "transform")) {
      if (std::optional<Transform> matrix = parse_odp_draw_transform(*transform)) capture.outline.transform = *matrix;
    }
    capture.has_outline = capture.outline.width > 0;
    if (!empty) frame_start(tag);
  } else if (Result<std::optional<OdpShape>> shape = parse_odp_shape(local, tag, shape_count_);
             shape.ok() && shape->has_value()) {
    // A shape whose geometry does not read is not drawn; its text still stands on the page.
    capture.outline = std::move(**shape);
    capture.has_outline = true;
  }
  begin_nested();
  page_shape_ = std::move(capture);
  if (empty) page_shape_end();
  return true;
}

void OdtBodyWalker::page_shape_child(const xml::XmlTag& tag, std::string_view local, bool empty) {
  if (!page_shape_) return;
  OdtPageCapture& capture = *page_shape_;
  if (local == "enhanced-geometry" && capture.element == "custom-shape" && !capture.geometry) {
    capture.geometry = read_odp_enhanced_geometry(tag);
  } else if (local == "equation" && capture.geometry) {
    add_odp_equation(tag, *capture.geometry);
  } else if (local == "text-box" && capture.element == "frame" && capture.outline.height == 0 && !empty) {
    capture.outline.height = std::max(0.0, length_attr(tag, "min-height").value_or(0));
  }
}

void OdtBodyWalker::page_shape_end() {
  end_nested();  // the shape's last paragraph goes to its blocks
  OdtPageCapture capture = std::move(*page_shape_);
  page_shape_.reset();
  OdtPageShape& shape = capture.shape;
  OdpShape& outline = capture.outline;
  if (capture.geometry) finish_odp_enhanced_geometry(*capture.geometry, outline);
  if (capture.has_outline && outline.height > 0) {
    outline.number = shape_count_;
    shape.drawing = outline_nodes(outline, page_shape_paint(capture.style, capture.element == "frame"));
  }
  shape.x = outline.x;
  shape.y = outline.y;
  shape.width = outline.width;
  shape.height = outline.height;
  shape.padding = std::max(0.0, capture.style.padding ? parse_odf_length(*capture.style.padding).value_or(0) : 0.0);
  shape.behind_text = capture.style.run_through.value_or(std::string()) == "background";
  shape.horizontal_pos = capture.style.horizontal_pos.value_or("from-left");
  shape.horizontal_rel = capture.style.horizontal_rel.value_or("page");
  shape.vertical_pos = capture.style.vertical_pos.value_or("from-top");
  shape.vertical_rel = capture.style.vertical_rel.value_or("page");
  if (shape.drawing.empty() && shape.blocks.empty()) return;
  out_.page_shapes.push_back(std::move(shape));
}

namespace {

// The first page a layout emits, kept; the rest are dropped.
class FirstPageSink final : public PageSink {
 public:
  Status emit_page(Page page) override {
    if (!first_) first_ = std::move(page);
    return ok_status();
  }
  std::optional<Page> first_;
};

// Node ids of a shape's text made unique on the page it joins. The text's page resources
// (clips, masks) stay behind, so nothing refers to them.
void rename_ids(std::vector<Node>& nodes, const std::string& prefix) {
  for (Node& node : nodes) {
    std::visit(
        [&prefix](auto& n) {
          if (!n.id.empty()) n.id = prefix + n.id;
          n.clip_id.reset();
        },
        node.v);
    if (auto* group = std::get_if<GroupNode>(&node.v)) rename_ids(group->nodes, prefix);
  }
}

// Where the shape's box stands across (or down) the page: its offset from the page's edge or
// its text area's, or the side or middle its style names.
double placed(const std::string& pos, const std::string& rel, double offset, double size, double page, double start,
              double end) {
  // A shape anchored to a page stands in no paragraph: only "page-content" measures from
  // the text area; every other relation (the office suite writes "paragraph" too) from the
  // page's edge.
  const bool content = rel == "page-content";
  const double from = content ? start : 0, to = content ? page - end : page;
  if (pos == "left" || pos == "top" || pos == "inside") return from;
  if (pos == "center" || pos == "middle") return (from + to - size) / 2;
  if (pos == "right" || pos == "bottom" || pos == "outside") return to - size;
  return from + offset;
}

// The shape's nodes on a page of `geometry`: its drawing, then its text laid out in its box,
// moved together to the place its style gives.
Result<std::vector<Node>> page_shape_nodes(OdtPageShape& shape, std::size_t index, const ConvertOptions& options,
                                           const PageGeometry& geometry) {
  std::vector<Node> nodes = std::move(shape.drawing);
  if (!shape.blocks.empty()) {
    // The text fills the box's width less its padding; the box grows down as its text needs.
    PageGeometry box;
    const double inner_width = shape.width > 0 ? shape.width : geometry.content_width();
    box.left = box.right = shape.padding;
    box.top = box.bottom = shape.padding;
    box.width = std::max(inner_width, kMinTextArea + 2 * shape.padding);
    box.height = geometry.height;
    FirstPageSink first;
    LQ_TRY(render_document_blocks(std::move(shape.blocks), first, options, checked_page_geometry(box)));
    if (first.first_) {
      GroupNode text;
      text.id = "odt-page-text-" + std::to_string(index + 1);
      text.transform = {1, 0, 0, 1, shape.x, shape.y};
      for (Node& node : first.first_->nodes) {
        const auto* path = std::get_if<PathNode>(&node.v);
        if (path && path->id.starts_with("page_bg_")) continue;
        text.nodes.push_back(std::move(node));
      }
      rename_ids(text.nodes, text.id + "-");
      nodes.emplace_back(std::move(text));
    }
  }
  const double x = placed(shape.horizontal_pos, shape.horizontal_rel, shape.x, shape.width, geometry.width,
                          geometry.left, geometry.right);
  const double y = placed(shape.vertical_pos, shape.vertical_rel, shape.y, shape.height, geometry.height, geometry.top,
                          geometry.bottom);
  if (x == shape.x && y == shape.y) return nodes;
  GroupNode moved;
  moved.id = "odt-page-shape-" + std::to_string(index + 1);
  moved.transform = {1, 0, 0, 1, x - shape.x, y - shape.y};
  moved.nodes = std::move(nodes);
  std::vector<Node> out;
  out.emplace_back(std::move(moved));
  return out;
}

// Passes the body's pages on with the shapes of each page added: those behind the text just
// after the page's background, the others over everything.
class PageShapeSink final : public PageSink {
 public:
  PageShapeSink(PageSink& inner, std::vector<std::pair<std::uint64_t, std::pair<bool, std::vector<Node>>>>& shapes)
      : inner_(inner), shapes_(shapes) {}
  Status emit_page(Page page) override {
    last_page_ = page.number;
    std::size_t behind_at = page.nodes.empty() ? 0 : 1;
    for (auto& [number, entry] : shapes_) {
      if (number != page.number) continue;
      auto& [behind, nodes] = entry;
      for (Node& node : nodes) {
        if (behind) {
          page.nodes.insert(page.nodes.begin() + static_cast<std::ptrdiff_t>(behind_at++), std::move(node));
        } else {
          page.nodes.push_back(std::move(node));
        }
      }
      nodes.clear();
    }
    return inner_.emit_page(std::move(page));
  }
  std::uint64_t last_page_ = 0;

 private:
  PageSink& inner_;
  std::vector<std::pair<std::uint64_t, std::pair<bool, std::vector<Node>>>>& shapes_;
};

}  // namespace

Status render_odt_pages(std::vector<DocumentBlock>&& blocks, std::vector<OdtPageShape>&& shapes, PageSink& sink,
                        const ConvertOptions& options, const PageGeometry& geometry, const PageFurniture* furniture,
                        std::vector<std::string>& warnings) {
  if (shapes.empty()) return render_document_blocks(std::move(blocks), sink, options, geometry, furniture);
  const PageGeometry page = checked_page_geometry(geometry);
  std::vector<std::pair<std::uint64_t, std::pair<bool, std::vector<Node>>>> placed_shapes;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    LQ_ASSIGN_OR_RETURN(std::vector<Node> nodes, page_shape_nodes(shapes[i], i, options, page));
    placed_shapes.push_back({shapes[i].page, {shapes[i].behind_text, std::move(nodes)}});
  }
  PageShapeSink with_shapes(sink, placed_shapes);
  if (blocks.empty() && (furniture == nullptr || furniture->empty())) {
    LQ_TRY(with_shapes.emit_page(new_html_page(1, page)));
  } else {
    LQ_TRY(render_document_blocks(std::move(blocks), with_shapes, options, geometry, furniture));
  }
  const bool beyond = std::any_of(placed_shapes.begin(), placed_shapes.end(),
                                  [&](const auto& entry) { return entry.first > with_shapes.last_page_; });
  if (beyond) push_unique_warning(warnings, "ODT frames and shapes anchored to pages past the last page were omitted");
  return ok_status();
}

}  // namespace lq::odf
