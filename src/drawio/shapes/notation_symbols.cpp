// Symbols of technical notations: the logic gate, the network bus and the integration
// message channels, the C4 person, the value-stream truck, the activity final node, and the
// ArchiMate 3 elements with their type pictograms.
#include <algorithm>
#include <array>
#include <cmath>

#include "drawio/shapes/library_families.hpp"

namespace lq::drawio {

namespace {

// A gate draws at most this many input wires.
constexpr double kMaxGateInputs = 64;

// The wires are painted first and the body afterwards, so a filled body hides the wire ends that
// run under it. An operation other than "or" and "xor" gets the flat-backed body with the
// half-ellipse front.
bool paint_logic_gate(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                      std::vector<Node>& nodes) {
  const DrawioStyle& style = cell.style;
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  const std::string op = style_string_or(style, "operation", "and");
  // The clamp keeps the divisor below at 1 or more and bounds the wire path, whatever number the
  // style holds.
  const double n = std::clamp(style_number_or(style, "numinputs", 2), 1.0, kMaxGateInputs);
  const int k = static_cast<int>(n);
  // Input wires must reach the back of the body. The flat back stands at 0.2 * w. The curved back
  // starts at 0.15 * w and its arc bulges inwards by 0.6 * w * (1 - 0.866), about 0.08 * w, so its
  // deepest point is near 0.23 * w.
  const double f = op == "and" ? 0.2 : 0.23;
  std::string wires = line_path(x + 0.8 * w, cy, R, cy);
  for (int i = 0; i < k; ++i) {
    // Each wire sits in the middle of its share of the height: two inputs on a height of 40 give y
    // + 10 and y + 30.
    const double yi = y + (i + 0.5) * h / n;
    wires += ' ';
    wires += line_path(x, yi, x + f * w, yi);
  }
  PartWriter parts(context, nodes);
  parts.outline(std::move(wires));
  if (op == "xor") {
    // This is the same arc as the back of the body, moved 0.05 * w to the left, which gives the
    // second line parallel to it. It is only stroked, so the wires stay visible through it.
    parts.outline(path_template("M {} {} A {} {} 0 0 1 {} {}", {x + 0.1 * w, y, 0.6 * w, h, x + 0.1 * w, B}));
  }
  std::string body;
  if (op == "or" || op == "xor") {
    body = path_template("M {} {} A {} {} 0 0 1 {} {} A {} {} 0 0 1 {} {} L {} {} A {} {} 0 0 0 {} {} Z",
                         {x + 0.4 * w, y, 0.45 * w, 0.83 * h, x + 0.8 * w, cy, 0.45 * w, 0.83 * h, x + 0.4 * w, B,
                          x + 0.15 * w, B, 0.6 * w, h, x + 0.15 * w, y});
  } else {
    // The arc's horizontal radius of 0.3 * w carries the front from the middle to 0.8 * w, exactly
    // where the output wire begins.
    body = path_template("M {} {} L {} {} A {} {} 0 0 1 {} {} L {} {} Z",
                         {x + 0.2 * w, y, cx, y, 0.3 * w, h / 2, cx, B, x + 0.2 * w, B});
  }
  const auto fill = library_cell_fill(style);
  parts.solid(std::move(body), fill, true);
  if (style_flag(style, "negating")) {
    // The bubble spans 0.8 * w to 0.9 * w on the output wire and has to come after the wires and
    // the body to lie on top of them. Both its sides derive from w, so it stays a circle in a
    // rectangle of any proportions.
    parts.solid(ellipse_path({x + 0.8 * w, cy - 0.05 * w, 0.1 * w, 0.1 * w}), fill, true);
  }
  return true;
}

// The bar is 20 units high whatever the height of the rectangle. An arc of radius 12 over a chord
// of 20 bulges by 12 - sqrt(144 - 100), about 5.4, so the inset of 8 keeps the round ends about
// 2.6 inside the frame.
std::string bus_body_path(const Frame& t) {
  return path_template("M {} {} A 12 12 0 0 1 {} {} L {} {} A 12 12 0 0 1 {} {} Z",
                       {t.x + 8, t.cy + 10, t.x + 8, t.cy - 10, t.R - 8, t.cy - 10, t.R - 8, t.cy + 10});
}

// Two arcs between the same two points make a lens about 10.7 wide. Its right half repeats the end
// arc of bus_body_path, so the 8 and 10 offsets and the radius must change in both functions
// together.
std::string bus_cap_path(const Frame& t) {
  return path_template("M {} {} A 12 12 0 0 1 {} {} A 12 12 0 0 1 {} {} Z",
                       {t.R - 8, t.cy - 10, t.R - 8, t.cy + 10, t.R - 8, t.cy - 10});
}

bool paint_network_bus(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                       std::vector<Node>& nodes) {
  const Frame t(r);
  PartWriter parts(context, nodes);
  parts.solid(bus_body_path(t), library_cell_fill(cell.style), true);
  // The cap lies over the end of the body and must be painted after it. It is white whatever fill
  // the cell has.
  parts.solid(bus_cap_path(t), std::string("#FFFFFF"), true);
  return true;
}

bool paint_c4_person(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context, std::vector<Node>& nodes) {
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  const double d = std::isnan(w / 2) ? h / 3 : std::min(h / 3, w / 2);
  // The shoulders start at 0.8 * d, so the body overlaps the lowest fifth of the head. For w 100
  // and h 120, d is 40, the corner radius s is 20 and the body starts at y + 32. As d is at most w
  // / 2 and h / 3, the rounded corners always have room.
  const double s = d / 2, t = y + 0.8 * d;
  const auto fill = library_cell_fill(cell.style);
  const std::string head = ellipse_path({cx - s, y, d, d});
  PartWriter parts(context, nodes);
  parts.solid(head, fill, true);
  parts.solid(path_template("M {} {} A {} {} 0 0 1 {} {} L {} {} A {} {} 0 0 1 {} {} L {} {} A {} {} 0 0 1 {} {} "
                            "L {} {} A {} {} 0 0 1 {} {} Z",
                            {x, t + s, s, s, x + s, t, R - s, t, s, s, R, t + s,
                             R, B - s, s, s, R - s, B, x + s, B, s, s, x, B - s}),
              fill, true);
  // Painting the head again after the body covers the part of the body's top edge that crosses it.
  parts.solid(head, fill, true);
  return true;
}

bool paint_truck(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context, std::vector<Node>& nodes) {
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  const auto fill = library_cell_fill(cell.style);
  PartWriter parts(context, nodes);
  parts.solid(drawio_rect_path({x, y, 0.6 * w, 0.8 * h}), fill, true);
  // The cab runs from 0.35 * h to 0.8 * h, so its lower edge lines up with that of the cargo box,
  // and the wheels fill the remaining 0.2 * h.
  parts.solid(drawio_rect_path({x + 0.6 * w, y + 0.35 * h, 0.4 * w, 0.45 * h}), fill, true);
  parts.solid(ellipse_path({x + 0.15 * w, y + 0.8 * h, 0.2 * w, 0.2 * h}), parts.stroke_color(), true);
  parts.solid(ellipse_path({x + 0.65 * w, y + 0.8 * h, 0.2 * w, 0.2 * h}), parts.stroke_color(), true);
  return true;
}

bool paint_activity_final(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                          std::vector<Node>& nodes) {
  PartWriter parts(context, nodes);
  parts.solid(ellipse_path(r), library_cell_fill(cell.style), true);
  // The inner disc keeps a ring of 5 units on each side, so a width of 30 leaves a disc of 20.
  // Below 10 units the size is held at 0 instead of turning negative.
  parts.solid(ellipse_path({r.x + 5, r.y + 5, std::max(r.width - 10, 0.0), std::max(r.height - 10, 0.0)}),
              parts.stroke_color(), true);
  return true;
}

void paint_glyph_parts(const std::vector<GlyphPart>& glyph, const std::optional<std::string>& fill, PartWriter& parts) {
  // Parts are painted in list order, so later ones cover earlier ones. An unfilled part gets no
  // fill even when the cell has one, but it is still stroked.
  for (const GlyphPart& part : glyph) parts.solid(part.path, part.filled ? fill : std::nullopt, true);
}

// One painter serves two table rows. The "shape" value decides which body is drawn, which style
// key names the pictogram and where the pictogram sits.
bool paint_archimate3_element(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                              std::vector<Node>& nodes) {
  const DrawioStyle& style = cell.style;
  const auto [x, y, w, h, R, B, cx, cy, m] = Frame(r);
  const bool tech = style_value(style, "shape") == "mxgraph.archimate3.tech";
  const auto fill = library_cell_fill(style);
  PartWriter parts(context, nodes);
  if (tech) {
    paint_glyph_parts(paint_archimate3_shape("node", r), fill, parts);
  } else {
    const std::string architype = style_string_or(style, "architype", "square");
    std::string body;
    // The cut corners take 10 units from each end of a side. At 20 the straight piece shrinks to
    // nothing, and below that the points would cross, so smaller cells fall through to the plain
    // rectangle.
    if (architype == "oct" && h >= 20 && w >= 20) {
      body = polygon_path(
          {{x, y + 10}, {x + 10, y}, {R - 10, y}, {R, y + 10}, {R, B - 10}, {R - 10, B}, {x + 10, B}, {x, B - 10}});
    } else if (architype == "rounded") {
      body = rounded_rect_path(r, 10, 10);
    } else {
      body = drawio_rect_path(r);
    }
    parts.solid(std::move(body), fill, true);
  }
  // The pictogram box is 15 x 15. An application element leaves 5 units to the right and above it;
  // a tech element moves it in to 15 units from both sides.
  const double dx = tech ? -30 : -20, dy = tech ? 15 : 5;
  const std::string type = style_string_or(style, tech ? "techtype" : "apptype", "");
  paint_glyph_parts(paint_archimate3_shape(type, {R + dx, y + dy, 15, 15}), fill, parts);
  // The dot is centred in the pictogram, as 4.5 + 6 / 2 is half of 15, and comes last so that the
  // glyph cannot cover it.
  if (type == "goal") parts.solid(ellipse_path({R + dx + 4.5, y + dy + 4.5, 6, 6}), parts.stroke_color(), true);
  return true;
}

constexpr std::array<LibraryPainterRow, 7> kNotationSymbolsRows = {{
    {"mxgraph.electrical.logic_gates.logic_gate", paint_logic_gate},
    {"mxgraph.networks.bus", paint_network_bus},
    {"mxgraph.c4.person", paint_c4_person},
    {"mxgraph.lean_mapping.truck_shipment", paint_truck},
    {"mxgraph.sysml.actFinal", paint_activity_final},
    {"mxgraph.archimate3.application", paint_archimate3_element},
    {"mxgraph.archimate3.tech", paint_archimate3_element},
}};

}  // namespace

bool paint_message_channel(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                           std::vector<Node>& nodes) {
  const DrawioStyle& style = cell.style;
  const Frame t(r);
  const std::string first = style_string_or(style, "channelcolor1", "#E6E6E6");
  PartWriter parts(context, nodes);
  // The whole rectangle is handed over for the gradient, not the box of the bar. In a cell 60 high
  // the bar covers only the units from 20 to 40.
  parts.gradient(bus_body_path(t), r, first, style_string_or(style, "channelcolor2", "#808080"), true);
  parts.solid(bus_cap_path(t), first, true);
  // The octagonal marker is 12 units across and centred on the bar, so it fits within the bar's
  // height of 20. A cell without a "shape" value counts as an empty name and gets no marker.
  if (style_value(style, "shape").value_or("").ends_with("deadLetterChannel")) {
    const double cx = t.cx, cy = t.cy;
    parts.solid(polygon_path({{cx - 6, cy - 3},
                              {cx - 3, cy - 6},
                              {cx + 3, cy - 6},
                              {cx + 6, cy - 3},
                              {cx + 6, cy + 3},
                              {cx + 3, cy + 6},
                              {cx - 3, cy + 6},
                              {cx - 6, cy + 3}}),
                style_string_or(style, "markercolor", "#FF0000"), true);
    parts.outline_stroked(line_path(cx - 4, cy, cx + 4, cy), style_string_or(style, "markericoncolor", "#FFFFFF"), 2);
  }
  return true;
}

bool paint_archimate3_glyph_shape(const DrawioCell& cell, const ShapeRect& r, ShapePaintContext& context,
                                  std::vector<Node>& nodes) {
  const std::string_view shape = style_value(cell.style, "shape").value_or("");
  // This drops as many characters as the prefix has, without comparing them:
  // "mxgraph.archimate3.goal" becomes "goal". The min is needed because substr throws when the
  // start lies past the end; a shorter name yields an empty type.
  const std::string_view type = shape.substr(std::min(shape.size(), std::string_view("mxgraph.archimate3.").size()));
  PartWriter parts(context, nodes);
  paint_glyph_parts(paint_archimate3_shape(type, r), library_cell_fill(cell.style), parts);
  return true;
}

// The span points into a constexpr array with static storage, so callers may keep it for the whole
// run.
std::span<const LibraryPainterRow> notation_symbol_rows() { return kNotationSymbolsRows; }

}  // namespace lq::drawio
