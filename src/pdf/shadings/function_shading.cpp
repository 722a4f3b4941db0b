// Function-based shadings as flat-coloured cells: the domain is cut breadth first into
// rectangles until each is nearly flat in colour or too small on the page, preferring the
// direction in which the colour changes most, but never more than kMaxSplitRun times in a
// row in one direction (so cells stay roughly square in colour).
#include <cmath>
#include <deque>
#include <limits>

#include "pdf/internal.hpp"
#include "pdf/shadings/shading_cells.hpp"

namespace lq::pdf {

namespace {

// Approximates a function of two inputs over a rectangular domain by flat quadrilaterals on the
// page. subdivide_function_shading works through a first-in, first-out queue of rectangles: it
// samples each on a 3 by 3 grid and either emits a cell or queues two halves one level deeper.
// emit_function_shading_cells runs that to the end and only then turns the cells into closed,
// filled paths. A failed evaluation abandons the whole shading, while reaching
// kMaxFunctionShadingCells keeps the cells made so far and is reported as truncated.
enum class Split : std::uint8_t { None, AcrossX, AcrossY };

// direction is the cut that produced this rectangle and run counts the consecutive cuts in that
// direction, this one included. The root has None, which matches no preferred direction, so the
// run limit cannot apply to it.
struct WorkItem {
  double x0, x1, y0, y1;
  std::uint32_t depth = 0;
  Split direction = Split::None;
  std::uint32_t run = 0;
};

// The six numbers are used in PDF order, with the translation last: {2, 0, 0, 3, 10, 20} maps (1,
// 1) to (12, 23).
PdfPoint map_point(const Matrix& m, double x, double y) {
  return {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
}

double distance(const PdfPoint& a, const PdfPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Larger of two values, where a NaN makes the result NaN (a NaN size counts as too large).
double nan_max(double a, double b) {
  // std::max(1.0, NaN) would return 1 and hide the NaN, so both arguments are tested first.
  if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
  return std::max(a, b);
}

}  // namespace

// On false, cells may already hold part of the domain and must be discarded. True also covers
// stopping at the cell limit, which the caller detects from the size of cells.
bool subdivide_function_shading(const PdfFunction& function, const Matrix& matrix, const DomainRect& domain,
                                std::vector<FunctionShadingCell>& cells) {
  std::deque<WorkItem> queue;
  queue.push_back({domain.x0, domain.x1, domain.y0, domain.y1, 0, Split::None, 0});
  std::array<std::vector<double>, 9> s;
  while (!queue.empty()) {
    // One pass adds at most one cell, so testing here keeps the size from ever passing the limit.
    // Rectangles still queued then get no cell.
    if (cells.size() >= kMaxFunctionShadingCells) return true;
    const WorkItem item = queue.front();
    queue.pop_front();
    const double xm = (item.x0 + item.x1) / 2, ym = (item.y0 + item.y1) / 2;
    const double xs[3] = {item.x0, xm, item.x1};
    const double ys[3] = {item.y0, ym, item.y1};
    // Sample k lies in column k % 3 and row k / 3: 0, 2, 6 and 8 are the corners, 4 is the centre,
    // and k = 5 is the point (x1, ym).
    for (int k = 0; k < 9; ++k) {
      const double input[2] = {xs[k % 3], ys[k / 3]};
      auto out = evaluate_pdf_function(function, input);
      if (!out) return false;
      s[static_cast<std::size_t>(k)] = std::move(*out);
    }
    const std::size_t n = s[0].size();
    // A sample with fewer outputs than the first cannot be compared: treated like a
    // function that cannot be evaluated.
    for (const auto& v : s) {
      if (v.size() < n) return false;
    }
    double spread = 0, deviation = 0, along_x = 0, along_y = 0;
    bool spread_nan = false, deviation_nan = false;
    for (std::size_t c = 0; c < n; ++c) {
      double lo = std::numeric_limits<double>::infinity(), hi = -lo;
      for (const auto& v : s) {
        if (std::isnan(v[c])) continue;
        lo = std::min(lo, v[c]);
        hi = std::max(hi, v[c]);
      }
      // If every sample of a component is NaN, lo stays at +infinity and hi at -infinity, and the
      // spread counts as 0. Equal infinities give infinity minus infinity, a NaN, which std::max
      // would drop; hence the separate flag.
      const double component_spread = hi >= lo ? hi - lo : 0;
      if (std::isnan(component_spread)) spread_nan = true;
      spread = std::max(spread, component_spread);
      // The mean of the corners is what a bilinear surface would have at the centre, so this
      // catches a bump the corners alone miss. Corners 0, 0, 0, 1 with centre 0.5 deviate by 0.25.
      const double dev = std::fabs(s[4][c] - (s[0][c] + s[2][c] + s[6][c] + s[8][c]) / 4);
      if (std::isnan(dev))
        deviation_nan = true;
      else
        deviation = std::max(deviation, dev);
      for (double d : {std::fabs(s[0][c] - s[2][c]), std::fabs(s[3][c] - s[5][c]), std::fabs(s[6][c] - s[8][c])}) {
        if (!std::isnan(d)) along_x = std::max(along_x, d);
      }
      for (double d : {std::fabs(s[0][c] - s[6][c]), std::fabs(s[1][c] - s[7][c]), std::fabs(s[2][c] - s[8][c])}) {
        if (!std::isnan(d)) along_y = std::max(along_y, d);
      }
    }
    const PdfPoint p00 = map_point(matrix, item.x0, item.y0);
    const PdfPoint p10 = map_point(matrix, item.x1, item.y0);
    const PdfPoint p11 = map_point(matrix, item.x1, item.y1);
    const PdfPoint p01 = map_point(matrix, item.x0, item.y1);
    const double width = nan_max(distance(p10, p00), distance(p11, p01));
    const double height = nan_max(distance(p01, p00), distance(p11, p10));
    const bool small =
        !std::isnan(width) && !std::isnan(height) && width <= kFunctionCellMinSize && height <= kFunctionCellMinSize;
    const bool flat =
        !spread_nan && !deviation_nan && spread <= kFunctionCellSpread && deviation <= kFunctionCellCentreDeviation;
    // The depth test guarantees an end: a rectangle with a NaN size never counts as small, and one
    // with a NaN deviation never counts as flat.
    if (item.depth > kMaxFunctionShadingDepth || small || flat) {
      FunctionShadingCell cell;
      cell.color.assign(s[4].begin(), s[4].begin() + static_cast<std::ptrdiff_t>(n));
      cell.corners = {p00, p10, p11, p01};
      cells.push_back(std::move(cell));
      continue;
    }
    // AcrossX halves the x range and AcrossY the y range. Equal colour change is decided by the
    // longer side on the page, and AcrossY stands if a side is NaN.
    Split preferred = Split::AcrossY;
    if (along_x > along_y) {
      preferred = Split::AcrossX;
    } else if (along_x < along_y) {
      preferred = Split::AcrossY;
    } else if (!std::isnan(width) && !std::isnan(height)) {
      preferred = width >= height ? Split::AcrossX : Split::AcrossY;
    }
    if (item.direction == preferred && item.run >= kMaxSplitRun) {
      preferred = preferred == Split::AcrossX ? Split::AcrossY : Split::AcrossX;
    }
    // A change of direction starts a new run at 1, so after a forced switch the earlier direction
    // is available again.
    const std::uint32_t run = item.direction == preferred ? item.run + 1 : 1;
    if (preferred == Split::AcrossX) {
      queue.push_back({item.x0, xm, item.y0, item.y1, item.depth + 1, preferred, run});
      queue.push_back({xm, item.x1, item.y0, item.y1, item.depth + 1, preferred, run});
    } else {
      queue.push_back({item.x0, item.x1, item.y0, ym, item.depth + 1, preferred, run});
      queue.push_back({item.x0, item.x1, ym, item.y1, item.depth + 1, preferred, run});
    }
  }
  return true;
}

// Nodes are appended to out, which stays untouched when nullopt is returned. Ids count up from
// first_number, so a caller adding more cells under the same prefix continues at first_number +
// count.
std::optional<FunctionShadingNodes> emit_function_shading_cells(PdfDocument& document, const PdfObject& function,
                                                                const DomainRect& domain, const Matrix& matrix,
                                                                const PdfObject* color_space, double opacity,
                                                                const ShadingCellContext& context,
                                                                std::vector<Node>& out, std::uint64_t first_number) {
  const PdfFunctionPtr record = load_pdf_function(document, function);
  std::vector<FunctionShadingCell> cells;
  if (!subdivide_function_shading(*record, matrix, domain, cells)) return std::nullopt;
  FunctionShadingNodes result;
  result.truncated = cells.size() >= kMaxFunctionShadingCells;
  result.count = cells.size();
  reserve_more_nodes(out, cells.size());
  const std::string id_stem = context.id_prefix + "-" + std::to_string(context.page_number) + "-";
  const std::string source_id = "page:" + std::to_string(context.page_number) + ":shading:" + context.shading_name;
  std::uint64_t k = first_number;
  for (const FunctionShadingCell& cell : cells) {
    PathNode node;
    node.id = id_stem + std::to_string(k++);
    std::string& d = node.d;
    d.reserve(64);
    // The corners were stored in order around the outline (p00, p10, p11, p01), so joining them in
    // sequence gives a quadrilateral that does not cross itself.
    for (std::size_t i = 0; i < 4; ++i) {
      d += i == 0 ? "M " : " L ";
      append_pdf_number(d, cell.corners[i].x);
      d.push_back(' ');
      append_pdf_number(d, cell.corners[i].y);
    }
    d += " Z";
    node.fill = PaintSolid{pdf_color_to_hex(&document, color_space, cell.color), opacity};
    node.clip_id = context.clip_id;
    node.meta.kind = "function-shading-cell";
    node.meta.source_id = source_id;
    node.meta.blend_mode = context.blend_mode;
    node.meta.mask_id = context.mask_id;
    // Renderers usually drop anti-aliasing for crispEdges, which keeps hairlines from showing
    // between neighbouring cells.
    node.meta.shape_rendering = "crispEdges";
    node.meta.alpha_is_shape = context.alpha_is_shape;
    out.emplace_back(std::move(node));
  }
  return result;
}

}  // namespace lq::pdf
