// Private pieces of the Visio readers: the page part parser and its ShapeSheet model, the
// page renderer, geometry rows and fallback outlines, and the cell helpers. The package
// entry (visio_package.cpp) and the 2003 XML drawing entry (vdx_reader.cpp) share them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/converter.hpp"
#include "core/page.hpp"

namespace lq::visio {

using CellMap = std::unordered_map<std::string, std::string>;

inline constexpr std::size_t kMaxPageDepth = 256;
inline constexpr std::uint64_t kMaxTopShapes = 100000;
inline constexpr std::uint64_t kMaxPageTextBytes = 16777216;
inline constexpr std::uint64_t kMaxPageEntries = 10000;
inline constexpr std::uint64_t kMaxPartBytes = 33554432;
inline constexpr double kMaxCoordinate = 100000;
inline constexpr std::string_view kBackgroundWarning =
    "Visio background pages are not rendered or applied to foreground pages";
inline constexpr std::string_view kNoShapesWarning = "Visio page contains no supported visible shapes";

struct GeometryRow {
  std::string row_type;
  std::unordered_map<std::string, double> cells;
  bool deleted = false;
};

struct VisioShape {
  std::string id;
  std::string name;
  std::optional<std::string> shape_type;
  std::vector<GeometryRow> rows;
  std::string text;
  std::optional<std::string> master;
  CellMap cells;
  CellMap character_cells;
  bool has_nested_shapes = false;
};

struct ParsedVisioPage {
  std::vector<VisioShape> shapes;
  double page_width = 8.5;
  double page_height = 11;
  bool has_page_width = false;
  bool has_page_height = false;
  bool has_foreign_content = false;
};

// ---- page parser (visio_page_parser.cpp) ----
Result<ParsedVisioPage> parse_visio_page_part(std::string_view text, std::uint64_t budget, std::string_view label);
Result<double> read_page_dimension(const CellMap& cells, std::string_view name, std::string_view part,
                                   double default_value);

// ---- renderer (visio_render.cpp) ----
Page render_visio_page(const ParsedVisioPage& page, std::uint64_t number, std::string_view name, std::string_view id);

// ---- geometry (visio_geometry.cpp) ----
struct GeometryPath {
  std::optional<std::string> d;
  bool unsupported = false;
};
GeometryPath build_geometry_path(const std::vector<GeometryRow>& rows, double width, double height);
std::optional<std::string> fallback_outline(double width, double height, std::string_view name);
// Six decimals, after a value below 1e-12 in size became 0.
std::string visio_fixed6(double value);

// ---- cells (visio_cells.cpp) ----
double cell_number(const CellMap& cells, std::string_view name, double default_value);
std::optional<std::string> parse_visio_color(std::string_view text);
Stroke visio_line_stroke(const CellMap& cells);
std::string sanitize_visio_id(std::string_view id);
std::vector<std::string> wrap_visio_text(std::string_view text, double width, double size);

// Page warnings that are not yet converter warnings join them, in the page's order.
void merge_visio_warnings(std::vector<std::string>& converter, const std::vector<std::string>& page);

}  // namespace lq::visio
