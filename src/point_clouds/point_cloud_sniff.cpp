/*
 * Decides from the first bytes of an input whether it looks like PCD, PTS, PTX or XYZ text. The
 * four functions share no state: each walks the lines of `head` in order and stops as soon as the
 * answer is settled. PCD is judged by header keywords, PTS and PTX by a leading count and the
 * shape of the number lines after it, and XYZ by its first two or three data lines. The number and
 * column rules come from point_cloud_text.
 */
#include "point_clouds/point_cloud_sniff.hpp"

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_lines.hpp"
#include "base/text_utf8.hpp"
#include "point_clouds/point_cloud_text.hpp"
#include "sniff/sniff_text.hpp"

namespace lq {

namespace {

// Whether an XYZ data line has `columns` fields with numbers in range at x, y and z.
bool xyz_line_passes(std::string_view line, std::size_t columns, std::size_t x, std::size_t y, std::size_t z) {
  const std::vector<std::string_view> fields = xyz_fields(line);
  // A row with a missing or extra field fails even when x, y and z themselves are readable.
  if (fields.size() != columns) return false;
  for (std::size_t column : {x, y, z}) {
    if (column >= fields.size()) return false;
    const std::optional<double> value = xyz_number(fields[column]);
    if (!value || !xyz_coordinate_in_range(*value)) return false;
  }
  return true;
}

}  // namespace

bool sniff_pcd(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  bool fields = false, version = false, width = false, height = false, points = false;
  TextLines lines(text);
  while (auto line = lines.next()) {
    const std::string_view trimmed = trim_unicode_white_space(*line);
    if (trimmed.empty() || trimmed.starts_with('#')) continue;
    std::string_view pieces[2];
    std::size_t count = 0;
    // Returning false after the second word ends the walk, which keeps `count` within the two
    // slots of `pieces`.
    for_each_unicode_word(trimmed, [&](std::string_view piece) {
      pieces[count++] = piece;
      return count < 2;
    });
    const std::string_view key = pieces[0];
    const bool has_value = count >= 2;
    if (equals_ascii_ci(key, "data")) {
      if (!has_value) continue;
      const std::string mode = ascii_lower(pieces[1]);
      // A data line without a known mode is passed over, so a later one can still settle the
      // question.
      if (mode != "ascii" && mode != "binary" && mode != "binary_compressed") continue;
      // The first usable data line gives the verdict from the keywords seen above it. FIELDS,
      // WIDTH, HEIGHT and POINTS are enough without VERSION; FIELDS and WIDTH alone are not.
      return fields && (version || (width && height && points));
    }
    if (!has_value) continue;
    if (equals_ascii_ci(key, "fields")) fields = true;
    if (equals_ascii_ci(key, "version")) version = true;
    if (equals_ascii_ci(key, "width")) width = true;
    if (equals_ascii_ci(key, "height")) height = true;
    if (equals_ascii_ci(key, "points")) points = true;
  }
  return false;
}

bool sniff_pts(std::span<const std::uint8_t> head) {
  const std::string_view text = head_view(head);
  if (!is_valid_utf8(text)) return false;
  TextLines lines(text);
  const std::optional<std::string_view> first = lines.next();
  if (!first) return false;
  const std::optional<std::uint64_t> count = parse_point_count(*first);
  // A count of zero is valid for parse_point_count but not here, since a record must follow.
  if (!count || *count < 1 || *count > 5000000) return false;
  std::optional<std::string_view> record;
  while (auto line = lines.next()) {
    if (!trim_unicode_white_space(*line).empty()) {
      record = line;
      break;
    }
  }
  if (!record) return false;
  std::size_t tokens = 0;
  bool numbers = true;
  for_each_unicode_word(*record, [&](std::string_view token) {
    ++tokens;
    // Stops at the eighth token, so an overlong line is not parsed to its end.
    if (tokens > 7 || !parse_point_number(token)) {
      numbers = false;
      return false;
    }
    return true;
  });
  // A record is four numbers or seven, as in "1 2 3 40" or "1 2 3 40 255 0 0".
  return numbers && (tokens == 4 || tokens == 7);
}

bool sniff_ptx(std::span<const std::uint8_t> head) {
  const std::string_view text = head_view(head);
  if (!is_valid_utf8(text)) return false;
  TextLines lines(text);
  const std::optional<std::string_view> columns_line = lines.next();
  const std::optional<std::string_view> rows_line = lines.next();
  if (!columns_line || !rows_line) return false;
  const std::optional<std::uint64_t> columns = parse_point_count(*columns_line);
  const std::optional<std::uint64_t> rows = parse_point_count(*rows_line);
  if (!columns || !rows || *columns == 0 || *rows == 0) return false;
  // Refuses a grid whose point count would not fit 64 bits. The division cannot overflow as the
  // product could, and it relies on the zero test above.
  if (*columns > std::numeric_limits<std::uint64_t>::max() / *rows) return false;
  // Four lines of three numbers, then four lines of four. Blank lines are not skipped, so one
  // among them answers no.
  for (int i = 0; i < 8; ++i) {
    const std::optional<std::string_view> line = lines.next();
    if (!line || !parse_number_line(*line, i < 4 ? 3 : 4)) return false;
  }
  return true;
}

bool sniff_xyz(std::span<const std::uint8_t> head) {
  std::string_view text = head_view(head);
  if (!is_valid_utf8(text)) return false;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // Only the first three data lines can matter.
  std::string_view data[3];
  std::size_t count = 0;
  TextLines lines(text);
  while (count < 3) {
    const std::optional<std::string_view> line = lines.next();
    if (!line) break;
    if (const std::optional<std::string_view> trimmed = xyz_data_line(*line)) data[count++] = *trimmed;
  }
  if (count == 0) return false;
  const std::vector<std::string_view> first = xyz_fields(data[0]);
  // Without a header the test is stricter: exactly three columns and two passing rows. "1 2 3 4"
  // as the first data line is therefore not taken for XYZ.
  if (!has_non_numeric_field(first)) {
    if (first.size() != 3 || count < 2) return false;
    return xyz_line_passes(data[0], 3, 0, 1, 2) && xyz_line_passes(data[1], 3, 0, 1, 2);
  }
  const Result<XyzColumnMap> map = map_xyz_columns(first);
  // The header uses up one of the three data lines, so two rows below it must be present and pass.
  if (!map.ok() || count < 3) return false;
  return xyz_line_passes(data[1], map->column_count, map->x, map->y, map->z) &&
         xyz_line_passes(data[2], map->column_count, map->x, map->y, map->z);
}

}  // namespace lq
