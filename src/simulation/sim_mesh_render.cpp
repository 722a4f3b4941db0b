// The mesh renderer and the cell expansion of the mesh model.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/writer/svg_numbers.hpp"
#include "simulation/coincident_cells.hpp"
#include "simulation/face_hash.hpp"
#include "simulation/sim_mesh.hpp"

namespace lq {

namespace {

constexpr std::array<const char*, 16> kScalarMap = {"#000080", "#0000d0", "#0020ff", "#0070ff", "#00b0ff", "#00e0e0",
                                                    "#00ff90", "#40ff40", "#90ff00", "#e0e000", "#ffb000", "#ff7000",
                                                    "#ff2000", "#d00000", "#900000", "#600000"};

constexpr const char* kNoValueColor = "#1e293b";
constexpr const char* kEdgeColor = "#94a3b8";

// The faces of a 3-D cell, by positions in its node list: a 3-D cell is drawn as its faces,
// and the renderer leaves out every face that two cells share.
struct CellFace {
  std::uint8_t size;
  std::array<std::uint8_t, 4> at;
};

struct FaceTable {
  std::uint64_t needs;
  std::span<const CellFace> faces;
};

constexpr std::array<CellFace, 4> kTetraFaces = {
    {{3, {0, 1, 2, 0}}, {3, {0, 1, 3, 0}}, {3, {1, 2, 3, 0}}, {3, {0, 2, 3, 0}}}};
constexpr std::array<CellFace, 6> kHexFaces = {
    {{4, {0, 1, 2, 3}}, {4, {4, 5, 6, 7}}, {4, {0, 1, 5, 4}}, {4, {1, 2, 6, 5}}, {4, {2, 3, 7, 6}}, {4, {3, 0, 4, 7}}}};
// A voxel numbers its corners in lexicographic order, so its faces run 0 1 3 2.
constexpr std::array<CellFace, 6> kVoxelFaces = {
    {{4, {0, 1, 3, 2}}, {4, {4, 5, 7, 6}}, {4, {0, 1, 5, 4}}, {4, {1, 3, 7, 5}}, {4, {3, 2, 6, 7}}, {4, {2, 0, 4, 6}}}};
constexpr std::array<CellFace, 5> kWedgeFaces = {
    {{3, {0, 1, 2, 0}}, {3, {3, 4, 5, 0}}, {4, {0, 1, 4, 3}}, {4, {1, 2, 5, 4}}, {4, {2, 0, 3, 5}}}};
constexpr std::array<CellFace, 5> kPyramidFaces = {
    {{4, {0, 1, 2, 3}}, {3, {0, 1, 4, 0}}, {3, {1, 2, 4, 0}}, {3, {2, 3, 4, 0}}, {3, {3, 0, 4, 0}}}};

// The face tables by VTK type; a type without one has none (needs 0).
constexpr std::array<FaceTable, 28> kFaceTables = [] {
  std::array<FaceTable, 28> tables{};
  tables[10] = tables[24] = FaceTable{4, kTetraFaces};
  tables[11] = FaceTable{8, kVoxelFaces};
  tables[12] = tables[25] = FaceTable{8, kHexFaces};
  tables[13] = tables[26] = FaceTable{6, kWedgeFaces};
  tables[14] = tables[27] = FaceTable{5, kPyramidFaces};
  return tables;
}();

[[gnu::always_inline]] inline std::optional<FaceTable> face_table(std::uint64_t type) {
  if (type >= kFaceTables.size() || kFaceTables[type].needs == 0) return std::nullopt;
  return kFaceTables[type];
}

std::size_t face_id_count(const FaceTable& table) {
  std::size_t ids = 0;
  for (const CellFace& face : table.faces) ids += face.size;
  return ids;
}

// The leading ids a 2-D cell type draws as one cell, or 0 for every other type.
std::uint64_t outline_ids(std::uint64_t type) {
  switch (type) {
    case 3:
    case 21: return 2;
    case 5:
    case 22: return 3;
    case 8:
    case 9:
    case 23: return 4;
    default: return 0;
  }
}

double round_half_away(double v) { return std::round(v); }

// The colour index of a value between m0 and m1, with the scale's divisors worked out once
// (the same operations on the same values as working them out per value).
class ScalarScale {
 public:
  ScalarScale(double m0, double m1) {
    const double s = std::isnan(std::fabs(m0)) ? std::fabs(m1) : std::max(std::fabs(m0), std::fabs(m1));
    s_ = std::max(s, 1.0);
    low_ = m0 / s_;
    range_ = std::max(m1 / s_ - low_, 1e-9);
  }

  std::size_t index(double value) const {
    const double t = std::clamp((value / s_ - low_) / range_, 0.0, 1.0);
    const double scaled = t * 15;
    if (!(scaled > 0)) return 0;  // NaN and 0
    // Rounded half away from zero: the fraction of a value below 16 is exact.
    auto whole = static_cast<std::size_t>(scaled);
    if (scaled - static_cast<double>(whole) >= 0.5) ++whole;
    return std::min<std::size_t>(whole, 15);
  }

 private:
  double s_ = 1;
  double low_ = 0;
  double range_ = 1;
};

void push_cell(MeshCells& out, std::initializer_list<std::uint64_t> ids, std::optional<double> scalar) {
  out.push_back(ids, scalar);
}

// The palette entries of the cells: a filled polygon in each map colour or the no-value
// colour, edged in the edge colour; a line stroked in each map colour; a line without a value.
constexpr std::size_t kPolygonStyles = 0;  // + colour index, 16 for no value
constexpr std::size_t kLineStyles = 17;    // + colour index
constexpr std::size_t kPlainLineStyle = 33;
constexpr std::size_t kCellStyleCount = 34;

PathSetStyle cell_style(std::size_t key) {
  PathSetStyle style;
  if (key < kLineStyles) {
    style.fill = PaintSolid{key == 16 ? kNoValueColor : kScalarMap[key], 1};
    style.stroke = PaintSolid{kEdgeColor, 1};
    style.stroke_width = 0.75;
  } else if (key < kPlainLineStyle) {
    style.stroke = PaintSolid{kScalarMap[key - kLineStyles], 1};
    style.stroke_width = 1.25;
  } else {
    style.stroke = PaintSolid{kEdgeColor, 1};
    style.stroke_width = 0.75;
  }
  return style;
}

void put_number(std::string& d, double v) {
  char buf[kNumberTextCapacity];
  d.append(buf, decimal3_chars(buf, v));
}

}  // namespace

const char* scalar_map_color(std::size_t index) { return kScalarMap[std::min<std::size_t>(index, 15)]; }

std::size_t scalar_color_index(double value, double m0, double m1) { return ScalarScale(m0, m1).index(value); }

std::string format_colorbar_value(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2e", value);
  std::string text(buf);
  const std::size_t e = text.find('e');
  if (e == std::string::npos) return text;
  std::string mantissa = text.substr(0, e);
  std::string exponent = text.substr(e + 1);
  bool negative = false;
  std::size_t i = 0;
  if (i < exponent.size() && (exponent[i] == '+' || exponent[i] == '-')) negative = exponent[i++] == '-';
  while (i + 1 < exponent.size() && exponent[i] == '0') ++i;
  std::string digits = exponent.substr(i);
  if (digits == "0") negative = false;
  return mantissa + "e" + (negative ? "-" : "") + digits;
}

std::size_t solid_face_count(std::uint8_t cell_type, std::size_t corners) {
  const std::optional<FaceTable> table = face_table(cell_type);
  if (!table) return 0;
  return static_cast<std::size_t>(
      std::count_if(table->faces.begin(), table->faces.end(), [&](const CellFace& f) { return f.size == corners; }));
}

std::size_t cell_edge_count(std::uint64_t cell_type, std::size_t n) {
  if (cell_type == 1 || n < 2) return 0;
  if (const std::uint64_t take = outline_ids(cell_type); take != 0) return 1;
  if (const auto table = face_table(cell_type); table && n >= table->needs) return table->faces.size();
  return 1;
}

std::size_t cell_edge_id_count(std::uint64_t cell_type, std::size_t n) {
  if (cell_type == 1 || n < 2) return 0;
  if (const std::uint64_t take = outline_ids(cell_type); take != 0 && n >= take) return take;
  if (const auto table = face_table(cell_type); table && n >= table->needs) return face_id_count(*table);
  return n;
}

void append_cell_edges(MeshCells& out, std::uint64_t cell_type, std::span<const std::uint64_t> ids,
                       std::optional<double> scalar) {
  const std::size_t n = ids.size();
  if (cell_type == 1 || n < 2) return;
  if (const std::uint64_t take = outline_ids(cell_type); take != 0 && n >= take) {
    if (cell_type == 8) {
      push_cell(out, {ids[0], ids[1], ids[3], ids[2]}, scalar);
    } else {
      out.push_back(ids.first(static_cast<std::size_t>(take)), scalar);
    }
    return;
  }
  if (const auto table = face_table(cell_type); table && n >= table->needs) {
    if (out.solids_whole()) {
      out.push_whole_solid(static_cast<std::uint8_t>(cell_type), ids.first(static_cast<std::size_t>(table->needs)),
                           scalar);
      return;
    }
    std::array<std::uint64_t, 4> corners{};
    bool first = true;
    for (const CellFace& face : table->faces) {
      for (std::uint8_t k = 0; k < face.size; ++k) corners[k] = ids[face.at[k]];
      out.push_back(std::span<const std::uint64_t>(corners.data(), face.size), scalar, true, first);
      first = false;
    }
    return;
  }
  out.push_back(ids, scalar);
}

std::optional<std::uint8_t> cell_kept_as_is(std::uint64_t cell_type, std::size_t n, bool solids_whole) {
  // Vertex and poly-vertex cells become one cell per point (append_vtk_cell).
  if (cell_type == 1 || cell_type == 2 || n < 2) return std::nullopt;
  if (const std::uint64_t take = outline_ids(cell_type); take != 0 && n >= take) {
    if (cell_type == 8 || n != take) return std::nullopt;
    return std::uint8_t{0};
  }
  if (const auto table = face_table(cell_type); table && n >= table->needs) {
    if (!solids_whole || n != table->needs) return std::nullopt;
    return static_cast<std::uint8_t>(cell_type);
  }
  return std::uint8_t{0};
}

void append_cell_run(MeshCells& out, std::uint64_t cell_type, std::span<const std::uint64_t> ids,
                     std::size_t per_cell) {
  if (per_cell == 0) return;
  const std::size_t cells = ids.size() / per_cell;
  if (const std::optional<std::uint8_t> kept = cell_kept_as_is(cell_type, per_cell, out.solids_whole())) {
    out.push_run(ids.first(cells * per_cell), per_cell, *kept);
    return;
  }
  for (std::size_t c = 0; c < cells; ++c) append_cell_edges(out, cell_type, ids.subspan(c * per_cell, per_cell), {});
}

std::size_t vtk_cell_count(std::uint64_t cell_type, std::size_t n) {
  if (cell_type == 1 || cell_type == 2) return n;
  if (cell_type == 6 && n >= 3) return n - 2;
  if (cell_type == 4 && n >= 2) return n - 1;
  return cell_edge_count(cell_type, n);
}

void append_vtk_cell(MeshCells& out, std::uint64_t cell_type, std::span<const std::uint64_t> ids,
                     std::optional<double> scalar) {
  const std::size_t n = ids.size();
  // A vertex or poly-vertex cell (particles, probe points) is drawn as its points.
  if (cell_type == 1 || cell_type == 2) {
    for (const std::uint64_t id : ids) push_cell(out, {id}, scalar);
    return;
  }
  if (cell_type == 6 && n >= 3) {
    for (std::size_t k = 0; k + 2 < n; ++k) {
      if (k % 2 == 0) {
        push_cell(out, {ids[k], ids[k + 1], ids[k + 2]}, scalar);
      } else {
        push_cell(out, {ids[k + 1], ids[k], ids[k + 2]}, scalar);
      }
    }
    return;
  }
  if (cell_type == 4 && n >= 2) {
    for (std::size_t k = 0; k + 1 < n; ++k) push_cell(out, {ids[k], ids[k + 1]}, scalar);
    return;
  }
  append_cell_edges(out, cell_type, ids, scalar);
}

MeshCells cell_edges(std::uint64_t cell_type, std::span<const std::uint64_t> ids, std::optional<double> scalar) {
  MeshCells out;
  append_cell_edges(out, cell_type, ids, scalar);
  return out;
}

// A radix sort of the depths' bits, turned to compare as unsigned numbers do.
std::vector<std::uint32_t> depth_order(std::span<const double> depth) {
  const std::size_t n = depth.size();
  std::vector<std::uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::vector<std::uint64_t> key(n);
  for (std::size_t k = 0; k < n; ++k) {
    if (std::isnan(depth[k])) {
      std::stable_sort(order.begin(), order.end(),
                       [&](std::uint32_t a, std::uint32_t b) { return depth[a] < depth[b]; });
      return order;
    }
    // -0 and 0 are equal depths; negative depths' bits run backwards.
    const auto bits = std::bit_cast<std::uint64_t>(depth[k] == 0 ? 0.0 : depth[k]);
    key[k] = bits >> 63 != 0 ? ~bits : bits | std::uint64_t{1} << 63;
  }
  constexpr int kDigit = 11;
  constexpr std::size_t kBuckets = std::size_t{1} << kDigit;
  constexpr int kPasses = (64 + kDigit - 1) / kDigit;
  std::vector<std::uint32_t> count(kPasses * kBuckets, 0);
  for (const std::uint64_t k : key) {
    for (int p = 0; p < kPasses; ++p) ++count[p * kBuckets + (k >> (p * kDigit) & (kBuckets - 1))];
  }
  std::vector<std::uint32_t> next(n);
  for (int p = 0; p < kPasses; ++p) {
    std::uint32_t* c = count.data() + p * kBuckets;
    if (std::find(c, c + kBuckets, static_cast<std::uint32_t>(n)) != c + kBuckets) continue;  // one digit for all
    std::uint32_t total = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) {
      const std::uint32_t m = c[b];
      c[b] = total;
      total += m;
    }
    for (const std::uint32_t k : order) next[c[key[k] >> (p * kDigit) & (kBuckets - 1)]++] = k;
    order.swap(next);
  }
  return order;
}

namespace {

// The cells the page draws, in the order it draws them: the cells of the mesh's table as
// they are, or cells of their own (the boundary of 3-D cells, each with the value of the
// cell it comes from) put in an order of their own, and of either an even sample.
class DrawnCells {
 public:
  explicit DrawnCells(const MeshCells& table) : table_(table) {}

  // From now on the cells drawn are those added, in the order added, each with the value of
  // cell `source` of the table.
  void start_own(std::size_t cells, std::size_t ids) {
    own_ = true;
    ids_.reserve(ids);
    ends_.reserve(cells);
    source_.reserve(cells);
  }
  void add(std::span<const std::uint64_t> ids, std::uint32_t source) {
    ids_.insert(ids_.end(), ids.begin(), ids.end());
    ends_.push_back(ids_.size());
    source_.push_back(source);
  }
  // The cells are drawn in this order of the cells held (positions below held()).
  void set_order(std::vector<std::uint32_t> order) {
    order_ = std::move(order);
    ordered_ = true;
  }
  // The same for cells of their own, which are moved into that order, so that they are
  // then read one after another.
  void put_in_order(std::span<const std::uint32_t> order) {
    // Where each cell lies first, in a loop of independent reads (the cells are read in no
    // order of their own), then the ids.
    std::vector<std::size_t> ends(order.size());
    std::vector<std::size_t> begins(order.size());
    std::vector<std::uint32_t> source(order.size());
    std::size_t total = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
      const std::uint32_t i = order[k];
      const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
      begins[k] = begin;
      total += ends_[i] - begin;
      ends[k] = total;
      source[k] = source_[i];
    }
    std::vector<std::uint64_t> ids(total);
    std::size_t at = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
      const std::uint64_t* from = ids_.data() + begins[k];
      for (const std::size_t end = ends[k]; at < end; ++at, ++from) ids[at] = *from;
    }
    ids_ = std::move(ids);
    ends_ = std::move(ends);
    source_ = std::move(source);
  }
  // The cells before ordering or sampling.
  std::size_t held() const { return own_ ? ends_.size() : table_.size(); }
  // The node ids of a cell held, by its position among them.
  std::span<const std::uint64_t> held_ids(std::size_t i) const {
    if (!own_) return table_.node_ids(i);
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return {ids_.data() + begin, ends_[i] - begin};
  }

  std::size_t size() const { return ordered_ ? order_.size() : held(); }
  std::span<const std::uint64_t> node_ids(std::size_t k) const { return held_ids(at(k)); }
  std::optional<double> scalar(std::size_t k) const {
    const std::size_t i = at(k);
    return table_.scalar_of(own_ ? source_[i] : i);
  }
  std::size_t id_count() const { return own_ ? ids_.size() : table_.id_count(); }
  // The cells the reader pushed, kept or not, when these are the table's cells.
  std::uint64_t pushed() const { return own_ ? ends_.size() : table_.pushed(); }
  // Keeps the cells at positions k * size() / budget, k below `budget`.
  void sample(std::size_t budget) {
    const std::size_t count = size();
    std::vector<std::uint32_t> picked(budget);
    // count and budget are below 2^32, so the product fits.
    for (std::size_t k = 0; k < budget; ++k)
      picked[k] = static_cast<std::uint32_t>(at(std::uint64_t{k} * count / budget));
    set_order(std::move(picked));
  }

 private:
  std::size_t at(std::size_t k) const { return ordered_ ? order_[k] : k; }
  const MeshCells& table_;
  bool own_ = false;
  std::vector<std::uint64_t> ids_;
  std::vector<std::size_t> ends_;
  std::vector<std::uint32_t> source_;
  bool ordered_ = false;
  std::vector<std::uint32_t> order_;
};

// Whether the colours come from the cells' values (any cell has one) rather than the
// points'; warns when both are there.
bool uses_cell_values(Mesh& mesh, const DrawnCells& drawn) {
  bool cell_mode = false;
  for (std::size_t k = 0; k < drawn.size(); ++k) {
    if (drawn.scalar(k)) {
      cell_mode = true;
      break;
    }
  }
  bool point_values = false;
  for (const MeshPoint& point : mesh.points.points()) {
    if (point.scalar) {
      point_values = true;
      break;
    }
  }
  if (cell_mode && point_values) {
    mesh.warnings.emplace_back("both point and cell scalar arrays are present; the color map uses cell values");
  }
  return cell_mode;
}

// The bounds of the points and the range of the values that colour the cells.
struct MeshRange {
  double min_x, max_x, min_y, max_y;
  double m0, m1;
};

MeshRange mesh_range(const Mesh& mesh, const DrawnCells& drawn, bool cell_mode) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  MeshRange r{kInf, -kInf, kInf, -kInf, kInf, -kInf};
  auto take_value = [&](double v) {
    if (v < r.m0) r.m0 = v;
    if (v > r.m1) r.m1 = v;
  };
  for (const MeshPoint& point : mesh.points.points()) {
    if (point.x < r.min_x) r.min_x = point.x;
    if (point.x > r.max_x) r.max_x = point.x;
    if (point.y < r.min_y) r.min_y = point.y;
    if (point.y > r.max_y) r.max_y = point.y;
    if (!cell_mode && point.scalar) take_value(*point.scalar);
  }
  if (cell_mode) {
    for (std::size_t k = 0; k < drawn.size(); ++k) {
      if (const std::optional<double> value = drawn.scalar(k)) take_value(*value);
    }
  }
  return r;
}

// The page size and where the drawing lies on it: the mesh scaled to fit beside the colour
// bar's room, centred in the margins.
struct MeshPlacement {
  double min_x, max_y, dx, dy;
  double w = 1, h = 1;
  double page_w = 0, page_h = 0;
  double ox = 0, oy = 0;

  double x(double v) const { return ox + w * (dx > 0 ? (v - min_x) / dx : 0.5); }
  double y(double v) const { return oy + h * (dy > 0 ? (max_y - v) / dy : 0.5); }
};

MeshPlacement place_mesh(const MeshRange& r, double dx, double dy, double bar_width) {
  MeshPlacement p{r.min_x, r.max_y, dx, dy};
  if (std::max(dx, dy) > 0) {
    const double s = std::max(1152 - bar_width, 400.0);
    if (dx >= dy) {
      p.w = s;
      p.h = dy / dx * s;
    } else {
      p.h = s;
      p.w = dx / dy * s;
    }
  }
  p.page_w = std::max(p.w + 48 + bar_width, 400.0);
  p.page_h = std::max(p.h + 48, 400.0);
  p.ox = 24 + std::max((p.page_w - 48 - bar_width - p.w) / 2, 0.0);
  p.oy = 24 + std::max((p.page_h - 48 - p.h) / 2, 0.0);
  return p;
}

void add_background(Page& page, double page_w, double page_h) {
  PathNode background;
  background.id = "sim-background";
  const std::string wt = format_decimal3(page_w), ht = format_decimal3(page_h);
  background.d = "M 0 0 L " + wt + " 0 L " + wt + " " + ht + " L 0 " + ht + " Z";
  background.fill = solid_paint("#090d16");
  background.stroke = no_stroke();
  background.meta.semantic_role = "simulation:background";
  page.nodes.emplace_back(std::move(background));
}

// The palette entry of a cell of `found` placed points and the given value.
std::size_t cell_style_key(std::size_t found, std::optional<double> value, const ScalarScale& scale) {
  if (found >= 3) return kPolygonStyles + (value ? scale.index(*value) : 16);
  return value ? kLineStyles + scale.index(*value) : kPlainLineStyle;
}

// SVG viewers refuse documents of more than a million elements; the page keeps room for its
// background, colour bar and frame beside the cells.
constexpr std::size_t kPageElementBudget = 1000000;
constexpr std::size_t kCellElementBudget = kPageElementBudget - 64;
// XML readers limit the length of an attribute value (ten million bytes at most, and less
// in some viewers): a joined path is closed at 64 KiB and the next cells of its colour
// start another.
constexpr std::size_t kJoinedPathBytes = 65536;

// Too many cells for one element each: the cells of one palette entry become one path of
// many subpaths, placed where that entry is first used. Unfilled lines are joined first;
// filled polygons (whose overlaps a joined fill could cancel) only when that is not enough.
void join_cells_by_style(PathSetNode& cells, Warnings& warnings) {
  const std::size_t before = cells.items.size();
  const PathSetPoints& points = *cells.points;
  const auto joined_count = [&](bool polygons_too) {
    std::vector<bool> seen(cells.styles.size(), false);
    std::size_t count = 0;
    for (const PathSetItem& item : cells.items) {
      if (item.closed && !polygons_too) {
        ++count;
      } else if (!seen[item.style]) {
        seen[item.style] = true;
        ++count;
      }
    }
    return count;
  };
  const bool polygons_too = joined_count(false) > kCellElementBudget;
  // The outline text of every item, in order, with one entry per joined path.
  std::vector<std::string> texts;
  std::vector<PathSetItem> items;
  std::vector<std::uint32_t> slot_of_style(cells.styles.size(), UINT32_MAX);
  std::uint64_t start = 0;
  for (const PathSetItem& item : cells.items) {
    const bool join = !item.closed || polygons_too;
    std::uint32_t slot = join ? slot_of_style[item.style] : UINT32_MAX;
    if (slot == UINT32_MAX) {
      slot = static_cast<std::uint32_t>(texts.size());
      texts.emplace_back();
      items.push_back(PathSetItem{0, item.style, false});
      if (join) slot_of_style[item.style] = slot;
    }
    std::string& text = texts[slot];
    if (!text.empty()) text += ' ';
    for_each_outline_piece(points, start, item.d_end, item.closed, [&text](std::string_view piece) { text += piece; });
    if (join && text.size() >= kJoinedPathBytes) slot_of_style[item.style] = UINT32_MAX;
    start = item.d_end;
  }
  cells.points.reset();
  cells.d_text.clear();
  for (std::size_t k = 0; k < texts.size(); ++k) {
    cells.d_text += texts[k];
    std::string().swap(texts[k]);
    items[k].d_end = cells.d_text.size();
  }
  cells.items = std::move(items);
  warnings.push_back("mesh page joined its " + std::to_string(before) + " drawn cells by colour into " +
                     std::to_string(cells.items.size()) + " paths to stay within " +
                     std::to_string(kPageElementBudget) + " SVG elements");
}

// Cells of one point (VTK vertex cells): a round marker each, one path per colour, drawn
// over the other cells.
class VertexMarkers {
 public:
  static constexpr double kRadius = 2.5;

  void add(double x, double y, std::optional<double> value, const ScalarScale& scale) {
    std::string& d = paths_[value ? scale.index(*value) : 16];
    if (!d.empty()) d += ' ';
    d += 'M';
    put_number(d, x - kRadius);
    d += ' ';
    put_number(d, y);
    d += "a2.5 2.5 0 1 0 5 0a2.5 2.5 0 1 0 -5 0Z";
    ++count_;
  }
  std::size_t count() const { return count_; }

  void emit(Page& page) {
    for (std::size_t key = 0; key < paths_.size(); ++key) {
      if (paths_[key].empty()) continue;
      PathNode node;
      node.id = "mesh-vertices-" + std::to_string(key);
      node.meta.semantic_role = "simulation:vertices";
      node.d = std::move(paths_[key]);
      node.fill = solid_paint(key == 16 ? kEdgeColor : kScalarMap[key]);
      // A thin light edge keeps the dark ends of the colour map visible on the background.
      node.stroke.paint = solid_paint(kEdgeColor);
      node.stroke.width = 0.5;
      page.nodes.emplace_back(std::move(node));
    }
  }

 private:
  std::array<std::string, 17> paths_;
  std::size_t count_ = 0;
};

// The value that colours a cell of one point: the cell's own, or its point's.
std::optional<double> vertex_value(const DrawnCells& drawn, std::size_t k, const MeshPoint& point, bool cell_mode) {
  return cell_mode ? drawn.scalar(k) : point.scalar;
}

// The cells, as one compact set of paths: each cell keeps its own outline and paints, and
// the page draws exactly as with one path node per cell.
void add_cells(Page& page, Mesh& mesh, const DrawnCells& drawn, const MeshPlacement& place, bool cell_mode,
               const ScalarScale& scale) {
  const std::span<const MeshPoint> points = mesh.points.points();
  PathSetNode cells;
  cells.id = "mesh-cells";
  cells.meta.semantic_role = "simulation:mesh";
  cells.line_cap = LineCap::Round;
  cells.line_join = LineJoin::Round;
  cells.miter_limit = 4;
  cells.items.reserve(drawn.size());
  // A point is shared by several cells, so its placed coordinates ("x y") are written once,
  // when a cell first reaches it, and the cells list the points they pass through. Placed
  // coordinates lie on the page, so each is at most "9999.999" and a point's text at most 17
  // bytes. Reserved room that is never written costs no memory.
  constexpr std::size_t kPointText = 17;
  PathSetPoints& outlines = cells.points.emplace();
  outlines.text.reserve(points.size() * kPointText);
  outlines.ends.reserve(points.size());
  outlines.corners.reserve(drawn.id_count());
  std::array<std::uint32_t, kCellStyleCount> style_slot;
  style_slot.fill(UINT32_MAX);
  // The index of each point's text, by the point's slot, once written.
  std::vector<std::uint32_t> text_of(points.size(), MeshPointTable::kAbsent);
  const auto point_text = [&](std::uint32_t slot) -> std::uint32_t {
    std::uint32_t& index = text_of[slot];
    if (index == MeshPointTable::kAbsent) {
      index = static_cast<std::uint32_t>(outlines.ends.size());
      put_number(outlines.text, place.x(points[slot].x));
      outlines.text += ' ';
      put_number(outlines.text, place.y(points[slot].y));
      outlines.ends.push_back(outlines.text.size());
    }
    return index;
  };
  std::vector<std::uint32_t>& corners = outlines.corners;
  VertexMarkers vertices;
  for (std::size_t k = 0; k < drawn.size(); ++k) {
    const std::span<const std::uint64_t> node_ids = drawn.node_ids(k);
    if (node_ids.size() == 1) {
      if (const std::uint32_t slot = mesh.points.slot_of(node_ids[0]); slot != MeshPointTable::kAbsent) {
        const MeshPoint& point = points[slot];
        vertices.add(place.x(point.x), place.y(point.y), vertex_value(drawn, k, point, cell_mode), scale);
      }
      continue;
    }
    if (node_ids.size() < 2) continue;
    const std::size_t first = corners.size();
    double mean = 0;
    std::size_t mean_count = 0;
    for (const std::uint64_t id : node_ids) {
      const std::uint32_t slot = mesh.points.slot_of(id);
      if (slot == MeshPointTable::kAbsent) continue;
      corners.push_back(point_text(slot));
      const MeshPoint& point = points[slot];
      if (!cell_mode && point.scalar) {
        ++mean_count;
        const double i = static_cast<double>(mean_count);
        mean = mean * (i - 1) / i + *point.scalar / i;
      }
    }
    const std::size_t found = corners.size() - first;
    if (found < 2) {
      corners.resize(first);
      continue;
    }
    std::optional<double> value;
    if (cell_mode) {
      value = drawn.scalar(k);
    } else if (mean_count > 0) {
      value = mean;
    }
    const std::size_t key = cell_style_key(found, value, scale);
    if (style_slot[key] == UINT32_MAX) {
      style_slot[key] = static_cast<std::uint32_t>(cells.styles.size());
      cells.styles.push_back(cell_style(key));
    }
    cells.items.push_back(PathSetItem{corners.size(), style_slot[key], found >= 3});
  }
  if (cells.items.size() > kCellElementBudget) join_cells_by_style(cells, mesh.warnings);
  const bool no_cells = cells.items.empty();
  if (!no_cells) page.nodes.emplace_back(std::move(cells));
  if (no_cells && vertices.count() == 0) {
    mesh.warnings.emplace_back("mesh has no drawable cells; only its background is shown");
  }
  vertices.emit(page);
}

void add_colour_bar_label(Page& page, const char* id, double x, double y, double value) {
  TextNode text;
  text.id = id;
  text.x = x;
  text.y = y;
  text.stroke = no_stroke();
  TextRun run;
  run.text = format_colorbar_value(value);
  run.font_family = "monospace, monospace";
  run.font_size = 11;
  run.fill = solid_paint("#f8fafc");
  text.runs.push_back(std::move(run));
  page.nodes.emplace_back(std::move(text));
}

// The colour bar at the right: 24 bands from the top value down, labelled at both ends.
void add_colour_bar(Page& page, double page_w, double page_h, double m0, double m1) {
  const double x0 = page_w - 65, x1 = page_w - 49;
  const double bar_h = page_h - 160;
  for (int k = 0; k < 24; ++k) {
    const double y = 80 + (k / 24.0) * bar_h;
    const double y2 = y + bar_h / 24 + 0.5;
    PathNode segment;
    segment.d = "M " + format_decimal3(x0) + " " + format_decimal3(y) + " H " + format_decimal3(x1) + " V " +
                format_decimal3(y2) + " H " + format_decimal3(x0) + " Z";
    const double index = std::min(round_half_away((1 - k / 24.0) * 15), 15.0);
    segment.fill = solid_paint(kScalarMap[static_cast<std::size_t>(index)]);
    segment.stroke = no_stroke();
    page.nodes.emplace_back(std::move(segment));
  }
  add_colour_bar_label(page, "colorbar-max", x1 + 6, 90, m1);
  add_colour_bar_label(page, "colorbar-min", x1 + 6, page_h - 80, m0);
}

// Cells drawn: a mesh of more (as far as its reader's caps allow) is drawn as an even sample.
constexpr std::size_t kMeshDrawnCells = 2000000;

// Keeps an even sample of `budget` cells, in their order, and says so in the mesh's warnings
// (naming the cells the reader pushed, when its table kept a sample of them already).
void sample_cells(Mesh& mesh, DrawnCells& drawn, std::size_t budget) {
  const std::size_t count = drawn.size();
  const std::uint64_t pushed = drawn.pushed();
  if (count <= budget) {
    if (pushed > count) {
      mesh.warnings.push_back("mesh was evenly sampled from " + std::to_string(pushed) + " drawn cells to " +
                              std::to_string(count) + " preview cells");
    }
    return;
  }
  drawn.sample(budget);
  mesh.warnings.push_back("mesh was evenly sampled from " + std::to_string(pushed) + " drawn cells to " +
                          std::to_string(budget) + " preview cells");
}

constexpr double kViewCos30 = 0.8660254037844387;
constexpr double kViewSin30 = 0.49999999999999994;

// The view of the mesh, chosen from the extent of its points: a mesh flat in z keeps the
// plan view of x and y; a mesh flat in x or y is drawn face-on in the plane of its two
// other axes; a mesh with depth in all three is drawn in the Z-up isometric view of the 3D
// models, from (1, 1, 1): +x to the lower left, +y to the lower right. An axis is flat when
// its extent is at most a billionth of the largest. Returns whether the cells are seen in
// depth (their faces are then drawn back to front).
bool choose_view(Mesh& mesh) {
  const std::span<const MeshPoint> points = mesh.points.points();
  if (points.empty()) return false;
  std::array<double, 3> lo{points[0].x, points[0].y, points[0].z}, hi = lo;
  for (const MeshPoint& p : points) {
    const std::array<double, 3> v{p.x, p.y, p.z};
    for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], v[a]), hi[a] = std::max(hi[a], v[a]);
  }
  const std::array<double, 3> extent{hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
  const double largest = std::max({extent[0], extent[1], extent[2]});
  const auto flat = [&](int a) { return !(extent[a] > 1e-9 * largest); };
  if (flat(2) || !std::isfinite(largest)) return false;
  MeshPointTable& table = mesh.points;
  if (flat(0) || flat(1)) {
    const bool drop_x = flat(0);
    for (std::size_t slot = 0; slot < table.size(); ++slot) {
      MeshPoint& p = table.point_at(slot);
      p.x = drop_x ? p.y : p.x;
      p.y = p.z;
    }
    return false;
  }
  for (std::size_t slot = 0; slot < table.size(); ++slot) {
    MeshPoint& p = table.point_at(slot);
    // z keeps the depth: larger is nearer the viewer.
    const double x = (p.y - p.x) * kViewCos30, y = p.z - (p.x + p.y) * kViewSin30, depth = p.x + p.y + p.z;
    p.x = x;
    p.y = y;
    p.z = depth;
  }
  return true;
}

// The faces of a cell held whole of the given kind (see MeshCells::solid_kind), or none.
std::span<const CellFace> whole_faces(std::uint8_t kind) {
  return kind >= 2 && kind < kFaceTables.size() ? kFaceTables[kind].faces : std::span<const CellFace>();
}

// The corner slots of a face, sorted (a triangle's padded): equal for the same face of two
// cells whatever their corner order.
using FaceKey = std::array<std::uint64_t, 4>;

[[gnu::always_inline]] inline FaceKey sorted_face_key(FaceKey key) {
  // A sorting network of four, without branches.
  const auto order = [&key](int a, int b) {
    const std::uint64_t lo = std::min(key[a], key[b]), hi = std::max(key[a], key[b]);
    key[a] = lo;
    key[b] = hi;
  };
  order(0, 1);
  order(2, 3);
  order(0, 2);
  order(1, 3);
  order(1, 2);
  return key;
}

// The faces of 3-D cells are compared by the slots of their corners in the point table
// rather than by their ids: a slot names one point, so two faces have the same corners
// exactly when they have the same slots, and slots are small and dense. An id the table
// does not hold gets a slot of its own past the table's.
class CornerSlots {
 public:
  explicit CornerSlots(const MeshPointTable& points)
      : points_(points),
        real_(points.size()),
        bound_(points.size()),
        dense_(points.dense_slots()),
        low_(points.dense_low()),
        first_(points.first_id()),
        in_order_(points.in_order()) {
    pad_ = (*this)(UINT64_MAX);
  }

  [[gnu::always_inline]] std::uint64_t operator()(std::uint64_t id) {
    if (in_order_) {
      // Points added in the order of their ids, one after another (as most writers number
      // them): no slot array to look in.
      const std::uint64_t k = id - first_;  // ids below the first wrap past the table
      return k < real_ ? k : extra(id);
    }
    if (points_.dense()) {
      const std::uint64_t k = id - low_;  // ids below the range wrap past it
      if (k < dense_.size() && dense_[static_cast<std::size_t>(k)] != 0) return dense_[static_cast<std::size_t>(k)] - 1;
      return extra(id);
    }
    const std::uint32_t slot = points_.slot_of(id);
    return slot != MeshPointTable::kAbsent ? slot : extra(id);
  }
  // The slot that pads a triangle's key, as the id UINT64_MAX padded it when faces were
  // compared by their ids: a quad on the triangle's corners and that id is the same face.
  std::uint64_t pad() const { return pad_; }
  // One past the largest slot handed out.
  std::uint64_t bound() const { return bound_; }
  // The slots of the points of the table are those below this.
  std::uint64_t real() const { return real_; }
  // The key of a triangle of the given corner slots. The pad is usually a slot of its own
  // past those of the table (no point has the id UINT64_MAX), and so the largest of a key
  // whose corners are in the table.
  [[gnu::always_inline]] FaceKey triangle(std::uint64_t x, std::uint64_t y, std::uint64_t z) const {
    const std::uint64_t lo = std::min(x, y), hi = std::max(x, y);
    const std::uint64_t top = std::max(hi, z), mid = std::min(hi, z);
    const std::uint64_t first = std::min(lo, mid), second = std::max(lo, mid);
    if (top < real_ && pad_ >= real_) return {first, second, top, pad_};
    return sorted_face_key({x, y, z, pad_});
  }

 private:
  [[gnu::noinline]] std::uint64_t extra(std::uint64_t id) {
    const auto [at, added] = extra_.try_emplace(id, bound_);
    if (added) ++bound_;
    return at->second;
  }
  const MeshPointTable& points_;
  std::uint64_t real_;
  std::uint64_t bound_;
  std::span<const std::uint32_t> dense_;
  std::uint64_t low_;
  std::unordered_map<std::uint64_t, std::uint64_t> extra_;
  std::uint64_t first_;
  bool in_order_;
  std::uint64_t pad_ = 0;
};

// Calls face(key) for each face of a 3-D cell in the table, in the order they are drawn:
// the faces of each cell held whole, and each cell that is itself such a face (of three or
// four corners); a tetrahedron held whole goes to tetra(a, b, c, d) with its corner slots,
// which stands for its faces as kTetraFaces lists them.
template <typename Tetra, typename Face>
void for_each_solid_face(const MeshCells& cells, CornerSlots& slots, Tetra&& tetra, Face&& face) {
  std::array<std::uint64_t, 8> at{};
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const std::uint8_t kind = cells.solid_kind(i);
    if (kind == 0) continue;
    const std::span<const std::uint64_t> ids = cells.node_ids(i);
    if (MeshCells::is_face_kind(kind)) {
      if (ids.size() == 3) {
        face(slots.triangle(slots(ids[0]), slots(ids[1]), slots(ids[2])));
      } else if (ids.size() == 4) {
        face(sorted_face_key({slots(ids[0]), slots(ids[1]), slots(ids[2]), slots(ids[3])}));
      }
      continue;
    }
    if ((kind == 10 || kind == 24) && ids.size() == 4) {
      // A run of tetrahedra of four ids each, one after another in the ids.
      const std::size_t n = cells.run_end(i, kind, 4) - i;
      const std::uint64_t* p = ids.data();
      for (std::size_t t = 0; t < n; ++t, p += 4) {
        tetra(slots(p[0]), slots(p[1]), slots(p[2]), slots(p[3]));
      }
      i += n - 1;
      continue;
    }
    if ((kind == 10 || kind == 24) && ids.size() > 4) {
      tetra(slots(ids[0]), slots(ids[1]), slots(ids[2]), slots(ids[3]));
      continue;
    }
    const std::span<const CellFace> faces = kFaceTables[kind < kFaceTables.size() ? kind : 0].faces;
    // A cell held whole has the corners its type's faces number, at most eight.
    const std::size_t n = std::min<std::size_t>(ids.size(), at.size());
    for (std::size_t k = 0; k < n; ++k) at[k] = slots(ids[k]);
    for (const CellFace& f : faces) {
      face(f.size > 3 ? sorted_face_key({at[f.at[0]], at[f.at[1]], at[f.at[2]], at[f.at[3]]})
                      : slots.triangle(at[f.at[0]], at[f.at[1]], at[f.at[2]]));
    }
  }
}

// The three larger slots of a key, as one value that compares as they do: packed into 64
// bits while every slot fits in 21, else in two words.
struct NarrowRest {
  std::uint64_t v;
  static NarrowRest of(const FaceKey& key) { return {key[1] << 42 | key[2] << 21 | key[3]}; }
  std::uint64_t hash() const { return v * 0x9E3779B97F4A7C15ull; }
  bool operator==(const NarrowRest&) const = default;
  bool operator<(const NarrowRest& o) const { return v < o.v; }
};
struct WideRest {
  std::uint64_t hi, lo;
  static WideRest of(const FaceKey& key) { return {key[1] << 32 | key[2], key[3]}; }
  std::uint64_t hash() const { return (hi * 0x9E3779B97F4A7C15ull) ^ (lo * 0xC2B2AE3D27D4EB4Full); }
  bool operator==(const WideRest&) const = default;
  bool operator<(const WideRest& o) const { return hi != o.hi ? hi < o.hi : lo < o.lo; }
};
constexpr std::uint64_t kNarrowSlots = std::uint64_t{1} << 21;

// Marks, among the faces of one smallest corner, those that share their other corners
// with another face there: each face is looked up in a small open-addressed table of the
// group's faces, whose entries count as empty unless they carry the group's stamp. A
// corner that starts very many faces has them sorted instead.
template <typename Rest>
class BucketMatcher {
 public:
  void mark(std::span<const Rest> rest, std::span<const std::uint32_t> owner, std::vector<std::uint8_t>& inside) {
    const std::size_t n = rest.size();
    if (n < 2) return;
    if (n > kMaxHashed) {
      mark_sorted(rest, owner, inside);
      return;
    }
    int bits = 2;
    while ((std::size_t{1} << bits) < 2 * n) ++bits;
    const std::size_t mask = (std::size_t{1} << bits) - 1;
    if (++stamp_ == 0) {
      std::fill(stamps_.begin(), stamps_.end(), 0);
      stamp_ = 1;
    }
    for (std::size_t i = 0; i < n; ++i) {
      const Rest r = rest[i];
      for (std::size_t at = r.hash() >> (64 - bits);; at = (at + 1) & mask) {
        if (stamps_[at] != stamp_) {
          stamps_[at] = stamp_;
          keys_[at] = r;
          first_[at] = owner[i];
          break;
        }
        if (keys_[at] == r) {
          inside[first_[at]] = inside[owner[i]] = 1;
          break;
        }
      }
    }
  }

 private:
  static constexpr std::size_t kMaxHashed = 4096;
  void mark_sorted(std::span<const Rest> rest, std::span<const std::uint32_t> owner,
                   std::vector<std::uint8_t>& inside) {
    const std::size_t n = rest.size();
    sorted_.clear();
    for (std::size_t i = 0; i < n; ++i) sorted_.emplace_back(rest[i], owner[i]);
    std::sort(sorted_.begin(), sorted_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < n;) {
      std::size_t j = i + 1;
      while (j < n && sorted_[j].first == sorted_[i].first) ++j;
      if (j - i > 1) {
        for (std::size_t k = i; k < j; ++k) inside[sorted_[k].second] = 1;
      }
      i = j;
    }
  }
  std::uint32_t stamp_ = 0;
  std::vector<std::uint32_t> stamps_ = std::vector<std::uint32_t>(2 * kMaxHashed, 0);
  std::vector<Rest> keys_ = std::vector<Rest>(2 * kMaxHashed);
  std::vector<std::uint32_t> first_ = std::vector<std::uint32_t>(2 * kMaxHashed);
  std::vector<std::pair<Rest, std::uint32_t>> sorted_;
};

// The faces met an odd number of times, narrowed down by their corners: each corner slot
// holds the XOR of the hashes of the faces on it (each face once, however often it names the
// corner; the pad is no corner). A face met twice cancels there, so a corner whose sum is 0
// has every face on it met an even number of times, and those faces, met at least twice,
// are shared. That holds exactly, save that a sum of different faces' hashes is 0 by chance
// (once in 2^64 per corner, by the key), which would leave the faces on that corner out.
// The faces that may be odd, those whose corners all have sums, are then matched exactly.
class OddFaceSums {
 public:
  OddFaceSums(std::uint64_t pad, std::uint64_t slots)
      : key_(face_hash_key(0x243F6A8885A308D3ull)), pad_(pad), sums_(slots, 0) {}

  // Sums a reader made (see CornerFaceSums), one per slot, in place of those the faces add.
  void take(std::vector<std::uint64_t>&& sums) { sums_ = std::move(sums); }

  void add(const FaceKey& k) {
    if (k[3] >= sums_.size()) sums_.resize(static_cast<std::size_t>(k[3]) + 1, 0);
    const std::uint64_t h = hash(k);
    for (std::size_t i = 0; i < 4; ++i) {
      if (k[i] != pad_ && (i == 0 || k[i] != k[i - 1])) sums_[static_cast<std::size_t>(k[i])] ^= h;
    }
  }
  // The four faces of a tetrahedron of corner slots a, b, c and d.
  [[gnu::always_inline]] void add_tetra(const CornerSlots& slots, std::uint64_t a, std::uint64_t b, std::uint64_t c,
                                        std::uint64_t d) {
    // Sorted once, the corners give all four keys.
    std::uint64_t w = a, x = b, y = c, z = d;
    sort_corners(w, x, y, z);
    if (w < x && x < y && y < z && z < slots.real() && pad_ >= slots.real() && z < sums_.size()) {
      add_tetrahedron_faces(sums_.data(), w, x, y, z, [this](std::uint64_t p, std::uint64_t q, std::uint64_t r) {
        return hash({p, q, r, pad_});
      });
      return;
    }
    add(slots.triangle(a, b, c));
    add(slots.triangle(a, b, d));
    add(slots.triangle(b, c, d));
    add(slots.triangle(a, c, d));
  }
  // Once every face is added: from then on only whether each sum is 0 is kept, one bit a
  // corner, which stays in the nearest cache.
  void seal() {
    odd_.assign(sums_.size() / 64 + 1, 0);
    for (std::size_t k = 0; k < sums_.size(); ++k) odd_[k / 64] |= std::uint64_t{sums_[k] != 0} << (k % 64);
    if (pad_ < sums_.size()) odd_[static_cast<std::size_t>(pad_ / 64)] |= std::uint64_t{1} << (pad_ % 64);
    std::vector<std::uint64_t>().swap(sums_);
  }
  // Whether a corner can bear an odd face (the pad bears every face), once sealed.
  [[gnu::always_inline]] bool odd_corner(std::uint64_t slot) const {
    return slot / 64 < odd_.size() ? (odd_[static_cast<std::size_t>(slot / 64)] >> (slot % 64) & 1) != 0 : slot == pad_;
  }
  [[gnu::always_inline]] bool maybe_odd(const FaceKey& k) const {
    return odd_corner(k[0]) && odd_corner(k[1]) && odd_corner(k[2]) && odd_corner(k[3]);
  }

 private:
  // A triangle of slots below 2^21 is hashed whole from one word; other keys from their
  // slots in two words (slots are below 2^32, as shared_faces checks).
  [[gnu::always_inline]] std::uint64_t hash(const FaceKey& k) const {
    if (k[3] == pad_ && k[2] < kNarrowSlots) return mix64((k[0] << 42 | k[1] << 21 | k[2]) ^ key_);
    return mix64((k[0] | k[1] << 32) ^ mix64((k[2] | k[3] << 32) ^ key_ ^ 0x9E3779B97F4A7C15ull));
  }
  std::uint64_t key_;
  std::uint64_t pad_;
  std::vector<std::uint64_t> sums_;
  std::vector<std::uint64_t> odd_;
};

// A face that may be odd, by its smallest corner, the rest of its key and its position
// among the faces.
template <typename Rest>
struct OddCandidate {
  Rest rest;
  std::uint32_t first;
  std::uint32_t face;
};

// The positions of the faces that no other face shares, in order: the candidates are those
// whose corners all have sums; they are grouped by their smallest corner (a counting sort)
// and compared within each group.
template <typename Rest>
[[gnu::flatten]] std::vector<std::uint32_t> unshared_faces(const MeshCells& cells, CornerSlots& slots,
                                                           const OddFaceSums& sums) {
  std::vector<OddCandidate<Rest>> found;
  std::uint32_t g = 0;
  const auto face = [&](const FaceKey& key) {
    if (sums.maybe_odd(key)) found.push_back({Rest::of(key), static_cast<std::uint32_t>(key[0]), g});
    ++g;
  };
  for_each_solid_face(
      cells, slots,
      [&](std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
        // A face needs three corners that bear odd faces.
        if (sums.odd_corner(a) + sums.odd_corner(b) + sums.odd_corner(c) + sums.odd_corner(d) < 3) {
          g += 4;
          return;
        }
        face(slots.triangle(a, b, c));
        face(slots.triangle(a, b, d));
        face(slots.triangle(b, c, d));
        face(slots.triangle(a, c, d));
      },
      face);
  std::vector<std::uint32_t> start(static_cast<std::size_t>(slots.bound()) + 1, 0);
  for (const OddCandidate<Rest>& c : found) ++start[c.first];
  std::uint32_t total = 0;
  for (std::uint32_t& s : start) {
    const std::uint32_t n = s;
    s = total;
    total += n;
  }
  std::vector<Rest> rest(found.size());
  std::vector<std::uint32_t> owner(found.size());
  for (std::uint32_t i = 0; i < found.size(); ++i) {
    const std::uint32_t at = start[found[i].first]++;
    rest[at] = found[i].rest;
    owner[at] = i;
  }
  // Each group now ends where the next begins.
  std::vector<std::uint8_t> inside(found.size(), 0);
  BucketMatcher<Rest> matcher;
  std::uint32_t begin = 0;
  for (const std::uint32_t end : start) {
    matcher.mark(std::span<const Rest>(rest.data() + begin, end - begin),
                 std::span<const std::uint32_t>(owner.data() + begin, end - begin), inside);
    begin = end;
  }
  std::vector<std::uint32_t> unshared;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (inside[i] == 0) unshared.push_back(found[i].face);
  }
  return unshared;
}

// Which faces of 3-D cells two cells share, by their position in the order
// for_each_solid_face meets them: all but the unshared ones listed, in order, unless
// `all_drawn` (past four billion faces, far beyond what the readers keep, nothing is left
// out).
struct SharedFaces {
  std::uint64_t faces = 0;
  bool all_drawn = true;
  std::vector<std::uint32_t> unshared;
};

[[gnu::flatten]] SharedFaces shared_faces(const MeshCells& cells, const MeshPointTable& points,
                                          std::optional<CornerFaceSums> made) {
  CornerSlots slots(points);
  SharedFaces shared;
  // Sums the reader made serve when they cover the slots of the points and the pad past them.
  const bool taken =
      made && slots.bound() == points.size() + 1 && slots.pad() == points.size() && made->sums.size() == slots.bound();
  OddFaceSums sums(slots.pad(), taken ? 0 : slots.bound());
  if (taken) {
    sums.take(std::move(made->sums));
    shared.faces = made->faces;
  } else {
    for_each_solid_face(
        cells, slots,
        [&](std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
          sums.add_tetra(slots, a, b, c, d);
          shared.faces += 4;
        },
        [&](const FaceKey& key) {
          sums.add(key);
          ++shared.faces;
        });
  }
  if (shared.faces >= UINT32_MAX || slots.bound() >= UINT32_MAX) return shared;
  sums.seal();
  shared.all_drawn = false;
  shared.unshared = slots.bound() <= kNarrowSlots ? unshared_faces<NarrowRest>(cells, slots, sums)
                                                  : unshared_faces<WideRest>(cells, slots, sums);
  return shared;
}

// A 3-D cell is drawn as its boundary: of the faces the cell expansion made (or that a cell
// held whole has), a face that two cells share lies inside the mesh and is left out (a 2-D
// cell on the same corners stays). In a view in depth the cells are then drawn back to
// front, by the mean depth of their points. The cells kept become `drawn`'s own; a mesh
// of no 3-D cells seen in plan leaves `drawn` the table's cells.
void keep_boundary_faces(Mesh& mesh, bool in_depth, DrawnCells& drawn) {
  const MeshCells& cells = mesh.cells;
  if (cells.size() > UINT32_MAX) return;
  const bool solid = cells.has_solid_faces();
  if (!solid && !in_depth && !cells.solids_whole()) return;
  SharedFaces shared;
  if (solid) shared = shared_faces(cells, mesh.points, mesh.cells.take_corner_face_sums());
  // The cells drawn, in order, in one pass; `face` counts the faces of 3-D cells as
  // shared_faces does, `next` the unshared ones passed.
  std::uint64_t face = 0;
  std::size_t next = 0;
  const auto is_inside = [&shared, &face, &next] {
    if (shared.all_drawn || face >= shared.faces) return false;
    const bool unshared = next < shared.unshared.size() && shared.unshared[next] == face;
    next += unshared ? 1 : 0;
    ++face;
    return !unshared;
  };
  // In depth, each cell drawn has the mean depth of its points, worked out while its ids
  // are at hand.
  const std::span<const MeshPoint> points = mesh.points.points();
  std::vector<double> depth;
  const auto add = [&](std::span<const std::uint64_t> ids, std::size_t source) {
    drawn.add(ids, static_cast<std::uint32_t>(source));
    if (!in_depth) return;
    double sum = 0;
    std::size_t found = 0;
    for (const std::uint64_t id : ids) {
      if (const std::uint32_t slot = mesh.points.slot_of(id); slot != MeshPointTable::kAbsent) {
        sum += points[slot].z, ++found;
      }
    }
    depth.push_back(found > 0 ? sum / static_cast<double>(found) : 0);
  };
  // Room for the faces left unshared, or for every cell when none is a face; the cells
  // besides those faces grow it as they come.
  const std::size_t expected = solid ? shared.unshared.size() : cells.size();
  drawn.start_own(expected, expected * 3);
  if (in_depth) depth.reserve(expected);
  std::array<std::uint64_t, 4> corners{};
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const std::uint8_t kind = cells.solid_kind(i);
    const std::span<const std::uint64_t> ids = cells.node_ids(i);
    if (const std::span<const CellFace> faces = whole_faces(kind); !faces.empty()) {
      // Most cells have all their faces inside: those are passed over at once.
      if (!shared.all_drawn && face + faces.size() <= shared.faces &&
          (next == shared.unshared.size() || shared.unshared[next] >= face + faces.size())) {
        face += faces.size();
        continue;
      }
      for (const CellFace& f : faces) {
        if (is_inside()) continue;
        for (std::uint8_t k = 0; k < f.size; ++k) corners[k] = ids[f.at[k]];
        add(std::span<const std::uint64_t>(corners.data(), f.size), i);
      }
    } else if (!MeshCells::is_face_kind(kind) || ids.size() < 3 || ids.size() > 4 || !is_inside()) {
      add(ids, i);
    }
  }
  if (in_depth) drawn.put_in_order(depth_order(depth));
}

}  // namespace

ConvertResult render_mesh(Mesh mesh, PageSink& sink) {
  if (const std::size_t repeats = drop_coincident_solids(mesh.cells); repeats > 0) {
    mesh.warnings.push_back("mesh lists " + std::to_string(repeats) + (repeats == 1 ? " 3-D cell" : " 3-D cells") +
                            " again on the corners of an earlier one; each is drawn once");
  }
  const bool in_depth = choose_view(mesh);
  DrawnCells drawn(mesh.cells);
  keep_boundary_faces(mesh, in_depth, drawn);
  const bool cell_mode = uses_cell_values(mesh, drawn);
  const MeshRange range = mesh_range(mesh, drawn, cell_mode);
  const bool bar = std::isfinite(range.m0) && std::isfinite(range.m1) && range.m0 < range.m1;
  const double dx = range.max_x - range.min_x;
  const double dy = range.max_y - range.min_y;
  if (!std::isfinite(dx) || !std::isfinite(dy) || dx < 0 || dy < 0) {
    return ConvertError::invalid("simulation coordinate range exceeds the supported numeric range");
  }
  const MeshPlacement place = place_mesh(range, dx, dy, bar ? 80 : 0);
  // The colour range and the frame above are those of the whole mesh.
  sample_cells(mesh, drawn, kMeshDrawnCells);

  Page page = new_page(1, "simulation", place.page_w, place.page_h);
  page.title = std::move(mesh.name);
  add_background(page, place.page_w, place.page_h);
  add_cells(page, mesh, drawn, place, cell_mode, ScalarScale(range.m0, range.m1));
  if (bar) add_colour_bar(page, place.page_w, place.page_h, range.m0, range.m1);
  if (Status status = sink.emit_page(std::move(page)); !status) return std::move(status).error();
  return std::move(mesh.warnings);
}

}  // namespace lq
