// The DXF drawing: group-code pairs, layers, line types, blocks and the fourteen entity
// kinds, shared by the ASCII and binary DXF entries, the section readers and the page
// builder. Coordinates, sizes and angles are 64-bit floats in drawing units and degrees; the
// model is two-dimensional (z, thickness, extrusion and handles are not kept). A drawing owns
// everything in it and is dropped once its page is built.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace lq {

// One group: an integer code and its value text (as the pair reader delivers it).
struct DxfGroupPair {
  std::int32_t code = 0;
  std::string value;
};

struct DxfLayer {
  std::optional<double> lineweight_mm;
  std::string name = "0";
  std::string color = "#000000";  // '#' and six upper-case hexadecimal digits
  std::string linetype = "CONTINUOUS";
  bool off = false;
  bool frozen = false;
};

// Name "0", colour "#000000", line type "CONTINUOUS", no line weight, on and thawed.
DxfLayer default_dxf_layer();

struct DxfLineType {
  std::string name;
  std::string description;
  std::vector<double> dashes;  // group 49 element lengths in file order; negative ones are gaps
};

struct DxfVertex {
  double x = 0;
  double y = 0;
  double bulge = 0;  // of the segment that starts at this vertex
};

struct DxfPoint {
  double x = 0;
  double y = 0;
};

// Fields every kind may carry; a kind that has no line type or line weight of its own never
// sets them. Absent colour, line type and line weight mean the layer's.
struct DxfEntityStyle {
  std::optional<double> lineweight_mm;
  std::string layer = "0";
  std::optional<std::string> color;
  std::optional<std::string> linetype;  // upper-cased
};

struct DxfLine : DxfEntityStyle {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
struct DxfPointEntity : DxfEntityStyle {
  double x = 0, y = 0;
};
struct DxfCircle : DxfEntityStyle {
  double cx = 0, cy = 0, radius = 0;
};
struct DxfArc : DxfEntityStyle {
  double cx = 0, cy = 0, radius = 0, start_angle = 0, end_angle = 360;
};
struct DxfEllipse : DxfEntityStyle {
  double cx = 0, cy = 0, major_x = 1, major_y = 0, ratio = 1, start_param = 0;
  double end_param = 6.283185307179586;
  // The Z of the extrusion direction (230): the parameters run counter-clockwise about it,
  // so clockwise as seen from +Z when it is negative.
  double extrusion_z = 1;
};

// The point of an ellipse at parameter `t` in drawing units: centre + cos t x major +
// sin t x minor, the minor axis being the extrusion x the major axis, scaled by the ratio.
DxfPoint dxf_ellipse_point(const DxfEllipse& e, double t);
// The parameter range drawn, from the start to the end parameter going forwards: (start,
// sweep) with 0 < sweep <= 2 pi.
std::pair<double, double> dxf_ellipse_sweep(const DxfEllipse& e);
struct DxfPolyline : DxfEntityStyle {
  std::vector<DxfVertex> vertices;
  bool closed = false;
};
struct DxfSpline : DxfEntityStyle {
  std::vector<DxfPoint> control_points;
  bool closed = false;
};
struct DxfSolid : DxfEntityStyle {
  DxfPoint corners[4];  // in DXF order: (10, 20), (11, 21), (12, 22), (13, 23)
};
// A 3DFACE drawn as its edges projected on XY. The fourth corner defaults to the third (a
// triangle); bits 1, 2, 4 and 8 of `invisible_edges` hide the edges that start at corners
// 1 to 4.
struct DxfFace3D : DxfEntityStyle {
  DxfPoint corners[4];
  bool has_fourth = false;
  int invisible_edges = 0;
};
// Where a text stands against its insertion point: along the line, start, centre or end;
// across it, the baseline, the bottom of the descenders, the middle or the top of the capitals.
enum class DxfTextAlongAlign : std::uint8_t { kStart, kCentre, kEnd };
enum class DxfTextAcrossAlign : std::uint8_t { kBaseline, kBottom, kMiddle, kTop };
struct DxfText : DxfEntityStyle {
  std::string text;
  double x = 0, y = 0, height = 2.5, rotation = 0;
  DxfTextAlongAlign along = DxfTextAlongAlign::kStart;
  DxfTextAcrossAlign across = DxfTextAcrossAlign::kBaseline;
};
struct DxfMText : DxfEntityStyle {
  std::string text;  // groups 3 and 1 appended in file order, formatting codes kept
  double x = 0, y = 0, height = 2.5, rotation = 0;
  int attachment = 1;  // group 71: 1-9, top/middle/bottom rows of left/centre/right
};
// The corner of the box a page fit takes for a text (two heights long, one high) below and
// left of its point, in heights, for where the text stands against the point.
struct DxfTextBoxCorner {
  double left = 0, bottom = 0;
};
inline DxfTextBoxCorner text_box_corner(const DxfText& e) {
  const double left = e.along == DxfTextAlongAlign::kCentre ? -1 : e.along == DxfTextAlongAlign::kEnd ? -2 : 0;
  const double bottom = e.across == DxfTextAcrossAlign::kMiddle ? -0.5 : e.across == DxfTextAcrossAlign::kTop ? -1 : 0;
  return {left, bottom};
}
inline DxfTextBoxCorner text_box_corner(const DxfMText& e) {
  const int column = (e.attachment - 1) % 3, row = (e.attachment - 1) / 3;
  return {column == 1 ? -1.0 : column == 2 ? -2.0 : 0.0, row == 0 ? -1.0 : row == 1 ? -0.5 : 0.0};
}
struct DxfInsert : DxfEntityStyle {
  std::string block_name;
  double x = 0, y = 0, x_scale = 1, y_scale = 1, rotation = 0;
};
struct DxfEntity;
// One boundary loop of a hatch: a polyline loop (`vertices`, `closed`) or, when `edge_loop`
// is set, an edge loop whose `edges` (lines, arcs, ellipses, splines) run one after another.
struct DxfHatchLoop {
  bool edge_loop = false;
  std::vector<DxfVertex> vertices;
  bool closed = false;
  std::vector<DxfEntity> edges;
};
struct DxfHatch : DxfEntityStyle {
  std::vector<DxfHatchLoop> boundaries;
  bool solid = false;
};
struct DxfDimension : DxfEntityStyle {
  std::string text;
  std::optional<std::string> block_name;
  double x = 0, y = 0;  // 10/20: the definition point on the dimension line
  // The definition itself, drawn when the dimension's block is missing: the type (group 70,
  // low three bits), the text point (11/21), the extension line origins (13/23, 14/24), the
  // point on the curve of radius and diameter dimensions (15/25) and the rotation (50).
  // Angular dimensions also use the point on their arc (16/26); ordinate ones measure X
  // when group 70 has bit 64, otherwise Y.
  int type = 0;
  bool ordinate_x = false;
  // Group 70 bit 128: the text is where 11/21 puts it. Without it the text is at its
  // default place, and writers may leave 11/21 at (0, 0).
  bool text_user_placed = false;
  std::optional<DxfPoint> text_point;
  DxfPoint p13, p14, p15, p16;
  double rotation = 0;
};

// The geometry of an angular dimension (type 2: the lines 13-14 and 15-10 with the arc
// through 16; type 5: the vertex 15, the legs through 13 and 14 and the arc through 10):
// the arc (centre, radius, start and sweep in degrees, counter-clockwise, the sector that
// holds the arc point) and the two extension lines from the nearer end of each leg to the
// arc's ends, empty where the arc ends on the leg. None when the points do not define an
// angle (parallel lines, a leg or the arc of no length).
struct DxfAngularDimension {
  DxfPoint centre;
  double radius = 0, start = 0, sweep = 0;
  DxfPoint arc_start, arc_end;
  std::optional<std::pair<DxfPoint, DxfPoint>> extension[2];
};
std::optional<DxfAngularDimension> dxf_angular_dimension(const DxfDimension& e);
// True when a dimension drawn from its definition points puts its text at 11/21: when the
// file says it was placed there (group 70 bit 128), or when its type lacks the points that
// give the text its default place. Otherwise 11/21 is not used (nor bounds the drawing).
bool dxf_dimension_text_at_point(const DxfDimension& e);
struct DxfLeader : DxfEntityStyle {
  std::vector<DxfPoint> points;
};

struct DxfEntity {
  std::variant<DxfLine, DxfPointEntity, DxfCircle, DxfArc, DxfEllipse, DxfPolyline, DxfSpline, DxfSolid, DxfText,
               DxfMText, DxfInsert, DxfHatch, DxfDimension, DxfLeader, DxfFace3D>
      v;
};

struct DxfBlock {
  std::string name;
  std::vector<DxfEntity> entities;
  double base_x = 0;
  double base_y = 0;
};

struct DxfDrawing {
  std::optional<DxfPoint> extmin;  // header $EXTMIN, $EXTMAX and $INSUNITS: kept, not used
  std::optional<DxfPoint> extmax;  // for the page, which is fitted to what is drawn
  std::uint16_t insunits = 0;
  double dimtxt = 2.5;  // header $DIMTXT: the height of dimension texts, drawing units
  std::vector<DxfEntity> entities;
  std::unordered_map<std::string, DxfLayer> layers;        // by name as written
  std::unordered_map<std::string, DxfLineType> linetypes;  // by upper-cased name
  std::unordered_map<std::string, DxfBlock> blocks;        // by name as written

  DxfDrawing();
};

// Safety limits of the drawing side, with the messages they raise.
inline constexpr std::size_t kDxfMaxEntities = 500000;          // "DXF exceeds safety limit of 500000 entities"
inline constexpr std::size_t kDxfMaxPolylineVertices = 100000;  // further vertices dropped
inline constexpr std::uint64_t kDxfMaxLines = 5000000;          // "DXF exceeds safety limit of 5000000 lines"

// The ACI palette entry 1..255 as '#RRGGBB'; any other index gives entry 7 (black).
std::string aci_palette_hex(int index);
// Group 62 of an entity: a 16-bit signed number; its absolute value in 1..255 selects the
// palette entry, every other value entry 7; nothing when the text does not parse.
std::optional<std::string> aci_color_hex(std::string_view value);
// Group 420: a 32-bit unsigned number; bits 16-23, 8-15 and 0-7 are red, green and blue.
std::optional<std::string> true_color_hex(std::string_view value);

}  // namespace lq
