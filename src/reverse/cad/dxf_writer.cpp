/*
 * Writes one SVG page as DXF text, a stream of group codes each followed by its value. write_dxf
 * reads the geometry, gathers the distinct layer names, writes the header and the layer table, and
 * then turns the shapes into entities in page order. DxfOut does the formatting and holds the page
 * height, so that points are flipped in one place. A group belongs to the record opened by the
 * last code 0, which makes the order of calls part of the format.
 */
#include "reverse/cad/dxf_writer.hpp"

#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "reverse/cad/cad_geometry.hpp"

namespace lq {

namespace {

struct PaletteEntry {
  std::uint16_t index;
  int r, g, b;
};

// Kept in rising index order, on which the tie rule of nearest_aci_color rests.
constexpr PaletteEntry kAciPalette[] = {
    {1, 255, 0, 0},   {2, 255, 255, 0},   {3, 0, 255, 0},     {4, 0, 255, 255},   {5, 0, 0, 255},
    {6, 255, 0, 255}, {7, 255, 255, 255}, {8, 128, 128, 128}, {9, 192, 192, 192},
};

class DxfOut {
 public:
  DxfOut(OutBuffer& out, double height) : out_(out), height_(height) {}

  // Codes are right-aligned to three characters.
  void code(int c) {
    if (c < 10) {
      out_.put("  ");
    } else if (c < 100) {
      out_.put(' ');
    }
    out_.put_u64(static_cast<unsigned long long>(c));
    out_.put('\n');
  }
  void group(int c, std::string_view value) {
    code(c);
    out_.put(value);
    out_.put('\n');
  }
  void number(int c, double value) {
    code(c);
    put_fixed(out_, value, 4);
    out_.put('\n');
  }
  void integer(int c, unsigned long long value) {
    code(c);
    out_.put_u64(value);
    out_.put('\n');
  }
  // The y code is ten above the x code, giving 10/20 for a first point and 11/21 for a second. On
  // a page 100 high, y = 30 is written as 70.
  void point(double x, double y, int x_code = 10) {
    number(x_code, x);
    number(x_code + 10, height_ - y);
  }
  // An R12 polyline: POLYLINE (vertices follow, closed flag, its colour), one VERTEX per
  // point, SEQEND. The lightweight polyline of later versions is not an R12 entity, and
  // readers of an AC1009 drawing refuse it.
  void polyline(std::string_view layer, bool closed, std::optional<SvgColor> c, const CadContour& points) {
    group(0, "POLYLINE");
    group(8, layer);
    group(66, "1");
    // The record's own point is the SVG origin after the same flip, hence height_ and not 0 for y.
    number(10, 0);
    number(20, height_);
    number(30, 0);
    group(70, closed ? "1" : "0");
    color(c);
    for (const auto& [x, y] : points) {
      group(0, "VERTEX");
      group(8, layer);
      point(x, y);
    }
    group(0, "SEQEND");
    group(8, layer);
  }
  void color(std::optional<SvgColor> c) {
    // Without a colour group the entity takes its layer's colour, which the layer table sets to 7.
    if (!c) return;
    integer(62, nearest_aci_color(*c));
    out_.put(" 420\n");
    out_.put_u64(*c);
    out_.put('\n');
  }

 private:
  OutBuffer& out_;
  double height_;
};

const std::string& layer_of(const SvgShape& shape) {
  return std::visit([](const auto& s) -> const std::string& { return s.layer; }, shape);
}

}  // namespace

std::uint16_t nearest_aci_color(std::uint32_t rgb) {
  const int r = static_cast<int>((rgb >> 16) & 0xFF), g = static_cast<int>((rgb >> 8) & 0xFF);
  const int b = static_cast<int>(rgb & 0xFF);
  std::uint16_t best = 0;
  long best_distance = 0;
  for (const PaletteEntry& e : kAciPalette) {
    const long d = long{e.r - r} * (e.r - r) + long{e.g - g} * (e.g - g) + long{e.b - b} * (e.b - b);
    // Index 0 is not in the palette, so it can mark "nothing chosen yet". For 0xFF8000 red is
    // 128^2 = 16384 away and yellow 127^2 = 16129, so the result is 2; black gives 8, as grey at
    // 49152 is nearer than red at 65025.
    if (best == 0 || d < best_distance) best = e.index, best_distance = d;
  }
  return best;
}

Status write_dxf(std::string_view svg, OutBuffer& out) {
  LQ_ASSIGN_OR_RETURN(const SvgGeometry geometry, read_cad_geometry(svg));
  // Layer "0" is listed first and marked as seen, so a shape on a layer of that name does not
  // declare it twice. Both containers hold views, so the names must stay alive until the table is
  // written.
  std::vector<std::string_view> layers{"0"};
  std::unordered_set<std::string_view> seen{"0"};
  for (const SvgShape& shape : geometry.entities) {
    const std::string& name = layer_of(shape);
    if (!name.empty() && seen.insert(name).second) layers.push_back(name);
  }

  DxfOut dxf(out, geometry.height);
  dxf.group(0, "SECTION");
  dxf.group(2, "HEADER");
  dxf.group(9, "$ACADVER");
  dxf.group(1, "AC1009");
  dxf.group(9, "$INSUNITS");
  dxf.group(70, "4");
  dxf.group(0, "ENDSEC");
  dxf.group(0, "SECTION");
  dxf.group(2, "TABLES");
  dxf.group(0, "TABLE");
  dxf.group(2, "LAYER");
  for (const std::string_view name : layers) {
    dxf.group(0, "LAYER");
    dxf.group(2, name);
    dxf.group(70, "0");
    dxf.group(62, "7");
    dxf.group(6, "CONTINUOUS");
  }
  dxf.group(0, "ENDTAB");
  dxf.group(0, "ENDSEC");
  dxf.group(0, "SECTION");
  dxf.group(2, "BLOCKS");
  dxf.group(0, "ENDSEC");
  dxf.group(0, "SECTION");
  dxf.group(2, "ENTITIES");

  for (const SvgShape& shape : geometry.entities) {
    // Says whether colour groups must still follow the entity. It is false for a skipped shape,
    // and also for a polyline: after polyline() the open record is SEQEND, and a colour put there
    // would miss the POLYLINE.
    bool written = true;
    if (const auto* line = std::get_if<SvgLine>(&shape)) {
      dxf.group(0, "LINE");
      dxf.group(8, line->layer.name());
      dxf.point(line->x1, line->y1);
      dxf.point(line->x2, line->y2, 11);
    } else if (const auto* rect = std::get_if<SvgRect>(&shape)) {
      if (rect->width > 0 && rect->height > 0) {
        dxf.polyline(rect->layer.name(), true, shape_color(shape),
                     {{rect->x, rect->y},
                      {rect->x + rect->width, rect->y},
                      {rect->x + rect->width, rect->y + rect->height},
                      {rect->x, rect->y + rect->height}});
        written = false;  // the colour went on the POLYLINE record
      } else {
        written = false;
      }
    } else if (const auto* circle = std::get_if<SvgCircle>(&shape)) {
      if (circle->r > 0) {
        dxf.group(0, "CIRCLE");
        dxf.group(8, circle->layer.name());
        dxf.point(circle->cx, circle->cy);
        dxf.number(40, circle->r);
      } else {
        written = false;
      }
    } else if (const auto* poly = std::get_if<SvgPolyline>(&shape)) {
      // A polyline can arrive with a single point once its non-finite ones have been removed.
      if (poly->points.size() >= 2) {
        dxf.polyline(poly->layer.name(), poly->closed, shape_color(shape), poly->points);
        written = false;
      } else {
        written = false;
      }
    } else if (const auto* text = std::get_if<SvgText>(&shape)) {
      dxf.group(0, "TEXT");
      dxf.group(8, text->layer.name());
      dxf.point(text->x, text->y);
      dxf.number(40, text->font_size);
      // A line break inside the text would end the group early and shift every later one.
      std::string value = text->text;
      for (char& c : value) {
        if (c == '\n' || c == '\r') c = ' ';
      }
      dxf.group(1, value);
    }
    if (written) dxf.color(shape_color(shape));
    if (out.failed()) return out.status();
  }
  dxf.group(0, "ENDSEC");
  dxf.group(0, "EOF");
  return out.status();
}

}  // namespace lq
