// What the CAD, fabrication and mesh writers share: the page geometry made safe for them,
// the fixed-decimal and integer number texts, and the 32-point circle.
//
// Every writer reads its page through read_cad_geometry, which is read_svg_geometry with
// two guards: a shape with a coordinate or size that is not a finite number is left out
// (a polyline loses only its non-finite points), and every coordinate and size is clamped
// to +-kMaxCadCoordinate, so that no writer meets NaN, an infinity, or a value whose
// integer text (Gerber's micrometre steps, drill keys) would overflow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/out_buffer.hpp"
#include "svg/reader/svg_geometry.hpp"

namespace lq {

// A thousand kilometres in millimetres: far beyond any drawing, well inside the range where
// coordinate times 10^5 still fits a signed 64-bit integer.
inline constexpr double kMaxCadCoordinate = 1e9;

using CadPoint = std::pair<double, double>;
using CadContour = std::vector<CadPoint>;

Result<SvgGeometry> read_cad_geometry(std::string_view svg);

// The value with exactly `decimals` decimals (0 to 9): nearest, an exact half to the even
// neighbour, "-0.0000" for a negative value that rounds to zero; "NaN", "inf" and "-inf"
// for values that are not finite.
void append_fixed(std::string& out, double value, int decimals);
void put_fixed(OutBuffer& out, double value, int decimals);

// The integer nearest to value, an exact half away from zero, clamped to the type's range
// (NaN gives 0).
std::int64_t round_to_int64(double value);
std::uint64_t round_to_uint64(double value);

// (cx + r cos(2 pi k / 32), cy + r sin(2 pi k / 32)) for k = 0 .. count - 1.
inline constexpr int kCadCircleSegments = 32;
CadContour circle_points(double cx, double cy, double r, int count = kCadCircleSegments);

// The fill or stroke colour a shape is drawn with: the stroke when it has one, else its fill
// (lines have only a stroke, texts only a fill).
std::optional<SvgColor> shape_color(const SvgShape& shape);

}  // namespace lq
