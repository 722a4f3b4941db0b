// The library painter: exact stencil-library shape names, each a row of one table, painted
// as numbered parts with the cell's colours. Families add their rows here. Two families are
// reached through name tests instead (the integration channels and the ArchiMate service
// and actor glyphs), tried after the exact names. A name that no row takes answers false,
// and the vertex renderer goes on with its own shapes and fallbacks; the pie chart paints
// only under its own name.
#include <algorithm>
#include <array>
#include <cctype>
#include <span>
#include <unordered_map>

#include "drawio/shapes/library_families.hpp"

namespace lq::drawio {

namespace {

using LibraryTable = std::unordered_map<std::string_view, LibraryPainter>;

// The table is built on the first call and kept for the life of the program. Its keys are views
// into the rows' own text, so the arrays behind the family lists must have static storage.
const LibraryTable& library_table() {
  static const LibraryTable kTable = [] {
    LibraryTable table;
    const std::array<std::span<const LibraryPainterRow>, 8> families = {
        ios_library_rows(),  ios7_library_rows(), mockup_container_rows(), mockup_control_rows(),
        mockup_chart_rows(), infographic_rows(),  notation_symbol_rows(),  device_shape_rows()};
    for (const auto rows : families) {
      // emplace keeps the entry already present, so when two families list the same name the
      // earlier family in the array wins.
      for (const LibraryPainterRow& row : rows) table.emplace(row.shape, row.paint);
    }
    return table;
  }();
  return kTable;
}

constexpr std::string_view kArchimatePrefix = "mxgraph.archimate3.";

LibraryPainter find_library_painter(std::string_view shape) {
  const auto it = library_table().find(shape);
  if (it != library_table().end()) return it->second;
  if (is_eip_channel_name(shape)) return paint_message_channel;
  // substr throws when its start lies past the end; the prefix test before it rules that out. The
  // comparison is case-sensitive.
  if (shape.size() >= kArchimatePrefix.size() && shape.starts_with(kArchimatePrefix) &&
      is_archimate3_glyph_type(shape.substr(kArchimatePrefix.size()))) {
    return paint_archimate3_glyph_shape;
  }
  return nullptr;
}

}  // namespace

// A missing fill key means white, while a value that parse_drawio_color turns down gives no colour
// at all, so callers must handle an empty result.
std::optional<std::string> library_cell_fill(const DrawioStyle& style) {
  const auto fill = style_value(style, "fillcolor");
  return parse_drawio_color(fill ? *fill : "#FFFFFF");
}

// Lets through two forms of colour text, unchanged: a run of letters, digits and '#', or an rgb,
// rgba, hsl or hsla call with plain numeric arguments. For example "#ff0000" and "rgb(1, 2, 3)"
// pass, while "rgb(var(1))" fails on its inner letters. Empty text counts as a word and comes back
// empty.
std::optional<std::string> library_paint_text(std::string_view text) {
  auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '#'; };
  if (std::all_of(text.begin(), text.end(), is_word)) return std::string(text);
  const std::size_t open = text.find('(');
  if (open == std::string_view::npos || !text.ends_with(')')) return std::nullopt;
  const std::string function = ascii_lower(text.substr(0, open));
  if (function != "rgb" && function != "rgba" && function != "hsl" && function != "hsla") return std::nullopt;
  // The text ends with ')' after the '(' at open, so the subtraction cannot wrap. "rgb(1,2)" has
  // size 8 and open 3, which leaves the 3 characters "1,2".
  const std::string_view inner = text.substr(open + 1, text.size() - open - 2);
  const bool numbers = std::all_of(inner.begin(), inner.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0 || c == ',' || c == ' ' || c == '.' || c == '%' ||
           c == '+' || c == '-';
  });
  if (!numbers) return std::nullopt;
  return std::string(text);
}

bool is_eip_channel_name(std::string_view shape) {
  return shape.size() >= 12 && shape.starts_with("mxgraph.eip.") && shape.ends_with("Channel");
}

bool is_archimate3_body_name(std::string_view shape) {
  return shape == "mxgraph.archimate3.application" || shape == "mxgraph.archimate3.tech";
}

bool is_archimate3_glyph_type(std::string_view type) { return type == "service" || type == "actor"; }

bool is_infographic_banner_name(std::string_view shape) {
  return shape == "mxgraph.infographic.banner" || shape == "mxgraph.infographic.bannerSingleFold";
}

// The circle runs from the top through left, bottom and right back to the top in quarter arcs,
// because an SVG arc that ends where it starts draws nothing.
std::vector<PathCommand> circle_arc_commands(double cx, double cy, double r) {
  auto arc = [r](double x, double y) { return PathCommand{PathCommandKind::Arc, false, false, {r, r, x, y}}; };
  return {PathCommand{PathCommandKind::Move, false, false, {cx, cy - r}},
          arc(cx - r, cy),
          arc(cx, cy + r),
          arc(cx + r, cy),
          arc(cx, cy - r),
          PathCommand{PathCommandKind::Close, false, false, {}}};
}

// left is the edge of the circle's box, not its centre: cy 10, r 4 and left 2 give a centre at x
// 6.
std::pair<std::string, std::optional<std::string>> circle_with_color(const std::optional<std::string>& color, double cy,
                                                                     double r, double left) {
  return {ellipse_path({left, cy - r, 2 * r, 2 * r}), color};
}

// The head takes half the size and the shaft is 0.4 of it thick. With size 20, top 64, left 12 and
// pointing left, the tip is at x 12, the head's base at 22 and the tail at 32, with the shaft
// between y 70 and 78.
std::string arrow_polygon_path(double size, double top, double left, bool pointing_right) {
  const double tip = pointing_right ? left + size : left;
  const double tail = pointing_right ? left : left + size;
  const double mid = left + 0.5 * size;
  return polygon_path({{tip, top + 0.5 * size},
                       {mid, top},
                       {mid, top + 0.3 * size},
                       {tail, top + 0.3 * size},
                       {tail, top + 0.7 * size},
                       {mid, top + 0.7 * size},
                       {mid, top + size}});
}

// A false result from the checks here leaves nodes untouched; after them the painter's own answer
// is passed on.
bool paint_library_shape(const DrawioCell& cell, const ShapeRect& rect, const Transform& transform,
                         std::vector<Node>& nodes) {
  // Written as negated comparisons so that a width or height that is not a number is turned away
  // too; the painters can then divide by sizes above zero.
  if (!(rect.width > 0) || !(rect.height > 0)) return false;
  const auto shape = style_value(cell.style, "shape");
  if (!shape) return false;
  const LibraryPainter paint = find_library_painter(*shape);
  if (paint == nullptr) return false;
  ShapePaintContext context;
  context.id_prefix = "drawio-" + cell.id;
  context.source_id = cell.id;
  const auto stroke = style_value(cell.style, "strokecolor");
  context.stroke_color = parse_drawio_color(stroke ? *stroke : "#000000");
  context.stroke_width = std::max(style_number_or(cell.style, "strokewidth", 1), 0.0);
  // The style gives opacity in percent: 40 becomes 0.4 and 150 is held at 1.
  context.opacity = std::clamp(style_number_or(cell.style, "opacity", 100) / 100, 0.0, 1.0);
  context.transform = transform;
  return paint(cell, rect, context, nodes);
}

}  // namespace lq::drawio
