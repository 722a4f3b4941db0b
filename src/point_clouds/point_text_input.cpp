/*
 * Carries plain-text point files from raw bytes to a drawn page. A reader loads the text, splits
 * it into checked lines, picks records by an even stride, appends a vertex line for each and
 * passes the body on to be drawn as PLY. The vertex writers and point_ply_header have to agree on
 * the columns, and the count in the header has to equal the number of vertex lines in the body.
 */
#include "point_clouds/point_text_input.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/text_lines.hpp"
#include "base/text_numbers.hpp"
#include "base/text_utf8.hpp"
#include "point_clouds/point_cloud_render.hpp"

namespace lq {

Result<std::string> read_point_text(InputFile& input, std::uint64_t max_input_bytes, std::string_view label) {
  const std::uint64_t cap = std::min(max_input_bytes, kPointTextInputCap);
  std::string text;
  std::vector<char> chunk(65536);
  for (;;) {
    Result<std::size_t> got = input.read_some(chunk.data(), chunk.size());
    if (!got) return std::move(got).error();
    if (*got == 0) return text;
    text.append(chunk.data(), *got);
    // Checked after each chunk, so memory use passes the cap by no more than one chunk of text. An
    // input of exactly `cap` bytes is accepted.
    if (text.size() > cap) {
      return ConvertError::limit(std::string(label) + " input exceeds maximum limit of " + std::to_string(cap) +
                                 " bytes");
    }
  }
}

Result<std::vector<std::string_view>> point_text_lines(std::string_view text, std::string_view label,
                                                       std::size_t max_lines) {
  if (std::optional<std::string> bad = utf8_error_text(text)) {
    return ConvertError::unsupported(std::string(label) + " input must be ASCII/UTF-8: " + *bad);
  }
  // Asking for one line more than allowed makes an excess visible without needing all the lines.
  // The views returned point into `text`.
  std::vector<std::string_view> lines = collect_lines(text, max_lines + 1);
  if (lines.size() > max_lines) {
    return ConvertError::limit(std::string(label) + " line count exceeds " + std::to_string(max_lines));
  }
  for (std::string_view line : lines) {
    if (line.size() > 1048576) return ConvertError::limit(std::string(label) + " line exceeds 1048576 bytes");
  }
  return lines;
}

// Spreads the picks evenly: 4 out of 10 gives the indices 0, 2, 5 and 7. The 128-bit product
// cannot overflow. `target` must not be zero, and `taken` below `target` keeps the index below
// `total`.
std::uint64_t next_sample_index(std::uint64_t taken, std::uint64_t total, std::uint64_t target) {
  return static_cast<std::uint64_t>((static_cast<unsigned __int128>(taken) * total) / target);
}

std::optional<PointRgb> point_text_rgb(const double values[3], const std::string_view tokens[3]) {
  bool valid = true, unit = true, decimal_text = false;
  for (int k = 0; k < 3; ++k) {
    valid = valid && values[k] >= 0 && values[k] <= 255;
    unit = unit && values[k] >= 0 && values[k] <= 1;
    decimal_text = decimal_text || tokens[k].find_first_of(".eE") != std::string_view::npos;
  }
  // The notation settles the ambiguous case: "1 1 1" stays at level 1 of 255, while "1.0 1 1" is
  // unit notation and becomes full white.
  unit = unit && decimal_text;
  if (valid && !unit) {
    // Outside unit notation fractions are refused, so "0.5 2 3" gives no colour, whereas "255.0 0
    // 0" passes.
    for (int k = 0; k < 3; ++k) valid = valid && std::floor(values[k]) == values[k];
  }
  if (!valid) return std::nullopt;
  const double scale = unit ? 255 : 1;
  const auto level = [&](double v) { return static_cast<std::uint8_t>(std::clamp(std::round(v * scale), 0.0, 255.0)); };
  const PointRgb c{level(values[0]), level(values[1]), level(values[2])};
  // Tested after rounding, so a unit colour such as "0.001 0 0" (0.255, rounded to 0) also counts
  // as black.
  if (c.r == 0 && c.g == 0 && c.b == 0) return std::nullopt;
  return c;
}

bool append_point_vertex(std::string& body, double x, double y, double z, std::uint8_t r, std::uint8_t g,
                         std::uint8_t b) {
  // Large enough for any finite doubles: each takes at most 320 characters with sign, 309 digits,
  // point and nine decimals.
  char buf[1200];
  const int n =
      std::snprintf(buf, sizeof buf, "%.9f %.9f %.9f %u %u %u\n", x, y, z, unsigned{r}, unsigned{g}, unsigned{b});
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return false;
  // The limit is tested before appending, so on false `body` still ends with a complete line.
  if (body.size() + static_cast<std::size_t>(n) > kPointPlyBodyLimit) return false;
  body.append(buf, static_cast<std::size_t>(n));
  return true;
}

std::string point_ply_header(std::uint64_t count, bool colored) {
  std::string header = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(count) +
                       "\nproperty double x\nproperty double y\nproperty double z\n";
  // The properties stand in the order in which the vertex writers put the channels.
  if (colored) header += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
  header += "end_header\n";
  return header;
}

std::string point_ply_text(std::string_view body, std::uint64_t count) {
  std::string ply;
  // The extra 256 bytes cover the header even with a 20-digit count, so the body is appended
  // without a reallocation.
  ply.reserve(body.size() + 256);
  ply += point_ply_header(count, true);
  ply += body;
  return ply;
}

// Unlike append_point_vertex this sets no size limit. Passing a null `rgb` calls for a header made
// with `colored` false, and a colour for one made with true.
void append_precise_point_vertex(std::string& line, double x, double y, double z, const std::uint8_t* rgb) {
  static constexpr FixedForm kForm{17, false, NegativeZero::kKeep, NonFiniteText::kZero};
  append_fixed_number(line, x, kForm);
  line += ' ';
  append_fixed_number(line, y, kForm);
  line += ' ';
  append_fixed_number(line, z, kForm);
  if (rgb != nullptr) {
    for (int k = 0; k < 3; ++k) {
      line += ' ';
      line += std::to_string(rgb[k]);
    }
  }
  line += '\n';
}

Result<std::vector<std::string>> draw_point_text(std::string_view body, std::uint64_t count,
                                                 std::vector<std::string> warnings, PointPageLabels labels,
                                                 PageSink& sink) {
  const std::string ply = point_ply_text(body, count);
  PointCloudFinisher finisher(sink, warnings, std::move(labels));
  // The renderer's result is used only for its error; the list returned below is this function's
  // own `warnings`.
  Result<Warnings> drawn = render_point_cloud(ply, finisher);
  if (!drawn) return std::move(drawn).error();
  return warnings;
}

}  // namespace lq
