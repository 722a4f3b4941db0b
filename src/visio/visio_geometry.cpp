// A shape's outline from its Geometry rows (MoveTo, LineTo and their relative forms) in the
// shape's local frame, and the substitute outline chosen by name for shapes without rows.
#include <cmath>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "visio/internal.hpp"

namespace lq::visio {
namespace {

// Writes outlines as path data: build_geometry_path converts the rows it can use and flags the
// rest, and fallback_outline makes a closed diamond, ellipse or rectangle from a size and a name.
// Both leave the y direction as given and format coordinates mainly through visio_fixed6. This
// constant is the share of a radius by which the ellipse's curve control points stand off from the
// curve ends.
constexpr double kCircle = 0.5522847498307936;

// A missing cell becomes NaN, so the finite test in build_geometry_path rejects missing and
// non-finite values alike.
double row_cell(const GeometryRow& row, const char* name) {
  const auto found = row.cells.find(name);
  return found == row.cells.end() ? std::nan("") : found->second;
}

void point(std::string& out, char command, double x, double y) {
  out += command;
  out += ' ';
  out += visio_fixed6(x);
  out += ' ';
  out += visio_fixed6(y);
  out += ' ';
}

std::string shortest(double value) { return format_shortest_decimal(value); }

}  // namespace

std::string visio_fixed6(double value) {
  // Also turns negative zero into plain zero, which the formatter would otherwise keep with its
  // sign.
  if (std::fabs(value) < 1e-12) value = 0;
  return format_fixed_number(value, FixedForm{6, false, NegativeZero::kKeep, NonFiniteText::kWords});
}

GeometryPath build_geometry_path(const std::vector<GeometryRow>& rows, double width, double height) {
  GeometryPath out;
  std::string text;
  bool has_point = false;
  for (const GeometryRow& row : rows) {
    const double x = row_cell(row, "X");
    const double y = row_cell(row, "Y");
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > kMaxCoordinate || std::fabs(y) > kMaxCoordinate) {
      out.unsupported = true;
      continue;
    }
    const bool relative = row.row_type == "RelMoveTo" || row.row_type == "RelLineTo";
    // Relative cells are fractions of the shape's size: X 0.5 with a width of 4 gives 2.
    const double px = relative ? x * width : x;
    const double py = relative ? y * height : y;
    if (row.row_type == "MoveTo" || row.row_type == "RelMoveTo") {
      point(text, 'M', px, py);
      // Until a move has been accepted, line rows are only flagged, so the path text never starts
      // with a line command.
      has_point = true;
    } else if ((row.row_type == "LineTo" || row.row_type == "RelLineTo") && has_point) {
      point(text, 'L', px, py);
    } else {
      out.unsupported = true;
    }
  }
  const std::string_view trimmed = trim_ascii_white_space(text);
  // d stays unset when no row was usable, which tells an empty outline from a drawn one.
  if (!trimmed.empty()) out.d = std::string(trimmed);
  return out;
}

std::optional<std::string> fallback_outline(double width, double height, std::string_view name) {
  const auto usable = [](double v) { return std::isfinite(v) && v > 0 && v <= kMaxCoordinate; };
  if (!usable(width) || !usable(height)) return std::nullopt;
  const std::string lower = ascii_lower(name);
  const std::string w = visio_fixed6(width), h = visio_fixed6(height);
  // The first match wins, so a name with both "diamond" and "ellipse" gives a diamond; a name
  // without a known word falls through to the rectangle.
  if (lower.find("decision") != std::string::npos || lower.find("diamond") != std::string::npos) {
    const std::string hw = shortest(width / 2), hh = shortest(height / 2);
    return "M " + hw + " 0 L " + w + " " + hh + " L " + hw + " " + h + " L 0 " + hh + " Z";
  }
  if (lower.find("ellipse") != std::string::npos || lower.find("terminator") != std::string::npos ||
      lower.find("start/end") != std::string::npos) {
    const double rx = width / 2, ry = height / 2;
    const double kx = kCircle * rx, ky = kCircle * ry;
    const auto f = visio_fixed6;
    std::string d = "M " + f(rx) + " " + f(0);
    const auto curve = [&](double x1, double y1, double x2, double y2, double x, double y) {
      d += " C " + f(x1) + " " + f(y1) + " " + f(x2) + " " + f(y2) + " " + f(x) + " " + f(y);
    };
    // Four quarter curves run from the top middle back to it. For a width of 2 and a height of 1,
    // the first has control points (1.552285, 0) and (2, 0.223858) and ends at (2, 0.5).
    curve(rx + kx, 0, width, ry - ky, width, ry);
    curve(width, ry + ky, rx + kx, height, rx, height);
    curve(rx - kx, height, 0, ry + ky, 0, ry);
    curve(0, ry - ky, rx - kx, 0, rx, 0);
    return d + " Z";
  }
  return "M 0 0 L " + w + " 0 L " + w + " " + h + " L 0 " + h + " Z";
}

}  // namespace lq::visio
