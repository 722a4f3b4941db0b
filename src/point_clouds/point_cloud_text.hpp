// Text rules of the plain-text point formats (PTS, PTX, XYZ) shared by their readers and
// their content sniffers: the point-count and number parsers, the number lines of a scan
// header, and the data lines, fields and column header of XYZ text. Pure functions; only
// map_xyz_columns and find_xyz_column report errors, everything else answers nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace lq {

// Lines longer than this are refused by the count and number-line parsers.
inline constexpr std::size_t kPointLineMaxBytes = 1048576;

// A line holding exactly one token (after any leading U+FEFF characters, split at Unicode
// white space): an optional '+' and decimal digits fitting 64 bits. Zero is a valid count.
std::optional<std::uint64_t> parse_point_count(std::string_view line);

// A decimal floating-point token; commas are read as full stops first (1,5 is 1.5).
// Non-finite values are returned as such.
std::optional<double> parse_point_number(std::string_view token);

// Exactly `n` tokens, each a finite number of magnitude at most 1e12.
std::optional<std::vector<double>> parse_number_line(std::string_view line, std::size_t n);

// ---- XYZ text --------------------------------------------------------------------------

// The line trimmed of Unicode white space when it is a data line (not empty, not starting
// with '#' or "//"); nothing for blank and comment lines.
std::optional<std::string_view> xyz_data_line(std::string_view line);

// The fields of a (trimmed) data line: the non-empty pieces between tab, line feed, form
// feed, carriage return, space and comma.
std::vector<std::string_view> xyz_fields(std::string_view line);

// A field that parses completely as a decimal 64-bit float (nothing trimmed).
std::optional<double> xyz_number(std::string_view field);

// Finite with a magnitude of at most 1e12.
bool xyz_coordinate_in_range(double value);

// True when at least one field is not a number.
bool has_non_numeric_field(const std::vector<std::string_view>& fields);

struct XyzColumnMap {
  std::optional<std::size_t> intensity;
  bool has_rgb = false;
  std::size_t red = 0;
  std::size_t green = 0;
  std::size_t blue = 0;
  std::size_t column_count = 0;
  std::size_t x = 0;
  std::size_t y = 0;
  std::size_t z = 0;
  std::size_t unmapped_count = 0;
  bool has_normals = false;
  bool named = false;
};

// The position of the single header field naming one of `candidates` (lower-case names),
// or nothing; a second matching field fails with InvalidInput naming `label`.
Result<std::optional<std::size_t>> find_xyz_column(const std::vector<std::string_view>& fields,
                                                   std::initializer_list<std::string_view> candidates,
                                                   std::string_view label);

// The column map of a header line's fields.
Result<XyzColumnMap> map_xyz_columns(const std::vector<std::string_view>& fields);

}  // namespace lq
