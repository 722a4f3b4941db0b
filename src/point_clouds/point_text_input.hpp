// What the plain-text point readers (PTS, XYZ) share: the capped read of the whole file,
// the UTF-8, line-count and line-length checks, the even sample stride and the PLY text
// they hand to the point-cloud renderer. Messages start with the reader's label.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/input_file.hpp"
#include "point_clouds/point_cloud_finish.hpp"

namespace lq {

inline constexpr std::uint64_t kPointTextInputCap = 134217728;
inline constexpr std::size_t kPointTextLineCount = 5000001;
inline constexpr std::size_t kPointPlyBodyLimit = 33554432;

// The whole file, at most min(max_input_bytes, 128 MiB): "{label} input exceeds maximum limit of {cap} bytes".
Result<std::string> read_point_text(InputFile& input, std::uint64_t max_input_bytes, std::string_view label);

// The lines of `text` (collect_lines) after the UTF-8, line-count and line-length checks.
Result<std::vector<std::string_view>> point_text_lines(std::string_view text, std::string_view label,
                                                       std::size_t max_lines = kPointTextLineCount);

// The record index to take after `taken` records of a sample of `target` out of `total`.
std::uint64_t next_sample_index(std::uint64_t taken, std::uint64_t total, std::uint64_t target);

struct PointRgb {
  std::uint8_t r, g, b;
};

// The RGB rule of the text point formats (PTS, PTX): three values in [0, 255]; unit notation
// when all lie in [0, 1] and one is written with '.', 'e' or 'E' (then scaled by 255);
// otherwise whole numbers; rounded half away from zero. Nothing for an invalid colour and
// for black, which marks no colour.
std::optional<PointRgb> point_text_rgb(const double values[3], const std::string_view tokens[3]);

// One vertex line (nine decimals, then the three channels) appended to `body`; false when
// the body would exceed kPointPlyBodyLimit.
bool append_point_vertex(std::string& body, double x, double y, double z, std::uint8_t r, std::uint8_t g,
                         std::uint8_t b);

// The ASCII PLY text of `count` coloured vertices.
std::string point_ply_text(std::string_view body, std::uint64_t count);

// The header of the ASCII PLY text of `count` vertices of double x, y, z and, when
// `colored`, uchar red, green, blue.
std::string point_ply_header(std::uint64_t count, bool colored);

// One vertex line with 17 decimals per coordinate and, when `rgb` is given, its three
// channels: the form of the binary point readers (PCD, LAS).
void append_precise_point_vertex(std::string& line, double x, double y, double z, const std::uint8_t* rgb);

// Draws the vertex lines through the point-cloud renderer with the reader's page labels and
// warnings; on success the warnings are returned as the converter's.
Result<std::vector<std::string>> draw_point_text(std::string_view body, std::uint64_t count,
                                                 std::vector<std::string> warnings, PointPageLabels labels,
                                                 PageSink& sink);

}  // namespace lq
