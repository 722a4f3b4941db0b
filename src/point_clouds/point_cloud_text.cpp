/*
 * Turns lines of point text into counts, numbers, fields and column positions. PTS and PTX text
 * goes through parse_point_count and parse_number_line, which split at Unicode white space and
 * read a comma as a decimal point. XYZ text goes through xyz_data_line, then xyz_fields, then
 * either xyz_number or map_xyz_columns, and there a comma separates fields. The returned string
 * views point into the caller's text, which has to outlive them.
 */
#include "point_clouds/point_cloud_text.hpp"

#include <cmath>
#include <string>

#include "base/ascii.hpp"
#include "base/text_lines.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "xml/xml_attr.hpp"

namespace lq {

namespace {

// The bound is inclusive and shared by parse_number_line and xyz_coordinate_in_range.
constexpr double kNumberMagnitudeMax = 1e12;

bool is_xyz_separator(char c) { return is_ascii_white_space(c) || c == ','; }

// A header field as compared with role names: trimmed, then without surrounding double
// quotes, then without surrounding apostrophes.
std::string_view header_name(std::string_view field) {
  // The order matters for nested quotes: "'x'" in double quotes outside and apostrophes inside
  // comes out as x, while the reverse nesting keeps its double quotes and matches no role name.
  std::string_view name = trim_unicode_white_space(field);
  while (!name.empty() && name.front() == '"') name.remove_prefix(1);
  while (!name.empty() && name.back() == '"') name.remove_suffix(1);
  while (!name.empty() && name.front() == '\'') name.remove_prefix(1);
  while (!name.empty() && name.back() == '\'') name.remove_suffix(1);
  return name;
}

}  // namespace

std::optional<std::uint64_t> parse_point_count(std::string_view line) {
  if (line.size() > kPointLineMaxBytes) return std::nullopt;
  while (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  std::optional<std::string_view> token;
  std::size_t tokens = 0;
  // The walk ends at the second word, which is enough to know that the line holds more than a
  // count. A blank line leaves `tokens` at 0 and is refused by the same test below.
  for_each_unicode_word(line, [&](std::string_view word) {
    ++tokens;
    token = word;
    return tokens < 2;
  });
  if (tokens != 1) return std::nullopt;
  return parse_u64_text(std::string(*token));
}

std::optional<double> parse_point_number(std::string_view token) {
  // The common token without a comma is parsed in place; only one with a comma needs a copy to
  // change.
  if (token.find(',') == std::string_view::npos) return xml::parse_decimal_f64(token);
  std::string text(token);
  for (char& c : text) {
    if (c == ',') c = '.';
  }
  return xml::parse_decimal_f64(text);
}

std::optional<std::vector<double>> parse_number_line(std::string_view line, std::size_t n) {
  if (line.size() > kPointLineMaxBytes) return std::nullopt;
  std::vector<double> values;
  bool ok = true;
  for_each_unicode_word(line, [&](std::string_view token) {
    const std::optional<double> value = parse_point_number(token);
    // The explicit finite test is needed because a NaN compares false with the limit and would get
    // through. The size test refuses token n + 1 before it is stored, so `values` never grows
    // beyond n.
    if (!value || !std::isfinite(*value) || std::fabs(*value) > kNumberMagnitudeMax || values.size() == n) {
      ok = false;
      return false;
    }
    values.push_back(*value);
    return true;
  });
  // Too few tokens leave `ok` true, so the size has to be checked again here.
  if (!ok || values.size() != n) return std::nullopt;
  return values;
}

std::optional<std::string_view> xyz_data_line(std::string_view line) {
  const std::string_view trimmed = trim_unicode_white_space(line);
  // Tested after trimming, so an indented comment line is skipped as well.
  if (trimmed.empty() || trimmed.starts_with('#') || trimmed.starts_with("//")) return std::nullopt;
  return trimmed;
}

// Runs of separators count as one: "1, 2,,3" gives the three fields 1, 2 and 3. An empty column
// therefore leaves no gap, and the fields after it move one place left.
std::vector<std::string_view> xyz_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_xyz_separator(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_xyz_separator(line[i])) ++i;
    // Trailing separators bring both loops to the end of the line with nothing between them; this
    // test drops that empty piece.
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// Commas are not rewritten here as in parse_point_number, because xyz_fields has already split at
// them.
std::optional<double> xyz_number(std::string_view field) { return xml::parse_decimal_f64(field); }

bool xyz_coordinate_in_range(double value) { return std::isfinite(value) && std::fabs(value) <= kNumberMagnitudeMax; }

// Tells a header line from a data line: a single word among numbers is enough to make it a header.
// An empty list gives false.
bool has_non_numeric_field(const std::vector<std::string_view>& fields) {
  for (std::string_view field : fields) {
    if (!xyz_number(field)) return true;
  }
  return false;
}

// There are three outcomes: a zero-based position, an empty optional when no field matches, and an
// error for a second match. The candidates are synonyms for one role, so a header with both "i"
// and "intensity" counts as a duplicate.
Result<std::optional<std::size_t>> find_xyz_column(const std::vector<std::string_view>& fields,
                                                   std::initializer_list<std::string_view> candidates,
                                                   std::string_view label) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string_view name = header_name(fields[i]);
    bool matches = false;
    for (std::string_view candidate : candidates) {
      if (equals_ascii_ci(name, candidate)) {
        matches = true;
        break;
      }
    }
    if (!matches) continue;
    if (found) return ConvertError::invalid("XYZ header has duplicate " + std::string(label) + " columns");
    found = i;
  }
  return found;
}

// Builds the map role by role and returns at the first error, so the order of the lookups decides
// which message a header with several faults gets. X, Y and Z are mandatory; intensity, colour and
// normals are optional, the last two only as complete sets of three.
Result<XyzColumnMap> map_xyz_columns(const std::vector<std::string_view>& fields) {
  if (fields.size() > 128) return ConvertError::limit("XYZ column header exceeds 128 fields");
  XyzColumnMap map;
  map.named = true;
  map.column_count = fields.size();

  // Turns "not found" into an error, which find_xyz_column itself does not do. `out` is written
  // only on success.
  const auto required = [&](std::string_view name, std::string_view label, std::string_view missing,
                            std::size_t& out) -> Status {
    auto column = find_xyz_column(fields, {name}, label);
    if (!column.ok()) return std::move(column).error();
    if (!*column) return ConvertError::unsupported(std::string(missing));
    out = **column;
    return {};
  };
  if (Status s = required("x", "X", "XYZ header must identify an X column", map.x); !s.ok())
    return std::move(s).error();
  if (Status s = required("y", "Y", "XYZ header must identify a Y column", map.y); !s.ok()) return std::move(s).error();
  if (Status s = required("z", "Z", "XYZ header must identify a Z column", map.z); !s.ok()) return std::move(s).error();

  auto intensity = find_xyz_column(fields, {"i", "intensity", "reflectance", "scalar"}, "intensity");
  if (!intensity.ok()) return std::move(intensity).error();
  map.intensity = *intensity;

  auto red = find_xyz_column(fields, {"r", "red"}, "red");
  if (!red.ok()) return std::move(red).error();
  auto green = find_xyz_column(fields, {"g", "green"}, "green");
  if (!green.ok()) return std::move(green).error();
  auto blue = find_xyz_column(fields, {"b", "blue"}, "blue");
  if (!blue.ok()) return std::move(blue).error();
  // Either none or all three channels may be named: a header with "r" and "g" but no blue gives 2
  // and is refused.
  const int colours = (*red ? 1 : 0) + (*green ? 1 : 0) + (*blue ? 1 : 0);
  if (colours != 0 && colours != 3) {
    return ConvertError::invalid("XYZ header must contain all three red, green and blue columns");
  }
  if (colours == 3) {
    map.has_rgb = true;
    map.red = **red;
    map.green = **green;
    map.blue = **blue;
  }

  auto nx = find_xyz_column(fields, {"nx", "normal_x", "normalx"}, "normal X");
  if (!nx.ok()) return std::move(nx).error();
  auto ny = find_xyz_column(fields, {"ny", "normal_y", "normaly"}, "normal Y");
  if (!ny.ok()) return std::move(ny).error();
  auto nz = find_xyz_column(fields, {"nz", "normal_z", "normalz"}, "normal Z");
  if (!nz.ok()) return std::move(nz).error();
  const int normals = (*nx ? 1 : 0) + (*ny ? 1 : 0) + (*nz ? 1 : 0);
  if (normals != 0 && normals != 3) return ConvertError::invalid("XYZ header must contain all three normal columns");
  // Only the presence of normals is recorded; their positions are not kept in the map.
  map.has_normals = normals == 3;

  // The candidate lists do not overlap, so no field is counted twice. For "x y z intensity r g b
  // label" the mapped count is 3 + 1 + 3 = 7 of 8 fields, leaving one unmapped.
  const std::size_t mapped = 3 + (map.intensity ? 1 : 0) + (map.has_rgb ? 3 : 0) + (map.has_normals ? 3 : 0);
  map.unmapped_count = fields.size() > mapped ? fields.size() - mapped : 0;
  return map;
}

}  // namespace lq
