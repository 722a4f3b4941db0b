// Shadings that SVG has no paint for, drawn as fields of flat-coloured cells: function-based
// shadings (type 1) cut adaptively into quadrilaterals, and radial shadings whose circles
// do not nest sampled over the page as small rectangles. The shading renderer (sh) and the
// function-based shading patterns call these; both are bounded by a cell budget and never
// fail loudly (a function that cannot be evaluated is a none for the caller to word).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/page.hpp"
#include "pdf/internal.hpp"
#include "pdf/render_context.hpp"
#include "pdf/shadings/mesh_shading.hpp"
#include "pdf/shadings/pattern_geometry.hpp"
#include "pdf/shadings/pdf_function.hpp"

namespace lq::pdf {

// Room for `extra` more nodes, growing geometrically (reserving the exact size at every
// shading would copy the page's nodes once per shading).
inline void reserve_more_nodes(std::vector<Node>& nodes, std::size_t extra) {
  if (nodes.capacity() - nodes.size() < extra) nodes.reserve(std::max(nodes.size() + extra, nodes.capacity() * 2));
}

// ---------------------------------------------------------------------------------------
// Function-based shadings (function_shading.cpp)

// Cells per shading; past it the rest of the domain stays undrawn and the caller warns.
inline constexpr std::size_t kMaxFunctionShadingCells = 100000;
// Rectangles deeper than this are never split.
inline constexpr std::uint32_t kMaxFunctionShadingDepth = 17;
// A rectangle at most this wide and high in output space is not split.
inline constexpr double kFunctionCellMinSize = 0.75;
// Colour tolerances: spread over the nine samples and deviation of the centre from the
// mean of the corners.
inline constexpr double kFunctionCellSpread = 2.0 / 255.0;
inline constexpr double kFunctionCellCentreDeviation = 0.75 / 255.0;
// Splits in one direction in a row before one in the other.
inline constexpr std::uint32_t kMaxSplitRun = 4;

struct FunctionShadingCell {
  std::vector<double> color;
  // P00, P10, P11, P01: the rectangle's corners mapped through the matrix.
  std::array<PdfPoint, 4> corners;
};

// The domain rectangle of a function-based shading.
struct DomainRect {
  double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
};

// Cuts the domain, breadth first, into cells of nearly flat colour (or too small to
// matter). False when the function gives none at some sample point (or fewer outputs than
// at the rectangle's first sample); `cells` is then incomplete and must be dropped.
bool subdivide_function_shading(const PdfFunction& function, const Matrix& matrix, const DomainRect& domain,
                                std::vector<FunctionShadingCell>& cells);

struct FunctionShadingNodes {
  std::size_t count = 0;   // nodes appended
  bool truncated = false;  // kMaxFunctionShadingCells reached
};
// Appends the cells to `out` as closed quadrilateral path nodes "{prefix}-{page}-{k}" in the
// colour space, filled at `opacity`, in the context's clip; k counts from `first_number`
// (callers that draw several shadings on one page continue the count, so ids stay
// unique). None, with nothing appended, when the subdivision failed. (The nodes go
// straight into the caller's list: a shading may make a hundred thousand of them.)
std::optional<FunctionShadingNodes> emit_function_shading_cells(PdfDocument& document, const PdfObject& function,
                                                                const DomainRect& domain, const Matrix& matrix,
                                                                const PdfObject* color_space, double opacity,
                                                                const ShadingCellContext& context,
                                                                std::vector<Node>& out, std::uint64_t first_number = 1);

// ---------------------------------------------------------------------------------------
// Radial shadings whose circles do not nest (radial_field.cpp)

// Radial shadings: two circles count as nested within this tolerance, and a degenerate
// radius is raised to kMinimumRadius.
inline constexpr double kNestingTolerance = 1e-9;
inline constexpr double kMinimumRadius = 1e-9;

inline constexpr std::size_t kMaxRadialFieldCells = 100000;
// Rectangles deeper than this are never split (a seed rectangle gives at most 32 x 32).
inline constexpr std::uint32_t kMaxRadialFieldDepth = 4;

struct RadialFieldShading {
  const PdfFunction* function = nullptr;
  double x0 = 0, y0 = 0, r0 = 0, x1 = 0, y1 = 0, r1 = 0;  // Coords
  double t0 = 0, t1 = 1;                                  // Domain
  Matrix to_shading = kIdentityMatrix;                    // output space to shading space
  ExtendFlags extend;
};

struct RadialFieldCell {
  std::vector<double> color;
  double x = 0, y = 0, width = 0, height = 0;  // output space
  double coverage = 1;                         // ninths of the samples that had a colour
};

// Appends the cells of one rectangle (split into quadrants while its colours vary, up to
// kMaxRadialFieldDepth); nothing once `cells` holds more than kMaxRadialFieldCells - 1.
void tessellate_radial_cell(const RadialFieldShading& shading, double x, double y, double w, double h,
                            std::uint32_t depth, std::vector<RadialFieldCell>& cells);
// The circle parameter s of a point in shading space: the largest usable root, or none.
std::optional<double> radial_circle_parameter(const RadialFieldShading& shading, double px, double py);

// ---------------------------------------------------------------------------------------
// Axial and radial shadings as gradients (shading_render.cpp)

// The Extend flags of an Extend entry: element 0 a Boolean true extends the start, element
// 1 the end; anything else (also an entry that is no array) counts as false.
ExtendFlags read_extend_flags(const PdfObject& extend);
// The axis end points (x0 y0 x1 y1, or the centres of x0 y0 r0 x1 y1 r1) mapped through m.
std::array<double, 4> transform_axis_endpoints(const Matrix& m, std::span<const double> axis);
// 33 stops at offsets k / 32, the function evaluated at d0 + k / 32 (d1 - d0) and
// coloured in the colour space, each with `opacity`; none when an evaluation fails.
std::optional<std::vector<GradientStop>> sample_gradient_stops(PdfDocument& document, const PdfFunction& function,
                                                               double d0, double d1, const PdfObject* color_space,
                                                               double opacity);
// The two circles of a radial shading (x0 y0 r0 x1 y1 r1), radii below 0 (or NaN) raised
// to 0, and whether one contains the other (within 1e-9), which an SVG gradient needs.
struct RadialCircles {
  std::array<double, 6> coords{};
  bool nested = false;
};
RadialCircles read_radial_circles(std::span<const double> coords);
// The SVG radial gradient of nested circles: focal circle the smaller one (the stops
// reversed, offsets turned, when the shading runs from the larger one), the outer radius
// at least 1e-9, in the space that `transform` maps to the output.
PaintRadialGradient radial_gradient_paint(const RadialCircles& circles, std::vector<GradientStop> stops,
                                          const Matrix& transform);
// A radial shading whose circles (x0 y0 r0 x1 y1 r1, radii not negative) do not nest,
// drawn over the page as radial-field cells; `m` maps shading space to page space.
// LimitExceeded when the field reaches kMaxRadialFieldCells cells.
Status render_noncontained_radial_shading(PdfRenderContext& ctx, const std::array<double, 6>& circles,
                                          const PdfFunction& function, std::array<double, 2> domain,
                                          const PdfObject* color_space, ExtendFlags extend, const Matrix& m,
                                          std::string_view name);

}  // namespace lq::pdf
