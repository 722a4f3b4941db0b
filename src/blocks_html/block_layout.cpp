// The layout state of the block renderer: the current page, paging and the node builders
// that give every node its role-prefixed id and the fixed style of the block documents.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/text_numbers.hpp"
#include "blocks_html/internal.hpp"
#include "codec/jpeg/picture_orientation.hpp"

namespace lq {
namespace html {
namespace {

constexpr std::string_view kPageBackground = "#ffffff";
constexpr std::string_view kPageSourceFormat = "html-page";

// Path numbers are written with exactly two decimals, bypassing the page precision, so the
// path data of block documents is the same whatever precision the caller chose.
void append_fixed2(std::string& out, double value) {
  append_fixed_number(out, value, {2, false, NegativeZero::kKeep, NonFiniteText::kCLibrary});
}

Stroke solid_stroke(std::string_view color, double width) {
  Stroke s;
  s.paint = PaintSolid{std::string(color), 1};
  s.width = width;
  s.line_cap = LineCap::Butt;
  s.line_join = LineJoin::Miter;
  s.miter_limit = 0;
  return s;
}

PathNode path_node(std::string id, std::string d) {
  PathNode p;
  p.id = std::move(id);
  p.d = std::move(d);
  p.fill_rule = "evenodd";
  p.fill = PaintNone{};
  p.stroke = no_stroke();
  return p;
}

// "M x,y", the start of a path.
std::string move_to(double x, double y) {
  std::string d = "M ";
  append_fixed2(d, x);
  d += ',';
  append_fixed2(d, y);
  return d;
}

}  // namespace

std::string rect_path(double x, double y, double width, double height) {
  std::string d = move_to(x, y);
  d += " h ";
  append_fixed2(d, width);
  d += " v ";
  append_fixed2(d, height);
  d += " h -";
  append_fixed2(d, width);
  d += " Z";
  return d;
}

std::string hline_path(double x, double y, double width) {
  std::string d = move_to(x, y);
  d += " h ";
  append_fixed2(d, width);
  return d;
}

TextRun styled_text_run(std::string text, const TextStyle& style) {
  // Each member made once, in place.
  return TextRun{.text = std::move(text),
                 .font_family = std::string(style.family),
                 .font_size = style.size,
                 .bold = style.bold,
                 .italic = false,
                 .condensed = false,
                 .fill = PaintSolid{std::string(style.color), 1},
                 .baseline_shift = 0,
                 .glyph_x_offsets = {},
                 .target_advance = std::nullopt};
}

namespace {

// Room for the nodes of a full page of paragraph lines (46 and the background), so that a
// page's node list is not moved node by node as it grows.
constexpr std::size_t kPageNodesReserved = 48;

// The outline of a page's background: "M 0,0 h 595.00 v 842.00 h -595.00 Z", the origin
// written as plain zeros.
std::string background_outline(const PageGeometry& geometry) {
  std::string d = "M 0,0 h ";
  append_fixed2(d, geometry.width);
  d += " v ";
  append_fixed2(d, geometry.height);
  d += " h -";
  append_fixed2(d, geometry.width);
  d += " Z";
  return d;
}

// The white background of a page, its node 0.
PathNode page_background(std::uint64_t page_no, std::string outline) {
  PathNode bg = path_node("page_bg_" + std::to_string(page_no), std::move(outline));
  bg.fill = PaintSolid{std::string(kPageBackground), 1};
  return bg;
}

}  // namespace

BlockLayout::BlockLayout(PageSink& sink, std::uint64_t max_pages, const PageGeometry& geometry)
    : y(geometry.top),
      sink_(sink),
      max_pages_(max_pages),
      geometry_(geometry),
      base_left_(geometry.left),
      background_(background_outline(geometry)) {
  start_page();
}

// The page's nodes are made in the node list of a page the sink is done with, where it has
// one: each node is assigned over the spent node in its place, which keeps the storage of
// its strings and lists, instead of the spent page being freed node by node and the new one
// allocated again.
void BlockLayout::start_page() {
  page_id_part_[0] = '_';
  char* end = std::to_chars(page_id_part_ + 1, page_id_part_ + 22, page_no_).ptr;
  *end++ = '_';
  page_id_part_size_ = static_cast<std::size_t>(end - page_id_part_);
  std::vector<Node> spent = sink_.take_spent_nodes();
  page_ = new_page(page_no_, kPageSourceFormat, geometry_.width, geometry_.height);
  if (spent.capacity() >= kPageNodesReserved) {
    page_.nodes = std::move(spent);
  } else {
    page_.nodes.reserve(kPageNodesReserved);
  }
  nodes_ = 0;
  put_node(page_background(page_no_, background_));
}

template <class T>
void BlockLayout::put_node(T&& node) {
  if (nodes_ < page_.nodes.size()) {
    if constexpr (std::is_same_v<std::remove_cvref_t<T>, Node>) {
      page_.nodes[nodes_] = std::forward<T>(node);
    } else {
      page_.nodes[nodes_].v = std::forward<T>(node);
    }
  } else {
    page_.nodes.emplace_back(std::forward<T>(node));
  }
  ++nodes_;
}

// The page as drawn: the spent nodes past the page's own are dropped.
Page BlockLayout::take_page() {
  draw_furniture();
  page_.nodes.erase(page_.nodes.begin() + static_cast<std::ptrdiff_t>(nodes_), page_.nodes.end());
  return std::move(page_);
}

namespace {
// The step a block quote moves its blocks in, and its bar's width and gap from the edge.
constexpr double kQuoteIndent = 16;
constexpr double kQuoteBarWidth = 2.5;
constexpr double kQuoteBarInset = 3;
// Quotes deeper than this indent no further (their bars would eat the text area).
constexpr std::uint8_t kMaxQuoteIndents = 8;
}  // namespace

void BlockLayout::set_quote_depth(std::uint8_t depth) {
  quote_depth_ = std::min(depth, kMaxQuoteIndents);
  geometry_.left = base_left_ + kQuoteIndent * quote_depth_;
}

void BlockLayout::add_quote_bars(double top, std::uint64_t first_page) {
  const double from = first_page == page_no_ ? top : geometry_.top;
  if (y <= from) return;
  for (std::uint8_t d = 0; d < quote_depth_; ++d) {
    add_box("quote_bar", base_left_ + kQuoteIndent * d + kQuoteBarInset, from, kQuoteBarWidth, y - from, "#cbd5e1",
            "#cbd5e1", 0);
  }
}

void BlockLayout::draw_furniture() {
  if (furniture_ == nullptr) return;
  // A header ends just above the text area and a footer starts just below it, each kept on
  // the page however little margin there is.
  constexpr double kFurnitureGap = 6;
  constexpr double kBaseline = 0.85;
  const double saved_left = geometry_.left;
  geometry_.left = base_left_;
  const std::uint8_t saved_quotes = quote_depth_;
  quote_depth_ = 0;
  const double width = geometry_.content_width();
  const auto lines_of = [&](const std::vector<std::vector<StyledRun>>& paragraphs) {
    std::vector<std::vector<StyledRun>> lines;
    for (const std::vector<StyledRun>& paragraph : paragraphs) {
      for (std::vector<StyledRun>& line : furniture_lines(paragraph, *furniture_, page_no_, page_count_, width))
        lines.push_back(std::move(line));
    }
    return lines;
  };
  const auto draw = [&](const std::vector<std::vector<StyledRun>>& lines, double top, std::string_view role) {
    for (const std::vector<StyledRun>& line : lines) {
      const double h = furniture_line_height(line);
      add_text(role, geometry_.left, top + kBaseline * h / 1.35, furniture_text_runs(line), role);
      top += h;
    }
  };
  const std::vector<std::vector<StyledRun>> header = lines_of(furniture_->header);
  double header_height = 0;
  for (const auto& line : header) header_height += furniture_line_height(line);
  // The header is read first: its lines go before the body's, after the background.
  const std::size_t body_end = nodes_;
  draw(header, std::max(0.0, geometry_.top - kFurnitureGap - header_height), "header");
  const std::size_t first_body = std::min<std::size_t>(1, body_end);
  std::rotate(page_.nodes.begin() + static_cast<std::ptrdiff_t>(first_body),
              page_.nodes.begin() + static_cast<std::ptrdiff_t>(body_end),
              page_.nodes.begin() + static_cast<std::ptrdiff_t>(nodes_));
  const std::vector<std::vector<StyledRun>> footer = lines_of(furniture_->footer);
  double footer_height = 0;
  for (const auto& line : footer) footer_height += furniture_line_height(line);
  draw(footer, std::min(geometry_.content_bottom() + kFurnitureGap, geometry_.height - footer_height), "footer");
  geometry_.left = saved_left;
  quote_depth_ = saved_quotes;
}

Status BlockLayout::break_page() {
  LQ_TRY(sink_.emit_page(take_page()));
  ++page_no_;
  start_page();
  y = geometry_.top;
  beside.reset();
  return {};
}

Status BlockLayout::finish() {
  // A first page is shown for its furniture even when the body left it empty.
  if (page_is_blank() && (furniture_ == nullptr || page_no_ > 1)) return {};
  return sink_.emit_page(take_page());
}

namespace {

// Sets `to` to `text`, leaving it untouched where it holds it already: a node made over a
// spent one of the same document mostly does.
void assign_changed(std::string& to, std::string_view text) {
  if (std::string_view(to) != text) to.assign(text);
}

}  // namespace

void BlockLayout::assign_next_id(std::string& id, std::string_view prefix) const {
  // prefix_page_node, made in one piece: the page's part is made once a page.
  char numbers[48];  // two 20-digit numbers at most, each after its '_'
  std::memcpy(numbers, page_id_part_, page_id_part_size_);
  char* const end = std::to_chars(numbers + page_id_part_size_, numbers + sizeof numbers, nodes_).ptr;
  const std::size_t size = prefix.size() + static_cast<std::size_t>(end - numbers);
  char text[96];
  if (size > sizeof text) {
    id.assign(prefix);
    id.append(numbers, end);
    return;
  }
  std::memcpy(text, prefix.data(), prefix.size());
  std::memcpy(text + prefix.size(), numbers, static_cast<std::size_t>(end - numbers));
  assign_changed(id, std::string_view(text, size));
}

std::string BlockLayout::next_id(std::string_view prefix) const {
  std::string id;
  assign_next_id(id, prefix);
  return id;
}

namespace {

// A spent node was last read by the sink's threads: each field is written only where it
// differs from what the new node holds, so that the memory of the fields a new line shares
// with the spent one (most of them) is only read, not taken back from those threads' caches.
template <class T>
void set_changed(T& to, T value) {
  if (to != value) to = value;
}
// Numbers bit for bit, so that a negative zero is set to zero.
void set_changed(double& to, double value) {
  if (std::bit_cast<std::uint64_t>(to) != std::bit_cast<std::uint64_t>(value)) to = value;
}
template <class C>
void clear_changed(C& container) {
  if (!container.empty()) container.clear();
}
template <class T>
void reset_changed(std::optional<T>& value) {
  if (value) value.reset();
}

// Metadata as a new node has it but for its role, which is set next, the storage of its
// strings kept.
void clear_meta_but_role(NodeMeta& meta) {
  clear_changed(meta.kind);
  clear_changed(meta.source_id);
  clear_changed(meta.alt_text);
  clear_changed(meta.blend_mode);
  clear_changed(meta.mask_id);
  clear_changed(meta.image_rendering);
  set_changed(meta.isolation, false);
  set_changed(meta.alpha_is_shape, false);
  clear_changed(meta.shape_rendering);
  reset_changed(meta.outer_shadow);
  reset_changed(meta.glow);
  clear_changed(meta.image_effects);
}

// The stroke of no_stroke(), the storage of its dashes kept.
void clear_stroke(Stroke& stroke) {
  if (!std::holds_alternative<PaintNone>(stroke.paint)) stroke.paint = PaintNone{};
  set_changed(stroke.width, 0.0);
  set_changed(stroke.line_cap, LineCap::Butt);
  set_changed(stroke.line_join, LineJoin::Miter);
  set_changed(stroke.miter_limit, 4.0);
  clear_changed(stroke.dash_array);
  set_changed(stroke.dash_offset, 0.0);
  set_changed(stroke.non_scaling, false);
}

void set_transform(Transform& to, const Transform& value) {
  if (std::memcmp(to.data(), value.data(), sizeof(Transform)) != 0) to = value;
}

}  // namespace

// Made in place, over a spent node or at the end: a text node is large, and every line of a
// document is one. A spent text node is reset field by field, so that it holds what a new
// node would and keeps the storage of its strings and runs.
TextNode& BlockLayout::next_text_node() {
  TextNode* t = nullptr;
  if (nodes_ < page_.nodes.size()) {
    Node& spent = page_.nodes[nodes_];
    t = std::get_if<TextNode>(&spent.v);
    if (t == nullptr) {
      t = &spent.v.emplace<TextNode>();
    } else {
      set_changed(t->anchor, TextAnchor::Start);
      set_transform(t->transform, kIdentity);
      reset_changed(t->clip_id);
      clear_meta_but_role(t->meta);
    }
  } else {
    t = &std::get<TextNode>(page_.nodes.emplace_back(std::in_place_type<TextNode>).v);
  }
  set_changed(t->opacity, 1.0);
  clear_stroke(t->stroke);
  return *t;
}

void BlockLayout::set_text_role(TextNode& t, std::string_view role) const {
  if (quote_depth_ > 0 && !role.empty()) {
    t.meta.semantic_role = "quote-";
    t.meta.semantic_role.append(role);
  } else {
    assign_changed(t.meta.semantic_role, role);
  }
}

void BlockLayout::add_text(std::string_view prefix, double x, double baseline, std::vector<TextRun> runs,
                           std::string_view role, TextAnchor anchor) {
  TextNode& t = next_text_node();
  assign_next_id(t.id, prefix);
  ++nodes_;
  t.x = x;
  t.y = baseline;
  t.runs = std::move(runs);
  t.anchor = anchor;
  set_text_role(t, role);
}

TextRun& BlockLayout::next_line_run(std::string_view prefix, double x, double baseline, const TextStyle& style,
                                    std::string_view role) {
  TextNode& t = next_text_node();
  assign_next_id(t.id, prefix);
  ++nodes_;
  set_changed(t.x, x);
  set_changed(t.y, baseline);
  set_text_role(t, role);
  if (t.runs.size() != 1) {
    t.runs.clear();
    t.runs.push_back(styled_text_run(std::string(), style));
    return t.runs.front();
  }
  // The fields of styled_text_run, over the run in place.
  TextRun& run = t.runs.front();
  assign_changed(run.font_family, style.family);
  set_changed(run.font_size, style.size);
  set_changed(run.bold, style.bold);
  set_changed(run.italic, false);
  set_changed(run.condensed, false);
  if (auto* solid = std::get_if<PaintSolid>(&run.fill)) {
    assign_changed(solid->color, style.color);
    set_changed(solid->opacity, 1.0);
  } else {
    run.fill = PaintSolid{std::string(style.color), 1};
  }
  set_changed(run.baseline_shift, 0.0);
  clear_changed(run.glyph_x_offsets);
  reset_changed(run.target_advance);
  return run;
}

void BlockLayout::add_text_line(std::string_view prefix, double x, double baseline, std::string text,
                                const TextStyle& style, std::string_view role) {
  next_line_run(prefix, x, baseline, style, role).text = std::move(text);
}

void BlockLayout::add_text_line(std::string_view prefix, double x, double baseline, std::string_view text,
                                const TextStyle& style, std::string_view role) {
  next_line_run(prefix, x, baseline, style, role).text.assign(text);
}

void BlockLayout::add_box(std::string_view prefix, double x, double top, double width, double height,
                          std::string_view fill, std::string_view stroke, double stroke_width) {
  PathNode p = path_node(next_id(prefix), rect_path(x, top, width, height));
  p.fill = PaintSolid{std::string(fill), 1};
  p.stroke = solid_stroke(stroke, stroke_width);
  put_node(std::move(p));
}

void BlockLayout::add_rule(std::string_view prefix, double x, double top, double width, std::string_view stroke,
                           double stroke_width) {
  PathNode p = path_node(next_id(prefix), hline_path(x, top, width));
  p.stroke = solid_stroke(stroke, stroke_width);
  put_node(std::move(p));
}

void BlockLayout::add_line(std::string_view prefix, double x1, double y1, double x2, double y2, std::string_view stroke,
                           double stroke_width) {
  std::string d = move_to(x1, y1);
  d += " L ";
  append_fixed2(d, x2);
  d += ',';
  append_fixed2(d, y2);
  PathNode p = path_node(next_id(prefix), std::move(d));
  p.stroke = solid_stroke(stroke, stroke_width);
  put_node(std::move(p));
}

void BlockLayout::add_fill(std::string_view prefix, double x, double top, double width, double height,
                           std::string_view fill) {
  PathNode p = path_node(next_id(prefix), rect_path(x, top, width, height));
  p.fill = PaintSolid{std::string(fill), 1};
  put_node(std::move(p));
}

void BlockLayout::add_image(std::string_view prefix, const DocumentBlock::Image& image, double x, double top,
                            double width, double height) {
  ImageNode n;
  n.id = next_id(prefix);
  n.href = image.href;
  n.x = x;
  n.y = top;
  n.width = width;
  n.height = height;
  n.opacity = 1;
  n.meta.semantic_role = "document:image";
  n.meta.alt_text = image.alt;
  orient_image_node(n, image.orientation);
  put_node(std::move(n));
}

void BlockLayout::add_notice(std::string text) { add_warning(page_, std::move(text)); }

void BlockLayout::add_node(std::string_view prefix, Node node) {
  const std::string id = next_id(prefix);
  std::visit([&](auto& n) { n.id = id; }, node.v);
  put_node(std::move(node));
}

void BlockLayout::add_drawing(std::string_view prefix, const Page& drawing, double x, double top, double scale) {
  GroupNode group;
  group.id = next_id(prefix);
  const std::string own = group.id + "-";
  const auto renamed = [&own](const std::optional<std::string>& id) -> std::optional<std::string> {
    if (!id) return std::nullopt;
    return own + *id;
  };
  group.transform = {scale, 0, 0, scale, x, top};
  group.meta.semantic_role = "document:drawing";
  // The drawing's nodes are flat (the SVG input page holds no groups), so each is renamed
  // where it stands.
  group.nodes = drawing.nodes;
  for (Node& node : group.nodes) {
    std::visit(
        [&](auto& n) {
          if (!n.id.empty()) n.id = own + n.id;
          n.clip_id = renamed(n.clip_id);
          if (!n.meta.mask_id.empty()) n.meta.mask_id = own + n.meta.mask_id;
        },
        node.v);
  }
  // The drawing's masks, renamed as its nodes are; their nodes are drawn in the space of the
  // node each masks, so they stand as the drawing wrote them.
  for (const Mask& mask : drawing.masks) {
    Mask copy = mask;
    copy.id = own + mask.id;
    for (Node& node : copy.nodes) {
      std::visit(
          [&](auto& n) {
            if (!n.id.empty()) n.id = own + n.id;
            n.clip_id = renamed(n.clip_id);
          },
          node.v);
    }
    page_.masks.push_back(std::move(copy));
  }
  for (const ClipPath& clip : drawing.clips) {
    ClipPath copy = clip;
    copy.id = own + clip.id;
    copy.parent_id = renamed(clip.parent_id);
    page_.clips.push_back(std::move(copy));
  }
  // What lies outside the drawing's own box is not drawn, as a viewport clips it. A node's
  // clip stands in the space around the node, so the group's is the box on the page.
  ClipPath box;
  box.id = own + "box";
  box.d = rect_path(x, top, drawing.width * scale, drawing.height * scale);
  group.clip_id = box.id;
  page_.clips.push_back(std::move(box));
  put_node(std::move(group));
}

}  // namespace html

PageGeometry checked_page_geometry(const PageGeometry& g) {
  const auto side = [](double v) { return std::isfinite(v) && v > 0 && v <= kMaxPageSide; };
  const auto margin = [](double v) { return std::isfinite(v) && v >= 0 && v <= kMaxPageSide; };
  if (!side(g.width) || !side(g.height) || !margin(g.left) || !margin(g.right) || !margin(g.top) || !margin(g.bottom) ||
      g.content_width() < kMinTextArea || g.content_bottom() - g.top < kMinTextArea) {
    return PageGeometry{};
  }
  return g;
}

Page new_html_page(std::uint64_t page_no, const PageGeometry& geometry) {
  Page page = new_page(page_no, html::kPageSourceFormat, geometry.width, geometry.height);
  page.nodes.emplace_back(html::page_background(page_no, html::background_outline(geometry)));
  return page;
}

}  // namespace lq
