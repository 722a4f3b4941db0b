/*
 * Turns PTS text into one rendered page of a point cloud, going over the records twice. The
 * declared count is checked against the non-blank lines, and the first record fixes the field
 * layout that the rest must match. The first pass parses every record, stops on a malformed one
 * and gathers the counts for the warnings, as well as whether all intensities are integers. The
 * second pass depends on that result: it parses a sample again, picks each point's color and
 * appends the vertices to one text body, which goes to the renderer with the number of points
 * kept.
 */
#include "point_clouds/pts_reader.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "point_clouds/point_cloud_finish.hpp"
#include "point_clouds/point_cloud_render.hpp"
#include "point_clouds/point_cloud_text.hpp"
#include "point_clouds/point_text_input.hpp"

namespace lq {

namespace {

constexpr std::uint64_t kPtsPointLimit = 5000000;

struct PtsColor {
  std::uint8_t r, g, b;
};

// The field layouts of a PTS record: XYZ, XYZ and intensity, XYZ and RGB, or all seven, as
// scanners and point-cloud libraries write them (the count of the first record decides).
struct PtsLayout {
  bool intensity = true;
  bool rgb = false;
  std::size_t width() const { return 3 + (intensity ? 1 : 0) + (rgb ? 3 : 0); }
};

std::optional<PtsLayout> pts_layout(std::size_t fields) {
  switch (fields) {
    case 3: return PtsLayout{false, false};
    case 4: return PtsLayout{true, false};
    case 6: return PtsLayout{false, true};
    case 7: return PtsLayout{true, true};
    default: return std::nullopt;
  }
}

// Holds one parsed line together with its soft faults. A bad coordinate or color sets a flag and
// the conversion goes on, while a wrong field count or an unreadable number becomes an error and
// yields no record.
struct PtsRecord {
  double x = 0, y = 0, z = 0, intensity = 0;
  std::optional<PtsColor> color;
  bool coords_ok = false;
  bool intensity_finite = false;
  // Starts true so that layouts without RGB are not counted as having invalid colors.
  bool color_ok = true;
  bool intensity_is_integer = false;
};

// Judges the spelling, not the value: "12" and "-2048" pass, while "12.0" and "1e3" fail although
// they are whole numbers. The range is lopsided as in two's complement, so -2147483648 passes and
// +2147483648 does not.
bool is_int32_text(std::string_view token) {
  std::string_view digits = token;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  // Eleven digits at most keep the sum far below the long long limit, so the loop cannot overflow.
  // Leading zeros count toward the eleven.
  if (digits.empty() || digits.size() > 11) return false;
  long long value = 0;
  for (char c : digits) {
    if (!is_ascii_digit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return negative ? value <= 2147483648LL : value <= 2147483647LL;
}

std::uint8_t round_level(double v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0)); }

bool in_range(double v) { return std::isfinite(v) && std::fabs(v) <= 1e12; }

Result<PtsRecord> parse_pts_record(std::string_view line, PtsLayout layout, std::uint64_t ordinal) {
  const std::vector<std::string_view> tokens = split_number_list(line);
  const std::size_t expected = layout.width();
  const std::string n = std::to_string(ordinal + 1);
  if (tokens.size() < expected) return ConvertError::invalid("PTS point " + n + " has too few fields");
  if (tokens.size() > expected) return ConvertError::invalid("PTS point " + n + " has too many fields");
  double values[7];
  for (std::size_t k = 0; k < expected; ++k) {
    std::optional<double> v = parse_point_number(tokens[k]);
    if (!v) return ConvertError::invalid("PTS point " + n + " has an invalid numeric value");
    values[k] = *v;
  }
  PtsRecord record;
  record.x = values[0], record.y = values[1], record.z = values[2];
  record.coords_ok = in_range(record.x) && in_range(record.y) && in_range(record.z);
  if (layout.intensity) {
    record.intensity = values[3];
    record.intensity_finite = std::isfinite(record.intensity);
    record.intensity_is_integer = is_int32_text(tokens[3]);
  }
  if (!layout.rgb) return record;
  // RGB follows the intensity when there is one: index 4 in a seven-field record, 3 in a six-field
  // one. Both the numbers and their text are handed over from there.
  const std::size_t first = layout.intensity ? 4 : 3;
  if (std::optional<PointRgb> c = point_text_rgb(values + first, tokens.data() + first))
    record.color = PtsColor{c->r, c->g, c->b};
  record.color_ok = record.color.has_value();
  return record;
}

// Maps intensity to gray on one of two scales. For integers, 0 becomes (0 + 2048) / 4096 = 0.5,
// then 127.5, which rounds to 128; -2048 gives 0 and 2047 gives 255. On the unit scale 0.5 also
// gives 128, and a non-finite value gives black on either.
std::uint8_t pts_intensity_gray(bool integer_range, double intensity) {
  if (!std::isfinite(intensity)) return 0;
  const double level =
      integer_range ? (std::clamp(intensity, -2048.0, 2047.0) + 2048) / 4096 : std::clamp(intensity, 0.0, 1.0);
  return round_level(level * 255);
}

}  // namespace

ConvertResult render_pts_points(InputFile& input, std::uint64_t max_input_bytes, std::uint64_t max_pages,
                                PageSink& sink) {
  Result<std::string> read = read_point_text(input, max_input_bytes, "PTS");
  if (!read) return std::move(read).error();
  return render_pts_text(*read, max_pages, sink);
}

ConvertResult render_pts_text(std::string_view text, std::uint64_t max_pages, PageSink& sink) {
  Result<std::vector<std::string_view>> split = point_text_lines(text, "PTS");
  if (!split) return std::move(split).error();
  const std::vector<std::string_view>& lines = *split;
  if (lines.empty()) return ConvertError::invalid("PTS file is empty");
  const std::optional<std::uint64_t> count = parse_point_count(lines[0]);
  if (!count) return ConvertError::invalid("PTS first line must declare a point count");
  if (*count == 0) return ConvertError::invalid("PTS point count must be positive");
  if (*count > kPtsPointLimit) {
    return ConvertError::limit("PTS declares " + std::to_string(*count) + " points; maximum is 5000000");
  }
  if (max_pages == 0) return ConvertError::limit("PTS conversion requires one output page, but max_pages is zero");
  std::vector<std::string_view> records;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (!trim_unicode_white_space(lines[i]).empty()) records.push_back(lines[i]);
  }
  // Blank lines do not count as records. As the count is at least 1 here, a match also guarantees
  // that records[0] exists below.
  if (records.size() != *count) {
    return ConvertError::invalid("PTS declares " + std::to_string(*count) + " points but contains " +
                                 std::to_string(records.size()) + " non-empty point records");
  }
  const std::optional<PtsLayout> layout = pts_layout(split_number_list(records[0]).size());
  if (!layout) {
    return ConvertError::unsupported(
        "PTS records must have three XYZ, four XYZ/intensity, six XYZ/RGB or seven XYZ/intensity/RGB fields");
  }
  const bool rgb = layout->rgb;
  std::uint64_t omitted = 0, invalid_color = 0, integer_outliers = 0, unit_outliers = 0;
  bool all_integer = true;
  // Runs over all the records, not just the sample, so a malformed line stops the conversion even
  // if it would not be drawn.
  for (std::uint64_t i = 0; i < records.size(); ++i) {
    Result<PtsRecord> record = parse_pts_record(records[i], *layout, i);
    if (!record) return std::move(record).error();
    if (!record->coords_ok) ++omitted;
    if (!record->color_ok) ++invalid_color;
    if (layout->intensity && !rgb) {
      all_integer = all_integer && record->intensity_is_integer;
      const double v = record->intensity;
      // Both scales are tallied because which one applies is known only after the last record. For
      // 0, 1 and 500 the integer tally is 0 and the unit tally is 1; since all are integers,
      // nothing is reported as clamped.
      if (!record->intensity_finite || v < -2048 || v > 2047) ++integer_outliers;
      if (!record->intensity_finite || v < 0 || v > 1) ++unit_outliers;
    }
  }
  const std::uint64_t clamped = rgb ? 0 : all_integer ? integer_outliers : unit_outliers;
  const std::uint64_t sample = std::min<std::uint64_t>(*count, kPointPageLimit);
  std::vector<std::string> warnings;
  warnings.emplace_back("PTS is an unstructured point cloud; scanner pose and scan-grid order are not available");
  if (*count > kPointPageLimit) {
    warnings.push_back("PTS contains " + std::to_string(*count) +
                       " points; a deterministic sample of at most 200000 points was rendered");
  }
  if (omitted > 0) warnings.push_back(std::to_string(omitted) + " non-finite or out-of-range PTS points were omitted");
  if (invalid_color > 0) {
    warnings.push_back(std::to_string(invalid_color) +
                       " PTS RGB values are invalid or mark no color; a blue fallback is used");
  }
  if (clamped > 0) {
    warnings.push_back(std::to_string(clamped) +
                       " PTS intensity value(s) outside the supported range were clamped for grayscale preview");
  }
  if (rgb && layout->intensity) {
    warnings.emplace_back("PTS intensity scalar values are not rendered in RGB point clouds");
  }

  std::string body;
  std::uint64_t kept = 0, taken = 0, next = 0;
  while (next < records.size()) {
    Result<PtsRecord> record = parse_pts_record(records[next], *layout, next);
    if (!record) return std::move(record).error();
    // Counting the slot before the coordinate test means an omitted point is not replaced by
    // another, so fewer points than the sample size may be drawn.
    ++taken;
    next = next_sample_index(taken, *count, sample);
    if (!record->coords_ok) continue;
    // Blue stays for XYZ-only records and for records whose RGB was rejected; an intensity beside
    // a rejected RGB is not used as gray.
    PtsColor c{37, 99, 235};
    if (record->color) {
      c = *record->color;
    } else if (!rgb && layout->intensity) {
      const std::uint8_t level = pts_intensity_gray(all_integer, record->intensity);
      c = {level, level, level};
    }
    if (!append_point_vertex(body, record->x, record->y, record->z, c.r, c.g, c.b)) {
      return ConvertError::limit("PTS PLY intermediate exceeds 33554432 bytes");
    }
    ++kept;
  }
  if (kept == 0) return ConvertError::unsupported("PTS contains no finite, in-range coordinates");
  return draw_point_text(body, kept, std::move(warnings), finish_pts_page(kept), sink);
}

}  // namespace lq
