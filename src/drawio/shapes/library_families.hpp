// The stencil-library families of the library painter and the operations they share: the
// part writer over the per-cell context, the circle, dot and block arrow builders, the
// ArchiMate pictograms, and the dispatch tests on shape names. Branches write coordinates in
// the named families' Frame. Every function here is pure apart from appending part nodes;
// none fails or reports.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drawio/shapes/named_families.hpp"
#include "drawio/shapes/shape_library.hpp"

namespace lq::drawio {

// The cell fill of a library shape: "fillcolor" parsed, "#FFFFFF" when the key is missing,
// nothing for "none" and the other values that name no colour.
std::optional<std::string> library_cell_fill(const DrawioStyle& style);

// A colour text read from the style for a part, kept as written when it is a colour token
// (letters, digits and "#", or an rgb()/rgba()/hsl()/hsla() form of numbers); nothing for
// any other text, so that a style cannot make a page refer to an outside resource
// ("url(...)") or carry markup in a paint attribute.
std::optional<std::string> library_paint_text(std::string_view text);

// Appends the parts of one cell through the part builders. "Cell stroke" parts take the
// cell's stroke colour when it has one; a colour text given explicitly is used as written
// (when library_paint_text keeps it; otherwise the part has no such fill or stroke).
class PartWriter {
 public:
  PartWriter(ShapePaintContext& context, std::vector<Node>& nodes) : context_(context), nodes_(nodes) {}

  const std::optional<std::string>& stroke_color() const { return context_.stroke_color; }
  double stroke_width() const { return context_.stroke_width; }

  void solid(std::string d, const std::optional<std::string>& fill, bool cell_stroke, double factor = 1) {
    push_solid_part(context_, nodes_, std::move(d), paint_text(fill), cell_stroke, factor, std::nullopt);
  }
  void solid_stroked(std::string d, const std::optional<std::string>& fill, const std::string& stroke,
                     double factor = 1) {
    push_solid_part(context_, nodes_, std::move(d), paint_text(fill), false, factor, library_paint_text(stroke));
  }
  // Stroked with the given text unless it is exactly "none", then without stroke.
  void solid_stroked_unless_none(std::string d, const std::string& fill, const std::string& stroke) {
    if (stroke == "none") {
      solid(std::move(d), fill, false);
    } else {
      solid_stroked(std::move(d), fill, stroke);
    }
  }
  void shade(std::string d, std::string_view color, double factor) {
    push_solid_part(context_, nodes_, std::move(d), std::string(color), false, factor, std::nullopt);
  }
  void outline(std::string d) {
    push_shape_part(context_, nodes_, std::move(d), PaintNone{}, true, std::nullopt, 0, false);
  }
  void outline_stroked(std::string d, const std::string& stroke) {
    push_shape_part(context_, nodes_, std::move(d), PaintNone{}, false, library_paint_text(stroke), 0, false);
  }
  void outline_stroked(std::string d, const std::string& stroke, double width) {
    push_shape_part(context_, nodes_, std::move(d), PaintNone{}, false, library_paint_text(stroke), width, true);
  }
  void outline_width(std::string d, double width) {
    push_shape_part(context_, nodes_, std::move(d), PaintNone{}, true, std::nullopt, width, true);
  }
  void gradient(std::string d, const ShapeRect& box, std::string_view first, std::string_view second,
                bool cell_stroke) {
    push_gradient_part(context_, nodes_, std::move(d), box, first, second, cell_stroke);
  }

 private:
  static std::optional<std::string> paint_text(const std::optional<std::string>& text) {
    return text ? library_paint_text(*text) : std::nullopt;
  }

  ShapePaintContext& context_;
  std::vector<Node>& nodes_;
};

// A circle as six commands: from the top, counter-clockwise through the left, bottom and
// right points back to the top, then closed.
std::vector<PathCommand> circle_arc_commands(double cx, double cy, double r);
// The ellipse path of the box {left, cy - r, 2r, 2r} and a copy of the colour.
std::pair<std::string, std::optional<std::string>> circle_with_color(const std::optional<std::string>& color, double cy,
                                                                     double r, double left);
// A seven-point block arrow filling the square {left, top, size, size}.
std::string arrow_polygon_path(double size, double top, double left, bool pointing_right);

// Name tests of the library dispatch (exact, case-sensitive).
bool is_eip_channel_name(std::string_view shape);
bool is_archimate3_body_name(std::string_view shape);
bool is_archimate3_glyph_type(std::string_view type);
bool is_infographic_banner_name(std::string_view shape);

// One piece of an ArchiMate pictogram.
struct GlyphPart {
  std::string path;
  bool filled = false;
};
// The pictogram of an ArchiMate 3 type name in the box; empty for a name without one.
std::vector<GlyphPart> paint_archimate3_shape(std::string_view type, const ShapeRect& box);

// The mockup pie chart's values and colours read from its style texts.
inline constexpr std::size_t kMaxPieParts = 64;
std::vector<double> parse_pie_parts(std::string_view text);
std::vector<std::string> parse_part_colors(std::string_view text);

// The families' rows of the library painter's table.
std::span<const LibraryPainterRow> ios_library_rows();
std::span<const LibraryPainterRow> ios7_library_rows();
std::span<const LibraryPainterRow> mockup_container_rows();
std::span<const LibraryPainterRow> mockup_control_rows();
std::span<const LibraryPainterRow> mockup_chart_rows();
std::span<const LibraryPainterRow> infographic_rows();
std::span<const LibraryPainterRow> notation_symbol_rows();
std::span<const LibraryPainterRow> device_shape_rows();

// The branches reached through name tests rather than exact names.
bool paint_message_channel(const DrawioCell& cell, const ShapeRect& rect, ShapePaintContext& context,
                           std::vector<Node>& nodes);
bool paint_archimate3_glyph_shape(const DrawioCell& cell, const ShapeRect& rect, ShapePaintContext& context,
                                  std::vector<Node>& nodes);

}  // namespace lq::drawio
