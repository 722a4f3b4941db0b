/*
 * Renders free-form XYZ text as a single page in two passes over its data lines. A column map is
 * settled first, taken from a header when the first data line has a non-numeric field and
 * otherwise from the number of fields. The first pass parses all records with that map, stops on a
 * malformed one, and collects fault counts and the lowest and highest finite intensity. The second
 * pass parses a sample again and needs those bounds to turn intensity into gray before it appends
 * each vertex to the body that is drawn.
 */
#include "point_clouds/xyz_reader.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "point_clouds/point_cloud_finish.hpp"
#include "point_clouds/point_cloud_render.hpp"
#include "point_clouds/point_cloud_text.hpp"
#include "point_clouds/point_text_input.hpp"

namespace lq {

namespace {

constexpr std::uint64_t kXyzPointLimit = 5000000;
// Five million points with ten fields reach exactly this limit, so it matters for wider records:
// with 20 columns, more than 2500000 points are refused.
constexpr std::uint64_t kXyzFieldLimit = 50000000;

struct Rgb {
  std::uint8_t r, g, b;
};

struct XyzRecord {
  // Says that the layout has an intensity column; the value may still be non-finite, which
  // intensity_ok reports.
  bool has_intensity = false;
  double intensity = 0;
  double x = 0, y = 0, z = 0;
  std::optional<Rgb> color;
  bool coords_ok = false;
  bool intensity_ok = true;
  bool color_ok = true;
};

std::uint8_t round_channel(double v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0)); }

bool has_exponent_or_point(std::string_view text) { return text.find_first_of(".eE") != std::string_view::npos; }

// Chooses between a 0 to 1 and a 0 to 255 scale for the three channels together, using the
// spelling as well as the values. "1.0 1.0 1.0" is white, while "1 1 1" is the near-black (1, 1,
// 1). "128.0 0 0" gives (128, 0, 0), and "128.5 0 0" fits neither scale and yields no color.
std::optional<Rgb> channels_to_rgb(const double (&v)[3], const std::string_view (&texts)[3]) {
  bool unit = true, integral = true, decimal_text = false;
  for (int k = 0; k < 3; ++k) {
    if (!std::isfinite(v[k]) || v[k] < 0 || v[k] > 255) return std::nullopt;
    unit = unit && v[k] <= 1;
    integral = integral && std::floor(v[k]) == v[k];
    decimal_text = decimal_text || has_exponent_or_point(texts[k]);
  }
  // Must come before the integral test, since 1.0 satisfies both.
  if (unit && decimal_text) return Rgb{round_channel(v[0] * 255), round_channel(v[1] * 255), round_channel(v[2] * 255)};
  if (integral) return Rgb{round_channel(v[0]), round_channel(v[1]), round_channel(v[2])};
  return std::nullopt;
}

// Stretches the observed range over 0 to 255: with bounds 10 and 20, 15 gives 127.5 and rounds to
// 128. Equal bounds would divide by zero, so they give mid gray 128.
Rgb intensity_to_gray(double value, double min, double max) {
  if (!std::isfinite(value)) return {0, 0, 0};
  if (!std::isfinite(min) || !std::isfinite(max) || !(min < max)) return {128, 128, 128};
  const double t = std::clamp((value - min) / (max - min), 0.0, 1.0) * 255;
  const std::uint8_t g = round_channel(t);
  return {g, g, g};
}

Result<XyzRecord> parse_xyz_record(std::string_view line, const XyzColumnMap& map, std::uint64_t index) {
  const std::vector<std::string_view> fields = xyz_fields(line);
  const std::string n = std::to_string(index + 1);
  // A record of another width is refused, because a shift in its columns would make the mapped
  // indexes point to the wrong fields.
  if (fields.size() != map.column_count) {
    return ConvertError::invalid("XYZ point " + n + " has " + std::to_string(fields.size()) + " fields; expected " +
                                 std::to_string(map.column_count));
  }
  // Called for mapped columns only, so normals and unmapped columns are counted but their text is
  // not checked as numbers. The message counts columns from 1.
  auto number = [&](std::size_t column) -> Result<double> {
    std::optional<double> v = xyz_number(fields[column]);
    if (!v)
      return ConvertError::invalid("XYZ point " + n + " has an invalid numeric value in column " +
                                   std::to_string(column + 1));
    return *v;
  };
  XyzRecord record;
  for (auto [column, out] : {std::pair{map.x, &record.x}, std::pair{map.y, &record.y}, std::pair{map.z, &record.z}}) {
    Result<double> v = number(column);
    if (!v) return std::move(v).error();
    *out = *v;
  }
  record.coords_ok =
      xyz_coordinate_in_range(record.x) && xyz_coordinate_in_range(record.y) && xyz_coordinate_in_range(record.z);
  if (map.intensity) {
    Result<double> v = number(*map.intensity);
    if (!v) return std::move(v).error();
    record.has_intensity = true;
    record.intensity = *v;
    record.intensity_ok = std::isfinite(*v);
  }
  if (map.has_rgb) {
    double values[3];
    const std::size_t columns[3] = {map.red, map.green, map.blue};
    const std::string_view texts[3] = {fields[map.red], fields[map.green], fields[map.blue]};
    for (int k = 0; k < 3; ++k) {
      Result<double> v = number(columns[k]);
      if (!v) return std::move(v).error();
      values[k] = *v;
    }
    record.color = channels_to_rgb(values, texts);
    record.color_ok = record.color.has_value();
  }
  return record;
}

// Columns 3 to 5 hold RGB at width 6; at 7 and 10 intensity takes column 3 and RGB moves to 4 to
// 6. Normals at widths 9 and 10 are just noted for a warning.
Result<XyzColumnMap> headerless_map(std::size_t width) {
  XyzColumnMap map;
  map.column_count = width;
  map.x = 0, map.y = 1, map.z = 2;
  auto rgb_from = [&](std::size_t first) {
    map.has_rgb = true;
    map.red = first, map.green = first + 1, map.blue = first + 2;
  };
  switch (width) {
    case 3: break;
    case 4: map.intensity = 3; break;
    case 6: rgb_from(3); break;
    case 7: map.intensity = 3, rgb_from(4); break;
    case 9: map.has_normals = true; break;
    case 10: map.intensity = 3, rgb_from(4), map.has_normals = true; break;
    default:
      return ConvertError::unsupported(
          "headerless XYZ records must have 3, 4, 6, 7, 9, or 10 fields; first record has " + std::to_string(width));
  }
  return map;
}

}  // namespace

ConvertResult read_xyz_points(InputFile& input, std::uint64_t max_input_bytes, std::uint64_t max_pages,
                              PageSink& sink) {
  Result<std::string> read = read_point_text(input, max_input_bytes, "XYZ");
  if (!read) return std::move(read).error();
  return render_xyz_text(*read, max_pages, sink);
}

ConvertResult render_xyz_text(std::string_view text, std::uint64_t max_pages, PageSink& sink) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  Result<std::vector<std::string_view>> split = point_text_lines(text, "XYZ");
  if (!split) return std::move(split).error();
  const std::vector<std::string_view>& lines = *split;
  if (max_pages == 0) return ConvertError::limit("XYZ conversion requires one output page, but max_pages is zero");

  std::vector<std::string_view> data;
  for (std::string_view line : lines) {
    if (std::optional<std::string_view> d = xyz_data_line(line)) data.push_back(*d);
  }
  if (data.empty()) return ConvertError::invalid("XYZ file contains no point records");
  XyzColumnMap map;
  std::size_t first = 0;
  const std::vector<std::string_view> head = xyz_fields(data[0]);
  if (has_non_numeric_field(head)) {
    Result<XyzColumnMap> named = map_xyz_columns(head);
    if (!named) return std::move(named).error();
    map = *named;
    first = 1;
  } else {
    Result<XyzColumnMap> plain = headerless_map(head.size());
    if (!plain) return std::move(plain).error();
    map = *plain;
  }
  // Excludes the header, so point numbers in messages start at the first record after it.
  const std::uint64_t total = data.size() - first;
  if (total == 0) return ConvertError::invalid("XYZ file contains no point records");
  if (total > kXyzPointLimit) {
    return ConvertError::limit("XYZ contains " + std::to_string(total) + " points; maximum is 5000000");
  }
  // The division tests the product without forming it, and the zero check guards the divisor.
  if (map.column_count != 0 && total > std::numeric_limits<std::uint64_t>::max() / map.column_count) {
    return ConvertError::limit("XYZ numeric field count overflowed");
  }
  if (total * map.column_count > kXyzFieldLimit) return ConvertError::limit("XYZ numeric field limit exceeded");

  std::uint64_t omitted = 0, intensity_failures = 0, color_failures = 0;
  // With infinite start values the first finite intensity becomes both bounds.
  double min_i = std::numeric_limits<double>::infinity(), max_i = -std::numeric_limits<double>::infinity();
  // The bounds come from the whole file rather than the sample, so gray levels do not depend on
  // which points are picked.
  for (std::uint64_t i = 0; i < total; ++i) {
    Result<XyzRecord> record = parse_xyz_record(data[first + i], map, i);
    if (!record) return std::move(record).error();
    // Points that will not be drawn stay out of the color counts and the intensity bounds, so a
    // stray record cannot stretch the gray scale.
    if (!record->coords_ok) {
      ++omitted;
      continue;
    }
    if (!record->color_ok) ++color_failures;
    if (map.intensity && !record->intensity_ok) {
      ++intensity_failures;
    } else if (record->has_intensity) {
      min_i = std::min(min_i, record->intensity);
      max_i = std::max(max_i, record->intensity);
    }
  }

  std::vector<std::string> warnings;
  if (map.named) {
    warnings.emplace_back(
        "XYZ named columns were mapped for supported coordinates/colors/intensity; units, CRS and scanner pose are not "
        "inferred");
  } else {
    warnings.emplace_back(
        "XYZ has no standard header; coordinate units, CRS, scanner pose and column meaning are inferred from the "
        "supported "
        "record width and coordinates are kept as stored");
  }
  if (map.unmapped_count > 0) {
    warnings.push_back(std::to_string(map.unmapped_count) + " unrecognized XYZ header column(s) are ignored");
  }
  if (map.intensity) {
    warnings.emplace_back(
        "XYZ intensity values are linearly scaled from their finite observed minimum and maximum for grayscale "
        "preview");
  }
  if (total > kPointPageLimit) {
    warnings.push_back("XYZ contains " + std::to_string(total) +
                       " points; a deterministic sample of at most 200000 points was rendered");
  }
  if (omitted > 0)
    warnings.push_back(std::to_string(omitted) + " non-finite or out-of-range XYZ coordinates were omitted");
  if (intensity_failures > 0) {
    warnings.push_back(
        std::to_string(intensity_failures) +
        " non-finite XYZ intensity value(s) were ignored; RGB is retained where present and other points use blue");
  }
  if (color_failures > 0) {
    warnings.push_back(
        std::to_string(color_failures) +
        " invalid XYZ RGB value(s) were replaced with intensity grayscale when available, otherwise blue");
  }
  if (map.has_normals) warnings.emplace_back("XYZ normal vectors are not rendered");

  const std::uint64_t target = std::min<std::uint64_t>(total, kPointPageLimit);
  std::string body;
  std::uint64_t kept = 0, taken = 0, next = 0;
  // Starts with record 0 and ends when next_sample_index returns total or more.
  while (next < total) {
    Result<XyzRecord> record = parse_xyz_record(data[first + next], map, next);
    if (!record) return std::move(record).error();
    ++taken;
    next = next_sample_index(taken, total, target);
    if (!record->coords_ok) continue;
    Rgb color{37, 99, 235};
    // RGB wins, then gray from a finite intensity, then blue. A rejected RGB can thus fall back to
    // gray.
    if (record->color) {
      color = *record->color;
    } else if (record->has_intensity && std::isfinite(record->intensity)) {
      color = intensity_to_gray(record->intensity, min_i, max_i);
    }
    if (!append_point_vertex(body, record->x, record->y, record->z, color.r, color.g, color.b)) {
      return ConvertError::limit("XYZ PLY intermediate exceeds 33554432 bytes");
    }
    ++kept;
  }
  if (kept == 0) return ConvertError::unsupported("XYZ file contains no finite, in-range coordinates");
  return draw_point_text(body, kept, std::move(warnings), finish_xyz_page(kept), sink);
}

}  // namespace lq
